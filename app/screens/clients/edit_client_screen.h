#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <optional>

#include "models/cliente.h"
#include "navigator.h"
#include "screens/clients/cliente_form.h"

class QToolButton;
class UnsavedChanges;

// "Editar Cliente": changes one client or prospect. The save action is on
// only while something differs from the record the form was opened with;
// leaving with changes asks first.
class EditClientScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    explicit EditClientScreen(Cliente cliente, QWidget* parent = nullptr);

    static bool sameDayMonth(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);
    bool computeHasChanges() const;
    void recomputeHasChanges();

    QCoro::Task<> selectDate();
    QCoro::Task<> buscarCiudad();
    QCoro::Task<> updateClient();

    bool handleBack() override;

    bool hasChanges() const { return m_hasChanges; }
    ClienteFormWidget* form() const { return m_form; }
    QToolButton* saveAction() const { return m_save; }

private:
    // The form's fields filled from the record, in her country's formats.
    void inicializarControladores();
    void refreshSaveAction();
    static QCoro::Task<> crearTareaCumpleanos(Cliente guardado);

    Cliente m_cliente;
    bool m_hasChanges = false;
    bool m_saving = false;
    ClienteFormWidget* m_form = nullptr;
    QToolButton* m_save = nullptr;
    UnsavedChanges* m_changes = nullptr;
};
