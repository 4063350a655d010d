/*
 * Collects every log line of the test program, records accesses to the secure store, and prepares
 * the shared platform state around each service test. A global test environment installs the log
 * handler before the first test and, after the last, searches all lines for registered secrets.
 * Tests register secrets and mark positions in the log while it grows. The fixture swaps in its
 * own settings, push facility and clock, then puts the usual clock and settings back.
 */
#include "service_test_support.h"

#include <QMutex>
#include <QMutexLocker>

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "services/http/http_client.h"

namespace svctest {

namespace {

// Guards the lines, the mark and the secrets, since Qt may call the handler from any thread.
QMutex g_logMutex;
QStringList g_log;
int g_mark = 0;
QStringList g_secrets;
QtMessageHandler g_previous = nullptr;

// The lock is released before the previous handler runs, so its output does not hold up other
// threads that log.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(message);
    }
    if (g_previous && qEnvironmentVariableIsSet("VALDORA_TEST_SHOW_LOG")) g_previous(type, context, message);
}

class LogWatchEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_previous = qInstallMessageHandler(capture); }
    void TearDown() override {
        // The handler is taken out before the lock is held: the mutex is not recursive, so a
        // message logged during the search would otherwise block on it.
        qInstallMessageHandler(g_previous);
        QMutexLocker lock(&g_logMutex);
        // The whole log is searched at the end, so a secret is found even in lines logged before
        // it was registered.
        for (const QString& secret : g_secrets)
            for (const QString& line : g_log)
                if (line.contains(secret)) ADD_FAILURE() << "Un secreto quedó en el registro: " << line.toStdString();
    }
};

// Registered while statics are initialised, before main runs the tests. GoogleTest takes ownership
// and deletes the environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new LogWatchEnvironment);

}  // namespace

void watchSecret(const QString& secret) {
    if (secret.size() < 4) return;  // too short to tell apart from ordinary text
    QMutexLocker lock(&g_logMutex);
    if (!g_secrets.contains(secret)) g_secrets.append(secret);
}

void markLog() {
    QMutexLocker lock(&g_logMutex);
    // Only a position is kept; emptying the log here would hide earlier lines from the final
    // search.
    g_mark = int(g_log.size());
}

QStringList logSinceMark() {
    QMutexLocker lock(&g_logMutex);
    return g_log.mid(g_mark);
}

QCoro::Task<std::optional<QString>> RecordingStore::read(QString key) {
    // Recorded before the failure check, so a refused access shows in `events` too.
    events.push_back("read:" + key.toStdString());
    if (key == failOn) throw SecureStoreError("almacén no disponible");
    co_return co_await MemorySecureStore::read(key);
}

QCoro::Task<> RecordingStore::write(QString key, QString value) {
    // Samples the flag at the first write only; reads and removals before it do not count. It must
    // come before this write is recorded, or the list would already hold a "write:" entry and the
    // flag would never be taken.
    if (events.empty() ||
        std::none_of(events.begin(), events.end(), [](const std::string& e) { return e.rfind("write:", 0) == 0; }))
        loggedInAtFirstWrite = AppContext::instance().preferences().getBool("is_logged_in").value_or(false);
    events.push_back("write:" + key.toStdString());
    if (key == failOn) throw SecureStoreError("almacén no disponible");
    co_await MemorySecureStore::write(key, value);
}

QCoro::Task<> RecordingStore::remove(QString key) {
    events.push_back("remove:" + key.toStdString());
    if (key == failOn) throw SecureStoreError("almacén no disponible");
    co_await MemorySecureStore::remove(key);
}

void ServiceTest::SetUp() {
    testsupport::resetPlatformState();
    Settings::setInstance(testsupport::settingsFor(base()));
    AppContext::instance().setPushMessaging(std::make_unique<DesktopPushMessaging>());
    NotificationService::instance().resetForTesting();
    ClienteDecryptionSession::clear();
    ClienteService::clearClientesCache();
    // The clock and the fixture share this vector, which is how tests see the waits.
    AppContext::instance().setClock(std::make_unique<InstantClock>(sleeps));
    WhatsAppService::setRequestTimeout(std::chrono::seconds(30));
}

void ServiceTest::TearDown() {
    // Idle keep-alive connections would hold the stand-in's stop for seconds.
    Http::network().clearConnectionCache();
    QCoreApplication::processEvents();
    AppContext::instance().setClock(std::make_unique<Clock>());
    Settings::setInstance(Settings::defaults());
}

// Both secrets are watched from here on, so a service that logs either one fails the program at
// its end.
testsupport::DevServerFixture::Account ServiceTest::consultant(const std::string& email, const json& fields) {
    auto account = dev().addConsultant(email, "Secreta123", fields);
    watchSecret(QString::fromStdString(account.password));
    watchSecret(QString::fromStdString(account.jwt));
    return account;
}

}  // namespace svctest
