#pragma once

// Pieces the stock, product and order screens share: product pictures for
// painted rows (through the network image's disk cache), the painted
// product row of the stock list and the catalogue, the busy overlay with a
// text, the dialog that reports how opening a workbook went, the cards of
// the order screens with their list and the corner "add" button.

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
class QLabel;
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
    bool isGrid() const { return m_grid; }
    void setCellSize(QSize size) { m_cell = size; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_grid = false;
    QSize m_cell{200, 235};
};

// A centred spinner with a text over a page; it lets the clicks through.
class BusyNote : public QWidget {
    Q_OBJECT
public:
    explicit BusyNote(QWidget* page);
    void setText(const QString& text);
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_label;
};

// The texts of the five ways opening a workbook can end.
QString textoApertura(FileOpenOutcome outcome);
// The result dialog after a workbook was written (not waited for).
void mostrarResultadoApertura(QWidget* context, FileOpenOutcome outcome);

// The "¡Aviso!" before stock is added without cost lots: true to go on,
// false for "Regresar", none when it was closed otherwise. "No volver a
// mostrar" is kept in the preference "showAsociarOrdenDialog".
QCoro::Task<std::optional<bool>> mostrarAvisoAsociarOrden(QWidget* parent);

// A card that opens with a click, Enter or Space. With `onDelete`, a
// sideways drag to the left, Delete or the context menu's "Eliminar"
// deletes. Up and Down go to the card above and below; focus is drawn.
class TarjetaAccionable : public Card {
    Q_OBJECT
public:
    explicit TarjetaAccionable(QWidget* parent = nullptr);
    std::function<void()> onTap;
    std::function<void()> onDelete;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QPoint m_press;
};

// Cards in a scrolling column, over a spinner while they load and a text
// when there are none.
class ListaTarjetas : public QStackedWidget {
    Q_OBJECT
public:
    ListaTarjetas(const QString& vacio, QMargins margenes, int espacio, QWidget* parent = nullptr);
    // Replaces the cards (the old ones go) and shows the page that fits.
    void mostrar(bool cargando, const std::vector<QWidget*>& tarjetas);

private:
    QVBoxLayout* m_cards;
};

// A figure of the order cards and summary: its label over its value, centred.
QWidget* cifra(const QString& label, QWidget* valor);

// The round "add" button of a screen, kept in its bottom-right corner.
QToolButton* botonFlotante(QWidget* screen, const QString& objectName, const QString& tooltip, int iconSize = 30);

// A menu's "Eliminar", drawn in the theme's error colour.
QAction* accionEliminar(QMenu* menu);

// A date picker field that also opens from the keyboard: Space, F4 or Alt+Down.
void pickerConTeclado(FormField* picker);
