// The receipt and the balance rule.
//
// BM_ReciboPdf100Lineas: the whole PDF of a receipt with 100 lines, 12
// instalments and two collection accounts, built in memory (layout, fonts,
// logo, QR code, serialisation). Target: under 300 ms.
// BM_ReglaSaldo50Abonos: the balance rule's arithmetic over an invoice with
// 50 instalments, one created in this change. Target: under 1 ms.
//
// Run: build/bench/facturas_bench (offscreen platform: it needs fonts only).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "services/abono_service.h"
#include "services/pdf_service.h"

namespace {

Factura factura(int lineas, int abonos) {
    Factura f;
    f.id = 1;
    f.numero = QStringLiteral("00042");
    f.fecha = QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);
    f.estado = QStringLiteral("Pendiente");
    f.consultora.id = 1;
    f.consultora.nombres = QStringLiteral("Valentina");
    f.consultora.apellidos = QStringLiteral("Ríos Salazar");
    f.consultora.celular = QStringLiteral("3001234567");
    f.consultora.pais = QStringLiteral("CO");
    f.consultora.instagram = QStringLiteral("@valdora.demo");
    Cliente c;
    c.nombres = QStringLiteral("Laura 🌸");
    c.apellidos = QStringLiteral("Martínez Pardo");
    c.email = QStringLiteral("laura@correo.example");
    c.celular = QStringLiteral("3109876543");
    c.direccion = QStringLiteral("Calle 85 # 15-20");
    c.ciudad = QStringLiteral("Bogotá");
    f.cliente = c;
    for (int i = 1; i <= lineas; ++i) {
        ItemFactura item;
        item.id = i;
        item.producto = QStringLiteral("Crema hidratante de día con protector %1").arg(i);
        item.cantidad = 1 + i % 3;
        item.precio = 1000 * (30 + i);
        item.descuento = i % 4 == 0 ? 10 : 0;
        item.subtotal = *item.precio * *item.cantidad;
        item.notas = i % 5 == 0 ? QStringLiteral("Entregar con moño 🎁") : QString();
        f.total += *item.subtotal;
        f.items.push_back(item);
    }
    for (int i = 0; i < abonos; ++i) {
        Abono a;
        a.id = i + 1;
        a.valor = f.total / abonos;
        a.fecha = f.fecha.addDays(15 * i);
        a.estado = i < abonos / 2 ? QStringLiteral("Pagado") : QStringLiteral("Pendiente");
        a.notas = QStringLiteral("Cuota %1").arg(i + 1);
        f.abonos.push_back(a);
    }
    return f;
}

std::vector<Cuenta> cuentas() {
    Cuenta a;
    a.banco = QStringLiteral("Bancolombia");
    a.tipo = QStringLiteral("Ahorros");
    a.numero = QStringLiteral("123-456789-01");
    a.nota = QStringLiteral("Cuenta principal");
    Cuenta b;
    b.banco = QStringLiteral("Nequi");
    b.tipo = QStringLiteral("Billetera");
    b.numero = QStringLiteral("3001234567");
    return {a, b};
}

void BM_ReciboPdf100Lineas(benchmark::State& state) {
    const Factura f = factura(100, 12);
    const std::optional<std::vector<Cuenta>> c = cuentas();
    for (auto _ : state) {
        const QByteArray pdf = PdfService::generarPdf(f, c, nullptr, QStringLiteral("clasico"));
        benchmark::DoNotOptimize(pdf.size());
    }
}
BENCHMARK(BM_ReciboPdf100Lineas)->Unit(benchmark::kMillisecond);

void BM_ReglaSaldo50Abonos(benchmark::State& state) {
    Factura f = factura(5, 49);
    Abono nuevo;
    nuevo.id = 1000;
    nuevo.valor = 100;
    nuevo.estado = QStringLiteral("Pagado");
    const std::vector<Abono> creados{nuevo};
    for (auto _ : state) {
        const Factura out = AbonoService::aplicarSaldo(f, creados);
        benchmark::DoNotOptimize(out.totalAbonos);
    }
}
BENCHMARK(BM_ReglaSaldo50Abonos)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
