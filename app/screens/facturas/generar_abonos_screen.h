#pragma once

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "models/factura.h"
#include "services/recibo_acciones.h"
#include "navigator.h"
#include "widgets/paged_list_model.h"

class AbonoFechaTile;
class BusyButton;
class FormField;
class QBoxLayout;
class QComboBox;
class QLabel;
class QListView;
class SnackBar;
class QPushButton;
class ToggleSwitch;

// The plan's rows as the preview lists them: "Abono #k" over its value and date.
class AbonoPlanModel : public PagedListModel<Abono> {
public:
    explicit AbonoPlanModel(QString pais, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    // By row, the text its "Valor" holds when the field refuses it; such a
    // row shows that text, not an amount. Set before setItems.
    void setRechazados(std::vector<std::optional<QString>> textos) { m_rechazados = std::move(textos); }

private:
    QString m_pais;
    std::vector<std::optional<QString>> m_rechazados;
};

// A payment plan for what no instalment of a receipt covers yet: an
// optional first payment, already paid, and equal instalments at a chosen
// periodicity, shown as a preview whose rows can be changed before they are
// saved. A save applies the balance rule and closes with the receipt.
class GenerarAbonosScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    explicit GenerarAbonosScreen(Factura factura, QWidget* parent = nullptr);
    ~GenerarAbonosScreen() override;

    // "Generar Abonos": the preview from the fields.
    void generarAbonos();
    // "Guardar Abonos".
    QCoro::Task<> guardarAbonos();
    bool handleBack() override;
    QCoro::Task<> salir();

    const std::vector<Abono>& preview() const { return m_preview; }
    // The row the editor below the preview changes.
    int filaActual() const { return m_filaActual; }
    void seleccionarFila(int row);
    void setValorFila(const QString& text);
    QCoro::Task<> seleccionarFechaFila();
    void setEstadoFila(const QString& estado);
    void setRecordatorioFila(bool on);
    bool isSaving() const { return m_saving; }
    // A save went out: its rows are kept as owed until stored, and the plan
    // can no longer change.
    bool enviado() const { return m_progreso->anteriores.has_value(); }
    // The plan can no longer change: a save runs or went out.
    bool bloqueado() const { return m_saving || enviado() || m_cerrado; }
    // Rows a save stored.
    int guardados() const;

    FormField* cuotasField() const { return m_cuotas; }
    FormField* primerAbonoField() const { return m_primerAbono; }
    QComboBox* periodoBox() const { return m_periodo; }
    QListView* previewList() const { return m_lista; }
    FormField* filaValorField() const { return m_filaValor; }
    QComboBox* filaEstadoBox() const { return m_filaEstado; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void mostrarPreview();
    void mostrarFila();
    void reemplazarFila(const Abono& fila);
    void ponerFilas();
    void fijar();
    // The reason the row's typed "Valor" is refused; empty when it reads or
    // was never typed.
    QString errorTexto(size_t row) const;
    // Every row's text and amount by the instalment rule; false, with the
    // first refused row shown and its reason at the field, when one fails.
    bool filasValidas();

    Factura m_factura;
    // What a save already created, so a retry does not create it again.
    std::shared_ptr<ReciboAcciones::ProgresoAbonos> m_progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
    QString m_pais;
    std::vector<Abono> m_preview;
    // By row, what she typed in its "Valor", kept as typed (a refused text
    // too, so it stays refused); none: the amount as generated.
    std::vector<std::optional<QString>> m_textos;
    int m_filaActual = -1;
    bool m_saving = false;
    bool m_guardado = false;
    bool m_cerrado = false;  // the receipt was annulled or deleted

    QBoxLayout* m_columns = nullptr;
    FormField* m_cuotas = nullptr;
    FormField* m_primerAbono = nullptr;
    QComboBox* m_periodo = nullptr;
    ToggleSwitch* m_recordatorio = nullptr;
    QPushButton* m_generar = nullptr;
    QWidget* m_previewPanel = nullptr;
    QListView* m_lista = nullptr;
    AbonoPlanModel* m_model = nullptr;
    QLabel* m_filaTitulo = nullptr;
    FormField* m_filaValor = nullptr;
    AbonoFechaTile* m_filaFecha = nullptr;
    QComboBox* m_filaEstado = nullptr;
    ToggleSwitch* m_filaRecordatorio = nullptr;
    BusyButton* m_guardar = nullptr;
    // What a save told her: it names this screen's button, so it goes with it.
    QPointer<SnackBar> m_aviso;
};
