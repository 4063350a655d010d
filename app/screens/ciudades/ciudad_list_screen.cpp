#include "screens/ciudades/ciudad_list_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <chrono>

#include "navigator.h"
#include "platform/app_context.h"
#include "screens/common/screen_guard.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/list_row_delegate.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

CiudadListScreen::CiudadListScreen(QString token, std::optional<QString> pais, QWidget* parent)
    : QWidget(parent), m_token(std::move(token)), m_pais(std::move(pais)) {
    setObjectName(QStringLiteral("CiudadListScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Seleccionar Ciudad")));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("ciudadSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar ciudad..."));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::grey(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(16, 16, 16, 16);
    searchBox->addWidget(m_search);
    layout->addLayout(searchBox);

    m_model = new Model([](const Ciudad& c) { return c.nombre; }, {}, this);
    m_model->setFetchMore([this] { _cargarMasCiudades(); });

    m_body = new QStackedWidget;
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new Spinner(36), 0, Qt::AlignCenter);
    m_empty = new QLabel(QStringLiteral("No se encontraron ciudades"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", "muted");
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("ciudadList"));
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setMouseTracking(true);  // the delegate's hover tint
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setItemDelegate(new ListRowDelegate(m_list));
    m_list->setModel(m_model);
    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, &CiudadListScreen::_onSearchChanged);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &CiudadListScreen::_scrollListener);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { elegir(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { elegir(index.row()); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CiudadListScreen::showLoadingRow);

    showState();
    QMetaObject::invokeMethod(this, [this] { _cargarCiudades(); }, Qt::QueuedConnection);
}

void CiudadListScreen::showState() {
    if (m_isLoading) m_body->setCurrentIndex(0);
    else if (m_model->items().isEmpty()) m_body->setCurrentIndex(1);
    else m_body->setCurrentIndex(2);
    Q_EMIT stateChanged();
}

void CiudadListScreen::showLoadingRow() {
    // The one spinner of the list sits in its trailing row; the view drops
    // it with the row.
    if (!m_model->isLoadingMore()) return;
    const QModelIndex index = m_model->index(m_model->rowCount() - 1);
    if (m_list->indexWidget(index)) return;
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(8, 8, 8, 8);
    holderLayout->addWidget(new Spinner(20), 0, Qt::AlignCenter);
    m_list->setIndexWidget(index, holder);
}

QCoro::Task<> CiudadListScreen::_cargarCiudades() {
    ScreenGuard guard(this);
    const quint64 generation = ++m_generation;
    m_isLoading = true;
    m_model->setLoadingMore(false);
    m_page = 1;
    m_model->setHasMore(true);
    m_model->clear();
    showState();
    const QString text = m_searchText;
    try {
        QList<Ciudad> result = co_await m_service.getCiudades(m_token, 1, m_pais, text);
        if (!guard || generation != m_generation) co_return;
        m_isLoading = false;
        m_model->setHasMore(result.size() >= CiudadService::kPageSize);
        m_model->setItems(std::move(result));
        showState();
    } catch (const std::exception& e) {
        if (!guard || generation != m_generation) co_return;
        qCDebug(lcUi).noquote() << "error al cargar ciudades:" << failureText(e);
        m_isLoading = false;
        showState();
        SnackBar::show(this, QStringLiteral("Error al cargar ciudades."));
    }
}

QCoro::Task<> CiudadListScreen::_cargarMasCiudades() {
    if (m_model->isLoadingMore() || !m_model->hasMore() || m_isLoading) co_return;
    ScreenGuard guard(this);
    const quint64 generation = m_generation;
    m_model->setLoadingMore(true);
    showState();
    const int next = m_page + 1;
    const QString text = m_searchText;
    try {
        QList<Ciudad> result = co_await m_service.getCiudades(m_token, next, m_pais, text);
        if (!guard || generation != m_generation) co_return;
        m_model->setLoadingMore(false);
        if (result.isEmpty()) {
            m_model->setHasMore(false);
        } else {
            m_page = next;
            m_model->appendItems(result);
        }
        showState();
    } catch (const std::exception& e) {
        if (!guard || generation != m_generation) co_return;
        qCDebug(lcUi).noquote() << "error al cargar más ciudades:" << failureText(e);
        m_model->setLoadingMore(false);
        showState();
        SnackBar::show(this, QStringLiteral("Error al cargar más ciudades."));
    }
}

void CiudadListScreen::_onSearchChanged(const QString& text) {
    m_searchText = text;
    const quint64 ticket = ++m_debounce;
    [](QPointer<CiudadListScreen> screen, quint64 ticket) -> QCoro::Task<> {
        co_await AppContext::instance().clock().sleep(std::chrono::milliseconds(kDebounceMs));
        if (!ScreenGuard::isShown(screen) || ticket != screen->m_debounce) co_return;
        co_await screen->_cargarCiudades();
    }(QPointer<CiudadListScreen>(this), ticket);
}

void CiudadListScreen::_scrollListener() {
    QScrollBar* bar = m_list->verticalScrollBar();
    if (bar->maximum() <= 0) return;
    if (bar->value() >= 0.8 * bar->maximum() && !m_model->isLoadingMore() && m_model->hasMore())
        _cargarMasCiudades();
}

void CiudadListScreen::elegir(int row) {
    // A click and an activation of the same row close the page once.
    if (!m_model->isItemRow(row) || !ScreenGuard::isShown(this)) return;
    const QVariant result = QVariant::fromValue(m_model->at(row));
    if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, result);
}

std::optional<Ciudad> CiudadListScreen::ciudadFrom(const QVariant& result) {
    if (!result.isValid() || !result.canConvert<Ciudad>()) return std::nullopt;
    return result.value<Ciudad>();
}

QCoro::Task<std::optional<Ciudad>> CiudadListScreen::pick(QWidget* context, QString token,
                                                         std::optional<QString> pais) {
    Navigator* navigator = Navigator::of(context);
    if (!navigator) co_return std::nullopt;
    const QVariant result = co_await navigator->push(new CiudadListScreen(std::move(token), std::move(pais)));
    co_return ciudadFrom(result);
}
