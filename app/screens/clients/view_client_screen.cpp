/*
 * Shows one client: two collapsible cards with personal and beauty data above tabs for receipts,
 * follow-up and referrals, with contact, edit and return-to-prospect actions in the app bar. The
 * constructor builds everything from m_cliente and queues iniciarCargas, which starts the tabs'
 * loads and the company and referrer lookups. Those lookups store their answer in members, redraw
 * their own row and emit stateChanged. Resizing and opening a card emit the same signal, and it
 * refits the height of the header. Returning a client to prospect relies on the receipts tab,
 * whose load must have ended well first.
 */
#include "screens/clients/view_client_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "screens/clients/cliente_recibos_tab.h"
#include "screens/clients/cliente_referidos_tab.h"
#include "screens/clients/cliente_seguimiento_tab.h"
#include "screens/common/screen_action.h"
#include "screens/common/open_link.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/auth_service.h"
#include "services/cliente_service.h"
#include "services/empresa_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "utils/clock.h"
#include "utils/contact_links.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

// Runs during static initialization and registers the factory that other screens, such as
// EditClientScreen after a save, use to open this one.
const bool viewClientScreenLinked =
    (ScreenLinks::viewClient().set([](Cliente c, int tab) { return new ViewClientScreen(std::move(c), tab); }), true);

// Makes a missing value and an empty one look the same, so a single isEmpty() test covers both.
// Unlike the edit form's comparison it does not trim.
QString viewClientText(const std::optional<QString>& v) { return v.value_or(QString()); }

// The clickable title row of a header card: badge, title, chevron.
class SectionHeader : public QAbstractButton {
public:
    SectionHeader(QString icon, const QString& title, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_icon(std::move(icon)) {
        setText(title);
        // Being checkable, the button flips its own state on a click and emits toggled, which
        // buildSection connects to toggleSection. Checked means the card is open.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(56);
        setAccessibleName(text());
    }
    QSize sizeHint() const override { return QSize(300, 56); }

protected:
    // QAbstractButton has no look of its own, so everything is painted here, including the focus
    // ring that keyboard users need.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            p.setPen(QPen(Theme::purple(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        }
        const QRectF tile(12, 10, 36, 36);
        QLinearGradient g(tile.topLeft(), tile.bottomRight());
        g.setColorAt(0, Theme::primary());
        g.setColorAt(1, Theme::strongPink());
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(tile, 9, 9);
        // The offset of 7 centres the 22 pixel icon in the 36 pixel tile: (36 - 22) / 2.
        p.drawPixmap(int(tile.left()) + 7, int(tile.top()) + 7, Theme::iconPixmap(m_icon, Qt::white, 22));
        p.setFont(Theme::font(11.5, QFont::DemiBold));
        p.setPen(Theme::text());
        // The tile ends at 48, so text from 60 leaves a gap of 12. The 44 kept free on the right
        // holds the chevron, which starts 36 from the edge, plus a gap of 8. A longer name is
        // elided.
        const QRect textRect = rect().adjusted(60, 0, -44, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, textRect.width()));
        p.drawPixmap(width() - 36, height() / 2 - 12,
                     Theme::iconPixmap(isChecked() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                       Theme::iconGrey(), 24));
    }

private:
    QString m_icon;
};

// A value with a small spinner in front while it loads.
class LoadingValue : public QWidget {
public:
    explicit LoadingValue(QWidget* parent = nullptr) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        spinner = new Spinner(14);
        label = new QLabel;
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(spinner);
        row->addWidget(label, 1);
    }
    // An empty role clears an earlier error look, so the same row can go from failed back to
    // normal.
    void set(bool loading, const QString& text, bool error = false) {
        spinner->setVisible(loading);
        label->setText(text);
        Theme::setRole(label, error ? "error" : "");
    }
    Spinner* spinner;
    // redrawEmpresa and redrawReferidor keep just this label and get back to the LoadingValue
    // through its parentWidget(). It must stay a direct child, or their static_cast would be
    // wrong.
    QLabel* label;
};

QLabel* valueLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // Selectable, so a phone number or address can be copied from the card.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

ViewClientScreen::ViewClientScreen(Cliente cliente, int tab, QWidget* parent)
    : QWidget(parent), m_cliente(std::move(cliente)), m_tab(tab) {
    Q_UNUSED(viewClientScreenLinked);
    setObjectName(QStringLiteral("ViewClientScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // App bar: the people icon leads to the client list; there is no back arrow.
    m_appBar = new AppBar(QStringLiteral("Cliente"), AppBar::Leading::Menu);
    if (QToolButton* people = m_appBar->leadingButton()) {
        people->setIcon(Theme::icon(QStringLiteral("people"), Theme::brandDark()));
        people->setToolTip(QStringLiteral("Clientes"));
        people->setAccessibleName(QStringLiteral("Clientes"));
        people->setObjectName(QStringLiteral("abrirClientes"));
    }
    connect(m_appBar, &AppBar::menuRequested, this, &ViewClientScreen::abrirClientes);
    QToolButton* whatsapp = m_appBar->addAction(QStringLiteral("chat"), QStringLiteral("WhatsApp"));
    whatsapp->setObjectName(QStringLiteral("whatsapp"));
    whatsapp->setIcon(Theme::imageIcon(QStringLiteral(":/images/icons/whatsapp.png")));
    whatsapp->setIconSize(QSize(30, 30));
    m_phone = m_appBar->addAction(QStringLiteral("phone"), QStringLiteral("Llamar"));
    m_phone->setObjectName(QStringLiteral("llamar"));
    m_phone->setIconSize(QSize(30, 30));
    QToolButton* edit = m_appBar->addAction(QStringLiteral("edit"), QStringLiteral("Editar"));
    edit->setObjectName(QStringLiteral("editar"));
    // The menu is made for someone who is not a prospect and carries a referral state.
    // hasOptionsMenu tells by m_options whether it was made, so code using that pointer has to
    // test it.
    if (m_cliente.esProspecto == false && !viewClientText(m_cliente.estadoReferido).isEmpty()) {
        m_options = m_appBar->addAction(QStringLiteral("more_vert"), QStringLiteral("Opciones"));
        m_options->setObjectName(QStringLiteral("opciones"));
        auto* menu = new QMenu(m_options);
        QAction* devolver = menu->addAction(Theme::icon(QStringLiteral("undo"), Theme::brandDark(), 20),
                                            QStringLiteral("Devolver a Prospecto"));
        devolver->setData(QStringLiteral("convertir_prospecto"));
        m_options->setMenu(menu);
        m_options->setPopupMode(QToolButton::InstantPopup);
        connect(devolver, &QAction::triggered, this, [this] {
            runAction(this, QStringLiteral("Error al devolver a prospecto: "), mostrarDialogoConvertirAProspecto());
        });
    }
    connect(whatsapp, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir WhatsApp: "), abrirWhatsApp()); });
    connect(m_phone, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al llamar: "), llamar()); });
    connect(edit, &QToolButton::clicked, this, &ViewClientScreen::editarCliente);
    layout->addWidget(m_appBar);

    // Header: the two cards, at their natural height up to a share of the page.
    auto* headerContent = new QWidget;
    auto* headerLayout = new QVBoxLayout(headerContent);
    headerLayout->setContentsMargins(16, 12, 16, 8);
    headerLayout->setSpacing(10);
    // The cards are built before the tabs and before any load, so the rows that wait for an answer
    // already exist when the loads redraw them.
    headerLayout->addWidget(buildPersonal());
    headerLayout->addWidget(buildBelleza());
    auto* headerScroll = new QScrollArea;
    headerScroll->setObjectName(QStringLiteral("clienteHeader"));
    headerScroll->setWidgetResizable(true);
    headerScroll->setFrameShape(QFrame::NoFrame);
    headerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headerScroll->setWidget(headerContent);
    layout->addWidget(headerScroll);

    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(QStringLiteral("clienteTabs"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(true);
    for (const char* title : {"Recibos", "Seguimiento", "Referidos"}) m_tabBar->addTab(QString::fromUtf8(title));
    layout->addWidget(m_tabBar);

    m_tabs = new QStackedWidget;
    m_recibos = new ClienteRecibosTab(m_cliente);
    m_seguimiento = buildSeguimientoTab();
    m_referidos = buildReferidosTab();
    // The pages go in the same order as the titles in the tab bar, because the two are tied by
    // index alone: 0 receipts, 1 follow-up, 2 referrals.
    m_tabs->addWidget(m_recibos);
    m_tabs->addWidget(m_seguimiento);
    m_tabs->addWidget(m_referidos);
    layout->addWidget(m_tabs, 1);
    // Connected before the first tab is chosen, so the stack follows that choice too. A tab
    // outside 0 to 2, say 5, opens the receipts.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabs, &QStackedWidget::setCurrentIndex);
    setCurrentTab(tab >= 0 && tab <= 2 ? tab : 0);

    auto fitHeader = [this, headerScroll, headerContent] {
        // The slot is the cards' own height, up to two fifths of the page;
        // only beyond that do they scroll.
        const int natural = headerContent->sizeHint().height();
        // On a page 800 high the limit is 320: cards needing 250 get 250, cards needing 500 get
        // 320 and scroll. On a page 300 high two fifths would be 120, so the limit stays at 140.
        headerScroll->setFixedHeight(qMin(natural, qMax(140, height() * 2 / 5)));
    };
    // The header's scroll area is the context object, so the connection ends with the widget whose
    // pointer the lambda holds.
    connect(this, &ViewClientScreen::stateChanged, headerScroll, fitHeader);
    fitHeader();

    // The loads start once the screen is on the navigator.
    QMetaObject::invokeMethod(
        this, [this] { iniciarCargas(); }, Qt::QueuedConnection);
}

ClienteSeguimientoTab* ViewClientScreen::buildSeguimientoTab() { return new ClienteSeguimientoTab(m_cliente); }

ClienteReferidosTab* ViewClientScreen::buildReferidosTab() { return new ClienteReferidosTab(m_cliente); }

// Starts the loads side by side without waiting for any of them, so a slow one does not hold up
// the rest. The referrer is looked up under the same condition that makes buildPersonal add its
// row.
void ViewClientScreen::iniciarCargas() {
    runAction(this, QString(), m_recibos->cargarFacturas());
    runAction(this, QString(), m_seguimiento->cargarTareas());
    runAction(this, QString(), cargarEmpresaCliente());
    runAction(this, QString(), m_referidos->cargarReferidos());
    // The referrer is looked up once, not on every redraw of the header.
    if (m_cliente.estadoReferido == QStringLiteral("concretado")) runAction(this, QString(), cargarReferidor());
}

// The tab bar holds the current index and the stack follows its signal; change tabs through the
// bar, or the two drift apart.
int ViewClientScreen::currentTab() const { return m_tabBar->currentIndex(); }
void ViewClientScreen::setCurrentTab(int index) { m_tabBar->setCurrentIndex(index); }

void ViewClientScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateWideLayout();
    // A new width rewraps the labels and a new height moves the limit of the header, so its slot
    // is fitted again after each resize.
    Q_EMIT stateChanged();
}

void ViewClientScreen::updateWideLayout() {
    // Strictly greater: at exactly kWideLayout the page still counts as narrow and keeps the call
    // button.
    m_wide = width() > kWideLayout;
    m_phone->setVisible(!m_wide);
}

bool ViewClientScreen::hasOptionsMenu() const { return m_options != nullptr; }
// isVisibleTo asks whether the button would show along with its bar, so the answer also holds
// before the window is on screen.
bool ViewClientScreen::hasPhoneAction() const { return m_phone->isVisibleTo(m_appBar); }

// --- Header ------------------------------------------------------------

QWidget* ViewClientScreen::buildSection(const QString& key, const QString& icon, const QString& title, QWidget* body) {
    auto* card = new Card;
    card->body()->setContentsMargins(4, 4, 4, 4);
    auto* header = new SectionHeader(icon, title);
    header->setObjectName(QStringLiteral("seccion_") + key);
    card->body()->addWidget(header);
    // Cards start closed. This matches m_open, which has no entry for the key yet and so reads as
    // false.
    body->setVisible(false);
    card->body()->addWidget(body);
    m_sections.insert(key, Section{body, nullptr});
    // The signal's own value is ignored, since toggleSection flips m_open and treats that as the
    // truth.
    connect(header, &QAbstractButton::toggled, this, [this, key](bool) { toggleSection(key); });
    return card;
}

// Works for a click and for a direct call alike: m_open decides, then the body and the header are
// brought in line with it. An unknown key does nothing.
void ViewClientScreen::toggleSection(const QString& key) {
    if (!m_sections.contains(key)) return;
    const bool open = !m_open.value(key);
    m_open[key] = open;
    QWidget* body = m_sections[key].body;
    body->setVisible(open);
    // The header's slot is fitted from the cards' size at once: their
    // layouts forget the old size now, not at their next turn.
    for (QWidget* w = body->parentWidget(); w && w != this; w = w->parentWidget()) {
        // The walk goes from the card up to just below the screen, so it passes the header content
        // whose sizeHint() the fit reads.
        if (w->layout()) w->layout()->invalidate();
        w->updateGeometry();
    }
    // Found by the object name given in buildSection, so the prefix has to be the same in both
    // places.
    if (auto* header = findChild<QAbstractButton*>(QStringLiteral("seccion_") + key)) {
        // On a direct call setChecked would emit toggled, run this method again and close the card
        // that has just been opened.
        const QSignalBlocker block(header);
        header->setChecked(open);
    }
    // Emitted last, once the body is shown or hidden and the old sizes are dropped, because the
    // fit measures at once.
    Q_EMIT stateChanged();
}

void ViewClientScreen::addRow(QVBoxLayout* layout, const QString& label, QWidget* value) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Adds the colon when the label lacks one, so "Nombres" and "Empresa:" end up alike.
    auto* name = new QLabel(label.endsWith(QLatin1Char(':')) ? label : label + QLatin1Char(':'));
    name->setFont(Theme::font(10, QFont::Bold));
    name->setFixedWidth(120);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(value, 1);
    layout->addLayout(row);
}

// Builds the personal card and keeps the labels of the two rows whose text arrives later. Names,
// document, phone and city get a row even when empty; the other rows appear when there is
// something to show.
QWidget* ViewClientScreen::buildPersonal() {
    const Cliente& c = m_cliente;
    const QDate hoy = AppContext::instance().clock().now().toLocalTime().date();
    // The birthday wins over the gender icon for the whole month: with a birthday on 14 May the
    // gift shows from 1 to 31 May. A missing gender counts as "Dama".
    if (c.cumple && c.cumple->date().month() == hoy.month())
        m_badgeIcon = QStringLiteral("card_giftcard");
    else if (!c.genero || *c.genero == QLatin1String("Dama"))
        m_badgeIcon = QStringLiteral("woman");
    else
        m_badgeIcon = QStringLiteral("man");

    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 4, 16, 12);
    rows->setSpacing(8);
    addRow(rows, QStringLiteral("Nombres"), valueLabel(viewClientText(c.nombres)));
    addRow(rows, QStringLiteral("Apellidos"), valueLabel(viewClientText(c.apellidos)));
    addRow(rows, QStringLiteral("Documento"),
           valueLabel(viewClientText(c.tipoDocumento) + QLatin1Char(' ') + viewClientText(c.documento)));
    if (c.cumple)
        addRow(rows, QStringLiteral("Cumpleaños"), valueLabel(c.cumple->date().toString(QStringLiteral("dd/MM"))));
    addRow(rows, QStringLiteral("Celular"), valueLabel(viewClientText(c.celular)));
    if (!viewClientText(c.email).isEmpty()) addRow(rows, QStringLiteral("E-mail"), valueLabel(*c.email));
    if (!viewClientText(c.direccion).isEmpty()) addRow(rows, QStringLiteral("Dirección"), valueLabel(*c.direccion));
    if (!viewClientText(c.barrio).isEmpty()) addRow(rows, QStringLiteral("Barrio"), valueLabel(*c.barrio));
    addRow(rows, QStringLiteral("Ciudad"), valueLabel(viewClientText(c.ciudad)));
    // The row exists just when there is an id, and redrawEmpresa relies on this when it
    // dereferences empresaId.
    if (c.empresaId) {
        auto* value = new LoadingValue;
        m_empresaValue = value->label;
        m_empresaValue->setObjectName(QStringLiteral("empresaValue"));
        addRow(rows, QStringLiteral("Empresa:"), value);
    }
    // Must stay the same test as in iniciarCargas: a row without its lookup would say
    // "Cargando..." for good.
    if (c.estadoReferido == QStringLiteral("concretado")) {
        auto* value = new LoadingValue;
        m_referidorValue = value->label;
        m_referidorValue->setObjectName(QStringLiteral("referidorValue"));
        addRow(rows, QStringLiteral("Referido por:"), value);
    }
    const QString nombre = viewClientText(c.nombres) + QLatin1Char(' ') + viewClientText(c.apellidos);
    QWidget* card = buildSection(QStringLiteral("personal"), m_badgeIcon, nombre, body);
    // Gives both rows their first text, before any load has begun.
    redrawEmpresa();
    redrawReferidor();
    return card;
}

// Everything here comes from the record at hand, so no row is redrawn later. Missing texts read
// "No especificado", and missing flags count as "No".
QWidget* ViewClientScreen::buildBelleza() {
    const Cliente& c = m_cliente;
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 4, 16, 12);
    rows->setSpacing(8);
    addRow(rows, QStringLiteral("Tipo de Piel"),
           valueLabel(c.tipoPiel ? Utils::capitalize(*c.tipoPiel) : QStringLiteral("No especificado")));
    addRow(rows, QStringLiteral("Skin Analyzer"),
           valueLabel(c.skinAnalizer.value_or(false) ? QStringLiteral("Sí") : QStringLiteral("No")));
    addRow(rows, QStringLiteral("Hizo Facial"),
           valueLabel(c.hizoFacial.value_or(false) ? QStringLiteral("Sí") : QStringLiteral("No")));
    auto* necesidadLabel = new QLabel(QStringLiteral("Necesidad:"));
    necesidadLabel->setFont(Theme::font(10, QFont::Bold));
    rows->addWidget(necesidadLabel);
    auto* necesidad = new QPlainTextEdit(c.necesidad ? *c.necesidad : QStringLiteral("No especificado"));
    necesidad->setObjectName(QStringLiteral("necesidad"));
    necesidad->setReadOnly(true);
    necesidad->setFixedHeight(100);
    // Tab moves on to the next widget instead of being kept by the text box.
    necesidad->setTabChangesFocus(true);
    rows->addWidget(necesidad);
    return buildSection(QStringLiteral("belleza"), QStringLiteral("spa"), QStringLiteral("Perfil de Belleza"), body);
}

// Draws from the members alone, so it can be called at any time; without a company row it returns.
void ViewClientScreen::redrawEmpresa() {
    if (!m_empresaValue) return;
    auto* value = static_cast<LoadingValue*>(m_empresaValue->parentWidget());
    if (m_cargandoEmpresa) {
        value->set(true, QStringLiteral("Cargando empresa..."));
        return;
    }
    const QString nombre = m_empresa ? m_empresa->nombre.value_or(QString()) : QString();
    // A failed lookup and a company without a name both fall back to the id, so company 42 reads
    // "ID: 42".
    value->set(false, nombre.isEmpty() ? QStringLiteral("ID: ") + QString::number(*m_cliente.empresaId) : nombre);
}

void ViewClientScreen::redrawReferidor() {
    if (!m_referidorValue) return;
    auto* value = static_cast<LoadingValue*>(m_referidorValue->parentWidget());
    // No lookup yet counts as loading. Otherwise the row would say "Cliente no encontrado" between
    // the building of the header and the start of the first lookup.
    if (m_cargandoReferidor || m_referidorLookups == 0) {
        value->set(true, QStringLiteral("Cargando..."));
    } else if (!m_referidor) {
        value->set(false, QStringLiteral("Cliente no encontrado"), true);
    } else {
        value->set(false,
                   (viewClientText(m_referidor->nombres) + QLatin1Char(' ') + viewClientText(m_referidor->apellidos))
                       .trimmed());
    }
}

// Collects the label texts of the open cards. Closed cards and hidden or empty labels are left
// out, and so is the need text, which sits in a text box and not in a label.
QStringList ViewClientScreen::headerTexts() const {
    QStringList out;
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (!m_open.value(it.key())) continue;
        for (QLabel* label : it->body->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->isVisibleTo(it->body)) out << label->text();
    }
    return out;
}

// --- Loads ---------------------------------------------------------------

QCoro::Task<> ViewClientScreen::cargarEmpresaCliente() {
    if (!m_cliente.empresaId) co_return;
    ScreenGuard guard(this);
    m_cargandoEmpresa = true;
    redrawEmpresa();
    EmpresaService service;
    const ServiceResultOf<Empresa> result = co_await service.obtenerEmpresaPorId(*m_cliente.empresaId);
    if (!guard) co_return;
    // On failure m_empresa keeps what it had, and the redraw below falls back to the id.
    if (result.success && result.data) m_empresa = *result.data;
    // Cleared before the redraw, which would otherwise draw the spinner again.
    m_cargandoEmpresa = false;
    redrawEmpresa();
    Q_EMIT stateChanged();
}

// Without a session token the answer is empty, just as for a referrer that was not found, so the
// row shows the same text for both.
QCoro::Task<std::optional<Cliente>> ViewClientScreen::obtenerClienteReferidor(qint64 clienteId) {
    const std::optional<QString> token = co_await Session::token();
    if (!token) co_return std::nullopt;
    ClienteService service;
    co_return co_await service.getClienteReferidor(clienteId, *token);
}

QCoro::Task<> ViewClientScreen::cargarReferidor() {
    // One lookup at a time; a call made while one is running is dropped, a later one is let
    // through.
    if (m_cargandoReferidor) co_return;
    ScreenGuard guard(this);
    m_cargandoReferidor = true;
    // Counted before the redraw. From here on an empty m_referidor means not found as soon as
    // loading ends.
    ++m_referidorLookups;
    redrawReferidor();
    std::optional<Cliente> referidor = co_await obtenerClienteReferidor(m_cliente.id.value_or(0));
    if (!guard) co_return;
    m_referidor = std::move(referidor);
    m_cargandoReferidor = false;
    redrawReferidor();
    Q_EMIT stateChanged();
}

// --- Actions -------------------------------------------------------------

void ViewClientScreen::abrirClientes() {
    if (!ScreenGuard::isShown(this)) return;
    if (Navigator* navigator = Navigator::of(this)) navigator->push(ScreenLinks::clientes().create(std::nullopt));
}

void ViewClientScreen::editarCliente() {
    if (!ScreenGuard::isShown(this)) return;
    // The edit form gets the record as this screen holds it. A save there opens a new detail page
    // with the stored data, while m_cliente here stays unchanged.
    if (Navigator* navigator = Navigator::of(this)) navigator->push(ScreenLinks::editClient().create(m_cliente));
}

QCoro::Task<> ViewClientScreen::abrirWhatsApp() {
    ScreenGuard guard(this);
    // The number is taken before the wait; what follows needs the screen itself and so tests the
    // guard first.
    const QString celular = viewClientText(m_cliente.celular);
    const std::optional<QString> pais = co_await StorageService::getPais();
    if (!guard) co_return;
    // Passes the link together with the number in plain form, prefix and number with a space
    // between, and the message for when WhatsApp cannot be opened.
    openContactOrCopy(this, ContactLinks::whatsApp(ContactLinks::prefijoPais(pais), celular),
                      ContactLinks::prefijoPais(pais) + QLatin1Char(' ') + celular,
                      QStringLiteral("No se pudo abrir WhatsApp"));
}

// Takes the same path as abrirWhatsApp, with a telephone link and its own message.
QCoro::Task<> ViewClientScreen::llamar() {
    ScreenGuard guard(this);
    const QString celular = viewClientText(m_cliente.celular);
    const std::optional<QString> pais = co_await StorageService::getPais();
    if (!guard) co_return;
    openContactOrCopy(this, ContactLinks::telefono(ContactLinks::prefijoPais(pais), celular),
                      ContactLinks::prefijoPais(pais) + QLatin1Char(' ') + celular,
                      QStringLiteral("No se pudo iniciar la llamada"));
}

// Goes through its checks in a fixed order: receipts loaded, no load error, no receipts, her
// confirmation, a session token. The request goes out after all of them have passed, and each one
// that fails tells her why, except a declined confirmation.
QCoro::Task<> ViewClientScreen::mostrarDialogoConvertirAProspecto() {
    ScreenGuard guard(this);
    // Without the receipts the refusal below cannot be decided.
    if (m_recibos->isLoading()) {
        SnackBar::warning(this, QStringLiteral("Espera a que carguen los recibos del cliente."));
        co_return;
    }
    // Tested before the list is, since after a failed load an empty list would not prove that the
    // client has no receipts.
    if (m_recibos->errorText()) {
        SnackBar::error(this, QStringLiteral("No se pudieron cargar los recibos del cliente. Inténtalo más tarde."));
        co_return;
    }
    if (!m_recibos->facturas().empty()) {
        auto* dialog = new ModalOverlay(this);
        dialog->setObjectName(QStringLiteral("noSePuedeDevolver"));
        auto* content = new QVBoxLayout;
        content->setContentsMargins(20, 18, 20, 16);
        content->setSpacing(14);
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(Theme::iconLabel(QStringLiteral("warning"), Theme::error(), 26));
        auto* title = new QLabel(QStringLiteral("No se puede devolver"));
        title->setFont(Theme::font(12, QFont::Bold));
        titleRow->addWidget(title, 1);
        content->addLayout(titleRow);
        auto* message =
            new QLabel(QStringLiteral("No se puede devolver a prospecto porque el cliente tiene recibos asociados."));
        message->setWordWrap(true);
        content->addWidget(message);
        auto* ok = new QPushButton(QStringLiteral("Entendido"));
        ok->setObjectName(QStringLiteral("entendido"));
        Theme::setVariant(ok, QStringLiteral("text"));
        content->addWidget(ok, 0, Qt::AlignRight);
        dialog->panelLayout()->addLayout(content);
        // finish() ends the wait on result() below. The dialog is the context, so the connection
        // goes when the dialog does.
        connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
        dialog->open();
        ok->setFocus();
        // Nothing after this wait touches the screen, so the guard needs no test here.
        co_await dialog->result();
        co_return;
    }

    const QString nombre = viewClientText(m_cliente.nombres) + QLatin1Char(' ') + viewClientText(m_cliente.apellidos);
    const std::optional<bool> confirmado = co_await ConfirmDialog::show(
        this, ConfirmDialog::Segura, QStringLiteral("Devolver a Prospecto"),
        QStringLiteral("¿Estás seguro de que deseas devolver a ") + nombre +
            QStringLiteral(" a prospecto?\n\nEsta acción cambiará su estado y el cliente aparecerá en la lista de "
                           "prospectos."),
        QStringLiteral("Devolver"), QStringLiteral("Cancelar"), true);
    // The answer has three states: true goes on, while false and no answer at all both stop here.
    if (!guard || confirmado != true) co_return;

    const qint64 id = m_cliente.id.value_or(0);
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (!token) {
        SnackBar::error(this, Session::kNoToken);
        co_return;
    }
    try {
        ClienteService service;
        auto devolviendo = service.devolverAProspecto(id, *token);
        co_await std::move(devolviendo);
        if (!guard) co_return;
        SnackBar::success(this, QStringLiteral("Cliente devuelto a prospecto exitosamente"));
        // The pages are removed rather than covered by a plain push: the client is a prospect by
        // now, and this page would still offer the actions of a client.
        if (Navigator* navigator = Navigator::of(this))
            navigator->pushAndRemoveUntil(ScreenLinks::clientes().create(std::nullopt), {}, nullptr);
    } catch (const std::exception& e) {
        // Logged before the guard is tested, because the log does not need the screen and the
        // failure is worth keeping even after she has left.
        qCDebug(lcUi).noquote() << "[Cliente] error al devolver a prospecto:" << failureText(e);
        if (!guard) co_return;
        // A refused status already names the operation; say it once.
        const QString prefix = QStringLiteral("Error al devolver a prospecto: ");
        const QString reason = userMessage(e);
        // A reason that begins with the prefix is shown as it is; one such as "Sin conexión"
        // becomes "Error al devolver a prospecto: Sin conexión".
        SnackBar::error(this, reason.startsWith(prefix) ? reason : prefix + reason);
    }
}
