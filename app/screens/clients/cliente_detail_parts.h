#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyle>
#include <exception>
#include <optional>
#include <vector>

#include "widgets/list_states.h"
#include "widgets/theme.h"

class QLabel;
class QListView;
class QObject;
class QPainter;
class QWidget;

// What the client detail's tabs share: the card each row is painted as, the
// status pill, the list view the cards live in and the empty-list notice.
// The rows are painted by delegates (no widget per row), so these are
// painting helpers rather than widgets.
namespace ClienteDetailParts {

// The theme's colours of the cards and pills, under the names the tabs use.
namespace Palette {
inline QColor green() { return Theme::paidGreen(); }  // paid, done, active
using Theme::pillText, Theme::cardBorder, Theme::resultPositive, Theme::resultNegative, Theme::resultNeutral;
}  // namespace Palette

struct StatusStyle {
    QString label;
    QColor color;
    QString icon;  // Material icon name
};

constexpr int kCardRadius = 12;
constexpr int kCardPadding = 14;
constexpr int kCardGap = 12;
constexpr int kPillHeight = 22;

// The card in `rect` (its bottom gap left out): white, rounded, a light pink
// border, a soft shadow and a thin pink strip along the left edge; tinted
// under the pointer, ringed in purple as the keyboard's current row (the
// item's `state`). Answers the content area inside the padding.
QRect paintCard(QPainter* painter, const QRect& rect, QStyle::State state, int radius = kCardRadius, bool strip = true);

QSize pillSize(const StatusStyle& style);
// The capsule: icon and label tinted by the status colour.
void paintPill(QPainter* painter, const QRect& rect, const StatusStyle& style);

// A small icon and a text, in `color`; answers the width used.
int paintIconText(QPainter* painter, QPoint topLeft, int lineHeight, const QString& icon, const QString& text,
                  const QColor& color, int maxWidth);

// The width a card row gets: the list's viewport (sizeHint's option often
// carries no width), at least 240.
int rowWidth(const QListView* view);

// A list view for painted cards: per-pixel scrolling, no selection, a
// pointer cursor and the page's own background.
void setUpCardList(QListView* view);

// A tab's body: the kit's list body (spinner, empty notice, the card list
// and the failure page) over a card list (see showTabPage).
struct TabBody {
    ListStates* stack = nullptr;
    QLabel* empty = nullptr;  // the empty notice's text
    QListView* list = nullptr;
};
TabBody makeTabBody(const QString& emptyIcon, const QString& listName);
enum TabPage {
    kLoadingPage = int(ListStates::Page::Loading),
    kErrorPage = int(ListStates::Page::Failure),
    kEmptyPage = int(ListStates::Page::Empty),
    kListPage = int(ListStates::Page::List)
};
struct TabLoad;
void showTabPage(ListStates* stack, const TabLoad& load, bool empty);

// The state of a tab's one load. A newer load makes an older answer stale;
// a failure keeps what a person may read of it.
struct TabLoad {
    bool loading = true;
    std::optional<QString> error;
    bool unreadable = false;  // the failure was an answer that could not be read
    quint64 generation = 0;

    quint64 start() {
        loading = true;
        error.reset();
        unreadable = false;
        return ++generation;
    }
    bool isCurrent(quint64 g) const { return g == generation; }
    void fail(const char* what, const std::exception& e);
};

// A tab's rows: its records, each under RecordRole, with `name` as the
// display and accessible text (read aloud when the keyboard reaches it).
template <typename T>
class RecordListModel : public QAbstractListModel {
public:
    enum Roles { RecordRole = Qt::UserRole + 1 };
    using Name = QString (*)(const T&);

    explicit RecordListModel(Name name, QObject* parent = nullptr) : QAbstractListModel(parent), m_name(name) {}

    void setRecords(std::vector<T> records) {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }
    const std::vector<T>& records() const { return m_records; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_records.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(m_records.size())) return {};
        const T& record = m_records[size_t(index.row())];
        if (role == RecordRole) return QVariant::fromValue(record);
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return m_name(record);
        return {};
    }

private:
    Name m_name;
    std::vector<T> m_records;
};

// The "+" button of a tab at its bottom right, 16 px from the edges.
QWidget* addFloatingButton(QWidget* tab, const QString& tooltip);
// Keeps the tab's floating button in its corner (call from resizeEvent).
void placeFloatingButton(QWidget* tab, QWidget* button);

}  // namespace ClienteDetailParts
