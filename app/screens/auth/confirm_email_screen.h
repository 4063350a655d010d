#pragma once

#include <QCoroTask>
#include <QWidget>

#include "services/auth_service.h"

class CodeInputRow;
class QLabel;
class QPushButton;
class BusyButton;

// Second step of sign-up: the six-digit code sent to the address.
class ConfirmEmailScreen : public QWidget {
    Q_OBJECT
public:
    explicit ConfirmEmailScreen(QString email, QWidget* parent = nullptr);

    QCoro::Task<> confirmCode();
    QCoro::Task<ServiceResult> loginWithCredentials(QString identifier, QString password);
    void showErrorModal();
    void showResendCodeModal();
    QCoro::Task<> solicitarNuevoCodigo();
    void volver();
    // Shown over the code until she acts (sends it, asks for another): the
    // e-mail may have arrived although the request's answer was lost.
    void avisarCodigoQuizaEnviado(const QString& texto);

    // The password typed at sign-up, for the sign-in after the code when no
    // credentials were stored (sign-up without a token stores none). Kept in
    // memory only, for the life of the screen.
    void setSignUpPassword(QString password) { m_signUpPassword = std::move(password); }

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    CodeInputRow* codeRow() const { return m_code; }
    BusyButton* confirmButton() const { return m_confirm; }
    QPushButton* resendButton() const { return m_resend; }

private:
    void setLoading(bool loading);

    AuthService m_auth;
    QString m_email;
    QString m_signUpPassword;
    bool m_loading = false;
    bool m_resending = false;
    QLabel* m_emailLabel = nullptr;
    QLabel* m_aviso = nullptr;
    CodeInputRow* m_code = nullptr;
    BusyButton* m_confirm = nullptr;
    QPushButton* m_resend = nullptr;
    QLabel* m_logo = nullptr;
};
