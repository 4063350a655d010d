#pragma once

#include <QCoroTask>
#include <QWidget>

#include "services/auth_service.h"

class BusyButton;
class FormField;

// Asks for the account's address and requests a reset code for it.
class ForgotPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(QWidget* parent = nullptr);

    QCoro::Task<> sendResetCode();

    FormField* emailField() const { return m_email; }

private:
    void setBusy(bool busy);
    AuthService m_auth;
    bool m_busy = false;
    FormField* m_email = nullptr;
    BusyButton* m_send = nullptr;
};
