#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include "models/factura.h"
#include "navigator.h"

class AbonoFechaTile;
class BusyButton;
class FormField;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class SeccionDesplegable;
class ToggleSwitch;

// One instalment of a receipt with its client's data: its value, date,
// notes, state and reminder can change. A save applies the balance rule and,
// for a paid instalment, offers to tell the client; a due, unpaid one offers
// "Enviar recordatorio". Opened from the receipt ("factura") it closes with
// the receipt as stored; from the overdue list ("abonos") with true, and it
// offers "Ver Factura".
class EditAbonoScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    // Leaving with changes asks "Tienes cambios sin guardar" first.
    bool handleBack() override;
    EditAbonoScreen(Factura factura, Abono abono, QString origen, QWidget* parent = nullptr);

    QCoro::Task<> actualizarAbono();
    QCoro::Task<> seleccionarFecha();
    QCoro::Task<> enviarRecordatorio();
    QCoro::Task<> verFactura();
    void setEstado(const QString& estado);
    void setFecha(const QDateTime& fecha);

    const QDateTime& fecha() const { return m_fecha; }
    bool isSaving() const { return m_saving; }
    FormField* valorField() const { return m_valor; }
    AbonoFechaTile* fechaTile() const { return m_fechaTile; }
    QPlainTextEdit* notasEdit() const { return m_notas; }
    QComboBox* estadoBox() const { return m_estado; }
    ToggleSwitch* recordatorioSwitch() const { return m_recordatorio; }
    QWidget* recordatorioRow() const { return m_recordatorioRow; }
    QPushButton* enviarRecordatorioButton() const { return m_enviar; }
    QPushButton* verFacturaButton() const { return m_verFactura; }
    SeccionDesplegable* clienteToggle() const { return m_clienteToggle; }
    QWidget* clienteDetalle() const { return m_clienteDetalle; }
    BusyButton* guardarButton() const { return m_guardar; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    QWidget* buildExpandableSection();
    void refreshRecordatorio();
    void setSaving(bool saving);
    QCoro::Task<> ofrecerAvisoPago(Factura guardada);

    Factura m_factura;
    Abono m_abono;
    QString m_origen;
    QString m_pais;
    QDateTime m_fecha;
    bool m_saving = false;

    SeccionDesplegable* m_clienteToggle = nullptr;
    QWidget* m_clienteDetalle = nullptr;
    FormField* m_valor = nullptr;
    AbonoFechaTile* m_fechaTile = nullptr;
    QPlainTextEdit* m_notas = nullptr;
    QComboBox* m_estado = nullptr;
    ToggleSwitch* m_recordatorio = nullptr;
    QWidget* m_recordatorioRow = nullptr;
    QPushButton* m_enviar = nullptr;
    QPushButton* m_verFactura = nullptr;
    BusyButton* m_guardar = nullptr;
    class UnsavedChanges* m_changes = nullptr;
};
