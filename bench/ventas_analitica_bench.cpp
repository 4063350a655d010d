// The sales analytics screens' figures.
//
// BM_HistoricoProductos: the product history from her month cache (20,000
// issued invoices of 3 lines each, 1,000 products of which the last 100
// re-list earlier names, 10,000 clients, two years), as the summary builds
// it: grouped by product id, merged by name and sorted by units, as the
// screen does without a stored ranking (on a worker, behind its spinner).
// Target: under 300 ms, a wait she does not notice (the month list is
// handed over, as the screen hands it, outside the timing).
// BM_DetalleMes: a month detail of 2,000 items, each with two cost links:
// sorted by each key, its current page cut, the page's costs and lot groups
// and the month's totals. Target: one frame, under 16 ms.
//
// Run: build-<dir>/bench/ventas_analitica_bench

#include <benchmark/benchmark.h>

#include <QApplication>

#include <random>
#include <vector>

#include "models/factura.h"
#include "screens/ventas/ventas_detalle_mes.h"
#include "screens/ventas/ventas_historicas_productos_screen.h"
#include "services/factura_service.h"

#include "bench_support.h"
#include "facturas_fixture.h"

namespace {

using models::Json;

const Json& meses() {
    static const Json m = [] {
        bench::FacturasDePrueba negocio = bench::suNegocio();
        negocio.semilla = 7;
        negocio.nombresRepetidosDesde = 900;
        return FacturaService::resumirVentasMensuales(bench::facturasDePrueba(negocio)).json();
    }();
    return m;
}

void BM_HistoricoProductos(benchmark::State& state) {
    const Json& fuente = meses();
    size_t productos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Json copia = fuente;
        state.ResumeTiming();
        Json lista = HistoricoProductos::consolidar(std::move(copia));
        HistoricoProductos::ordenar(lista, QStringLiteral("cantidad"), false);
        productos = lista.size();
        benchmark::DoNotOptimize(lista);
        state.PauseTiming();
        lista = Json();
        state.ResumeTiming();
    }
    state.counters["productos"] = double(productos);
    state.SetLabel("target < 300 ms");
}
BENCHMARK(BM_HistoricoProductos)->Unit(benchmark::kMillisecond);

Json mesDe(int count) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> qty(1, 40), costo(1000, 30000), orden(1, 6);
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        const int q = qty(rng);
        Json costos = Json::array();
        for (int k = 0; k < 2; ++k)
            costos.push_back({{"id", i * 2 + k},
                              {"cantidad", (q + k) / 2},
                              {"numeroOrden", "OC-" + std::to_string(orden(rng))},
                              {"costo", k ? Json(costo(rng)) : Json{{"id", 9}, {"costo", costo(rng)}}}});
        items.push_back({{"idProducto", i},
                         {"producto", "Producto " + std::to_string((i * 7919) % count)},
                         {"precio", 25000},
                         {"cantidad", q},
                         {"subtotal", q * 25000},
                         {"ids", {i}},
                         {"costos", costos}});
    }
    return items;
}

void BM_DetalleMes(benchmark::State& state) {
    const Json items = mesDe(2000);
    double suma = 0;
    for (auto _ : state) {
        for (const char* clave : {"cantidad", "total", "nombre"}) {
            const std::vector<int> orden = VentasDetalle::ordenar(items, QString::fromLatin1(clave));
            const auto [first, last] = VentasDetalle::rangoPagina(int(orden.size()), 83, false);
            for (int k = first; k < last; ++k) {
                const Json& item = items[orden[size_t(k)]];
                suma += VentasDetalle::costoItem(item) + double(VentasDetalle::gruposLotes(item).size());
            }
        }
        for (const Json& item : items) suma += VentasDetalle::costoItem(item) + VentasDetalle::subtotalItem(item);
        benchmark::DoNotOptimize(suma);
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_DetalleMes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QApplication>(argc, argv); }
