#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "services/auth_service.h"
#include "widgets/modal_overlay.h"

// The dialog that asks for the password before cancelling the account.
class PasswordDialog : public ModalOverlay {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* context);
    FormField* field() const { return m_field; }
    QPushButton* confirmarButton() const { return m_confirmar; }
    QPushButton* cancelarButton() const { return m_cancelar; }
    void setProcessing(bool processing);

Q_SIGNALS:
    void confirmRequested();

private:
    FormField* m_field;
    QPushButton* m_confirmar;
    QPushButton* m_cancelar;
};

// "Cancelación de cuenta": two steps of consent, then the account is
// deactivated and only the sign-in screen remains.
class CancelProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit CancelProfileScreen(QWidget* parent = nullptr);

    QCoro::Task<> cancelar();
    QCoro::Task<> showPasswordDialog();
    QCoro::Task<> confirmar();

    bool isProcessing() const { return m_processing; }
    BusyButton* cancelarButton() const { return m_button; }
    // The typed password kept between openings of the dialog.
    QString password() const { return m_password; }

private:
    void setProcessing(bool processing);

    AuthService m_auth;
    QString m_password;
    bool m_processing = false;
    BusyButton* m_button;
    QPointer<PasswordDialog> m_dialog;
};
