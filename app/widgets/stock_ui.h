#pragma once

// Pieces the stock, product and order screens share: product pictures for
// painted rows (through the network image's disk cache), the painted
// product row of the stock list and the catalogue, the busy overlay with a
// text, the warning before stock goes in without cost lots, the order
// summary's figures, and the frame of the product and stock detail pages.

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "platform/file_opener.h"
#include "widgets/card.h"

class FormField;
class QAbstractButton;
class ModalOverlay;
class QAction;
class QGridLayout;
class QLabel;
class QListView;
class QMenu;
class QToolButton;
class QVBoxLayout;

// Pictures of painted rows, loaded once and kept; `ready` asks the views to repaint.
class StockImageCache : public QObject {
    Q_OBJECT
public:
    static StockImageCache& instance();
    // The picture, or null while it loads or when it failed.
    QPixmap pixmap(const QString& url);
Q_SIGNALS:
    void ready();

private:
    QHash<QString, QPixmap> m_pixmaps;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
};

// The row of a product in a painted list or grid. The model gives, per row:
// DisplayRole the name, and the roles below.
class ProductoRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Roles {
        FotoRole = Qt::UserRole + 10,   // picture address ("" none)
        PrecioRole,                     // double
        CantidadRole,                   // qint64, or invalid to leave the pill out
        SinStockRole,                   // bool: half opacity under the "Sin stock" banner
        OcultoRole,                     // bool: drawn as nothing
        DetalleRole,                    // second line (category / subcategory), optional
        LoadingRole = Qt::UserRole + 1  // PagedListModel's trailing row
    };
    explicit ProductoRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void setGrid(bool grid) { m_grid = grid; }
    void setCellSize(QSize size) { m_cell = size; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_grid = false;
    QSize m_cell{200, 235};
};

// A painted list or grid of products: hover and a pointing hand, scrolled
// by the pixel, no frame, laid out again as it is resized, and repainted as
// the pictures arrive.
void prepararListaProductos(QListView* list);

// A centred spinner with a text over a page; it lets the clicks through.
class BusyNote : public QWidget {
    Q_OBJECT
public:
    explicit BusyNote(QWidget* page);
    void setText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_label;
};

// The "¡Aviso!" before stock is added without cost lots, unless she asked
// not to see it again (the preference "showAsociarOrdenDialog"): true to go
// on (no notice, or "Continuar"), false for "Regresar" or a closed notice.
QCoro::Task<bool> avisarAsociarOrden(QWidget* parent);

// The detail pages' two columns, on a page that scrolls below `layout`'s
// other rows: the grid they are placed in.
QGridLayout* columnasDeDetalle(QVBoxLayout* layout, int horizontalSpacing, int verticalSpacing);
// Side by side (5 to 7) when `wide`, else the left one over the right one.
void colocarColumnas(QGridLayout* columns, QWidget* left, QWidget* right, bool wide);

// A card whose "Descripción" button shows or hides the text under it.
struct DescripcionCard {
    Card* card;
    QToolButton* toggle;
    QLabel* text;
};
DescripcionCard descripcionCard(const QString& text);

// A figure of the order cards and summary: its label over its value, centred.
QWidget* cifra(const QString& label, QWidget* valor);

// A menu's "Eliminar", drawn in the theme's error colour.
QAction* accionEliminar(QMenu* menu);
