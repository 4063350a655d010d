/*
 * Lists pending instalments as cards grouped under day headings and opens the chosen one in an
 * editor. _cargarAbonos() fetches the entries, _procesarAbonos() sorts them into m_abonos and
 * records their positions per heading in m_grupos, and render() flattens the groups into model
 * rows. A row holds a heading with entry -1, or an index into m_abonos, which model and delegate
 * look up through the screen. Rows and vector must therefore change together, without a wait in
 * between. m_generation lets a newer load overrule an older one that is still waiting.
 */
#include "screens/cartera/abonos_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/card_list_view.h"
#include "widgets/estado_chip.h"
#include "widgets/list_states.h"
#include "widgets/next_page_watch.h"
#include "widgets/no_connection_widget.h"
#include "widgets/row_card.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

// Widest card in pixels; the headings use it too, so both share a left edge.
constexpr int kAbonoCardMaxWidth = 900;

// The day headings take no selection: the arrows and Enter pass over them
// to the entries. An entry is read aloud by its client and amount.
class AbonosListModel : public PagedListModel<AbonoFila> {
public:
    // The screen hands over complete row lists, so the model is told that no further rows are
    // coming.
    AbonosListModel(const AbonosScreen* screen, QObject* parent)
        : PagedListModel<AbonoFila>([](const AbonoFila& f) { return f.encabezado; }, {}, parent), m_screen(screen) {
        setHasMore(false);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::ToolTipRole) return {};
        // The index is only good while the rows match the screen's vector; at() throws on one past
        // the end instead of reading stray memory.
        if (role == Qt::AccessibleTextRole && isItemRow(index.row()) && at(index.row()).entry >= 0) {
            const AbonoPendiente& entry = m_screen->abonos().at(size_t(at(index.row()).entry));
            return AbonosScreen::nombreCliente(entry.factura) + QStringLiteral(", ") +
                   Utils::formatCurrency(double(entry.abono.valor));
        }
        return PagedListModel::data(index, role);
    }
    // Leaves out Qt::ItemIsSelectable for headings, yet keeps them enabled so that they are not
    // treated as disabled rows.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (isItemRow(index.row()) && at(index.row()).entry < 0) return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        return PagedListModel::flags(index);
    }

private:
    // Not owned: the screen is also the model's parent object.
    const AbonosScreen* m_screen;
};

// Draws headings and entries itself, taking the kind of row from the model and the instalment from
// the screen. The heights in sizeHint() and the offsets in paint() belong together: an entry of
// 118 gives a card rectangle of 108, and the lowest text ends 102 below the card's top.
class AbonoPendienteDelegate : public QStyledItemDelegate {
public:
    AbonoPendienteDelegate(const AbonosScreen* screen, const AbonosListModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_screen(screen), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (!m_model->isItemRow(index.row())) return QSize(0, 48);
        if (m_model->at(index.row()).entry < 0) return QSize(0, 40);
        return QSize(0, 118);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!m_model->isItemRow(index.row())) return;  // the view's spinner sits there
        const AbonoFila& fila = m_model->at(index.row());
        const QRect r = option.rect;
        if (fila.entry < 0) {
            // The painter is shared with the rows drawn after this one, so pen, brush and font
            // have to be put back by the matching restore().
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::primary());
            // Follows the card's left edge. At a row width of 1200 it is (1200 - 900) / 2 = 150;
            // at 600 the half is negative and the margin of 16 wins, just as a card of 568 is
            // centred with 16 at either side.
            const int izquierda = r.left() + std::max(16, (r.width() - kAbonoCardMaxWidth) / 2);
            p->drawEllipse(QPointF(izquierda + 8, r.center().y() + 4), 4, 4);
            p->setPen(Theme::brandDark());
            p->setFont(Theme::font(11, QFont::DemiBold));
            // The width takes off both margins and the 20 used by the dot, so at 1200 the text
            // runs from 170 to 1050, the card's right edge.
            p->drawText(QRect(izquierda + 20, r.top() + 8, r.width() - 2 * (izquierda - r.left()) - 20, r.height() - 8),
                        Qt::AlignLeft | Qt::AlignVCenter, fila.encabezado);
            p->restore();
            return;
        }
        const AbonoPendiente& entry = m_screen->abonos().at(size_t(fila.entry));
        // On a wide window the card keeps a readable width, centred.
        const int ancho = std::min(r.width() - 32, kAbonoCardMaxWidth);
        // Five pixels are left free above and below, which makes a gap of ten between neighbouring
        // cards. What follows is placed relative to the returned rectangle.
        const QRectF card = RowCard::paint(
            p, option, QRect(r.left() + (r.width() - ancho) / 2, r.top() + 5, ancho, r.height() - 10), 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);

        const QString nombre = AbonosScreen::nombreCliente(entry.factura);
        const QRectF tile(card.left() + 14, card.top() + 14, 42, 42);
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 10, 10);
        p->fillPath(tilePath, Theme::lightPink());
        p->setPen(Theme::brandDark());
        p->setFont(Theme::font(12, QFont::Bold));
        p->drawText(tile, Qt::AlignCenter, AbonosScreen::_initialsFromName(nombre));

        const qreal left = tile.right() + 12;
        // Keeps 34 pixels for the arrow, which is 16 wide and starts 28 before the card's edge, so
        // text ends 6 before it.
        const qreal right = card.right() - 34;
        // The state chip at the right of the name.
        const QString estado = entry.abono.estado.isEmpty() ? QStringLiteral("pendiente") : entry.abono.estado;
        const EstadoChip::Style style = EstadoChip::_stateStyle(estado);
        p->setFont(Theme::font(9, QFont::DemiBold));
        // Measured with the font set just above; changing the font afterwards would make the chip
        // too tight or too wide. A text of 60 gives a chip of 80, ten on either side.
        const int chipWidth = p->fontMetrics().horizontalAdvance(estado) + 20;
        const QRectF chip(right - chipWidth, card.top() + 14, chipWidth, 22);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip, 11, 11);
        QColor fondo = style.color;
        fondo.setAlpha(40);
        p->fillPath(chipPath, fondo);
        p->setPen(Theme::pillText());
        p->drawText(chip, Qt::AlignCenter, estado);

        p->setFont(Theme::font(11, QFont::DemiBold));
        p->setPen(Theme::text());
        // The name gets what the chip leaves, less a gap of 8, so the chip must be laid out first.
        // A longer name is cut with an ellipsis.
        const QRectF nombreRect(left, card.top() + 12, chip.left() - left - 8, 24);
        p->drawText(nombreRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(Theme::displayable(nombre), Qt::ElideRight, int(nombreRect.width())));
        const QString numero = entry.factura.numero.trimmed();
        p->setFont(Theme::font(9));
        p->setPen(Theme::mutedText());
        // Without a number the line stays blank; the offsets below are fixed, so the rest of the
        // card does not move up.
        if (!numero.isEmpty())
            p->drawText(QRectF(left, card.top() + 36, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Recibo #") + numero);
        // Two equal columns, amount at the left and date at the right, with the captions 16 pixels
        // above their values.
        const qreal columna = (right - left) / 2;
        const qreal y = card.top() + 62;
        p->drawText(QRectF(left, y, columna, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Valor"));
        p->drawText(QRectF(left + columna, y, columna, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Fecha"));
        p->setFont(Theme::font(11, QFont::DemiBold));
        p->setPen(Theme::text());
        p->drawText(QRectF(left, y + 16, columna, 24), Qt::AlignLeft | Qt::AlignVCenter,
                    Utils::formatCurrency(double(entry.abono.valor)));
        // An entry without a valid date shows the same words as the heading it is grouped under.
        const QString fecha = entry.abono.fecha.isValid()
                                  ? models::calendarDate(entry.abono.fecha).toString(QStringLiteral("dd/MM/yyyy"))
                                  : QStringLiteral("Sin fecha");
        p->drawText(QRectF(left + columna, y + 16, columna, 24), Qt::AlignLeft | Qt::AlignVCenter, fecha);
        p->drawPixmap(QPointF(card.right() - 28, card.center().y() - 8).toPoint(),
                      Theme::iconPixmap(QStringLiteral("arrow_forward_ios"), Theme::purple(), 16));
        p->restore();
    }

private:
    const AbonosScreen* m_screen;
    const AbonosListModel* m_model;
};

}  // namespace

AbonosScreen::AbonosScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AbonosScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Abonos Pendientes"), AppBar::Leading::None);
    auto* home = AppBar::iconButton(QStringLiteral("home"), QStringLiteral("Inicio"), Theme::brandDark());
    home->setObjectName(QStringLiteral("abonosHome"));
    // Position 0 puts the button before the title. The cast is unchecked and relies on the bar's
    // layout being a box layout.
    static_cast<QBoxLayout*>(bar->layout())->insertWidget(0, home);
    connect(home, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
    });
    QToolButton* stats = bar->addAction(QStringLiteral("pie_chart"), QStringLiteral("Estadísticas de Cartera"));
    stats->setObjectName(QStringLiteral("abonosEstadisticas"));
    connect(stats, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(ScreenRegistry::create(QStringLiteral("EstadisticasCarteraScreen")));
    });
    layout->addWidget(bar);

    // The typed local goes to the delegate, which needs the model to tell the kinds of row apart.
    auto* model = new AbonosListModel(this, this);
    m_model = model;
    m_list = new CardListView;
    m_list->setObjectName(QStringLiteral("abonosList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AbonoPendienteDelegate(this, model, m_list));
    // A heading has entry -1 and is ignored here, so opening one has no effect.
    connect(m_list, &CardListView::opened, this, [this](int row) {
        if (m_model->isItemRow(row) && m_model->at(row).entry >= 0)
            runAction(this, QString(), abrir(m_model->at(row).entry));
    });
    // The pages are counted over rows already read, so only her scrolling moves them on.
    new NextPageWatch(
        m_list, NextPageAt::pixelsBeforeEnd(200).onlyWhenScrolled(),
        [this] { return !m_loadingMore && m_hasMore && !m_abonos.empty(); },
        [this] { runAction(this, QString(), _cargarMasAbonos()); }, this);

    m_body = new ListStates(m_list, QStringLiteral("No hay cobros por realizar"));
    m_body->emptyLabel()->setObjectName(QStringLiteral("abonosVacio"));
    Theme::setRole(m_body->emptyLabel(), "faint");
    m_body->setEmptyPicture(QPixmap(QStringLiteral(":/images/placeholders/abonos.png"))
                                .scaled(250, 250, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    connect(m_body, &ListStates::retryRequested, this, [this] {
        // Set before render() so that the loading page replaces the error at once, instead of when
        // the answer arrives.
        m_loading = true;
        render();
        runAction(this, QString(), _cargarAbonos());
    });
    layout->addWidget(m_body, 1);

    render();
    // Queued, so the load starts from the event loop after the constructor has returned. With this
    // as the context, the call is dropped if the screen is deleted first.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QString(), _cargarAbonos()); }, Qt::QueuedConnection);
}

QListView* AbonosScreen::list() const { return m_list; }

// Takes the first two words: "ana maría lópez" gives "AM", "ana" gives "A", and a blank name gives
// "?".
QString AbonosScreen::_initialsFromName(const QString& name) {
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const auto first = [](const QString& word) {
        // Cuts at a grapheme boundary, so a letter with a combining accent or a character made of
        // several code units stays whole.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = finder.toNextBoundary();
        return word.left(end > 0 ? end : 1).toUpper();
    };
    if (words.isEmpty()) return QStringLiteral("?");
    if (words.size() == 1) return first(words[0]);
    return first(words[0]) + first(words[1]);
}

// The Spanish locale is fixed, whatever the system's language. The text is also the grouping key
// in _procesarAbonos(), so it has to contain the full date: without the year, equal days of
// different years could merge.
QString AbonosScreen::encabezado(const QDateTime& fecha) {
    return QLocale(QLocale::Spanish).toString(models::calendarDate(fecha), QStringLiteral("dddd, d MMMM yyyy"));
}

QString AbonosScreen::nombreCliente(const Factura& factura) {
    if (!factura.cliente) return QStringLiteral("Sin cliente");
    // The outer trim removes the joining space when one part is missing: "Ana" with no surname
    // gives "Ana". With both missing nothing is left and the fallback below applies.
    const QString nombre = (factura.cliente->nombres.value_or(QString()).trimmed() + QLatin1Char(' ') +
                            factura.cliente->apellidos.value_or(QString()).trimmed())
                               .trimmed();
    return nombre.isEmpty() ? QStringLiteral("Sin cliente") : nombre;
}

void AbonosScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        runAction(this, QString(), refrescar());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Loads the whole list and replaces the shown one. Starting it again is allowed at any moment, as
// the latest call wins.
QCoro::Task<> AbonosScreen::_cargarAbonos() {
    ScreenGuard guard(this);
    // If F5 is pressed during the first load, that load holds 1 while the member becomes 2, so its
    // answer is dropped after the wait. The guard is tested before the comparison, because
    // m_generation belongs to a screen that may be gone.
    const quint64 generation = ++m_generation;
    try {
        const Session::Lookup session = co_await Session::lookup();
        if (!guard || generation != m_generation) co_return;
        if (!session.token) {
            m_error = Session::kNoToken;
            m_loading = false;
            render();
            co_return;
        }
        // A shared counter, so it stays valid for both sides while the coroutine is suspended; it
        // is read after the service has finished.
        auto omitidas = std::make_shared<qint64>(0);
        auto cargar = m_service.getAbonosPendientes(*session.token, omitidas);
        std::vector<AbonoPendiente> entries = co_await std::move(cargar);
        if (!guard || generation != m_generation) co_return;
        if (*omitidas > 0)
            SnackBar::warning(this,
                              QString::number(*omitidas) +
                                  QStringLiteral(" recibos no se pudieron leer y sus abonos no aparecen aquí."),
                              6000);
        // The old entries are dropped after the answer is in, so a reload following an edit keeps
        // the list on screen meanwhile. There is no wait from here to render(), so the view cannot
        // paint rows whose entries are gone.
        m_abonos.clear();
        m_grupos.clear();
        m_page = 1;
        m_hasMore = true;
        m_loading = false;
        m_error.reset();
        if (entries.empty())
            m_hasMore = false;
        else
            _procesarAbonos(std::move(entries));
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "abonos pendientes:" << failureText(e);
        // An overtaken load also keeps its failure to itself; otherwise an old error could cover a
        // newer list.
        if (!guard || generation != m_generation) co_return;
        m_error = userMessage(e);
        m_body->failurePage()->setFallo(e);
        m_loading = false;
    }
    render();
}

// Unlike a plain reload it empties the list first, and renders before waiting so that no row
// refers to a removed entry.
QCoro::Task<> AbonosScreen::refrescar() {
    m_abonos.clear();
    m_grupos.clear();
    m_page = 1;
    m_hasMore = true;
    render();
    co_await _cargarAbonos();
}

void AbonosScreen::_procesarAbonos(std::vector<AbonoPendiente> entries) {
    // Oldest first; the stable sort keeps the service's order for equal times. Headings are
    // created as entries arrive, so this order also becomes the order of the groups.
    std::stable_sort(entries.begin(), entries.end(), [](const AbonoPendiente& a, const AbonoPendiente& b) {
        return models::wallClock(a.abono.fecha) < models::wallClock(b.abono.fecha);
    });
    // Starts with the ids already shown, so that adding a batch to an existing list does not
    // repeat them.
    std::set<qint64> vistos;
    for (const AbonoPendiente& shown : m_abonos)
        if (shown.abono.id) vistos.insert(*shown.abono.id);
    for (AbonoPendiente& entry : entries) {
        // Entries without an id are skipped, and so are repeated ones: ids 7, 7, 9 leave 7 and 9,
        // because the second insert reports that 7 was present.
        if (!entry.abono.id || !vistos.insert(*entry.abono.id).second) continue;
        const QString heading =
            entry.abono.fecha.isValid() ? encabezado(entry.abono.fecha) : QStringLiteral("Sin fecha");
        auto grupo = std::find_if(m_grupos.begin(), m_grupos.end(),
                                  [&heading](const QPair<QString, QList<int>>& g) { return g.first == heading; });
        if (grupo == m_grupos.end()) {
            m_grupos.append({heading, {}});
            // Looked up again because append() may move the list's storage and leave the old
            // iterator invalid.
            grupo = m_grupos.end() - 1;
        }
        // The size before push_back() is the position the entry is about to get: with three
        // entries stored it is 3. Swapping the two lines would shift the indices by one.
        grupo->second.append(int(m_abonos.size()));
        m_abonos.push_back(std::move(entry));
    }
}

QCoro::Task<> AbonosScreen::_cargarMasAbonos() {
    // Advances the page counter and fetches nothing. With entries for two and a half pages, m_page
    // goes from 1 to 2 to 3, and the next call finds no more and clears m_hasMore, which stops the
    // scroll watch.
    if (m_loadingMore || !m_hasMore) co_return;
    // The first load read every overdue instalment already: reading the
    // whole list again would add nothing, so the next page is counted only.
    if (m_abonos.empty())
        m_hasMore = false;
    else if (int(m_abonos.size()) > m_page * kPageSize)
        ++m_page;
    else
        m_hasMore = false;
    render();
}

QCoro::Task<> AbonosScreen::abrir(int entry) {
    // The index comes from a row, so it is checked against the present list before use.
    if (entry < 0 || entry >= int(m_abonos.size())) co_return;
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    // A reference into the vector, used before the wait and not after it, since a reload during
    // the editing may replace the contents. The instalment itself is copied.
    const AbonoPendiente& elegido = m_abonos[size_t(entry)];
    Abono abono = elegido.abono;
    // The editor's copy is given the id of the receipt it was listed with; the entry in the list
    // is left untouched.
    abono.factura = elegido.factura.id;
    auto editor = navigator->push(ScreenLinks::editAbono().create(elegido.factura, abono, QStringLiteral("abonos")));
    const QVariant result = co_await std::move(editor);
    if (!guard) co_return;
    // The type is tested as well, because QVariant would also convert numbers or texts to true.
    // Closing the editor without a saved change thus causes no reload.
    if (result.typeId() == QMetaType::Bool && result.toBool()) co_await _cargarAbonos();
}

void AbonosScreen::render() {
    m_body->setPageFor(m_loading, m_abonos.empty(), m_error.has_value());
    // Read before the rows are replaced, because the new list does not keep the view's current
    // index. The entry number is remembered rather than the row.
    const QModelIndex current = m_list->currentIndex();
    const int currentEntry =
        current.isValid() && m_model->isItemRow(current.row()) ? m_model->at(current.row()).entry : -1;
    QList<AbonoFila> filas;
    int focusRow = -1;
    for (const auto& [heading, indices] : std::as_const(m_grupos)) {
        filas.append({heading, -1});
        for (int i : indices) {
            filas.append({QString(), i});
            // The first entry row is the fallback and the remembered entry overrides it. With a
            // heading followed by entries 0 and 1, focusRow becomes 1, then 2 if entry 1 was
            // current. A list without entries leaves it at -1.
            if (i == currentEntry || focusRow < 0) focusRow = int(filas.size()) - 1;
        }
    }
    m_model->setItems(std::move(filas));
    if (focusRow >= 0) m_list->setCurrentIndex(m_model->index(focusRow, 0));
    // Takes the focus when no widget in the screen holds it, so a redraw does not pull it from a
    // button in use.
    if (m_body->page() == ListStates::Page::List && isVisible() && !focusWidget()) m_list->setFocus();
    Q_EMIT stateChanged();
}

// Makes the screen creatable by name, for callers that do not include its header.
[[maybe_unused]] const bool abonosScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("AbonosScreen"), [] { return new AbonosScreen; });
// The comma expression runs set() and then yields true, which lets a constant's initialiser
// install the link at program start.
[[maybe_unused]] const bool abonosScreenLinked = (ScreenLinks::abonos().set([] { return new AbonosScreen; }), true);
