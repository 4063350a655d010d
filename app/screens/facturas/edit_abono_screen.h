#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include "models/factura.h"
#include "navigator.h"
#include "screens/facturas/abono_form.h"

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

    FormField* valorField() const { return m_form->valor(); }
    AbonoFechaTile* fechaTile() const { return m_form->fechaTile(); }
    QPlainTextEdit* notasEdit() const { return m_form->notas(); }
    QComboBox* estadoBox() const { return m_form->estado(); }
    QWidget* recordatorioRow() const { return m_form->recordatorioRow(); }
    QPushButton* enviarRecordatorioButton() const { return m_enviar; }
    QPushButton* verFacturaButton() const { return m_verFactura; }
    SeccionDesplegable* clienteToggle() const { return m_clienteToggle; }
    BusyButton* guardarButton() const { return m_form->guardar(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    QWidget* buildExpandableSection();
    void refreshRecordatorio();
    QCoro::Task<> ofrecerAvisoPago(Factura guardada);

    Factura m_factura;
    Abono m_abono;
    QString m_origen;
    QString m_pais;
    QDateTime m_fecha;

    SeccionDesplegable* m_clienteToggle = nullptr;
    QWidget* m_clienteDetalle = nullptr;
    AbonoForm* m_form = nullptr;
    QPushButton* m_enviar = nullptr;
    QPushButton* m_verFactura = nullptr;
    class UnsavedChanges* m_changes = nullptr;
};
