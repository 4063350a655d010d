#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>

#include "models/user.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"

class CodeInputRow;
class QLabel;
class QPushButton;
class BusyButton;

// Proves the consultant owns her mobile number: the code sent by the
// opener, a new one after the countdown, a WhatsApp copy of the current one.
class PhoneConfirmationScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kResendPeriod = 120;

    PhoneConfirmationScreen(QString fullPhone, QString jwt, std::function<void()> onConfirmed, QString rawPhone,
                            QString otp, qint64 consultoraId, User user, QString pais, QString metodoUsado,
                            QWidget* parent = nullptr);
    ~PhoneConfirmationScreen() override;

    QCoro::Task<> submitCode();
    QCoro::Task<> resendCode();
    QCoro::Task<> enviarOtpActualPorWhatsApp();
    void startResendCountdown();
    void volver();
    QCoro::Task<> cerrarSesion();

    static QString formatPhone(const QString& phone, const QString& pais);
    static QString formatLocal(const QString& digits, const QString& mask);
    static bool metodoUsadoEsWhatsApp(const QString& metodo);
    bool ofreceSolicitarWhatsApp() const { return m_metodoUsado == QLatin1String("sms"); }

    int remainingSeconds() const { return m_remaining; }
    bool deliveryViaWhatsApp() const { return m_viaWhatsApp; }
    QString currentOtp() const { return m_currentOtp; }

    CodeInputRow* codeRow() const { return m_code; }
    BusyButton* confirmButton() const { return m_confirm; }
    QPushButton* resendButton() const { return m_resend; }
    QPushButton* whatsAppButton() const { return m_whatsApp; }
    QLabel* countdownLabel() const { return m_countdown; }
    QLabel* channelLabel() const { return m_channel; }
    QLabel* phoneLabel() const { return m_phone; }

private:
    QCoro::Task<> runCountdown(quint64 generation);
    // Marks the record confirmed; false when the update failed.
    QCoro::Task<bool> marcarTelefonoConfirmado();
    void redraw();

    QString m_fullPhone;
    QString m_jwt;
    std::function<void()> m_onConfirmed;
    QString m_rawPhone;
    qint64 m_consultoraId;
    User m_user;
    QString m_pais;
    QString m_metodoUsado;

    AuthService m_auth;
    ConsultoraService m_consultoras;
    QString m_currentOtp;
    bool m_viaWhatsApp = false;
    int m_remaining = kResendPeriod;
    quint64 m_countdownGeneration = 0;
    bool m_countdownRunning = false;
    bool m_submitting = false;
    bool m_resending = false;
    bool m_sendingWhatsApp = false;
    // The code was accepted but the record could not be marked yet: the
    // next "Confirmar" retries the mark without asking for a new code.
    bool m_codeVerified = false;

    QLabel* m_channel = nullptr;
    QLabel* m_phone = nullptr;
    CodeInputRow* m_code = nullptr;
    BusyButton* m_confirm = nullptr;
    QLabel* m_countdown = nullptr;
    QPushButton* m_resend = nullptr;
    QPushButton* m_whatsApp = nullptr;
};
