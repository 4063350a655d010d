/*
 * Awaits a task inside a wrapper coroutine that turns an escaping exception into a log line and,
 * if the screen is still shown, an error snack bar. The caller gets control back without waiting
 * for the end.
 */
#include "screens/common/screen_action.h"

#include <QPointer>

#include "screens/common/screen_guard.h"
#include "services/http/service_exception.h"
#include "widgets/snack_bar.h"
#include "utils/log.h"

namespace {

// Parameters are taken by value because the coroutine outlives the caller's arguments; the
// QPointer turns null if the screen is deleted during the wait.
QCoro::Task<> awaitAction(QPointer<QWidget> screen, QString failurePrefix, QCoro::Task<> task) {
    QString message;
    try {
        co_await std::move(task);
        co_return;
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << failurePrefix << failureText(e);
        message = userMessage(e);
    } catch (...) {
        qCWarning(lcUi).noquote() << failurePrefix << "error desconocido";
        message = QStringLiteral("Ocurrió un error inesperado.");
    }
    // Reached only after a failure, since success returns inside the try.
    if (ScreenGuard::isShown(screen.data())) SnackBar::error(screen.data(), failurePrefix + message);
}

}  // namespace

void runAction(QWidget* screen, QString failurePrefix, QCoro::Task<> task) {
    // The returned task frees itself when done; it cannot throw.
    awaitAction(QPointer<QWidget>(screen), std::move(failurePrefix), std::move(task));
}
