/*
 * Declares a modal form for one account that knows nothing about storage: the constructor takes an
 * optional account to prefill from and a Save callback, which guardar() awaits with the entered
 * values.
 */
#pragma once

#include <QCoroTask>
#include <functional>
#include <optional>

#include "models/cuenta.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

// The add and edit dialog of a collection account. "Guardar" validates,
// waits for the save and closes whatever its outcome.
class CuentaDialog : public ModalOverlay {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<>(QString banco, QString numero, QString tipo, std::optional<QString> nota)>;

    CuentaDialog(QWidget* context, const QString& title, const std::optional<Cuenta>& cuenta, Save save);

    FormField* banco() const { return m_banco; }
    FormField* numero() const { return m_numero; }
    FormField* tipoField() const { return m_tipoField; }
    QComboBox* tipo() const { return m_tipo; }
    QPlainTextEdit* nota() const { return m_nota; }
    QPushButton* guardarButton() const { return m_guardar; }
    QPushButton* cancelarButton() const { return m_cancelar; }

    bool validate();
    QCoro::Task<> guardar();

private:
    FormField* m_banco;
    FormField* m_numero;
    // Wraps m_tipo to give it a label and a place for its error; the selection is read from
    // m_tipo.
    FormField* m_tipoField;
    QComboBox* m_tipo;
    QPlainTextEdit* m_nota;
    QPushButton* m_guardar;
    QPushButton* m_cancelar;
    Save m_save;
    // Set by guardar() once validation passes; while it is set, further calls return at once.
    bool m_saving = false;
};
