/*
 * Presents stock rows in pages: PagedListLoader fetches them, InventarioListModel holds them and
 * ProductoRowDelegate paints them in one QListView, so no widget is built per product. The search
 * text, the chosen category and the out-of-stock flag are state kept by the screen next to the
 * loader. Loading, error and page number are read from the loader and rows from the model, so
 * neither is duplicated in the screen.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "services/stock_lotes.h"
#include "widgets/paged_list_loader.h"
#include "widgets/paged_list_model.h"

// Forward declarations are enough here because the class holds these types only as pointers; code
// that uses their members needs the full headers.
class BusyNote;
class ChoiceChip;
class ProductoRowDelegate;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class ListStates;
class QToolButton;

// The stock rows as the painted list and grid read them.
class InventarioListModel : public PagedListModel<Inventario> {
public:
    explicit InventarioListModel(QObject* parent = nullptr);
    // Stores the value without emitting dataChanged, so a change made while rows are on view needs
    // a repaint from the caller.
    void setPais(QString pais) { m_pais = std::move(pais); }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString m_pais = QStringLiteral("CO");
};

// "Mi Catálogo": the consultant's stock, searched by name, filtered by
// category or out of stock, as a grid or a list, 20 rows a page.
class InventariosScreen : public QWidget {
    Q_OBJECT
public:
    explicit InventariosScreen(QWidget* parent = nullptr);

    // One chip of the strip after "Todas": a category, or "Sin stock" (none).
    using Chip = std::optional<Categoria>;
    std::vector<Chip> categoriasChipsOrden() const;
    // Static, taking the categories as an argument, so the order can be worked out without a
    // screen.
    static std::vector<Chip> chipsOrden(const std::vector<Categoria>& categorias);

    QCoro::Task<> _cargarDatos();
    QCoro::Task<> _cargarCategorias();
    QCoro::Task<> _cargarInventarios();
    QCoro::Task<> _cargarMasInventarios();
    void _cambiarVista(bool lista);
    void seleccionarTodas();
    void seleccionarCategoria(qint64 id);
    void seleccionarSinStock();
    void abrirFila(int row);

    // Totals and export.
    QCoro::Task<std::optional<stock::TotalesInventario>> _calcularTotales();
    QCoro::Task<> _mostrarModalTotales();
    QCoro::Task<> _exportarInventarioExcel();
    // Bulk template.
    QCoro::Task<> _descargarPlantillaCatalogoMasivo();
    QCoro::Task<> _importarPlantillaCatalogoMasivo();
    QCoro::Task<> importarPlantillaBytes(QByteArray bytes);
    void onMenu(const QString& value);

    const QList<Inventario>& filas() const { return m_model->items(); }
    const std::vector<Categoria>& categorias() const { return m_categorias; }
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    InventarioListModel* model() const { return m_model; }
    // This getter, hasError() and page() use m_loader without a null check, so the loader must
    // exist before they are called.
    bool isLoading() const { return m_loader->isLoading(); }
    // The opening load (country, categories, layout, first page) has ended.
    bool datosCargados() const { return m_datosCargados; }
    bool hasError() const { return m_loader->error().has_value(); }
    int page() const { return m_loader->page(); }
    int columnas() const;
    QToolButton* menuButton() const { return m_menuButton; }

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    void rebuildChips();
    void updateArrows();
    void updateGrid();
    void updateNotes();
    void onSearchChanged(const QString& text);
    void showTotales(const stock::TotalesInventario& totales);

    InventarioListModel* m_model = nullptr;
    ProductoRowDelegate* m_delegate = nullptr;
    std::vector<Categoria> m_categorias;
    // Separate from the model's own m_pais: changing one leaves the other as it was, so both have
    // to be set.
    QString m_pais = QStringLiteral("CO");
    // An empty id cannot tell "Todas" from "Sin stock", as neither is a category; m_sinStock makes
    // the difference.
    std::optional<qint64> m_categoriaId;
    bool m_sinStock = false;
    PagedListLoader<Inventario>* m_loader = nullptr;
    bool m_listView = false;
    bool m_categoriasLoading = false;
    bool m_exporting = false;
    bool m_totalesComputing = false;
    bool m_catalogoProcessing = false;
    bool m_datosCargados = false;

    QLineEdit* m_search = nullptr;
    QScrollArea* m_strip = nullptr;
    QHBoxLayout* m_chips = nullptr;
    QToolButton* m_left = nullptr;
    QToolButton* m_right = nullptr;
    QPushButton* m_gridButton = nullptr;
    QPushButton* m_listButton = nullptr;
    ListStates* m_body = nullptr;
    QListView* m_list = nullptr;
    QToolButton* m_menuButton = nullptr;
    BusyNote* m_note = nullptr;
};
