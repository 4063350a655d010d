/*
 * Shows the prospects as a paged list with search, filters, delete, export and import. Pages
 * arrive through m_loader into m_cargados; aplicarFiltros() copies the matching ones to
 * m_mostrados, and render() turns those into cards and picks the page on show. setSearchMode()
 * decides whether the loader asks for the plain list or for a server search, so it has to be
 * called before a load is started. A card's payload is its index in m_mostrados, which ties a tap
 * or a delete back to a record. Long actions set a flag, call render() for the overlay, and clear
 * the flag at the end.
 */
#include "screens/prospects/prospectos_screen.h"

#include "services/import_report_save.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "platform/known_folders.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "services/excel_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/keyboard_delete.h"
#include "widgets/list_gestures.h"
#include "widgets/modal_overlay.h"
#include "widgets/no_connection_widget.h"
#include "screens/clients/cliente_import_flow.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/fab.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "utils/busqueda.h"

namespace {
// Registers the screen by name during static initialisation. The constant is there to hold the
// result and is not read, hence the attribute.
[[maybe_unused]] const bool prospectosScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("ProspectosScreen"), [] { return new ProspectosScreen; });

// The order must match the order in which the constructor adds the pages to m_body: loading is 0,
// failure 1, empty 2 and the list 3.
enum ProspectosPage { kProspectosLoadingPage, kProspectosErrorPage, kProspectosEmptyPage, kProspectosListPage };

QString lowerProspectos(const std::optional<QString>& v) { return v.value_or(QString()).toLower(); }

// The time 14:07:09 ends the stamp as "140709"; digits and one underscore are valid in file names,
// unlike colons on Windows.
QString stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMdd_HHmmss")); }

// One page of prospects, of the plain list or (with a text) of the server
// search; a full page lets the next one be asked for.
QCoro::Task<ListPage<Cliente>> prospectosPage(ClienteService service, QString texto, int page) {
    // The service and the text are coroutine parameters taken by value, so they live in the frame
    // and stay valid during the waits.
    const QString token = co_await Session::requireToken();
    auto fetching = texto.isEmpty() ? service.getProspectos(token, page) : service.buscarProspectos(texto, token, page);
    std::vector<Cliente> rows = co_await std::move(fetching);
    ListPage<Cliente> out;
    // With a page size of 20, say, 20 rows mean there may be more and 19 mean the end. A total
    // that is an exact multiple costs one more request, which comes back empty.
    out.more = int(rows.size()) >= ProspectosScreen::kPageSize;
    // Moves the records across instead of copying them; rows must not be read after this line.
    out.rows = QList<Cliente>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    co_return out;
}

}  // namespace

ProspectosScreen::ProspectosScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProspectosScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppBar* appBar = agendaHomeBar(this, QStringLiteral("Prospectos"));
    QToolButton* limpiar = appBar->addAction(QStringLiteral("filter_alt_off"), QStringLiteral("Limpiar filtros"));
    connect(limpiar, &QToolButton::clicked, this, &ProspectosScreen::limpiarFiltros);
    m_menuButton = appBar->addAction(QStringLiteral("more_vert"), QStringLiteral("Opciones"));
    auto* menu = new QMenu(m_menuButton);
    // The indexes matter to render(), which disables entry 1 during an import and entry 2 during
    // an export.
    m_menuActions[0] = menu->addAction(QStringLiteral("Descargar plantilla"));
    m_menuActions[1] = menu->addAction(QStringLiteral("Cargar prospectos"));
    m_menuActions[2] = menu->addAction(QStringLiteral("Descargar prospectos"));
    m_menuButton->setMenu(menu);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    connect(m_menuActions[0], &QAction::triggered, this, [this] {
        runAction(this, QStringLiteral("No se pudo descargar la plantilla: "), descargarPlantillaImportacion());
    });
    connect(m_menuActions[1], &QAction::triggered, this,
            [this] { runAction(this, QStringLiteral("Error en importación: "), importarProspectosDesdeArchivo()); });
    connect(m_menuActions[2], &QAction::triggered, this,
            [this] { runAction(this, QStringLiteral("Error al exportar: "), exportarProspectos()); });
    layout->addWidget(appBar);

    auto* top = new QVBoxLayout;
    top->setContentsMargins(16, 12, 16, 4);
    top->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("prospectoSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar prospectos..."));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    top->addWidget(m_search);
    auto* filters = new QHBoxLayout;
    m_empresaCombo = new QComboBox;
    m_empresaCombo->setObjectName(QStringLiteral("filtroEmpresa"));
    m_empresaCombo->setToolTip(QStringLiteral("Filtrar por empresa"));
    m_estadoCombo = new QComboBox;
    m_estadoCombo->setObjectName(QStringLiteral("filtroEstado"));
    m_estadoCombo->setToolTip(QStringLiteral("Filtrar por estado"));
    // The first entry has no data, which the handler below reads as no filter. The data of the
    // others must equal what obtenerEstadoParaFiltro() returns: "No interesado" is shown, but
    // "perdido" is compared.
    m_estadoCombo->addItem(QStringLiteral("Todos los estados"));
    m_estadoCombo->addItem(QStringLiteral("Pendiente"), QStringLiteral("pendiente"));
    m_estadoCombo->addItem(QStringLiteral("Indeciso"), QStringLiteral("indeciso"));
    m_estadoCombo->addItem(QStringLiteral("No interesado"), QStringLiteral("perdido"));
    // Each drop-down under its visible label, which is also its name for the keyboard.
    const std::pair<QComboBox*, QString> filtros[] = {{m_empresaCombo, QStringLiteral("Filtrar por empresa")},
                                                      {m_estadoCombo, QStringLiteral("Filtrar por estado")}};
    for (const auto& [combo, texto] : filtros) {
        combo->setMinimumHeight(36);
        combo->setAccessibleName(texto);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* label = new QLabel(texto);
        label->setObjectName(combo->objectName() + QStringLiteral("Label"));
        label->setBuddy(combo);
        Theme::setRole(label, "fieldLabel");
        column->addWidget(label);
        column->addWidget(combo);
        filters->addLayout(column, 1);
    }
    top->addLayout(filters);
    layout->addLayout(top);
    // m_empresas is still empty here, so this just adds "Todas las empresas"; cargarEmpresas()
    // calls it again when the companies arrive.
    renderEmpresas();

    m_body = new QStackedWidget;
    auto* loadingPage = new QWidget;
    (new QVBoxLayout(loadingPage))->addWidget(new Spinner(36), 0, Qt::AlignCenter);
    auto* emptyPage = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch();
    emptyLayout->addWidget(
        agendaPlaceholder(QStringLiteral("images/placeholders/clientes.png"), QStringLiteral("person_search")), 0,
        Qt::AlignCenter);
    m_emptyText = new QLabel(QStringLiteral("No hay prospectos registrados"));
    auto* emptyText = m_emptyText;
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();
    m_model = new AgendaListModel(this);
    m_list = new AgendaListView(m_model);
    m_list->setObjectName(QStringLiteral("prospectoList"));
    // The loader gets the address of m_cargados and reports changes through aplicarFiltros(), so a
    // new page passes the current filters before it is shown.
    m_loader = new PagedListLoader<Cliente>(&m_cargados, QStringLiteral("prospectos"), this);
    m_loader->setOnChange([this] { aplicarFiltros(); });
    m_loader->followScroll(m_list, NextPageAt::pixelsBeforeEnd(200).onlyWhenScrolled(), [this] { cargarMas(); });
    // Gives the loader its fetch function; it must come after m_loader is created and before the
    // first load is queued.
    setSearchMode(false);
    m_body->addWidget(loadingPage);
    m_failurePage = new NoConnectionWidget;
    m_body->addWidget(m_failurePage);
    m_body->addWidget(emptyPage);
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    auto* fab = new Fab(this, QStringLiteral("add"));
    fab->makeRound();
    fab->setObjectName(QStringLiteral("fabNuevoProspecto"));
    fab->setToolTip(QStringLiteral("Nuevo prospecto"));
    connect(fab, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir el formulario: "), abrirNuevo()); });

    // A child of the screen that belongs to no layout, so it can cover everything; setOverlay()
    // has to set its size by hand.
    m_overlay = new QWidget(this);
    Theme::setSurface(m_overlay, "scrim");
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->addStretch();
    overlayLayout->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    m_overlayText = new QLabel;
    m_overlayText->setAlignment(Qt::AlignCenter);
    Theme::setRole(m_overlayText, "heading");
    overlayLayout->addWidget(m_overlayText);
    overlayLayout->addStretch();
    m_overlay->hide();

    auto* swipe = new SwipeToDelete(m_list);
    // The model row is turned into a payload before deleting, since eliminarProspecto() expects an
    // index into m_mostrados. The kind test passes over rows that are not cards.
    connect(swipe, &SwipeToDelete::deleteRequested, this, [this](const QModelIndex& index) {
        const AgendaRow* row = m_model->rowAt(index.row());
        if (row && row->kind == AgendaRow::Kind::Card)
            runAction(this, QStringLiteral("Error al eliminar prospecto: "), eliminarProspecto(row->payload));
    });
    // The keyboard emits the signal of the swipe, so both ways share the same check and the same
    // confirmation.
    addKeyboardDelete(m_list, [swipe](const QModelIndex& index) { Q_EMIT swipe->deleteRequested(index); });
    auto* refresh = new RefreshAction(this);
    connect(refresh, &RefreshAction::refreshRequested, this,
            [this] { runAction(this, QStringLiteral("Error al cargar prospectos: "), refrescarTrasCambio()); });
    connect(m_search, &QLineEdit::textChanged, this, &ProspectosScreen::filtrarProspectos);
    connect(m_list, &AgendaListView::rowActivated, this,
            [this](int i) { runAction(this, QStringLiteral("Error al abrir el prospecto: "), abrirDetalle(i)); });
    // activated fires for a choice by the user and not for setCurrentIndex, so setFiltroEmpresa()
    // and limpiarFiltros() can move the selection without coming back here.
    connect(m_empresaCombo, &QComboBox::activated, this, [this](int i) {
        const QVariant v = m_empresaCombo->itemData(i);
        setFiltroEmpresa(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    connect(m_estadoCombo, &QComboBox::activated, this, [this](int i) {
        const QVariant v = m_estadoCombo->itemData(i);
        setFiltroEstado(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) onApplicationActive();
    });

    render();
    // Queued so that the loads begin from the event loop, after the constructor has returned; the
    // call is dropped if the screen is destroyed first. The two loads run side by side and neither
    // waits for the other.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_search->setFocus();
            runAction(this, QStringLiteral("Error al cargar prospectos: "), fetchProspectos(true));
            runAction(this, QStringLiteral("Error al cargar empresas: "), cargarEmpresas());
        },
        Qt::QueuedConnection);
}

// --- Loads -------------------------------------------------------------------

void ProspectosScreen::setSearchMode(bool on, const QString& texto) {
    // The fetch function takes its own copies of the service and the text. With on false the text
    // is empty, and that is what makes prospectosPage() ask for the plain list.
    m_searchMode = on;
    m_loader->setFetch([service = m_clienteService, texto = on ? texto : QString()](int page) {
        return prospectosPage(service, texto, page);
    });
}

// Loads the plain list, from its first page with reset and otherwise from the next one. It does
// nothing while a load is running or a search is on, so a caller that leaves a search must call
// setSearchMode(false) first.
QCoro::Task<> ProspectosScreen::fetchProspectos(bool reset) {
    if (isLoading() || isLoadingMore() || m_searchMode) co_return;
    // A reload keeps the rows on show until its answer, so the same
    // prospects coming again keep her place in the list.
    auto loading = reset ? m_loader->loadFirst(true) : m_loader->loadNext();
    co_await std::move(loading);
}

// Runs the server search for the text in the box: a new one, or its next page with cargarMas. An
// empty box returns to the plain mode and filters the rows already held, without a request.
QCoro::Task<> ProspectosScreen::buscarProspectosOnline(bool cargarMas) {
    const QString texto = m_search->text().trimmed();
    if (texto.isEmpty()) {
        setSearchMode(false);
        aplicarFiltros();
        co_return;
    }
    ScreenGuard guard(this);
    if (cargarMas) {
        // Scrolling can ask again before the last answer has come; this keeps the same page from
        // being requested twice.
        if (!hasMoreSearch() || isLoading() || isLoadingMore()) co_return;
    } else {
        // The text is fixed in the fetch function before the load starts, so the following pages
        // belong to this text even if the box changes.
        setSearchMode(true, texto);
    }
    auto loading = cargarMas ? m_loader->loadNext() : m_loader->loadFirst(true);
    const PageLoad loaded = co_await std::move(loading);
    // The screen is checked first because it may have closed during the load; the lines below are
    // for failures.
    if (!guard || loaded != PageLoad::Failed) co_return;
    // A failed search leaves search mode; its error stays on show.
    setSearchMode(false);
    render();
}

// Builds m_mostrados afresh from the loaded rows, in their order; a row must pass the text, the
// company and the state. It also runs over search results. The indexes on the cards go stale here,
// so a caller passing notify as false has to call render() itself.
void ProspectosScreen::aplicarFiltros(bool notify) {
    const QString query = Busqueda::plegar(m_search->text());
    m_mostrados.clear();
    for (const Cliente& c : m_cargados.items()) {
        if (!query.isEmpty() &&
            !Busqueda::contiene(c.nombres.value_or(QString()) + QLatin1Char(' ') + c.apellidos.value_or(QString()),
                                query))
            continue;
        // A prospect without a company fails a company filter. The filter holds the id as text, so
        // the number 12 is compared as "12".
        if (m_filtroEmpresa && (!c.empresaId || QString::number(*c.empresaId) != *m_filtroEmpresa)) continue;
        if (m_filtroEstado && obtenerEstadoParaFiltro(c.estadoReferido) != *m_filtroEstado) continue;
        m_mostrados.push_back(c);
    }
    if (notify) render();
}

// Waits for a pause in the typing before it asks the server. Each change takes a new ticket:
// typing "ana" in three steps takes, say, 1, 2 and 3, and after the delay only 3 still equals
// m_debounce, so one search starts.
void ProspectosScreen::filtrarProspectos(const QString& text) {
    const quint64 ticket = ++m_debounce;
    if (!text.trimmed().isEmpty()) {
        // The lambda captures nothing and gets its values as parameters, because it is a
        // temporary: captures would be gone once the coroutine is suspended, while parameters are
        // kept in its frame.
        runAction(this, QString(), [](QPointer<ProspectosScreen> screen, quint64 ticket) -> QCoro::Task<> {
            co_await AppContext::instance().clock().sleep(std::chrono::milliseconds(kDebounceMs));
            // The screen is tested before its counter is read, since it may have been closed
            // during the delay.
            if (!ScreenGuard::isShown(screen) || ticket != screen->m_debounce) co_return;
            runAction(screen, QStringLiteral("Error al buscar prospectos: "), screen->buscarProspectosOnline(false));
        }(QPointer<ProspectosScreen>(this), ticket));
        return;
    }
    // Reached when the box is empty or holds just spaces. The ticket taken above already cancels a
    // search that was waiting. The argument is worked out before volverALista() switches search
    // mode off.
    volverALista(m_searchMode || isLoading());
}

void ProspectosScreen::volverALista(bool wasSearching) {
    // Leaving a search: the rows on show are search results, so the plain
    // list starts again from its first page (no rows twice when paging on).
    setSearchMode(false);
    if (wasSearching) {
        // fetchProspectos() gives up while a load is running, and a search may still be under way,
        // so the loader is invalidated before the plain list is asked for.
        m_loader->invalidate();
        runAction(this, QStringLiteral("Error al cargar prospectos: "), fetchProspectos(true));
    } else {
        aplicarFiltros();
    }
}

// Clears the filters directly rather than through their setters, which would each filter or search
// again; volverALista() at the end does it once.
void ProspectosScreen::limpiarFiltros() {
    m_filtroEmpresa.reset();
    m_filtroEstado.reset();
    m_empresaCombo->setCurrentIndex(0);
    m_estadoCombo->setCurrentIndex(0);
    // Worked out before the box is cleared, because it reads the text. Text still waiting for its
    // search counts as searching too.
    const bool wasSearching = m_searchMode || isLoading() || !m_search->text().isEmpty();
    // Keeps the clearing from calling filtrarProspectos(), which would start a second return to
    // the list. The ticket is then raised by hand to cancel a search still waiting for its delay.
    const QSignalBlocker block(m_search);
    m_search->clear();
    ++m_debounce;
    volverALista(wasSearching);
}

void ProspectosScreen::setFiltroEmpresa(std::optional<QString> idEmpresa) {
    m_filtroEmpresa = std::move(idEmpresa);
    // An id that is not in the list gives -1, which max turns into the first entry; no filter
    // selects that entry as well.
    const int at = m_filtroEmpresa ? m_empresaCombo->findData(*m_filtroEmpresa) : 0;
    m_empresaCombo->setCurrentIndex(std::max(0, at));
    filtroCambiado();
}

void ProspectosScreen::setFiltroEstado(std::optional<QString> estado) {
    m_filtroEstado = std::move(estado);
    const int at = m_filtroEstado ? m_estadoCombo->findData(*m_filtroEstado) : 0;
    m_estadoCombo->setCurrentIndex(std::max(0, at));
    filtroCambiado();
}

void ProspectosScreen::filtroCambiado() {
    // A search asks again with the filter; the plain list filters what it holds.
    if (m_searchMode)
        runAction(this, QStringLiteral("Error al buscar prospectos: "), buscarProspectosOnline(false));
    else
        aplicarFiltros();
}

// Repeats whichever load the list came from, so a change made during a search brings back search
// results and not the plain list.
QCoro::Task<> ProspectosScreen::refrescarTrasCambio() {
    if (m_searchMode)
        co_await buscarProspectosOnline(false);
    else
        co_await fetchProspectos(true);
}

// The text in the box picks the path here, not m_searchMode. Both coroutines refuse to start while
// a load is running, so repeated calls during a scroll are harmless.
void ProspectosScreen::cargarMas() {
    if (!m_search->text().trimmed().isEmpty())
        runAction(this, QStringLiteral("Error al buscar prospectos: "), buscarProspectosOnline(true));
    else
        runAction(this, QStringLiteral("Error al cargar prospectos: "), fetchProspectos(false));
}

// During a search fetchProspectos() returns at once, so coming back to the app does not replace
// the results on show.
void ProspectosScreen::onApplicationActive() {
    runAction(this, QStringLiteral("Error al cargar prospectos: "), fetchProspectos(true));
}

QCoro::Task<> ProspectosScreen::cargarEmpresas() {
    ScreenGuard guard(this);
    EmpresaService service = m_empresaService;
    try {
        ServiceResultOf<std::vector<Empresa>> result = co_await service.obtenerEmpresas();
        if (!guard) co_return;
        if (result.success) {
            m_empresas = result.data.value_or(std::vector<Empresa>{});
            renderEmpresas();
            // The cards are drawn again as well, since they name the company: until the companies
            // are here, a card with a company id says "Empresa desconocida".
            render();
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "empresas no disponibles:" << failureText(e);
    }
}

// --- Rows -------------------------------------------------------------------

QString ProspectosScreen::obtenerEstadoParaFiltro(const std::optional<QString>& estado) {
    // Whatever is not indeciso or perdido falls under pendiente, a missing state and "activo"
    // included. The pill text below treats those two as "Activo", so the two mappings are not
    // interchangeable.
    QString e = lowerProspectos(estado);
    if (e == QLatin1String("indeciso") || e == QLatin1String("perdido")) return e;
    return QStringLiteral("pendiente");
}

QString ProspectosScreen::obtenerTextoEstadoReferido(const std::optional<QString>& estado) {
    const QString e = lowerProspectos(estado);
    // A missing state and "activo" share one label; an unknown value such as "otro" ends at
    // "Pendiente". The colour method below tests the same values in the same order, and the two
    // must be changed together.
    if (e.isEmpty() || e == QLatin1String("activo")) return QStringLiteral("Activo");
    if (e == QLatin1String("indeciso")) return QStringLiteral("Indeciso");
    if (e == QLatin1String("perdido")) return QStringLiteral("No interesado");
    return QStringLiteral("Pendiente");
}

QColor ProspectosScreen::obtenerColorEstadoReferido(const std::optional<QString>& estado) {
    const QString e = lowerProspectos(estado);
    if (e.isEmpty() || e == QLatin1String("activo")) return Theme::success();
    if (e == QLatin1String("indeciso")) return Theme::prospectUndecided();
    if (e == QLatin1String("perdido")) return Theme::error();
    return Theme::warning();
}

// Works on the label shown, not on the stored state, so rewording a label in
// obtenerTextoEstadoReferido() can change its icon. A label that matches nothing gets the "info"
// icon.
QString ProspectosScreen::iconoEstado(const QString& label) {
    const QString l = label.toLower();
    if (l.contains(QLatin1String("activo"))) return QStringLiteral("check_circle");
    if (l.contains(QLatin1String("indeciso"))) return QStringLiteral("help");
    if (l.contains(QLatin1String("no interesado")) || l.contains(QLatin1String("perdido")))
        return QStringLiteral("block");
    if (l.contains(QLatin1String("pendiente"))) return QStringLiteral("schedule");
    return QStringLiteral("info");
}

// Tells two gaps apart: a company that is known but has no name gives "Sin nombre", an id that is
// not in m_empresas gives "Empresa desconocida".
QString ProspectosScreen::obtenerNombreEmpresa(const std::optional<qint64>& idEmpresa) const {
    for (const Empresa& e : m_empresas) {
        if (e.id && idEmpresa && *e.id == *idEmpresa) {
            const QString nombre = e.nombre.value_or(QString());
            return nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre;
        }
    }
    return QStringLiteral("Empresa desconocida");
}

QString ProspectosScreen::initialsFor(const Cliente& c) {
    return AgendaText::initials(AgendaText::nombreCompleto(c.nombres, c.apellidos), true).left(2);
}

// Turns a record into a card. The payload is the index the actions get back, while the key comes
// from the record's id and stays the same when the order changes; a record without an id has no
// key.
AgendaRow ProspectosScreen::buildRow(const Cliente& c, int payload) const {
    AgendaRow row;
    row.payload = payload;
    if (c.id) row.key = QString::number(*c.id);
    row.badge = initialsFor(c);
    row.badgeFilled = true;
    row.menu = true;
    const QString nombre = AgendaText::nombreCompleto(c.nombres, c.apellidos);
    row.title = nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre;
    const QString label = obtenerTextoEstadoReferido(c.estadoReferido);
    row.pill = AgendaPill{label, obtenerColorEstadoReferido(c.estadoReferido), iconoEstado(label)};
    row.pillUnderTitle = true;
    const QString celular = c.celular.value_or(QString()).trimmed();
    const QString ciudad = c.ciudad.value_or(QString()).trimmed();
    if (!celular.isEmpty()) row.lines.push_back({QStringLiteral("phone"), celular, {}, false});
    if (!ciudad.isEmpty()) row.lines.push_back({QStringLiteral("location_city"), ciudad, {}, false});
    if (c.empresaId) row.lines.push_back({QStringLiteral("business"), obtenerNombreEmpresa(c.empresaId), {}, false});
    // The divider parts the heading from the detail lines, so a card without phone, city or
    // company goes without it.
    row.divider = !row.lines.empty();
    return row;
}

void ProspectosScreen::renderEmpresas() {
    // Read before clear(), which loses the selection. An invalid value means "Todas las empresas"
    // was chosen, and index 0 is selected again.
    const QVariant chosen = m_empresaCombo->currentData();
    m_empresaCombo->clear();
    m_empresaCombo->addItem(QStringLiteral("Todas las empresas"));
    for (const Empresa& e : m_empresas) {
        if (!e.id) continue;
        const QString nombre = e.nombre.value_or(QString());
        // The id is stored as text because m_filtroEmpresa is text and findData compares the two.
        m_empresaCombo->addItem(nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre, QString::number(*e.id));
    }
    const int at = chosen.isValid() ? m_empresaCombo->findData(chosen) : 0;
    m_empresaCombo->setCurrentIndex(std::max(0, at));
}

// Brings the whole screen in line with the state and can be called at any time after construction.
// Loading wins over an error, an error over an empty list, and the cards come last. The rows are
// handed over first in each case, so the list is ready when its page is shown.
void ProspectosScreen::render() {
    std::vector<AgendaRow> rows;
    for (size_t i = 0; i < m_mostrados.size(); ++i) rows.push_back(buildRow(m_mostrados[i], int(i)));
    m_list->showRows(std::move(rows), isLoadingMore());
    if (isLoading())
        m_body->setCurrentIndex(kProspectosLoadingPage);
    else if (errorText()) {
        m_failurePage->setIlegible(m_loader->errorUnreadable());
        m_body->setCurrentIndex(kProspectosErrorPage);
    } else if (m_mostrados.empty()) {
        // A search or a filter that matched nothing says so, rather than
        // that she has no prospects.
        const bool filtrando = !m_search->text().trimmed().isEmpty() || m_filtroEmpresa || m_filtroEstado;
        m_emptyText->setText(filtrando ? QStringLiteral("Sin resultados")
                                       : QStringLiteral("No hay prospectos registrados"));
        m_body->setCurrentIndex(kProspectosEmptyPage);
    } else
        m_body->setCurrentIndex(kProspectosListPage);
    // Each entry is greyed while its own task runs, which also shows why it does not respond; the
    // early returns in the coroutines are the second barrier.
    m_menuActions[1]->setEnabled(!m_importing);
    m_menuActions[1]->setIcon(
        Theme::icon(QStringLiteral("upload_file"), m_importing ? Theme::grey() : Theme::purple(), 20));
    m_menuActions[2]->setEnabled(!m_exporting);
    m_menuActions[2]->setIcon(
        Theme::icon(QStringLiteral("download"), m_exporting ? Theme::grey() : Theme::purple(), 20));
    m_menuActions[0]->setIcon(Theme::icon(QStringLiteral("description"), Theme::purple(), 20));
    // If an export and an import run together, the export's text is shown; when it ends, the next
    // render() shows the import's.
    if (m_exporting)
        setOverlay(QStringLiteral("Generando archivo Excel..."));
    else if (m_importing)
        setOverlay(QStringLiteral("Procesando archivo de prospectos..."));
    else
        setOverlay({});
}

void ProspectosScreen::setOverlay(const QString& text) {
    if (text.isEmpty()) {
        m_overlay->hide();
        return;
    }
    m_overlayText->setText(text);
    // The size is taken from the screen on every call that shows the overlay, and raise() puts it
    // above the list and the round button.
    m_overlay->setGeometry(rect());
    m_overlay->show();
    m_overlay->raise();
}

// --- Actions -------------------------------------------------------------------

QCoro::Task<> ProspectosScreen::abrirNuevo() {
    // Waits until the form closes. NewProspectoScreen closes with true after a save; a result that
    // converts to false, such as an invalid one, leaves the list without a reload.
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(ScreenLinks::newProspecto().create());
    if (!guard || !result.toBool()) co_return;
    co_await refrescarTrasCambio();
}

QCoro::Task<> ProspectosScreen::abrirDetalle(int shownIndex) {
    // An index outside m_mostrados is ignored, so a row number that no longer fits the list opens
    // nothing.
    if (shownIndex < 0 || shownIndex >= int(m_mostrados.size())) co_return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(ScreenLinks::viewProspecto().create(m_mostrados[size_t(shownIndex)]));
}

QCoro::Task<> ProspectosScreen::eliminarProspecto(int shownIndex) {
    if (shownIndex < 0 || shownIndex >= int(m_mostrados.size())) co_return;
    ScreenGuard guard(this);
    // Copied before the dialog opens: m_mostrados may be rebuilt while she decides, and the same
    // index could then mean another prospect.
    const Cliente prospecto = m_mostrados[size_t(shownIndex)];
    const std::optional<bool> answer = co_await ConfirmDialog::show(
        this, ConfirmDialog::Destructiva, QStringLiteral("Eliminar Prospecto"),
        QStringLiteral("¿Estás seguro de que quieres eliminar a ") + prospecto.nombres.value_or(QString()) +
            QLatin1Char(' ') + prospecto.apellidos.value_or(QString()) + QStringLiteral("?"),
        QStringLiteral("Eliminar"));
    // The answer is optional, and comparing with true covers both a refusal and a dialog closed
    // without an answer. Past this line the id is known to be set.
    if (!guard || answer != true || !prospecto.id) co_return;
    const Session::Lookup session = co_await Session::lookup();
    if (!guard || !session.token) co_return;
    ClienteService service = m_clienteService;
    try {
        co_await service.deleteCliente(*prospecto.id, *session.token);
        if (!guard) co_return;
        // Matches by id and not by index, as both lists may have changed during the request. The
        // row must leave m_cargados too, or the next aplicarFiltros() would bring it back.
        auto gone = [&](const Cliente& c) { return c.id == prospecto.id; };
        QList<Cliente> cargados = m_cargados.items();
        cargados.removeIf(gone);
        m_cargados.setItems(std::move(cargados));
        m_mostrados.erase(std::remove_if(m_mostrados.begin(), m_mostrados.end(), gone), m_mostrados.end());
        render();
        SnackBar::success(this, QStringLiteral("Prospecto eliminado exitosamente"));
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al eliminar prospecto:" << failureText(e);
        render();  // the card comes back in place
        SnackBar::error(this, QStringLiteral("Error al eliminar prospecto: ") + userMessage(e));
    }
}

QCoro::Task<QHash<qint64, QString>> ProspectosScreen::obtenerReferidoresMap(std::vector<Cliente> prospectos,
                                                                            QString token) {
    // Maps a prospect's id to the full name of the first referrer returned for it. The look-ups
    // run one after another, so the time grows with the number of prospects; those without an id
    // or a referrer have no entry. An exception ends the loop and the names found so far are
    // returned.
    QHash<qint64, QString> out;
    ClienteService service;
    try {
        for (const Cliente& p : prospectos) {
            if (!p.id) continue;
            // Never throws: a prospect whose look-up fails is skipped.
            const std::vector<Cliente> referidores = co_await service.getReferidoresDeProspecto(*p.id, token);
            if (referidores.empty()) continue;
            const Cliente& r = referidores.front();
            out.insert(*p.id, r.nombres.value_or(QString()) + QLatin1Char(' ') + r.apellidos.value_or(QString()));
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "referidores incompletos:" << failureText(e);
    }
    co_return out;
}

// Exports the prospects the server returns, not the filtered rows on show. m_exporting blocks a
// second run and keeps the overlay up until the outcome dialog is closed.
QCoro::Task<> ProspectosScreen::exportarProspectos() {
    if (m_exporting) co_return;
    ScreenGuard guard(this);
    m_exporting = true;
    render();
    // Copied before the first wait, so a company load that ends meanwhile cannot change the list
    // used for the file.
    const std::vector<Empresa> empresas = m_empresas;
    ClienteService service = m_clienteService;
    try {
        const QString token = co_await Session::requireToken();
        std::vector<Cliente> prospectos = co_await service.getTodosLosProspectos(token);
        if (!guard) co_return;
        if (prospectos.empty()) {
            SnackBar::warning(this, QStringLiteral("No hay prospectos para exportar"));
            // This early return skips the lines at the end, so it has to clear the flag and redraw
            // itself, or the overlay would stay.
            m_exporting = false;
            render();
            co_return;
        }
        QHash<qint64, QString> referidores = co_await obtenerReferidoresMap(prospectos, token);
        if (!guard) co_return;
        ExcelService excel;
        const QString path = co_await excel.exportProspectosToExcel(prospectos, empresas, referidores);
        if (!guard) co_return;
        auto abriendo = abrirExportacion(this, path);
        ModalOverlay* resultado = co_await std::move(abriendo);
        if (!guard) co_return;
        // There may be no dialog to wait for, hence the null test.
        if (resultado) co_await resultado->result();
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al exportar prospectos:" << failureText(e);
        SnackBar::error(this, QStringLiteral("Error al exportar: ") + userMessage(e));
    }
    if (!guard) co_return;
    m_exporting = false;
    render();
}

// --- Import -------------------------------------------------------------------

QCoro::Task<QByteArray> ProspectosScreen::obtenerPlantillaBytes() {
    // The service is a local of this coroutine and stays in its frame until the bytes have
    // arrived.
    ClienteImportService service;
    QCoro::Task<QByteArray> fetching = service.fetchTemplateCsvBytes();
    co_return co_await std::move(fetching);
}

QCoro::Task<> ProspectosScreen::importarProspectosDesdeArchivo() {
    if (m_importing) co_return;
    // The import may outlast the screen, so its callbacks hold a QPointer, which turns null when
    // the screen is destroyed, and test it before use.
    QPointer<ProspectosScreen> self(this);
    ClienteImportRun run;
    run.tipoRegistro = QStringLiteral("prospecto");
    run.fileTag = QStringLiteral("prospectos");
    run.titleTag = QStringLiteral("Prospectos");
    // runClienteImport() drives m_importing through this callback, so the flag is not set in this
    // method; the redraw updates the overlay and the menu entry.
    run.setImporting = [self](bool importing) {
        if (!self) return;
        self->m_importing = importing;
        self->render();
    };
    run.refresh = [self]() -> QCoro::Task<> {
        if (self) co_await self->refrescarTrasCambio();
    };
    auto importing = runClienteImport(this, ClienteImportService(), std::move(run));
    co_await std::move(importing);
}

// Fetches the import template, writes it to the documents folder and opens it. The screen is first
// checked after the file has been opened, so the template is saved even if she leaves during the
// download.
QCoro::Task<> ProspectosScreen::descargarPlantillaImportacion() {
    ScreenGuard guard(this);
    try {
        const QByteArray bytes = co_await obtenerPlantillaBytes();
        const QDateTime now = AppContext::instance().clock().now();
        // The milliseconds are added so that two downloads within the same second get different
        // names, for instance ending in "_140709_042.csv" and "_140709_518.csv".
        const QString name = QStringLiteral("plantilla_import_clientes_prospectos_") + stamp(now) + QLatin1Char('_') +
                             now.toString(QStringLiteral("zzz")) + QStringLiteral(".csv");
        // Her documents folder, where she will look for it.
        const QString path = AppContext::instance().knownFolders().documents() + QLatin1Char('/') + name;
        QFile file(path);
        // Writes are buffered, so a full disk may show up only in flush(); a short write counts as
        // failure too. The exception leads to the message in the catch block.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush())
            throw ServiceException(QStringLiteral("No se puede acceder al archivo ") + name);
        // Closed before it is opened, because another program may be refused a file that is still
        // held here.
        file.close();
        const FileOpenOutcome outcome = co_await AppContext::instance().fileOpener().open(path);
        if (!guard) co_return;
        anunciarPlantillaGuardada(this, path, outcome);
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al descargar la plantilla:" << failureText(e);
        SnackBar::error(this, QStringLiteral("No se pudo descargar la plantilla: ") + userMessage(e));
    }
}
