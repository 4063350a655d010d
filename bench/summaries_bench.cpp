// Monthly sales summaries built from invoices.
//
// BM_ResumirVentasMensuales is the figure that matters: 20,000 issued
// invoices of 3 lines each (30 products, 500 clients, two years of dates,
// written as the server answers them: her wall-clock digits with "Z")
// turned into the month list with every buyer's object per line. Target:
// under 100 ms on one core (the list is freed outside the timing).
// BM_PrimerResumenEnProcesoNuevo is the same first call in a fresh process
// (a child of this program builds the invoices, then times its first
// summary): nothing set up once per process may make her first summary
// slower. BM_ResumirVentasMes is one month's share.
//
// Run: build-<dir>/bench/summaries_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "models/factura.h"
#include "services/factura_service.h"

#include "bench_support.h"

namespace {

using models::Json;

const char kFirstCallChild[] = "--first-summary-child";

std::vector<Factura> fixture(int count) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> product(1, 30), client(1, 500), qty(1, 4), day(0, 729);
    const QDate start(2024, 1, 1);
    std::vector<Factura> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int c = client(rng);
        Json items = Json::array();
        qint64 total = 0;
        for (int l = 0; l < 3; ++l) {
            const int p = product(rng), q = qty(rng);
            items.push_back({{"id", i * 3 + l}, {"idProducto", p}, {"producto", "Producto " + std::to_string(p)},
                             {"precio", 10000 * p}, {"cantidad", q}, {"subtotal", 10000 * p * q}, {"descuento", 0},
                             {"factura", i}});
            total += 10000 * p * q;
        }
        const QDate d = start.addDays(day(rng));
        Json j = {{"id", i},
                  {"numero", "0000" + std::to_string(i)},
                  {"fecha", d.toString(Qt::ISODate).toStdString() + "T10:00:00.000Z"},
                  {"estado", i % 3 ? "Pendiente" : "Pagado"},
                  {"total", total},
                  {"totalAbonos", total / 2},
                  {"consultora", {{"id", 7}, {"idUsuario", 3}, {"nombres", "Ana"}, {"apellidos", "Ruiz"}}},
                  {"cliente", {{"id", c}, {"nombres", "Cliente " + std::to_string(c)}, {"apellidos", "Apellido Largo"},
                               {"email", "cliente" + std::to_string(c) + "@correo.com"}, {"celular", "3001234567"},
                               {"direccion", "Calle 10 # 20-30"}, {"ciudad", "Medellín"}, {"barrio", "Laureles"},
                               {"cumple", "1990-05-10T00:00:00.000Z"}, {"created_at", "2023-01-01T10:00:00.000Z"}}},
                  {"items", items}};
        out.push_back(Factura::fromJson(j));
    }
    return out;
}

const std::vector<Factura>& facturas() {
    static const std::vector<Factura> f = fixture(20000);
    return f;
}

void BM_ResumirVentasMensuales(benchmark::State& state) {
    const auto& f = facturas();
    for (auto _ : state) {
        Json months = FacturaService::resumirVentasMensuales(f);
        benchmark::DoNotOptimize(months);
        state.PauseTiming();  // freeing the list is the caller's, later
        months = Json();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.size()));
    state.SetLabel("target < 100 ms");
}
BENCHMARK(BM_ResumirVentasMensuales)->Unit(benchmark::kMillisecond);

// The child: builds the invoices, then prints the first summary's time in ms.
int firstSummaryChild() {
    const std::vector<Factura>& f = facturas();
    QElapsedTimer timer;
    timer.start();
    Json months = FacturaService::resumirVentasMensuales(f);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(months);
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    std::_Exit(0);  // the list is freed by the process's end, as the figure excludes freeing
}

void BM_PrimerResumenEnProcesoNuevo(benchmark::State& state) {
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFirstCallChild)});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        bool ok = false;
        const double ms = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (!ok) {
            state.SkipWithError("the child process gave no figure");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.SetLabel("target < 100 ms");
}
BENCHMARK(BM_PrimerResumenEnProcesoNuevo)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ResumirVentasMes(benchmark::State& state) {
    std::vector<Factura> mes;
    for (const Factura& f : facturas())
        if (f.fecha.date().year() == 2025 && f.fecha.date().month() == 3) mes.push_back(f);
    for (auto _ : state) {
        Json m = FacturaService::resumirVentasMes(mes, 2025, 3);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mes.size()));
}
BENCHMARK(BM_ResumirVentasMes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kFirstCallChild) == 0) {
            QCoreApplication app(argc, argv);
            return firstSummaryChild();
        }
    return bench::runBenchmarks<QCoreApplication>(argc, argv);
}
