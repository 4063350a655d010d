#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>

#include "models/consultora.h"
#include "models/user.h"
#include "services/http/service_exception.h"
#include "services/http/service_result.h"
#include "services/whatsapp_service.h"

// The session and account service. All state lives in the secure store, the
// preferences and two process-wide values, so every instance sees the same
// session; instances are cheap and may be made per call. No operation reads
// the instance after its first wait, so a screen holding one may close while
// a call is out.
//
// Result-map operations never throw (except where noted for the country
// preference of the sends); saveCredentials/getCredentials throw
// ServiceException.
class AuthService {
public:
    // Secure-store keys of the session (shared with the sign-in screens).
    static const QString kAuthToken;     // "auth_token"
    static const QString kUsername;      // "username"
    static const QString kPassword;      // "password"
    static const QString kIdConsultora;  // "id_consultora"
    // Preference keys.
    static const QString kIsLoggedIn;  // "is_logged_in"

    // Extra key of getConsultoraByUserId: true only when the backend answered
    // 200 with an empty list, i.e. the user really has no consultant record.
    // Every other "CONSULTORA_NOT_FOUND" is a failure to look, and creating a
    // second record then would orphan the first one's clients.
    static constexpr const char* kSinConsultora = "sinConsultora";
    template <typename T>
    static bool isSinConsultora(const ServiceResultOf<T>& result) {
        const auto it = result.extras.find(kSinConsultora);
        return !result.success && it != result.extras.end() && *it == true;
    }

    // Extra key of the sign-in results: true when the backend refused these
    // credentials (a 4xx other than 429), the only failure that may end a
    // stored session. A rate limit, a server failure or no answer keep it.
    static constexpr const char* kCredencialesRechazadas = "credencialesRechazadas";
    static bool isCredentialRefusal(const ServiceResult& result);

    AuthService();
    AuthService(QString baseUrl, QString gatewayBaseUrl);

    const QString& baseUrl() const { return m_baseUrl; }

    struct Credentials {
        std::optional<QString> username;
        std::optional<QString> password;
    };

    // --- Session ------------------------------------------------------------
    // Static: they read only the store and the preferences.
    static QCoro::Task<std::optional<QString>> getToken();
    static QCoro::Task<std::optional<qint64>> getIdConsultora();
    static QCoro::Task<> saveCredentials(QString password, QString token, QString username);
    static QCoro::Task<Credentials> getCredentials();
    static QCoro::Task<bool> isLoggedIn();
    QCoro::Task<ServiceResult> login(QString identifier, QString password);
    // The sign-in request and its reading alone, as `login` answers it, with
    // nothing stored: the login screen's gate stores the session itself once
    // it has read what it needs (storeSignIn). A 429 answers "RATE_LIMITED".
    QCoro::Task<ServiceResult> signIn(QString identifier, QString password);
    // saveCredentials, then the push-token refresh (whose failure is only
    // logged). Throws what saveCredentials throws.
    QCoro::Task<> storeSignIn(QString identifier, QString password, QString token);
    QCoro::Task<ServiceResult> updateFCMTokenForExistingUser();
    static QCoro::Task<ServiceResult> logout();
    // Also stores the record's id and phone flag and syncs the client cipher.
    QCoro::Task<ServiceResultOf<Consultora>> getConsultoraByUserId(qint64 userId, QString token);
    static QCoro::Task<> syncClienteDecryptionSession();

    // --- Account ------------------------------------------------------------
    // Sign-up ("register" is a reserved word in C++).
    QCoro::Task<ServiceResult> registerUser(QString email, QString password);
    QCoro::Task<ServiceResult> resendEmailConfirmation(QString email);
    QCoro::Task<ServiceResult> confirmEmail(QString email, QString code);
    QCoro::Task<ServiceResult> forgotPassword(QString email);
    QCoro::Task<ServiceResult> resetPassword(QString code, QString email, QString password,
                                             QString passwordConfirmation);
    QCoro::Task<ServiceResult> updateUser(qint64 userId, User user);
    QCoro::Task<ServiceResult> updatePassword(qint64 userId, QString newPassword, QString token);
    // The signed-in user's id ("/users/me"); throws "No se pudo obtener el
    // usuario actual." when it cannot be read.
    QCoro::Task<qint64> idUsuarioActual(QString token);
    // Throws when the stored user name cannot be read.
    QCoro::Task<bool> validarPassword(QString password);
    QCoro::Task<ServiceResult> cancelarCuenta();
    QCoro::Task<ServiceResultOf<Consultora>> createConsultora(QString apellidos, QString barrio, QString celular,
                                                              QString ciudad, QString direccion, QString documento,
                                                              qint64 idUsuario, QString nombres, QString pais,
                                                              QString tipoDocumento, QString token);

    // --- Phone codes --------------------------------------------------------
    // A six-digit code (100000..999999) from the system's secure random source.
    static QString generateOtpCode();
    QCoro::Task<ServiceResult> sendPhoneConfirmationCode(QString code, QDateTime expiresAt, QString phone,
                                                         QString token);
    QCoro::Task<ServiceResult> verifyPhoneConfirmationCode(QString code, QString phone, QString token);
    QCoro::Task<ServiceResult> enviarCodigoOTP(QString phone, QString code);
    QCoro::Task<ServiceResult> enviarCodigoOTPPorWhatsApp(QString phone, QString code);

    // --- Gateway ------------------------------------------------------------
    // `dialPrefix` empty: the consultant's selected country.
    QCoro::Task<ServiceResult> enviarSMS(QString phone, QString text, std::optional<QString> dialPrefix = std::nullopt);
    // Alert to the administrator's phone (its own prefix setting).
    QCoro::Task<ServiceResult> enviarMensaje();

    // --- Client notices (template, then free text, then SMS) ----------------
    QCoro::Task<ServiceResult> enviarNotificacionFacturaGenerada(QString phone, QString nombreCliente,
                                                                 QString nombreConsultora, QString numeroFactura,
                                                                 QString monto);
    QCoro::Task<ServiceResult> enviarNotificacionPagoRecibido(QString phone, QString nombreCliente,
                                                              QString numeroFactura, QString saldo,
                                                              QString montoAbonado);
    QCoro::Task<ServiceResult> enviarRecordatorioPagoVencido(QString phone, QString nombreCliente,
                                                             QString nombreConsultora, QString monto);

private:
    QCoro::Task<ServiceResult> notify(QString phone, QString plantilla, QStringList parametros, QString texto);

    QString m_baseUrl;
    QString m_gatewayBaseUrl;
    WhatsAppService m_whatsApp;
};
