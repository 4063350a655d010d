// The stand-in server under many clients: 64 at once, each on its own
// connection, asking what the receipts screens ask (the first and second
// page of her receipts sorted by date, a receipt, its client, its lines)
// and now and then writing an instalment (to her oldest receipts, so that
// the pages read stay the same), for a fixed time. Once on the demo
// seed, once on the demo with her two-year business (`--seed business`:
// 10,000 clients, 20,000 receipts), each in a store file as the demo keeps it.
//
// BM_Carga64 runs both. Target: the two-year business holds at least half
// the demo's throughput (counter demo_rps <= 2 x negocio_rps).
//
// BM_Carga64P99 is the business run's 99th percentile of answer time.
// Target: under 250 ms.
//
// BM_PrimeraPagina is the first page of 20 receipts sorted by date on the
// business, one request at a time over loopback: its wall time bounds the
// server's CPU for it from above. Target: under 5 ms.
//
// Run: <build>/bench/devserver_carga_bench on one core (scripts/bench pins
// it): the server and its 64 clients share that core.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "devserver/dev_server.h"

#include "bench_support.h"

namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 64;
constexpr double kSeconds = 3.0;

struct Stand {
    std::filesystem::path file;
    std::unique_ptr<devserver::DevServer> server;
    std::string token;
    long long consultora = 0;
    std::vector<long long> facturas;  // of her first page
    std::vector<long long> clientes;  // of those receipts
    std::vector<long long> antiguas;  // her oldest receipts, which take the new instalments

    explicit Stand(const std::string& seed) {
        file = std::filesystem::temp_directory_path() /
               ("devserver_carga_" + seed + "_" + std::to_string(::getpid()) + ".sqlite");
        devserver::Options o;
        o.port = 0;
        o.dbPath = file.string();
        o.seed = seed;
        o.business.hasta = "2026-12-01";
        const auto start = Clock::now();
        server = std::make_unique<devserver::DevServer>(o);
        server->start();
        httplib::Client c("127.0.0.1", server->port());
        const json signedIn =
            json::parse(c.Post("/auth/local",
                               json({{"identifier", "demo@valdora.test"}, {"password", server->demoPassword()}}).dump(),
                               "application/json")
                            ->body);
        token = signedIn.at("jwt");
        consultora = signedIn.at("user").at("consultora").at("id");
        c.set_bearer_token_auth(token);
        for (const json& f : json::parse(c.Get(page(0))->body)) {
            facturas.push_back(f.at("id"));
            if (f.at("cliente").contains("id")) clientes.push_back(f.at("cliente").at("id"));
        }
        // Written to, so that the pages read do not grow during the run.
        for (const json& f : json::parse(
                 c.Get("/facturas?consultora.id=" + std::to_string(consultora) + "&_sort=fecha:ASC,id:ASC&_limit=20")
                     ->body))
            antiguas.push_back(f.at("id"));
        std::printf("# %s: seeded in %.1f s, %zu receipts on her first page\n", seed.c_str(),
                    std::chrono::duration<double>(Clock::now() - start).count(), facturas.size());
    }
    ~Stand() {
        server->stop();
        server.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    }

    std::string page(int start) const {
        return "/facturas?consultora.id=" + std::to_string(consultora) +
               "&borrador_ne=true&_start=" + std::to_string(start) + "&_limit=20&_sort=fecha:DESC,id:DESC";
    }
};

Stand& demo() {
    static Stand s("demo");
    return s;
}

Stand& negocio() {
    static Stand s("business");
    return s;
}

struct Load {
    double rps = 0;
    double p99ms = 0;
    long long failed = 0;
};

// 64 clients for kSeconds; each request's time from send to the whole answer.
Load run(const Stand& s) {
    std::atomic<bool> stop{false};
    std::atomic<long long> failed{0};
    std::vector<std::vector<double>> times(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", s.server->port());
            c.set_bearer_token_auth(s.token);
            c.set_read_timeout(60, 0);
            c.set_keep_alive(true);
            const long long factura = s.facturas.at(size_t(i) % s.facturas.size());
            const long long cliente = s.clientes.empty() ? 1 : s.clientes.at(size_t(i) % s.clientes.size());
            const json abono = {{"factura", s.antiguas.at(size_t(i) % s.antiguas.size())},
                                {"valor", 1000},
                                {"fecha", "2026-11-30T16:00:00.000"},
                                {"estado", "Pagado"},
                                {"recordatorio", false}};
            for (int n = i; !stop.load(std::memory_order_relaxed); ++n) {
                const auto start = Clock::now();
                const auto send = [&]() -> httplib::Result {
                    switch (n % 8) {
                        case 0:
                        case 4:
                            return c.Get(s.page(0));
                        case 1:
                            return c.Get(s.page(20));
                        case 2:
                        case 6:
                            return c.Get("/facturas/" + std::to_string(factura));
                        case 3:
                            return c.Get("/clientes/" + std::to_string(cliente));
                        case 5:
                            return c.Get("/items?factura=" + std::to_string(factura));
                        default:
                            return c.Post("/abonos", abono.dump(), "application/json");
                    }
                };
                const httplib::Result r = send();
                // The first few failures are shown: a refused answer is no figure.
                if ((!r || r->status != 200) && failed++ < 3)
                    std::fprintf(stderr, "# client %d: %s\n", i,
                                 r ? (std::to_string(r->status) + " " + r->body.substr(0, 200)).c_str()
                                   : httplib::to_string(r.error()).c_str());
                times[size_t(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    stop = true;
    for (auto& t : clients) t.join();
    std::vector<double> all;
    for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    Load out;
    out.rps = double(all.size()) / kSeconds;
    out.p99ms = all.empty() ? 0 : all[std::min(all.size() - 1, size_t(double(all.size()) * 0.99))];
    out.failed = failed;
    return out;
}

std::vector<double> negocioP99s;  // of each BM_Carga64 run, for BM_Carga64P99

void BM_Carga64(benchmark::State& state) {
    Stand& d = demo();
    Stand& b = negocio();
    Load onDemo, onNegocio;
    for (auto _ : state) {
        onDemo = run(d);
        onNegocio = run(b);
    }
    if (onDemo.failed || onNegocio.failed) state.SkipWithError("hubo respuestas fallidas");
    negocioP99s.push_back(onNegocio.p99ms);
    state.counters["demo_rps"] = onDemo.rps;
    state.counters["negocio_rps"] = onNegocio.rps;
    state.counters["demo_p99_ms"] = onDemo.p99ms;
    state.counters["negocio_p99_ms"] = onNegocio.p99ms;
    state.SetLabel("target counter demo_rps <= 2 x negocio_rps");
}
BENCHMARK(BM_Carga64)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The business run's p99 as this benchmark's time.
void BM_Carga64P99(benchmark::State& state) {
    if (negocioP99s.empty()) negocioP99s.push_back(run(negocio()).p99ms);
    const double p99 = negocioP99s.front();
    negocioP99s.erase(negocioP99s.begin());
    for (auto _ : state) state.SetIterationTime(p99 / 1000);
    state.SetLabel("target < 250 ms");
}
BENCHMARK(BM_Carga64P99)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PrimeraPagina(benchmark::State& state) {
    Stand& b = negocio();
    httplib::Client c("127.0.0.1", b.server->port());
    c.set_bearer_token_auth(b.token);
    const std::string path = b.page(0);
    size_t bytes = 0;
    for (auto _ : state) {
        const auto r = c.Get(path);
        if (!r || r->status != 200) {
            state.SkipWithError("la página no respondió");
            break;
        }
        bytes = r->body.size();
    }
    state.counters["KB"] = double(bytes) / 1e3;
    state.SetLabel("target < 5 ms");
}
BENCHMARK(BM_PrimeraPagina)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
