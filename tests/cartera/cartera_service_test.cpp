// The receivables figures, years and first sale, and the overdue instalments.
#include <QTimeZone>
#include <gtest/gtest.h>

#include "config/settings.h"
#include "crypto/cliente_decryption_session.h"
#include "platform/secure_store.h"
#include "platform/app_context.h"
#include "services/abono_service.h"
#include "services/cartera_service.h"
#include "services/http/service_exception.h"
#include "cartera_support.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/local_http_server.h"
#include "support/recorded_requests.h"
#include "support/test_clock.h"

namespace {

using json = nlohmann::ordered_json;
using testsupport::await;

// The cases go through fromJson, so they get the same checks as a receipt read from the server,
// and damaged input throws here before any figure is computed.
CarteraFactura carteraDe(const json& factura) { return CarteraFactura::fromJson(factura); }

using cartera_test::kHoy;
using cartera_test::stored;

// One row of the table below: receipts as JSON and the five figures they must give. The rows are
// filled by position, so the order of the members here fixes the meaning of each number there.
struct FiguraCaso {
    const char* nombre;
    json facturas;
    // Expected amounts, in the order overdue, due soon, up to date, paid, owed. The owed figure is
    // checked apart and need not be the sum of the first three: instalments of 150 on a total of
    // 100 give 150 up to date but 100 owed.
    double vencida, proxima, alDia, pagado, cartera;
};

TEST(CarteraCalculo, BucketsOwedAmountsByHerCalendarDay) {
    // Leaves the "fecha" key out altogether when the date is null, so a case can describe an
    // instalment with no date, which counts as overdue, as distinct from one whose date can't be
    // read, which counts as up to date.
    const auto abono = [](qint64 valor, const char* estado, json fecha) {
        json a = {{"valor", valor}, {"estado", estado}};
        if (!fecha.is_null()) a["fecha"] = fecha;
        return a;
    };
    // Whatever part of the total no instalment covers has no due date and counts as overdue. With
    // no instalments that is the full 100000; in the second case 40000 + 30000 + 30000 cover the
    // total, so nothing is added to the 30000 due yesterday, and the amount owed is 100000 - 40000
    // = 60000. Due soon runs by whole days from today to the fifth day: 23:00 on day five is
    // inside, 00:00 on day six is not.
    const std::vector<FiguraCaso> casos = {
        {"sin abonos: todo vencido", json::array({{{"estado", "Pendiente"}, {"total", 100000}}}), 100000, 0, 0, 0,
         100000},
        {"pagado, vencido y al día",
         json::array({{{"estado", "Pendiente"},
                       {"total", 100000},
                       {"abonos", json::array({abono(40000, "Pagado", stored(kHoy.addDays(-20))),
                                               abono(30000, "Pendiente", stored(kHoy.addDays(-1))),
                                               abono(30000, "Pendiente", stored(kHoy.addDays(10)))})}}}),
         30000, 0, 30000, 40000, 60000},
        {"hoy y +5 próximos, +6 al día",
         json::array({{{"estado", "Pendiente"},
                       {"total", 300},
                       {"abonos", json::array({abono(100, "Pendiente", stored(kHoy, 0)),
                                               abono(100, "Pendiente", stored(kHoy.addDays(5), 23)),
                                               abono(100, "Pendiente", stored(kHoy.addDays(6), 0))})}}}),
         0, 200, 100, 0, 300},
        // 03:00Z on the 10th is the 9th at 22:00 in Bogotá as an instant;
        // her stored day is the 10th: due today, not overdue.
        {"fecha de ella, no el instante",
         json::array({{{"estado", "Pendiente"},
                       {"total", 100},
                       {"abonos", json::array({abono(100, "Pendiente", "2026-03-10T03:00:00.000Z")})}}}),
         0, 100, 0, 0, 100},
        {"sin fecha vencido, fecha ilegible al día",
         json::array({{{"estado", "Pendiente"},
                       {"total", 200},
                       {"abonos", json::array({abono(100, "Pendiente", nullptr), abono(100, "Pendiente", "ayer")})}}}),
         100, 0, 100, 0, 200},
        // Whole amounts: any remainder is at least one unit and overdue; one
        // below zero (instalments planned beyond the total) is dropped.
        {"resto de una unidad vencido",
         json::array({{{"estado", "Pendiente"},
                       {"total", 101},
                       {"abonos", json::array({abono(100, "Pendiente", stored(kHoy.addDays(30)))})}}}),
         1, 0, 100, 0, 101},
        {"abonos sobre el total: nada vencido",
         json::array({{{"estado", "Pendiente"},
                       {"total", 100},
                       {"abonos", json::array({abono(150, "Pendiente", stored(kHoy.addDays(30)))})}}}),
         0, 0, 150, 0, 100},
        {"factura pagada: todo pagado, nada en cartera",
         json::array({{{"estado", "Pagado"},
                       {"total", 500},
                       {"abonos", json::array({abono(100, "Pendiente", stored(kHoy.addDays(-3))),
                                               abono(100, "Pendiente", stored(kHoy.addDays(-3)))})}}}),
         0, 0, 0, 500, 0},
        {"abono sin estado o con estado nulo: pendiente",
         json::array(
             {{{"estado", "Pendiente"},
               {"total", 300},
               {"abonos", json::array({{{"valor", 100}, {"fecha", stored(kHoy.addDays(-1))}},
                                       {{"valor", 100}, {"estado", nullptr}, {"fecha", stored(kHoy.addDays(10))}},
                                       abono(100, "Pagado", nullptr)})}}}),
         100, 0, 100, 100, 200},
        {"'pagado' en minúsculas no cuenta", json::array({{{"estado", "pagado"}, {"total", 500}}}), 0, 0, 0, 0, 0},
    };
    // Today is passed in as kHoy, so the result doesn't depend on the day the test runs. Without
    // period bounds each receipt of the case counts.
    for (const FiguraCaso& caso : casos) {
        std::vector<CarteraFactura> facturas;
        for (const json& f : caso.facturas) facturas.push_back(carteraDe(f));
        const EstadisticasCartera e = CarteraService::calcularEstadisticas(facturas, kHoy, std::nullopt, std::nullopt);
        SCOPED_TRACE(caso.nombre);
        // The amounts are whole, so this tolerance absorbs rounding at most; a figure wrong by a
        // single unit still fails, which the one-unit remainder case relies on.
        EXPECT_NEAR(e.carteraVencida, caso.vencida, 1e-9);
        EXPECT_NEAR(e.carteraProximaVencer, caso.proxima, 1e-9);
        EXPECT_NEAR(e.carteraAlDia, caso.alDia, 1e-9);
        EXPECT_NEAR(e.totalPagado, caso.pagado, 1e-9);
        EXPECT_NEAR(e.totalCartera, caso.cartera, 1e-9);
    }
}

// Each instalment is a different power of ten, so the digits of the sum tell which ones were
// counted. The rows also cover both spellings of the change time, and an empty one, for which the
// creation time is used instead.
TEST(CarteraCalculo, CollectedCountsWholeDaysOfThePeriodInHerZone) {
    // Change times are instants: 04:59Z on the 11th is still the 10th in Bogotá.
    const json factura = {
        {"estado", "Pagado"},
        {"total", 1111},
        {"abonos",
         json::array({
             {{"valor", 1}, {"estado", "Pagado"}, {"updatedAt", "2026-03-10T00:00:00"}},
             {{"valor", 10}, {"estado", "Pagado"}, {"updated_at", "2026-03-10T23:59:59"}},
             {{"valor", 100}, {"estado", "Pagado"}, {"updatedAt", "2026-03-09T23:59:59"}},
             {{"valor", 1000}, {"estado", "Pagado"}, {"updatedAt", "2026-03-11T04:59:00.000Z"}},
             {{"valor", 10000}, {"estado", "Pagado"}, {"updatedAt", "2026-03-11T05:00:00.000Z"}},
             {{"valor", 100000}, {"estado", "Pagado"}, {"updatedAt", ""}, {"created_at", "2026-03-10T08:00:00"}},
         })}};
    const std::vector<CarteraFactura> facturas = {carteraDe(factura)};
    // From today to today gives 1 + 10 + 1000 + 100000 = 101011. The 100 changed one second before
    // the day began. The 10000 changed at 05:00Z on the 11th, which is 00:00 in Bogotá and so
    // already the next day, while the 1000, a minute earlier, still belongs to the 10th.
    EXPECT_DOUBLE_EQ(CarteraService::calcularEstadisticas(facturas, kHoy, kHoy, kHoy).totalRecaudo, 101011);
    // With no bounds the six instalments count, whatever their day.
    EXPECT_DOUBLE_EQ(CarteraService::calcularEstadisticas(facturas, kHoy, std::nullopt, std::nullopt).totalRecaudo,
                     111111);
}

// A missing, negative or absurd amount, or a missing invoice state, refuses
// the answer as every other receipt reader does: never counted as 0 or as
// money. (An instalment without a state is "Pendiente".)
TEST(CarteraCalculo, DamagedValuesAreRefusedNotCounted) {
    const json base = {
        {"estado", "Pendiente"}, {"total", 100}, {"abonos", json::array({{{"valor", 50}, {"estado", "Pagado"}}})}};
    // The unchanged receipt must be accepted first; otherwise the refusals below could come from
    // the base and not from the one value each case changes.
    EXPECT_NO_THROW(carteraDe(base));
    // Each patch damages one thing. The amounts cover both kinds of limit: 18446744073709551615 is
    // 2^64 - 1, too large for a signed 64-bit number, while 1000000000001 fits easily and is
    // refused for being over the permitted maximum.
    const std::vector<std::pair<const char*, json>> casos = {
        {"total ausente", {{"total", nullptr}}},
        {"total negativo", {{"total", -359700}}},
        {"total enorme", {{"total", 1.7e308}}},
        {"total fraccionario", {{"total", 100.5}}},
        {"total en texto", {{"total", "100"}}},
        {"total más allá de 64 bits", {{"total", 18446744073709551615ull}}},
        {"total sobre el tope", {{"total", 1000000000001}}},
        {"estado ausente", {{"estado", nullptr}}},
        {"abono sin valor", {{"abonos", json::array({{{"estado", "Pagado"}}})}}},
        {"abono con valor nulo", {{"abonos", json::array({{{"valor", nullptr}, {"estado", "Pagado"}}})}}},
        {"abono negativo", {{"abonos", json::array({{{"valor", -5}, {"estado", "Pagado"}}})}}},
        {"abono fraccionario", {{"abonos", json::array({{{"valor", 0.5}, {"estado", "Pagado"}}})}}},
        {"abono con estado numérico", {{"abonos", json::array({{{"valor", 50}, {"estado", 1}}})}}},
    };
    for (const auto& [nombre, cambio] : casos) {
        SCOPED_TRACE(nombre);
        json f = base;
        // update replaces a key's whole value, so a patch with "abonos" swaps the entire array,
        // and a null is stored as null and does not erase the key. The "ausente" cases therefore
        // test a null value.
        f.update(cambio);
        EXPECT_THROW(carteraDe(f), FormatException);
    }
}

TEST(CarteraCalculo, InvoiceListsCompareDueDatesWithHerClock) {
    // The lists compare clock readings: relojDe turns her 10:00 into a number that can be set
    // against the digits of a stored date, with its Z ignored. Taken as an instant, 13:00Z would
    // be 08:00 in Bogotá and the instalment due this afternoon would already look overdue.
    const qint64 ahora = CarteraService::relojDe(QDateTime(kHoy, QTime(10, 0)));  // her 10:00
    // A pending receipt of 100 covered exactly by one instalment, so there is no remainder and the
    // answer depends on that instalment's date and state alone.
    const auto conAbono = [](json fecha, const char* estado = "Pendiente") {
        return carteraDe({{"estado", "Pendiente"},
                          {"total", 100},
                          {"abonos", json::array({{{"valor", 100}, {"estado", estado}, {"fecha", fecha}}})}});
    };
    // Due today at 13:00: neither overdue nor, yet, anything but due soon.
    EXPECT_FALSE(CarteraService::esVencida(conAbono("2026-03-10T13:00:00.000Z"), ahora));
    EXPECT_TRUE(CarteraService::esProximaAVencer(conAbono("2026-03-10T13:00:00.000Z"), ahora));
    EXPECT_TRUE(CarteraService::esVencida(conAbono("2026-03-10T09:00:00.000Z"), ahora));
    // The fifth day ends at the same time of day here: exactly five days after 10:00 is already
    // outside. This differs from calcularEstadisticas, which takes the fifth day whole.
    EXPECT_FALSE(CarteraService::esProximaAVencer(conAbono("2026-03-15T10:00:00.000Z"), ahora));
    // Paid in full but the total is 5 more: listed for its remainder.
    const CarteraFactura resto = carteraDe(
        {{"estado", "Pendiente"}, {"total", 105}, {"abonos", json::array({{{"valor", 100}, {"estado", "Pagado"}}})}});
    // No unpaid instalment is left, so the undated remainder of 105 - 100 = 5 is what makes the
    // receipt overdue.
    EXPECT_TRUE(CarteraService::esVencida(resto, ahora));
    EXPECT_DOUBLE_EQ(CarteraService::calcularSaldoPendiente(resto), 5);
}

// Runs the services against the development server with one consultant signed in and the clock
// held at 10:00 on kHoy. Settings, clock, stored session and decryption id live outside the
// fixture object, so SetUp establishes them anew for each test.
class CarteraServiceTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        Settings::setInstance(dev().settings());
        // AbonoService is given no current time by its caller, so the overdue test depends on this
        // clock; the due times of 09:59 and 13:00 used there are chosen around it.
        clock = testsupport::TestClock::instant(QDateTime(kHoy, QTime(10, 0)));
        clock.install();
        ana = dev().addConsultant("ana@example.com");
        // The services look up the consultant's id in the stored session, not in the token they
        // are passed. Without this step they fail before sending a request, as the failure test
        // shows by removing the id.
        testsupport::storeSession(ana);
        ClienteDecryptionSession::setSessionConsultoraId(ana.consultoraId);
    }
    // The clock and the settings are process-wide. Left in place they would reach tests outside
    // this fixture, which would then see a frozen time and the settings of this server.
    void TearDown() override {
        testsupport::TestClock::uninstall();
        Settings::setInstance(Settings::defaults());
    }

    // Stores a receipt under ana's id. Fields the caller leaves out are filled in by the seeding
    // helper; the tests below count on a receipt with no given state being pending.
    long long factura(json fields, json abonos = json::array()) {
        return cartera_test::seedFactura(dev(), ana.consultoraId, std::move(fields), std::move(abonos));
    }

    // A placeholder until SetUp replaces it with the fixed time and installs it.
    testsupport::TestClock clock = testsupport::TestClock::instant();
    testsupport::DevServerFixture::Account ana;
};

TEST_F(CarteraServiceTest, PeriodKeepsItsWholeLastDay) {
    factura({{"total", 700}, {"fecha", "2026-03-10T18:30:00.000Z"}});         // today, after 00:00
    factura({{"total", 50}, {"fecha", "2026-03-11T00:00:00.000Z"}});          // tomorrow
    factura({{"total", 9}, {"estado", "Anulado"}, {"fecha", stored(kHoy)}});  // left out
    // Both ends of the period are 10:00 today, yet the sale of 18:30 must be counted: the bounds
    // stand for days, and the time of day in them is dropped.
    const QDateTime ahora(kHoy, QTime(10, 0));
    const EstadisticasCartera e =
        await(CarteraService(dev().baseQUrl()).getEstadisticasCartera(ana.jwt.c_str(), ahora, ahora));
    EXPECT_DOUBLE_EQ(e.totalVentas, 700);
    // The receipt has no instalments, so its whole total is an undated remainder and therefore
    // overdue.
    EXPECT_DOUBLE_EQ(e.carteraVencida, 700);
    EXPECT_EQ(e.facturasPendientes, 1);
    // Fails unless exactly one request was made, so the bounds checked below are those of the read
    // that gave the figures.
    const json sent = dev().only("/facturas");
    EXPECT_EQ(testsupport::param(sent, "fecha_gte"), "2026-03-10");
    // The upper bound is the last millisecond of the day, written without a zone, because dates
    // are compared by their stored digits. A bare 2026-03-10 would stand for midnight and lose the
    // sale of 18:30.
    EXPECT_EQ(testsupport::param(sent, "fecha_lte"), "2026-03-10T23:59:59.999");
}

TEST_F(CarteraServiceTest, FailuresCarryTheOperationsPrefixAndAskNothingWithoutHerId) {
    // Takes away just the consultant's id; the token is still passed, so the failure below comes
    // from the missing id.
    testsupport::await(AppContext::instance().secureStore().remove(QStringLiteral("id_consultora")));
    // Awaits a task of any result type and returns the text of its ServiceException. A task that
    // succeeds yields a marker that matches no expected message, so a failure that didn't happen
    // is reported as well.
    const auto mensaje = [](auto task) {
        try {
            await(std::move(task));
        } catch (const ServiceException& e) {
            return e.message();
        }
        return QStringLiteral("<sin error>");
    };
    CarteraService service(dev().baseQUrl());
    EXPECT_EQ(
        mensaje(service.getEstadisticasCartera(ana.jwt.c_str(), std::nullopt, std::nullopt)),
        QStringLiteral("Error al obtener estadísticas de cartera: Exception: No se encontró el ID de la consultora"));
    // The id is checked before anything is sent; a query without it could not be limited to her
    // receipts.
    EXPECT_TRUE(dev().requestsTo("/facturas").empty());

    // Puts the id back, so that the next call gets as far as the server and fails on its 500
    // answer.
    testsupport::storeSession(ana);
    dev().failPath("GET", "/facturas", 500);
    // The text appears twice because the inner failure, for the bad status, has the same words as
    // the prefix that the operation puts before any failure.
    EXPECT_EQ(mensaje(service.getAnosDisponibles(ana.jwt.c_str())),
              QStringLiteral("Error al obtener años disponibles: Exception: Error al obtener años disponibles"));
}

TEST_F(CarteraServiceTest, YearsNewestFirstAndTheFirstSale) {
    CarteraService service(dev().baseQUrl());
    // With no sales at all the answers are an empty list and no date, not errors.
    EXPECT_TRUE(await(service.getAnosDisponibles(ana.jwt.c_str())).isEmpty());
    EXPECT_FALSE(await(service.getPrimeraFechaVenta(ana.jwt.c_str())).has_value());
    factura({{"fecha", "2023-06-01T00:00:00.000Z"}});
    // As an instant this would be 21:00 on 31 December 2024 in Bogotá, and the year 2024 could
    // slip into the list.
    factura({{"fecha", "2025-01-01T02:00:00.000Z"}, {"estado", "Borrador"}});  // 1 January by her digits
    factura({{"fecha", "2025-07-01T00:00:00.000Z"}});
    factura({{"fecha", "2024-07-01T00:00:00.000Z"}, {"borrador", true}});  // deleted
    // Two receipts of 2025 give one entry. The year 2024 must be missing, since its one receipt is
    // deleted.
    EXPECT_EQ(await(service.getAnosDisponibles(ana.jwt.c_str())), (QList<int>{2025, 2023}));
    const auto primera = await(service.getPrimeraFechaVenta(ana.jwt.c_str()));
    ASSERT_TRUE(primera.has_value());
    // The stored digits decide here too: midnight UTC on 1 June is still 31 May in Bogotá, but the
    // day kept is the 1st.
    EXPECT_EQ(primera->date(), QDate(2023, 6, 1));
}

TEST_F(CarteraServiceTest, OverdueInstalmentsByHerClockWithTheirClient) {
    // The receipt below refers to its client by this id, and the name has to come back with the
    // instalment.
    const long long eva = dev().seedClientes(ana, {{{"nombres", "Eva"}, {"apellidos", "Ruiz"}}})[0];
    // Of these four only the 100 is overdue at 10:00 on the 10th. The 200 falls due at 13:00 by
    // her clock, the 300 is paid, and the 400 has its state in lower case, which does not match
    // "Pendiente".
    factura(
        {{"numero", "00007"}, {"cliente", eva}, {"total", 500}},
        json::array({
            {{"valor", 100}, {"estado", "Pendiente"}, {"fecha", "2026-03-09T23:00:00.000Z"}, {"recordatorio", false}},
            {{"valor", 200}, {"estado", "Pendiente"}, {"fecha", "2026-03-10T13:00:00.000Z"}, {"recordatorio", false}},
            {{"valor", 300}, {"estado", "Pagado"}, {"fecha", "2026-03-01T00:00:00.000Z"}, {"recordatorio", false}},
            {{"valor", 400}, {"estado", "pendiente"}, {"fecha", "2026-03-01T00:00:00.000Z"}, {"recordatorio", false}},
        }));
    factura({{"numero", "00008"}, {"cliente", nullptr}, {"total", 90}},
            json::array({{{"valor", 90},
                          {"estado", "Pendiente"},
                          {"fecha", "2026-03-10T09:59:00.000Z"},
                          {"recordatorio", false}}}));
    // The instalment is pending and past its date, but its receipt is paid, and that excludes it.
    factura({{"estado", "Pagado"}, {"total", 90}}, json::array({{{"valor", 90},
                                                                 {"estado", "Pendiente"},
                                                                 {"fecha", "2026-03-01T00:00:00.000Z"},
                                                                 {"recordatorio", false}}}));

    const std::vector<AbonoPendiente> pendientes =
        await(AbonoService(dev().baseQUrl()).getAbonosPendientes(ana.jwt.c_str()));
    ASSERT_EQ(pendientes.size(), 2u);
    // Indexed by amount, which is different for each seeded overdue instalment, so the test
    // doesn't depend on the order of the list. The pointers refer to elements of pendientes, which
    // must not be changed while they are in use.
    std::map<qint64, const AbonoPendiente*> porValor;
    for (const auto& p : pendientes) porValor[p.abono.valor] = &p;
    // Must come before the lookups: operator[] on a missing amount would insert a null pointer,
    // and the next line would dereference it.
    ASSERT_TRUE(porValor.count(100) && porValor.count(90));
    EXPECT_EQ(porValor[100]->factura.cliente->nombres.value_or(QString()), QStringLiteral("Eva"));
    EXPECT_EQ(porValor[100]->factura.numero, QStringLiteral("00007"));
    // The receipt arrives with its four instalments, including those that are not overdue.
    EXPECT_EQ(porValor[100]->factura.abonos.size(), 4u);
    // A receipt without a client still gets a client object with these fixed texts, so a reader of
    // the list finds a name there.
    EXPECT_EQ(porValor[90]->factura.cliente->nombres.value_or(QString()), QStringLiteral("Cliente no disponible"));
    EXPECT_EQ(porValor[90]->factura.cliente->apellidos.value_or(QString()), QStringLiteral("(Prospecto)"));
    const json sent = dev().only("/facturas");
    EXPECT_EQ(testsupport::param(sent, "estado"), "Pendiente");
    EXPECT_EQ(testsupport::param(sent, "_limit"), "100");                       // read in pages
    EXPECT_TRUE(dev().requestsTo("/clientes/" + std::to_string(eva)).empty());  // never one by one
}

}  // namespace

// A read nobody waits for any more (she left the screen, or chose another
// period) asks for no further page.
TEST(CarteraLectura, StopsAtTheNextPageWhenNobodyWaits) {
    // This test doesn't use the fixture, so it stores a session itself; getPeriodo needs the
    // consultant's id from it before it can ask for a page.
    testsupport::storeSession(testsupport::DevServerFixture::Account{1, 7, "a@example.com", "x", "t"});
    const json fila = {{"id", 1},
                       {"estado", "Pagado"},
                       {"total", 100},
                       {"fecha", "2026-03-01T12:00:00.000Z"},
                       {"abonos", json::array()}};
    std::string texto = "[";
    // The page is filled to exactly kPaginaFacturas rows. A shorter one would end the reading by
    // itself, and the test would pass without the caller's wish to stop being consulted.
    for (int i = 0; i < CarteraService::kPaginaFacturas; ++i) texto += (i ? "," : "") + fila.dump();
    texto += "]";
    testsupport::ScriptedServer server(200, texto);
    int preguntas = 0;
    // Answers yes to the first question and no from the second on. The service asks before each
    // page, so the first is fetched and the second is not.
    const auto sigue = [&preguntas] { return ++preguntas <= 1; };
    // An abandoned read ends in an exception and not in the figures of the pages read so far,
    // which could be taken for complete ones.
    EXPECT_THROW(await(CarteraService(server.base()).getPeriodo("t", std::nullopt, std::nullopt, sigue)),
                 ServiceException);
    EXPECT_EQ(server.received().size(), 1u);
}

namespace {

using json = nlohmann::ordered_json;

// The period as the whole tree was read before: every element through
// CarteraFactura::fromJson, an unreadable one left out and counted.
CarteraService::Periodo carteraPorArbol(const std::string& texto) {
    CarteraService::Periodo periodo;
    std::vector<CarteraFactura> facturas;
    for (const json& elemento : json::parse(texto)) {
        // The try is around a single element, so one damaged receipt costs only itself and the
        // rest are still read.
        try {
            facturas.push_back(CarteraFactura::fromJson(elemento));
        } catch (const std::exception&) {
            ++periodo.estadisticas.omitidas;
        }
    }
    // The next assignment replaces the whole statistics object, count of omitted elements
    // included, so that count is kept aside and put back.
    const qint64 omitidas = periodo.estadisticas.omitidas;
    periodo.estadisticas = CarteraService::calcularEstadisticas(facturas, kHoy, kHoy.addDays(-30), kHoy);
    periodo.estadisticas.omitidas = omitidas;
    // Runs after the figures are computed, because it moves the pending receipts out of the vector
    // and leaves emptied ones behind.
    for (CarteraFactura& f : facturas)
        if (f.estado == QStringLiteral("Pendiente")) periodo.pendientes.push_back(std::move(f));
    return periodo;
}

// Follows the order the reader requires: each page is read alone, joined to the running period,
// and terminarPeriodo is called once, after the last one.
CarteraService::Periodo carteraPorPaginas(const std::vector<std::string>& textos) {
    CarteraService::Periodo periodo;
    for (const std::string& texto : textos)
        CarteraService::juntarPagina(periodo, CarteraService::leerPaginaPeriodo(QByteArray::fromStdString(texto), kHoy,
                                                                                kHoy.addDays(-30), kHoy));
    CarteraService::terminarPeriodo(periodo);
    return periodo;
}

// Compares exactly, without tolerance: the amounts are whole numbers, so adding them by page or
// all at once must give the same value.
void carteraIguales(const CarteraService::Periodo& a, const CarteraService::Periodo& b) {
    const EstadisticasCartera &x = a.estadisticas, &y = b.estadisticas;
    EXPECT_EQ(x.totalVentas, y.totalVentas);
    EXPECT_EQ(x.totalPagado, y.totalPagado);
    EXPECT_EQ(x.totalRecaudo, y.totalRecaudo);
    EXPECT_EQ(x.totalCartera, y.totalCartera);
    EXPECT_EQ(x.carteraVencida, y.carteraVencida);
    EXPECT_EQ(x.carteraProximaVencer, y.carteraProximaVencer);
    EXPECT_EQ(x.carteraAlDia, y.carteraAlDia);
    EXPECT_EQ(x.facturasPendientes, y.facturasPendientes);
    EXPECT_EQ(x.facturasPagadas, y.facturasPagadas);
    EXPECT_EQ(x.omitidas, y.omitidas);
    // Stops here when the sizes differ, since the loop uses one index for both lists. The receipts
    // must also be in the same order.
    ASSERT_EQ(a.pendientes.size(), b.pendientes.size());
    for (size_t i = 0; i < a.pendientes.size(); ++i) {
        const CarteraFactura &f = a.pendientes[i], &g = b.pendientes[i];
        EXPECT_EQ(f.id, g.id);
        EXPECT_EQ(f.numero, g.numero);
        EXPECT_EQ(f.total, g.total);
        EXPECT_EQ(f.abonos.size(), g.abonos.size());
        // Both must have a client or both lack one before either is dereferenced.
        ASSERT_EQ(f.cliente.has_value(), g.cliente.has_value());
        if (f.cliente) {
            EXPECT_EQ(f.cliente->nombres, g.cliente->nombres);
            EXPECT_EQ(f.cliente->apellidos, g.cliente->apellidos);
            EXPECT_EQ(f.cliente->celular, g.cliente->celular);
        }
    }
}

// The history is read page by page, off the window's thread, taking only
// what the figures and the lists need: the same figures, the same pending
// receipts and the same clients as reading each page whole.
TEST(CarteraPaginas, ReadAsEveryPageWholeWithTheClientsDeciphered) {
    Settings::setInstance(Settings::defaults());
    ClienteDecryptionSession::setSessionConsultoraId(7);
    // The names are enciphered and the phone number is disguised by a separate function, so the
    // reader has to undo two different forms to get the plain client back.
    const json cifrada = {{"id", 5},
                          {"nombres", encryptClientePlaintext(QStringLiteral("Eva")).toStdString()},
                          {"apellidos", encryptClientePlaintext(QStringLiteral("Ruiz")).toStdString()},
                          {"celular", obfuscateCelularDigits(QStringLiteral("3001234567")).toStdString()},
                          {"isEncrypted", true}};
    // Builds a receipt with one paid instalment and two due today. The consultant and the items
    // are there as ballast: the figures don't use them, and the paged reader must pass over them
    // without losing its place. Keys in extra replace the standard ones.
    const auto recibo = [](int id, const char* estado, json extra = json::object()) {
        json f = {{"id", id},
                  {"numero", std::to_string(id)},
                  {"estado", estado},
                  {"total", 300},
                  {"fecha", stored(kHoy.addDays(-id))},
                  {"consultora", {{"id", 7}, {"nombres", "Ana"}}},
                  {"items", json::array({{{"producto", "Crema"}, {"precio", 300}}})},
                  {"abonos", json::array({{{"valor", 100}, {"estado", "Pagado"}, {"updatedAt", stored(kHoy)}},
                                          {{"valor", 100}, {"estado", "Pendiente"}, {"fecha", stored(kHoy)}},
                                          {{"valor", 100}, {"estado", "Pendiente"}, {"fecha", stored(kHoy, 9)}}})}};
        f.update(extra);
        return f;
    };
    // Receipts 1 and 3 end up as the pending ones, 2 is paid and 6 annulled. Numbers 4 and 5 say
    // "Pendiente" but can't be read, so they count as omitted and not as pending.
    const json pagina1 = json::array({recibo(1, "Pendiente", {{"cliente", cifrada}}), recibo(2, "Pagado"),
                                      recibo(3, "Pendiente", {{"cliente", {{"nombres", "Luz"}}}}),
                                      recibo(4, "Pendiente", {{"total", -5}}),  // unreadable: left out, counted
                                      recibo(5, "Pendiente", {{"cliente", {{"nombres", 12}}}}),  // so is its client
                                      recibo(6, "Anulado")});
    // A text the fast reader hands to the general one (a negative zero), a
    // repeated key and an element that is no receipt.
    json conCero = cifrada;
    conCero["peso"] = -0.0;
    const std::string conCeroNegativo = json::array({recibo(7, "Pendiente", {{"cliente", conCero}})}).dump();
    // The last of two equal keys wins, so the total here is 250 and not 1; both readers must agree
    // on that. The bare 7 is counted as omitted.
    const std::string conRepetida = R"([{"estado":"Pendiente","total":1,"total":250,"numero":"8"},7])";
    const struct {
        const char* nombre;
        std::vector<std::string> textos;
    } casos[] = {
        {"una página", {pagina1.dump()}},
        {"cero negativo", {conCeroNegativo}},
        {"clave repetida y un número", {conRepetida}},
        {"vacía", {"[]"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Joins the pages into one array by cutting off each page's outer brackets. A page of two
        // characters is "[]" and brings no element, so it must not bring a comma either.
        std::string todo = "[";
        for (const std::string& t : caso.textos)
            todo += (todo.size() > 1 && t.size() > 2 ? "," : "") + t.substr(1, t.size() - 2);
        carteraIguales(carteraPorPaginas(caso.textos), carteraPorArbol(todo + "]"));
    }
    // Pages add up to the figures of their union.
    carteraIguales(carteraPorPaginas({pagina1.dump(), conCeroNegativo, conRepetida}),
                   carteraPorArbol(json::array({pagina1[0], pagina1[1], pagina1[2], pagina1[3], pagina1[4], pagina1[5],
                                                json::parse(conCeroNegativo)[0], json::parse(conRepetida)[0], 7})
                                       .dump()));
    // Checks fixed values as well, because the comparisons above would also pass if both ways of
    // reading made the same mistake, such as leaving the names enciphered.
    const CarteraService::Periodo leido = carteraPorPaginas({pagina1.dump()});
    ASSERT_EQ(leido.pendientes.size(), 2u);
    EXPECT_EQ(leido.pendientes[0].cliente->nombres, QStringLiteral("Eva"));
    EXPECT_EQ(leido.pendientes[0].cliente->celular, QStringLiteral("3001234567"));
    EXPECT_EQ(leido.estadisticas.omitidas, 2);

    // Here the page as a whole is no list: not JSON, an object, or an array cut short. That is an
    // error, unlike a bad element inside a good page, because returning no receipts would look
    // like a period without sales.
    for (const char* roto : {"<html>", R"({"data":[]})", "[1,"}) {
        SCOPED_TRACE(roto);
        EXPECT_THROW(CarteraService::leerPaginaPeriodo(QByteArray(roto), kHoy, std::nullopt, std::nullopt),
                     FormatException);
    }
    // The session id is shared by the whole process, so it is cleared before other tests run.
    ClienteDecryptionSession::clear();
}

// The pages of a period are asked for until a short one; the figures are
// their sum, and the clients the lists show are deciphered.
TEST(CarteraLectura, AddsUpThePagesUntilAShortOne) {
    Settings::setInstance(Settings::defaults());
    ClienteDecryptionSession::setSessionConsultoraId(7);
    testsupport::storeSession(testsupport::DevServerFixture::Account{1, 7, "a@example.com", "x", "t"});
    // Has no "abonos" key, which is accepted as a receipt without instalments.
    const json pagada = {{"id", 1}, {"estado", "Pagado"}, {"total", 100}, {"fecha", "2026-03-01T12:00:00.000Z"}};
    std::string llena = "[";
    // A page with exactly kPaginaFacturas rows tells the service that there may be more, so it
    // asks again.
    for (int i = 0; i < CarteraService::kPaginaFacturas; ++i) llena += (i ? "," : "") + pagada.dump();
    llena += "]";
    const json corta = json::array(
        {{{"id", 2},
          {"numero", "00002"},
          {"estado", "Pendiente"},
          {"total", 70},
          {"fecha", "2026-03-02T12:00:00.000Z"},
          {"cliente",
           {{"nombres", encryptClientePlaintext(QStringLiteral("Eva")).toStdString()}, {"isEncrypted", true}}}}});
    testsupport::LocalHttpServer server;
    // The first page starts at 0 and any other start gets the short one. The full page is captured
    // by reference, so it is declared before the server and outlives it.
    server.any([&llena, corta](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("_start") == "0" ? llena : corta.dump(), "application/json");
    });
    server.start();
    const CarteraService::Periodo periodo =
        await(CarteraService(server.base()).getPeriodo("t", std::nullopt, std::nullopt));
    // The full page gives 1000 receipts of 100, and the short one adds 70. The literal depends on
    // a page size of 1000 and has to change with kPaginaFacturas.
    EXPECT_EQ(periodo.estadisticas.totalVentas, 100070);
    EXPECT_EQ(periodo.estadisticas.facturasPagadas, CarteraService::kPaginaFacturas);
    // Only the receipt of the second page is unpaid, so this also shows that the second page was
    // added and didn't replace the first.
    EXPECT_EQ(periodo.estadisticas.totalCartera, 70);
    ASSERT_EQ(periodo.pendientes.size(), 1u);
    EXPECT_EQ(periodo.pendientes[0].cliente->nombres, QStringLiteral("Eva"));
    ClienteDecryptionSession::clear();
}

}  // namespace
