// The invoices workbook.
//
// BM_ExportFacturas is the figure that matters: her 20,000 receipts of two
// years (3 lines and 2 instalments each, 1,000 products, 10,000 clients
// without company, so no look-up is made) written as the "Facturas"
// workbook into a folder on disk. Target: under 3 s, what she waits behind
// the progress of an export of everything. BM_FilasFacturas is the row
// building alone.
//
// Run: build-<dir>/bench/excel_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <random>

#include "platform/app_context.h"
#include "platform/known_folders.h"
#include "services/excel_service.h"

#include "bench_support.h"

namespace {

using models::Json;

class BenchFolders : public KnownFolders {
public:
    explicit BenchFolders(QString dir) : m_dir(std::move(dir)) {}
    QString documents() const override { return m_dir; }
    QString temporary() const override { return m_dir; }

private:
    QString m_dir;
};

std::vector<Factura> fixture(int count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> product(1, 1000), qty(1, 4);
    std::vector<Factura> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Json items = Json::array();
        for (int l = 0; l < 3; ++l) {
            const int p = product(rng);
            items.push_back({{"id", i * 3 + l},
                             {"producto", "Producto de catálogo " + std::to_string(p)},
                             {"precio", 125 * p},
                             {"cantidad", qty(rng)}});
        }
        Json j = {{"id", i},
                  {"numero", std::to_string(10000 + i)},
                  {"fecha", "2026-02-03T10:00:00.000"},
                  {"estado", "Pendiente"},
                  {"total", 250000},
                  {"totalAbonos", 0},
                  {"consultora", {{"id", 7}, {"idUsuario", 3}, {"nombres", "Ana"}, {"apellidos", "Ruiz"}}},
                  {"cliente",
                   {{"id", i % 10000},
                    {"nombres", "Cliente"},
                    {"apellidos", std::to_string(i % 10000)},
                    {"celular", "3001234567"}}},
                  {"items", items},
                  {"abonos",
                   {{{"valor", 50000}, {"fecha", "2026-02-03"}, {"estado", "Pagado"}, {"recordatorio", false}},
                    {{"valor", 20000}, {"fecha", "2026-02-10"}, {"estado", "Pendiente"}, {"recordatorio", true}}}}};
        out.push_back(Factura::fromJson(j));
    }
    return out;
}

const std::vector<Factura>& facturas() {
    static const std::vector<Factura> f = fixture(20000);
    return f;
}

void BM_FilasFacturas(benchmark::State& state) {
    for (auto _ : state) {
        auto rows = ExcelService::filasFacturas(facturas(), {});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FilasFacturas)->Unit(benchmark::kMillisecond);

void BM_ExportFacturas(benchmark::State& state) {
    QTemporaryDir dir;
    AppContext::instance().setKnownFolders(std::make_unique<BenchFolders>(dir.path()));
    ExcelService excel;
    for (auto _ : state) {
        // Without companies nothing is awaited, so the task has finished on return.
        QString path = QCoro::waitFor(excel.exportFacturasToExcel(facturas()));
        benchmark::DoNotOptimize(path);
    }
    state.SetLabel("target < 3000 ms");
}
BENCHMARK(BM_ExportFacturas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
