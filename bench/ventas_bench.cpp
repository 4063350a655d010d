// Sales analytics: the best-seller ranking and the monthly sales chart.
//
// BM_RankingProductos is the ranking the homes compute from the month cache
// built of 20,000 issued invoices of 3 lines each (30 products, 500 clients,
// two years): every month item grouped by product, summed, its buyers
// numbered once over all months, sorted by units, and the ten handed over
// with their buyers whole. Target: under 50 ms.
// BM_RankingTexto is the ranking written out as JSON text for the cache.
// BM_TopProductosHistoricos
// is the home's whole call with an empty ranking cache: the ranking (each
// buyer once), its enciphered save and the top ten.
// BM_TopProductosHistoricosHiloUI is what that call costs the UI thread: its
// processor time while the ranking, its writing out, enciphering and writing
// to disk run on a worker (the small main preferences file is still written
// and synced on the UI thread, as every preference is). Target: one frame at
// 60 Hz, under 16 ms.
// BM_VentasChartFrame draws the chart of 24 months from a new list: the bars,
// axes and labels laid out and painted into an image. Target: one frame at
// 60 Hz, under 16 ms.
//
// Run: build-<dir>/bench/ventas_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "models/factura.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "services/ranking_productos.h"
#include "support/await.h"
#include "widgets/ventas_chart.h"

#include "bench_support.h"
#include "facturas_fixture.h"

namespace {

using models::Json;

// The month cache of 20,000 invoices × 3 lines.
const Json& ventasMeses() {
    static const Json meses = FacturaService::resumirVentasMensuales(bench::facturasDePrueba({.semilla = 36})).json();
    return meses;
}

void BM_RankingProductos(benchmark::State& state) {
    const Json& meses = ventasMeses();
    for (auto _ : state) {
        Json ranking = RankingProductos::rankearCompacto(meses);  // from the list the homes share
        Json top = RankingProductos::primerosDiezCompacto(ranking);
        benchmark::DoNotOptimize(top);
        state.PauseTiming();
        ranking = Json();  // freed by the caller, later
        top = Json();
        state.ResumeTiming();
    }
    state.SetLabel("target < 50 ms");
}
BENCHMARK(BM_RankingProductos)->Unit(benchmark::kMillisecond);

void BM_RankingTexto(benchmark::State& state) {
    const Json ranking = RankingProductos::rankearCompacto(ventasMeses());
    for (auto _ : state) {
        QByteArray texto = QByteArray::fromStdString(ranking.dump());
        benchmark::DoNotOptimize(texto);
    }
}
BENCHMARK(BM_RankingTexto)->Unit(benchmark::kMillisecond);

void BM_TopProductosHistoricos(benchmark::State& state) {
    static QTemporaryDir dir;
    AppContext::instance().setSecureStore(std::make_unique<MemorySecureStore>());
    AppContext::instance().setPreferences(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    const Json& meses = ventasMeses();
    for (auto _ : state) {
        state.PauseTiming();
        AppContext::instance().preferences().remove(CacheService::kProductosHistoricos);
        auto copia = std::make_shared<const Json>(meses);
        state.ResumeTiming();
        Json top = testsupport::await(RankingProductos::topProductosHistoricos(std::move(copia)));
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(BM_TopProductosHistoricos)->Unit(benchmark::kMillisecond);

void BM_TopProductosHistoricosHiloUI(benchmark::State& state) {
    static QTemporaryDir dir;
    AppContext::instance().setSecureStore(std::make_unique<MemorySecureStore>());
    AppContext::instance().setPreferences(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    const Json& meses = ventasMeses();
    double pared = 0;
    for (auto _ : state) {
        AppContext::instance().preferences().remove(CacheService::kProductosHistoricos);
        auto copia = std::make_shared<const Json>(meses);
        QElapsedTimer reloj;
        reloj.start();
        const double antes = bench::cpuDelHiloMs();
        Json top = testsupport::await(RankingProductos::topProductosHistoricos(std::move(copia)));
        state.SetIterationTime((bench::cpuDelHiloMs() - antes) / 1e3);
        pared = std::max(pared, double(reloj.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(top);
    }
    state.counters["wall_ms"] = pared;
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_TopProductosHistoricosHiloUI)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

Json ventasMesesChart(int n) {
    Json out = Json::array();
    QDate d(2026, 3, 1);
    for (int i = 0; i < n; ++i) {
        const double total = 450000 + ((i * 7919) % 11) * 95000;
        out.push_back({{"mes", d.month()},
                       {"anio", d.year()},
                       {"total", total},
                       {"totalAbonos", total * 0.7},
                       {"cantidadRecibos", 9},
                       {"items", Json::array()}});
        d = d.addMonths(-1);
    }
    return out;
}

void BM_VentasChartFrame(benchmark::State& state) {
    QWidget window;
    window.resize(1280, 720);
    auto* chart = new VentasChart(Json::array(), true, &window);
    chart->resize(1248, 640);
    window.show();
    QCoreApplication::processEvents();
    QImage frame(chart->size(), QImage::Format_ARGB32_Premultiplied);
    const Json a = ventasMesesChart(24);
    Json b = a;
    b[0]["total"] = 999999;  // a refreshed list, so every frame draws anew
    bool flip = false;
    for (auto _ : state) {
        chart->setVentas((flip = !flip) ? a : b);
        QPainter painter(&frame);
        chart->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_VentasChartFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QApplication>(argc, argv); }
