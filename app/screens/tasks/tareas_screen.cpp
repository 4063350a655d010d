#include "screens/tasks/tareas_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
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
#include "widgets/loading_row.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {
const bool tareasScreenRegistered =
    (ScreenRegistry::registerScreen(QStringLiteral("TareasScreen"), [] { return new TareasScreen; }), true);

enum TareasPage {
    kTareasLoadingPage,
    kTareasErrorPage,
    kTareasListPage,
    kTareasEmptyPage,
    kTareasWaitingPage,
    kTareasNonePage
};

QDateTime ahora() { return AppContext::instance().clock().now(); }

QString texto(const TareasScreen::Raw& tarea, const char* key) {
    const auto it = tarea.find(key);
    if (it == tarea.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The text form of an id, for telling repeats apart.
std::optional<QString> idTexto(const TareasScreen::Raw& tarea) {
    const auto it = tarea.find("id");
    if (it == tarea.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

}  // namespace

TareasScreen::TareasScreen(QWidget* parent) : QWidget(parent) {
    Q_UNUSED(tareasScreenRegistered);
    setObjectName(QStringLiteral("TareasScreen"));
    const int esteAnio = ahora().date().year();
    m_anios = {esteAnio, esteAnio - 1};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* appBar = new AppBar(QStringLiteral("Tareas Pendientes"));
    if (QToolButton* home = appBar->leadingButton()) {
        home->setIcon(Theme::icon(QStringLiteral("home"), Theme::brandDark(), 24));
        home->setToolTip(QStringLiteral("Inicio"));
    }
    connect(appBar, &AppBar::backRequested, this, &TareasScreen::goHome);
    layout->addWidget(appBar);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("tareaSearch"));
    m_search->setPlaceholderText(QStringLiteral("Ingresa descripción. Ej: Cumpleaños"));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::grey(), 20), QLineEdit::LeadingPosition);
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
    m_list = new AgendaListView(m_model, kScrollMargin);
    m_list->setObjectName(QStringLiteral("tareaList"));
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
    m_body->addWidget(loadingPage);
    m_body->addWidget(new NoConnectionWidget);
    m_body->addWidget(m_list);
    m_body->addWidget(emptyPage);
    m_body->addWidget(waitingPage);
    m_body->addWidget(nonePage);
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, &TareasScreen::setSearchText);
    connect(m_list, &AgendaListView::nearEnd, this, &TareasScreen::onScroll);
    connect(m_list, &AgendaListView::rowActivated, this,
            [this](int index) { runAction(this, QStringLiteral("Error al abrir la tarea: "), abrirTarea(index)); });
    auto* refresh = new RefreshAction(this);
    connect(refresh, &RefreshAction::refreshRequested, this,
            [this] { runAction(this, QStringLiteral("Error al cargar tareas: "), refrescar()); });

    render();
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
    if (m_anios.isEmpty()) return ahora().toUTC().addDays(-365);
    const int min = *std::min_element(m_anios.begin(), m_anios.end());
    return QDateTime(QDate(min, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime TareasScreen::fechaHastaParaApi() const {
    QDateTime now = ahora().toUTC();
    if (m_anios.isEmpty()) return now;
    const int max = *std::max_element(m_anios.begin(), m_anios.end());
    const QDateTime end(QDate(max, 12, 31), QTime(23, 59, 59), Qt::UTC);
    return end > now ? end : now;
}

std::optional<QDate> TareasScreen::fechaLocalTarea(const Raw& tarea) {
    static const QRegularExpression leading(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QString text = texto(tarea, "fecha").trimmed();
    if (text.isEmpty()) return std::nullopt;
    // The date as written, whatever time and offset follow.
    const QRegularExpressionMatch m = leading.match(text);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) return d;
        return std::nullopt;
    }
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) return std::nullopt;
    return dt.toLocalTime().date();
}

std::optional<int> TareasScreen::anioLocalDeTarea(const Raw& tarea) {
    static const QRegularExpression leading(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QString text = texto(tarea, "fecha").trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QRegularExpressionMatch m = leading.match(text);
    if (m.hasMatch()) return m.captured(1).toInt();
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) return std::nullopt;
    return dt.toLocalTime().date().year();
}

bool TareasScreen::pasaFiltroAnio(const Raw& tarea) const {
    if (m_anios.isEmpty()) return true;
    const std::optional<int> anio = anioLocalDeTarea(tarea);
    return anio && m_anios.contains(*anio);
}

bool TareasScreen::estaAbierta(const Raw& tarea) {
    QString estado = texto(tarea, "estado").toLower();
    if (!tarea.contains("estado") || tarea["estado"].is_null()) estado = QStringLiteral("pendiente");
    return estado != QLatin1String("lista") && estado != QLatin1String("cancelada") &&
           estado != QLatin1String("anulada");
}

QString TareasScreen::headingFor(const QDate& date) {
    return QLocale(QLocale::Spanish).toString(date, QStringLiteral("dddd, d MMMM yyyy")).toLower();
}

// --- Loads -------------------------------------------------------------------

QCoro::Task<> TareasScreen::cargarTareas() {
    ScreenGuard guard(this);
    const quint64 generation = ++m_generation;
    m_autoPages = 0;
    m_loadingMore = false;  // a further page of an older load is stale now
    TareaService service = m_service;
    const QDateTime desde = fechaDesdeParaApi();
    const QDateTime hasta = fechaHastaParaApi();
    try {
        const Session::Lookup session = co_await Session::lookup();
        if (!guard || generation != m_generation) co_return;
        if (!session.token) throw ServiceException(Session::kNoToken);
        TareasPendientesPageResult page = co_await service.getTareasPendientes(*session.token, desde, hasta, 0);
        if (!guard || generation != m_generation) co_return;
        m_cargadas.clear();
        m_grupos.clear();
        m_total = page.total;
        m_moreAvailable = !page.items.empty() && qint64(page.items.size()) < page.total;
        m_loading = false;
        m_error.reset();
        if (page.items.empty()) {
            m_moreAvailable = false;
            aplicarFiltro();
            co_return;
        }
        procesarTareas(std::move(page.items), true);
        m_moreAvailable = qint64(m_cargadas.size()) < m_total;
        render();
    } catch (const std::exception& e) {
        if (!guard || generation != m_generation) co_return;
        qCDebug(lcUi).noquote() << "error al cargar tareas pendientes:" << failureText(e);
        m_error = userMessage(e);
        m_loading = false;
        render();
    }
}

QCoro::Task<> TareasScreen::cargarMasTareas() {
    if (m_loadingMore || !m_moreAvailable || m_loading) co_return;
    ScreenGuard guard(this);
    const quint64 generation = m_generation;
    m_loadingMore = true;
    render();
    TareaService service = m_service;
    const QDateTime desde = fechaDesdeParaApi();
    const QDateTime hasta = fechaHastaParaApi();
    const int offset = int(m_cargadas.size());
    try {
        const Session::Lookup session = co_await Session::lookup();
        if (!guard || generation != m_generation) co_return;
        if (!session.token) {
            m_loadingMore = false;
            render();
            co_return;
        }
        TareasPendientesPageResult page = co_await service.getTareasPendientes(*session.token, desde, hasta, offset);
        if (!guard || generation != m_generation) co_return;
        if (page.items.empty()) {
            m_moreAvailable = false;
            m_loadingMore = false;
            render();
            co_return;
        }
        const bool added = procesarTareas(std::move(page.items), false);
        m_moreAvailable = qint64(m_cargadas.size()) < m_total;
        m_loadingMore = false;
        if (added)
            aplicarFiltro();
        else
            render();
    } catch (const std::exception& e) {
        if (!guard || generation != m_generation) co_return;
        qCDebug(lcUi).noquote() << "error al cargar más tareas:" << failureText(e);
        m_loadingMore = false;
        render();
    }
}

bool TareasScreen::procesarTareas(std::vector<Raw> page, bool primeraPagina) {
    std::stable_sort(page.begin(), page.end(), [](const Raw& a, const Raw& b) {
        const std::optional<QDate> da = fechaLocalTarea(a);
        const std::optional<QDate> db = fechaLocalTarea(b);
        if (!da || !db) return da.has_value() && !db.has_value();
        if (*da != *db) return *da < *db;
        return texto(a, "fecha") < texto(b, "fecha");
    });
    QSet<QString> ids;
    for (const Raw& t : m_cargadas)
        if (const auto id = idTexto(t)) ids.insert(*id);
    bool added = false;
    for (Raw& t : page) {
        const std::optional<QString> id = idTexto(t);
        if (!id || ids.contains(*id)) continue;
        ids.insert(*id);
        m_cargadas.push_back(std::move(t));
        added = true;
    }
    if (added && primeraPagina) aplicarFiltro();
    return added;
}

void TareasScreen::aplicarFiltro() {
    m_visibles.clear();
    const QString query = m_searchText.toLower();
    for (const Raw& t : m_cargadas) {
        if (!pasaFiltroAnio(t) || !estaAbierta(t)) continue;
        if (!query.isEmpty() && !texto(t, "nombre").toLower().contains(query)) continue;
        m_visibles.push_back(t);
    }
    m_grupos.clear();
    for (int i = 0; i < int(m_visibles.size()); ++i) {
        const std::optional<QDate> fecha = fechaLocalTarea(m_visibles[size_t(i)]);
        if (!fecha) continue;
        const QString heading = headingFor(*fecha);
        auto it = std::find_if(m_grupos.begin(), m_grupos.end(), [&](const auto& g) { return g.first == heading; });
        if (it == m_grupos.end())
            m_grupos.push_back({heading, {i}});
        else
            it->second.push_back(i);
    }
    render();
    solicitarMasSiFiltroAnioSinResultados();
}

void TareasScreen::solicitarMasSiFiltroAnioSinResultados() {
    if (m_anios.isEmpty() || !m_searchText.isEmpty() || !m_visibles.empty() || !m_moreAvailable || m_cargadas.empty()) {
        m_autoPages = 0;
        return;
    }
    if (m_loading || m_loadingMore) return;
    if (m_autoPages >= kMaxAutoPages) return;
    ++m_autoPages;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (ScreenGuard::isShown(this))
                runAction(this, QStringLiteral("Error al cargar tareas: "), cargarMasTareas());
        },
        Qt::QueuedConnection);
}

bool TareasScreen::esperandoPaginasPorFiltroAnio() const {
    return !m_anios.isEmpty() && m_searchText.isEmpty() && !m_cargadas.empty() && m_visibles.empty() &&
           m_moreAvailable && m_autoPages < kMaxAutoPages;
}

// --- Actions -------------------------------------------------------------------

void TareasScreen::vaciar() {
    m_cargadas.clear();
    m_visibles.clear();
    m_grupos.clear();
    m_moreAvailable = true;
}

void TareasScreen::toggleAnio(int anio) {
    QSet<int> anios = m_anios;
    if (anios.contains(anio))
        anios.remove(anio);
    else
        anios.insert(anio);
    m_anios = anios;
    m_loading = true;
    vaciar();
    render();
    runAction(this, QStringLiteral("Error al cargar tareas: "), cargarTareas());
}

QCoro::Task<> TareasScreen::refrescar() {
    vaciar();
    m_loading = true;
    render();
    co_await cargarTareas();
}

void TareasScreen::setSearchText(const QString& text) {
    if (m_search->text() != text) m_search->setText(text);  // comes back here through textChanged
    if (m_searchText == text) return;
    m_searchText = text;
    aplicarFiltro();
}

void TareasScreen::onScroll() {
    if (m_list->isNearEnd() && !m_loadingMore && m_moreAvailable && !m_cargadas.empty())
        runAction(this, QStringLiteral("Error al cargar tareas: "), cargarMasTareas());
}

QCoro::Task<> TareasScreen::abrirTarea(int visibleIndex) {
    if (visibleIndex < 0 || visibleIndex >= int(m_visibles.size())) co_return;
    ScreenGuard guard(this);
    Tarea tarea;
    try {
        tarea = Tarea::fromJson(m_visibles[size_t(visibleIndex)]);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "tarea ilegible:" << failureText(e);
        SnackBar::error(this, QStringLiteral("No se pudo abrir la tarea."));
        co_return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(ScreenLinks::editTarea().create(tarea, false));
    if (!guard || !result.toBool()) co_return;
    vaciar();
    m_loading = true;
    render();
    co_await cargarTareas();
}

void TareasScreen::goHome() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    if (navigator->hasRoute(QStringLiteral("/home")))
        navigator->pushReplacementNamed(QStringLiteral("/home"));
    else
        navigator->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")));
}

// --- View -------------------------------------------------------------------

QString TareasScreen::initialsFromName(const QString& name) { return AgendaText::initials(name, false); }

QString TareasScreen::clienteNombre(const Raw& tarea) {
    const auto it = tarea.find("cliente");
    if (it == tarea.end() || !it->is_object()) return {};
    return (texto(*it, "nombres") + QLatin1Char(' ') + texto(*it, "apellidos")).trimmed();
}

AgendaRow TareasScreen::buildTareaItem(const Raw& tarea, int payload) {
    AgendaRow row;
    row.payload = payload;
    const QString cliente = clienteNombre(tarea);
    row.badge = initialsFromName(cliente);
    row.title = cliente.isEmpty() ? QStringLiteral("Sin cliente") : cliente;
    QString estado = texto(tarea, "estado");
    if (estado.isEmpty()) estado = QStringLiteral("pendiente");
    const QString label = AgendaText::capitalize(estado);
    const EstadoChip::Style style = EstadoChip::_stateStyle(label);
    row.pill = AgendaPill{label, style.color, style.icon};
    const QString nombre = texto(tarea, "nombre");
    row.lines.push_back({QString(), nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre, Theme::text(), true});
    auto valor = [&](const char* key, const QString& none) {
        const QString v = texto(tarea, key);
        return v.isEmpty() ? none : AgendaText::capitalize(v);
    };
    row.lines.push_back({QString(), QStringLiteral("Tipo: ") + valor("tipo", QStringLiteral("Sin tipo")), {}, false});
    row.lines.push_back(
        {QString(), QStringLiteral("Categoría: ") + valor("categoria", QStringLiteral("Sin categoría")), {}, false});
    row.lines.push_back(
        {QString(), QStringLiteral("Resultado: ") + valor("resultado", QStringLiteral("No registrado")), {}, false});
    row.arrow = true;
    return row;
}

void TareasScreen::render() {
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
        for (int i : indices) rows.push_back(buildTareaItem(m_visibles[size_t(i)], i));
    }
    const bool loadingRow = m_moreAvailable && m_loadingMore;
    if (loadingRow) {
        AgendaRow l;
        l.kind = AgendaRow::Kind::Loading;
        rows.push_back(l);
    }
    m_model->setRows(std::move(rows));
    if (loadingRow) showLoadingRow(m_list, m_model->rowCount() - 1);

    TareasPage page;
    if (m_loading)
        page = kTareasLoadingPage;
    else if (m_error)
        page = kTareasErrorPage;
    else if (!m_cargadas.empty() && (!m_grupos.empty() || (!esperandoPaginasPorFiltroAnio() && !m_loadingMore)))
        page = m_grupos.empty() ? kTareasEmptyPage : kTareasListPage;
    else if (!m_cargadas.empty())
        page = kTareasWaitingPage;
    else
        page = kTareasNonePage;
    m_body->setCurrentIndex(page);
}

QString TareasScreen::bodyState() const {
    static const char* names[] = {"loading", "error", "list", "empty", "waiting", "none"};
    return QString::fromLatin1(names[m_body->currentIndex()]);
}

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
