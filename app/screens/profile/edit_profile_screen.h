#pragma once

#include <QCoroTask>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "models/consultora.h"
#include "navigator.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"

class QComboBox;
class UnsavedChanges;

// "Editar Perfil": the consultant's personal data. Closes with true after a
// save.
class EditProfileScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    // With unsaved changes, asks before leaving.
    bool handleBack() override;
    using Json = nlohmann::ordered_json;
    explicit EditProfileScreen(Consultora consultora, QWidget* parent = nullptr);

    QString getDocumentTypeLabel(const QString& code) const;
    QCoro::Task<> buscarCiudad();
    QCoro::Task<> guardarCambios();
    bool validate();
    // Her record with what the form shows, the screen's country included.
    Consultora editada() const;
    // The body guardarCambios sends: the personal data of editada().
    Json body() const;

    QString pais() const { return m_pais; }
    QString tipoDocumento() const { return m_tipoDocumento; }
    bool isSaving() const { return m_saving; }
    FormField* field(const QString& name) const;  // "nombres", "celular", ...
    QComboBox* tipoDocumentoBox() const { return m_tipoBox; }
    BusyButton* guardarButton() const { return m_guardar; }

private:
    Consultora m_consultora;
    AuthService m_auth;
    ConsultoraService m_consultoraService;
    bool m_saving = false;
    QString m_tipoDocumento = QStringLiteral("CC");
    QString m_pais = QStringLiteral("CO");
    FormField *m_nombres, *m_apellidos, *m_direccion, *m_celular, *m_documento, *m_ciudad, *m_barrio;
    QComboBox* m_tipoBox;
    BusyButton* m_guardar;
    UnsavedChanges* m_changes;
};
