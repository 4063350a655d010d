/*
 * Runs stock changes caused by a sale through InventarioService and checks where each one ends up:
 * the queue first, the webhook when the queue fails, an audit record, and an AvisosStock signal
 * when neither takes it. A service is built from three addresses (backend, queue, webhook), so a
 * peer fails either through setFail on the dev server or because its address leads to a dead port
 * or a dropping proxy. The checks then read the recorded requests, the captured log and the
 * collected signals. Tests that loop over cases share one dev server, so each round must first
 * undo what the last one left.
 */
#include "services/avisos_stock.h"
#include "services/inventario_service.h"
#include "stock_test_support.h"
#include "support/dropping_proxy.h"
#include "support/log_capture.h"

using namespace stocktest;
using devserver::FailMode;
using devserver::Service;

namespace {

class StockQueueTest : public StockTest {
protected:
    // The base SetUp has to come first: it resets the platform state and creates the account whose
    // session is stored here.
    void SetUp() override {
        StockTest::SetUp();
        storeSession(ana);
    }
    // Everything logged while a test runs, debug lines too.
    testsupport::LogCapture logged{QStringLiteral("valdora.*=true")};
    // The posts that carried the stock message (the audit's own webhook call has no body).
    json webhookMessages() {
        json out = json::array();
        for (const json& r : dev().requestsTo("/webhook/trigger-contingencia-colas"))
            if (!r["body"].get<std::string>().empty()) out.push_back(r);
        return out;
    }
    // Built as text because the tests compare raw bodies, so key order and spacing count too.
    // Product 7, quantity -2, item 55 and the edit flag are fixed, and callers must send those
    // same values. Without the token it is the form the audit keeps.
    std::string expectedMessage(bool withToken) const {
        return std::string("{") + (withToken ? "\"token\":\"" + ana.jwt + "\"," : "") +
               "\"idProducto\":7,\"cantidad\":-2,\"idItem\":55,\"idConsultora\":" + std::to_string(ana.consultoraId) +
               ",\"isEdicion\":true}";
    }
};

TEST_F(StockQueueTest, QueuedMessageCarriesItsKeysInOrderAndNothingElseHappens) {
    InventarioService service(base(), base(), base() + "/webhook");
    await(service.actualizarInventarioPorVenta(token, 7, -2, 55, ana.consultoraId, true));
    spin(200);  // room for a stray webhook or audit call
    const json queued = only("/api/inventarios/enqueue-update");
    EXPECT_EQ(queued["body"], expectedMessage(true));
    EXPECT_EQ(header(queued, "Authorization"), "Bearer " + ana.jwt);
    EXPECT_EQ(header(queued, "Content-Type"), "application/json");
    EXPECT_EQ(dev().requests().size(), 1u);  // no webhook, no audit
}

// What the queue and the webhook answer, and what the audit records.
TEST_F(StockQueueTest, UnqueuedMessageGoesToTheWebhookAndIsAudited) {
    enum class Peer { Answers200, Answers201, Answers500, Unreachable };
    struct Case {
        const char* name;
        Peer queue;
        Peer webhook;
        // Compared only when the webhook is reachable. Posts to a dead address are never recorded,
        // so the row with 2 is judged from the log instead.
        int webhookPosts;
        // HTTP_ plus the queue's status, or the exception code once a post throws. In the last row
        // the queue did answer 500, yet the webhook's exception decides the code.
        std::string code;
        // Follows the webhook alone: CONTINGENCIA when it took the message, ERROR when it did not.
        std::string estado;
        std::string errorPrefix;
    };
    // Only a 200 counts as queued here: the first row expects a 201 to go to the webhook and be
    // audited like a failure.
    const std::vector<Case> cases = {
        {"cola 201", Peer::Answers201, Peer::Answers200, 1, "HTTP_201", "CONTINGENCIA", "Error HTTP: 201 - "},
        {"cola 500, webhook 200", Peer::Answers500, Peer::Answers200, 1, "HTTP_500", "CONTINGENCIA",
         "Error HTTP: 500 - Internal Server Error"},
        {"cola 500, webhook 500", Peer::Answers500, Peer::Answers500, 1, "HTTP_500", "ERROR", "Error HTTP: 500 - "},
        {"cola caída, webhook 200", Peer::Unreachable, Peer::Answers200, 1, "EXCEPTION_TransportException",
         "CONTINGENCIA", "Error: ClientException: "},
        {"cola caída, webhook 500", Peer::Unreachable, Peer::Answers500, 1, "EXCEPTION_TransportException", "ERROR",
         "Error: ClientException: "},
        // The webhook post fails, and so does the exception path's second
        // post; the record is still written.
        {"cola 500, webhook caído", Peer::Answers500, Peer::Unreachable, 2, "EXCEPTION_TransportException", "ERROR",
         "Error: ClientException: "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The account, token and session are made anew after the reset, since the expected
        // messages are built from them. The log is cleared last, so that set-up lines stay out of
        // the checks.
        dev().reset();
        ana = dev().addConsultant("ana@example.com");
        token = QString::fromStdString(ana.jwt);
        testsupport::resetPlatformState();
        storeSession(ana);
        logged.clear();

        if (k.queue == Peer::Answers201) dev().setFail(Service::Queue, FailMode::Error, 201);
        if (k.queue == Peer::Answers500) dev().setFail(Service::Queue, FailMode::Error, 500);
        if (k.webhook == Peer::Answers500) dev().setFail(Service::Webhook, FailMode::Error, 500);
        const QString queue = k.queue == Peer::Unreachable ? deadAddress() : base();
        const QString webhook = k.webhook == Peer::Unreachable ? deadAddress() : base() + "/webhook";
        InventarioService service(base(), queue, webhook);

        await(service.actualizarInventarioPorVenta(token, 7, -2, 55, ana.consultoraId, true));
        // The audit may arrive after the awaited call has finished, so it is waited for before
        // anything reads it.
        ASSERT_TRUE(waitUntil([&] { return !dev().requestsTo("/auditorias").empty(); })) << "sin auditoría";

        if (k.webhook == Peer::Unreachable) {
            // A queue answer followed by an exception code means the first
            // webhook post failed; the logged failure is the second post's.
            const QStringList failures =
                logged.lines().filter(QStringLiteral("Error al encolar actualización de inventario: ClientException"));
            EXPECT_EQ(failures.size(), 1);
        } else {
            const json posts = webhookMessages();
            ASSERT_EQ(static_cast<int>(posts.size()), k.webhookPosts);
            EXPECT_EQ(posts[0]["body"], expectedMessage(true));
            // The webhook gets the token inside the message body and not as a header, unlike the
            // queue, which gets both.
            EXPECT_EQ(header(posts[0], "Authorization"), "");
        }
        const json audit = body(only("/auditorias"));
        EXPECT_EQ(audit["nombreProceso"], "inventario-update");
        EXPECT_EQ(audit["codigoError"], k.code);
        EXPECT_EQ(audit["estado"], k.estado);
        EXPECT_EQ(audit["mensaje"], expectedMessage(false));
        // rfind with position 0 can match only at the start, so this is a starts-with test; the
        // text after the prefix is left open.
        EXPECT_EQ(audit["mensajeError"].get<std::string>().rfind(k.errorPrefix, 0), 0u)
            << audit["mensajeError"].get<std::string>();
        // Dumping the whole record looks for the token in every field, not just in the message.
        // The log lines get the same search after a short wait for late ones.
        EXPECT_EQ(audit.dump().find(ana.jwt), std::string::npos);
        spin(50);
        for (const QString& line : logged.lines()) EXPECT_FALSE(line.contains(token)) << line.toStdString();
    }
}

// When neither the queue nor the webhook takes a sale's change, the sale
// stands and she is told which product and how many units; when either takes
// it, nothing is said.
TEST_F(StockQueueTest, AChangeNobodyTookIsNoticedWithProductAndUnits) {
    // Only product 7 has a name to show; product 99, used at the end, falls back to its number.
    dev().seed({{"productos", json::array({{{"id", 7}, {"nombre", "Crema de rosas"}}})}});
    std::vector<AvisoStockVenta> avisos;
    // Declared after the vector, so it is destroyed first and its connection ends before the
    // vector the lambda writes to is gone.
    QObject listener;
    QObject::connect(&AvisosStock::instance(), &AvisosStock::ventaSinStock, &listener,
                     [&](const AvisoStockVenta& a) { avisos.push_back(a); });
    enum class Peer { Answers200, Answers404, Answers500, Unreachable };
    struct Case {
        const char* name;
        Peer queue;
        Peer webhook;
        bool noticed;
    };
    const Case cases[] = {
        {"cola 200", Peer::Answers200, Peer::Answers200, false},
        {"cola 500, webhook 200", Peer::Answers500, Peer::Answers200, false},
        {"cola caída, webhook 200", Peer::Unreachable, Peer::Answers200, false},
        {"cola 500, webhook 500", Peer::Answers500, Peer::Answers500, true},
        {"cola caída, webhook 404", Peer::Unreachable, Peer::Answers404, true},
        {"cola 500, webhook caído", Peer::Answers500, Peer::Unreachable, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        avisos.clear();
        // Nothing resets the server between cases, so both modes are set every time, Off included.
        // An unreachable peer is made by its address below, whatever mode is set here.
        dev().setFail(Service::Queue, k.queue == Peer::Answers500 ? FailMode::Error : FailMode::Off, 500);
        dev().setFail(Service::Webhook, k.webhook == Peer::Answers200 ? FailMode::Off : FailMode::Error,
                      k.webhook == Peer::Answers404 ? 404 : 500);
        const QString queue = k.queue == Peer::Unreachable ? deadAddress() : base();
        const QString webhook = k.webhook == Peer::Unreachable ? deadAddress() : base() + "/webhook";
        InventarioService service(base(), queue, webhook);
        await(service.actualizarInventarioPorVenta(token, 7, 2, 55, ana.consultoraId));
        if (!k.noticed) {
            EXPECT_TRUE(avisos.empty());
            continue;
        }
        // Stops the test here if the count is wrong, because the next lines index the first
        // notice.
        ASSERT_EQ(avisos.size(), 1u);
        EXPECT_EQ(avisos[0].idProducto, 7);
        EXPECT_EQ(avisos[0].cantidad, 2);
        EXPECT_EQ(avisos[0].texto(),
                  "No se pudieron descontar 2 unidades de «Crema de rosas» de tu inventario. La "
                  "venta quedó registrada; corrige el stock de ese producto.");
    }

    // Units given back, of a product the catalogue does not name.
    avisos.clear();
    dev().setFail(Service::Queue, FailMode::Error, 500);
    dev().setFail(Service::Webhook, FailMode::Error, 500);
    InventarioService service(base(), base(), base() + "/webhook");
    await(service.actualizarInventarioPorVenta(token, 99, -1, 56, ana.consultoraId));
    ASSERT_EQ(avisos.size(), 1u);
    // The sign picks the wording and the number is shown without it: 2 reads as "descontar 2
    // unidades", -1 as "devolver 1 unidad".
    EXPECT_EQ(avisos[0].texto(),
              "No se pudieron devolver 1 unidad de «producto 99» a tu inventario. La venta quedó "
              "registrada; corrige el stock de ese producto.");
}

TEST_F(StockQueueTest, QuantityIsSentSignedAsGiven) {
    InventarioService service(base(), base(), base() + "/webhook");
    // Zero is in the list because it must be sent like the others, not skipped.
    for (const qint64 cantidad : {qint64(2), qint64(-2), qint64(0)}) {
        dev().clearRequests();
        await(service.actualizarInventarioPorVenta(token, 3, cantidad, 9, ana.consultoraId));
        const json sent = body(only("/api/inventarios/enqueue-update"));
        EXPECT_EQ(sent["cantidad"], cantidad);
        // JSON numbers compare by value, so 2.0 would pass the equality check above; this one
        // insists on an integer.
        EXPECT_TRUE(sent["cantidad"].is_number_integer());
        // The call leaves out its last argument, so this also pins the default.
        EXPECT_EQ(sent["isEdicion"], false);
    }
}

// A post that went out and got no answer may have been applied: nothing
// after it posts the message again, nor tells her the stock stood still.
TEST_F(StockQueueTest, AChangeWhoseAnswerWasLostIsSentNoMore) {
    std::vector<AvisoStockVenta> avisos;
    QObject listener;
    QObject::connect(&AvisosStock::instance(), &AvisosStock::ventaSinStock, &listener,
                     [&avisos](const AvisoStockVenta& a) { avisos.push_back(a); });
    struct Case {
        const char* name;
        int queueStatus;  // 0: the queue's answer is lost
        std::string code;
    };
    const std::vector<Case> cases = {
        {"la cola guarda y no responde", 0, "SIN_RESPUESTA"},
        {"cola 500, el webhook guarda y no responde", 500, "HTTP_500"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dev().clearRequests();
        // Undoes the 500 that an earlier case may have set; the account and token stay as they
        // are.
        dev().setFail(Service::Queue, FailMode::Off);
        avisos.clear();
        // Sits between the service and the dev server: the request gets through and is recorded,
        // and only the answer is lost.
        testsupport::DroppingProxy proxy(dev().port());
        if (k.queueStatus == 0)
            proxy.dropAnswerTo("POST", "/api/inventarios/enqueue-update");
        else {
            dev().setFail(Service::Queue, FailMode::Error, k.queueStatus);
            proxy.dropAnswerTo("POST", "/webhook/trigger-contingencia-colas");
        }
        InventarioService service(proxy.base(), proxy.base(), proxy.base() + "/webhook");
        await(service.actualizarInventarioPorVenta(token, 7, 1, 55, ana.consultoraId));
        ASSERT_TRUE(waitUntil([&] { return !dev().requestsTo("/auditorias").empty(); })) << "sin auditoría";
        spin(200);  // room for a stray post
        // Proves that an answer really was lost; otherwise the counts below could pass without
        // testing that.
        EXPECT_EQ(proxy.dropped(), 1);
        EXPECT_EQ(dev().requestsTo("/api/inventarios/enqueue-update").size(), 1u);
        // With the queue's answer lost the webhook must not be tried at all. With a queue 500 it
        // is tried once, and its lost answer brings no second post.
        EXPECT_EQ(webhookMessages().size(), k.queueStatus == 0 ? 0u : 1u);
        const json audit = body(only("/auditorias"));
        // In the second case the audit keeps the queue's HTTP_500, although it was the webhook's
        // answer that got lost.
        EXPECT_EQ(audit["codigoError"], k.code);
        EXPECT_EQ(audit["estado"], "ERROR");
        EXPECT_TRUE(avisos.empty());
    }
}

}  // namespace
