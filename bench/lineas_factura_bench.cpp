// The stock picker and the payment plan, as she sees them.
//
// BM_SelectorPrimeraPintura: 1,000 stock rows already read go into the
// picker (tabs, search filter, grid model) and the window is painted once at
// 1280×720. Target: one frame, under 16 ms.
// BM_SelectorTeclaBusqueda: one keystroke in the search field over those
// rows (the filter, the grid's rows, a paint). Target: under 16 ms.
// BM_Plan36Cuotas: a plan of 36 monthly instalments computed and shown in
// the preview (its list and the editor of the first row), painted once.
// Target: under 16 ms.
//
// Run: build-bench/bench/lineas_factura_bench (offscreen platform).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <algorithm>
#include <random>

#include "screens/facturas/generar_abonos_screen.h"
#include "screens/facturas/select_inventario_screen.h"
#include "widgets/form_field.h"
#include "widgets/theme.h"

#include "bench_support.h"

namespace {

QList<Inventario> filasDeStock(int n) {
    std::mt19937 rng(34);
    const char* tipos[] = {"Labial", "Base",       "Crema", "Perfume", "Rímel",
                           "Sérum",  "Delineador", "Polvo", "Rubor",   "Gel"};
    const qint64 categorias[] = {1, 2, 3, 37, 38, 99};
    QList<Inventario> filas;
    for (int i = 0; i < n; ++i) {
        Producto p;
        p.id = i + 1;
        p.nombre = QStringLiteral("%1 %2 %3")
                       .arg(QString::fromUtf8(tipos[i % 10]), bench::pick(rng, {"Mate", "Suave", "Intenso", "Natural"}),
                            bench::digits(rng, 4));
        p.precio = 10000 + (i % 50) * 1300;
        p.categoriaId = categorias[i % 6];
        Inventario fila;
        fila.id = i + 1;
        fila.cantidad = 1 + i % 12;
        fila.producto = models::Related<Producto>::ofRecord(p);
        filas.append(fila);
    }
    // As the backend sends them: by product name.
    std::sort(filas.begin(), filas.end(), [](const Inventario& a, const Inventario& b) {
        return *a.producto.record()->nombre < *b.producto.record()->nombre;
    });
    return filas;
}

Factura reciboDePlan() {
    Factura f;
    f.id = 1;
    f.numero = QStringLiteral("00042");
    f.fecha = QDateTime(QDate(2025, 1, 31), QTime(10, 0), Qt::UTC);
    f.estado = QStringLiteral("Pendiente");
    f.total = 1800000;
    return f;
}

void BM_SelectorPrimeraPintura(benchmark::State& state) {
    const QList<Inventario> filas = filasDeStock(1000);
    SelectInventarioScreen screen(reciboDePlan());
    screen.mostrarFilas({});
    screen.resize(1280, 720);
    screen.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        screen.mostrarFilas(filas);
        QCoreApplication::sendPostedEvents();
        const QPixmap frame = screen.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_SelectorPrimeraPintura)->Unit(benchmark::kMillisecond);

void BM_SelectorTeclaBusqueda(benchmark::State& state) {
    SelectInventarioScreen screen(reciboDePlan());
    screen.mostrarFilas(filasDeStock(1000));
    screen.resize(1280, 720);
    screen.show();
    QCoreApplication::processEvents();
    bool corta = false;
    for (auto _ : state) {
        // "lab" then "labi", over and over: each a keystroke that filters.
        screen.searchField()->setText(corta ? QStringLiteral("lab") : QStringLiteral("labi"));
        corta = !corta;
        QCoreApplication::sendPostedEvents();
        const QPixmap frame = screen.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_SelectorTeclaBusqueda)->Unit(benchmark::kMillisecond);

void BM_Plan36Cuotas(benchmark::State& state) {
    GenerarAbonosScreen screen(reciboDePlan());
    screen.resize(1280, 720);
    screen.show();
    screen.cuotasField()->edit()->setText(QStringLiteral("36"));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        screen.generarAbonos();
        QCoreApplication::sendPostedEvents();
        const QPixmap frame = screen.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    if (screen.preview().size() != 36) state.SkipWithError("el plan no tiene 36 cuotas");
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_Plan36Cuotas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QApplication>(argc, argv); }
