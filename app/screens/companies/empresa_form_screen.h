#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

#include "models/empresa.h"
#include "navigator.h"
#include "services/empresa_service.h"

class AppBar;
class BusyButton;
class FormField;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class UnsavedChanges;

// The fields both company forms share: name, NIT, address, city (picked),
// country and phone, checked when the action button is pressed. Leaving
// with changes asks first.
class EmpresaFormScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    static QString validarNombre(const QString& text);
    static QString validarNit(const QString& text);
    static QString validarTelefono(const QString& text);
    // What the NIT and phone fields let through (typed or pasted).
    static QString filtrarNit(const QString& text);
    static QString filtrarTelefono(const QString& text);

    bool validate();
    // The trimmed texts and the country the drop-down shows.
    EmpresaDatos datos() const;
    QCoro::Task<> buildCiudadDropdown();  // the city picker
    void mostrarError(const QString& text);
    bool handleBack() override;

    FormField* nombreField() const { return m_nombre; }
    FormField* nitField() const { return m_nit; }
    FormField* telefonoField() const { return m_telefono; }
    QComboBox* paisCombo() const { return m_pais; }
    bool isSaving() const { return m_saving; }

protected:
    EmpresaFormScreen(const QString& title, const QString& actionText, const std::optional<Empresa>& empresa,
                      QString selectedPais, QWidget* parent);
    void setSaving(bool saving);
    virtual void onSavingChanged() {}

    AppBar* m_appBar = nullptr;
    EmpresaService m_service;
    QWidget* m_extra = nullptr;  // under the action button

private:
    FormField* m_nombre = nullptr;
    FormField* m_nit = nullptr;
    FormField* m_direccion = nullptr;
    FormField* m_ciudad = nullptr;
    FormField* m_telefono = nullptr;
    QComboBox* m_pais = nullptr;
    QString m_selectedPais;
    BusyButton* m_action = nullptr;
    UnsavedChanges* m_changes = nullptr;
    bool m_saving = false;

Q_SIGNALS:
    void actionRequested();
};

class CreateEmpresaScreen : public EmpresaFormScreen {
    Q_OBJECT
public:
    explicit CreateEmpresaScreen(QWidget* parent = nullptr);
    QCoro::Task<> crearEmpresa();
};

class EditEmpresaScreen : public EmpresaFormScreen {
    Q_OBJECT
public:
    explicit EditEmpresaScreen(Empresa empresa, QWidget* parent = nullptr);
    QCoro::Task<> actualizarEmpresa();
    QCoro::Task<> eliminarEmpresa();
    void verClientes();

protected:
    void onSavingChanged() override;

private:
    Empresa m_empresa;
    QToolButton* m_delete = nullptr;
    QPushButton* m_verClientes = nullptr;
};
