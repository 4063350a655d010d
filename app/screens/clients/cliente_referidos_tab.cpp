/*
 * Shows the clients referred by one client as cards, loads them with a coroutine and opens the
 * screen that suits the card chosen. A load puts its records in the model; the delegate reads each
 * one back through RecordRole and draws it with the tab's static rules for name and status. The
 * load state in m_load is shared by loading, retrying and redrawing, and its generation number
 * lets a newer load cancel the effect of an older one. Each change of that state must be followed
 * by redraw(), which picks the page to show.
 */
#include "screens/clients/cliente_referidos_tab.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/auth_service.h"
#include "services/cliente_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/no_connection_widget.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

using namespace ClienteDetailParts;

// --- Model ---------------------------------------------------------------

// --- Delegate ------------------------------------------------------------

namespace {

// Both heights are used by sizeHint() and paint(), so the room reserved and the lines drawn change
// together.
constexpr int kReferidosLine = 22;
constexpr int kInfo = 20;

QString textOf(const std::optional<QString>& v) { return v.value_or(QString()); }

struct InfoLine {
    QString icon;
    QString text;
};

// The phone line is present for every client, with a placeholder when no number is stored, so a
// card has one to three lines. Measuring and painting both call this, which keeps their line
// counts equal.
std::vector<InfoLine> infoOf(const Cliente& c) {
    std::vector<InfoLine> lines;
    lines.push_back({QStringLiteral("phone"), c.celular ? c.celular->trimmed() : QStringLiteral("Sin teléfono")});
    if (!textOf(c.email).isEmpty()) lines.push_back({QStringLiteral("email"), *c.email});
    if (!textOf(c.ciudad).isEmpty()) lines.push_back({QStringLiteral("location_city"), *c.ciudad});
    return lines;
}

}  // namespace

QSize ReferidoCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const Cliente c = index.data(ReferidosModel::RecordRole).value<Cliente>();
    // A client with phone and email but no city needs 22 + 4 + 2 * 20 = 66 pixels of content, plus
    // both paddings and one more pixel.
    const int h = kCardPadding + kReferidosLine + 4 + int(infoOf(c).size()) * kInfo + kCardPadding + 1;
    // The width comes from the list view, so the delegate must be created with that view as its
    // parent.
    return QSize(rowWidth(qobject_cast<const QListView*>(parent())), h + kCardGap);
}

void ReferidoCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const Cliente c = index.data(ReferidosModel::RecordRole).value<Cliente>();
    // Cuts off the gap that sizeHint() added below the card, leaving it blank between rows.
    const QRect r = paintCard(painter, option.rect.adjusted(0, 0, 0, -kCardGap), option.state);
    painter->save();
    const StatusStyle status = ClienteReferidosTab::referidoStyle(c.estadoReferido);
    const QSize pill = pillSize(status);
    const int arrow = 18;
    painter->setFont(Theme::font(11, QFont::Bold));
    painter->setPen(Theme::purpleText());
    // With a width of 300 and a pill of 80, the title gets 300 - 80 - 18 - 12 = 190 pixels. The
    // pill starts at 196, which leaves 6 between them, and ends 6 before the arrow's box at 282.
    const QRect title(r.left(), r.top(), r.width() - pill.width() - arrow - 12, kReferidosLine);
    painter->drawText(
        title, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(painter->font()).elidedText(ClienteReferidosTab::nombreDe(c), Qt::ElideRight, title.width()));
    // QRect::right() is left + width - 1, hence the + 1 here and for the arrow.
    paintPill(
        painter,
        QRect(QPoint(r.right() - arrow - 6 - pill.width() + 1, r.top() + (kReferidosLine - pill.height()) / 2), pill),
        status);
    painter->drawPixmap(r.right() - arrow + 1, r.top() + (kReferidosLine - 14) / 2,
                        Theme::iconPixmap(QStringLiteral("arrow_forward_ios"), Theme::purple(), 14));
    int y = r.top() + kReferidosLine + 4;
    painter->setFont(Theme::font(9.5));
    for (const InfoLine& line : infoOf(c)) {
        paintIconText(painter, QPoint(r.left(), y), kInfo, line.icon, line.text, Theme::mutedText(), r.width());
        y += kInfo;
    }
    painter->restore();
}

// --- Rules ---------------------------------------------------------------

QString ClienteReferidosTab::nombreDe(const Cliente& c) {
    // Trimming after the join removes the blank left over when either name is missing.
    const QString nombre = (textOf(c.nombres) + QLatin1Char(' ') + textOf(c.apellidos)).trimmed();
    return nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre;
}

StatusStyle ClienteReferidosTab::referidoStyle(const std::optional<QString>& estadoReferido) {
    const QString lower = textOf(estadoReferido).toLower();
    QString label;
    if (lower.isEmpty() || lower == QLatin1String("activo") || lower == QLatin1String("concretado"))
        label = QStringLiteral("Activo");
    else if (lower == QLatin1String("indeciso"))
        label = QStringLiteral("Indeciso");
    else if (lower == QLatin1String("perdido"))
        label = QStringLiteral("No interesado");
    else if (lower == QLatin1String("inactivo"))
        label = QStringLiteral("Inactivo");
    else
        label = QStringLiteral("Pendiente");

    // Colour and icon follow this key, not the label, so the two can differ: with no stored status
    // the label is "Activo" but the key is "pendiente", which gives the warning colour.
    const QString key = estadoReferido ? lower.trimmed() : QStringLiteral("pendiente");
    if (key == QLatin1String("activo") || key == QLatin1String("concretado"))
        return {label, Palette::green(), QStringLiteral("verified")};
    if (key == QLatin1String("indeciso")) return {label, Theme::purple(), QStringLiteral("help")};
    if (key == QLatin1String("perdido") || key == QLatin1String("inactivo"))
        return {label, Theme::error(), QStringLiteral("cancel")};
    return {label, Theme::warning(), QStringLiteral("schedule")};
}

// The prospect flag decides first. Otherwise only three statuses open as a prospect, in upper or
// lower case; "inactivo", an unknown status or none at all opens as a client.
bool ClienteReferidosTab::abreComoCliente(const Cliente& c) {
    if (c.esProspecto.value_or(false)) return false;
    const QString estado = textOf(c.estadoReferido).toLower();
    return estado != QLatin1String("indeciso") && estado != QLatin1String("perdido") &&
           estado != QLatin1String("pendiente");
}

// --- Tab -----------------------------------------------------------------

ClienteReferidosTab::ClienteReferidosTab(Cliente cliente, QWidget* parent)
    : QWidget(parent), m_cliente(std::move(cliente)) {
    setObjectName(QStringLiteral("clienteReferidosTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 0);

    const TabBody body = makeTabBody(QStringLiteral("group"), QStringLiteral("referidosList"));
    m_body = body.stack;
    connect(m_body, &ListStates::retryRequested, this, [this] { runAction(this, QString(), cargarReferidos()); });
    m_list = body.list;
    body.empty->setText(QStringLiteral("No hay referidos registrados"));
    m_model = new ReferidosModel(&ClienteReferidosTab::nombreDe, this);
    m_list->setItemDelegate(new ReferidoCardDelegate(m_list));
    m_list->setModel(m_model);
    layout->addWidget(m_body, 1);

    m_fab = addFloatingButton(this, QStringLiteral("Nuevo referido"));

    auto open = [this](const QModelIndex& i) {
        if (i.isValid()) navegarAReferido(i.data(ReferidosModel::RecordRole).value<Cliente>());
    };
    // A click covers the mouse, and activation also covers the Enter key.
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);
    connect(static_cast<QAbstractButton*>(m_fab), &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir el formulario: "), nuevoReferido()); });
    // Needs the model and the page stack, so it comes after both are set.
    redraw();
}

void ClienteReferidosTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button is not in the layout, so it has to be placed again at each new size.
    placeFloatingButton(this, m_fab);
}

QCoro::Task<> ClienteReferidosTab::cargarReferidos() {
    ScreenGuard guard(this);
    const quint64 generation = m_load.start();
    redraw();
    const qint64 clienteId = m_cliente.id.value_or(0);
    ClienteService service;
    try {
        const QString token = co_await Session::requireToken();
        // While suspended, the tab may have gone or a newer load begun. The guard is tested first
        // because m_load belongs to the tab.
        if (!guard || !m_load.isCurrent(generation)) co_return;
        std::vector<Cliente> referidos = co_await service.getReferidosPorCliente(clienteId, token);
        if (!guard || !m_load.isCurrent(generation)) co_return;
        // Done before the model is filled, so a list holding nothing but such records counts as
        // empty in redraw().
        std::erase_if(referidos, [](const Cliente& c) { return c.fijo == QStringLiteral("500"); });
        m_model->setRecords(std::move(referidos));
        m_load.loading = false;
    } catch (const std::exception& e) {
        // An outdated load must not report its error over the newer one's state. On a current
        // failure the model keeps its earlier records.
        if (!guard || !m_load.isCurrent(generation)) co_return;
        m_load.fail("[Referidos] error al cargar referidos:", e);
    }
    redraw();
}

void ClienteReferidosTab::navegarAReferido(Cliente referido) {
    if (!ScreenGuard::isShown(this)) return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    QWidget* screen = abreComoCliente(referido) ? ScreenLinks::viewClient().create(referido, 0)
                                                : ScreenLinks::viewProspecto().create(referido);
    navigator->push(screen);
}

QCoro::Task<> ClienteReferidosTab::nuevoReferido() {
    ScreenGuard guard(this);
    const std::optional<QString> token = co_await Session::token();
    if (!guard || !token) co_return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result =
        co_await navigator->push(ScreenLinks::createClient().create(std::optional<Cliente>(m_cliente)));
    // An invalid result means nothing to reload; any valid one fetches the whole list again.
    if (!guard || !result.isValid()) co_return;
    co_await cargarReferidos();
}

void ClienteReferidosTab::redraw() {
    showTabPage(m_body, m_load, m_model->records().empty());
    Q_EMIT stateChanged();
}
