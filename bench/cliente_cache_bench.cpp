// The client service's process-wide list with 10,000 enciphered clients.
//
// Figures that matter (one core):
//   BM_WarmPage            a page of 20 from the warm cache          target < 1 ms
//   BM_SearchNombre        "ana" over all 10,000 (limit 10000)       target < 5 ms
//   BM_SearchCelular       a phone fragment over all 10,000          target < 5 ms
//   BM_FirstLoad           count + list over loopback HTTP, read,    target: wall <= 1.5 x its CPU time
//                          decipher, filter, sort, keep
//   BM_ReadAlone           Cliente::listFromJsonText on the same answer
//
// The list answer is served by a loopback server from memory, so the first
// load includes the HTTP transfer of the ~7 MB answer. The server answers
// "application/json; charset=utf-8", as the backend and the stand-in do: with
// a bare "application/json" cpp-httplib compresses the answer with Brotli at
// its slowest level (about 13 s for this list), which the first load would
// wait for. The CPU time is this thread's: the program's own work; the
// server runs on other cores than the program's.
//
// The server sends with Nagle's algorithm off, as the backend's servers do.
// cpp-httplib leaves it on by default and writes a short answer's head and
// body apart, so the body of "/clientes/count" waited for the client's
// delayed acknowledgement (40 ms on Linux) before it was sent: two thirds of
// the wall time was that wait, none of it the program's.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <httplib.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <type_traits>

#include "config/settings.h"
#include "models/cliente.h"
#include "platform/app_context.h"
#include "platform/secure_store.h"
#include "crypto/cliente_decryption_session.h"
#include "services/cliente_service.h"
#include "support/await.h"

#include "bench_support.h"

namespace {

constexpr int kRecords = 10000;
constexpr qint64 kConsultora = 4711;

using bench::digits;
using bench::pick;
using testsupport::await;

struct Fixture {
    std::string arrayText;
    httplib::Server server;
    std::thread thread;
    QString base;
};

Fixture& fixture() {
    static Fixture* f = [] {
        auto* fx = new Fixture;
        Settings::setInstance(Settings::defaults());
        AppContext::instance().setSecureStore(std::make_unique<MemorySecureStore>());
        ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
        std::mt19937 rng(20240917);
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (int i = 0; i < kRecords; ++i) {
            nlohmann::ordered_json c = nlohmann::ordered_json::object();
            c["id"] = 100000 + i;
            c["nombres"] =
                pick(rng, {"María José", "Ana", "Luz Dary", "Carolina", "Valentina Sofía", "Rosa"}).toStdString();
            c["apellidos"] =
                pick(rng, {"Gómez Restrepo", "Ruiz", "Hernández Ospina", "Pérez", "Castañeda"}).toStdString();
            c["email"] = (pick(rng, {"maria.gomez", "luzdary.h", "caro_perez", "vale.c"}) + QString::number(i) +
                          QStringLiteral("@gmail.com"))
                             .toStdString();
            c["celular"] = (QStringLiteral("3") + digits(rng, 9)).toStdString();
            c["fijo"] = "";
            c["direccion"] =
                (QStringLiteral("Calle ") + digits(rng, 2) + QStringLiteral(" # ") + digits(rng, 2)).toStdString();
            c["barrio"] = pick(rng, {"Laureles", "El Poblado", "Chapinero Alto", "Cedritos"}).toStdString();
            c["documento"] = digits(rng, 10).toStdString();
            c["tipoDocumento"] = "CC";
            c["ciudad"] = pick(rng, {"Medellín", "Bogotá", "Cali", "Barranquilla"}).toStdString();
            c["genero"] = "Femenino";
            c["idConsultora"] = kConsultora;
            c["cumple"] = "1988-07-14";
            c["empresa"] = nullptr;
            c["esProspecto"] = false;
            c["estadoReferido"] = nullptr;
            c["created_at"] = "2024-03-01T15:04:05.123Z";
            encryptClienteSensitiveRequestFields(c);
            applyContactObfuscationToRequestMap(c);
            applyClienteIsEncryptedFlagIfConfigured(c);
            array.push_back(std::move(c));
        }
        fx->arrayText = array.dump();
        fx->server.Get("/clientes/count", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::to_string(kRecords), "application/json; charset=utf-8");
        });
        // Sent straight from the fixture: copying 7 MB into each answer
        // first would make the program wait for the server's memcpy.
        fx->server.Get("/clientes", [fx](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(fx->arrayText.size(), "application/json; charset=utf-8",
                                     [fx](size_t offset, size_t length, httplib::DataSink& sink) {
                                         return sink.write(fx->arrayText.data() + offset, length);
                                     });
        });
        fx->server.set_tcp_nodelay(true);  // see the note at the top
        const int port = fx->server.bind_to_any_port("127.0.0.1");
        // The server stands for another machine: it runs on the cores the
        // program was not given (taskset pins the program to one), so that
        // its copying and sending are not charged to the program's core.
        cpu_set_t programCpus;
        CPU_ZERO(&programCpus);
        const bool pinned = sched_getaffinity(0, sizeof programCpus, &programCpus) == 0;
        fx->thread = std::thread([fx, pinned, programCpus] {
            cpu_set_t others;
            CPU_ZERO(&others);
            const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
            for (long c = 0; pinned && c < cpus && c < CPU_SETSIZE; ++c)
                if (!CPU_ISSET(c, &programCpus)) CPU_SET(c, &others);
            if (CPU_COUNT(&others) > 0) pthread_setaffinity_np(pthread_self(), sizeof others, &others);
            fx->server.listen_after_bind();
        });
        while (!fx->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fx->base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        await(AppContext::instance().secureStore().write("id_consultora", QString::number(kConsultora)));
        return fx;
    }();
    return *f;
}

void warm() {
    ClienteService service(fixture().base, AuthService());
    if (!ClienteService::s_cachedClientes) await(service.getClientes("t", 20, 1));
}

void BM_ReadAlone(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::vector<Cliente> out = Cliente::listFromJsonText(f.arrayText);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReadAlone)->Unit(benchmark::kMillisecond);

void BM_FirstLoad(benchmark::State& state) {
    ClienteService service(fixture().base, AuthService());
    for (auto _ : state) {
        ClienteService::clearClientesCache();
        const ClientesPage page = await(service.getClientes("t", 20, 1));
        benchmark::DoNotOptimize(page.clientes.data());
    }
    if (!ClienteService::s_cachedClientes || ClienteService::s_cachedClientes->size() != size_t(kRecords))
        state.SkipWithError("the list was not kept");
    state.SetLabel("target wall <= 1.5 x cpu");
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond);

void BM_WarmPage(benchmark::State& state) {
    warm();
    ClienteService service(fixture().base, AuthService());
    int page = 1;
    for (auto _ : state) {
        const ClientesPage p = await(service.getClientes("t", 20, page));
        benchmark::DoNotOptimize(p.clientes.data());
        page = page % 500 + 1;
    }
    state.SetLabel("target < 1 ms");
}
BENCHMARK(BM_WarmPage)->Unit(benchmark::kMicrosecond);

void search(benchmark::State& state, const QString& query, int limit) {
    warm();
    ClienteService service(fixture().base, AuthService());
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<Cliente> hits = await(service.buscarClientes(query, "t", limit));
        found = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["matches"] = double(found);
    state.SetLabel("target < 5 ms");
}

void BM_SearchNombre(benchmark::State& state) { search(state, QStringLiteral("ana"), 10000); }
BENCHMARK(BM_SearchNombre)->Unit(benchmark::kMillisecond);

void BM_SearchCelular(benchmark::State& state) { search(state, QStringLiteral("55512"), 20); }
BENCHMARK(BM_SearchCelular)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int status = bench::runBenchmarks<QCoreApplication>(argc, argv);
    fixture().server.stop();
    fixture().thread.join();
    return status;
}
