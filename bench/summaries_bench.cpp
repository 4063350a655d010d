// Monthly sales summaries built from invoices.
//
// BM_ResumirVentasMensuales is the figure that matters: 20,000 issued
// invoices of 3 lines each (1,000 products, 10,000 clients, two years of dates,
// written as the server answers them: her wall-clock digits with "Z")
// turned into the month list, each buyer kept once for all its lines.
// Target: under 100 ms on one core (the list is freed outside the timing).
// BM_PrimerResumenEnProcesoNuevo is the same first call in a fresh process
// (a child of this program builds the invoices, then times its first
// summary): nothing set up once per process, and no fresh memory the
// summary first touches, may make her first summary slower. Its page_faults
// counter is those first touches (each costs microseconds on a VM). Its
// target moves with the host: under 0.33 x the machine's floor measured
// just before it (bench::sueloMs), 100 ms at the host's usual speed here.
// BM_EscribirVentasMensuales writes that list out for the cache, each month
// with its buyers once; BM_VentasMensualesJson makes it the JSON the screens
// read. Both run on a worker, so they only need to stay within what the
// summary itself may take. BM_ResumirVentasMes is one month's share.
//
// Run: build-<dir>/bench/summaries_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <random>
#include <string>
#include <vector>

#include "models/factura.h"
#include "services/factura_service.h"

#include "bench_support.h"
#include "facturas_fixture.h"

namespace {

using models::Json;

const char kFirstCallChild[] = "--first-summary-child";

const std::vector<Factura>& facturas() {
    static const std::vector<Factura> f = bench::facturasDePrueba(bench::suNegocio());
    return f;
}

void BM_ResumirVentasMensuales(benchmark::State& state) {
    const auto& f = facturas();
    for (auto _ : state) {
        VentasMensuales months = FacturaService::resumirVentasMensuales(f);
        benchmark::DoNotOptimize(months);
        state.PauseTiming();  // freeing the list is the caller's, later
        months = VentasMensuales();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.size()));
    state.SetLabel("target < 100 ms");
}
BENCHMARK(BM_ResumirVentasMensuales)->Unit(benchmark::kMillisecond);

long paginasTocadas() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_minflt + uso.ru_majflt;
}

// The child: builds the invoices, then prints the first summary's time in ms
// and the pages it first touched.
int firstSummaryChild() {
    const std::vector<Factura>& f = facturas();
    const long antes = paginasTocadas();
    QElapsedTimer timer;
    timer.start();
    VentasMensuales months = FacturaService::resumirVentasMensuales(f);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const long paginas = paginasTocadas() - antes;
    benchmark::DoNotOptimize(months);
    std::printf("%.3f %ld\n", ms, paginas);
    std::fflush(stdout);
    std::_Exit(0);  // the list is freed by the process's end, as the figure excludes freeing
}

void BM_PrimerResumenEnProcesoNuevo(benchmark::State& state) {
    bench::medirSuelo(state);
    double paginasTodas = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFirstCallChild)});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        const QStringList figuras = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(u' ');
        bool ok = figuras.size() == 2;
        const double ms = ok ? figuras[0].toDouble(&ok) : 0;
        const double paginas = ok ? figuras[1].toDouble(&ok) : 0;
        if (!ok) {
            state.SkipWithError("the child process gave no figure");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        paginasTodas += paginas;
    }
    state.counters["page_faults"] = benchmark::Counter(paginasTodas, benchmark::Counter::kAvgIterations);
    state.SetLabel("target < 0.33 x suelo");
}
BENCHMARK(BM_PrimerResumenEnProcesoNuevo)->Unit(benchmark::kMillisecond)->UseManualTime();

const VentasMensuales& ventasMensuales() {
    static const VentasMensuales v = FacturaService::resumirVentasMensuales(facturas());
    return v;
}

void BM_EscribirVentasMensuales(benchmark::State& state) {
    const VentasMensuales& v = ventasMensuales();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string texto = v.texto();
        bytes = texto.size();
        benchmark::DoNotOptimize(texto);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    state.SetLabel("target < 100 ms");
}
BENCHMARK(BM_EscribirVentasMensuales)->Unit(benchmark::kMillisecond);

void BM_VentasMensualesJson(benchmark::State& state) {
    const VentasMensuales& v = ventasMensuales();
    for (auto _ : state) {
        Json j = v.json();
        benchmark::DoNotOptimize(j);
        state.PauseTiming();
        j = Json();
        state.ResumeTiming();
    }
    state.SetLabel("target < 100 ms");
}
BENCHMARK(BM_VentasMensualesJson)->Unit(benchmark::kMillisecond);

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
