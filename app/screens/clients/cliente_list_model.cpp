/*
 * Supplies the rows, the card painting and the surrounding widgets of the client lists.
 * ClienteListModel turns each Cliente into roles, and ClienteCardDelegate reads those roles back
 * to draw a card, so the two share nothing but the role numbers. clienteListBody builds a
 * three-page stack whose page order showClienteListPage relies on when it picks failure, empty or
 * list. The search helper runs the caller's filter on each text change, and the add button is laid
 * over the same grid cell as the stack.
 */
#include <QScrollBar>
#include "screens/clients/cliente_list_model.h"

#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <QLineEdit>
#include <QPointer>
#include "platform/app_context.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/clock.h"
#include "widgets/no_connection_widget.h"
#include "widgets/room_under_rows.h"
#include "widgets/theme.h"

// The current local month is read once, here, and CumpleMesRole compares against it from then on.
// A model kept alive past the end of a month goes on marking the birthdays of the month it was
// built in.
ClienteListModel::ClienteListModel(QObject* parent)
    : PagedListModel<Cliente>([](const Cliente& c) { return nombreCompleto(c); }, {}, parent),
      m_month(AppContext::instance().clock().now().toLocalTime().date().month()) {}

// A missing part counts as empty and the trim takes away the joining space, so a client with just
// a surname "López" gives "López", not " López".
QString ClienteListModel::nombreCompleto(const Cliente& c) {
    const QString full = (c.nombres.value_or(QString()) + QLatin1Char(' ') + c.apellidos.value_or(QString())).trimmed();
    return full.isEmpty() ? QStringLiteral("Sin nombre") : full;
}

namespace {
// The finder starts at 0, so the next boundary is the end of the first visible character, which
// may span several QChars, such as a letter followed by a combining accent. For an empty word the
// finder may answer -1, and the word's own size is used instead.
QString firstGrapheme(const QString& word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end < 0 ? word.size() : end);
}
}  // namespace

// Builds on the raw name fields and not on nombreCompleto, otherwise a nameless client would get
// initials from "Sin nombre". "Ana María López" splits into three words and gives "AL"; "Ana"
// alone gives "A".
QString ClienteListModel::initialsFor(const Cliente& c) {
    const QString full = (c.nombres.value_or(QString()) + QLatin1Char(' ') + c.apellidos.value_or(QString())).trimmed();
    if (full.isEmpty()) return QStringLiteral("?");
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = full.split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString initials = firstGrapheme(parts.first()).toUpper();
    if (parts.size() >= 2) initials += firstGrapheme(parts.last()).toUpper();
    initials = initials.trimmed();
    if (initials.isEmpty()) return QStringLiteral("?");
    // Upper-casing can lengthen a letter ("ß" becomes "SS"), so two words may yield more than two
    // characters here; the cut keeps the text within the tile.
    return initials.left(2);
}

QVariant ClienteListModel::data(const QModelIndex& index, int role) const {
    // The base class answers its own roles, which are numbered below InitialsRole, and any row
    // that is not an item. This test has to come before at(), which is asked for item rows only.
    if (role < InitialsRole || !index.isValid() || !isItemRow(index.row()))
        return PagedListModel<Cliente>::data(index, role);
    const Cliente& c = at(index.row());
    switch (role) {
        case InitialsRole:
            return initialsFor(c);
        case CelularRole:
            return c.celular.value_or(QString()).trimmed();
        case CiudadRole:
            return c.ciudad.value_or(QString()).trimmed();
        case CumpleMesRole:
            // Compares the month of the date as stored, with no conversion to local time, and
            // ignores the year. A missing or invalid birthday gives false, so no gift mark is
            // drawn.
            return c.cumple && c.cumple->isValid() && c.cumple->date().month() == m_month;
        default:
            return {};
    }
}

// Everything is placed relative to r, the card's rectangle, so moving r during a swipe carries the
// tile, the texts and the icons along. In a 76-pixel row the 4-pixel insets leave a 68-pixel card
// and 8 pixels between neighbours.
void ClienteCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(ClienteListModel::LoadingRowRole).toBool()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect r = option.rect.adjusted(12, 4, -12, -4);
    // The red layer is drawn at the resting place before r is translated; the card is then painted
    // over it, uncovering only the strip it has slid away from.
    if (index.row() == m_dragRow && m_offset != 0) {
        // The swipe's red background with the delete mark, under the card.
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::error());
        painter->drawRoundedRect(r, 12, 12);
        const QPixmap bin = Theme::iconPixmap(QStringLiteral("delete"), Qt::white, 24);
        painter->drawPixmap(r.right() - 40, r.center().y() - 12, bin);
        r.translate(m_offset, 0);
    }
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool focus = option.state & QStyle::State_HasFocus;
    painter->setPen(QPen(focus ? Theme::purple() : Theme::pinkBorder(), focus ? 2 : 1));
    painter->setBrush(hover ? Theme::lightPink() : QColor(Qt::white));
    painter->drawRoundedRect(r, 12, 12);

    // Initials tile, 44 × 44.
    const QRect tile(r.left() + 12, r.center().y() - 22, 44, 44);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::initialsTile());
    painter->drawRoundedRect(tile, 10, 10);
    QFont tileFont = Theme::font(13, QFont::DemiBold);
    painter->setFont(tileFont);
    painter->setPen(Qt::white);
    painter->drawText(tile, Qt::AlignCenter, index.data(ClienteListModel::InitialsRole).toString());

    const QPixmap arrow = Theme::iconPixmap(QStringLiteral("arrow_forward_ios"), Theme::iconGrey(), 16);
    // `right` is the left edge of the leftmost mark drawn so far. The gift takes 30 more pixels,
    // 22 for its icon and 8 of gap, and the texts stop 8 pixels before whatever `right` ends up
    // as.
    int right = r.right() - 12 - 16;
    painter->drawPixmap(right, r.center().y() - 8, arrow);
    if (index.data(ClienteListModel::CumpleMesRole).toBool()) {
        right -= 30;
        painter->drawPixmap(right, r.center().y() - 11,
                            Theme::iconPixmap(QStringLiteral("card_giftcard"), Theme::primary(), 22));
    }

    const int left = tile.right() + 14;
    // In a row 400 wide starting at 0, the card spans 12 to 387, the arrow starts at 359 and the
    // text at 81, which leaves 270 pixels for the text, or 240 with the gift mark.
    const int width = right - 8 - left;
    const QString name = index.data(Qt::DisplayRole).toString();
    QStringList lines;
    for (int role : {int(ClienteListModel::CelularRole), int(ClienteListModel::CiudadRole)}) {
        const QString v = index.data(role).toString();
        if (!v.isEmpty()) lines << v;
    }
    const QFont nameFont = Theme::font(11, QFont::DemiBold);
    const QFont smallFont = Theme::font(9);
    const QFontMetrics nfm(nameFont), sfm(smallFont);
    // The height counts just the lines that exist, so a client without phone or city has the name
    // centred on the card instead of sitting above a gap.
    const int total = nfm.height() + int(lines.size()) * sfm.height();
    int y = r.center().y() - total / 2;
    painter->setFont(nameFont);
    painter->setPen(Theme::text());
    painter->drawText(QRect(left, y, width, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nfm.elidedText(name, Qt::ElideRight, width));
    y += nfm.height();
    painter->setFont(smallFont);
    painter->setPen(Theme::mutedText());
    for (const QString& line : lines) {
        painter->drawText(QRect(left, y, width, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          sfm.elidedText(line, Qt::ElideRight, width));
        y += sfm.height();
    }
    painter->restore();
}

QSize ClienteCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(ClienteListModel::LoadingRowRole).toBool()) return QSize(option.rect.width(), 48);
    return QSize(option.rect.width(), kRowHeight);
}

ClienteCardList::ClienteCardList(QWidget* parent) : QListView(parent) {
    setMouseTracking(true);  // the hover tint
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the cards take the view's width
}

// The base call comes first because it sets the scroll bar's range from the contents, which the
// extra room then has to extend. A list with no model or no rows passes a height of 0.
void ClienteCardList::updateGeometries() {
    QListView::updateGeometries();
    keepRoomUnderLastRow(this, model() && model()->rowCount() > 0 ? contentsSize().height() : 0, kRoomUnderLastRow);
}

// The page order is a contract with showClienteListPage: 0 failure, 1 empty, 2 list. The stack
// becomes the parent of `list`, and the empty text's object name is how that function finds the
// label again.
QStackedWidget* clienteListBody(QGridLayout* grid, QListView* list) {
    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(QStringLiteral(":/images/placeholders/clientes.svg"))
                           .scaled(250, 250, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(picture);
    auto* emptyText = new QLabel(QStringLiteral("No hay clientes registrados"));
    emptyText->setObjectName(QStringLiteral("clienteEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    Theme::setRole(emptyText, "hint");
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();

    auto* body = new QStackedWidget;
    body->addWidget(new NoConnectionWidget);
    body->addWidget(empty);
    body->addWidget(list);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(body, 0, 0);
    return body;
}

// The tests run in order of weight: an error hides even rows already loaded, and rows or a running
// load keep the list page, so the empty notice appears only once a load has ended with nothing.
void showClienteListPage(QStackedWidget* body, const PagedListLoader<Cliente>& loader, bool loading, bool searching) {
    if (loader.error()) {
        if (auto* page = qobject_cast<NoConnectionWidget*>(body->widget(0)))
            page->setIlegible(loader.errorUnreadable());
        body->setCurrentIndex(0);
    } else if (!loader.isEmpty() || loading) {
        body->setCurrentIndex(2);
    } else {
        if (auto* text = body->findChild<QLabel*>(QStringLiteral("clienteEmptyText")))
            text->setText(searching ? QStringLiteral("Sin resultados") : QStringLiteral("No hay clientes registrados"));
        body->setCurrentIndex(1);
    }
}

QLineEdit* clienteSearchField(const QString& objectName, const QString& placeholder, QAction*& spinner) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    spinner = field->addAction(Theme::icon(QStringLiteral("hourglass_empty"), Theme::iconGrey(), 20),
                               QLineEdit::TrailingPosition);
    spinner->setVisible(false);
    return field;
}

// `typing` is held by reference and written after the filter has finished, so it must live as long
// as `screen`; a member of the screen fits. The connection ends with `screen`, its context object.
void filtrarAlEscribir(QWidget* screen, QLineEdit* field, bool& typing, std::function<void()> show,
                       std::function<QCoro::Task<>(QString)> filtrar) {
    QObject::connect(field, &QLineEdit::textChanged, screen, [screen, &typing, show, filtrar](const QString& text) {
        typing = true;
        show();
        // The coroutine lambda captures nothing and takes all it needs as parameters. Parameters
        // are copied into the coroutine's frame, while captures would die with the temporary
        // lambda at the end of this statement, before the first await resumes.
        runAction(screen, QString(),
                  [](QPointer<QWidget> self, bool* typing, std::function<void()> show,
                     std::function<QCoro::Task<>(QString)> filtrar, QString t) -> QCoro::Task<> {
                      auto filtering = filtrar(std::move(t));
                      co_await std::move(filtering);
                      // Must come before `typing` is touched: once the screen is gone, the pointer
                      // leads to freed memory.
                      if (!ScreenGuard::isShown(self)) co_return;
                      *typing = false;
                      show();
                  }(QPointer<QWidget>(screen), &typing, show, filtrar, text));
    });
}

// Call it after clienteListBody. Both go into cell 0, 0, and the widget added later lies on top,
// so the button floats over the list.
QPushButton* addClienteButton(QGridLayout* grid, const QString& objectName, const QString& tooltip, const QString& icon,
                              int iconSize) {
    auto* add = new QPushButton;
    add->setObjectName(objectName);
    add->setToolTip(tooltip);
    add->setAccessibleName(tooltip);
    add->setIcon(Theme::icon(icon, Qt::white, iconSize));
    add->setIconSize(QSize(iconSize, iconSize));
    add->setFixedSize(56, 56);
    // Ringed by the theme while it holds the keyboard focus; a click leaves
    // the focus where it was.
    add->setProperty("fab", true);
    add->setFocusPolicy(Qt::TabFocus);
    Theme::setVariant(add, QStringLiteral("filled"));
    // Half of the 56-pixel side as radius makes the button a circle.
    add->setStyleSheet(QStringLiteral("border-radius: 28px; padding: 0;"));
    // The holder exists for its margins: they keep the button 24 pixels from the right and bottom
    // edges, a distance kRoomUnderLastRow counts on.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 24, 24);
    holderLayout->addWidget(add);
    grid->addWidget(holder, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    return add;
}
