#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "models/cliente.h"
#include "navigator.h"
#include "screens/clients/cliente_form.h"

class BusyButton;
class UnsavedChanges;

// "Crear Cliente": a new client (plain mode), or a prospect referred by
// `clienteReferidor` (referral mode). Plain mode gives way to the new
// client's detail; referral mode closes with true. Leaving with something
// typed asks first. Each request takes the session's token as it goes out,
// so a save tried again after she signed in again sends the new one.
class CreateClientScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    explicit CreateClientScreen(std::optional<Cliente> clienteReferidor = std::nullopt, QWidget* parent = nullptr);

    QCoro::Task<> selectDate();
    QCoro::Task<> buscarCiudad();
    QCoro::Task<> createClient();
    bool handleBack() override;

    bool isReferral() const { return m_referidor.has_value(); }
    ClienteFormWidget* form() const { return m_form; }
    BusyButton* saveButton(int tab) const { return tab == 0 ? m_saveGeneral : m_saveBelleza; }
    // The record this form created, once the create request succeeded.
    const std::optional<Cliente>& created() const { return m_created; }

private:
    // The follow-up and birthday tasks of a created record. Answers the
    // warnings (what could not be done); nothing of it throws.
    static QCoro::Task<QStringList> crearTareasSeguimiento(Cliente creado);
    void setSaving(bool saving);

    std::optional<Cliente> m_referidor;
    std::optional<Cliente> m_created;
    bool m_saving = false;
    ClienteFormWidget* m_form = nullptr;
    BusyButton* m_saveGeneral = nullptr;
    BusyButton* m_saveBelleza = nullptr;
    UnsavedChanges* m_changes = nullptr;
};
