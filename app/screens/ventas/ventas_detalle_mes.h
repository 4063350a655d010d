#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "models/json_read.h"
#include "navigator.h"
#include "screens/common/screen_links.h"

class QFrame;
class QLabel;
class QLayoutItem;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class AppBar;
class Spinner;
class TablaDetalleMes;

// The arithmetic of a month's sold items (the month summary's maps, each with
// its loaded cost links under "costos"). Pure, so the screen, its export and
// the benchmarks share it.
namespace VentasDetalle {

using Json = models::Json;

inline constexpr int kItemsPorPagina = 12;

// A link's unit cost: the lot's "costo" when the lot is a record, the number
// itself when it came as a bare number, else 0.
double costoUnitario(const Json& link);
// Sum of unit cost × units over the links whose units and unit cost are above 0.
double costoItem(const Json& item);
double subtotalItem(const Json& item);  // 0 when absent
double cantidadItem(const Json& item);  // 0 when absent
bool tieneCostos(const Json& item);     // "costos" holds a list
bool sinCostos(const Json& item);       // a map still waiting for its cost links

struct GrupoLote {
    QString orden;
    double costo = 0;  // weighted mean of the group's unit costs
    double cantidad = 0;
};
// The item's cost links grouped by order number, in the order of each
// group's first link, with the quantity-weighted mean unit cost.
std::vector<GrupoLote> gruposLotes(const Json& item);

// Indexes into `items` in the order of `clave` ("cantidad", "total",
// "nombre"; anything else keeps the given order). Equal keys keep their order;
// a missing name sorts last.
std::vector<int> ordenar(const Json& items, const QString& clave);
int totalPaginas(int count);
// [first, last) of the shown range within the sorted order.
std::pair<int, int> rangoPagina(int count, int pagina, bool acumulado);

// Items as the workbook writer reads them, in the given order: every cost
// link it sums is one the screen counts, with the lot as a record of its
// unit cost, so a lot that arrived as a bare number costs what the screen
// shows.
std::vector<Json> itemsParaExportar(const Json& items, const std::vector<int>& orden);

}  // namespace VentasDetalle

// One month's sold products with their cost, profit and totals, sorted,
// twelve a page, in three layouts by width; exportable to a workbook.
class VentasDetalleMesScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    using Json = models::Json;
    enum class Banda { Estrecha, Media, Ancha };

    VentasDetalleMesScreen(int mes, int anio, ScreenLinks::VentasItems items, std::optional<int> page = std::nullopt,
                           QWidget* parent = nullptr);
    ~VentasDetalleMesScreen() override;

    static Banda bandaPara(int width);
    static QString tituloMes(int mes, int anio);

    // State.
    int paginaActual() const { return m_paginaActual; }
    bool cargandoCostos() const { return m_cargandoCostos; }
    bool cargandoPagina() const;
    bool exportando() const { return m_exportando; }
    double totalCostos() const { return m_totalCostos; }
    const QString& pais() const { return m_pais; }
    // Every item of the month holds its cost links (the totals are final).
    bool costosCompletos() const;
    const ScreenLinks::VentasItems& items() const { return m_items; }
    Banda banda() const { return bandaPara(width()); }

    // Operations.
    std::vector<int> getItemsOrdenados() const;
    int getTotalPages() const;
    std::vector<int> getItemsPaginados(bool acumulado) const;
    void setOrdenarPor(const QString& clave);
    void cambiarPagina(int pagina);
    void cargarSiguientePagina();
    QCoro::Task<> cargarCostosPaginaActual();
    // Loads the cost links of every item still without them, those shown
    // first; one load at a time (a second call returns at once).
    QCoro::Task<> obtenerCostosItems();
    void cargarPais();
    QCoro::Task<> exportToExcel();
    QCoro::Task<> buscarOrden(QString numero);
    QString formatCurrency(double value) const;

    double ingresoTotal() const;
    double unidadesTotal() const;
    // The totals' texts as shown ("--" without costs, "Calculando..." while
    // items' costs are still loading).
    QString textoTotalCostos() const;
    QString textoGananciaTotal() const;

    bool handleBack() override;

    // Widgets the tests and the keyboard reach.
    QToolButton* exportButton() const { return m_export; }
    QToolButton* sortButton() const { return m_sort; }
    QToolButton* prevButton() const { return m_prev; }
    QToolButton* nextButton() const { return m_next; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* totalsCard() const { return m_totalsCard; }
    QWidget* bottomFootnote() const { return m_footBottom; }
    QString paginaTexto() const;
    // The texts of the shown cards or table (for tests).
    QStringList textosVisibles() const;

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
public:
    // The items and the loads running over them; shared with running loads,
    // which may outlive the screen.
    struct Carga {
        ScreenLinks::VentasItems items;
        QSet<int> enVuelo;
        bool corriendo = false;
    };

private:
    void redraw();
    void redrawBody();
    void redrawBottom();
    QWidget* buildCard(int index);
    QWidget* buildTable(const std::vector<int>& shown);
    // A table row's cells that loads change: the lots (or the wait for
    // them), the cost and the profit.
    QLayoutItem* celdaLotes(int index);
    QLayoutItem* celdaCosto(int index);
    QLayoutItem* celdaGanancia(int index);
    // Rebuilds only the table's cells whose costs or lots changed; false
    // when the body is to be built again whole.
    bool parchearCuerpo(const QString& marco, const std::vector<QString>& filas);
    // An open card's lots, and the button of one of their orders.
    QWidget* buildLotes(int index);
    QPushButton* botonOrden(int index, int row, const QString& numero);
    QWidget* buildFootnote();
    // A product card's frame, a labelled row of it, and one of the narrow totals.
    static QFrame* bevelCard();
    static QWidget* buildRow(const QString& label, const QString& value, bool bold = false,
                             const QColor& color = QColor());
    static QWidget* buildTotalColumn(const QString& value, const QString& label, const QColor& color,
                                     const QString& name);
    QWidget* buildTotalsCard();
    void recomputeTotal();
    void onScroll(int value);
    void iniciarCarga();

    int m_mes;
    int m_anio;
    ScreenLinks::VentasItems m_items;
    std::shared_ptr<Carga> m_carga;

    QString m_ordenarPor = QStringLiteral("cantidad");
    int m_paginaActual = 0;
    bool m_cargandoCostos = true;
    bool m_exportando = false;
    double m_totalCostos = 0;
    QString m_pais = QStringLiteral("CO");
    QSet<int> m_expandidos;  // item indexes whose cost row is open
    Banda m_bandaDibujada = Banda::Estrecha;
    bool m_dibujado = false;
    // What the shown body was built from: the frame (band, page, order, the
    // rows shown...) and each row's costs and lots.
    QString m_marcoCuerpo;
    std::vector<QString> m_filasCuerpo;
    TablaDetalleMes* m_tabla = nullptr;      // the wide band's table
    QVBoxLayout* m_columnaCuerpo = nullptr;  // the other bands' cards
    // The items in the current order, kept while the key stays: loads write
    // only the items' costs, never what the order reads.
    mutable std::vector<int> m_orden;
    mutable QString m_ordenClave;
    int m_paginaDibujada = -1;

    AppBar* m_bar = nullptr;
    QToolButton* m_export = nullptr;
    Spinner* m_exportSpinner = nullptr;
    QToolButton* m_sort = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_countPill = nullptr;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_bottom = nullptr;
    QVBoxLayout* m_bottomLayout = nullptr;
    QWidget* m_footBottom = nullptr;
    QWidget* m_pageBar = nullptr;
    QLabel* m_pageLabel = nullptr;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
    QWidget* m_totalsCard = nullptr;
};
