// The receipt and the balance rule.
//
// BM_ReciboPdf100Lineas: the whole PDF of a receipt with 100 lines, 12
// instalments and two collection accounts, built in memory (layout, fonts,
// logo, QR code, serialisation). Target: under 300 ms.
// BM_ReglaSaldo50Abonos: the balance rule's arithmetic over an invoice with
// 50 instalments, one created in this change. Target: under 1 ms.
//
// Run: build-bench/bench/facturas_bench (offscreen platform: it needs fonts only).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "services/abono_service.h"
#include "services/pdf_service.h"
#include "support/recibo_de_prueba.h"

#include "bench_support.h"

namespace {

// The tests' receipt with `lineas` lines and `abonos` instalments instead of its three.
Factura factura(int lineas, int abonos) {
    Factura f = testsupport::recibo(lineas);
    f.abonos.clear();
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

void BM_ReciboPdf100Lineas(benchmark::State& state) {
    const Factura f = factura(100, 12);
    const std::optional<std::vector<Cuenta>> c = testsupport::cuentas();
    for (auto _ : state) {
        const QByteArray pdf = PdfService::generarPdf(f, c, nullptr, QStringLiteral("clasico"));
        benchmark::DoNotOptimize(pdf.size());
    }
    state.SetLabel("target < 300 ms");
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
    state.SetLabel("target < 1 ms");
}
BENCHMARK(BM_ReglaSaldo50Abonos)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QGuiApplication>(argc, argv); }
