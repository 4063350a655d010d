#include "screens/clients/cliente_search_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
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
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/list_row_delegate.h"
#include "widgets/no_connection_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

const bool kLinked = (ScreenLinks::clienteSearch().set([] { return new ClienteSearchScreen(); }), true);

QCoro::Task<QString> tokenOrFail(QString message) {
    const std::optional<QString> token = co_await AuthService::getToken();
    if (!token) throw ServiceException(message);
    co_return *token;
}

// "Celular: 300…" or "Celular: N/A".
class PickerModel : public ClienteListModel {
public:
    using ClienteListModel::ClienteListModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == SubtitleRole && isItemRow(index.row())) {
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
    (void)kLinked;
    setObjectName(QStringLiteral("ClienteSearchScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Buscar Cliente")));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("clienteSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Buscar cliente..."));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::grey(), 20), QLineEdit::LeadingPosition);
    m_spinner = m_search->addAction(Theme::icon(QStringLiteral("hourglass_empty"), Theme::grey(), 20),
                                    QLineEdit::TrailingPosition);
    m_spinner->setVisible(false);
    auto* box = new QVBoxLayout;
    box->setContentsMargins(16, 16, 16, 8);
    box->addWidget(m_search);
    layout->addLayout(box);

    m_model = new PickerModel(this);
    m_model->setFetchMore([this] { runAction(this, QStringLiteral("Error al cargar clientes: "), cargarMasClientes()); });
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("clienteSearchList"));
    m_list->setMouseTracking(true);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // rows take the view's width
    m_list->setItemDelegate(new ListRowDelegate(m_list));
    m_list->setModel(m_model);

    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(QStringLiteral(":/images/placeholders/clientes.svg"))
                           .scaled(250, 250, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(picture);
    auto* emptyText = new QLabel(QStringLiteral("No hay clientes registrados"));
    emptyText->setAlignment(Qt::AlignCenter);
    Theme::setRole(emptyText, "hint");
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();

    m_body = new QStackedWidget;
    m_body->addWidget(new NoConnectionWidget);
    m_body->addWidget(empty);
    m_body->addWidget(m_list);
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_body, 0, 0);
    auto* add = new QPushButton;
    add->setObjectName(QStringLiteral("crearNuevoCliente"));
    add->setToolTip(QStringLiteral("Crear nuevo cliente"));
    add->setIcon(Theme::icon(QStringLiteral("person_add"), Qt::white, 26));
    add->setIconSize(QSize(26, 26));
    add->setFixedSize(56, 56);
    Theme::setVariant(add, QStringLiteral("filled"));
    add->setStyleSheet(QStringLiteral("border-radius: 28px; padding: 0;"));
    connect(add, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al crear cliente: "), crearCliente()); });
    // Room between the button and the window's corner.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 24, 24);
    holderLayout->addWidget(add);
    grid->addWidget(holder, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    layout->addWidget(area, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_loading = true;
        showState();
        [](QPointer<ClienteSearchScreen> self, QString t) -> QCoro::Task<> {
            co_await self->filtrarClientes(t);
            if (ScreenGuard::isShown(self)) {
                self->m_loading = false;
                self->showState();
            }
        }(QPointer<ClienteSearchScreen>(this), text);
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ClienteSearchScreen::scrollListener);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { elegir(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { elegir(i.row()); });

    showState();
    QMetaObject::invokeMethod(this, [this] {
        m_search->setFocus();
        runAction(this, QStringLiteral("Error al cargar clientes: "), cargarClientes());
    }, Qt::QueuedConnection);
}

void ClienteSearchScreen::showState() {
    if (m_error) m_body->setCurrentIndex(0);
    else if (!m_model->items().isEmpty() || m_loading) m_body->setCurrentIndex(2);
    else m_body->setCurrentIndex(1);
    m_spinner->setVisible(m_loading);
    Q_EMIT stateChanged();
}

void ClienteSearchScreen::showPlain() {
    m_searching = false;
    m_model->setItems(QList<Cliente>(m_loaded.begin(), m_loaded.end()));
    m_model->setHasMore(m_plainMore);
}

QCoro::Task<> ClienteSearchScreen::cargarClientes() {
    ScreenGuard guard(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    m_page = 1;
    m_plainMore = true;
    m_searching = false;
    m_loaded.clear();
    m_model->setLoadingMore(false);
    m_model->clear();
    showState();
    try {
        const QString token = co_await tokenOrFail(QStringLiteral("No se encontró el token de autenticación"));
        ClienteService service;
        auto load = service.getClientes(token, kPageSize, 1);
        ClientesPage page = co_await std::move(load);
        if (!guard || generation != m_generation) co_return;
        m_loaded = std::move(page.clientes);
        m_plainMore = m_loaded.size() >= size_t(kPageSize);
        showPlain();
    } catch (const std::exception& e) {
        if (!guard || generation != m_generation) co_return;
        qCDebug(lcUi).noquote() << "error al cargar clientes:" << failureText(e);
        m_error = failureText(e);
    }
    m_loading = false;
    showState();
}

QCoro::Task<> ClienteSearchScreen::cargarMasClientes() {
    if (m_model->isLoadingMore() || !m_model->hasMore() || m_loading) co_return;
    ScreenGuard guard(this);
    const quint64 generation = m_generation;
    const bool searching = m_searching;
    m_model->setLoadingMore(true);
    showState();
    try {
        const QString token = co_await tokenOrFail(QStringLiteral("No hay token de autenticación"));
        ClienteService service;
        std::vector<Cliente> rows;
        int count = 0;
        const int next = (searching ? m_searchPage : m_page) + 1;
        if (searching) {
            auto search = service.buscarClientes(m_searchText, token, kPageSize, next);
            rows = co_await std::move(search);
            count = int(rows.size());
        } else {
            auto load = service.getClientes(token, kPageSize, next);
            ClientesPage page = co_await std::move(load);
            rows = std::move(page.clientes);
            count = page.totalRecibidosAPI;
        }
        if (!guard || generation != m_generation) co_return;
        m_model->setLoadingMore(false);
        const bool more = count >= kPageSize;
        if (searching) {
            // Search pages append to the search on show.
            if (count > 0) {
                m_searchPage = next;
                m_model->appendItems(QList<Cliente>(rows.begin(), rows.end()));
            }
            m_model->setHasMore(count > 0 && more);
        } else {
            if (count > 0) {
                m_page = next;
                m_loaded.insert(m_loaded.end(), rows.begin(), rows.end());
                m_model->appendItems(QList<Cliente>(rows.begin(), rows.end()));
            }
            m_plainMore = count > 0 && more;
            m_model->setHasMore(m_plainMore);
        }
    } catch (const std::exception& e) {
        if (!guard || generation != m_generation) co_return;
        qCDebug(lcUi).noquote() << "error al cargar más clientes:" << failureText(e);
        m_error = failureText(e);
        m_model->setLoadingMore(false);
    }
    showState();
}

QCoro::Task<> ClienteSearchScreen::filtrarClientes(QString text) {
    ScreenGuard guard(this);
    m_searchText = text;
    const quint64 generation = ++m_generation;
    m_model->setLoadingMore(false);
    if (text.size() < 3) {
        // The plain list as it was, with its own paging.
        showPlain();
        showState();
        co_return;
    }
    m_error.reset();
    m_searching = true;
    m_searchPage = 1;
    try {
        const QString token = co_await tokenOrFail(QStringLiteral("No hay token de autenticación"));
        ClienteService service;
        auto search = service.buscarClientes(text, token, kPageSize, 1);
        std::vector<Cliente> rows = co_await std::move(search);
        if (!guard || generation != m_generation) co_return;
        m_model->setItems(QList<Cliente>(rows.begin(), rows.end()));
        m_model->setHasMore(rows.size() >= size_t(kPageSize));
        m_error.reset();
    } catch (const std::exception& e) {
        if (!guard || generation != m_generation) co_return;
        qCDebug(lcUi).noquote() << "error al buscar clientes:" << failureText(e);
        m_error = failureText(e);
    }
    showState();
}

void ClienteSearchScreen::scrollListener() {
    QScrollBar* bar = m_list->verticalScrollBar();
    if (bar->maximum() <= 0) return;
    if (bar->value() >= 0.8 * bar->maximum() && !m_model->isLoadingMore() && m_model->hasMore())
        runAction(this, QStringLiteral("Error al cargar clientes: "), cargarMasClientes());
}

void ClienteSearchScreen::elegir(int row) {
    if (!m_model->isItemRow(row) || !ScreenGuard::isShown(this)) return;
    if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, QVariant::fromValue(m_model->at(row)));
}

QCoro::Task<> ClienteSearchScreen::crearCliente() {
    ScreenGuard guard(this);
    const std::optional<QString> token = co_await AuthService::getToken();
    if (!guard) co_return;
    if (!token) {
        SnackBar::show(this, QStringLiteral("No hay token de autenticación"), SnackKind::Standard, 4000);
        co_return;
    }
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    auto form = nav->push(ScreenLinks::createClient().create(*token, std::nullopt));
    const QVariant result = co_await std::move(form);
    if (!guard || !result.isValid()) co_return;
    co_await cargarClientes();
}
