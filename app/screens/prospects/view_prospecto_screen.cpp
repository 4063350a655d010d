/*
 * Shows one prospect with a collapsible detail card, a tab of follow-up tasks and a tab of the
 * people they referred. The constructor builds the widgets and renders them from the data at hand,
 * then queues the cargar... coroutines that fetch tasks, referrals, company and referrer. Loaders
 * follow one path: set a loading flag, render, wait, check the ScreenGuard, store the answer,
 * render again. The render functions read only members, and the stacked pages and detail rows are
 * addressed by position, so the order in which they are built matters. Actions that create or edit
 * reload their list, while a change of status replaces this screen.
 */
#include "screens/prospects/view_prospecto_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/tasks/tarea_reglas.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "screens/common/screen_action.h"
#include "screens/common/open_link.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "services/cliente_service.h"
#include "services/empresa_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "services/tarea_service.h"
#include "utils/clock.h"
#include "utils/contact_links.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/fab.h"
#include "widgets/keyboard_delete.h"
#include "widgets/list_gestures.h"
#include "widgets/no_connection_widget.h"
#include "widgets/sheet_header.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {
// Runs during static initialisation: the comma operator first registers the factory with
// ScreenLinks and then yields true, so other screens can open this one through the link without
// including its header. navegarAReferido uses the same link to open a referral that is itself a
// prospect.
const bool viewProspectoScreenLinked =
    (ScreenLinks::viewProspecto().set([](Cliente c) { return new ViewProspectoScreen(std::move(c)); }), true);

// Shared by the management tiles and the referral pills, so a status keeps its colour in both
// places: green for converting and for "activo" or "concretado", plum for "indeciso", red for
// "perdido". Yellow serves only the pills, as the fallback.
const QColor kGreen(0x3F, 0x7F, 0x66);
const QColor kPlum(0x97, 0x68, 0x8D);
const QColor kRed(0xC0, 0x39, 0x49);
const QColor kYellow(0xFA, 0xD2, 0x6E);

// A missing status becomes an empty string, so callers can compare against lower-case literals
// without testing the optional first.
QString lowerProspecto(const std::optional<QString>& v) { return v.value_or(QString()).toLower(); }

// Builds a page for one of the stacks, with equal stretches above and below that keep the content
// in the vertical middle. Both parts are optional: a null widget or an empty text is skipped,
// which is how the referrals spinner comes without a caption. The page's layout takes over the
// widget passed in.
QWidget* centred(QWidget* top, const QString& text) {
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->addStretch();
    if (top) l->addWidget(top, 0, Qt::AlignCenter);
    if (!text.isEmpty()) {
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
    }
    l->addStretch();
    return page;
}
}  // namespace

// Takes the prospect by value and moves it in, so the screen works on its own copy. All the
// widgets must exist before the first render calls near the end, since those write to the detail
// rows, the header button, both models and both stacks without null checks.
ViewProspectoScreen::ViewProspectoScreen(Cliente prospecto, QWidget* parent)
    : QWidget(parent), m_prospecto(std::move(prospecto)) {
    // Refers to the registration constant, which nothing else reads, so that it does not count as
    // unused.
    Q_UNUSED(viewProspectoScreenLinked);
    setObjectName(QStringLiteral("ViewProspectoScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* appBar = new AppBar(QStringLiteral("Prospecto"));
    QToolButton* whatsapp = appBar->addAction(QStringLiteral("chat"), QStringLiteral("WhatsApp"));
    // Kept as a member, unlike the other two actions, because resizeEvent shows or hides it with
    // the width.
    m_telefono = appBar->addAction(QStringLiteral("call"), QStringLiteral("Llamar"));
    QToolButton* edit = appBar->addAction(QStringLiteral("edit"), QStringLiteral("Editar"));
    connect(whatsapp, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir WhatsApp: "), abrirWhatsApp()); });
    connect(m_telefono, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al llamar: "), llamar()); });
    connect(edit, &QToolButton::clicked, this, &ViewProspectoScreen::editar);
    layout->addWidget(appBar);

    // Header: a card that opens and closes.
    auto* header = new QWidget;
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 16, 4);
    m_headerButton = new QToolButton;
    m_headerButton->setObjectName(QStringLiteral("prospectoHeader"));
    m_headerButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_headerButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_headerButton->setFont(Theme::font(12, QFont::DemiBold));
    m_headerButton->setIconSize(QSize(28, 28));
    // The name is written here once; renderHeader later changes only this button's icon.
    m_headerButton->setText(AgendaText::nombreCompleto(m_prospecto.nombres, m_prospecto.apellidos));
    Theme::setRole(m_headerButton, "tile");
    connect(m_headerButton, &QToolButton::clicked, this, &ViewProspectoScreen::toggleHeader);
    headerLayout->addWidget(m_headerButton);
    m_details = new QWidget;
    Theme::setSurface(m_details, "pink");
    auto* grid = new QGridLayout(m_details);
    grid->setColumnMinimumWidth(0, 130);
    grid->setColumnStretch(1, 1);
    // Creates eleven empty label and value pairs, one for each entry of the table in renderHeader,
    // which fills them by index. Adding a detail means changing this count and that table
    // together, and checking the fixed index used there for the referrer.
    for (int i = 0; i < 11; ++i) {
        auto* label = new QLabel;
        label->setFont(Theme::font(10, QFont::Bold));
        auto* value = new QLabel;
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, i, 0, Qt::AlignTop);
        grid->addWidget(value, i, 1, Qt::AlignTop);
        m_rows.append(qMakePair(label, value));
    }
    // Limits the open card to 300 pixels and lets longer details scroll, so the tabs below keep
    // their room. The scroll area, not the inner widget, is what renderHeader hides, so a
    // collapsed card takes up no space.
    auto* detailsScroll = new QScrollArea;
    detailsScroll->setWidget(m_details);
    detailsScroll->setWidgetResizable(true);
    detailsScroll->setFrameShape(QFrame::NoFrame);
    detailsScroll->setMaximumHeight(300);
    headerLayout->addWidget(detailsScroll);
    layout->addWidget(header);
    m_detailsHolder = detailsScroll;

    // Follow-up tab.
    m_tabs = new QTabWidget;
    auto* seguimiento = new QWidget;
    auto* segLayout = new QVBoxLayout(seguimiento);
    segLayout->setContentsMargins(0, 8, 0, 0);
    auto* switchRow = new QHBoxLayout;
    switchRow->addStretch();
    switchRow->addWidget(new QLabel(QStringLiteral("Mostrar tareas gestionadas:")));
    m_switch = new ToggleSwitch;
    m_switch->setObjectName(QStringLiteral("mostrarGestionadas"));
    m_switch->setCheckable(true);
    // A click on the switch arrives at setMostrarGestionadas with the new state, the same method
    // code can call directly.
    connect(m_switch, &QAbstractButton::toggled, this, &ViewProspectoScreen::setMostrarGestionadas);
    switchRow->addWidget(m_switch);
    switchRow->setContentsMargins(16, 0, 16, 0);
    segLayout->addLayout(switchRow);
    // Page order is a contract with renderTareas: 0 is the spinner, 1 the empty notice, 2 the
    // list. Inserting a page in between shifts the numbers used there.
    m_tareasBody = new QStackedWidget;
    m_tareasModel = new AgendaListModel(this);
    m_tareasList = new AgendaListView(m_tareasModel);
    m_tareasList->setObjectName(QStringLiteral("tareasProspecto"));
    m_tareasBody->addWidget(centred(new Spinner(32), QStringLiteral("Cargando tareas...")));
    QWidget* sinTareas =
        centred(agendaPlaceholder(QStringLiteral("images/placeholders/tareas.png"), QStringLiteral("event_note")),
                QStringLiteral("No hay tareas registradas"));
    // The "+" floats over the tab's bottom centre: the text stays above it.
    sinTareas->layout()->setContentsMargins(0, 0, 0, 56 + 20 + 8);
    m_tareasBody->addWidget(sinTareas);
    m_tareasBody->addWidget(m_tareasList);
    segLayout->addWidget(m_tareasBody, 1);
    // A prospect without an id gives "0" here, so the button names then end in "_0". The id in the
    // name keeps the buttons of two stacked prospect screens apart.
    const QString id = QString::number(m_prospecto.id.value_or(0));
    auto* fabTarea = new Fab(seguimiento, QStringLiteral("add"), {}, Fab::Place::BottomCenter);
    fabTarea->setObjectName(QStringLiteral("fab_new_tarea_") + id);
    fabTarea->setToolTip(QStringLiteral("Nueva tarea"));
    auto* fabGestionar = new Fab(seguimiento, QStringLiteral("settings"), QStringLiteral("Gestionar"));
    fabGestionar->setObjectName(QStringLiteral("fab_gestionar_") + id);
    connect(fabTarea, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir la tarea: "), nuevaTarea()); });
    connect(fabGestionar, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error: "), mostrarOpcionesGestion()); });
    // The view row is translated into the row's payload before deleting, because the list may be
    // filtered and its row numbers then differ from positions in m_tareas. rowAt can give null, in
    // which case nothing is deleted.
    auto* swipe = new SwipeToDelete(m_tareasList);
    connect(swipe, &SwipeToDelete::deleteRequested, this, [this](const QModelIndex& index) {
        const AgendaRow* row = m_tareasModel->rowAt(index.row());
        if (row) runAction(this, QStringLiteral("Error al eliminar tareas: "), eliminarTarea(row->payload));
    });
    // The keyboard route emits the swipe's own signal, so both ways of deleting pass through the
    // same handler and the same confirmation.
    addKeyboardDelete(m_tareasList, [swipe](const QModelIndex& index) { Q_EMIT swipe->deleteRequested(index); });
    connect(m_tareasList, &AgendaListView::rowActivated, this,
            [this](int i) { runAction(this, QStringLiteral("Error al abrir la tarea: "), editarTarea(i)); });

    // Referrals tab.
    auto* referidos = new QWidget;
    auto* refLayout = new QVBoxLayout(referidos);
    refLayout->setContentsMargins(0, 8, 0, 0);
    // Page order is a contract with renderReferidos: 0 spinner, 1 no connection, 2 empty notice, 3
    // list. cargarReferidos also fetches page 1 by number to hand it the error.
    m_referidosBody = new QStackedWidget;
    m_referidosModel = new AgendaListModel(this);
    m_referidosList = new AgendaListView(m_referidosModel);
    m_referidosList->setObjectName(QStringLiteral("referidosProspecto"));
    m_referidosBody->addWidget(centred(new Spinner(32), {}));
    m_referidosBody->addWidget(new NoConnectionWidget);
    m_referidosBody->addWidget(
        centred(agendaPlaceholder(QStringLiteral("images/placeholders/clientes.png"), QStringLiteral("group")),
                QStringLiteral("No hay referidos registrados")));
    m_referidosBody->addWidget(m_referidosList);
    refLayout->addWidget(m_referidosBody, 1);
    auto* fabReferido = new Fab(referidos, QStringLiteral("add"));
    fabReferido->setObjectName(QStringLiteral("fab_new_referido_") + id);
    fabReferido->setToolTip(QStringLiteral("Nuevo referido"));
    connect(fabReferido, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir el formulario: "), nuevoReferido()); });
    connect(m_referidosList, &AgendaListView::rowActivated, this, &ViewProspectoScreen::navegarAReferido);

    // Both tabs go in before currentChanged is connected below. QTabWidget emits that signal when
    // its first tab is added, which would otherwise start a referrer lookup in the middle of
    // construction.
    m_tabs->addTab(seguimiento, QStringLiteral("Seguimiento"));
    m_tabs->addTab(referidos, QStringLiteral("Referidos"));
    layout->addWidget(m_tabs, 1);
    // Each rebuild looks the referrer up again.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this] { runAction(this, QStringLiteral("Error: "), cargarReferidor()); });

    // Gives the screen a complete first state from the prospect alone, before any request has
    // started.
    renderHeader();
    renderTareas();
    renderReferidos();
    // The queued call runs once control is back in the event loop, after the constructor has
    // returned and the caller has had the chance to place the screen. The four loads are started
    // one after another without waiting for each other, so their answers can come in any order,
    // and each one renders only its own part.
    QMetaObject::invokeMethod(
        this,
        [this] {
            runAction(this, QStringLiteral("Error al cargar tareas: "), cargarTareas());
            runAction(this, QStringLiteral("Error al cargar referidos: "), cargarReferidos());
            runAction(this, QStringLiteral("Error al cargar la empresa: "), cargarEmpresaProspecto());
            runAction(this, QStringLiteral("Error: "), cargarReferidor());
        },
        Qt::QueuedConnection);
}

// The call button is shown up to and including kWideLayout and hidden above it. The rule is
// applied again at every resize, so narrowing the window brings the button back.
void ViewProspectoScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_telefono->setVisible(width() <= kWideLayout);
}

// --- Header -------------------------------------------------------------------

void ViewProspectoScreen::toggleHeader() {
    m_expanded = !m_expanded;
    renderHeader();
}

// The birthday wins over the gender: the cake shows when the months match, whatever the day, so a
// birthday on 20 May gives the cake from 1 to 31 May. Otherwise "Dama", or a missing gender, gives
// one face and any other value the second. The current time is converted to local time first,
// because near midnight on the last day of a month UTC can already be in another month.
QString ViewProspectoScreen::badgeIcon() const {
    const QDate hoy = AppContext::instance().clock().now().toLocalTime().date();  // her today
    if (m_prospecto.cumple && m_prospecto.cumple->date().month() == hoy.month()) return QStringLiteral("cake");
    const QString genero = m_prospecto.genero.value_or(QStringLiteral("Dama"));
    return genero == QLatin1String("Dama") ? QStringLiteral("face_3") : QStringLiteral("face");
}

// Tries three texts in order: the loading notice, the company's name, then its id. The last one
// appears when the lookup failed or the company came without a name, for example "ID: 42". A
// prospect with no company never shows the "ID: 0" fallback, since renderHeader hides that row.
QString ViewProspectoScreen::empresaTexto() const {
    if (m_loadingEmpresa) return QStringLiteral("Cargando empresa...");
    if (m_empresa && m_empresa->nombre) return *m_empresa->nombre;
    return QStringLiteral("ID: ") + QString::number(m_prospecto.empresaId.value_or(0));
}

// The loading notice comes before the stored referrer, so during a repeated lookup the earlier
// name gives way to "Cargando..." until the answer is in. An empty result covers both a lookup
// that found nobody and one that could not start for lack of a token or an id.
QString ViewProspectoScreen::referidorTexto() const {
    if (m_loadingReferidor) return QStringLiteral("Cargando...");
    if (!m_referidor) return QStringLiteral("Cliente no encontrado");
    return AgendaText::nombreCompleto(m_referidor->nombres, m_referidor->apellidos);
}

// Returns the shown rows as a flat list that alternates label and value. Visibility is asked
// relative to m_details, so the result is the same while the card is collapsed or the screen is
// not yet on display; isVisible would report false for every row then.
QStringList ViewProspectoScreen::headerTexts() const {
    QStringList out;
    for (const auto& [label, value] : m_rows)
        if (label->isVisibleTo(m_details)) out << label->text() << value->text();
    return out;
}

// Rewrites the whole card from the current members and can be called at any moment after
// construction. Each load that touches the header calls it twice, once to show the loading text
// and once with the result.
void ViewProspectoScreen::renderHeader() {
    const Cliente& p = m_prospecto;
    auto v = [](const std::optional<QString>& s) { return s.value_or(QString()); };
    struct Row {
        QString label;
        QString value;
        bool shown;
    };
    // The position in this table is the row number in the grid. Optional details such as e-mail,
    // address and district are hidden when empty, while the name, document, mobile and city rows
    // stay even without a value. The referrer has to remain at index 10, which the code below uses
    // directly.
    const std::vector<Row> rows = {
        {QStringLiteral("Nombres:"), v(p.nombres), true},
        {QStringLiteral("Apellidos:"), v(p.apellidos), true},
        {QStringLiteral("Documento:"), v(p.tipoDocumento) + QLatin1Char(' ') + v(p.documento), true},
        {QStringLiteral("Cumpleaños:"), p.cumple ? p.cumple->toString(QStringLiteral("dd/MM")) : QString(),
         p.cumple.has_value()},
        {QStringLiteral("Celular:"), v(p.celular), true},
        {QStringLiteral("E-mail:"), v(p.email), !v(p.email).isEmpty()},
        {QStringLiteral("Dirección:"), v(p.direccion), !v(p.direccion).isEmpty()},
        {QStringLiteral("Barrio:"), v(p.barrio), !v(p.barrio).isEmpty()},
        {QStringLiteral("Ciudad:"), v(p.ciudad), true},
        {QStringLiteral("Empresa:"), empresaTexto(), p.empresaId.has_value()},
        {QStringLiteral("Referido por:"), referidorTexto(), true},
    };
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i].first->setText(rows[size_t(i)].label);
        m_rows[i].second->setText(rows[size_t(i)].value);
        m_rows[i].first->setVisible(rows[size_t(i)].shown);
        m_rows[i].second->setVisible(rows[size_t(i)].shown);
    }
    // Marks the referrer's text as an error only when the lookup has ended without a result; an
    // invalid QVariant removes the property again. Qt does not reevaluate a style sheet when a
    // dynamic property changes, so without the unpolish and polish below the old colour would
    // stay.
    m_rows[10].second->setProperty("role", m_referidor || m_loadingReferidor ? QVariant() : QVariant("error"));
    m_rows[10].second->style()->unpolish(m_rows[10].second);
    m_rows[10].second->style()->polish(m_rows[10].second);
    m_headerButton->setIcon(Theme::icon(badgeIcon(), Theme::purple(), 28));
    m_detailsHolder->setVisible(m_expanded);
}

// Leaves before touching the loading flag when the prospect has no company, so no request is made.
// A failure is only logged: the flag is still cleared at the end and empresaTexto falls back to
// the id.
QCoro::Task<> ViewProspectoScreen::cargarEmpresaProspecto() {
    if (!m_prospecto.empresaId) co_return;
    // The screen can be closed while a coroutine is suspended. The guard is made before the first
    // wait and tested after it, before any member is read or written; the other coroutines here
    // follow the same pattern.
    ScreenGuard guard(this);
    m_loadingEmpresa = true;
    renderHeader();
    EmpresaService service;
    try {
        ServiceResultOf<Empresa> result = co_await service.obtenerEmpresaPorId(*m_prospecto.empresaId);
        if (!guard) co_return;
        if (result.success) m_empresa = result.data;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "empresa del prospecto no disponible:" << failureText(e);
    }
    // Tested again because the catch block also leads here, and an exception may arrive after the
    // screen has gone.
    if (!guard) co_return;
    m_loadingEmpresa = false;
    renderHeader();
}

// Touches the screen only before its first wait. The id is copied at once and the rest works on
// locals, so this coroutine needs no guard of its own; cargarReferidor checks one when the answer
// is back. Without a token or an id it returns nothing and sends no request.
QCoro::Task<std::optional<Cliente>> ViewProspectoScreen::obtenerClienteReferidor() {
    const std::optional<qint64> id = m_prospecto.id;  // before the wait
    const std::optional<QString> token = co_await Session::token();
    if (!token || !id) co_return std::nullopt;
    ClienteService clientes;
    co_return co_await clientes.getClienteReferidor(*id, *token);
}

// Runs on load and at every change of tab, so several lookups can overlap. Each takes the next
// ticket and only the newest may store its answer: if lookup 1 is still waiting when a tab change
// starts lookup 2, the late answer of 1 finds the counter at 2 and is dropped. The loading flag
// then stays set until 2 finishes.
QCoro::Task<> ViewProspectoScreen::cargarReferidor() {
    ScreenGuard guard(this);
    const quint64 ticket = ++m_referidorTicket;
    m_loadingReferidor = true;
    renderHeader();
    std::optional<Cliente> referidor = co_await obtenerClienteReferidor();
    if (!guard || ticket != m_referidorTicket) co_return;
    m_referidor = std::move(referidor);
    m_loadingReferidor = false;
    renderHeader();
}

// --- Contact and edit -------------------------------------------------------------------

QCoro::Task<> ViewProspectoScreen::abrirWhatsApp() {
    ScreenGuard guard(this);
    const std::optional<QString> pais = co_await StorageService::getPais();
    if (!guard) co_return;
    const QString celular = m_prospecto.celular.value_or(QString());
    openContactOrCopy(this, ContactLinks::whatsApp(ContactLinks::prefijoPais(pais), celular),
                      ContactLinks::prefijoPais(pais) + QLatin1Char(' ') + celular,
                      QStringLiteral("No se pudo abrir WhatsApp"));
}

QCoro::Task<> ViewProspectoScreen::llamar() {
    ScreenGuard guard(this);
    const std::optional<QString> pais = co_await StorageService::getPais();
    if (!guard) co_return;
    const QString celular = m_prospecto.celular.value_or(QString());
    openContactOrCopy(this, ContactLinks::telefono(ContactLinks::prefijoPais(pais), celular),
                      ContactLinks::prefijoPais(pais) + QLatin1Char(' ') + celular,
                      QStringLiteral("No se pudo iniciar la llamada"));
}

void ViewProspectoScreen::editar() {
    if (Navigator* navigator = Navigator::of(this)) navigator->push(ScreenLinks::editClient().create(m_prospecto));
}

// --- Management -------------------------------------------------------------------

QCoro::Task<> ViewProspectoScreen::mostrarOpcionesGestion() {
    ScreenGuard guard(this);
    auto* sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("gestionSheet"));
    sheet->setPanelWidth(560);
    // A white card on the transparent sheet holds the header and the tiles.
    QVBoxLayout* panel = sheet->panelLayout();
    panel->setContentsMargins(12, 0, 12, 12);
    sheet->panel()->setStyleSheet(QStringLiteral("QFrame#modalPanel { background: transparent; }"));
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("gestionCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("QFrame#gestionCard { background: white; border-radius: 16px; }"));
    auto* body = new QVBoxLayout(card);
    body->setContentsMargins(20, 14, 20, 20);
    body->setSpacing(10);
    addSheetHeader(sheet, QStringLiteral("Gestionar Prospecto"));
    // addSheetHeader has just appended its layout to the panel, so it is the last item. It is
    // taken out and moved into the white card. The parent has to be cleared first, because Qt
    // refuses to add a layout that still belongs to another one.
    if (QLayoutItem* header = panel->takeAt(panel->count() - 1)) {
        QLayout* headerLayout = header->layout();
        headerLayout->setParent(nullptr);
        body->addLayout(headerLayout);
    }
    panel->addWidget(card);
    struct Tile {
        QString title, subtitle, icon, action;
        QColor accent;
    };
    // The action string does three jobs: it ends the button's object name, it is the sheet's
    // result, and for "indeciso" and "perdido" it is the status sent to the service. Changing one
    // of these texts therefore changes the request as well.
    const Tile tiles[] = {
        {QStringLiteral("Convertir a Cliente"), QStringLiteral("Marcar como cliente activo"),
         QStringLiteral("person_add"), QStringLiteral("convertir"), kGreen},
        {QStringLiteral("Indeciso"), QStringLiteral("Marcar como prospecto indeciso"), QStringLiteral("help"),
         QStringLiteral("indeciso"), kPlum},
        {QStringLiteral("No interesado"), QStringLiteral("Marcar como no interesado"), QStringLiteral("close"),
         QStringLiteral("perdido"), kRed},
    };
    for (const Tile& t : tiles) {
        // A card-like tile: the icon on a tint of its accent, the title over
        // the subtitle, and a forward arrow. The texts let the clicks through.
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("gestion_") + t.action);
        button->setAccessibleName(t.title);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(72);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 12px; }"
                           "QPushButton:hover { background: %2; }"
                           "QPushButton:focus { border: 2px solid %3; }")
                .arg(Theme::pinkBorder().name(), Theme::lightPink().name(), Theme::purple().name()));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(14);
        auto* badge = Theme::iconLabel(t.icon, t.accent, 26);
        badge->setFixedSize(44, 44);
        badge->setAlignment(Qt::AlignCenter);
        // An alpha of 30 out of 255 leaves about 12 per cent of the accent. HexArgb is needed to
        // carry it into the style sheet, because the default name() drops the alpha: the green
        // accent gives #1e3f7f66, where 1e is 30.
        QColor tint = t.accent;
        tint.setAlpha(30);
        badge->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 10px; border: none;").arg(tint.name(QColor::HexArgb)));
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(t.title);
        title->setFont(Theme::font(11, QFont::DemiBold));
        title->setStyleSheet(
            QStringLiteral("background: transparent; border: none; color: %1;").arg(Theme::text().name()));
        auto* subtitle = new QLabel(t.subtitle);
        subtitle->setStyleSheet(
            QStringLiteral("background: transparent; border: none; color: %1;").arg(Theme::mutedText().name()));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto* arrow = Theme::iconLabel(QStringLiteral("arrow_forward_ios"), Theme::iconGrey(), 16);
        arrow->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        row->addWidget(arrow);
        for (QWidget* w : {static_cast<QWidget*>(badge), static_cast<QWidget*>(title), static_cast<QWidget*>(subtitle),
                           static_cast<QWidget*>(arrow)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Copied so that the click handler holds its own string and does not depend on the loop
        // variable. With the sheet as context object, the connection ends when the sheet is
        // destroyed.
        const QString action = t.action;
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, action] { sheet->finish(action); });
        body->addWidget(button);
    }
    sheet->open();
    const QVariant chosen = co_await sheet->result();
    // An invalid result means the sheet was closed without a choice, and the prospect is left as
    // it was.
    if (!guard || !chosen.isValid()) co_return;
    const QString action = chosen.toString();
    if (action == QLatin1String("convertir"))
        co_await convertirProspectoEnCliente();
    else
        co_await actualizarEstadoProspecto(action);
}

// Takes over the screen it is given: it either goes to the navigator or is deleted here when there
// is none, so callers must not use the pointer afterwards. The object name doubles as the route
// name, so a screen has to set its name while it is being constructed, as this one does.
void ViewProspectoScreen::replaceAll(QWidget* screen) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        delete screen;
        return;
    }
    navigator->pushAndRemoveUntil(screen, screen->objectName(), nullptr);
}

// Handles "indeciso" and "perdido"; whatever is not "indeciso" is reported as not interested. The
// status is taken by value so that the coroutine keeps its own copy across the waits.
QCoro::Task<> ViewProspectoScreen::actualizarEstadoProspecto(QString estado) {
    ScreenGuard guard(this);
    const std::optional<qint64> id = m_prospecto.id;
    try {
        const std::optional<QString> token = co_await Session::token();
        if (!guard) co_return;
        if (!token) {
            SnackBar::error(this, Session::kNoToken);
            co_return;
        }
        ClienteService service;
        const bool ok = co_await service.actualizarEstadoReferido(estado, id.value_or(0), *token);
        // A plain false is turned into an exception, so a refused update and a failed request end
        // in the same handler with the same kind of message. The handler tests the guard itself,
        // since this throw comes before the check below.
        if (!ok) throw ServiceException(QStringLiteral("Error al actualizar el estado del prospecto"));
        if (!guard) co_return;
        if (estado == QLatin1String("indeciso"))
            SnackBar::showCustom(this, QStringLiteral("Prospecto marcado como indeciso"), Theme::smsBlue(), Qt::white);
        else
            SnackBar::error(this, QStringLiteral("Prospecto marcado como no interesado"));
        // Comes last because it gives this screen up; the snack bar above still needs it as its
        // parent.
        replaceAll(ScreenRegistry::create(QStringLiteral("ProspectosScreen")));
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al actualizar el estado del prospecto:" << failureText(e);
        SnackBar::error(this, QStringLiteral("Error: ") + userMessage(e));
    }
}

// Asks first, then converts. Only an explicit yes goes on: the comparison with true stops both a
// no and a dialog closed without an answer.
QCoro::Task<> ViewProspectoScreen::convertirProspectoEnCliente() {
    ScreenGuard guard(this);
    const std::optional<bool> answer = co_await ConfirmDialog::show(
        this, ConfirmDialog::Segura, QStringLiteral("Convertir Prospecto"),
        QStringLiteral("¿Estás seguro de que quieres convertir a ") + m_prospecto.nombres.value_or(QString()) +
            QLatin1Char(' ') + m_prospecto.apellidos.value_or(QString()) + QStringLiteral(" en cliente?"),
        QStringLiteral("Convertir"));
    if (!guard || answer != true) co_return;
    const std::optional<qint64> id = m_prospecto.id;
    try {
        const std::optional<QString> token = co_await Session::token();
        if (!guard || !token) co_return;
        ClienteService service;
        co_await service.convertirProspectoEnCliente(id.value_or(0), *token);
        if (!guard) co_return;
        // The local copy changes only after the service call has returned without throwing, so a
        // failure leaves the prospect as it was. The client screen opened below receives this copy
        // and so starts with the new status, without a fetch here.
        m_prospecto.esProspecto = false;
        m_prospecto.estadoReferido = QStringLiteral("concretado");
        QWidget* screen = this;  // the snack bar belongs to the window, which stays
        // Fetched before replaceAll, because afterwards this screen may no longer belong to the
        // window.
        QWidget* window = screen->window();
        replaceAll(ScreenLinks::viewClient().create(m_prospecto, 0));
        SnackBar::success(window, QStringLiteral("Prospecto convertido en cliente exitosamente"));
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al convertir prospecto:" << failureText(e);
        SnackBar::error(this, QStringLiteral("Error al convertir prospecto: ") + userMessage(e));
    }
}

// --- Follow-up tab -------------------------------------------------------------------

bool ViewProspectoScreen::esGestionada(const Tarea& t) { return TareaReglas::esGestionada(t); }

AgendaPill ViewProspectoScreen::tareaPill(const QString& estado) {
    const TareaReglas::Estado e = TareaReglas::estado(estado);
    return {e.label, e.color, e.icon};
}

QColor ViewProspectoScreen::resultadoColor(const QString& resultado) { return TareaReglas::resultadoColor(resultado); }

QString ViewProspectoScreen::categoriaTexto(const QString& categoria) { return TareaReglas::categoria(categoria); }

// Turns a task into a list row. Date, type and category are always present; the description, which
// has no icon, and the result, in its own colour, are added only when they have text. The payload
// is the task's index in m_tareas, which the delete handler uses to find the task again.
AgendaRow ViewProspectoScreen::buildTareaCard(const Tarea& t, int payload) {
    AgendaRow row;
    row.payload = payload;
    row.title = t.nombre;
    row.titleLines = 2;
    row.pill = tareaPill(t.estado);
    row.lines.push_back({QStringLiteral("calendar_today"),
                         models::calendarDate(t.fecha).toString(QStringLiteral("dd/MM/yyyy")),
                         {},
                         false});
    row.lines.push_back({QStringLiteral("phone"), AgendaText::capitalize(t.tipo), {}, false});
    row.lines.push_back({QStringLiteral("sell"), categoriaTexto(t.categoria), {}, false});
    if (!t.descripcion.isEmpty()) row.lines.push_back({QString(), t.descripcion, {}, false});
    if (t.resultado && !t.resultado->isEmpty())
        row.lines.push_back(
            {QStringLiteral("insert_chart"), AgendaText::capitalize(*t.resultado), resultadoColor(*t.resultado), true});
    return row;
}

// Returns copies of the tasks that pass the current filter. The condition is the same as in
// renderTareas, which cannot use this list because it needs the original indexes, so a change to
// one has to be made in the other.
std::vector<Tarea> ViewProspectoScreen::tareasMostradas() const {
    std::vector<Tarea> out;
    for (const Tarea& t : m_tareas)
        if (esGestionada(t) == m_mostrarGestionadas) out.push_back(t);
    return out;
}

// Works both from the switch and from code. After a click the switch already matches and nothing
// more is set. Called from code, setChecked emits toggled and enters this method once more, where
// the values now agree, so it goes no deeper.
void ViewProspectoScreen::setMostrarGestionadas(bool on) {
    m_mostrarGestionadas = on;
    if (m_switch->isChecked() != on) m_switch->setChecked(on);
    renderTareas();
}

// Filters while keeping each task's index in the full list as payload. With four tasks where 0 and
// 2 are managed and the switch is off, the list shows two rows with payloads 1 and 3, so view row
// 1 stands for m_tareas[3]. If the filter hides every task, the list page is shown without rows,
// not the empty notice.
void ViewProspectoScreen::renderTareas() {
    std::vector<AgendaRow> rows;
    for (int i = 0; i < int(m_tareas.size()); ++i)
        if (esGestionada(m_tareas[size_t(i)]) == m_mostrarGestionadas)
            rows.push_back(buildTareaCard(m_tareas[size_t(i)], i));
    m_tareasModel->setRows(std::move(rows));
    // The empty notice looks at the whole list, not the filtered one.
    m_tareasBody->setCurrentIndex(m_loadingTareas ? 0 : m_tareas.empty() ? 1 : 2);
}

// Replaces the list only when an answer has arrived. On failure the error is logged, the earlier
// tasks stay and the spinner is still removed, since both paths meet at the end.
QCoro::Task<> ViewProspectoScreen::cargarTareas() {
    ScreenGuard guard(this);
    m_loadingTareas = true;
    renderTareas();
    const qint64 id = m_prospecto.id.value_or(0);
    try {
        TareaService service;
        std::vector<Tarea> tareas = co_await service.consultarTareasPorCliente(id);
        if (!guard) co_return;
        m_tareas = std::move(tareas);
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al cargar tareas del prospecto:" << failureText(e);
    }
    m_loadingTareas = false;
    renderTareas();
}

// The index is a position in m_tareas, not a row of the filtered view. It is checked before the
// first wait, and an index outside the list ends the call without a dialog.
QCoro::Task<> ViewProspectoScreen::eliminarTarea(int index) {
    if (index < 0 || index >= int(m_tareas.size())) co_return;
    ScreenGuard guard(this);
    // The id is taken before the dialog opens. A reload could replace m_tareas in the meantime and
    // the same index would then point to another task, while the id still names the one that was
    // chosen.
    const qint64 id = m_tareas[size_t(index)].id;
    const std::optional<bool> answer =
        co_await ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Confirmación"),
                                     QStringLiteral("¿Estás seguro de que deseas eliminar esta tarea?"),
                                     QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), false);
    if (!guard) co_return;
    if (answer != true) {
        renderTareas();  // the card goes back
        co_return;
    }
    try {
        TareaService service;
        co_await service.eliminarTarea(id);
        if (!guard) co_return;
        // Removes the task locally once the service call has returned, so no reload is needed. The
        // render must follow, because later indexes move down: after removing index 1 of four, the
        // task that was at 3 is at 2, and the old payloads would point to the wrong tasks.
        m_tareas.erase(std::remove_if(m_tareas.begin(), m_tareas.end(), [id](const Tarea& t) { return t.id == id; }),
                       m_tareas.end());
        renderTareas();
        SnackBar::success(this, QStringLiteral("Tarea eliminada exitosamente"), 3000);
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al eliminar tarea:" << failureText(e);
        renderTareas();  // the task stays and its card is shown again
        SnackBar::error(this, QStringLiteral("Error al eliminar tareas."));
    }
}

// Waits until the form closes and reloads if it returned anything valid; leaving it without a
// result costs no request.
QCoro::Task<> ViewProspectoScreen::nuevaTarea() {
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(ScreenLinks::newTarea().create(m_prospecto, true));
    if (!guard || !result.isValid()) co_return;
    co_await cargarTareas();
}

// Takes an index into m_tareas, like eliminarTarea. The condition for reloading is stricter than
// for a new task: the form has to return something that converts to true, so a valid false also
// leaves the list alone.
QCoro::Task<> ViewProspectoScreen::editarTarea(int index) {
    if (index < 0 || index >= int(m_tareas.size())) co_return;
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(ScreenLinks::editTarea().create(m_tareas[size_t(index)], true));
    if (!guard || !result.toBool()) co_return;
    co_await cargarTareas();
}

// --- Referrals tab -------------------------------------------------------------------

AgendaPill ViewProspectoScreen::referidoStatusStyle(const std::optional<QString>& estado) {
    const QString key = estado ? estado->toLower().trimmed() : QStringLiteral("pendiente");
    AgendaPill pill;
    if (key == QLatin1String("activo") || key == QLatin1String("concretado"))
        pill = {{}, kGreen, QStringLiteral("verified")};
    else if (key == QLatin1String("indeciso"))
        pill = {{}, kPlum, QStringLiteral("help")};
    else if (key == QLatin1String("perdido") || key == QLatin1String("inactivo"))
        pill = {{}, kRed, QStringLiteral("cancel")};
    else
        pill = {{}, kYellow, QStringLiteral("schedule")};
    const QString label = lowerProspecto(estado);
    if (label.isEmpty() || label == QLatin1String("activo") || label == QLatin1String("concretado"))
        pill.text = QStringLiteral("Activo");
    else if (label == QLatin1String("indeciso"))
        pill.text = QStringLiteral("Indeciso");
    else if (label == QLatin1String("perdido"))
        pill.text = QStringLiteral("No interesado");
    else if (label == QLatin1String("inactivo"))
        pill.text = QStringLiteral("Inactivo");
    else
        pill.text = QStringLiteral("Pendiente");
    return pill;
}

// Builds a referral's card, with "Sin nombre" in place of an empty name. Contact lines are added
// only when something remains after trimming, and the divider appears only if at least one was
// added, so a referral without contact data shows no stray line.
AgendaRow ViewProspectoScreen::buildReferidoCard(const Cliente& c, int payload) {
    AgendaRow row;
    row.payload = payload;
    const QString nombre = AgendaText::nombreCompleto(c.nombres, c.apellidos);
    row.title = nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre;
    row.pill = referidoStatusStyle(c.estadoReferido);
    row.arrow = true;
    auto add = [&](const QString& icon, const std::optional<QString>& value) {
        const QString t = value.value_or(QString()).trimmed();
        if (!t.isEmpty()) row.lines.push_back({icon, t, {}, false});
    };
    add(QStringLiteral("phone"), c.celular);
    add(QStringLiteral("mail"), c.email);
    add(QStringLiteral("location_city"), c.ciudad);
    row.divider = !row.lines.empty();
    return row;
}

// Chooses which screen a referral opens in. The flag alone is enough, and so is one of the three
// statuses: "Perdido" with the flag false still opens as a prospect, because the comparison
// ignores case. With neither, as for "activo" or for a referral where both are missing, it opens
// as a client.
bool ViewProspectoScreen::abreComoProspecto(const Cliente& c) {
    const QString e = lowerProspecto(c.estadoReferido);
    return c.esProspecto.value_or(false) || e == QLatin1String("indeciso") || e == QLatin1String("perdido") ||
           e == QLatin1String("pendiente");
}

// The list is not filtered, so payload and row number agree here. The page is chosen by priority:
// loading hides an earlier error, an error hides the data, and the empty notice appears only after
// a load without an error.
void ViewProspectoScreen::renderReferidos() {
    std::vector<AgendaRow> rows;
    for (int i = 0; i < int(m_referidos.size()); ++i) rows.push_back(buildReferidoCard(m_referidos[size_t(i)], i));
    m_referidosModel->setRows(std::move(rows));
    m_referidosBody->setCurrentIndex(m_loadingReferidos ? 0 : m_errorReferidos ? 1 : m_referidos.empty() ? 2 : 3);
}

QCoro::Task<> ViewProspectoScreen::cargarReferidos() {
    ScreenGuard guard(this);
    m_loadingReferidos = true;
    // Clears the error of an earlier attempt, so that if this one succeeds renderReferidos goes on
    // to the list instead of staying on the error page.
    m_errorReferidos.reset();
    renderReferidos();
    const qint64 id = m_prospecto.id.value_or(0);
    try {
        // Inside the try on purpose: requireToken reports a missing token by throwing, which then
        // leads to the same error page as a failed request.
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        ClienteService service;
        std::vector<Cliente> referidos = co_await service.getReferidosPorCliente(id, token);
        if (!guard) co_return;
        m_referidos.clear();
        // Moves the answer over one by one and leaves out the entries whose fijo is "500". A
        // missing fijo is compared as an empty string, so those entries are kept.
        for (Cliente& c : referidos)
            if (c.fijo.value_or(QString()) != QLatin1String("500")) m_referidos.push_back(std::move(c));
    } catch (const std::exception& e) {
        if (!guard) co_return;
        // Having a value here is what makes renderReferidos pick the error page, even if the
        // message were empty. The page itself gets the exception through the cast below, which
        // does nothing if page 1 is ever another kind of widget.
        m_errorReferidos = userMessage(e);
        // An answer that came but could not be read is not her connection.
        if (auto* fallo = qobject_cast<NoConnectionWidget*>(m_referidosBody->widget(1))) fallo->setFallo(e);
    }
    m_loadingReferidos = false;
    renderReferidos();
}

// Opens the form for a new prospect and, like nuevaTarea, reloads only if it returned a valid
// result.
QCoro::Task<> ViewProspectoScreen::nuevoReferido() {
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(ScreenLinks::newProspecto().create());
    if (!guard || !result.isValid()) co_return;
    co_await cargarReferidos();
}

// Opens the chosen referral on top of this screen, which stays in the navigator. A referral shown
// as a prospect gets a screen of this same class, so referrals of referrals can be followed step
// by step. An index outside the list, or a missing navigator, does nothing.
void ViewProspectoScreen::navegarAReferido(int index) {
    if (index < 0 || index >= int(m_referidos.size())) return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    const Cliente& c = m_referidos[size_t(index)];
    if (abreComoProspecto(c))
        navigator->push(ScreenLinks::viewProspecto().create(c));
    else
        navigator->push(ScreenLinks::viewClient().create(c, 0));
}
