/*
 * Lists a client's follow-up tasks as cards and lets the user add, edit and delete them. m_tareas
 * holds the loaded tasks; redraw() derives the visible ones from it, the switch and the deletions
 * under way, and gives them to the model. Each action changes that state first and then calls
 * redraw(). The delegate measures a card in sizeHint() and draws it in paint() with the same
 * helpers, so a change of layout has to be made in both. Actions carry a task's id instead of its
 * row, because rows shift while a dialog or form is open.
 */
#include "screens/clients/cliente_seguimiento_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "screens/tasks/tarea_reglas.h"
#include "models/json_read.h"
#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/http/service_exception.h"
#include "services/tarea_service.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/keyboard_delete.h"
#include "widgets/list_gestures.h"
#include "widgets/no_connection_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

using namespace ClienteDetailParts;

// --- Model ---------------------------------------------------------------

// --- Delegate ------------------------------------------------------------

namespace {

// Heights of the title line and of one meta or result row. sizeHint() adds them up and paint()
// steps by them.
constexpr int kSeguimientoLine = 22;
constexpr int kMeta = 20;

struct MetaItem {
    QString icon;
    QString text;
};

// The one source of the meta items and their order, for both measuring and painting.
std::vector<MetaItem> metaOf(const Tarea& t) {
    return {{QStringLiteral("calendar_today"), models::calendarDate(t.fecha).toString(QStringLiteral("dd/MM/yyyy"))},
            {QStringLiteral("label"), Utils::capitalize(t.tipo)},
            {QStringLiteral("category"), ClienteSeguimientoTab::categoriaLabel(t.categoria)}};
}

// The meta items wrap like words; answers the rows they take.
int metaRows(const Tarea& t, int width) {
    // Must be the font that paint() uses for the meta items, or the measured widths won't fit the
    // drawn ones.
    const QFontMetrics fm(Theme::font(9));
    int rows = 1;
    int x = 0;
    for (const MetaItem& m : metaOf(t)) {
        // Each item takes its text plus 18 before it and 14 after it. With a width of 200 and
        // texts of 60, 40 and 50, the items take 92, 72 and 82: two fit in 164, the third would
        // reach 246 and starts row 2.
        const int w = 18 + fm.horizontalAdvance(m.text) + 14;
        // The x > 0 test lets an item wider than the whole card stay on the row it starts, instead
        // of leaving an empty row above it.
        if (x > 0 && x + w > width) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    return rows;
}

// Height of the wrapped description with a gap of 6 above it, or 0 when there is none, so that no
// gap is left either. The 10000 only gives the text room to grow downwards.
int descripcionHeight(const Tarea& t, int width) {
    if (t.descripcion.isEmpty()) return 0;
    const QFontMetrics fm(Theme::font(10));
    return 6 + fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, t.descripcion).height();
}

// An absent result and an empty one count alike, so the result row is neither measured nor drawn.
bool tieneResultado(const Tarea& t) { return t.resultado && !t.resultado->isEmpty(); }

}  // namespace

// The delegate's parent has to be the list view, as the row width is taken from it.
QSize TareaCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth(qobject_cast<const QListView*>(parent()));
    const Tarea t = index.data(TareasModel::RecordRole).value<Tarea>();
    // The text width inside the card. The wrapped texts depend on it, so it has to follow the
    // padding that paintCard() leaves.
    const int inner = width - 2 * kCardPadding - 2;
    // Adds the blocks from top to bottom. With one meta row, no description and no result, that is
    // 22 + 6 + 20 + 1 = 49 plus the padding twice; a result adds 26.
    const int h = kCardPadding + kSeguimientoLine + 6 + metaRows(t, inner) * kMeta + descripcionHeight(t, inner) +
                  (tieneResultado(t) ? 6 + kMeta : 0) + kCardPadding + 1;
    return QSize(width, h + kCardGap);
}

void TareaCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Tarea t = index.data(TareasModel::RecordRole).value<Tarea>();
    // Leaves out the gap that sizeHint() added below the card, which keeps neighbouring cards
    // apart.
    QRect cardRect = option.rect.adjusted(0, 0, 0, -kCardGap);
    // While swiped, the red band shows behind the card.
    if (m_swipe && m_swipe->draggedIndex() == index && m_swipe->dragOffset() != 0) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::error());
        painter->drawRoundedRect(QRectF(cardRect).adjusted(1.5, 1.5, -1.5, -2.5), kCardRadius, kCardRadius);
        const QPixmap icon = Theme::iconPixmap(QStringLiteral("delete"), Qt::white, 24);
        // The icon goes on the side the drag uncovers: a negative offset moves the card left, so
        // it sits near the right edge. Being 24 wide, it starts 44 in from there to leave about 20
        // free, as on the left.
        const int x = m_swipe->dragOffset() < 0 ? cardRect.right() - 44 : cardRect.left() + 20;
        painter->drawPixmap(x, cardRect.center().y() - 12, icon);
        painter->restore();
        // From here on everything is laid out from the moved rectangle, so the card's content
        // travels with the drag while the band stays put.
        cardRect.translate(m_swipe->dragOffset(), 0);
    }
    const QRect c = paintCard(painter, cardRect, option.state);
    painter->save();
    const StatusStyle status = ClienteSeguimientoTab::estadoStyle(t.estado);
    const QSize pill = pillSize(status);
    painter->setFont(Theme::font(11, QFont::Bold));
    painter->setPen(Theme::purpleText());
    // The title gives up the pill's width and a gap of 8, and is elided to what remains, so a long
    // name never runs under the status.
    const QRect title(c.left(), c.top(), c.width() - pill.width() - 8, kSeguimientoLine);
    painter->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(painter->font()).elidedText(t.nombre, Qt::ElideRight, title.width()));
    // QRect::right() is left + width - 1, so the + 1 makes the pill end exactly on the content's
    // last pixel column.
    paintPill(painter,
              QRect(QPoint(c.right() - pill.width() + 1, c.top() + (kSeguimientoLine - pill.height()) / 2), pill),
              status);

    int y = c.top() + kSeguimientoLine + 6;
    int x = c.left();
    painter->setFont(Theme::font(9));
    const QFontMetrics fm(painter->font());
    for (const MetaItem& m : metaOf(t)) {
        const int w = 18 + fm.horizontalAdvance(m.text) + 14;
        if (x > c.left() && x + w > c.right()) {
            x = c.left();
            y += kMeta;
        }
        paintIconText(painter, QPoint(x, y), kMeta, m.icon, m.text, Theme::mutedText(), c.right() - x);
        x += w;
    }
    // y still points at the top of the last meta row; this moves it below that row.
    y += kMeta;

    if (!t.descripcion.isEmpty()) {
        painter->setFont(Theme::font(10));
        painter->setPen(Theme::text());
        // descripcionHeight() includes the gap of 6, which is already in the box's top, so it is
        // taken off the height.
        const QRect box(c.left(), y + 6, c.width(), descripcionHeight(t, c.width()) - 6);
        painter->drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t.descripcion);
        // The first free pixel below the text: with y at 100 and a text 30 high, the box covers
        // 106 to 135 and y becomes 136.
        y = box.bottom() + 1;
    }
    if (tieneResultado(t)) {
        painter->setFont(Theme::font(9.5, QFont::Bold));
        painter->setPen(ClienteSeguimientoTab::getEstadoColor(t.resultado));
        const QString text = QStringLiteral("Resultado: ") + Utils::capitalize(*t.resultado);
        painter->drawText(QRect(c.left(), y + 6, c.width(), kMeta), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(painter->font()).elidedText(text, Qt::ElideRight, c.width()));
    }
    painter->restore();
}

// --- Rules ---------------------------------------------------------------

StatusStyle ClienteSeguimientoTab::estadoStyle(const QString& estado) {
    const TareaReglas::Estado e = TareaReglas::estado(estado);
    return {e.label, e.color, e.icon};
}

QString ClienteSeguimientoTab::categoriaLabel(const QString& categoria) { return TareaReglas::categoria(categoria); }

QColor ClienteSeguimientoTab::getEstadoColor(const std::optional<QString>& resultado) {
    return TareaReglas::resultadoColor(resultado);
}

bool ClienteSeguimientoTab::esGestionada(const Tarea& tarea) { return TareaReglas::esGestionada(tarea); }

// --- Tab -----------------------------------------------------------------

ClienteSeguimientoTab::ClienteSeguimientoTab(Cliente cliente, QWidget* parent)
    : QWidget(parent), m_cliente(std::move(cliente)) {
    setObjectName(QStringLiteral("clienteSeguimientoTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 0);
    layout->setSpacing(8);

    auto* switchRow = new QHBoxLayout;
    switchRow->addStretch(1);
    auto* switchLabel = new QLabel(QStringLiteral("Mostrar tareas gestionadas:"));
    switchRow->addWidget(switchLabel);
    m_switch = new ToggleSwitch;
    m_switch->setObjectName(QStringLiteral("mostrarGestionadas"));
    m_switch->setAccessibleName(switchLabel->text());
    switchLabel->setBuddy(m_switch);
    switchRow->addWidget(m_switch);
    layout->addLayout(switchRow);

    // The stack, the empty label and the list are built together; the tab keeps pointers to all
    // three, and the stack's retry signal starts a new load.
    const TabBody body = makeTabBody(QStringLiteral("event_note"), QStringLiteral("tareasList"));
    m_body = body.stack;
    connect(m_body, &ListStates::retryRequested, this, [this] { runAction(this, QString(), cargarTareas()); });
    m_empty = body.empty;
    m_list = body.list;
    m_empty->setText(QStringLiteral("No hay tareas registradas"));
    m_model = new TareasModel([](const Tarea& t) { return t.nombre; }, this);
    auto* delegate = new TareaCardDelegate(m_list);
    auto* swipe = new SwipeToDelete(m_list);
    // Gives the delegate the drag state. Without it m_swipe stays null and paint() draws neither
    // the band nor the shift.
    delegate->setSwipe(swipe);
    m_list->setItemDelegate(delegate);
    m_list->setModel(m_model);
    layout->addWidget(m_body, 1);

    m_fab = addFloatingButton(this, QStringLiteral("Nueva tarea"));

    connect(m_switch, &QAbstractButton::toggled, this, &ClienteSeguimientoTab::setMostrarGestionadas);
    // Turns a row into the task's id while the signal is being handled; an invalid index gives -1.
    auto idAt = [](const QModelIndex& i) {
        return i.isValid() ? i.data(TareasModel::RecordRole).value<Tarea>().id : qint64(-1);
    };
    connect(m_list, &QListView::clicked, this, [this, idAt](const QModelIndex& i) {
        if (i.isValid()) runAction(this, QStringLiteral("Error al abrir la tarea: "), editarTarea(idAt(i)));
    });
    // Keyboard activation opens the task just as a click does.
    connect(m_list, &QListView::activated, this, [this, idAt](const QModelIndex& i) {
        if (i.isValid()) runAction(this, QStringLiteral("Error al abrir la tarea: "), editarTarea(idAt(i)));
    });
    connect(swipe, &SwipeToDelete::deleteRequested, this, [this, idAt](const QModelIndex& i) {
        if (i.isValid()) runAction(this, QStringLiteral("Error al eliminar tareas: "), eliminarTarea(idAt(i)));
    });
    // Raises the swipe's own signal, so keyboard and swipe share one handler, one confirmation and
    // one error text.
    addKeyboardDelete(m_list, [swipe](const QModelIndex& index) { Q_EMIT swipe->deleteRequested(index); });
    // m_fab is held as a plain QWidget, so the cast relies on addFloatingButton() returning a
    // button.
    connect(static_cast<QAbstractButton*>(m_fab), &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir el formulario: "), nuevaTarea()); });

    // Needs the model, the stack and the switch in place. It only shows the initial state: the
    // constructor starts no load, so cargarTareas() has to be called for the tasks to appear.
    redraw();
}

// The button floats outside the layout, so it has to be placed again at each new size.
void ClienteSeguimientoTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatingButton(this, m_fab);
}

// Fetches the client's tasks and replaces m_tareas in one go, only on success. Each run takes a
// generation number: if a second load starts before the first has answered, the first is no longer
// current and its late answer is dropped.
QCoro::Task<> ClienteSeguimientoTab::cargarTareas() {
    ScreenGuard guard(this);
    const quint64 generation = m_load.start();
    redraw();
    const qint64 clienteId = m_cliente.id.value_or(0);
    TareaService service;
    try {
        std::vector<Tarea> tareas = co_await service.consultarTareasPorCliente(clienteId);
        if (!guard || !m_load.isCurrent(generation)) co_return;
        m_tareas = std::move(tareas);
        m_load.loading = false;
    } catch (const std::exception& e) {
        // A late failure is dropped like a late answer, or it would put an error over a newer
        // load.
        if (!guard || !m_load.isCurrent(generation)) co_return;
        m_load.fail("[Seguimiento] error al cargar tareas:", e);
    }
    redraw();
}

// Reached both from the switch and from code. When code calls it, the switch is moved with its
// signals blocked, since its toggled signal would call this method again.
void ClienteSeguimientoTab::setMostrarGestionadas(bool mostrar) {
    m_mostrar = mostrar;
    if (m_switch->isChecked() != mostrar) {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(mostrar);
    }
    redraw();
}

// Returns a copy, so the caller keeps a valid task even if a reload replaces m_tareas during an
// await.
std::optional<Tarea> ClienteSeguimientoTab::tareaById(qint64 id) const {
    for (const Tarea& t : m_tareas)
        if (t.id == id) return t;
    return std::nullopt;
}

QCoro::Task<> ClienteSeguimientoTab::nuevaTarea() {
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !guard) co_return;
    const QVariant result = co_await navigator->push(ScreenLinks::newTarea().create(m_cliente, false));
    // Any valid result counts as a new task, whereas editarTarea() asks for a true.
    if (!guard || !result.isValid()) co_return;
    co_await cargarTareas();
}

QCoro::Task<> ClienteSeguimientoTab::editarTarea(qint64 id) {
    ScreenGuard guard(this);
    const std::optional<Tarea> tarea = tareaById(id);
    Navigator* navigator = Navigator::of(this);
    // The task may have left the list since the row was tapped; then nothing opens.
    if (!tarea || !navigator || !guard) co_return;
    const QVariant result = co_await navigator->push(ScreenLinks::editTarea().create(*tarea, false));
    if (!guard) co_return;
    // The type is checked first, so a result of another kind can't pass for true through
    // QVariant's conversion.
    if (result.typeId() == QMetaType::Bool && result.toBool()) co_await cargarTareas();
}

// Asks, hides the card at once, then deletes on the server. While the request runs the task stays
// in m_tareas and only its id in m_eliminando hides it, so a failure needs no more than taking the
// id out again.
QCoro::Task<> ClienteSeguimientoTab::eliminarTarea(qint64 id) {
    ScreenGuard guard(this);
    // A second request for a task already being deleted stops here, before another dialog opens.
    if (!tareaById(id) || m_eliminando.contains(id)) co_return;
    const std::optional<bool> confirmado =
        co_await ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Confirmación"),
                                     QStringLiteral("¿Estás seguro de que deseas eliminar esta tarea?"),
                                     QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), false);
    if (!guard) co_return;
    // Covers both a "no" and a dialog closed without an answer.
    if (confirmado != true) {
        redraw();  // the card goes back in place
        co_return;
    }
    m_eliminando.insert(id);
    redraw();
    TareaService service;
    try {
        co_await service.eliminarTarea(id);
        if (!guard) co_return;
        // The id and the task both have to go before redraw(); with only the id removed, the
        // deleted card would show again.
        m_eliminando.remove(id);
        std::erase_if(m_tareas, [id](const Tarea& t) { return t.id == id; });
        redraw();
        SnackBar::success(this, QStringLiteral("Tarea eliminada exitosamente"), 3000);
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "[Seguimiento] error al eliminar tarea:" << failureText(e);
        m_eliminando.remove(id);  // the task is still stored: its card comes back
        redraw();
        SnackBar::error(this, QStringLiteral("Error al eliminar tareas."));
    }
}

// Rebuilds the visible rows from the tab's state. With five tasks, two of them managed and another
// being deleted, the switch off leaves two cards and the switch on leaves four.
void ClienteSeguimientoTab::redraw() {
    std::vector<Tarea> shown;
    for (const Tarea& t : m_tareas) {
        if (m_eliminando.contains(t.id)) continue;
        if (!m_mostrar && esGestionada(t)) continue;
        shown.push_back(t);
    }
    m_model->setRecords(std::move(shown));
    // The list, possibly with no card, when every task is managed.
    showTabPage(m_body, m_load, m_tareas.empty());
    Q_EMIT stateChanged();
}
