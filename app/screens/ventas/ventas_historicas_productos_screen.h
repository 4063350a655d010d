#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <memory>

#include "models/json_read.h"

class QLabel;
class QPushButton;
class QLineEdit;
class QTableView;
class QToolButton;
class AppBar;
class Spinner;
class HistoricoProductosModel;

// Summing every month's sold products into one row per product, as the
// history keeps them (pure, shared with the benchmarks).
namespace HistoricoProductos {

using Json = models::Json;

// Groups the months' item entries by product id (entries without an id
// together), then merges the groups by exact name, in the order first met.
// Throws on a month without a list of item maps or an entry without a text
// name. Takes the months by value: their client lists are moved, not copied.
Json consolidar(Json meses);
// Sorts `productos` in place by "cantidad" (whole numbers), "total"
// ("subtotal") or "nombre" (character codes); equal keys keep their order.
void ordenar(Json& productos, const QString& clave, bool ascendente);
// The entries whose lower-cased name contains the lower-cased text (blanks count).
Json filtrar(const Json& productos, const QString& texto);
// The name as the table shows it: past 35 characters cut to 35 and "..." on
// a window of 850 or less.
QString nombreCorto(const QString& nombre, bool ancho);

}  // namespace HistoricoProductos

// Every product she ever sold, one row each, with units, income and her
// buyers; searched, sorted and exported.
class VentasHistoricasProductosScreen : public QWidget {
    Q_OBJECT
public:
    using Json = models::Json;

    // The month list is shared with its holder (the cache keeps it parsed);
    // it is let go once the rows are read.
    explicit VentasHistoricasProductosScreen(std::shared_ptr<const Json> ventas, QWidget* parent = nullptr);
    explicit VentasHistoricasProductosScreen(Json ventas, QWidget* parent = nullptr);
    ~VentasHistoricasProductosScreen() override;

    QCoro::Task<> consolidarProductos();
    void ordenarProductos();
    void filtrarProductos(const QString& texto);
    // A sort entry: the same key flips the direction, another sorts descending by it.
    void elegirOrden(const QString& clave);
    QCoro::Task<> exportToExcel();
    QCoro::Task<> abrirClientes(int row);

    bool isLoading() const { return m_cargando; }
    // The history could not be read: a notice with "Reintentar" stands in
    // the table's place.
    bool cargaFallida() const { return m_fallida; }
    QPushButton* reintentarButton() const { return m_reintentar; }
    bool consultandoClientes() const { return m_consultandoClientes; }
    bool ascendente() const { return m_ascendente; }
    const Json& productos() const { return *m_full; }
    const Json& mostrados() const { return *m_shown; }
    QString totalText() const;

    QLineEdit* searchField() const { return m_search; }
    QToolButton* sortButton() const { return m_sort; }
    QToolButton* exportButton() const { return m_export; }
    QTableView* table() const { return m_table; }

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void setColumnWidths();

    std::shared_ptr<const Json> m_ventas;
    // The buyers of a compact stored ranking, which the rows' "clientes"
    // point into; none when the rows carry their buyers whole.
    std::shared_ptr<const Json> m_clientesRanking;
    std::shared_ptr<Json> m_full;
    std::shared_ptr<Json> m_shown;
    QString m_sortKey = QStringLiteral("cantidad");
    bool m_ascendente = false;
    bool m_exportando = false;
    bool m_cargando = true;
    bool m_cargaEnCurso = false;
    bool m_fallida = false;
    bool m_consultandoClientes = false;

    AppBar* m_bar = nullptr;
    QToolButton* m_export = nullptr;
    Spinner* m_exportSpinner = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_sort = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_sinResultados = nullptr;  // in the table's place for a search that matched nothing
    QTableView* m_table = nullptr;
    HistoricoProductosModel* m_model = nullptr;
    QWidget* m_loadingVeil = nullptr;
    QWidget* m_fallo = nullptr;
    QPushButton* m_reintentar = nullptr;
    QWidget* m_clientsVeil = nullptr;
    QWidget* m_body = nullptr;
};
