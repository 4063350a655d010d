/*
 * Declares a form with two password fields and a button, which is both a widget and a BackHandler,
 * so leaving it can be held up by a question. The accessors hand out the child widgets themselves,
 * not copies of their values.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "navigator.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "services/auth_service.h"

// "Cambiar Contraseña": a new password for the signed-in user's account.
class UnsavedChanges;

class ChangePasswordScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    // With a typed password, asks before leaving.
    bool handleBack() override;
    explicit ChangePasswordScreen(QWidget* parent = nullptr);

    QCoro::Task<> updatePassword();
    bool validate();

    bool isSaving() const { return m_saving; }
    FormField* nueva() const { return m_nueva; }
    FormField* confirmacion() const { return m_confirmacion; }
    BusyButton* actualizarButton() const { return m_actualizar; }

private:
    void cerrar();

    AuthService m_auth;
    bool m_saving = false;
    FormField* m_nueva;
    FormField* m_confirmacion;
    BusyButton* m_actualizar;
    // Its class is only forward-declared above, so a source that calls into it needs the full
    // header.
    UnsavedChanges* m_changes;
};
