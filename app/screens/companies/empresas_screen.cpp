/*
 * Lists the companies, filters them locally and opens the forms that create or edit one.
 * cargarEmpresas() fills m_empresas from the service, filtrarEmpresas() derives m_mostradas from
 * it, and showState() turns m_mostradas and the loading and failure flags into what is seen. Code
 * that changes any of these has to call showState() afterwards. The forms are awaited, and a true
 * result triggers a new load.
 */
#include "screens/companies/empresas_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "screens/companies/empresa_form_screen.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/fab.h"
#include "widgets/list_states.h"
#include "widgets/list_gestures.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "utils/busqueda.h"

namespace {
// The initializer runs during static initialization and registers the factory under this name.
// Nothing reads the constant itself, hence maybe_unused.
[[maybe_unused]] const bool empresasScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("EmpresasScreen"), [] { return new EmpresasScreen; });

// A missing value never matches, and it is tested before being dereferenced.
bool contiene(const std::optional<QString>& value, const QString& query) {
    return value && Busqueda::contiene(*value, query);
}
}  // namespace

EmpresasScreen::EmpresasScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EmpresasScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Empresas")));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("empresaSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar empresas..."));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);  // empties the box, which searches with ""
    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(16, 16, 16, 8);
    searchBox->addWidget(m_search);
    layout->addLayout(searchBox);

    m_model = new AgendaListModel(this);
    m_list = new AgendaListView(m_model);
    m_list->setObjectName(QStringLiteral("empresaList"));
    m_body = new ListStates(m_list, QString(), QStringLiteral("business"), 80);
    // The two labels belong to m_body; the pointers are kept for styling and for emptyTexts().
    m_emptyTitle = m_body->emptyLabel();
    Theme::setRole(m_emptyTitle, "heading");
    m_emptyHint = m_body->emptyHintLabel();
    connect(m_body, &ListStates::retryRequested, this,
            [this] { runAction(this, QStringLiteral("Error al cargar empresas: "), cargarEmpresas()); });
    layout->addWidget(m_body, 1);

    auto* fab = new Fab(this, QStringLiteral("add"));
    fab->setObjectName(QStringLiteral("fabNuevaEmpresa"));
    fab->setToolTip(QStringLiteral("Nueva empresa"));
    connect(fab, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir el formulario: "), abrirCrear()); });

    auto* refresh = new RefreshAction(this);
    connect(refresh, &RefreshAction::refreshRequested, this,
            [this] { runAction(this, QStringLiteral("Error al cargar empresas: "), cargarEmpresas()); });
    // textChanged also fires when the clear button or code changes the text, so the list follows
    // the box in those cases too.
    connect(m_search, &QLineEdit::textChanged, this, &EmpresasScreen::filtrarEmpresas);
    connect(m_list, &AgendaListView::rowActivated, this,
            [this](int index) { runAction(this, QStringLiteral("Error al abrir la empresa: "), abrirEditar(index)); });

    showState();
    // Queued, so the focus and the first load wait until the constructor has returned and the
    // event loop runs. With this as context, the call is dropped if the screen is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_search->setFocus();
            runAction(this, QStringLiteral("Error al cargar empresas: "), cargarEmpresas());
        },
        Qt::QueuedConnection);
}

QStringList EmpresasScreen::emptyTexts() const {
    QStringList out{m_emptyTitle->text()};
    // isVisibleTo() asks whether the hint would show if this screen did, so the result is right
    // even before the window is visible.
    if (m_emptyHint->isVisibleTo(this)) out << m_emptyHint->text();
    return out;
}

// Rebuilds all rows from m_mostradas. Each row's payload is its position there, so rows and vector
// must be replaced together or a tap could open another company.
void EmpresasScreen::showState() {
    std::vector<AgendaRow> rows;
    for (size_t i = 0; i < m_mostradas.size(); ++i) rows.push_back(buildEmpresaCard(m_mostradas[i], int(i)));
    m_model->setRows(std::move(rows));
    if (!m_loading && m_mostradas.empty()) {
        // A search without matches and a list without companies need different words: with "abc"
        // in the box the text is "No se encontraron empresas" and the hint about the + button is
        // left out.
        const bool buscando = !m_query.isEmpty();
        m_body->setEmptyText(buscando ? QStringLiteral("No se encontraron empresas")
                                      : QStringLiteral("No hay empresas registradas"));
        m_body->setEmptyHint(buscando ? QString() : QStringLiteral("Toca el botón + para crear la primera empresa"));
    }
    // A failed load is the failure page with "Reintentar", never "no companies".
    m_body->setPageFor(m_loading, m_mostradas.empty(), m_failed);
}

// Loads the whole list; used at the start, on refresh, on retry and after a form has changed
// something.
QCoro::Task<> EmpresasScreen::cargarEmpresas() {
    ScreenGuard guard(this);
    m_loading = true;
    m_failed = false;
    // Shows the loading state before the first wait and clears an earlier failure.
    showState();
    // A copy in the coroutine frame, so the request does not rely on a member of a screen that may
    // be destroyed meanwhile.
    EmpresaService service = m_service;
    try {
        // Inside the try, so an exception from the session check is shown like a failed request.
        co_await Session::requireToken();
        if (!guard) co_return;
        ServiceResultOf<std::vector<Empresa>> result = co_await service.obtenerEmpresas();
        if (!guard) co_return;
        if (result.success) {
            // The search text, if any, is applied again only when it changes.
            m_empresas = result.data.value_or(std::vector<Empresa>{});
            m_mostradas = m_empresas;
        } else {
            // m_empresas and m_mostradas keep the rows of the last good load; a failure clears
            // neither.
            m_failed = true;
            m_body->setFailureUnreadable(esRespuestaIlegible(result.errorMessage));
            SnackBar::error(this, readableFailure(result.errorMessage, QStringLiteral("Error al cargar empresas")));
        }
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al cargar empresas:" << failureText(e);
        m_failed = true;
        m_body->showFailure(e);
        // An answer that came but could not be read is not her connection.
        const QString prefijo = esRespuestaIlegible(e) ? QStringLiteral("Error al cargar empresas: ")
                                                       : QStringLiteral("Error de conexión: ");
        SnackBar::error(this, prefijo + userMessage(e));
    }
    // Success, refusal and exception all arrive here, so loading ends in each case. Only a
    // destroyed screen returns earlier.
    m_loading = false;
    showState();
}

void EmpresasScreen::filtrarEmpresas(const QString& text) {
    // The folded text is stored, and showState() reads it to tell a search from an empty list.
    m_query = Busqueda::plegar(text);
    if (m_query.isEmpty()) {
        m_mostradas = m_empresas;
    } else {
        m_mostradas.clear();
        // Starts from the full list each time, so deleting a letter brings back companies that the
        // longer text had hidden. One match in name, city or NIT is enough.
        for (const Empresa& e : m_empresas)
            if (contiene(e.nombre, m_query) || contiene(e.ciudad, m_query) || contiene(e.nit, m_query))
                m_mostradas.push_back(e);
    }
    showState();
}

AgendaRow EmpresasScreen::buildEmpresaCard(const Empresa& empresa, int payload) {
    AgendaRow row;
    row.payload = payload;
    // A company without an ID gets a row without a key.
    if (empresa.id) row.key = QString::number(*empresa.id);
    row.badge = QStringLiteral("business");
    row.badgeIsIcon = true;
    row.arrow = true;
    const QString nombre = empresa.nombre.value_or(QString());
    // A missing name and an empty one both show "Sin nombre".
    row.title = nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre;
    // Each line appears only when there is something to show: a company with just a city gets one
    // line. The test also guards the dereference that follows it.
    auto present = [](const std::optional<QString>& v) { return v && !v->isEmpty(); };
    if (present(empresa.nit)) row.lines.push_back({QString(), QStringLiteral("NIT: ") + *empresa.nit, {}, false});
    if (present(empresa.direccion)) row.lines.push_back({QStringLiteral("location_on"), *empresa.direccion, {}, false});
    if (present(empresa.ciudad)) row.lines.push_back({QStringLiteral("location_city"), *empresa.ciudad, {}, false});
    if (present(empresa.telefono)) row.lines.push_back({QStringLiteral("phone"), *empresa.telefono, {}, false});
    return row;
}

QCoro::Task<> EmpresasScreen::abrirCrear() {
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    // Suspends until the form closes. This screen may be destroyed in the meantime, so the guard
    // is tested before the reload.
    const QVariant result = co_await navigator->push(new CreateEmpresaScreen);
    if (!guard) co_return;
    // An invalid QVariant converts to false, so only a form that closes with true causes a new
    // load.
    if (result.toBool()) co_await cargarEmpresas();
}

QCoro::Task<> EmpresasScreen::abrirEditar(int index) {
    // The index refers to the filtered list, which may have shrunk since the rows were drawn. With
    // 3 companies shown, 0 to 2 are accepted and 3 is ignored.
    if (index < 0 || index >= int(m_mostradas.size())) co_return;
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    // The form takes the company by value, so filtering or reloading while it is open does not
    // change what it edits.
    const QVariant result = co_await navigator->push(new EditEmpresaScreen(m_mostradas[size_t(index)]));
    if (!guard) co_return;
    if (result.toBool()) co_await cargarEmpresas();
}
