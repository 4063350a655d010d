// The receipt screens once the backend's answer is read: no network here,
// the rows are put in place as a load puts them.
//
// Figures that matter (one core):
//   BM_FacturasPrimeraPagina  the list's first page of 20 put in and painted
//                             (1280×720), under one frame (16 ms)
//   BM_FacturasCambioFiltro   a filter's answer re-applied: the rows replaced
//                             and painted, under one frame (16 ms)
//   BM_DetalleCienLineas      the detail of a 100-line receipt built, shown
//                             on its lines and painted, under 50 ms

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <memory>
#include <random>
#include <vector>

#include "models/factura.h"
#include "screens/facturas/facturas_screen.h"
#include "screens/facturas/view_factura_screen.h"

#include "bench_support.h"

namespace {

Factura facturaDemo(int i, int lineas, std::mt19937& rng) {
    Factura f;
    f.id = i + 1;
    f.numero = QString::number(i + 1).rightJustified(5, u'0');
    f.fecha = QDateTime(QDate(2025, 12, 31).addDays(-i), QTime(10, 0), Qt::UTC);
    f.estado = bench::pick(rng, {"Borrador", "Pendiente", "Pagado", "Anulado"});
    f.consultora.nombres = QStringLiteral("Ana");
    f.consultora.apellidos = QStringLiteral("Ruiz");
    Cliente c;
    c.id = 1000 + i;
    c.nombres = bench::pick(rng, {"Eva María", "Lucía", "Sofía Andrea", "Valentina"});
    c.apellidos = bench::pick(rng, {"Núñez Prada", "Gómez", "Ramírez Torres", "López"});
    c.celular = QStringLiteral("300") + bench::digits(rng, 7);
    f.cliente = c;
    for (int l = 0; l < lineas; ++l) {
        ItemFactura item;
        item.id = i * 1000 + l;
        item.producto = bench::pick(
            rng, {"Labial Mate Rojo", "Crema Hidratante Día", "Base Líquida Tono 3", "Perfume Floral 50 ml"});
        item.precio = 25000 + l * 100;
        item.cantidad = 1 + l % 3;
        item.subtotal = *item.precio * *item.cantidad;
        item.descuento = l % 4 == 0 ? 10 : 0;
        item.isObsequio = l % 9 == 0;
        if (l % 5 == 0) item.notas = QStringLiteral("Entregar con la próxima visita");
        item.idProducto = 10 + l;
        f.items.push_back(item);
        f.total += *item.subtotal;
    }
    f.totalAbonos = f.total / 3;
    return f;
}

QList<Factura> pagina(int desde, std::mt19937& rng) {
    QList<Factura> rows;
    for (int i = 0; i < 20; ++i) rows.push_back(facturaDemo(desde + i, 0, rng));
    return rows;
}

// A screen shown off screen; its first load is queued and never runs here,
// since no event loop turns.
template <class Screen>
void mostrar(Screen& screen) {
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(1280, 720);
    screen.show();
}

void BM_FacturasPrimeraPagina(benchmark::State& state) {
    std::mt19937 rng(7);
    const QList<Factura> rows = pagina(0, rng);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<FacturasScreen>();
        mostrar(*screen);
        state.ResumeTiming();
        screen->mostrarFacturas(rows, true);
        screen->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_FacturasPrimeraPagina)->Unit(benchmark::kMillisecond);

void BM_FacturasCambioFiltro(benchmark::State& state) {
    std::mt19937 rng(11);
    const QList<Factura> a = pagina(0, rng);
    const QList<Factura> b = pagina(100, rng);
    FacturasScreen screen;
    mostrar(screen);
    screen.mostrarFacturas(a, true);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        screen.mostrarFacturas((flip = !flip) ? b : a, true);
        screen.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_FacturasCambioFiltro)->Unit(benchmark::kMillisecond);

void BM_DetalleCienLineas(benchmark::State& state) {
    std::mt19937 rng(13);
    Factura f = facturaDemo(0, 100, rng);
    f.estado = QStringLiteral("Borrador");
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ViewFacturaScreen screen(f, std::nullopt, ViewFacturaScreen::kItems);
        mostrar(screen);
        screen.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("target < 50 ms");
}
BENCHMARK(BM_DetalleCienLineas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runBenchmarks<QApplication>(argc, argv);
}
