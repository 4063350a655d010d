/*
 * Declares a form screen that works on its own Consultora value. Picking, deleting, uploading and
 * saving are coroutines of the widget, while the plain accessors expose the loading flag, the
 * photo state and the buttons. stateChanged() carries no data, so a listener reads the accessors
 * after it.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

#include "models/consultora.h"
#include "navigator.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"

class NetworkImage;
class QLabel;
class UnsavedChanges;
class QStackedWidget;

// "Editar Perfil Social": photo, position and public links of the card.
// Closes with true after a save; its back arrow answers whether the stored
// photo was deleted here.
class EditSocialProfileScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    bool handleBack() override;
    // Takes the record by value, so edits here leave the caller's copy alone; ProfileScreen
    // reloads its own after a true result.
    explicit EditSocialProfileScreen(Consultora consultora, QWidget* parent = nullptr);

    QCoro::Task<> pickImage();
    QCoro::Task<> eliminarFoto();
    QCoro::Task<> guardar();
    QCoro::Task<QString> uploadImageToCloudinary(QString file);

    bool isLoading() const { return m_loading; }
    std::optional<QString> urlFoto() const { return m_urlFoto; }
    std::optional<QString> pickedFile() const { return m_picked; }
    FormField* field(const QString& name) const;  // "cargo", "instagram", ...
    QPushButton* cambiarFotoButton() const { return m_cambiar; }
    QPushButton* eliminarFotoButton() const { return m_eliminar; }
    // Dereferences m_guardar, which has no default value, so the constructor must have created the
    // button first.
    QPushButton* guardarButton() const { return m_guardar->button(); }

Q_SIGNALS:
    void stateChanged();

private:
    void setLoading(bool loading);
    void refreshPhoto();

    Consultora m_consultora;
    AuthService m_auth;
    ConsultoraService m_consultoraService;
    bool m_loading = false;
    bool m_fotoEliminada = false;
    // Both photo fields are optional, which keeps "none" distinct from an empty string.
    std::optional<QString> m_picked;
    std::optional<QString> m_urlFoto;

    FormField *m_cargo, *m_instagram, *m_correo, *m_youtube, *m_tiktok, *m_facebook, *m_website;
    QStackedWidget* m_photo;
    QLabel* m_pickedLabel;
    NetworkImage* m_stored;
    QPushButton* m_cambiar;
    QPushButton* m_eliminar;
    BusyButton* m_guardar;
    UnsavedChanges* m_changes = nullptr;
};
