#pragma once

#include <QCoroTask>
#include <QWidget>

#include "services/auth_service.h"

class CodeInputRow;
class BusyButton;
class FormField;
class QLabel;

// Second step of a forgotten password: the reset code and the new password.
class ResetPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ResetPasswordScreen(QString email, QWidget* parent = nullptr);

    QCoro::Task<> resetPassword();
    QCoro::Task<ServiceResult> loginWithCredentials(QString identifier, QString password);
    // Shown over the code until she sends it: the e-mail may have arrived
    // although the request's answer was lost.
    void avisarCodigoQuizaEnviado(const QString& texto);

    QString normalizedEmail() const { return m_email.trimmed().toLower(); }
    CodeInputRow* codeRow() const { return m_code; }
    FormField* passwordField() const { return m_password; }
    FormField* confirmField() const { return m_confirm; }

private:
    void setLoading(bool loading);

    AuthService m_auth;
    QString m_email;
    bool m_loading = false;
    QLabel* m_aviso = nullptr;
    CodeInputRow* m_code = nullptr;
    FormField* m_password = nullptr;
    FormField* m_confirm = nullptr;
    BusyButton* m_reset = nullptr;
};
