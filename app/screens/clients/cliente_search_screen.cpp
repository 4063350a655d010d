/*
 * Shows clients as a paged list or as search results and hands the chosen one back by popping the
 * screen with it. The page loader calls pickerPage(), which picks its source by m_searching and
 * m_searchText, so both must be set before a load starts. While a search is on show, the plain
 * rows and their paging are kept aside and restored once the text gets short again. Loader changes
 * and typing both end in showState(), which redraws the page and emits stateChanged().
 */
#include "screens/clients/cliente_search_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QGridLayout>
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
#include "widgets/app_bar.h"
#include "widgets/list_row_delegate.h"
#include "widgets/no_connection_widget.h"
#include "widgets/search_keys.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

// The comma expression registers the factory while static objects are initialised, then yields
// true just to give the constant a value.
const bool clienteSearchScreenLinked =
    (ScreenLinks::clienteSearch().set([] { return new ClienteSearchScreen(); }), true);

// A search page, or a page of the plain list; each says whether it was full.
QCoro::Task<ListPage<Cliente>> pickerPage(bool searching, QString text, int page) {
    // Page 1 of the plain list reports a missing token with the session's own text; searches and
    // later pages use the literal.
    const QString token = co_await Session::requireToken(
        searching || page > 1 ? QStringLiteral("No hay token de autenticación") : Session::kNoToken);
    constexpr int size = ClienteSearchScreen::kPageSize;
    ClienteService service;
    if (searching) {
        auto search = service.buscarClientes(text, token, size, page);
        const std::vector<Cliente> rows = co_await std::move(search);
        // A full page is taken to mean that more may follow: with size 20, 20 rows give true and 7
        // give false. A result of exactly 20 therefore costs one further request.
        co_return ListPage<Cliente>{QList<Cliente>(rows.begin(), rows.end()), rows.size() >= size_t(size)};
    }
    auto load = service.getClientes(token, size, page);
    const ClientesPage result = co_await std::move(load);
    // The plain list counts differently by page: page 1 goes by the clients handed over, later
    // pages by the service's totalRecibidosAPI.
    const bool more = page == 1 ? result.clientes.size() >= size_t(size) : result.totalRecibidosAPI >= size;
    co_return ListPage<Cliente>{QList<Cliente>(result.clientes.begin(), result.clientes.end()), more};
}

// "Celular: 300…" or "Celular: N/A".
class PickerModel : public ClienteListModel {
public:
    using ClienteListModel::ClienteListModel;
    // Replaces the subtitle and the display text of client rows only. A row that isn't a client,
    // such as the loading row, must not reach at(), so it falls through to the base model like the
    // other roles.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == SubtitleRole && isItemRow(index.row())) {
            // A missing phone and an empty one both end as an empty string here, so both read
            // "N/A".
            const QString cel = at(index.row()).celular.value_or(QString());
            return QStringLiteral("Celular: ") + (cel.isEmpty() ? QStringLiteral("N/A") : cel);
        }
        if (role == Qt::DisplayRole && isItemRow(index.row())) {
            const Cliente& c = at(index.row());
            return c.nombres.value_or(QString()) + QLatin1Char(' ') + c.apellidos.value_or(QString());
        }
        return ClienteListModel::data(index, role);
    }
};

}  // namespace

ClienteSearchScreen::ClienteSearchScreen(QWidget* parent) : QWidget(parent) {
    (void)clienteSearchScreenLinked;
    setObjectName(QStringLiteral("ClienteSearchScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Buscar Cliente")));

    // Also hands back the spinner through the last argument; showState() uses it, so the field
    // must exist before the first showState().
    m_search = clienteSearchField(QStringLiteral("clienteSearchField"), QStringLiteral("Buscar cliente..."), m_spinner);
    auto* box = new QVBoxLayout;
    box->setContentsMargins(16, 16, 16, 8);
    box->addWidget(m_search);
    layout->addLayout(box);

    m_model = new PickerModel(this);
    m_loader = new PagedListLoader<Cliente>(m_model, QStringLiteral("clientes"), this);
    // The two members are read when a page is asked for, not now, so each later load follows the
    // current mode and text.
    m_loader->setFetch([this](int page) { return pickerPage(m_searching, m_searchText, page); });
    m_loader->setOnChange([this] { showState(); });
    m_list = new ClienteCardList;
    m_list->setObjectName(QStringLiteral("clienteSearchList"));
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setItemDelegate(new ListRowDelegate(m_list));
    m_list->setModel(m_model);
    m_loader->followScroll(m_list, NextPageAt::share(0.8), [this] {
        runAction(this, QStringLiteral("Error al cargar clientes: "), cargarMasClientes());
    });
    downEntersList(m_search, m_list);

    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    m_body = clienteListBody(grid, m_list);
    QPushButton* add = addClienteButton(grid, QStringLiteral("crearNuevoCliente"),
                                        QStringLiteral("Crear nuevo cliente"), QStringLiteral("person_add"), 26);
    connect(add, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al crear cliente: "), crearCliente()); });
    layout->addWidget(area, 1);

    // The helper is given m_loading, which nothing else here writes; isLoading() combines it with
    // the loader's own state.
    filtrarAlEscribir(
        this, m_search, m_loading, [this] { showState(); },
        [this](QString text) { return filtrarClientes(std::move(text)); });
    // A click and the keyboard's activation lead to the same choice. One tap can raise both
    // signals, which is why elegir() first asks whether the screen is still shown.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { elegir(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { elegir(i.row()); });

    showState();
    // Queued, so the focus and the first load wait until the constructor has returned and the
    // event loop runs. With this screen as context, the call is dropped if the screen is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_search->setFocus();
            runAction(this, QStringLiteral("Error al cargar clientes: "), cargarClientes());
        },
        Qt::QueuedConnection);
}

void ClienteSearchScreen::showState() {
    showClienteListPage(m_body, *m_loader, isLoading(), m_searching);
    m_spinner->setVisible(isLoading());
    Q_EMIT stateChanged();
}

// Loads the plain list from page 1. m_searching must be cleared before loadFirst(), since the
// fetch chooses by it; a text left in m_searchText is ignored by plain pages.
QCoro::Task<> ClienteSearchScreen::cargarClientes() {
    m_searching = false;
    auto load = m_loader->loadFirst();
    co_await std::move(load);
}

QCoro::Task<> ClienteSearchScreen::cargarMasClientes() {
    if (m_loading) co_return;
    auto load = m_loader->loadNext();
    co_await std::move(load);
}

// Switches between plain list and search as the text changes. Typing "an" sends nothing, "ana"
// sets the plain rows aside and searches, "anab" searches again, and going back to "an" restores
// the saved rows without a request.
QCoro::Task<> ClienteSearchScreen::filtrarClientes(QString text) {
    m_searchText = text;
    if (text.size() < kMinSearch) {
        // The plain list as it was, with its own paging.
        if (m_searching) {
            m_searching = false;
            m_loader->restore(QList<Cliente>(m_plain.begin(), m_plain.end()), m_plainPage, m_plainMore);
        }
        co_return;
    }
    // Only the step from plain list to search saves the rows. Saving on each new text would
    // overwrite the plain list with the previous search's results, and saving after loadFirst()
    // would be too late.
    if (!m_searching) {
        m_plain = std::vector<Cliente>(m_model->items().begin(), m_model->items().end());
        m_plainPage = m_loader->page();
        m_plainMore = m_model->hasMore();
        m_searching = true;
    }
    auto load = m_loader->loadFirst(true);
    co_await std::move(load);
}

// Ignores rows that aren't clients and a screen no longer shown; without a navigator nothing
// happens.
void ClienteSearchScreen::elegir(int row) {
    if (!m_model->isItemRow(row) || !ScreenGuard::isShown(this)) return;
    if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, QVariant::fromValue(m_model->at(row)));
}

// Opens the creation form and reloads the plain list if it gave a result. The guard is tested
// after each await because the screen may be gone by then.
QCoro::Task<> ClienteSearchScreen::crearCliente() {
    ScreenGuard guard(this);
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (!token) {
        SnackBar::show(this, QStringLiteral("No hay token de autenticación"), SnackKind::Standard, 4000);
        co_return;
    }
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    auto form = nav->push(ScreenLinks::createClient().create(std::nullopt));
    const QVariant result = co_await std::move(form);
    // An invalid result means the form closed without handing anything back, so the list is left
    // as it is.
    if (!guard || !result.isValid()) co_return;
    co_await cargarClientes();
}
