#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "models/catalogo.h"
#include "models/factura.h"
#include "navigator.h"
#include "widgets/fab.h"
#include "widgets/paged_list_model.h"

class QLabel;
class QLineEdit;
class QListView;
class ListStates;
class QTabBar;
class QToolButton;

// The stock rows of a picker tab, painted as cards: a shipping charge
// ("flete") is an empty cell that takes no click.
class InventarioCeldaModel : public PagedListModel<Inventario> {
public:
    enum Roles { FotoRole = Qt::UserRole + 20, StockRole, PrecioRole, FleteRole };
    explicit InventarioCeldaModel(QString pais, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString m_pais;
};

class InventarioCeldaDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setCellSize(QSize size) { m_cell = size; }
    QSize cellSize() const { return m_cell; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QSize m_cell{220, 300};
};

// The first step of adding a line to a receipt: her stock in category tabs,
// searched by name in "Todos", a product already on the receipt refused,
// and the new-line form for the chosen row. It never closes with a result:
// every way out opens another screen.
class SelectInventarioScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    explicit SelectInventarioScreen(Factura factura, QWidget* parent = nullptr);

    using Tabs = std::vector<std::pair<QString, QList<Inventario>>>;

    // The tab of a product's category; "Sin categoría" for any other.
    static QString tabDe(const Inventario& fila);
    // "Todos" with every row, then the categories in the order their first
    // row comes (shipping charges left out), then "Sin categoría" when some
    // row has no listed category.
    static Tabs agrupar(const QList<Inventario>& filas);
    // The rows whose product name holds `texto` in any case, from its third
    // character on; every row before that.
    static QList<Inventario> filtrar(const QList<Inventario>& filas, const QString& texto);
    // A row's price in her country; a missing Mexican or Peruvian price
    // shows the Colombian one.
    static double precioDe(const Inventario& fila, const QString& pais);
    // Grid columns for a width: one per 220 points, from 2 to 6.
    static int columnasPara(int width);
    static bool esFlete(const Inventario& fila);

    QCoro::Task<> cargarInventarios();
    // Shows rows already read: the tabs, the search applied, the grid.
    void mostrarFilas(QList<Inventario> filas);
    void onSearchChanged();
    // A tap on a row of the current tab.
    QCoro::Task<> elegir(int row);
    void irAlBuscador();
    void volver();
    // Back (the arrow, Esc) opens the receipt rather than closing.
    bool handleBack() override {
        volver();
        return true;
    }

    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const Tabs& tabs() const { return m_tabs; }
    const QList<Inventario>& shownRows() const { return m_shown; }
    int currentTab() const;
    void setCurrentTab(int index);
    int columnas() const;

    QTabBar* tabBar() const { return m_tabBar; }
    QLineEdit* searchField() const { return m_search; }
    QListView* grid() const { return m_grid; }
    QAbstractButton* buscadorButton() const { return m_fab; }
    QLabel* emptyText() const { return m_emptyText; }
    QLabel* sinResultadosText() const { return m_sinResultados; }
    InventarioCeldaModel* model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void showState();
    void showTab();
    void showSinResultados();
    void updateGrid();

    Factura m_factura;
    QString m_pais;
    QList<Inventario> m_todos;
    QList<Inventario> m_shown;
    Tabs m_tabs;
    bool m_loading = true;
    bool m_cargaIniciada = false;
    std::optional<QString> m_error;

    QTabBar* m_tabBar = nullptr;
    ListStates* m_body = nullptr;
    QWidget* m_gridPage = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_grid = nullptr;
    InventarioCeldaModel* m_model = nullptr;
    InventarioCeldaDelegate* m_delegate = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_sinResultados = nullptr;
    Fab* m_fab = nullptr;
};
