// Receivables figures over a large history.
//
// BM_EstadisticasCartera: 20,000 invoices with 60,000 instalments (paid,
// pending in the past and in the future, dates as the server answers them:
// her digits with "Z"), already read into records, turned into the period's
// figures and the two invoice lists. Target: under 50 ms.
// BM_LeerFacturasCartera is the reading of the same answer, for scale.
//
// Run: build/bench/cartera_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <random>
#include <vector>

#include "services/cartera_service.h"

#include "bench_support.h"

namespace {

using models::Json;

Json carteraFixture(int count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> day(0, 729), valor(1, 40), estado(0, 3);
    const QDate start(2025, 1, 1);
    Json out = Json::array();
    for (int i = 0; i < count; ++i) {
        const QDate fecha = start.addDays(day(rng));
        Json abonos = Json::array();
        qint64 total = 0;
        for (int a = 0; a < 3; ++a) {
            const qint64 v = 10000LL * valor(rng);
            total += v;
            const QDate vence = fecha.addDays(30 * a);
            abonos.push_back({{"id", i * 3 + a},
                              {"valor", v},
                              {"fecha", vence.toString(Qt::ISODate).toStdString() + "T12:00:00.000Z"},
                              {"estado", estado(rng) == 0 ? "Pagado" : "Pendiente"},
                              {"recordatorio", false},
                              {"updated_at", vence.toString(Qt::ISODate).toStdString() + "T17:00:00.000Z"}});
        }
        out.push_back({{"id", i},
                       {"numero", std::to_string(i)},
                       {"fecha", fecha.toString(Qt::ISODate).toStdString() + "T12:00:00.000Z"},
                       {"estado", i % 5 == 0 ? "Pagado" : "Pendiente"},
                       {"total", total + (i % 7 == 0 ? 5000 : 0)},
                       {"abonos", abonos}});
    }
    return out;
}

std::vector<CarteraFactura> leer(const Json& list) {
    std::vector<CarteraFactura> out;
    out.reserve(list.size());
    for (const Json& f : list) out.push_back(CarteraFactura::fromJson(f));
    return out;
}

void BM_EstadisticasCartera(benchmark::State& state) {
    const std::vector<CarteraFactura> facturas = leer(carteraFixture(20000));
    const QDate hoy(2026, 3, 10);
    const qint64 ahora = CarteraService::relojDe(QDateTime(hoy, QTime(10, 0)));
    for (auto _ : state) {
        const EstadisticasCartera e = CarteraService::calcularEstadisticas(facturas, hoy, QDate(2025, 1, 1), hoy);
        int vencidas = 0, proximas = 0;
        for (const CarteraFactura& f : facturas) {
            vencidas += CarteraService::esVencida(f, ahora);
            proximas += CarteraService::esProximaAVencer(f, ahora);
        }
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(vencidas + proximas);
    }
    state.SetLabel("target < 50 ms");
}
BENCHMARK(BM_EstadisticasCartera)->Unit(benchmark::kMillisecond);

void BM_LeerFacturasCartera(benchmark::State& state) {
    const Json list = carteraFixture(20000);
    for (auto _ : state) benchmark::DoNotOptimize(leer(list));
}
BENCHMARK(BM_LeerFacturasCartera)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
