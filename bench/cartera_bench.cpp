// The receivables "Histórico" over a two-year history, from the server's text.
//
// BM_HistoricoCartera: 20,000 receipts as the server answers them (her
// digits with "Z"; each with its consultant, its client, half of them
// enciphered, one to five lines and its instalments), in the pages of 1,000
// the service asks for, read as `CarteraService::getPeriodo` reads them:
// each page into its figures and its pending receipts, the pages added up,
// then the clients of the pending ones deciphered. What is timed is all of
// it but the transfer. Target: under a second.
//
// Run: build-bench/bench/cartera_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <random>
#include <string>
#include <vector>

#include "config/settings.h"
#include "crypto/cliente_decryption_session.h"
#include "services/cartera_service.h"

#include "bench_support.h"

namespace {

using Json = nlohmann::ordered_json;

// The same id opens the decryption session, marks each client as owned and names the consultant on
// each receipt, so the clients are enciphered in the session under which they are later read.
constexpr qint64 kCarteraConsultora = 7;
constexpr int kCarteraRecibos = 20000;
constexpr int kCarteraClientes = 2000;
// Today is fixed rather than read from the clock, so the dates, and with them the paid and pending
// instalments, come out the same on each run.
const QDate kCarteraHoy(2026, 3, 10);

std::string carteraDia(QDate d, const char* hora = "T16:00:00.000Z") {
    return d.toString(Qt::ISODate).toStdString() + hora;
}

// Clients with an even `i` have names, address and district enciphered, and `isEncrypted` follows
// the same test. The session id must be set before this is called. The draws from `rng` sit in a
// braced list, which C++ evaluates left to right, so reordering the fields changes the generated
// data.
Json carteraCliente(std::mt19937& rng, int i) {
    const bool cifrado = i % 2 == 0;
    const auto campo = [cifrado](const QString& plano) {
        return (cifrado ? encryptClientePlaintext(plano) : plano).toStdString();
    };
    return {{"id", 100000 + i},
            {"nombres", campo(bench::pick(rng, {"María José", "Ana", "Luz Dary", "Carolina", "Valentina"}))},
            {"apellidos", campo(bench::pick(rng, {"Gómez Restrepo", "Ruiz", "Hernández Ospina", "Pérez"}))},
            {"email", "cliente" + std::to_string(i) + "@correo.example"},
            {"celular", "3" + bench::digits(rng, 9).toStdString()},
            {"fijo", ""},
            {"direccion", campo(QStringLiteral("Calle ") + bench::digits(rng, 2) + QStringLiteral(" # 20-30"))},
            {"barrio", campo(bench::pick(rng, {"Laureles", "El Poblado", "Chapinero Alto", "Cedritos"}))},
            {"documento", bench::digits(rng, 8).toStdString()},
            {"tipoDocumento", "CC"},
            {"ciudad", "Bogotá"},
            {"genero", "Dama"},
            {"idConsultora", kCarteraConsultora},
            {"consultora", kCarteraConsultora},
            {"cumple", "1988-05-10T00:00:00.000Z"},
            {"empresa", nullptr},
            {"esProspecto", false},
            {"isEncrypted", cifrado},
            {"created_at", "2024-01-02T15:05:00.000Z"},
            {"updated_at", "2024-01-02T15:05:00.000Z"}};
}

// The answer texts of the pages, newest first, as the stand-in's business
// seed lays out a history: four receipts in ten on instalments, those due
// more than 20 days ago paid.
std::vector<QByteArray> carteraPaginas() {
    Settings::setInstance(Settings::defaults());
    ClienteDecryptionSession::setSessionConsultoraId(kCarteraConsultora);
    // A fixed seed, with one generator shared by clients and receipts: an added or removed draw
    // shifts everything generated after it.
    std::mt19937 rng(57);
    std::uniform_int_distribution<int> pct(0, 99), lineas(1, 5), cantidad(1, 3), precio(2, 40);
    std::vector<Json> clientes;
    for (int i = 0; i < kCarteraClientes; ++i) clientes.push_back(carteraCliente(rng, i));
    const Json consultora = {{"id", kCarteraConsultora},   {"idUsuario", 3},
                             {"nombres", "Ana"},           {"apellidos", "Ruiz"},
                             {"email", "ana@example.com"}, {"celular", "3001234567"},
                             {"ciudad", "Bogotá"},         {"pais", "CO"},
                             {"documento", "52123456"},    {"created_at", "2023-01-01T10:00:00.000Z"}};
    std::vector<QByteArray> paginas;
    Json pagina = Json::array();
    for (int f = 0; f < kCarteraRecibos; ++f) {
        // Spreads the receipts evenly backwards, about 27 a day. The division truncates toward
        // zero: f = 27 gives 0 days, f = 28 gives -1 and the last, f = 19999, gives -729, so each
        // date stays inside the 730-day period that is asked for.
        const QDate dia = kCarteraHoy.addDays(-qint64(730) * f / kCarteraRecibos);
        // Ids fall from 20000 to 1 as the dates go back, so the newest receipt has the highest id.
        const qint64 id = kCarteraRecibos - f;
        Json items = Json::array();
        qint64 total = 0;
        for (int l = 0, n = lineas(rng); l < n; ++l) {
            // Prices are multiples of 5,000 from 10,000 to 200,000, so `p / 5000` below gives back
            // the drawn number, 2 to 40, as the product id.
            const qint64 p = 5000LL * precio(rng), q = cantidad(rng);
            total += p * q;
            items.push_back({{"id", id * 10 + l},
                             {"factura", id},
                             {"producto", "Producto " + std::to_string(p / 5000)},
                             {"idProducto", p / 5000},
                             {"cantidad", q},
                             {"precio", p},
                             {"subtotal", p * q},
                             {"isObsequio", false},
                             {"descuento", 0},
                             {"notas", "Entregado en casa"},
                             {"foto", ""},
                             {"pedido", 0}});
        }
        // About 40 % of receipts get instalments: a quarter of those 7 to 24, the others 1 to 6.
        // The rest get 0, meaning paid at once.
        const int cuotas = pct(rng) < 40 ? (pct(rng) < 25 ? 7 + pct(rng) % 18 : 1 + pct(rng) % 6) : 0;
        Json abonos = Json::array();
        qint64 pagado = cuotas == 0 ? total : 0;
        for (int q = 0; q < cuotas; ++q) {
            // The last instalment takes what integer division leaves over, so the values add up to
            // exactly `total`: 100,000 in 3 gives 33,333, 33,333 and 33,334.
            const qint64 valor = q + 1 == cuotas ? total - total / cuotas * (cuotas - 1) : total / cuotas;
            const QDate vence = dia.addDays(15 * q);
            // The first instalment is always paid; later ones only when due before 2026-02-18. A
            // receipt of 2026-02-01 with three has them due on 1 February, 16 February and 3
            // March: two paid, one pending.
            const bool pagada = vence < kCarteraHoy.addDays(-20) || q == 0;
            if (pagada) pagado += valor;
            abonos.push_back({{"id", id * 100 + q},
                              {"factura", id},
                              {"valor", valor},
                              {"fecha", carteraDia(vence)},
                              {"notas", q == 0 ? "Primer pago" : "Cuota " + std::to_string(q + 1)},
                              {"estado", pagada ? "Pagado" : "Pendiente"},
                              {"recordatorio", !pagada},
                              {"created_at", carteraDia(dia, "T15:00:00.000Z")},
                              {"updated_at", carteraDia(pagada ? vence : dia, "T17:00:00.000Z")}});
        }
        // `pagado` reaches `total` only when no instalment is pending, so `estado` agrees with the
        // list in `abonos`. The client is copied whole into the receipt, and with 2,000 clients
        // for 20,000 receipts the same one recurs on many of them.
        pagina.push_back({{"id", id},
                          {"numero", std::to_string(100000 + id)},
                          {"fecha", carteraDia(dia, "T11:35:00.000Z")},
                          {"estado", pagado >= total ? "Pagado" : "Pendiente"},
                          {"total", total},
                          {"totalAbonos", pagado},
                          {"borrador", false},
                          {"causa", nullptr},
                          {"consultora", consultora},
                          {"cliente", clientes[size_t(rng() % kCarteraClientes)]},
                          {"items", items},
                          {"abonos", abonos},
                          {"created_at", carteraDia(dia, "T11:35:00.000Z")},
                          {"updated_at", carteraDia(dia, "T11:35:00.000Z")}});
        // The second condition flushes a last page that is not full, should the receipt count stop
        // being a multiple of the page size.
        if (int(pagina.size()) == CarteraService::kPaginaFacturas || f + 1 == kCarteraRecibos) {
            paginas.push_back(QByteArray::fromStdString(pagina.dump()));
            pagina = Json::array();
        }
    }
    return paginas;
}

void BM_HistoricoCartera(benchmark::State& state) {
    // Built before the timed loop, so generating and enciphering the data is not measured.
    const std::vector<QByteArray> paginas = carteraPaginas();
    qint64 bytes = 0;
    for (const QByteArray& p : paginas) bytes += p.size();
    size_t pendientes = 0;
    for (auto _ : state) {
        // A new period for each iteration, since the pages are added into it; one kept across
        // iterations would go on growing. Its destruction falls inside the measured time.
        CarteraService::Periodo periodo;
        for (const QByteArray& texto : paginas)
            CarteraService::juntarPagina(
                periodo, CarteraService::leerPaginaPeriodo(texto, kCarteraHoy, kCarteraHoy.addDays(-730), kCarteraHoy));
        // Runs once, after the last page has been joined, because it works on the pending receipts
        // of the whole period.
        CarteraService::terminarPeriodo(periodo);
        pendientes = periodo.pendientes.size();
        benchmark::DoNotOptimize(periodo);
    }
    state.counters["MB"] = double(bytes) / 1e6;
    // The count from the last iteration; each one reads the same texts with the same dates.
    state.counters["pendientes"] = double(pendientes);
    state.SetLabel("target < 1000 ms");
}
BENCHMARK(BM_HistoricoCartera)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
