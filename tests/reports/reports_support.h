#pragma once
// Shared set-up of the report tests: a fixed local clock, a documents folder
// of the test's own, a signed-in session in the in-memory secure store, and
// a receipt record built in memory.

#include <QDateTime>

#include "models/factura.h"
#include "models/json_read.h"
#include "platform/app_context.h"
#include "platform/secure_store.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"
#include "support/test_env.h"

namespace reports {

// Installs the doubles for the life of the object.
class Environment {
public:
    Environment() {
        testsupport::resetPlatformState();
        clock.install();
        dir.useAsKnownFolders();
    }
    ~Environment() { testsupport::TestClock::uninstall(); }

    static void signIn(const std::string& token, long long consultoraId) {
        SecureStore& store = AppContext::instance().secureStore();
        testsupport::await(store.write(AuthService::kAuthToken, QString::fromStdString(token)));
        testsupport::await(store.write(AuthService::kIdConsultora, QString::number(consultoraId)));
    }

    // Local "now" fixed at 2026-03-05 09:07:03; the test may move it.
    testsupport::TestClock clock =
        testsupport::TestClock::instant(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3), Qt::LocalTime));
    testsupport::TempFolder dir;  // documents and temporary folders
};

// A pending receipt of 10 January by Ana Ruiz, of zero total, with `fields`
// over it.
inline Factura factura(const models::Json& fields) {
    models::Json j = {{"numero", "00001"},
                      {"fecha", "2026-01-10T10:00:00.000"},
                      {"estado", "Pendiente"},
                      {"total", 0},
                      {"totalAbonos", 0},
                      {"consultora", {{"id", 7}, {"idUsuario", 3}, {"nombres", "Ana"}, {"apellidos", "Ruiz"}}}};
    for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = it.value();
    return Factura::fromJson(j);
}

}  // namespace reports
