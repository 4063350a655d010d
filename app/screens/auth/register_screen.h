/*
 * Declares the sign-up form, whose two coroutines share the address field and the m_unconfirmed
 * flag: registerUser() sets the flag on a refusal, and the dialog it opens may then start
 * solicitarCodigo().
 */
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "services/auth_service.h"

class QLabel;
class BusyButton;
class FormField;

// "/register": the first step of sign-up (address and password).
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    explicit RegisterScreen(QWidget* parent = nullptr);

    QCoro::Task<> registerUser();
    // "Solicitar" of the error dialog.
    QCoro::Task<> solicitarCodigo();
    void abrirTerminos();
    void abrirPrivacidad();

    static QString termsUrl();
    static QString privacyUrl();

    bool isUnconfirmed() const { return m_unconfirmed; }
    FormField* emailField() const { return m_email; }
    FormField* passwordField() const { return m_password; }
    FormField* confirmField() const { return m_confirm; }
    BusyButton* nextButton() const { return m_next; }
    QLabel* termsLink() const { return m_terms; }
    QLabel* privacyLink() const { return m_privacy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBusy(bool busy);
    void showErrorDialog(QString message);

    AuthService m_auth;
    // Changed through setBusy(), which keeps the button in step; registerUser() returns at once
    // while it is true.
    bool m_busy = false;
    // Outcome of the latest refusal, not of the account in general; it stays as it was when a
    // request throws.
    bool m_unconfirmed = false;
    bool m_termsHover = false;
    bool m_privacyHover = false;
    // Created in the constructor and needed from the first resize event on.
    QWidget* m_card = nullptr;
    FormField* m_email = nullptr;
    FormField* m_password = nullptr;
    FormField* m_confirm = nullptr;
    BusyButton* m_next = nullptr;
    QLabel* m_terms = nullptr;
    QLabel* m_privacy = nullptr;
};
