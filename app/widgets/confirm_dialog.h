#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "widgets/modal_overlay.h"

class QPushButton;

// The yes/no question with an optional second action. `show` answers true
// (confirm), false (second action) or none (closed without an answer).
// Keys: Enter presses the focused button (the confirm button when the focus
// is elsewhere, unless the question is destructive); Esc closes a
// dismissible question, and answers the second action of one that is not
// when `escapeAnswersSecondary` is set (its second action is "Cancelar").
class ConfirmDialog : public ModalOverlay {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* context, QString title, QString message, QString confirmText,
                  std::optional<QString> accionSecundaria = std::nullopt, bool barrierDismissible = true);

    static QCoro::Task<std::optional<bool>> show(QWidget* context, QString title, QString message, QString confirmText,
                                                 std::optional<QString> accionSecundaria = std::nullopt,
                                                 bool barrierDismissible = true, bool escapeAnswersSecondary = false);

    void onConfirm() { finish(true); }
    void onAccionSecundaria() { finish(false); }

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* secondaryButton() const { return m_secondary; }
    QPushButton* closeButton() const { return m_close; }

    static std::optional<bool> answerOf(const QVariant& value);

    // A question whose confirm deletes or throws away what she has ("¡Ten
    // cuidado!", "Confirmar eliminación", "Eliminar", "Salir sin guardar"...)
    // opens on its safe choice, so an Enter pressed out of habit never
    // confirms it. Any other opens on the confirm button.
    static bool isDestructive(const QString& title, const QString& confirmText);
    void setDestructive(bool destructive);
    bool destructive() const { return m_destructive; }
    void setEscapeAnswersSecondary(bool answers);

private:
    QPushButton* m_confirm = nullptr;
    QPushButton* m_secondary = nullptr;
    QPushButton* m_close = nullptr;
    bool m_destructive = false;
};
