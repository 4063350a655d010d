// A service whose owner is gone while a call is out (a screen closed while
// the secret store or the backend has not answered yet) finishes the call on
// what it copied before its first wait. Under the sanitizer build a read of
// the freed service fails these tests.
#include <functional>

#include "models/consultora.h"
#include "models/user.h"
#include "platform/preferences.h"
#include "service_test_support.h"
#include "services/auditoria_service.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"
#include "support/slow_secure_store.h"

using namespace svctest;

namespace {

// Signs nobody in through the services: it writes the account's credentials straight into the slow
// store, so that calls which read them must wait and can lose their service meanwhile.
class ServiceLifetimeTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ana = consultant("ana@example.com");
        auto slow = std::make_unique<testsupport::SlowSecureStore>(std::chrono::milliseconds(10));
        // The raw pointer is taken before ownership moves to AppContext below; the fixture does
        // not own the store.
        store = slow.get();
        await(store->values().write("auth_token", QString::fromStdString(ana.jwt)));
        await(store->values().write("username", QString::fromStdString(ana.email)));
        await(store->values().write("password", QString::fromStdString(ana.password)));
        await(store->values().write("id_consultora", QString::number(ana.consultoraId)));
        AppContext::instance().setSecureStore(std::move(slow));
    }
    void TearDown() override {
        // Checked before the reset, while the pointer from SetUp can still be used. A count other
        // than 0 would mean that a store operation was left running after the test.
        EXPECT_EQ(store->pending(), 0);
        testsupport::resetPlatformState();
        ServiceTest::TearDown();
    }

    testsupport::DevServerFixture::Account ana;
    testsupport::SlowSecureStore* store = nullptr;
};

// Starts the call, deletes its service while the call waits, then lets it end.
template <typename Service, typename T>
T afterDeletingService(Service* service, std::function<QCoro::Task<T>(Service&)> start) {
    // A QCoro task starts at once and runs up to its first wait, so by the next line the call has
    // already read what it needs from the service.
    QCoro::Task<T> call = start(*service);
    // From here on the rest of the coroutine may use only its own copies; touching a member would
    // read freed memory.
    delete service;
    return await(std::move(call));
}

TEST_F(ServiceLifetimeTest, AuthCallsOutliveTheirService) {
    const QString base = dev().baseQUrl();
    const QString gateway = base + "/gateway";
    // Makes a new service for each call, because afterDeletingService deletes the one it is given.
    auto auth = [&] { return new AuthService(base, gateway); };
    User user;
    user.id = ana.userId;
    user.username = QString::fromStdString(ana.email);
    user.email = QString::fromStdString(ana.email);

    // The template arguments are written out because T cannot be deduced from a lambda passed as a
    // std::function.
    const ServiceResultOf<Consultora> found = afterDeletingService<AuthService, ServiceResultOf<Consultora>>(
        auth(), [&](AuthService& s) { return s.getConsultoraByUserId(ana.userId, QString::fromStdString(ana.jwt)); });
    // The order matters: data is read only once hasData has confirmed that it is there.
    EXPECT_TRUE(found.success && found.hasData() && found.data->id == ana.consultoraId);

    using Call = std::function<QCoro::Task<ServiceResult>(AuthService&)>;
    // cancelarCuenta has to stay last: it removes the stored token, so calls placed after it would
    // run signed out.
    const std::vector<std::pair<const char*, Call>> calls{
        {"updateUser", [&](AuthService& s) { return s.updateUser(ana.userId, user); }},
        {"login", [&](AuthService& s) { return s.login(QString::fromStdString(ana.email), "Secreta123"); }},
        {"enviarCodigoOTP", [](AuthService& s) { return s.enviarCodigoOTP("3001234567", "123456"); }},
        {"enviarMensaje", [](AuthService& s) { return s.enviarMensaje(); }},
        {"notice", [](AuthService& s) { return s.enviarRecordatorioPagoVencido("3001234567", "Eva", "Ana", "$ 10"); }},
        {"cancelarCuenta", [](AuthService& s) { return s.cancelarCuenta(); }},
    };
    for (const auto& [name, call] : calls) {
        const ServiceResult r = afterDeletingService<AuthService, ServiceResult>(auth(), call);
        EXPECT_TRUE(r.success) << name << ": " << r.errorCode.toStdString() << " " << r.errorMessage.toStdString();
    }
    EXPECT_EQ(dev().requestsTo("/users/" + std::to_string(ana.userId)).size(), 2u);  // update, cancel
    EXPECT_FALSE(store->values().values().contains("auth_token"));                   // the cancel signed her out
}

TEST_F(ServiceLifetimeTest, RecordCallsOutliveTheirService) {
    const Consultora consultora = afterDeletingService<ConsultoraService, Consultora>(
        new ConsultoraService(AuthService(dev().baseQUrl(), dev().baseQUrl())),
        [&](ConsultoraService& s) { return s.getConsultora(ana.consultoraId); });
    EXPECT_EQ(consultora.id, ana.consultoraId);

    // One call makes two requests, one to the audit records and one to the webhook, so it has to
    // carry on through both after its service is gone.
    const bool stored = afterDeletingService<AuditoriaService, bool>(
        new AuditoriaService(AuthService(dev().baseQUrl(), dev().baseQUrl() + "/gateway"), dev().baseQUrl(),
                             dev().baseQUrl() + "/webhook"),
        [](AuditoriaService& s) { return s.registrarMensajeNoEncolado("E1", false, "mensaje", "detalle"); });
    EXPECT_TRUE(stored);
    // Exactly one request on each path shows that neither step was dropped or repeated.
    EXPECT_EQ(dev().requestsTo("/auditorias").size(), 1u);
    EXPECT_EQ(dev().requestsTo("/webhook/trigger-contingencia-colas").size(), 1u);
}

}  // namespace
