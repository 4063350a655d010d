#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/consultora.h"
#include "models/factura.h"
#include "models/tarea.h"
#include "navigator.h"
#include "services/tarea_service.h"

class BusyButton;
class FormField;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class UnsavedChanges;

// A drop-down of task words: shows the labels, keeps the stored words.
QComboBox* tareaCombo(const std::vector<TareaVocabulario::Opcion>& opciones, const QString& objectName);

// Plans a new follow-up task about one client or prospect; closes with
// true after a save. Leaving with something typed asks first.
class NewTareaScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    NewTareaScreen(Cliente cliente, bool esProspecto, QWidget* parent = nullptr);

    QCoro::Task<> loadConsultora();
    QCoro::Task<> selectDate();
    QCoro::Task<> submitForm();
    bool handleBack() override;
    std::vector<TareaVocabulario::Opcion> categorias() const;
    std::vector<TareaVocabulario::Opcion> estados() const;

    bool isLoading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    void setFecha(const QDateTime& fecha);
    FormField* nombreField() const { return m_nombre; }
    QPlainTextEdit* descripcionEdit() const { return m_descripcion; }

private:
    void render();

    Cliente m_cliente;
    bool m_esProspecto;
    TareaService m_service;
    QDateTime m_fecha;
    std::optional<Consultora> m_consultora;
    bool m_loading = false;
    std::optional<QString> m_error;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_errorLabel = nullptr;
    FormField* m_nombre = nullptr;
    QComboBox* m_tipo = nullptr;
    QComboBox* m_categoria = nullptr;
    QComboBox* m_estado = nullptr;
    QComboBox* m_resultado = nullptr;
    QPushButton* m_fechaButton = nullptr;
    QPlainTextEdit* m_descripcion = nullptr;
    BusyButton* m_crear = nullptr;
    UnsavedChanges* m_changes = nullptr;
};

// Changes a task's title, type, category, description, state and result;
// shows the receipt it follows up, when there is one. Closes with true
// after a save. Leaving with changes asks first.
class EditTareaScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    EditTareaScreen(Tarea tarea, bool esProspecto, QWidget* parent = nullptr);

    QCoro::Task<> obtenerFactura();
    QCoro::Task<> guardarTarea();
    bool handleBack() override;
    void verRecibo();
    std::vector<TareaVocabulario::Opcion> categorias() const;
    std::vector<TareaVocabulario::Opcion> estados() const;

    FormField* nombreField() const { return m_nombre; }

private:
    Tarea m_tarea;
    bool m_esProspecto;
    TareaService m_service;
    std::optional<Factura> m_factura;
    bool m_saving = false;
    QString m_tipoValor;
    QString m_categoriaValor;
    QString m_estadoValor;
    std::optional<QString> m_resultadoValor;

    FormField* m_nombre = nullptr;
    QComboBox* m_tipo = nullptr;
    QComboBox* m_categoria = nullptr;
    QComboBox* m_estado = nullptr;
    QComboBox* m_resultado = nullptr;
    QPlainTextEdit* m_descripcion = nullptr;
    BusyButton* m_guardar = nullptr;
    QToolButton* m_recibo = nullptr;
    UnsavedChanges* m_changes = nullptr;
};
