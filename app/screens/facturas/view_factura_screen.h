#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/factura.h"
#include "models/tarea.h"
#include "navigator.h"

class FacturaAbonosModel;
class FacturaItemsModel;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// Which controls a receipt offers in its state.
struct FacturaControles {
    bool generar = false;         // "Generar recibo" (also needs edit mode off)
    bool lapiz = false;           // "Editar fecha y/o estado"
    bool fechaTocable = false;    // the date opens the picker outside edit mode
    bool eliminarRecibo = false;  // "Eliminar Recibo"
    bool editarItems = false;     // line tap, reorder, drag handle, line delete
    bool agregarItem = false;     // "Agregar Item "
    bool editarAbonos = false;    // instalment tap
    bool borrarAbonos = false;    // instalment delete icon
    bool botonesAbono = false;    // "Generar Plan de Pagos", "Agregar Abono"
    bool filasSaldo = false;      // "Total abonos" and "Saldo"

    static FacturaControles para(const QString& estado);
};

// A receipt in three tabs ("Encabezado", "Items", "Abonos"), where a sale is
// put together and followed: lines added, edited, reordered and deleted
// while it is a draft, instalments recorded, and its life cycle driven
// (generate, date and state, annul, delete, PDF).
class ViewFacturaScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    enum Tab { kEncabezado = 0, kItems = 1, kAbonos = 2 };

    ViewFacturaScreen(Factura factura, std::optional<QString> origen = std::nullopt, int tabInicial = 0,
                      QWidget* parent = nullptr);

    // Where she came from, stored when the screen opens and at each tab change.
    QCoro::Task<> actualizarOrigen();
    // True to go on: asks first while the receipt is a draft.
    QCoro::Task<bool> confirmarSalirSiBorrador();
    QCoro::Task<> volver();
    bool handleBack() override;
    QCoro::Task<> irAlInicio();

    // Header.
    QCoro::Task<> seleccionarFecha();
    void setFecha(QDate dia);
    void entrarEdicion();
    void cancelarEdicion();
    void setEstadoEditado(const QString& estado);

    // Lines.
    void agregarItem();
    QCoro::Task<> abrirItem(int row);
    // A drag's move: from `oldIndex` to the gap before `newIndex` (counted
    // before the line is taken out).
    QCoro::Task<> moverItem(int oldIndex, int newIndex);
    QCoro::Task<> eliminarItem(int row);

    // Instalments.
    QCoro::Task<> abrirAbono(int row);
    QCoro::Task<> eliminarAbono(int row);
    QCoro::Task<> agregarAbono();
    QCoro::Task<> generarPlan();
    // The receipt as the server holds it, read again (a form over it closed
    // without a result).
    QCoro::Task<> releer();

    // Life cycle.
    QCoro::Task<> generarRecibo();
    QCoro::Task<> guardarCambios();
    QCoro::Task<> eliminarFactura();
    QCoro::Task<> generarPdf();
    static QString temaPdf(const Factura& factura);

    // Shows a receipt (a saved or reloaded one, or a screen's result).
    void mostrarFactura(Factura factura);
    // The receipt was deleted (by state or from the server): she reads so,
    // and no action is offered any more.
    void mostrarEliminada();
    bool eliminada() const { return m_eliminada; }
    // What the shown receipt allows: nothing once it was deleted.
    FacturaControles controles() const;
    // Finishes what an earlier try on this receipt left owed, and shows it.
    QCoro::Task<> completarPendientes();
    QWidget* avisoPendiente() const { return m_pendiente; }
    // Back to the receipt's own detail below `desde` (every screen above it
    // closes), showing `mostrar` on `tab`; false when there is none.
    static bool volverA(QWidget* desde, qint64 facturaId, std::optional<Factura> mostrar, int tab);

    // State, for tests and the benchmark.
    const Factura& factura() const { return m_factura; }
    const std::optional<QString>& origen() const { return m_origen; }
    bool editando() const { return m_editando; }
    // A draft's date changed on screen and not yet saved with the receipt.
    bool fechaSinGuardar() const { return m_factura.fecha != m_fechaGuardada; }
    // In edit mode, a date or state that differs from the stored one.
    bool edicionSinGuardar() const {
        return m_editando && (m_fechaEditada != m_factura.fecha || m_estadoEditado != m_factura.estado);
    }
    const QString& estadoEditado() const { return m_estadoEditado; }
    int currentTab() const;
    void setCurrentTab(int tab);
    QTabBar* tabBar() const { return m_tabBar; }
    QToolButton* generarButton() const { return m_generar; }
    QToolButton* pdfButton() const { return m_pdf; }
    QListView* itemsList() const { return m_itemsList; }
    QListView* abonosList() const { return m_abonosList; }
    FacturaItemsModel* itemsModel() const { return m_itemsModel; }
    FacturaAbonosModel* abonosModel() const { return m_abonosModel; }
    QPushButton* agregarItemButton() const { return m_agregarItem; }
    QPushButton* agregarAbonoButton() const { return m_agregarAbono; }
    QPushButton* generarPlanButton() const { return m_generarPlan; }
    // The header's rows as shown: label -> value text ("" for a widget value).
    QString valorEncabezado(const QString& etiqueta) const;
    bool tieneFilaEncabezado(const QString& etiqueta) const;
    QWidget* encabezadoControl(const QString& objectName) const;
    QWidget* itemsBody() const;

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void redrawEncabezado();
    void placeButtons();
    QCoro::Task<> reordenarTeclado(int row, int delta);
    void empezarTareaSinEsperar(QCoro::Task<> task);
    void salirTrasEliminar();
    void actualizarAvisoPendiente();

    Factura m_factura;
    Factura m_parametro;  // the receipt as given: the back arrow's client
    std::optional<QString> m_origen;
    bool m_editando = false;
    QDateTime m_fechaEditada;
    QDateTime m_fechaGuardada;  // the date as last read or saved
    QString m_estadoEditado;
    QString m_estadoAlEditar;  // the state shown when she opened the editor

    bool m_eliminada = false;

    QWidget* m_pendiente = nullptr;
    QLabel* m_avisoEliminada = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QToolButton* m_generar = nullptr;
    QToolButton* m_pdf = nullptr;
    QWidget* m_encabezado = nullptr;
    QVBoxLayout* m_encabezadoLayout = nullptr;
    QStackedWidget* m_itemsStack = nullptr;
    QListView* m_itemsList = nullptr;
    FacturaItemsModel* m_itemsModel = nullptr;
    QStackedWidget* m_abonosStack = nullptr;
    QListView* m_abonosList = nullptr;
    FacturaAbonosModel* m_abonosModel = nullptr;
    QPushButton* m_agregarItem = nullptr;
    QPushButton* m_agregarAbono = nullptr;
    QPushButton* m_generarPlan = nullptr;

    // A line drag in progress.
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
};
