#pragma once

#include <QCoroTask>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "models/consultora.h"
#include "models/user.h"
#include "services/auth_service.h"
#include "services/factura_service.h"

class QLabel;
class QStackedLayout;
class QWidget;
class BusyButton;
class FormField;
class NoConnectionWidget;

// "/login": the splash while a stored sign-in is replayed, the no-connection
// face when that replay fails unexpectedly, and the sign-in form. Every
// accepted sign-in goes through the account gate (handleLoginResponse).
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // `autoStart` false: the two start-up operations are not started (tests).
    explicit LoginScreen(QWidget* parent = nullptr, bool autoStart = true);

    QCoro::Task<> resetearPreferenciaUpdate();
    QCoro::Task<> checkAutoLogin();
    QCoro::Task<> loginWithCredentials(QString username, QString password);
    QCoro::Task<> login();
    QCoro::Task<> handleResendCode();
    QCoro::Task<> reintentar();

    // The account gate after a successful sign-in. Throws when the consultant
    // look-up failed or this month's summary could not be refreshed.
    QCoro::Task<> handleLoginResponse(nlohmann::ordered_json loginData);
    static bool shouldRequestPhoneConfirmation(const Consultora& consultora, bool phoneConfirmed, QDateTime now);
    QCoro::Task<bool> redirectToPhoneConfirmation(Consultora consultora, QString token, User user);
    static QString generateOtp();
    static QString dialCodeForCountry(std::optional<QString> pais);

    // State, as the faces read it.
    bool isBusy() const { return m_busy; }
    bool isUnconfirmed() const { return m_unconfirmed; }
    bool isOverlayShown() const { return m_overlay; }
    enum class Face { Splash, NoConnection, Form };
    Face face() const;

    FormField* emailField() const { return m_email; }
    FormField* passwordField() const { return m_password; }
    QWidget* registerButton() const { return m_registerButton; }
    QWidget* forgotButton() const { return m_forgotButton; }
    QWidget* retryButton() const { return m_retryButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void showErrorDialog(QString message);
    static void goHomeRemovingAll();

    AuthService m_auth;
    FacturaService m_facturas;
    // The credentials of the sign-in the gate is running for; the gate
    // stores them with the token once it has read the consultant record.
    QString m_pendingIdentifier;
    QString m_pendingPassword;
    // The replay failed without a refusal (rate limit, server, network):
    // the stored sign-in was kept and "Reintentar" replays it.
    bool m_retryReplays = false;
    bool m_busy = false;
    bool m_autoLogin = true;
    bool m_connectionError = false;
    bool m_unconfirmed = false;
    bool m_overlay = false;

    QStackedLayout* m_faces = nullptr;
    QWidget* m_splash = nullptr;
    QWidget* m_noConnection = nullptr;
    NoConnectionWidget* m_noConnectionPage = nullptr;
    QLabel* m_noConnectionDetail = nullptr;
    QWidget* m_formPage = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_overlayWidget = nullptr;
    FormField* m_email = nullptr;
    FormField* m_password = nullptr;
    BusyButton* m_loginButton = nullptr;
    QWidget* m_registerButton = nullptr;
    QWidget* m_forgotButton = nullptr;
    QWidget* m_retryButton = nullptr;
};
