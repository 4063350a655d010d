/*
 * Shows the client list with search, a company filter, paging, deletion, import and export.
 * Without a company, PagedListLoader fetches page by page through clientesPage(); with one,
 * aplicarFiltros() reads the whole list into m_held, sets m_wholeList and shows the matching rows,
 * and paging stops. Both ways share the loader's generation and error, so an answer overtaken by a
 * newer request can be told apart and dropped. Changes of state end in showState(), which sets the
 * covers and spinner and emits stateChanged(). Work that outlives an await checks a ScreenGuard
 * first, as the screen may be gone.
 */
#include "screens/clients/clientes_screen.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "services/auth_service.h"
#include "services/cliente_service.h"
#include "services/empresa_service.h"
#include "services/excel_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "screens/clients/cliente_import_flow.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_field.h"
#include "widgets/keyboard_delete.h"
#include "widgets/list_gestures.h"
#include "widgets/modal_overlay.h"
#include "widgets/no_connection_widget.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/loading_row.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

// Registered by name during static initialisation, and just below as a typed link that can carry a
// starting company.
[[maybe_unused]] const bool kRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("ClientesScreen"), [] { return new ClientesScreen(); });
[[maybe_unused]] const bool kLinked =
    (ScreenLinks::clientes().set([](std::optional<Empresa> empresa) { return new ClientesScreen(std::move(empresa)); }),
     true);

const QString kNoToken = QStringLiteral("No hay token de autenticación");

// The services return std::vector while the model and the loader's pages take QList.
QList<Cliente> toList(const std::vector<Cliente>& v) { return QList<Cliente>(v.begin(), v.end()); }

// A search from three characters on, else the plain list; either page says
// whether it was full.
QCoro::Task<ListPage<Cliente>> clientesPage(QString text, int page) {
    const QString token = co_await Session::requireToken(kNoToken);
    ClienteService service;
    // Shorter texts get the plain list, so typing one or two letters doesn't filter.
    if (text.size() >= ClientesScreen::kMinSearch) {
        auto search = service.buscarClientes(text, token, ClientesScreen::kPageSize, page);
        const std::vector<Cliente> rows = co_await std::move(search);
        // A full page means another may follow; a shorter one ends the paging.
        co_return ListPage<Cliente>{toList(rows), rows.size() >= size_t(ClientesScreen::kPageSize)};
    }
    auto load = service.getClientes(token, ClientesScreen::kPageSize, page);
    const ClientesPage result = co_await std::move(load);
    // Goes by the service's totalRecibidosAPI on every plain page, not by the number of clients in
    // the result.
    co_return ListPage<Cliente>{toList(result.clientes), result.totalRecibidosAPI >= ClientesScreen::kPageSize};
}

// Lets the card being swiped slide over its red background as the drag
// goes, and remembers the drag's direction: only a right-to-left swipe
// deletes (the context menu's "Eliminar" always does).
class SwipeFollower : public QObject {
public:
    // A child of the view, so it is destroyed along with it.
    SwipeFollower(QListView* view, SwipeToDelete* swipe, ClienteCardDelegate* delegate)
        : QObject(view), m_viewport(view->viewport()), m_swipe(swipe), m_delegate(delegate) {
        m_viewport->installEventFilter(this);
    }
    bool lastDragWasRightward() const { return m_lastDx > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared with the viewport kept at the start: the view itself is
        // half destroyed when its viewport's last events arrive.
        if (watched != m_viewport) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // Each press starts a new measurement. Pressed at 200 and moved to 140, the drag
                // is -60, leftward; moved to 260 it is 60, which lastDragWasRightward() reports.
                m_pressX = static_cast<QMouseEvent*>(event)->position().x();
                m_lastDx = 0;
                break;
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // Moves without the left button are hovering and must not change the remembered
                // direction.
                if (mouse->buttons() & Qt::LeftButton) m_lastDx = mouse->position().x() - m_pressX;
                break;
            }
            // Clears the direction left by an earlier drag; otherwise "Eliminar" in the context
            // menu would be refused after a drag to the right.
            case QEvent::ContextMenu:
                m_lastDx = 0;
                break;
            // The filter runs before the viewport paints, so the delegate has the current offset
            // for this very frame. An offset of -40 is passed on as it is, 40 becomes 0.
            case QEvent::Paint:
                // Leftward only: a drag to the right leaves the card in place.
                m_delegate->setDrag(m_swipe->draggedIndex(), std::min(0, m_swipe->dragOffset()));
                break;
            default:
                break;
        }
        // Never consumes an event: the view and the swipe still need each of them.
        return false;
    }

private:
    QWidget* m_viewport;
    SwipeToDelete* m_swipe;
    ClienteCardDelegate* m_delegate;
    qreal m_pressX = 0;
    qreal m_lastDx = 0;
};

// Builds a hidden cover with a spinner and a text, and returns the text label through the
// reference so that showState() can fill it.
QWidget* overlay(QLabel*& text, bool white) {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_StyledBackground);
    Theme::setSurface(w, white ? "white" : "scrim");
    auto* l = new QVBoxLayout(w);
    l->addStretch();
    l->addWidget(new Spinner(36), 0, Qt::AlignCenter);
    text = new QLabel;
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    if (!white) text->setStyleSheet(QString());
    l->addWidget(text);
    l->addStretch();
    w->hide();
    return w;
}

}  // namespace

// Keeps the given company aside instead of selecting it, because the filter can only be matched
// once the companies are loaded.
ClientesScreen::ClientesScreen(std::optional<Empresa> empresa, QWidget* parent)
    : QWidget(parent), m_empresaInicial(std::move(empresa)) {
    setObjectName(QStringLiteral("ClientesScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new AppBar(QStringLiteral("Clientes"), AppBar::Leading::Menu);
    bar->leadingButton()->setIcon(Theme::icon(QStringLiteral("home"), Theme::purple(), 24));
    bar->leadingButton()->setToolTip(QStringLiteral("Inicio"));
    connect(bar, &AppBar::menuRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
    });
    QToolButton* options = bar->addAction(QStringLiteral("more_vert"), QStringLiteral("Opciones"));
    m_menu = new QMenu(options);
    const QStringList texts{QStringLiteral("Descargar plantilla"), QStringLiteral("Cargar clientes"),
                            QStringLiteral("Descargar clientes")};
    // The position in texts is cast to the enum, so the order of the texts must follow the enum's
    // values; refreshMenu() relies on the same positions.
    for (int i = 0; i < 3; ++i) {
        m_actions[i] = m_menu->addAction(texts[i]);
        const auto action = ClienteMenuAction(i);
        connect(m_actions[i], &QAction::triggered, this,
                [this, action] { runAction(this, QStringLiteral("Error: "), onMenuAction(action)); });
    }
    options->setMenu(m_menu);
    options->setPopupMode(QToolButton::InstantPopup);
    Theme::setRole(options, "menu");
    layout->addWidget(bar);

    m_search =
        clienteSearchField(QStringLiteral("clientesSearch"), QStringLiteral("Buscar clientes..."), m_searchSpinner);
    m_search->setClearButtonEnabled(true);
    m_empresaBox = new QComboBox;
    m_empresaBox->setObjectName(QStringLiteral("empresaFiltro"));
    m_empresaBox->setPlaceholderText(QStringLiteral("Todas las empresas"));
    auto* filters = new QVBoxLayout;
    filters->setContentsMargins(16, 12, 16, 8);
    filters->setSpacing(8);
    filters->addWidget(m_search);
    filters->addWidget(new FormField(FormField::Look::Plain, QStringLiteral("Filtrar por empresa"), m_empresaBox));
    layout->addLayout(filters);

    m_model = new ClienteListModel(this);
    m_loader = new PagedListLoader<Cliente>(m_model, QStringLiteral("clientes"), this);
    // Reads m_searchText when a page is requested, so the text has to be stored before loadFirst()
    // is called.
    m_loader->setFetch([this](int page) { return clientesPage(m_searchText, page); });
    m_loader->setOnChange([this] { showState(); });
    m_list = new ClienteCardList;
    m_list->setObjectName(QStringLiteral("clientesList"));
    m_delegate = new ClienteCardDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    m_loader->followScroll(m_list, NextPageAt::share(0.9), [this] {
        runAction(this, QStringLiteral("Error al cargar clientes: "), cargarMasClientes());
    });

    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    m_body = clienteListBody(grid, m_list);
    // Shares the grid cell with the list and covers it while the first rows load.
    m_cover = overlay(m_coverText, true);
    grid->addWidget(m_cover, 0, 0);
    QPushButton* add = addClienteButton(grid, QStringLiteral("agregarCliente"), QStringLiteral("Crear cliente"),
                                        QStringLiteral("add"), 28);
    connect(add, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al crear cliente: "), mostrarFormularioCliente()); });
    // Added after the list, the cover and the button, so it stacks over all of them while an
    // import or export runs.
    m_busy = overlay(m_busyText, false);
    grid->addWidget(m_busy, 0, 0);
    layout->addWidget(area, 1);

    filtrarAlEscribir(
        this, m_search, m_loading, [this] { showState(); },
        [this](QString text) { return filtrarClientes(std::move(text)); });
    // activated fires only when the user picks an entry, so setting the index in code doesn't
    // start a filter. The entry's data is a position in m_empresas; the -1 of "Todas las empresas"
    // leaves chosen empty, which lifts the filter.
    connect(m_empresaBox, &QComboBox::activated, this, [this](int index) {
        std::optional<Empresa> chosen;
        const int i = m_empresaBox->itemData(index).toInt();
        if (i >= 0 && size_t(i) < m_empresas.size()) chosen = m_empresas[size_t(i)];
        runAction(this, QStringLiteral("Error al filtrar: "), seleccionarEmpresa(chosen));
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { abrirCliente(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { abrirCliente(index.row()); });
    // When the loading row is inserted at the end, it gets its widget.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ClientesScreen::showLoadingRow);

    auto* swipe = new SwipeToDelete(m_list);
    // Installed after the swipe's filter, so it sees each event first.
    auto* follower = new SwipeFollower(m_list, swipe, m_delegate);
    // The swipe asks for deletion whichever way the card was dragged; a drag to the right is
    // refused here.
    connect(swipe, &SwipeToDelete::deleteRequested, this, [this, follower](const QModelIndex& index) {
        if (follower->lastDragWasRightward()) return;
        runAction(this, QStringLiteral("Error al eliminar cliente: "), eliminarCliente(index.row()));
    });
    // Goes straight to the deletion, without the direction test, which says nothing about a key
    // press.
    addKeyboardDelete(m_list, [this](const QModelIndex& index) {
        runAction(this, QStringLiteral("Error al eliminar cliente: "), eliminarCliente(index.row()));
    });
    auto* refresh = new RefreshAction(this);
    connect(refresh, &RefreshAction::refreshRequested, this, [this] {
        runAction(this, QStringLiteral("Error al cargar clientes: "), cargarClientes());
        // A list opened during an outage has no companies to filter by yet.
        if (m_empresas.empty() && !m_empresasLoading)
            runAction(this, QStringLiteral("Error al cargar empresas: "), cargarEmpresas());
    });

    // The box, the menu and the covers are filled once from the initial state, after every widget
    // they touch exists.
    refreshEmpresaBox();
    refreshMenu();
    showState();
    // Runs when the event loop is back, after construction, and not at all if the screen is
    // destroyed before that.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_search->setFocus();
            runAction(this, QStringLiteral("Error al cargar clientes: "), cargarClientes());
            runAction(this, QStringLiteral("Error al cargar empresas: "), cargarEmpresas());
            // Returns at once while no companies are there; cargarEmpresas() calls it again when
            // they arrive.
            aplicarEmpresaFiltro();
        },
        Qt::QueuedConnection);
}

// isVisibleTo() asks whether the cover would show if this screen did, so the answer holds even
// while the screen is hidden. The busy cover comes first because it lies on top.
QString ClientesScreen::overlayText() const {
    if (m_busy->isVisibleTo(this)) return m_busyText->text();
    if (m_cover->isVisibleTo(this)) return m_coverText->text();
    return {};
}

QString ClientesScreen::empresaNombre(const Empresa& e) const {
    const QString n = e.nombre.value_or(QString());
    return n.isEmpty() ? QStringLiteral("Sin nombre") : n;
}

// The clients in memory regardless of the company filter: m_held when the whole list was read,
// otherwise the pages loaded so far.
std::vector<Cliente> ClientesScreen::held() const {
    if (m_wholeList) return m_held;
    return std::vector<Cliente>(m_model->items().begin(), m_model->items().end());
}

void ClientesScreen::showState() {
    const bool loading = isLoading();
    const bool failed = m_loader->error().has_value();
    showClienteListPage(m_body, *m_loader, loading, !m_searchText.trimmed().isEmpty());
    // The cover is for an empty list only. A reload that keeps its rows shows just the spinner,
    // and an error must stay visible.
    const bool cover = loading && m_model->items().isEmpty() && !failed;
    m_coverText->setText(m_selected ? QStringLiteral("Cargando todos los clientes de ") + empresaNombre(*m_selected) +
                                          QStringLiteral("...")
                                    : QStringLiteral("Cargando clientes..."));
    m_cover->setVisible(cover);
    m_searchSpinner->setVisible(loading);
    // If an export and an import run together, the export's text is shown.
    const bool busy = m_exporting || m_importing;
    m_busyText->setText(m_exporting ? QStringLiteral("Generando archivo Excel...")
                                    : QStringLiteral("Procesando archivo de clientes..."));
    m_busy->setVisible(busy);
    if (busy) m_busy->raise();
    Q_EMIT stateChanged();
}

void ClientesScreen::showLoadingRow() {
    // The :: is needed to reach the free function, since the plain name would find this method.
    // The loading row is the last one, hence rowCount() - 1.
    if (m_model->isLoadingMore()) ::showLoadingRow(m_list, m_model->rowCount() - 1);
}

void ClientesScreen::refreshEmpresaBox() {
    // Clearing and refilling changes the current index, and those signals must not reach anyone.
    const QSignalBlocker block(m_empresaBox);
    m_empresaBox->clear();
    const QIcon icon = Theme::icon(m_empresasLoading ? QStringLiteral("hourglass_empty") : QStringLiteral("business"),
                                   Theme::purple(), 18);
    m_empresaBox->addItem(icon, QStringLiteral("Todas las empresas"), -1);
    int current = 0;
    for (size_t i = 0; i < m_empresas.size(); ++i) {
        // The entry's data is the position in m_empresas, but "Todas las empresas" comes first, so
        // company 2 sits at entry 3 and current is i + 1.
        m_empresaBox->addItem(empresaNombre(m_empresas[i]), int(i));
        // The chosen company must have an id, or it would match the first company that lacks one.
        if (m_selected && m_selected->id && m_empresas[i].id == m_selected->id) current = int(i) + 1;
    }
    if (m_selected && current == 0) {
        // A given company not among the loaded ones still shows as chosen.
        m_empresaBox->addItem(empresaNombre(*m_selected), -2);
        current = m_empresaBox->count() - 1;
    }
    m_empresaBox->setCurrentIndex(current);
}

// Entries 1 and 2 are greyed out while their own import or export runs; the template download
// stays available.
void ClientesScreen::refreshMenu() {
    const QColor purple = Theme::purple();
    m_actions[0]->setIcon(Theme::icon(QStringLiteral("download"), purple, 20));
    m_actions[1]->setEnabled(!m_importing);
    m_actions[1]->setIcon(Theme::icon(QStringLiteral("upload_file"), m_importing ? Theme::grey() : purple, 20));
    m_actions[2]->setEnabled(!m_exporting);
    m_actions[2]->setIcon(Theme::icon(QStringLiteral("file_download"), m_exporting ? Theme::grey() : purple, 20));
}

// Starts the list over and is ignored while a load is running. Dropping m_held first ends
// whole-list mode, so that paging works again when no company is chosen.
QCoro::Task<> ClientesScreen::cargarClientes() {
    if (isLoading()) co_return;
    m_wholeList = false;
    m_held.clear();
    if (m_selected) {
        // The page must not show unfiltered rows under a named company.
        m_model->clear();
        co_await aplicarFiltros();
        co_return;
    }
    auto load = m_loader->loadFirst();
    co_await std::move(load);
}

QCoro::Task<> ClientesScreen::cargarMasClientes() {
    // The whole list is held while a company is chosen: nothing to page.
    if (m_loading || m_wholeList) co_return;
    auto load = m_loader->loadNext();
    co_await std::move(load);
}

QCoro::Task<> ClientesScreen::cargarEmpresas() {
    ScreenGuard guard(this);
    m_empresasLoading = true;
    refreshEmpresaBox();
    try {
        EmpresaService service;
        auto load = service.obtenerEmpresas();
        ServiceResultOf<std::vector<Empresa>> result = co_await std::move(load);
        if (!guard) co_return;
        // An answer without success keeps the companies already loaded.
        if (result.success) {
            m_empresas = result.data.value_or(std::vector<Empresa>{});
            // Comes after m_empresas is filled, because the filter does nothing on an empty list.
            aplicarEmpresaFiltro();
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al cargar empresas:" << failureText(e);
        if (!guard) co_return;
    }
    // Reached after success and failure alike, so the hourglass goes away either way.
    m_empresasLoading = false;
    refreshEmpresaBox();
}

// Applies the company the screen was opened with, once companies are there. The loaded record with
// the same id is preferred; if none matches, the given one is used.
void ClientesScreen::aplicarEmpresaFiltro() {
    if (!m_empresaInicial || m_empresas.empty()) return;
    std::optional<Empresa> chosen = m_empresaInicial;
    for (const Empresa& e : m_empresas)
        if (e.id && e.id == m_empresaInicial->id) chosen = e;
    // Cleared so that a later reload of the companies can't undo the user's own choice.
    m_empresaInicial.reset();  // once
    runAction(this, QStringLiteral("Error al filtrar: "), seleccionarEmpresa(chosen));
}

// The box is refreshed before the wait, so it already names the new company while its clients
// load.
QCoro::Task<> ClientesScreen::seleccionarEmpresa(std::optional<Empresa> empresa) {
    m_selected = std::move(empresa);
    refreshEmpresaBox();
    co_await aplicarFiltros();
}

// Shows the chosen company's clients out of the whole list. If one load overtakes another, only
// the one whose generation is still current may write its result.
QCoro::Task<> ClientesScreen::aplicarFiltros() {
    ScreenGuard guard(this);
    if (!m_selected) {
        // With the filter lifted, the held list already has every row and no request is needed;
        // without it the loaded pages stay as they are.
        if (m_wholeList) m_model->setItems(toList(m_held));
        showState();
        co_return;
    }
    // Pages in flight belong to a list this one replaces.
    const quint64 generation = m_loader->invalidate();
    m_loader->setError(std::nullopt);
    m_loading = true;
    showState();
    try {
        // Every client of the company, within the current search: read from
        // the shared list (no request once it is loaded), never page by page,
        // so no row is held twice.
        const QString token = co_await Session::requireToken(kNoToken);
        ClienteService service;
        std::vector<Cliente> all;
        if (m_searchText.size() >= kMinSearch) {
            // Asks for page 1 with a size meant to take in the whole result, as no further page is
            // fetched.
            auto search = service.buscarClientes(m_searchText, token, 1000000, 1);
            all = co_await std::move(search);
        } else {
            auto load = service.getAllClientes(token);
            all = co_await std::move(load);
        }
        // An overtaken run leaves m_loading alone, because the newer run is in charge of it.
        if (!guard || !m_loader->isCurrent(generation)) co_return;
        m_held = std::move(all);
        m_wholeList = true;
        // Everything is already held, so there is no next page.
        m_model->setHasMore(false);
        QList<Cliente> shown;
        // The choice is read again after the wait: if the filter was lifted meanwhile, all rows
        // are shown. Clients without a company never match a chosen one.
        if (m_selected) {
            for (const Cliente& c : m_held)
                if (c.empresaId && m_selected->id && *c.empresaId == *m_selected->id) shown.append(c);
        } else {
            shown = toList(m_held);
        }
        m_model->setItems(std::move(shown));
        m_loading = false;
    } catch (const std::exception& e) {
        if (!guard || !m_loader->isCurrent(generation)) co_return;
        m_loading = false;
        m_loader->setError(e);
    }
    showState();
}

// The held list answers the previous text, so it is dropped and read again for the new one, either
// whole for a chosen company or from page 1.
QCoro::Task<> ClientesScreen::filtrarClientes(QString text) {
    m_searchText = text;
    m_wholeList = false;
    m_held.clear();
    if (m_selected) {
        co_await aplicarFiltros();
        co_return;
    }
    auto load = m_loader->loadFirst(true);  // the rows stay until the answer
    co_await std::move(load);
}

// Skips the loading row, which has no client behind it, and a tap that arrives when the screen is
// no longer shown.
void ClientesScreen::abrirCliente(int row) {
    if (!m_model->isItemRow(row) || !ScreenGuard::isShown(this)) return;
    if (Navigator* nav = Navigator::of(this)) nav->push(ScreenLinks::viewClient().create(m_model->at(row), 0));
}

QCoro::Task<> ClientesScreen::mostrarFormularioCliente() {
    ScreenGuard guard(this);
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (!token) {
        SnackBar::show(this, Session::kNoToken);
        co_return;
    }
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    auto form = nav->push(ScreenLinks::createClient().create(std::nullopt));
    // The form's result isn't looked at: the list is reloaded however the form was closed.
    co_await std::move(form);
    if (!guard) co_return;
    co_await cargarClientes();
}

// Takes the card away first and deletes afterwards, putting both lists back if that fails.
QCoro::Task<> ClientesScreen::eliminarCliente(int row) {
    if (!m_model->isItemRow(row)) co_return;
    ScreenGuard guard(this);
    // Copied before the dialog opens, since by the time the user answers the row may hold another
    // client.
    const Cliente cliente = m_model->at(row);
    auto ask = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Confirmar eliminación"),
                                   QStringLiteral("¿Estás seguro de que deseas eliminar este cliente?"),
                                   QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), false);
    const std::optional<bool> answer = co_await std::move(ask);
    // A closed dialog gives no value and counts as a "no".
    if (!guard || answer != true) co_return;

    // The card goes at once; a failed delete puts it back in both lists.
    const std::vector<Cliente> heldBefore = m_held;
    const QList<Cliente> shownBefore = m_model->items();
    const auto same = [&cliente](const Cliente& c) { return c.id == cliente.id; };
    // The held list must lose the client too, or lifting the company filter would bring the card
    // back.
    std::erase_if(m_held, same);
    QList<Cliente> shown = shownBefore;
    shown.removeIf(same);
    m_model->setItems(std::move(shown));
    showState();
    try {
        const QString token = co_await Session::requireToken(Session::kNoToken);
        // Thrown inside the try on purpose of control flow: the catch below puts the card back and
        // reports it like a failed request.
        if (!cliente.id) throw ServiceException(QStringLiteral("Cliente sin id"));
        ClienteService service;
        auto del = service.eliminarCliente(*cliente.id, token);
        co_await std::move(del);
        if (!guard) co_return;
        SnackBar::success(this, QStringLiteral("Cliente eliminado exitosamente"), 4000);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al eliminar cliente:" << failureText(e);
        if (!guard) co_return;
        m_held = heldBefore;
        m_model->setItems(shownBefore);
        showState();
        SnackBar::error(this, QStringLiteral("Error al eliminar cliente."), 4000);
    }
}

QCoro::Task<> ClientesScreen::onMenuAction(ClienteMenuAction action) {
    switch (action) {
        case ClienteMenuAction::descargarPlantilla:
            co_await descargarPlantillaImportacion();
            break;
        case ClienteMenuAction::cargarClientes:
            co_await importarClientesDesdeArchivo();
            break;
        case ClienteMenuAction::descargarClientes:
            co_await exportarClientesExcel();
            break;
    }
}

QCoro::Task<> ClientesScreen::descargarPlantillaImportacion() {
    auto run = runTemplateDownload(this, m_importService);
    co_await std::move(run);
}

// Called by the import flow when it starts and ends; it updates the menu entry and the busy cover
// together.
void ClientesScreen::setImporting(bool on) {
    m_importing = on;
    refreshMenu();
    showState();
}

QCoro::Task<> ClientesScreen::importarClientesDesdeArchivo() {
    if (m_importing) co_return;
    // The callbacks below can run after the screen is destroyed; the QPointer then reads null and
    // they do nothing to it.
    QPointer<ClientesScreen> self(this);
    ClienteImportRun run;
    run.tipoRegistro = QStringLiteral("cliente");
    run.fileTag = QStringLiteral("clientes");
    run.titleTag = QStringLiteral("Clientes");
    run.setImporting = [self](bool on) {
        if (self) self->setImporting(on);
    };
    run.refresh = [self]() -> QCoro::Task<> {
        // The shared list must be emptied before the reload, or a chosen company would be filtered
        // out of the clients from before the import. It is static, so it runs even if the screen
        // is gone.
        ClienteService::clearClientesCache();
        if (!self) co_return;
        self->m_loading = false;  // the reload must run even if a search is out
        // Makes answers still under way count as overtaken, so they can't replace the rows read
        // after the import.
        self->m_loader->invalidate();
        co_await self->cargarClientes();
    };
    auto task = runClienteImport(this, m_importService, std::move(run));
    co_await std::move(task);
}

// Exports the clients that fit the current search and company, read afresh from the service
// instead of from the rows on screen, which may be only the first pages.
QCoro::Task<> ClientesScreen::exportarClientesExcel() {
    if (m_exporting) co_return;
    ScreenGuard guard(this);
    m_exporting = true;
    refreshMenu();
    showState();
    try {
        const QString token = co_await Session::requireToken(Session::kNoToken);
        ClienteService service;
        std::vector<Cliente> rows;
        // Search and company are copied together, so a change made during the awaits can't mix two
        // filters in one file.
        const QString search = m_searchText;
        const std::optional<Empresa> empresa = m_selected;
        if (search.size() >= 3) {
            auto find = service.buscarClientes(search, token, 10000);
            rows = co_await std::move(find);
        } else {
            auto all = service.getAllClientes(token);
            rows = co_await std::move(all);
        }
        // Drops clients of other companies and those without one when a company is chosen, then
        // those that esClienteDeLista() rejects.
        std::erase_if(rows, [&](const Cliente& c) {
            if (empresa && !(c.empresaId && empresa->id && *c.empresaId == *empresa->id)) return true;
            return !ClienteService::esClienteDeLista(c);
        });
        EmpresaService empresaService;
        auto loadEmpresas = empresaService.obtenerEmpresas();
        const ServiceResultOf<std::vector<Empresa>> empresas = co_await std::move(loadEmpresas);
        // If the companies can't be had, the export goes on with an empty list of them.
        std::vector<Empresa> lista =
            empresas.success ? empresas.data.value_or(std::vector<Empresa>{}) : std::vector<Empresa>{};
        ExcelService excel;
        auto write = excel.exportClientesToExcel(std::move(rows), std::move(lista));
        const QString path = co_await std::move(write);
        if (!guard) co_return;
        auto abriendo = abrirExportacion(this, path);
        co_await std::move(abriendo);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al exportar clientes:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("Error al exportar: ") + userMessage(e), 4000);
    }
    if (!guard) co_return;
    // Reached after success and failure, so that the menu entry is enabled again and the next
    // export isn't turned away at the top.
    m_exporting = false;
    refreshMenu();
    showState();
}
