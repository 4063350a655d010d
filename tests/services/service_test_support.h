#pragma once
// Shared pieces of the session, account and messaging service tests.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "crypto/cliente_decryption_session.h"
#include "services/cliente_service.h"
#include "services/notification_service.h"
#include "services/whatsapp_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/local_http_server.h"
#include "support/recorded_requests.h"
#include "support/test_clock.h"
#include "support/test_env.h"

namespace svctest {

using json = nlohmann::ordered_json;
using testsupport::await;

// --- Log capture ---------------------------------------------------------
// Everything the program logs while this test program runs is kept; texts
// registered as secrets must never appear in it (checked at the end).
void watchSecret(const QString& secret);
// Lines logged since the last call of markLog().
void markLog();
QStringList logSinceMark();

// --- Platform doubles ----------------------------------------------------

// Records every access and can be told to fail on one key.
class RecordingStore : public MemorySecureStore {
public:
    std::vector<std::string> events;
    QString failOn;
    bool loggedInAtFirstWrite = false;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

// A clock whose sleeps end at once and are counted.
class InstantClock : public testsupport::TestClock {
public:
    explicit InstantClock(std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps) : TestClock(instant()) {
        recordInto(std::move(sleeps));
    }
};

// A push facility that answers the given tokens in turn (none when empty).
class ScriptedPush : public PushMessaging {
public:
    explicit ScriptedPush(std::vector<std::optional<QString>> answers) : m_answers(std::move(answers)) {}
    bool isAvailable() const override { return true; }
    QCoro::Task<std::optional<QString>> getToken() override {
        ++calls;
        std::optional<QString> answer;
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.erase(m_answers.begin());
        }
        co_return answer;
    }
    int calls = 0;

private:
    std::vector<std::optional<QString>> m_answers;
};

// A loopback server that answers every request with one canned reply and
// counts what it received (`hits`).
using CannedServer = testsupport::ScriptedServer;
using testsupport::header;
using testsupport::param;

// Base of the tests against the stand-in server: fresh stores, settings
// pointed at the server, the desktop push facility, no client session.
class ServiceTest : public testsupport::DevServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString base() { return dev().baseQUrl(); }

    // A signed-up consultant, her secrets registered with the log watch.
    testsupport::DevServerFixture::Account consultant(const std::string& email, const json& fields = json::object());
    // Stores a session as sign-in would, without a request.
    static void storeSession(const testsupport::DevServerFixture::Account& account) {
        testsupport::storeSignInSession(account);
    }

    json only(const std::string& path) { return dev().only(path); }

    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
};

}  // namespace svctest
