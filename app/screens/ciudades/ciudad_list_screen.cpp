/*
 * Shows a searchable, paged list of cities and hands the chosen one back to whoever opened it.
 * Typing waits out a pause and then reloads from the first page, while scrolling asks for the next
 * one; both go through the loader, which fills the model and reports each change to showState. A
 * chosen row closes the screen through the navigator with the city as its result, and pick turns
 * that result back into an optional.
 */
#include "screens/ciudades/ciudad_list_screen.h"

#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>
#include <chrono>

#include "navigator.h"
#include "platform/app_context.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/list_row_delegate.h"
#include "widgets/list_states.h"
#include "widgets/search_keys.h"
#include "widgets/snack_bar.h"
#include "widgets/loading_row.h"
#include "widgets/theme.h"

namespace {

// The session's token as the page goes out: she may have signed in again in
// place while the list was open. The one it was opened with stands in only
// while the store holds none.
QCoro::Task<QList<Ciudad>> ciudadesPage(CiudadService service, QString token, int page, std::optional<QString> pais,
                                        QString text) {
    // The arguments came in by value, so they live in this coroutine's frame through both waits,
    // even if the screen closes or the search text changes meanwhile.
    auto leyendo = Session::token();
    const std::optional<QString> actual = co_await std::move(leyendo);
    auto pidiendo = service.getCiudades(actual.value_or(token), page, pais, text);
    co_return co_await std::move(pidiendo);
}

}  // namespace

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
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(16, 16, 16, 16);
    searchBox->addWidget(m_search);
    layout->addLayout(searchBox);

    m_model = new Model([](const Ciudad& c) { return c.nombre; }, {}, this);
    m_loader = new Loader(m_model, QStringLiteral("ciudades"), this);
    // The members are read when a page is requested, not here, so a reload picks up whatever
    // search text is current by then.
    m_loader->setFetch(CiudadService::kPageSize,
                       [this](int page) { return ciudadesPage(m_service, m_token, page, m_pais, m_searchText); });
    // showState uses m_body, which is made further down, so no load may start before that point.
    m_loader->setOnChange([this] { showState(); });

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("ciudadList"));
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setMouseTracking(true);  // the delegate's hover tint
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view measures one row and reuses its height, so every row, the loading one included,
    // must be equally tall.
    m_list->setUniformItemSizes(true);
    // The keyboard's current row shows as the selected one.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setItemDelegate(new ListRowDelegate(m_list));
    m_list->setModel(m_model);
    m_loader->followScroll(m_list, NextPageAt::share(0.8),
                           [this] { runAction(this, QString(), _cargarMasCiudades()); });
    downEntersList(m_search, m_list);
    m_body = new ListStates(m_list, QStringLiteral("No se encontraron ciudades"));
    // After a failed later page only that page is asked for again; otherwise the list starts over.
    connect(m_body, &ListStates::retryRequested, this, [this] {
        runAction(this, QString(), m_loader->nextPageFailed() ? _cargarMasCiudades() : _cargarCiudades());
    });
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, &CiudadListScreen::_onSearchChanged);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { elegir(index.row()); });
    // Enter arrives here alone, but where the platform activates on a single click, one click
    // emits both signals.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { elegir(index.row()); });
    // Connected after setModel, so the view has taken in the new rows before the slot looks at the
    // last one.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CiudadListScreen::showLoadingRow);

    showState();
    // Queued so that the constructor returns first and the caller can push the screen; if it is
    // destroyed before then, Qt drops the call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_search->setFocus();
            runAction(this, QString(), _cargarCiudades());
        },
        Qt::QueuedConnection);
}

void CiudadListScreen::showState() {
    m_body->setPageFor(*m_loader);
    Q_EMIT stateChanged();
}

void CiudadListScreen::showLoadingRow() {
    // The one spinner of the list sits in its trailing row.
    if (m_model->isLoadingMore()) ::showLoadingRow(m_list, m_model->rowCount() - 1);
}

QCoro::Task<> CiudadListScreen::_cargarCiudades() {
    // Made before the wait and tested after it, because the screen may be gone when the page
    // arrives.
    ScreenGuard guard(this);
    auto load = m_loader->loadFirst();
    const PageLoad outcome = co_await std::move(load);
    // A failed first page is not "no cities": the body says so and offers "Reintentar".
    if (guard && outcome == PageLoad::Failed) SnackBar::show(this, QStringLiteral("Error al cargar ciudades."));
}

QCoro::Task<> CiudadListScreen::_cargarMasCiudades() {
    ScreenGuard guard(this);
    auto load = m_loader->loadNext();
    const PageLoad outcome = co_await std::move(load);
    if (guard && outcome == PageLoad::Failed) SnackBar::show(this, QStringLiteral("Error al cargar más ciudades."));
}

void CiudadListScreen::_onSearchChanged(const QString& text) {
    m_searchText = text;
    // Each keystroke outdates the earlier tickets: if three quick ones take 4, 5 and 6, the
    // sleepers holding 4 and 5 wake to find 6 and stop, and one load runs.
    const quint64 ticket = ++m_debounce;
    // Captures would die with the temporary lambda while the coroutine sleeps; parameters are
    // copied into its frame.
    runAction(this, QString(), [](QPointer<CiudadListScreen> screen, quint64 ticket) -> QCoro::Task<> {
        co_await AppContext::instance().clock().sleep(std::chrono::milliseconds(kDebounceMs));
        // The shown check comes first, so a destroyed screen is never dereferenced for its ticket.
        if (!ScreenGuard::isShown(screen) || ticket != screen->m_debounce) co_return;
        co_await screen->_cargarCiudades();
    }(QPointer<CiudadListScreen>(this), ticket));
}

void CiudadListScreen::elegir(int row) {
    // A click and an activation of the same row close the page once.
    if (!m_model->isItemRow(row) || !ScreenGuard::isShown(this)) return;
    // The city is copied into the variant before the pop, so the result doesn't depend on the
    // model.
    const QVariant result = QVariant::fromValue(m_model->at(row));
    if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, result);
}

// An invalid result or one of another type gives nullopt, meaning no city was chosen.
std::optional<Ciudad> CiudadListScreen::ciudadFrom(const QVariant& result) {
    if (!result.isValid() || !result.canConvert<Ciudad>()) return std::nullopt;
    return result.value<Ciudad>();
}

QCoro::Task<std::optional<Ciudad>> CiudadListScreen::pick(QWidget* context, QString token,
                                                          std::optional<QString> pais) {
    Navigator* navigator = Navigator::of(context);
    // Without a navigator the caller gets the same nullopt as when she leaves without choosing.
    if (!navigator) co_return std::nullopt;
    const QVariant result = co_await navigator->push(new CiudadListScreen(std::move(token), std::move(pais)));
    co_return ciudadFrom(result);
}
