#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QLabel>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

class AppBar;

// The card lists of the agenda areas (tasks, prospects, companies and the
// prospect detail's tabs): one painted card per row, no widget per row.
// Each screen turns its records into AgendaRow values; `payload` indexes
// the screen's own list.
struct AgendaPill {
    QString text;
    QColor color;
    QString icon;  // Material name
};

struct AgendaLine {
    QString icon;  // Material name; empty: no icon
    QString text;
    QColor color;  // invalid: muted text
    bool bold = false;
};

struct AgendaRow {
    enum class Kind { Card, Heading, Loading };
    Kind kind = Kind::Card;
    QString badge;  // initials in a tile, or an icon name when badgeIsIcon
    bool badgeIsIcon = false;
    bool badgeFilled = false;  // initials white on the accent, as the client list draws them
    QString title;
    int titleLines = 1;
    std::optional<AgendaPill> pill;
    bool pillUnderTitle = false;
    std::vector<AgendaLine> lines;
    bool divider = false;  // a thin line above `lines`
    bool arrow = false;
    bool menu = false;  // a "more" button at the card's end that opens the row's menu
    int payload = -1;
    // The record's identity. Rows set again with the same keys in the same
    // order are updated in place (and the rows after them removed or
    // inserted), so an open row menu, the current row and the scroll
    // position survive a refresh or a further page that lands meanwhile.
    QString key;
};

class AgendaListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<AgendaRow> rows);
    // Whether two rows show the same record (or heading, or loading row).
    static bool sameRecord(const AgendaRow& a, const AgendaRow& b);
    const std::vector<AgendaRow>& rows() const { return m_rows; }
    const AgendaRow* rowAt(int row) const;
    // Every text the cards show, in order (tests and screenshots read it).
    QStringList texts() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<AgendaRow> m_rows;
};

class AgendaCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a row's "more" button sits within its rectangle.
    static QRect menuButtonRect(const QRect& rowRect);
};

// A list view over `model` painted with the cards. Its last card scrolls
// clear of the round add button over its bottom right corner.
class AgendaListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kRoomUnderLastRow = 88;  // the button, 56, and its margin
    explicit AgendaListView(AgendaListModel* model, QWidget* parent = nullptr);
    // Shows `rows` and, while a further page loads, a spinner row after them.
    void showRows(std::vector<AgendaRow> rows, bool loadingMore);

Q_SIGNALS:
    void rowActivated(int payload);

protected:
    // A click on a row's "more" button opens the row's context menu there.
    void mousePressEvent(QMouseEvent* event) override;
    void updateGeometries() override;

private:
    AgendaListModel* m_model;
};

// The app bar of an agenda list: its leading house replaces `screen` by
// home ("/home" where the navigator has that route).
AppBar* agendaHomeBar(QWidget* screen, const QString& title);

// The 250 x 250 picture of an empty list; an icon when the picture is not
// among the application's resources.
QLabel* agendaPlaceholder(const QString& assetPath, const QString& fallbackIcon);

namespace AgendaText {
// "nombres apellidos" with missing parts empty, trimmed.
QString nombreCompleto(const std::optional<QString>& nombres, const std::optional<QString>& apellidos);
// First letter upper-case, the rest lower-case.
QString capitalize(const QString& text);
// First grapheme of the first word and of the `second` word (or the last
// when lastWord), upper-cased; "?" when there is none.
QString initials(const QString& name, bool lastWord);
// `color`, darkened as little as needed for its text to read at 4.5:1 on `background`.
QColor readableInk(const QColor& color, const QColor& background);
// The contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b);
}  // namespace AgendaText
