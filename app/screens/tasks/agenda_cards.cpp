/*
 * Paints the agenda's lists as cards drawn straight from AgendaRow values.
 * AgendaListView::showRows() adds a spinner row if asked and hands the rows to
 * AgendaListModel::setRows(), which changes as few rows as it can. The view then asks
 * AgendaCardDelegate for each row's height and for its painting. The delegate measures and paints
 * with the same pixel steps, so a change in one has to be made in the other. A press on a row's
 * menu button becomes a context menu event, and other activations of a card leave the view as the
 * row's payload. The remaining functions build the home bar, the empty list's picture and the
 * texts and colours.
 */
#include "screens/tasks/agenda_cards.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QToolButton>

#include "navigator.h"
#include "screens/common/screen_registry.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/loading_row.h"
#include "widgets/room_under_rows.h"
#include "widgets/theme.h"

namespace {
// Kept whole at the sides but halved above and below, so two neighbouring cards are 6 + 6 = 12
// pixels apart.
constexpr int kMargin = 12;   // around a card
constexpr int kPadding = 14;  // inside a card
// Side of the badge tile, and so the least content height of a card that has a badge.
constexpr int kBadge = 44;
constexpr int kAgendaLine = 22;
constexpr int kHeading = 38;
constexpr int kLoading = 48;

// Counts the lines a title may take, not those it does take, so a short title with titleLines 2
// still reserves 44 pixels. Zero or less counts as one line.
int titleHeight(const AgendaRow& row) { return 22 * std::max(1, row.titleLines); }

// Adds up the same steps by which paint() moves its y. A one-line title, a pill under it, a
// divider and two lines give 22 + 26 + 11 + 44 = 103.
int contentHeight(const AgendaRow& row) {
    int h = titleHeight(row);
    if (row.pill && row.pillUnderTitle) h += 26;
    if (row.divider && !row.lines.empty()) h += 11;
    h += kAgendaLine * int(row.lines.size());
    // The badge stands beside the text, so the taller of the two decides: a lone one-line title
    // needs 22, but 44 with a badge.
    return std::max(h, row.badge.isEmpty() ? 0 : kBadge);
}

// The 34 pixels around the text are the 27 before it (7 of edge, a 16 pixel icon, 4 of gap), the 6
// after it and 1 to spare. paintPill() relies on this split.
QSize pillSize(const AgendaPill& pill, const QFont& font) {
    const QFontMetrics fm(font);
    return QSize(fm.horizontalAdvance(pill.text) + 34, 22);
}

void paintPill(QPainter* p, const AgendaPill& pill, const QRect& r, const QFont& font) {
    QColor fill = pill.color;
    fill.setAlpha(38);
    // What the tint looks like over the white card, for the text's contrast.
    const double a = 38 / 255.0;
    // Blends each channel with white by hand, since contrast has to be measured on the opaque
    // colour that is seen. With a near 0.149, a channel at 0 shows as about 0.851 and one at 1
    // stays 1.
    const QColor shown = QColor::fromRgbF(float(1 - a + a * pill.color.redF()), float(1 - a + a * pill.color.greenF()),
                                          float(1 - a + a * pill.color.blueF()));
    const QColor ink = AgendaText::readableInk(pill.color, shown);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p->drawPixmap(r.left() + 7, r.top() + 3, Theme::iconPixmap(pill.icon, ink, 16));
    p->setFont(font);
    p->setPen(ink);
    p->drawText(r.adjusted(27, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, pill.text);
}
}  // namespace

// Compares both lists from the start and stops at the first difference. From A, B, C to A, B, D,
// E, the common part is 2: C is removed, A and B are overwritten, then D and E are inserted.
void AgendaListModel::setRows(std::vector<AgendaRow> rows) {
    // The records both lists begin with are updated in place and only the
    // rest is removed or inserted, so a refresh or a further page keeps the
    // current row, an open row menu and the scroll position.
    size_t common = 0;
    while (common < m_rows.size() && common < rows.size() && sameRecord(m_rows[common], rows[common])) ++common;
    // Nothing at the start can be kept, which includes either list being empty, so a plain reset
    // does. Below this point at least one row is shared.
    if (common == 0) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The old tail goes first, so that m_rows holds exactly the shared rows when they are
    // overwritten. The view has to hear of each change before and after it, hence the begin and
    // end pairs.
    if (m_rows.size() > common) {
        beginRemoveRows({}, int(common), int(m_rows.size()) - 1);
        m_rows.resize(common);
        endRemoveRows();
    }
    // Card heights may change with the texts: a layout change, not a reset.
    Q_EMIT layoutAboutToBeChanged();
    // Moves the contents out but leaves the size of rows as it was, so the comparison and the
    // offsets below still hold. Each shared row keeps its position, so no persistent index needs
    // to be changed.
    std::move(rows.begin(), rows.begin() + std::ptrdiff_t(common), m_rows.begin());
    Q_EMIT layoutChanged();
    if (rows.size() > common) {
        // The last index is inclusive: with 2 shared rows out of 4, rows 2 to 3 are announced.
        beginInsertRows({}, int(common), int(rows.size()) - 1);
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin() + std::ptrdiff_t(common)),
                      std::make_move_iterator(rows.end()));
        endInsertRows();
    }
}

// A card without a key matches nothing, not even an identical card, so a list that starts with
// such a card is reset at each setRows(). Two loading rows match each other.
bool AgendaListModel::sameRecord(const AgendaRow& a, const AgendaRow& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == AgendaRow::Kind::Card) return !a.key.isEmpty() && a.key == b.key;
    if (a.kind == AgendaRow::Kind::Heading) return a.title == b.title;
    return true;
}

// Gives nullptr out of range, which covers the row -1 of an invalid index, so callers can pass
// index.row() unchecked. The pointer goes into m_rows and must not be kept across a setRows().
const AgendaRow* AgendaListModel::rowAt(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[size_t(row)] : nullptr;
}

// Gives the texts uncut, whereas paint() shortens badges to two characters and ends long titles
// and lines with an ellipsis. Names of icons are left out, as they are not shown as text.
QStringList AgendaListModel::texts() const {
    QStringList out;
    for (const AgendaRow& r : m_rows) {
        if (!r.badge.isEmpty() && !r.badgeIsIcon) out << r.badge;
        if (!r.title.isEmpty()) out << r.title;
        if (r.pill) out << r.pill->text;
        for (const AgendaLine& l : r.lines) out << l.text;
    }
    return out;
}

// A flat list has no children, so a valid parent must answer 0.
int AgendaListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// The delegate reads the AgendaRow itself, so these roles serve other readers: the title for
// display and accessibility, the payload under UserRole.
QVariant AgendaListModel::data(const QModelIndex& index, int role) const {
    const AgendaRow* r = rowAt(index.row());
    if (!r) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r->title;
    if (role == Qt::UserRole) return r->payload;
    return {};
}

Qt::ItemFlags AgendaListModel::flags(const QModelIndex& index) const {
    const AgendaRow* r = rowAt(index.row());
    // Headings and the loading row are not stops for the keyboard's arrows.
    if (!r || r->kind != AgendaRow::Kind::Card) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Narrows one rectangle as it goes: the badge takes its left side, then the menu button and the
// arrow take its right side, and the texts get what is left. From there y runs downwards in the
// steps that contentHeight() adds up.
void AgendaCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const AgendaListModel*>(index.model());
    // The cast needs the model itself: through a proxy model it would fail, and the row would be
    // left unpainted and get height 0 in sizeHint().
    const AgendaRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row || row->kind == AgendaRow::Kind::Loading) return;  // the view's spinner sits there
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QFont base = Theme::font(10);
    if (row->kind == AgendaRow::Kind::Heading) {
        const QRect r = option.rect.adjusted(kMargin + 4, 0, -kMargin, 0);
        p->setPen(Qt::NoPen);
        p->setBrush(Theme::purple());
        p->drawEllipse(QPoint(r.left() + 4, r.center().y()), 4, 4);
        p->setFont(Theme::font(10.5, QFont::DemiBold));
        p->setPen(Theme::purpleText());
        p->drawText(r.adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, row->title);
        p->restore();
        return;
    }

    // Must stay the same inset as in menuButtonRect(), or the button would drift from its card.
    const QRect card = option.rect.adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);
    // The keyboard's current row is ringed, so a walk with the arrows shows where it is.
    const bool focused = option.state & QStyle::State_HasFocus;
    p->setPen(focused ? QPen(Theme::purple(), 2) : QPen(Theme::pinkBorder(), 1));
    p->setBrush((option.state & QStyle::State_MouseOver) ? Theme::lightPink() : QColor(Qt::white));
    // The half pixel puts a one pixel outline on pixel centres, which keeps its straight sides
    // sharp under antialiasing.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    QRect inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (!row->badge.isEmpty()) {
        const QRect tile(inner.left(), inner.top(), kBadge, kBadge);
        p->setPen(Qt::NoPen);
        p->setBrush(row->badgeFilled ? Theme::initialsTile() : Theme::lightPink());
        p->drawRoundedRect(tile, 10, 10);
        if (row->badgeFilled) {
            p->setFont(Theme::font(13, QFont::DemiBold));
            p->setPen(Qt::white);
            p->drawText(tile, Qt::AlignCenter, row->badge.left(2));
        } else if (row->badgeIsIcon) {
            p->drawPixmap(tile.center() - QPoint(12, 12), Theme::iconPixmap(row->badge, Theme::purple(), 24));
        } else {
            p->setFont(Theme::font(12, QFont::Bold));
            p->setPen(Theme::purpleText());
            p->drawText(tile, Qt::AlignCenter, row->badge.left(2));
        }
        inner.setLeft(tile.right() + 12);
    }
    if (row->menu) {
        // Takes the whole row's rectangle, not the card's, just as mousePressEvent() passes
        // visualRect(), so the button is hit where it is drawn.
        const QRect button = menuButtonRect(option.rect);
        if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::lightPink().darker(104));
            p->drawEllipse(button);
        }
        p->drawPixmap(button.center() - QPoint(11, 11),
                      Theme::iconPixmap(QStringLiteral("more_vert"), Theme::mutedText(), 22));
        inner.setRight(button.left() - 6);
    }
    // Measured from what the menu button left over, so a row with both shows the arrow to the left
    // of the button. The 26 pixels are the 20 of the icon and a gap of 6.
    if (row->arrow) {
        p->drawPixmap(inner.right() - 20, card.center().y() - 10,
                      Theme::iconPixmap(QStringLiteral("chevron_right"), Theme::iconGrey(), 20));
        inner.setRight(inner.right() - 26);
    }

    const QFont pillFont = Theme::font(8.5, QFont::DemiBold);
    int y = inner.top();
    QRect titleRect(inner.left(), y, inner.width(), titleHeight(*row));
    if (row->pill && !row->pillUnderTitle) {
        const QSize ps = pillSize(*row->pill, pillFont);
        paintPill(p, *row->pill, QRect(inner.right() - ps.width(), y, ps.width(), ps.height()), pillFont);
        // A pill beside the title narrows the title alone; the lines below keep the full width.
        titleRect.setRight(inner.right() - ps.width() - 8);
    }
    const QFont titleFont = Theme::font(11, QFont::DemiBold);
    p->setFont(titleFont);
    p->setPen(Theme::text());
    const QFontMetrics tfm(titleFont);
    if (row->titleLines <= 1) {
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop,
                    tfm.elidedText(Theme::displayable(row->title), Qt::ElideRight, titleRect.width()));
    } else {
        // Wrap, then cut the last allowed line with an ellipsis.
        QString rest = Theme::displayable(row->title);
        for (int i = 0; i < row->titleLines && !rest.isEmpty(); ++i) {
            const QRect lineRect(titleRect.left(), titleRect.top() + i * 22, titleRect.width(), 22);
            // Either the last allowed line is reached, where elidedText() cuts what does not fit,
            // or the whole rest fits and needs no further line.
            if (i == row->titleLines - 1 || tfm.horizontalAdvance(rest) <= titleRect.width()) {
                p->drawText(lineRect, Qt::AlignLeft | Qt::AlignTop,
                            tfm.elidedText(rest, Qt::ElideRight, lineRect.width()));
                break;
            }
            // Shortens the text until it fits but keeps at least one character, so each pass uses
            // up some text even when the card is very narrow.
            int cut = rest.size();
            while (cut > 1 && tfm.horizontalAdvance(rest.left(cut)) > titleRect.width()) --cut;
            // Steps back to the last space so that a word is not split. If "Llamar a Mar" is what
            // fits of "Llamar a Maria", the space at 8 leaves "Llamar a" here and "Maria" for the
            // next line. A word with no space before it is split where the width ends.
            const int space = rest.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0) cut = space;
            p->drawText(lineRect, Qt::AlignLeft | Qt::AlignTop, rest.left(cut));
            rest = rest.mid(cut).trimmed();
        }
    }
    // Moves on by the reserved height even if the title used fewer lines, as contentHeight() has
    // counted it.
    y += titleHeight(*row);
    if (row->pill && row->pillUnderTitle) {
        const QSize ps = pillSize(*row->pill, pillFont);
        paintPill(p, *row->pill, QRect(inner.left(), y + 2, ps.width(), ps.height()), pillFont);
        y += 26;
    }
    if (row->divider && !row->lines.empty()) {
        p->setPen(Theme::divider());
        p->drawLine(inner.left(), y + 5, inner.right(), y + 5);
        y += 11;
    }
    for (const AgendaLine& line : row->lines) {
        int x = inner.left();
        const QColor color = line.color.isValid() ? line.color : Theme::mutedText();
        // The 16 pixel icon sits 3 down, centred in the 22 of the line, and the text starts 6
        // pixels after it. Without an icon the text starts at the left edge.
        if (!line.icon.isEmpty()) {
            p->drawPixmap(x, y + 3,
                          Theme::iconPixmap(line.icon, line.color.isValid() ? line.color : Theme::grey(), 16));
            x += 22;
        }
        const QFont f = Theme::font(9.5, line.bold ? QFont::DemiBold : QFont::Normal);
        p->setFont(f);
        p->setPen(color);
        const QRect lr(x, y, inner.right() - x, kAgendaLine);
        p->drawText(lr, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(f).elidedText(Theme::displayable(line.text), Qt::ElideRight, lr.width()));
        y += kAgendaLine;
    }
    Q_UNUSED(base);
    p->restore();
}

// A card's height is its content, the padding above and below and the two half margins: 22 + 28 +
// 12 = 62 for a lone one-line title, 84 with a badge.
QSize AgendaCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const AgendaListModel*>(index.model());
    const AgendaRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row) return QSize(option.rect.width(), 0);
    if (row->kind == AgendaRow::Kind::Heading) return QSize(option.rect.width(), kHeading);
    if (row->kind == AgendaRow::Kind::Loading) return QSize(option.rect.width(), kLoading);
    return QSize(option.rect.width(), contentHeight(*row) + 2 * kPadding + kMargin);
}

// The 32 pixel square reaches 6 pixels into the right padding and 4 into the top one, so that the
// smaller icon within it looks level with the title.
QRect AgendaCardDelegate::menuButtonRect(const QRect& rowRect) {
    const QRect card = rowRect.adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);
    return QRect(card.right() - kPadding - 32 + 6, card.top() + kPadding - 4, 32, 32);
}

// Handles a left press on the menu button as if a context menu had been asked for there, so one
// handler can serve both ways. The row is made current first, so the handler can tell which row is
// meant. Any other press, also one beside the rows, goes to the base class.
void AgendaListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const AgendaRow* row = m_model->rowAt(index.row());
    if (row && row->menu && event->button() == Qt::LeftButton &&
        AgendaCardDelegate::menuButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        setCurrentIndex(index);
        const QPoint at = event->position().toPoint();
        // The event may live on the stack because sendEvent() delivers it before returning and
        // takes no ownership.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport(), &menu);
        return;
    }
    QListView::mousePressEvent(event);
}

// The view neither copies nor owns the model, so the model has to outlive its use here. The
// delegate belongs to the view.
AgendaListView::AgendaListView(AgendaListModel* model, QWidget* parent) : QListView(parent), m_model(model) {
    setModel(model);
    setItemDelegate(new AgendaCardDelegate(this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    // The cards take the view's width: a bar appearing or going must not
    // leave them a few pixels wider than the view, with a sideways bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sends the payload rather than the row number, since headings shift the rows against the
    // screen's own list.
    auto activate = [this](const QModelIndex& index) {
        const AgendaRow* row = m_model->rowAt(index.row());
        if (row && row->kind == AgendaRow::Kind::Card) Q_EMIT rowActivated(row->payload);
    };
    connect(this, &QListView::clicked, this, activate);
    connect(this, &QListView::activated, this, activate);
}

// The base class sets the scroll range from the rows alone, so the extra room has to be added
// after it, at each update. An empty list passes a height of 0.
void AgendaListView::updateGeometries() {
    QListView::updateGeometries();
    keepRoomUnderLastRow(this, m_model->rowCount() > 0 ? contentsSize().height() : 0, kRoomUnderLastRow);
}

// The spinner is an ordinary last row, so the next call without loadingMore removes it simply by
// not listing it. showLoadingRow() comes after setRows() because the row must exist by then.
void AgendaListView::showRows(std::vector<AgendaRow> rows, bool loadingMore) {
    if (loadingMore) {
        AgendaRow spinner;
        spinner.kind = AgendaRow::Kind::Loading;
        rows.push_back(spinner);
    }
    m_model->setRows(std::move(rows));
    if (loadingMore) showLoadingRow(this, m_model->rowCount() - 1);
}

AppBar* agendaHomeBar(QWidget* screen, const QString& title) {
    auto* bar = new AppBar(title);
    if (QToolButton* home = bar->leadingButton()) {
        home->setIcon(Theme::icon(QStringLiteral("home"), Theme::brandDark(), 24));
        home->setToolTip(QStringLiteral("Inicio"));
    }
    // The navigator is looked up at the press, not when the bar is built. With the screen as
    // context, the connection ends when the screen is destroyed.
    QObject::connect(bar, &AppBar::backRequested, screen, [screen] {
        Navigator* navigator = Navigator::of(screen);
        if (!navigator) return;
        if (navigator->hasRoute(QStringLiteral("/home")))
            navigator->pushReplacementNamed(QStringLiteral("/home"));
        else
            navigator->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")));
    });
    return bar;
}

// The path is taken from the resource root without a leading slash. Proportions are kept, so a 500
// x 250 picture becomes 250 x 125.
QLabel* agendaPlaceholder(const QString& assetPath, const QString& fallbackIcon) {
    const QPixmap picture(QStringLiteral(":/") + assetPath);
    if (picture.isNull()) return Theme::iconLabel(fallbackIcon, Theme::pinkBorder(), 160);
    auto* label = new QLabel;
    label->setPixmap(picture.scaled(250, 250, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

namespace AgendaText {

namespace {
// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye finds it. Black gives 0 and white 1.
double agendaLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

// The lighter colour goes on top, so the order of the arguments does not matter. White and black
// give 1.05 / 0.05 = 21, two equal colours 1.
double contrast(const QColor& a, const QColor& b) {
    const double la = agendaLuminance(a);
    const double lb = agendaLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Lowers the HSL lightness by 8 of 255 at a time and keeps hue and saturation, so the pill's
// colour stays recognisable. From 130 it tries 122, then 114, and it stops at 4.5:1 or at black.
// It does not lighten, which suits light backgrounds such as the pill's tint.
QColor readableInk(const QColor& color, const QColor& background) {
    QColor c = color.toHsl();
    int lightness = c.lightness();
    while (contrast(c, background) < 4.5 && lightness > 0) {
        lightness = std::max(0, lightness - 8);
        c.setHsl(c.hslHue(), c.hslSaturation(), lightness);
    }
    return c.toRgb();
}

QString nombreCompleto(const std::optional<QString>& nombres, const std::optional<QString>& apellidos) {
    return (nombres.value_or(QString()) + QLatin1Char(' ') + apellidos.value_or(QString())).trimmed();
}

QString capitalize(const QString& text) { return Utils::capitalize(text); }

// For "ana maría lópez" this gives "AL" with lastWord and "AM" without it; a single word gives one
// letter.
QString initials(const QString& name, bool lastWord) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("?");
    auto first = [](const QString& w) {
        // A letter with a separate combining accent, or an emoji of several code units, counts as
        // one grapheme and is not cut apart.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, w);
        const qsizetype end = finder.toNextBoundary();
        return (end > 0 ? w.left(end) : w.left(1)).toUpper();
    };
    QString out = first(words.first());
    if (words.size() >= 2) out += first(lastWord ? words.last() : words.at(1));
    return out.isEmpty() ? QStringLiteral("?") : out;
}

}  // namespace AgendaText
