/*
 * Shows pending tasks grouped by day, filtered by year chips and a search box, and opens one for
 * editing. The loader puts pages into m_cargadas and has filtrar() as its change callback;
 * filtrar() rebuilds m_visibles and m_grupos, and render() turns those into rows and picks the
 * page to show. The chosen years set both the date range asked of the backend and a local filter,
 * while the search works only on loaded tasks. When the years leave nothing visible, further pages
 * are requested automatically, up to kMaxAutoPages. The load coroutines check a ScreenGuard after
 * each wait before they touch members.
 */
#include "screens/tasks/tareas_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "navigator.h"
#include "platform/app_context.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/controls.h"
#include "widgets/estado_chip.h"
#include "widgets/list_gestures.h"
#include "widgets/no_connection_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "utils/busqueda.h"

namespace {
// Registration is a side effect of initialising this constant, which nothing reads, hence
// maybe_unused.
[[maybe_unused]] const bool tareasScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("TareasScreen"), [] { return new TareasScreen; });

// The values are indexes into m_body, so their order must match the addWidget calls in the
// constructor and the names in bodyState().
enum TareasPage {
    kTareasLoadingPage,
    kTareasErrorPage,
    kTareasListPage,
    kTareasEmptyPage,
    kTareasWaitingPage,
    kTareasNonePage
};

QDateTime ahora() { return AppContext::instance().clock().now(); }

// One page of pending tasks after those loaded (`ids`, the page's offset
// being their count), merged; a first page (offset 0) puts the backend's
// count into `total`, which the later pages of the same load compare with.
QCoro::Task<ListPage<TareaPendiente>> tareasPendientesPage(TareaService service, QDateTime desde, QDateTime hasta,
                                                           QSet<qint64> ids, std::shared_ptr<qint64> total) {
    // Taken before procesarTareas() adds the new ids to the set: with 40 tasks loaded the request
    // starts at offset 40, not after the page it is about to fetch.
    const int offset = int(ids.size());
    const QString token = co_await Session::requireToken();
    TareasPendientesPageResult page = co_await service.getTareasPendientes(token, desde, hasta, offset);
    if (offset == 0) *total = page.total;
    ListPage<TareaPendiente> out;
    if (page.items.empty()) co_return out;
    out.rows = TareasScreen::procesarTareas(std::move(page.items), ids);
    // By now the set also holds the ids accepted from this page. With a total of 45, 40 loaded and
    // 5 new ones, 45 < 45 is false and paging ends.
    out.more = qint64(ids.size()) < *total;
    co_return out;
}

}  // namespace

TareasScreen::TareasScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TareasScreen"));
    const int esteAnio = ahora().date().year();
    // Two years start selected: in 2024 the set is {2024, 2023}, so recent leftovers show as well.
    m_anios = {esteAnio, esteAnio - 1};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(agendaHomeBar(this, QStringLiteral("Tareas Pendientes")));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("tareaSearch"));
    m_search->setPlaceholderText(QStringLiteral("Ingresa descripción. Ej: Cumpleaños"));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setToolTip(QStringLiteral("Limpiar"));
    auto* top = new QVBoxLayout;
    top->setContentsMargins(16, 12, 16, 4);
    top->addWidget(m_search);

    auto* chipsRow = new QWidget;
    auto* chipsLayout = new QHBoxLayout(chipsRow);
    chipsLayout->setContentsMargins(0, 4, 0, 4);
    for (int i = 0; i < 6; ++i) {
        auto* chip = new ChoiceChip(QString::number(esteAnio - i));
        chip->setObjectName(QStringLiteral("anioChip%1").arg(i));
        // The year is read from the chip's text at the click, not captured, because render()
        // rewrites the texts when the current year changes.
        connect(chip, &QPushButton::clicked, this, [this, chip] { toggleAnio(chip->text().toInt()); });
        m_chips << chip;
        chipsLayout->addWidget(chip);
    }
    chipsLayout->addStretch();
    auto* chipsScroll = new QScrollArea;
    chipsScroll->setWidget(chipsRow);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setFixedHeight(chipsRow->sizeHint().height() + 4);
    top->addWidget(chipsScroll);
    layout->addLayout(top);

    m_body = new QStackedWidget;
    auto* loadingPage = new QWidget;
    (new QVBoxLayout(loadingPage))->addWidget(new Spinner(36), 0, Qt::AlignCenter);
    m_model = new AgendaListModel(this);
    m_list = new AgendaListView(m_model);
    m_list->setObjectName(QStringLiteral("tareaList"));
    m_loader = new PagedListLoader<TareaPendiente>(&m_cargadas, QStringLiteral("tareas pendientes"), this);
    // Filtering ends in render(), so this one callback keeps the visible rows, the groups and the
    // page in step with the loaded tasks.
    m_loader->setOnChange([this] { filtrar(); });
    m_loader->followScroll(m_list, NextPageAt::pixelsBeforeEnd(kScrollMargin).onlyWhenScrolled(),
                           [this] { runAction(this, QStringLiteral("Error al cargar tareas: "), cargarMasTareas()); });
    auto* emptyPage = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch();
    emptyLayout->addWidget(Theme::iconLabel(QStringLiteral("search_off"), Theme::grey(), 64), 0, Qt::AlignCenter);
    auto* noEncontradas = new QLabel(QStringLiteral("No se encontraron tareas"));
    noEncontradas->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(noEncontradas);
    emptyLayout->addStretch();
    auto* waitingPage = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waitingPage);
    waitingLayout->addStretch();
    waitingLayout->addWidget(new Spinner(32), 0, Qt::AlignCenter);
    m_waitingText = new QLabel(QStringLiteral("Buscando tareas en el año seleccionado…"));
    m_waitingText->setAlignment(Qt::AlignCenter);
    waitingLayout->addWidget(m_waitingText);
    waitingLayout->addStretch();
    auto* nonePage = new QWidget;
    auto* noneLayout = new QVBoxLayout(nonePage);
    noneLayout->addStretch();
    m_emptyIcon = agendaPlaceholder(QStringLiteral("images/placeholders/tareas.png"), QStringLiteral("event_note"));
    noneLayout->addWidget(m_emptyIcon, 0, Qt::AlignCenter);
    m_emptyText = new QLabel(QStringLiteral("No hay tareas pendientes"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    noneLayout->addWidget(m_emptyText);
    noneLayout->addStretch();
    // The pages go in following TareasPage; inserting one elsewhere would make render() show the
    // wrong page.
    m_body->addWidget(loadingPage);
    m_failurePage = new NoConnectionWidget;
    m_body->addWidget(m_failurePage);
    m_body->addWidget(m_list);
    m_body->addWidget(emptyPage);
    m_body->addWidget(waitingPage);
    m_body->addWidget(nonePage);
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, &TareasScreen::setSearchText);
    connect(m_list, &AgendaListView::rowActivated, this,
            [this](int index) { runAction(this, QStringLiteral("Error al abrir la tarea: "), abrirTarea(index)); });
    auto* refresh = new RefreshAction(this);
    connect(refresh, &RefreshAction::refreshRequested, this,
            [this] { runAction(this, QStringLiteral("Error al cargar tareas: "), refrescar()); });

    // Sets the chip texts and the current page before the first load has run.
    render();
    // Queued so that the first load starts from the event loop, after the constructor has
    // returned. With this screen as the context object, Qt drops the call if the screen is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_search->setFocus();
            runAction(this, QStringLiteral("Error al cargar tareas: "), cargarTareas());
        },
        Qt::QueuedConnection);
}

// --- Dates -------------------------------------------------------------------

QDateTime TareasScreen::fechaDesdeParaApi() const {
    // With no year selected the range is the last 365 days up to now.
    if (m_anios.isEmpty()) return ahora().toUTC().addDays(-365);
    // The range runs from the earliest to the latest selected year without gaps. Selecting 2021
    // and 2024 also brings in 2022 and 2023, which pasaFiltroAnio() then removes.
    const int min = *std::min_element(m_anios.begin(), m_anios.end());
    return QDateTime(QDate(min, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime TareasScreen::fechaHastaParaApi() const {
    QDateTime now = ahora().toUTC();
    if (m_anios.isEmpty()) return now;
    const int max = *std::max_element(m_anios.begin(), m_anios.end());
    const QDateTime end(QDate(max, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // The later of the two wins. The current year reaches to 31 December, so tasks planned ahead
    // are included; a past year alone still asks up to now.
    return end > now ? end : now;
}

std::optional<QDate> TareasScreen::fechaLocalTarea(const Tarea& tarea) {
    // The list's reader keeps the date as written, whatever time and offset follow.
    if (!tarea.fecha.isValid()) return std::nullopt;
    return models::calendarDate(tarea.fecha);
}

std::optional<int> TareasScreen::anioLocalDeTarea(const Tarea& tarea) {
    const std::optional<QDate> fecha = fechaLocalTarea(tarea);
    if (!fecha) return std::nullopt;
    return fecha->year();
}

// A task without a valid date passes only when no year is selected.
bool TareasScreen::pasaFiltroAnio(const Tarea& tarea) const {
    if (m_anios.isEmpty()) return true;
    const std::optional<int> anio = anioLocalDeTarea(tarea);
    return anio && m_anios.contains(*anio);
}

bool TareasScreen::estaAbierta(const Tarea& tarea) {
    // No state reads as "pendiente".
    const QString estado = tarea.estado.toLower();
    // An unknown state also counts as open; only these three words close a task.
    return estado != QLatin1String("lista") && estado != QLatin1String("cancelada") &&
           estado != QLatin1String("anulada");
}

QString TareasScreen::headingFor(const QDate& date) {
    // The text doubles as the group key in filtrar(), so it must be the same for every task of a
    // day and differ between days, as in "lunes, 1 enero 2024".
    return QLocale(QLocale::Spanish).toString(date, QStringLiteral("dddd, d MMMM yyyy")).toLower();
}

// --- Loads -------------------------------------------------------------------

QCoro::Task<> TareasScreen::cargarTareas(bool keepRows) {
    ScreenGuard guard(this);
    m_starting = false;
    // Each fresh load gets the full allowance of automatic pages again.
    m_autoPages = 0;
    const TareaService service = m_service;
    const QDateTime desde = fechaDesdeParaApi();
    const QDateTime hasta = fechaHastaParaApi();
    // Each load has its own total, shared with its page fetches. A late answer from an earlier
    // load then writes to its own counter and not to the one in use now.
    const std::shared_ptr<qint64> total = std::make_shared<qint64>(0);
    m_total = total;
    // The range is captured by value so that all pages of a load ask for the same one; otherwise
    // the moving "now" or a changed year would shift the offsets.
    m_loader->setFetch([this, service, desde, hasta, total](int page) {
        QSet<qint64> ids;
        // The first page gets an empty set even when old rows are being kept, so it starts at
        // offset 0 and accepts tasks that are already on screen.
        if (page > 1)
            for (const TareaPendiente& t : m_cargadas.items()) ids.insert(t.tarea.id);
        return tareasPendientesPage(service, desde, hasta, std::move(ids), total);
    });
    auto loading = m_loader->loadFirst(keepRows);
    const PageLoad loaded = co_await std::move(loading);
    // If the screen is gone, or the load did not finish as Loaded, no automatic page is requested.
    if (!guard || loaded != PageLoad::Loaded) co_return;
    solicitarMasSiFiltroAnioSinResultados();
}

QCoro::Task<> TareasScreen::cargarMasTareas() {
    // Scrolling and the automatic requests both lead here, so a call that comes during a load, or
    // after the last page, does nothing.
    if (isLoadingMore() || !hasMore() || isLoading()) co_return;
    ScreenGuard guard(this);
    // Remembered to tell whether the page added anything. A page of nothing but repeats must not
    // set off another automatic request.
    const qsizetype before = m_cargadas.items().size();
    auto loading = m_loader->loadNext();
    const PageLoad loaded = co_await std::move(loading);
    if (!guard) co_return;
    if (loaded == PageLoad::Failed) {
        // The list stays as it was; scrolling to the end tries again.
        m_loader->setError(std::nullopt);
        // The error has to be cleared before this, because render() prefers the error page to the
        // list and would hide the rows already loaded.
        render();
    } else if (loaded == PageLoad::Loaded && m_cargadas.items().size() > before) {
        solicitarMasSiFiltroAnioSinResultados();
    }
}

// Sorts one page, drops unusable or repeated tasks and adds the accepted ids to the caller's set,
// which tareasPendientesPage() then counts. Earlier pages are not sorted again.
QList<TareaPendiente> TareasScreen::procesarTareas(std::vector<TareaPendiente> page, QSet<qint64>& ids) {
    std::stable_sort(page.begin(), page.end(), [](const TareaPendiente& a, const TareaPendiente& b) {
        const std::optional<QDate> da = fechaLocalTarea(a.tarea);
        const std::optional<QDate> db = fechaLocalTarea(b.tarea);
        // Dated tasks come before undated ones. Two undated tasks compare as equal, which keeps
        // the ordering valid for the sort, and stable_sort leaves them in the order received.
        if (!da || !db) return da.has_value() && !db.has_value();
        return a.tarea.fecha < b.tarea.fecha;
    });
    QList<TareaPendiente> accepted;
    for (TareaPendiente& t : page) {
        // Ids of zero or less are skipped. A task repeated within the page is caught too, since
        // each accepted id is added at once.
        if (t.tarea.id <= 0 || ids.contains(t.tarea.id)) continue;
        ids.insert(t.tarea.id);
        accepted.push_back(std::move(t));
    }
    return accepted;
}

void TareasScreen::aplicarFiltro() {
    // Must run first: the next step looks at m_visibles to decide whether more pages are needed.
    filtrar();
    solicitarMasSiFiltroAnioSinResultados();
}

// Rebuilds the visible tasks and their day groups from scratch out of everything loaded, then
// redraws. The groups hold positions in m_visibles, so neither may be changed without the other.
void TareasScreen::filtrar() {
    m_visibles.clear();
    const QString query = Busqueda::plegar(m_searchText);
    for (const TareaPendiente& t : m_cargadas.items()) {
        if (!pasaFiltroAnio(t.tarea) || !estaAbierta(t.tarea)) continue;
        if (!query.isEmpty() && !Busqueda::contiene(t.tarea.nombre, query)) continue;
        m_visibles.push_back(t);
    }
    m_grupos.clear();
    for (int i = 0; i < int(m_visibles.size()); ++i) {
        const std::optional<QDate> fecha = fechaLocalTarea(m_visibles[size_t(i)].tarea);
        // An undated task stays in m_visibles but joins no group, so it gets no row.
        if (!fecha) continue;
        const QString heading = headingFor(*fecha);
        // Searching all groups, not just the last, joins a day split across pages: if page one
        // ends at 5 May and page two has another task for 3 May, it goes under the existing 3 May
        // heading. New headings go at the end, in order of first appearance.
        auto it = std::find_if(m_grupos.begin(), m_grupos.end(), [&](const auto& g) { return g.first == heading; });
        if (it == m_grupos.end())
            m_grupos.push_back({heading, {i}});
        else
            it->second.push_back(i);
    }
    render();
}

// Asks for another page when tasks are loaded but the chosen years hide them all, since an empty
// list gives no way to scroll for more. Each page that adds tasks leads back here, until something
// is visible, the pages run out or the limit is reached.
void TareasScreen::solicitarMasSiFiltroAnioSinResultados() {
    if (m_anios.isEmpty() || !m_searchText.isEmpty() || !m_visibles.empty() || !hasMore() ||
        m_cargadas.items().isEmpty()) {
        // The search is not helped by automatic paging, and visible rows end the need for it, so
        // the count starts over for the next time.
        m_autoPages = 0;
        return;
    }
    // The running load calls this method again if it succeeds, so the count is left alone here.
    if (isLoading() || isLoadingMore()) return;
    if (m_autoPages >= kMaxAutoPages) return;
    ++m_autoPages;
    // Queued so that the current load or filter finishes first. By the time it runs the screen may
    // no longer be shown, hence the check inside.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (ScreenGuard::isShown(this))
                runAction(this, QStringLiteral("Error al cargar tareas: "), cargarMasTareas());
        },
        Qt::QueuedConnection);
}

bool TareasScreen::esperandoPaginasPorFiltroAnio() const {
    // Repeats the conditions of solicitarMasSiFiltroAnioSinResultados() without side effects, so
    // that render() can show the waiting page instead of "No se encontraron tareas" while pages
    // are still due. Keep the two in step.
    return !m_anios.isEmpty() && m_searchText.isEmpty() && !m_cargadas.items().isEmpty() && m_visibles.empty() &&
           hasMore() && m_autoPages < kMaxAutoPages;
}

// --- Actions -------------------------------------------------------------------

void TareasScreen::toggleAnio(int anio) {
    QSet<int> anios = m_anios;
    if (anios.contains(anio))
        anios.remove(anio);
    else
        anios.insert(anio);
    m_anios = anios;
    // Filtering locally would not be enough: the years also decide the date range, so tasks of a
    // newly chosen year may never have been fetched.
    runAction(this, QStringLiteral("Error al cargar tareas: "), cargarTareas());
}

QCoro::Task<> TareasScreen::refrescar() { co_await cargarTareas(true); }

void TareasScreen::setSearchText(const QString& text) {
    if (m_search->text() != text) m_search->setText(text);  // comes back here through textChanged
    // After a call from code, setText() above has already re-entered this method, stored the text
    // and filtered, so the outer call stops here and the work is done once.
    if (m_searchText == text) return;
    m_searchText = text;
    aplicarFiltro();
}

QCoro::Task<> TareasScreen::abrirTarea(int visibleIndex) {
    // The index is a position in m_visibles, which every filter pass rebuilds, so it may no longer
    // exist.
    if (visibleIndex < 0 || visibleIndex >= int(m_visibles.size())) co_return;
    ScreenGuard guard(this);
    // A reference into m_visibles: it must not be used after the wait below, because a load
    // finishing meanwhile rebuilds that container.
    const TareaPendiente& fila = m_visibles[size_t(visibleIndex)];
    // The editor needs every field its form shows.
    if (!fila.completa) {
        qCDebug(lcUi).noquote() << "tarea incompleta:" << fila.tarea.id;
        SnackBar::error(this, QStringLiteral("No se pudo abrir la tarea."));
        co_return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(ScreenLinks::editTarea().create(fila.tarea, false));
    // The editor closes with true only after a save; leaving it any other way needs no reload.
    if (!guard || !result.toBool()) co_return;
    // The saved state may have closed the task, so the list is fetched again instead of patching
    // the row.
    co_await cargarTareas(true);
}

// --- View -------------------------------------------------------------------

QString TareasScreen::initialsFromName(const QString& name) { return AgendaText::initials(name, false); }

// Empty when the task has no client; buildTareaItem() turns that into "Sin cliente".
QString TareasScreen::clienteNombre(const Tarea& tarea) {
    if (!tarea.cliente) return {};
    return AgendaText::nombreCompleto(tarea.cliente->nombres, tarea.cliente->apellidos);
}

// The payload is the task's position in m_visibles, while the key is its id, which stays the same
// when filtering moves the row.
AgendaRow TareasScreen::buildTareaItem(const Tarea& tarea, int payload) {
    AgendaRow row;
    row.payload = payload;
    row.key = QString::number(tarea.id);
    const QString cliente = clienteNombre(tarea);
    // Built from the real name, before the fallback title, so a task without a client doesn't get
    // the initials of "Sin cliente".
    row.badge = initialsFromName(cliente);
    row.title = cliente.isEmpty() ? QStringLiteral("Sin cliente") : cliente;
    QString estado = tarea.estado;
    // Agrees with estaAbierta(), which lets a task without a state through as open.
    if (estado.isEmpty()) estado = QStringLiteral("pendiente");
    const QString label = AgendaText::capitalize(estado);
    // The style is looked up by the capitalised label, not by the stored word.
    const EstadoChip::Style style = EstadoChip::_stateStyle(label);
    row.pill = AgendaPill{label, style.color, style.icon};
    const QString& nombre = tarea.nombre;
    row.lines.push_back({QString(), nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre, Theme::text(), true});
    // The fallback is returned as written; only a real value is capitalised.
    auto valor = [](const QString& v, const QString& none) { return v.isEmpty() ? none : AgendaText::capitalize(v); };
    row.lines.push_back(
        {QString(), QStringLiteral("Tipo: ") + valor(tarea.tipo, QStringLiteral("Sin tipo")), {}, false});
    row.lines.push_back({QString(),
                         QStringLiteral("Categoría: ") + valor(tarea.categoria, QStringLiteral("Sin categoría")),
                         {},
                         false});
    row.lines.push_back(
        {QString(),
         QStringLiteral("Resultado: ") + valor(tarea.resultado.value_or(QString()), QStringLiteral("No registrado")),
         {},
         false});
    row.arrow = true;
    return row;
}

// Derives the chips, rows and page from the current members alone, so it can be called after any
// change to them.
void TareasScreen::render() {
    // Read afresh so the chips move on if the year turns while the screen is open. The selected
    // years stay as they were.
    const int esteAnio = ahora().date().year();
    for (int i = 0; i < m_chips.size(); ++i) {
        const int anio = esteAnio - i;
        m_chips[i]->setText(QString::number(anio));
        m_chips[i]->setChecked(m_anios.contains(anio));
    }
    std::vector<AgendaRow> rows;
    for (const auto& [heading, indices] : m_grupos) {
        AgendaRow h;
        h.kind = AgendaRow::Kind::Heading;
        h.title = heading;
        rows.push_back(h);
        // The position passed here is what abrirTarea() later uses to find the task.
        for (int i : indices) rows.push_back(buildTareaItem(m_visibles[size_t(i)].tarea, i));
    }
    m_list->showRows(std::move(rows), hasMore() && isLoadingMore());

    TareasPage page;
    // Loading comes before an error, and an error before any rows. With 50 tasks loaded and none
    // in the chosen years, the waiting page shows while more pages are due or one is in flight;
    // after that it is the empty page. The last page is for when nothing was loaded at all.
    const bool loaded = !m_cargadas.items().isEmpty();
    if (isLoading())
        page = kTareasLoadingPage;
    else if (errorText())
        page = kTareasErrorPage;
    else if (loaded && (!m_grupos.empty() || (!esperandoPaginasPorFiltroAnio() && !isLoadingMore())))
        page = m_grupos.empty() ? kTareasEmptyPage : kTareasListPage;
    else if (loaded)
        page = kTareasWaitingPage;
    else
        page = kTareasNonePage;
    if (page == kTareasErrorPage) m_failurePage->setIlegible(m_loader->errorUnreadable());
    m_body->setCurrentIndex(page);
}

QString TareasScreen::bodyState() const {
    // Indexed by the current page, so the names must follow the order of TareasPage.
    static const char* names[] = {"loading", "error", "list", "empty", "waiting", "none"};
    return QString::fromLatin1(names[m_body->currentIndex()]);
}

// Gives the message of the three text pages and an empty string for the others. The first literal
// repeats the label made in the constructor, which no member keeps, so change both together.
QString TareasScreen::bodyText() const {
    switch (m_body->currentIndex()) {
        case kTareasEmptyPage:
            return QStringLiteral("No se encontraron tareas");
        case kTareasWaitingPage:
            return m_waitingText->text();
        case kTareasNonePage:
            return m_emptyText->text();
        default:
            return {};
    }
}
