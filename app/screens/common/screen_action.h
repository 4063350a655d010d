#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

// Starts a user action (a click, a key, a timer) and owns its end: the task
// is awaited, every exception is caught and logged, and while the screen is
// still shown a red snack bar says `failurePrefix` + the failure's Spanish
// text (userMessage: never an "Exception: " form or English). A failure
// the action reports itself is the action's business; this catches what
// escapes. Click handlers call this instead of dropping the task.
//
//     connect(button, &QPushButton::clicked, this,
//             [this] { runAction(this, QStringLiteral("Error al guardar: "), guardar()); });
void runAction(QWidget* screen, QString failurePrefix, QCoro::Task<> task);

// An action whose task answers a value the click does not need (a result
// the service reports itself, such as the sign-out's).
template <typename T>
void runAction(QWidget* screen, QString failurePrefix, QCoro::Task<T> task) {
    auto discard = [](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); };
    runAction(screen, std::move(failurePrefix), discard(std::move(task)));
}
