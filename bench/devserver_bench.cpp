// The stand-in server with a two-year business: 10,000 clients, 1,000
// products, 20,000 receipts of about three lines with their instalments
// (the shared business seed), in a store file as the demo keeps it.
//
// BM_ListaFacturas is the figure that matters: the whole list of receipts
// with client, lines and instalments (_limit=-1, sorted by date), asked over
// loopback HTTP and received, after a first answer (printed at the start)
// has made the text the server keeps per record. Target: at most 1.5 x BM_EscribirJson, the time
// to write that same answer out as JSON text from its parsed form; the
// server's own work beyond the text is then at most half of that.
//
// BM_GuardarFactura and BM_NuevoAbono are single writes (a receipt's state, a
// new instalment), each one transaction committed to the store file's
// write-ahead log before the answer. Target: under 2 ms each.
//
// BM_SembrarNegocio makes the business in an in-memory store (the same seed
// the tests and the program's benchmarks use). Target: under 10 s.
//
// Run: <build>/bench/devserver_bench on one core (scripts/bench pins it).

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "devserver/business_seed.h"
#include "devserver/dev_server.h"

#include "bench_support.h"

namespace {

using json = nlohmann::ordered_json;

const char* const kHasta = "2026-12-01";

devserver::Options options(std::string db) {
    devserver::Options o;
    o.port = 0;
    o.dbPath = std::move(db);
    return o;
}

struct Stand {
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("devserver_bench_" + std::to_string(::getpid()) + ".sqlite");
    devserver::DevServer server{options(file.string())};
    std::string token;
    long long consultora = 0;
    std::string list;  // the answer of the whole list, as received

    Stand() {
        server.start();
        const json seeded = server.seed(
            {{"users",
              json::array({{{"email", "bench@example.com"}, {"password", "Secreta123"}, {"confirmed", true}}})},
             {"consultoras", json::array({{{"idUsuario", 1}, {"nombres", "Valentina"}, {"pais", "CO"}}})}});
        consultora = seeded["consultoras"][0]["id"];
        token = server.tokenFor(seeded["users"][0]["id"]);
        devserver::BusinessSize size;
        size.hasta = kHasta;
        const json counts = server.seedBusiness(consultora, size);
        std::printf("# seeded %s\n", counts.dump().c_str());
        // The first answer makes the text the server keeps per record; the
        // figures are of the answers after it.
        httplib::Client c = client();
        const auto start = std::chrono::steady_clock::now();
        list = c.Get(listPath())->body;
        std::printf("# first answer of the list: %.0f ms, %.1f MB\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                    double(list.size()) / 1e6);
    }
    ~Stand() {
        server.stop();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(120, 0);
        c.set_bearer_token_auth(token);
        return c;
    }
    std::string listPath() const {
        return "/facturas?consultora.id=" + std::to_string(consultora) + "&_sort=fecha:DESC,id:DESC&_limit=-1";
    }
};

Stand& stand() {
    static Stand s;
    return s;
}

// The answer as a client keeps it: into a buffer of the announced length.
std::string receive(httplib::Client& c, const std::string& path) {
    std::string body;
    const auto r = c.Get(
        path,
        [&body](const httplib::Response& head) {
            if (head.has_header("Content-Length")) body.reserve(std::stoul(head.get_header_value("Content-Length")));
            return head.status == 200;
        },
        [&body](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
    if (!r || r->status != 200) body.clear();
    return body;
}

void BM_ListaFacturas(benchmark::State& state) {
    Stand& s = stand();
    httplib::Client c = s.client();
    for (auto _ : state) {
        s.list = receive(c, s.listPath());
        if (s.list.empty()) {
            state.SkipWithError("la lista no respondió");
            break;
        }
        benchmark::DoNotOptimize(s.list.data());
    }
    state.counters["MB"] = double(s.list.size()) / 1e6;
    state.SetLabel("target <= 1.5 x BM_EscribirJson/real_time");
}
BENCHMARK(BM_ListaFacturas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EscribirJson(benchmark::State& state) {
    Stand& s = stand();
    if (s.list.empty()) {
        httplib::Client c = s.client();
        s.list = receive(c, s.listPath());
    }
    const json answer = json::parse(s.list);
    if (answer.size() != 20000) state.SkipWithError("la lista no tiene 20.000 recibos");
    for (auto _ : state) {
        std::string text = answer.dump();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["recibos"] = double(answer.size());
}
BENCHMARK(BM_EscribirJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// One write per iteration to one of her receipts (the `nth` the list shows);
// `send` makes the request for the receipt's id and the iteration number.
template <class Send>
void writes(benchmark::State& state, size_t nth, Send send) {
    Stand& s = stand();
    httplib::Client c = s.client();
    if (s.list.empty()) s.list = receive(c, s.listPath());
    const long long id = json::parse(s.list).at(nth).at("id");
    int n = 0;
    for (auto _ : state) {
        const httplib::Result r = send(c, id, ++n);
        if (!r || r->status != 200) {
            state.SkipWithError("la escritura falló");
            break;
        }
    }
    state.SetLabel("target < 2 ms");
}

void BM_GuardarFactura(benchmark::State& state) {
    writes(state, 0, [](httplib::Client& c, long long id, int n) {
        const json body = {{"estado", n % 2 ? "Pendiente" : "Pagado"}, {"totalAbonos", n}};
        return c.Put("/facturas/" + std::to_string(id), body.dump(), "application/json");
    });
}
BENCHMARK(BM_GuardarFactura)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NuevoAbono(benchmark::State& state) {
    writes(state, 1, [](httplib::Client& c, long long id, int) {
        const json body = {{"factura", id},
                           {"valor", 10000},
                           {"fecha", "2026-11-30T16:00:00.000"},
                           {"estado", "Pagado"},
                           {"recordatorio", false}};
        return c.Post("/abonos", body.dump(), "application/json");
    });
}
BENCHMARK(BM_NuevoAbono)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SembrarNegocio(benchmark::State& state) {
    for (auto _ : state) {
        devserver::DevServer server(options(":memory:"));
        const json seeded = server.seed({{"consultoras", json::array({{{"idUsuario", 1}}})}});
        devserver::BusinessSize size;
        size.hasta = kHasta;
        benchmark::DoNotOptimize(server.seedBusiness(seeded["consultoras"][0]["id"], size));
    }
    state.SetLabel("target < 10 s");
}
BENCHMARK(BM_SembrarNegocio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
