#pragma once
// Shared set-up of the report tests: a fixed local clock, a documents folder
// of the test's own, and a signed-in session in the in-memory secure store.

#include <QTemporaryDir>
#include <memory>

#include "platform/app_context.h"
#include "platform/known_folders.h"
#include "platform/secure_store.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/test_env.h"
#include "utils/clock.h"

namespace reports {

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime* now) : m_now(now) {}
    QDateTime now() const override { return *m_now; }

private:
    QDateTime* m_now;
};

class TempFolders : public KnownFolders {
public:
    explicit TempFolders(QString dir) : m_dir(std::move(dir)) {}
    QString documents() const override { return m_dir; }
    QString temporary() const override { return m_dir; }

private:
    QString m_dir;
};

// Installs the doubles for the life of the object.
class Environment {
public:
    Environment() : now(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3), Qt::LocalTime)) {
        testsupport::resetPlatformState();
        AppContext::instance().setClock(std::make_unique<FixedClock>(&now));
        AppContext::instance().setKnownFolders(std::make_unique<TempFolders>(dir.path()));
    }
    ~Environment() {
        AppContext::instance().setClock(std::make_unique<Clock>());
        AppContext::instance().setKnownFolders(std::make_unique<KnownFolders>());
    }

    static void signIn(const std::string& token, long long consultoraId) {
        SecureStore& store = AppContext::instance().secureStore();
        testsupport::await(store.write(AuthService::kAuthToken, QString::fromStdString(token)));
        testsupport::await(store.write(AuthService::kIdConsultora, QString::number(consultoraId)));
    }

    QTemporaryDir dir;
    QDateTime now;
};

}  // namespace reports
