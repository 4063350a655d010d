#pragma once

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include "models/user.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"

class QComboBox;
namespace AuthUi {
class BusyButton;
class FormField;
}

// Third step of sign-up: the consultant's own data, country and mobile
// number; creates or updates her record, then confirms the phone.
class CompleteRegistrationScreen : public QWidget {
    Q_OBJECT
public:
    CompleteRegistrationScreen(User user, QString jwt, QWidget* parent = nullptr);

    QCoro::Task<> hasInformation();
    QCoro::Task<> completeRegistration();
    QCoro::Task<> buscarCiudad();
    QCoro::Task<> cambiarPais(QString code);
    void cerrarSesion();

    // The live phone mask: digits only, grouped 3-3-4 (CO, MX) or 3-3-3 (PE).
    static QString formatPhoneNumber(const QString& text, const QString& country);
    static int phoneDigitsFor(const QString& country);  // 0: no limit
    static QString documentLabel(const QString& country, const QString& code);
    static const QHash<QString, QString>& dialCodes();
    static const QHash<QString, QString>& flags();
    static const QHash<QString, QString>& phoneMasks();
    QString getDocumentTypeLabel(const QString& code) const { return documentLabel(m_selectedCountry, code); }

    QString selectedCountry() const { return m_selectedCountry; }
    QString selectedDocumentType() const { return m_tipoDocumento; }
    bool isLoading() const { return m_loading; }

    AuthUi::FormField* nombresField() const { return m_nombres; }
    AuthUi::FormField* apellidosField() const { return m_apellidos; }
    AuthUi::FormField* celularField() const { return m_celular; }
    AuthUi::FormField* ciudadField() const { return m_ciudad; }
    AuthUi::FormField* documentoField() const { return m_documento; }
    AuthUi::FormField* direccionField() const { return m_direccion; }
    AuthUi::FormField* barrioField() const { return m_barrio; }
    QComboBox* countryBox() const { return m_country; }
    QComboBox* documentTypeBox() const { return m_docType; }
    AuthUi::BusyButton* nextButton() const { return m_next; }

private:
    void fillFrom(const Consultora& consultora, bool withCountry);
    void syncCountryFromState();
    void refreshCountryWidgets();
    void setLoading(bool loading);

    User m_user;
    QString m_jwt;
    AuthService m_auth;
    ConsultoraService m_consultoras;
    bool m_loading = false;
    QString m_tipoDocumento = QStringLiteral("CC");
    QString m_selectedCountry;

    AuthUi::FormField* m_nombres = nullptr;
    AuthUi::FormField* m_apellidos = nullptr;
    AuthUi::FormField* m_celular = nullptr;
    AuthUi::FormField* m_ciudad = nullptr;
    AuthUi::FormField* m_documento = nullptr;
    AuthUi::FormField* m_direccion = nullptr;
    AuthUi::FormField* m_barrio = nullptr;
    QComboBox* m_country = nullptr;
    QComboBox* m_docType = nullptr;
    AuthUi::BusyButton* m_next = nullptr;
};
