/*
 * Checks how an invoice's paid sum and state follow from its instalments, first as a pure function
 * on hand-built invoices, then through the service's HTTP calls. The tests of single calls mostly
 * use a CannedServer with one fixed answer, which pins down accepted statuses and error texts. The
 * larger flows sign in, seed an invoice in the fixture's backend, run one operation and then look
 * at the returned invoice, the requests received and the months left in the cache. Signing in has
 * to come first, since the seed takes the account it returns and the calls take its token.
 */
#include "facturas_support.h"
#include "platform/app_context.h"
#include "platform/secure_store.h"
#include "services/abono_service.h"
#include "services/auth_service.h"
#include "services/http/service_exception.h"
#include "support/await.h"

using namespace facturas_test;
using testsupport::await;

namespace {

// Gives the server-backed tests their own suite name on the shared fixture. The ReglaSaldo tests
// do without it because aplicarSaldo is static and works on the invoice alone.
class AbonoServiceTest : public FacturasTest {};

// The id stays empty unless a test has to tell instalments apart. The date is one fixed moment, as
// the balance tests assert nothing about it.
Abono abono(qint64 valor, const char* estado, std::optional<qint64> id = std::nullopt) {
    Abono a;
    a.id = id;
    a.valor = valor;
    a.estado = QString::fromUtf8(estado);
    a.fecha = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
    return a;
}

}  // namespace

// The sum takes in the instalments whose state is "Pagado" in any mix of capitals. The invoice
// turns "Pagado" once that sum reaches its total and "Pendiente" below it, while "Borrador" and
// "Anulado" stay put although their sum is still worked out.
TEST(ReglaSaldo, PaidAmountAndStateFromTheInstalments) {
    struct Case {
        const char* name;
        const char* estado;
        qint64 total;
        std::vector<Abono> abonos;
        qint64 pagado;
        const char* nuevoEstado;
    };
    // In the first row 40000 counts and the pending 60000 does not, so 40000 of 100000 leaves the
    // invoice "Pendiente". The limit is inclusive: 99999 falls short, 100000 settles and so does
    // 120000. With a total of 0 a paid sum of 0 is already enough. "Pagada" is a different word
    // and adds nothing.
    const Case cases[] = {
        {"part paid", "Pendiente", 100000, {abono(40000, "Pagado"), abono(60000, "Pendiente")}, 40000, "Pendiente"},
        {"all paid", "Pendiente", 100000, {abono(40000, "Pagado"), abono(60000, "Pagado")}, 100000, "Pagado"},
        {"one unit short", "Pagado", 100000, {abono(99999, "Pagado")}, 99999, "Pendiente"},
        {"above the total", "Pendiente", 100000, {abono(120000, "pagado")}, 120000, "Pagado"},
        {"capitals count", "Pendiente", 5000, {abono(5000, "PAGADO")}, 5000, "Pagado"},
        {"other states count nothing",
         "Pendiente",
         5000,
         {abono(5000, "Cancelado"), abono(5000, "Pagada")},
         0,
         "Pendiente"},
        {"zero-value instalments", "Pendiente", 0, {abono(0, "Pendiente")}, 0, "Pagado"},
        {"no instalments", "Pagado", 7000, {}, 0, "Pendiente"},
        {"a draft stays a draft", "Borrador", 100000, {abono(100000, "Pagado")}, 100000, "Borrador"},
        // Closed by another program: no payment reopens or settles it.
        {"annulled stays annulled", "Anulado", 100, {abono(100, "Pagado")}, 100, "Anulado"},
        {"annulled and owed stays annulled", "Anulado", 100, {abono(10, "Pagado")}, 10, "Anulado"},
    };
    for (const Case& c : cases) {
        // totalAbonos is left unset, so the sum checked below has to come from the list of
        // instalments.
        Factura f;
        f.estado = c.estado;
        f.total = c.total;
        f.abonos = c.abonos;
        const Factura out = AbonoService::aplicarSaldo(f);
        // The row's name is printed on a mismatch, and EXPECT lets the remaining rows run.
        EXPECT_EQ(out.totalAbonos, c.pagado) << c.name;
        EXPECT_EQ(out.estado, c.nuevoEstado) << c.name;
    }
}

// Instalments passed beside the invoice are merged by id: one whose id is already in the list is
// skipped, the others go to the end in the order given.
TEST(ReglaSaldo, CreatedInstalmentsAreAppendedOnceInOrder) {
    Factura f;
    f.estado = QStringLiteral("Pendiente");
    f.total = 100;
    f.abonos = {abono(10, "Pagado", 1), abono(20, "Pagado", 2)};
    // 2 is already listed (the backend linked it); 3 and 4 are not.
    const Factura out =
        AbonoService::aplicarSaldo(f, {abono(20, "Pagado", 2), abono(30, "Pagado", 3), abono(40, "Pagado", 4)});
    // Stops the test on a wrong size, because the next lines index up to position 3.
    ASSERT_EQ(out.abonos.size(), 4u);
    EXPECT_EQ(out.abonos[2].id, 3);
    EXPECT_EQ(out.abonos[3].id, 4);
    // 10 + 20 + 30 + 40 = 100. Counting id 2 twice would give 120, which also reads as "Pagado",
    // so the sum exposes a double count where the state would not.
    EXPECT_EQ(out.totalAbonos, 100);
    EXPECT_EQ(out.estado, "Pagado");
}

// Creating takes 201 as success and deleting takes 204. Any other answer tried here becomes an
// exception whose text is a prefix for the operation followed by the raw body.
TEST_F(AbonoServiceTest, CallsAcceptTheirStatusesAndReportTheBody) {
    const QDateTime fecha(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
    {
        CannedServer created(
            201,
            R"({"id":5,"valor":10,"fecha":"2025-03-01T10:00:00.000Z","estado":"Pendiente","recordatorio":false,"factura":2})");
        EXPECT_EQ(
            await(AbonoService(created.base()).crearAbono(10, fecha, std::nullopt, "Pendiente", false, 2, "t")).id, 5);
        // The same 201 that satisfied the creation is a failure for an update, even though its
        // body is a well-formed instalment.
        EXPECT_EQ(
            messageOf([&] {
                await(
                    AbonoService(created.base()).actualizarAbono(5, 10, fecha, std::nullopt, "Pendiente", false, "t"));
            }),
            QString::fromUtf8(
                R"(Error al actualizar el abono: {"id":5,"valor":10,"fecha":"2025-03-01T10:00:00.000Z","estado":"Pendiente","recordatorio":false,"factura":2})"));
    }
    {
        // A 204 has no body, so the deletion must succeed without trying to parse one.
        CannedServer gone(204, "");
        EXPECT_NO_THROW(await(AbonoService(gone.base()).eliminarAbono(5, "t")));
    }
    // The accented letter in the body also checks that the answer is read as UTF-8.
    CannedServer refused(400, "valor inválido");
    EXPECT_EQ(messageOf([&] {
                  await(AbonoService(refused.base()).crearAbono(10, fecha, std::nullopt, "Pendiente", false, 2, "t"));
              }),
              "Error al crear el abono: valor inválido");
    EXPECT_EQ(messageOf([&] { await(AbonoService(refused.base()).eliminarAbono(5, "t")); }),
              "Error al eliminar el abono: valor inválido");
    // Nothing is expected to listen on port 1. With no HTTP answer there is no body to report, so
    // the failure keeps its own type instead of the "Error al eliminar" text.
    EXPECT_THROW(await(AbonoService(QStringLiteral("http://127.0.0.1:1")).eliminarAbono(5, "t")), TransportException);
}

TEST_F(AbonoServiceTest, CrearAbonoSendsItsBodyInOrder) {
    const auto ana = signIn();
    const long long id = seedFactura(ana, {{"total", 100}});
    // Local time makes the expected digits the same in whatever zone the test runs: 08:30 goes out
    // as 08:30, with milliseconds and no zone suffix.
    const QDateTime local(QDate(2025, 3, 4), QTime(8, 30), Qt::LocalTime);
    await(AbonoService(base()).crearAbono(50, local, QStringLiteral("Efectivo"), "Pagado", true, id,
                                          QString::fromStdString(ana.jwt)));
    const json post = dev().requestsTo("/abonos").back();
    // Compared as text, not parsed, so key order, spacing and number format count as well as the
    // values.
    EXPECT_EQ(post["body"].get<std::string>(), json({{"factura", id},
                                                     {"valor", 50},
                                                     {"fecha", "2025-03-04T08:30:00.000"},
                                                     {"notas", "Efectivo"},
                                                     {"estado", "Pagado"},
                                                     {"recordatorio", true}})
                                                   .dump());
    EXPECT_EQ(header(post, "Authorization"), "Bearer " + ana.jwt);
}

// One new instalment on an issued invoice: counted and listed once, only
// the balance's fields written, and both the invoice's and the instalment's months
// rebuilt.
TEST_F(AbonoServiceTest, NewInstalmentAppliesTheRuleAndRefreshesBothMonths) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    // The invoice and its first, paid instalment of 40000 lie in January. The new one is dated in
    // February, so that the two months can be told apart.
    const long long id = seedFactura(ana, {{"fecha", "2025-01-20T15:00:00.000Z"}, {"total", 100000}}, json::array(),
                                     json::array({{{"valor", 40000},
                                                   {"fecha", "2025-01-20T15:00:00.000Z"},
                                                   {"estado", "Pagado"},
                                                   {"recordatorio", false}}}));
    const QDateTime fecha(QDate(2025, 2, 10), QTime(9, 0), Qt::UTC);

    // The state is given in small letters on purpose: 40000 + 60000 reaches the total of 100000
    // only if "pagado" counts.
    const Factura f =
        await(AbonoService(base()).registrarAbono(token, id, 60000, fecha, std::nullopt, "pagado", false));

    EXPECT_EQ(f.totalAbonos, 100000);
    EXPECT_EQ(f.estado, "Pagado");
    // The stored list already holds the new instalment when the rule runs, so a third entry would
    // mean it was appended again.
    EXPECT_EQ(f.abonos.size(), 2u);
    // The last request on the invoice's own path is the write, which comes after the reads.
    const json put = json::parse(dev().requestsTo("/facturas/" + std::to_string(id)).back()["body"].get<std::string>());
    EXPECT_EQ(put["estado"], "Pagado");
    EXPECT_EQ(put["totalAbonos"], 100000);
    // The backend lists the new instalment by itself: the list is not sent,
    // so none added meanwhile is detached.
    EXPECT_FALSE(put.contains("abonos"));
    EXPECT_FALSE(put.contains("items"));
    // Nothing else of the receipt: a field another program changed meanwhile stays.
    EXPECT_FALSE(put.contains("fecha"));
    EXPECT_FALSE(put.contains("borrador"));
    // February, the instalment's month, has no receipt: refreshed, not kept.
    EXPECT_EQ(cachedMonths(), (std::vector<std::string>{"2025-01"}));
}

// A draft fully covered by its payment still stores the new sum, but its state does not move and
// no summary is rebuilt for it.
TEST_F(AbonoServiceTest, DraftKeepsItsStateAndRefreshesNoMonth) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    const long long id = seedFactura(ana, {{"estado", "Borrador"}, {"total", 500}});
    const Factura f = await(AbonoService(base()).registrarAbono(token, id, 500, QDateTime::currentDateTimeUtc(),
                                                                std::nullopt, "Pagado", false));
    EXPECT_EQ(f.estado, "Borrador");
    EXPECT_EQ(f.totalAbonos, 500);
    EXPECT_TRUE(cachedMonths().empty());
    // An empty cache could also come from a rebuild that found nothing to keep. The absence of
    // count requests shows that none was started.
    EXPECT_TRUE(dev().requestsTo("/facturas/count").empty());
}

// A plan reads the invoice first; its instalments run over several months,
// but only the invoice's month is rebuilt.
TEST_F(AbonoServiceTest, PaymentPlanCreatesInOrderAndRefreshesTheInvoiceMonth) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    const long long id = seedFactura(ana, {{"fecha", "2025-01-05T15:00:00.000Z"}, {"total", 90000}});
    std::vector<AbonoService::AbonoPlan> plan;
    // Gives 15 January, 15 February and 15 March. Only the first is paid, so the sum is 30000 of
    // 90000 and the invoice stays "Pendiente".
    for (int i = 0; i < 3; ++i) {
        AbonoService::AbonoPlan cuota;
        cuota.valor = 30000;
        cuota.fecha = QDateTime(QDate(2025, 1 + i, 15), QTime(12, 0), Qt::UTC);
        cuota.estado = i == 0 ? QStringLiteral("Pagado") : QStringLiteral("Pendiente");
        plan.push_back(cuota);
    }
    const Factura f = await(AbonoService(base()).registrarPlan(token, id, plan));
    ASSERT_EQ(f.abonos.size(), 3u);
    // The February date in the middle shows that the instalments kept the order of the plan.
    EXPECT_EQ(f.abonos[1].fecha.date(), QDate(2025, 2, 15));
    EXPECT_EQ(f.totalAbonos, 30000);
    EXPECT_EQ(f.estado, "Pendiente");
    // One POST for each instalment of the plan, not a single one for the whole.
    EXPECT_EQ(dev().requestsTo("/abonos").size(), 3u);
    EXPECT_EQ(cachedMonths(), (std::vector<std::string>{"2025-01"}));
}

TEST_F(AbonoServiceTest, EditAndDeleteRereadTheInvoice) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    const long long id = seedFactura(
        ana, {{"fecha", "2025-01-05T15:00:00.000Z"}, {"total", 100000}}, json::array(),
        json::array(
            {{{"valor", 40000}, {"fecha", "2025-01-05T15:00:00.000Z"}, {"estado", "Pagado"}, {"recordatorio", false}},
             {{"valor", 60000},
              {"fecha", "2025-03-05T15:00:00.000Z"},
              {"estado", "Pendiente"},
              {"recordatorio", true}}}));
    AbonoService service(base());
    // A change that names just the invoice and leaves the rest empty adds nothing. It serves here
    // to read the invoice back and learn the ids its seeded instalments were given.
    const Factura antes =
        await(service.aplicarReglaSaldo(token, AbonoService::Cambio{id, {}, std::nullopt, std::nullopt}));
    // The line below indexes the second instalment and dereferences its id, so the test must stop
    // here if the list is shorter.
    ASSERT_EQ(antes.abonos.size(), 2u);
    const qint64 segundo = *antes.abonos[1].id;

    // Marking the second instalment paid brings the sum from 40000 to 100000, which settles the
    // invoice.
    Factura f = await(service.editarAbono(token, id, segundo, 60000, antes.abonos[1].fecha, QStringLiteral("listo"),
                                          "Pagado", false));
    EXPECT_EQ(f.totalAbonos, 100000);
    EXPECT_EQ(f.estado, "Pagado");
    EXPECT_EQ(cachedMonths(), (std::vector<std::string>{"2025-01"}));  // March holds no receipt

    // Removing it takes the sum back to 40000. The state must return from "Pagado" to "Pendiente",
    // so the rule works in both directions.
    f = await(service.borrarAbono(token, id, segundo));
    EXPECT_EQ(f.abonos.size(), 1u);
    EXPECT_EQ(f.totalAbonos, 40000);
    EXPECT_EQ(f.estado, "Pendiente");
}

// The invoice is stored before the month is rebuilt; a failed rebuild must
// not turn the change into a failure that invites a second instalment.
TEST_F(AbonoServiceTest, FailedMonthRefreshStillAnswersTheStoredInvoice) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    const long long id = seedFactura(ana, {{"total", 100}});
    // Has to follow signIn, which puts this id in the store, and come before the call whose
    // refresh is meant to fail.
    await(AppContext::instance().secureStore().remove(AuthService::kIdConsultora));  // the summary needs it

    const Factura f = await(AbonoService(base()).registrarAbono(token, id, 100, QDateTime::currentDateTimeUtc(),
                                                                std::nullopt, "Pagado", false));
    EXPECT_EQ(f.estado, "Pagado");
    // A single POST shows that the failed refresh did not cause the instalment to be sent again.
    EXPECT_EQ(dev().requestsTo("/abonos").size(), 1u);
    EXPECT_TRUE(cachedMonths().empty());
}

TEST_F(AbonoServiceTest, ReadFailureEndsTheRuleWithItsText) {
    const auto ana = signIn();
    // A receipt the server no longer has is told apart from a failed read.
    EXPECT_EQ(messageOf([&] {
                  // No invoice with this id was seeded, so the backend answers that it does not
                  // exist.
                  await(AbonoService(base()).aplicarReglaSaldo(
                      QString::fromStdString(ana.jwt), AbonoService::Cambio{424242, {}, std::nullopt, std::nullopt}));
              }),
              "Este recibo ya no existe.");
    EXPECT_EQ(messageOf([&] {
                  // Here no answer arrives at all, and the rule reports it as a text of its own,
                  // unlike eliminarAbono, which lets the TransportException through.
                  await(AbonoService("http://127.0.0.1:1")
                            .aplicarReglaSaldo(QString::fromStdString(ana.jwt),
                                               AbonoService::Cambio{424242, {}, std::nullopt, std::nullopt}));
              }),
              "Error de conexión.");
}
