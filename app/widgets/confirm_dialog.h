#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "widgets/modal_overlay.h"

class QPushButton;

// The yes/no question with an optional second action. `show` answers true
// (confirm), false (second action) or none (closed without an answer).
//
// The caller says what the confirm does. A `Destructiva` question (its yes
// deletes, annuls, overwrites or throws away what she has) opens on its safe
// answer (the second action, else the close button), an Enter that reached
// no button confirms nothing, and Esc gives the safe answer: the second
// action when there is one, else none. A `Segura` question opens on its
// confirm, an Enter anywhere confirms it, and Esc closes it only when it is
// dismissible.
class ConfirmDialog : public ModalOverlay {
    Q_OBJECT
public:
    enum Pregunta { Segura, Destructiva };

    ConfirmDialog(QWidget* context, Pregunta pregunta, QString title, QString message, QString confirmText,
                  std::optional<QString> accionSecundaria = std::nullopt, bool barrierDismissible = true);

    static QCoro::Task<std::optional<bool>> show(QWidget* context, Pregunta pregunta, QString title, QString message,
                                                 QString confirmText,
                                                 std::optional<QString> accionSecundaria = std::nullopt,
                                                 bool barrierDismissible = true);

    void onConfirm() { finish(true); }
    void onAccionSecundaria() { finish(false); }

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* secondaryButton() const { return m_secondary; }
    QPushButton* closeButton() const { return m_close; }

    static std::optional<bool> answerOf(const QVariant& value);

    bool destructive() const { return m_destructive; }

private:
    QPushButton* m_confirm = nullptr;
    QPushButton* m_secondary = nullptr;
    QPushButton* m_close = nullptr;
    bool m_destructive = false;
};
