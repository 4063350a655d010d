#pragma once

#include <QCoroTask>
#include <QDate>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

class QAction;
class QGridLayout;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

#include "models/cliente.h"
#include "widgets/paged_list_loader.h"
#include "widgets/paged_list_model.h"

// The client rows of the client list and the picker: the full name as the
// title, the phone and city under it, the initials tile and the birthday
// mark read through their own roles.
class ClienteListModel : public PagedListModel<Cliente> {
public:
    enum ClienteRoles { InitialsRole = SubtitleRole + 1, CelularRole, CiudadRole, CumpleMesRole };

    explicit ClienteListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    // "nombres apellidos" trimmed, or "Sin nombre".
    static QString nombreCompleto(const Cliente& c);
    // First grapheme of the first and of the last word, upper-cased; "?"
    // for no name. At most two characters.
    static QString initialsFor(const Cliente& c);

private:
    int m_month;
};

// What the client list and the picker share around their list: a stack of
// the failure notice (page 0), the empty notice with its picture (1) and
// `list` (2), in the first cell of `grid`; and the round add button in that
// cell's bottom right corner, with room between it and the window's corner.
QStackedWidget* clienteListBody(QGridLayout* grid, QListView* list);
// The body's page for the list as `loader` holds it: the failure notice
// after a failed load (saying whether the answer came but could not be
// read), the list while it has rows or `loading`, else the empty notice, which
// for a search that matched nothing says so rather than that she has no clients.
void showClienteListPage(QStackedWidget* body, const PagedListLoader<Cliente>& loader, bool loading, bool searching);
// The search field of both client lists; `spinner` is its trailing
// hourglass, hidden until a search runs.
QLineEdit* clienteSearchField(const QString& objectName, const QString& placeholder, QAction*& spinner);
// Filters the list as she types in `field`: `typing` holds from the key to
// the end of `filtrar` (the field's spinner shows, the list stays), and
// `show` redraws at both ends, the second only while `screen` is shown.
void filtrarAlEscribir(QWidget* screen, QLineEdit* field, bool& typing, std::function<void()> show,
                       std::function<QCoro::Task<>(QString)> filtrar);
QPushButton* addClienteButton(QGridLayout* grid, const QString& objectName, const QString& tooltip, const QString& icon,
                              int iconSize);

// A list of client cards, as wide as the view and scrolled by the pixel,
// that scrolls its last card clear of the round add button over its bottom
// right corner.
class ClienteCardList : public QListView {
public:
    static constexpr int kRoomUnderLastRow = 88;  // the button, 56, and its 24 from the edge
    explicit ClienteCardList(QWidget* parent = nullptr);

protected:
    void updateGeometries() override;
};

// Paints a client card: initials tile, name, phone and city, gift mark,
// forward arrow; the row being swiped slides with the drag.
class ClienteCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row dragged sideways and by how much (set by the list's swipe).
    void setDrag(const QModelIndex& index, int offset) {
        m_dragRow = index.isValid() ? index.row() : -1;
        m_offset = offset;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_dragRow = -1;
    int m_offset = 0;
};
