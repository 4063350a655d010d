/*
 * Covers how invoices are numbered, created, listed, read and stored, and how the cached months
 * are rebuilt after a change. The server-backed tests sign in, seed rows, make a call and then
 * compare the request that reached the backend as well as the result, so exact queries and bodies
 * are part of what is fixed here. Failures are produced in three ways: a missing consultant id in
 * the secure store, a CannedServer answering 500, or an address where nothing answers. The number
 * format and the choice of affected months are static functions and are tested without a server.
 */
#include <QUrl>
#include <QUrlQuery>

#include "facturas_support.h"
#include "platform/app_context.h"
#include "platform/secure_store.h"
#include "services/auth_service.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "support/await.h"

using namespace facturas_test;
using testsupport::await;

namespace {

// Separates the tests that need a backend from the plain TEST cases on static functions.
class FacturaServiceTest : public FacturasTest {};

// The id is enough, since it is all that the posted invoice carries of its client.
Cliente clienteCon(qint64 id) {
    Cliente c;
    c.id = id;
    return c;
}

}  // namespace

TEST(NumeroFactura, IsTheCountPlusOneInAtLeastFiveDigits) {
    // A count of 41 gives 42, padded to "00042". The padding is a minimum width: 99999 gives
    // "100000", six digits with none cut off.
    const std::pair<qint64, const char*> cases[] = {{0, "00001"}, {41, "00042"}, {99998, "99999"}, {99999, "100000"}};
    for (const auto& [count, expected] : cases) EXPECT_EQ(FacturaService::numeroFactura(count), expected) << count;
}

// Drafts, annulled and soft-deleted invoices all count towards the number.
TEST_F(FacturaServiceTest, CrearFacturaNumbersByCountingEveryInvoiceAndPostsADraft) {
    const auto ana = signIn();
    const auto otra = dev().addConsultant("otra@example.com");
    // Three invoices here and the soft-deleted one below make four, so the next number is "00005".
    // Leaving out drafts or annulled ones would give a lower number that may already be taken.
    for (const char* estado : {"Borrador", "Anulado", "Pagado"}) seedFactura(ana, {{"estado", estado}});
    // The borrador flag marks a soft-deleted invoice. It is separate from the "Borrador" state,
    // which marks a draft.
    seedFactura(ana, {{"borrador", true}});
    seedFactura(otra, {});  // someone else's invoice does not count
    const QDateTime fecha(QDate(2025, 4, 7), QTime(18, 5, 9), Qt::LocalTime);

    const Factura f = await(FacturaService(base()).crearFactura(clienteCon(9), fecha, QString::fromStdString(ana.jwt)));

    EXPECT_EQ(f.numero, "00005");
    EXPECT_EQ(f.estado, "Borrador");
    const json count = dev().requestsTo("/facturas/count").back();
    // The consultant is the one filter. Adding borrador_ne, as the lists do, would drop
    // soft-deleted invoices from the count.
    EXPECT_EQ(count["query"], "consultora.id=" + std::to_string(ana.consultoraId));
    const json post = dev().requestsTo("/facturas").back();
    EXPECT_EQ(post["method"], "POST");
    // Both sides are compared as parsed JSON, so the key order is free here. The new draft has
    // estado "Borrador" but borrador false, or the lists would hide it as deleted.
    EXPECT_EQ(json::parse(post["body"].get<std::string>()), json({{"numero", "00005"},
                                                                  {"fecha", "2025-04-07T18:05:09.000"},
                                                                  {"estado", "Borrador"},
                                                                  {"total", 0},
                                                                  {"totalAbonos", 0},
                                                                  {"borrador", false},
                                                                  {"cliente", 9},
                                                                  {"consultora", ana.consultoraId}}));
}

TEST_F(FacturaServiceTest, CrearFacturaReportsEveryFailureAsOneText) {
    // Signs in without storing the consultant id, which the count needs for its filter.
    const auto ana = signIn({}, /*withId=*/false);
    const QString token = QString::fromStdString(ana.jwt);
    EXPECT_EQ(messageOf([&] {
                  await(FacturaService(base()).crearFactura(clienteCon(1), QDateTime::currentDateTime(), token));
              }),
              "Error al conectar con el servidor.");
    // The missing id ends the creation before any request is sent.
    EXPECT_TRUE(dev().requestsTo("/facturas/count").empty());
    // With the id in place the second attempt gets past that check, so this time the 500 is what
    // makes it fail.
    await(AppContext::instance().secureStore().write(AuthService::kIdConsultora, QString::number(ana.consultoraId)));
    CannedServer down(500, "caído");
    EXPECT_EQ(messageOf([&] {
                  await(FacturaService(down.base()).crearFactura(clienteCon(1), QDateTime::currentDateTime(), token));
              }),
              "Error al conectar con el servidor.");
}

TEST_F(FacturaServiceTest, GetFacturasAsksForOnePageWithItsFiltersEncoded) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    FacturaService service(base());

    // Without further arguments the first page is asked for: 20 rows from offset 0. Sorting by
    // date and then by id gives receipts of the same date a fixed order, so pages do not overlap
    // or skip rows because of ties.
    await(service.getFacturas(token));
    EXPECT_EQ(dev().requestsTo("/facturas").back()["query"],
              "consultora.id=" + std::to_string(ana.consultoraId) +
                  "&borrador_ne=true&_start=0&_limit=20&_sort=fecha%3ADESC%2Cid%3ADESC");

    // Empty texts add nothing; a start date alone adds only its bound.
    const QDateTime inicio(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime);
    // Page 3 starts at (3 - 1) * 20 = 40, as pages are counted from 1.
    await(service.getFacturas(token, QString(), inicio, std::nullopt, QString(), 3));
    EXPECT_EQ(dev().requestsTo("/facturas").back()["query"],
              "consultora.id=" + std::to_string(ana.consultoraId) +
                  "&borrador_ne=true&_start=40&_limit=20&_sort=fecha%3ADESC%2Cid%3ADESC&fecha_gte=2025-01-01T00%3A00%"
                  "3A00.000");

    // A number fragment reaches the server as typed, "+" and "&" included.
    const QDateTime fin(QDate(2025, 1, 31), QTime(23, 59, 59, 999), Qt::UTC);
    // One bound is in local time and the other in UTC, yet both must be sent with the digits they
    // hold.
    await(service.getFacturas(token, QStringLiteral("Pendiente"), inicio, fin, QStringLiteral("0+1&x"), 1));
    const json last = dev().requestsTo("/facturas").back();
    // An unencoded "&" would end the value at "0+1", and a bare "+" could be read as a space.
    EXPECT_EQ(param(last, "numero_contains"), "0+1&x");
    // A bound goes as her wall-clock digits, without a zone: the server keeps
    // her dates as those digits.
    EXPECT_EQ(param(last, "fecha_lte"), "2025-01-31T23:59:59.999");
    EXPECT_EQ(param(last, "estado"), "Pendiente");
}

TEST_F(FacturaServiceTest, GetFacturasFailures) {
    const auto ana = signIn({}, /*withId=*/false);
    const QString token = QString::fromStdString(ana.jwt);
    EXPECT_EQ(messageOf([&] { await(FacturaService(base()).getFacturas(token)); }),
              "No se encontró el ID de la consultora");
    // The missing id is noticed before the list is requested.
    EXPECT_TRUE(dev().requestsTo("/facturas").empty());

    await(AppContext::instance().secureStore().write(AuthService::kIdConsultora, QString::number(ana.consultoraId)));
    CannedServer down(500, "caído");
    // Unlike the creation, the list names the HTTP status in its text, though not the body.
    EXPECT_EQ(messageOf([&] { await(FacturaService(down.base()).getFacturas(token)); }),
              "Error al cargar recibos: 500");
    // No answer at all passes through as a transport failure.
    EXPECT_THROW(await(FacturaService(QStringLiteral("http://127.0.0.1:1")).getFacturas(token)), TransportException);
}

TEST_F(FacturaServiceTest, ReadsStoresAndListsInvoicesOfOneClient) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    // The seed returns the stored rows, and the client's id is taken from there for the invoices
    // below.
    const long long cliente =
        dev().seed({{"clientes", json::array({{{"nombres", "Eva"},
                                               {"idConsultora", ana.consultoraId},
                                               {"consultora", ana.consultoraId}}})}})["clientes"][0]["id"];
    const long long id = seedFactura(ana, {{"cliente", cliente}, {"total", 50000}},
                                     json::array({{{"producto", "Labial"}, {"cantidad", 2}, {"subtotal", 50000}}}));
    // Belongs to the same client, so the list further down can leave it out only because of its
    // flag.
    seedFactura(ana, {{"cliente", cliente}, {"borrador", true}});
    FacturaService service(base());

    Factura f = await(service.getFactura(id, token));
    // Guards the access to the first item on the next line.
    ASSERT_EQ(f.items.size(), 1u);
    EXPECT_EQ(f.items[0].producto, "Labial");
    // A read has no body, so it must not announce a content type. An absent header shows up as an
    // empty text.
    EXPECT_EQ(header(dev().requestsTo("/facturas/" + std::to_string(id)).back(), "Content-Type"), "");

    f.estado = QStringLiteral("Pagado");
    f.totalAbonos = 50000;
    EXPECT_EQ(await(service.actualizarFactura(f, token)).estado, "Pagado");
    // Reading the invoice again shows that the new sum was stored, not merely echoed in the answer
    // to the write.
    EXPECT_EQ(await(service.getFactura(id, token)).totalAbonos, 50000);

    const auto lista = await(service.getFacturasByCliente(cliente, token));
    ASSERT_EQ(lista.size(), 1u);  // the soft-deleted one is left out
    // This list filters by client instead of consultant and asks for a single page of up to 100
    // rows.
    EXPECT_EQ(dev().requestsTo("/facturas").back()["query"],
              "cliente.id=" + std::to_string(cliente) +
                  "&borrador_ne=true&_sort=fecha%3ADESC%2Cid%3ADESC&_start=0&_limit=100");
}

// Neither the 500 nor the body "detalle interno" may appear in what the user reads. Reading and
// writing share one text, the client list has another.
TEST_F(FacturaServiceTest, ReadWriteAndClientListHideTheStatusBehindTheirText) {
    CannedServer down(500, "detalle interno");
    FacturaService service(down.base());
    Factura f;
    // The update takes no separate id, so the invoice has to carry it.
    f.id = 3;
    EXPECT_EQ(messageOf([&] { await(service.getFactura(3, "t")); }), "Error de conexión.");
    EXPECT_EQ(messageOf([&] { await(service.actualizarFactura(f, "t")); }), "Error de conexión.");
    EXPECT_EQ(messageOf([&] { await(service.getFacturasByCliente(3, "t")); }), "Error al conectar con el servidor.");
}

TEST(MesesAfectados, InvoiceMonthsBeforeAndAfterPlusTheNamedOneEachOnce) {
    // Noon keeps the sample dates away from midnight, where a zone conversion could shift the day.
    const auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC); };
    using V = std::vector<QDate>;
    // A month is represented by its first day. 31 January and 1 February are one day apart but
    // give two entries.
    EXPECT_EQ(FacturaService::mesesAfectados(at(2025, 1, 31), at(2025, 2, 1)),
              (V{QDate(2025, 1, 1), QDate(2025, 2, 1)}));
    // Both dates fall in February, so the month appears once and is not rebuilt twice.
    EXPECT_EQ(FacturaService::mesesAfectados(at(2025, 2, 3), at(2025, 2, 20)), (V{QDate(2025, 2, 1)}));
    // With no earlier date, as for a new invoice, the result holds the current month followed by
    // that of the extra date.
    EXPECT_EQ(FacturaService::mesesAfectados(std::nullopt, at(2025, 2, 3), at(2025, 3, 1)),
              (V{QDate(2025, 2, 1), QDate(2025, 3, 1)}));
    // A stored date is placed by its digits, whatever her zone: 1 March
    // 02:00 "Z" is 1 March where she lives.
    EXPECT_EQ(FacturaService::mesesAfectados(std::nullopt, QDateTime(QDate(2025, 3, 1), QTime(2, 0), Qt::UTC)),
              (V{QDate(2025, 3, 1)}));
}

// An invoice whose date moved from January to February: both months are
// rebuilt in the cache; a month that cannot be rebuilt is only logged.
TEST_F(FacturaServiceTest, RefrescarMesesRebuildsEachMonthAndNeverThrows) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    // The only receipt is in February, as if the move had already been stored. January is on the
    // list just because of the old date.
    seedFactura(ana, {{"fecha", "2025-02-01T15:00:00.000Z"}, {"total", 30000}});
    FacturaService service(base());
    const auto meses = FacturaService::mesesAfectados(QDateTime(QDate(2025, 1, 31), QTime(15, 0), Qt::UTC),
                                                      QDateTime(QDate(2025, 2, 1), QTime(15, 0), Qt::UTC));

    // The result is true although January produced nothing to cache: an empty month counts as
    // rebuilt.
    EXPECT_TRUE(await(service.refrescarMeses(token, meses)));
    // January is left without receipts: not kept.
    EXPECT_EQ(cachedMonths(), (std::vector<std::string>{"2025-02"}));

    // Without the id the summary cannot be built. The failure must come back as false, not as an
    // exception, and the February entry already in the cache must survive it.
    await(AppContext::instance().secureStore().remove(AuthService::kIdConsultora));
    EXPECT_FALSE(await(service.refrescarMeses(token, {QDate(2024, 12, 1)})));
    EXPECT_EQ(cachedMonths(), (std::vector<std::string>{"2025-02"}));
}
