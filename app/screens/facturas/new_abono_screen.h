#pragma once

#include <memory>

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "models/factura.h"
#include "navigator.h"
#include "services/recibo_acciones.h"

#include "screens/facturas/abono_form.h"

class AbonoFechaTile;
class SnackBar;
class BusyButton;
class FormField;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class ToggleSwitch;

// Records one instalment of a receipt. The value is checked against what is
// left of the total; a save applies the balance rule and closes with the
// receipt as stored.
class NewAbonoScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    // Leaving with changes asks "Tienes cambios sin guardar" first.
    bool handleBack() override;
    explicit NewAbonoScreen(Factura factura, QWidget* parent = nullptr);
    ~NewAbonoScreen() override;

    QCoro::Task<> guardarAbono();
    QCoro::Task<> seleccionarFecha();
    void setUsarTotal(bool on);
    void setEstado(const QString& estado);

    // A save stored the instalment (its balance may still be owed).
    bool guardado() const { return !m_progreso->creados.empty() && m_progreso->creados.front().has_value(); }
    FormField* valorField() const { return m_form->valor(); }
    QCheckBox* usarTotalBox() const { return m_usarTotal; }
    AbonoFechaTile* fechaTile() const { return m_form->fechaTile(); }
    QPlainTextEdit* notasEdit() const { return m_form->notas(); }
    QComboBox* estadoBox() const { return m_form->estado(); }
    ToggleSwitch* recordatorioSwitch() const { return m_form->recordatorio(); }
    BusyButton* guardarButton() const { return m_form->guardar(); }

private:
    void buildLayout();

    Factura m_factura;
    // What a save already created, so a retry does not create it again.
    std::shared_ptr<ReciboAcciones::ProgresoAbonos> m_progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
    QString m_pais;
    QDateTime m_fecha;

    AbonoForm* m_form = nullptr;
    QCheckBox* m_usarTotal = nullptr;
    class UnsavedChanges* m_changes = nullptr;
    // What a save told her: it names this screen's button, so it goes with it.
    QPointer<SnackBar> m_aviso;
};
