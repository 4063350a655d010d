/*
 * Declares a form widget that is built from a User and the JWT of the session. ConfirmEmailScreen
 * opens it once the sign-in after the code gives a token, and LoginScreen opens it when the
 * account has no consultant record; both replace themselves with it. The slow actions are
 * coroutines, while the getters read out state and input widgets.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "models/user.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"

class QComboBox;
class BusyButton;
class FormField;

// Third step of sign-up: the consultant's own data, country and mobile
// number; creates or updates her record, then confirms the phone.
class CompleteRegistrationScreen : public QWidget {
    Q_OBJECT
public:
    CompleteRegistrationScreen(User user, QString jwt, QWidget* parent = nullptr);

    QCoro::Task<> hasInformation();
    QCoro::Task<> completeRegistration();
    QCoro::Task<> buscarCiudad();
    // The code is taken by value because a coroutine keeps its own copy of such a parameter,
    // whereas a reference could dangle after the first suspension.
    QCoro::Task<> cambiarPais(QString code);
    void cerrarSesion();

    QString getDocumentTypeLabel(const QString& code) const;

    QString selectedCountry() const { return m_selectedCountry; }
    QString selectedDocumentType() const { return m_tipoDocumento; }
    bool isLoading() const { return m_loading; }

    FormField* nombresField() const { return m_nombres; }
    FormField* apellidosField() const { return m_apellidos; }
    FormField* celularField() const { return m_celular; }
    FormField* ciudadField() const { return m_ciudad; }
    FormField* barrioField() const { return m_barrio; }
    QComboBox* countryBox() const { return m_country; }
    QComboBox* documentTypeBox() const { return m_docType; }
    BusyButton* nextButton() const { return m_next; }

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
    // The document type starts at CC, while the country below starts as a null string until it is
    // set.
    QString m_tipoDocumento = QStringLiteral("CC");
    QString m_selectedCountry;

    FormField* m_nombres = nullptr;
    FormField* m_apellidos = nullptr;
    FormField* m_celular = nullptr;
    FormField* m_ciudad = nullptr;
    FormField* m_documento = nullptr;
    FormField* m_direccion = nullptr;
    FormField* m_barrio = nullptr;
    QComboBox* m_country = nullptr;
    QComboBox* m_docType = nullptr;
    BusyButton* m_next = nullptr;
};
