/*
 * Runs the home's loads as coroutines and keeps their results in members that a view reads back
 * when a signal arrives. cargarDatos leads: it looks for a token, starts the counts, publishes the
 * months, starts ranking and launches for ConProductos, and ends by starting one of two month
 * refreshes. After a wait, members are touched only once a ScreenGuard on m_view has been tested,
 * since the view and this child of it may be gone. m_mesesResumen tells whether m_meses holds
 * whole months or figures only, which decides where the ranking and the history take their data.
 */
#include "screens/home/home_model.h"

#include "models/monto.h"

#include "services/ranking_productos.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/home/home_data.h"
#include "services/cache_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"

// The ranking and launches start as loading only for ConProductos; a SoloCifras home never loads
// them, so a true flag there would never be lowered.
HomeModel::HomeModel(Alcance alcance, QWidget* view)
    : QObject(view),
      m_alcance(alcance),
      m_view(view),
      m_rankingLoading(alcance == ConProductos),
      m_lanzamientosLoading(alcance == ConProductos) {
    // A receipt read as annulled or deleted while the home is open: its month now.
    connect(&CacheAvisos::instance(), &CacheAvisos::mesMarcado, this, [this] {
        // Before a session is found there is nothing to refresh with, and cargarDatos looks at the
        // marks itself at its end.
        if (m_conSesion) runAction(m_view, QString(), refrescarMesesVistos());
    });
}

// Totals of 1200 and 800 give 2000, and an empty array gives 0. A single month whose total is
// missing, a text such as "800" or a fraction such as 800.5 makes the whole sum none.
std::optional<qint64> HomeModel::sumarVentas(const Json& meses) {
    if (!meses.is_array()) return std::nullopt;
    qint64 total = 0;
    for (const Json& mes : meses) {
        const Json* valor = models::memberOf(mes, "total");
        if (!valor || !valor->is_number_integer()) return std::nullopt;
        // Compared while still unsigned: a value above the signed range would turn negative when
        // read as int64 below.
        if (valor->is_number_unsigned() && valor->get<std::uint64_t>() > std::uint64_t(models::kMontoMaximo))
            return std::nullopt;
        const qint64 monto = valor->get<std::int64_t>();
        // The amount is checked before it is added; the builtin stores the sum in total and
        // returns true when it overflowed.
        if (!models::montoLegible(monto) || __builtin_add_overflow(total, monto, &total)) return std::nullopt;
    }
    return total;
}

bool HomeModel::conteosLoading() const {
    for (const Conteo& c : m_conteos)
        if (c.loading) return true;
    return false;
}

// Null while the look-up runs, after it failed and for an id never asked for. The pointer reaches
// into the entry m_productos holds, and entries are not removed, so it lasts as long as the model.
const Producto* HomeModel::producto(qint64 id) const {
    const std::shared_ptr<ProductoLookup> lookup = m_productos.value(id);
    return lookup && lookup->done && lookup->producto ? &*lookup->producto : nullptr;
}

void HomeModel::cargarPais() {
    QString code = PaisProvider::instance().pais();
    if (code.isEmpty()) code = QStringLiteral("CO");
    m_pais = code;
    Q_EMIT paisChanged();
}

// With conteos false the counts are left to the requests already running for them. The signals go
// out after all fields are set, because a view may read the months' state while redrawing the
// ranking.
void HomeModel::setAllFailed(const QString& text, bool conteos) {
    m_mesesError = text;
    m_mesesLoading = false;
    if (m_alcance == ConProductos) {
        m_rankingError = m_lanzamientosError = text;
        m_rankingLoading = m_lanzamientosLoading = false;
    }
    if (conteos)
        for (Conteo& c : m_conteos) {
            c.error = text;
            c.loading = false;
        }
    Q_EMIT mesesChanged();
    Q_EMIT conteosChanged();
    if (m_alcance == ConProductos) {
        Q_EMIT rankingChanged();
        Q_EMIT lanzamientosChanged();
    }
}

QCoro::Task<> HomeModel::cargarDatos() {
    ScreenGuard guard(m_view);
    bool contando = false;
    try {
        const std::optional<QString> token = co_await Session::token();
        if (!guard) co_return;
        if (!token) {
            setAllFailed(Session::kNoToken, true);
            co_return;
        }
        m_conSesion = true;
        // Started before the month list is awaited, so a slow list does not hold the counts back.
        // From here on a failure below must not overwrite them, which is what contando records.
        cargarTotalesResumenHome();
        contando = true;
        const bool resumen = m_alcance == ConProductos;
        auto leyendo = home::mesesGuardadosOFrescos(m_facturaService, *token, resumen);
        std::shared_ptr<const Json> meses = co_await std::move(leyendo);
        if (!guard) co_return;
        m_meses = std::move(meses);
        m_mesesResumen = resumen;
        m_mesesLoading = false;
        m_mesesError.reset();
        Q_EMIT mesesChanged();
        // m_meses is in place by now, and recomputeTopVendidos takes it from there. Both loads run
        // on their own, so one failing leaves the other and the months as they are.
        if (m_alcance == ConProductos) {
            runAction(m_view, QString(), recomputeTopVendidos());
            runAction(m_view, QString(), cargarLanzamientos());
        }
        const bool due = co_await CacheService::shouldUpdateVentas();
        if (!guard) co_return;
        if (due)
            runAction(m_view, QString(), refrescarVentasEnFondo());
        else
            runAction(m_view, QString(), refrescarMesesVistos());
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al cargar el inicio:" << failureText(e);
        if (!guard) co_return;
        // Counts already asked for land on their own.
        setAllFailed(userMessage(e), !contando);
    }
}

void HomeModel::cargarTotalesResumenHome() {
    // Each count with its own answer and failure, all at once.
    for (const ConteoId id : {Inventario, Clientes, Recibos}) runAction(m_view, QString(), contar(id));
}

QCoro::Task<> HomeModel::contar(ConteoId id) {
    ScreenGuard guard(m_view);
    // ConteoId serves as the index here and in the que table below: Inventario 0, Clientes 1,
    // Recibos 2. Reordering the enum means reordering that table.
    m_conteos[id].loading = true;
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        QCoro::Task<qint64> counting = id == Inventario ? m_inventarioService.getTotalInventarios(token)
                                       : id == Clientes ? m_clienteService.getTotalClientes(token)
                                                        : m_facturaService.getTotalFacturas(token);
        const qint64 total = co_await std::move(counting);
        if (!guard) co_return;
        m_conteos[id] = Conteo{false, total, std::nullopt};
        Q_EMIT conteosChanged();
    } catch (const std::exception& e) {
        static const char* const que[] = {"el catálogo", "los clientes", "los recibos"};
        const QString failure = failureText(e);
        qCDebug(lcUi).noquote() << "Error al contar" << que[id] << failure;
        if (!guard) co_return;
        // A count that could not be read says so; a 0 would read as true.
        m_conteos[id].error = userMessage(e);
        m_conteos[id].loading = false;
        Q_EMIT conteosChanged();
        // Only the clients count reports its failure, so three counts failing together send this
        // signal once and not three times.
        if (id == Clientes) Q_EMIT falloDeServidor(failure);
    }
}

QCoro::Task<> HomeModel::refrescarVentasEnFondo() {
    ScreenGuard guard(m_view);
    // While this is up, refrescarMesesVistos leaves the marked months alone. It must come down on
    // success and on failure alike, or marked months would not be refreshed again while this home
    // is open.
    m_refrescando = true;
    // The marks made before the months are read are the ones this refresh settles.
    const CacheService::MarcasVistas marcas = CacheService::marcasVistas();
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        QCoro::Task<VentasMensuales> fetching = m_facturaService.getVentasMensuales(token);
        VentasMensuales resumen = co_await std::move(fetching);
        auto making = FacturaService::enJson(std::move(resumen));
        auto [json, meses] = co_await std::move(making);
        if (!guard) co_return;  // a late answer for a closed home is dropped, not saved
        // The pointer is copied here and moved only into the save further down. The list just
        // fetched holds whole months, so the summary flag drops and mesesEnteros can hand out
        // m_meses directly.
        m_meses = json;
        m_mesesResumen = false;
        m_mesesLoading = false;
        m_mesesError.reset();
        Q_EMIT mesesChanged();
        try {
            QCoro::Task<> saving = CacheService::saveVentas(std::move(meses), std::move(json));
            co_await std::move(saving);
            CacheService::todosAlDia(marcas);
        } catch (const std::exception& e) {
            // The months shown are right; the next start fetches them again.
            qCDebug(lcUi).noquote() << "Error al guardar las ventas:" << failureText(e);
        }
        if (!guard) co_return;
        if (m_alcance == ConProductos) {
            QCoro::Task<> ranking = recomputeTopVendidos();
            // Awaited and not just started, so m_refrescando stays up until the ranking matches
            // the new months.
            co_await std::move(ranking);
        }
        if (!guard) co_return;
        m_refrescando = false;
        // A receipt read meanwhile: its month again.
        if (!CacheService::mesesVistos().empty()) runAction(m_view, QString(), refrescarMesesVistos());
    } catch (const std::exception& e) {
        const QString failure = failureText(e);
        qCDebug(lcUi).noquote() << "Error al refrescar las ventas:" << failure;
        if (!guard) co_return;
        m_refrescando = false;
        m_mesesError = userMessage(e);
        m_mesesLoading = false;
        Q_EMIT mesesChanged();
        Q_EMIT falloDeServidor(failure);
    }
}

QCoro::Task<> HomeModel::refrescarMesesVistos() {
    ScreenGuard guard(m_view);
    // One at a time: a month marked meanwhile gets another pass.
    if (m_refrescandoVistos) {
        // A mark made during a pass brings a second call here, which only raises this flag; the
        // running pass sees it at the end of its loop and goes round once more with the new marks.
        m_vistosOtraVez = true;
        co_return;
    }
    m_refrescandoVistos = true;
    try {
        do {
            // Lowered before the marks are read: a mark made after the reading raises it again and
            // is not lost.
            m_vistosOtraVez = false;
            const CacheService::MarcasVistas marcas = CacheService::marcasVistas();
            // A whole refresh under way reads every month again.
            if (marcas.meses.empty() || m_refrescando) break;
            const QString token = co_await Session::requireToken();
            if (!guard) co_return;
            auto refrescando = m_facturaService.refrescarMeses(token, marcas.meses);
            // The marks are settled only when refrescarMeses answers true; otherwise they stay for
            // another load.
            if (co_await std::move(refrescando)) CacheService::mesesAlDia(marcas);
            if (!guard) co_return;
            auto leyendo = home::mesesGuardadosOFrescos(m_facturaService, token, m_alcance == ConProductos);
            std::shared_ptr<const Json> leidos = co_await std::move(leyendo);
            if (!guard) co_return;
            m_meses = std::move(leidos);
            m_mesesResumen = m_alcance == ConProductos;
            m_mesesError.reset();
            Q_EMIT mesesChanged();
            if (m_alcance == ConProductos) runAction(m_view, QString(), recomputeTopVendidos());
        } while (m_vistosOtraVez);
    } catch (const std::exception& e) {
        // The figures shown stay; the marks stay for the next load.
        qCDebug(lcUi).noquote() << "Error al refrescar los meses vistos:" << failureText(e);
    }
    if (guard) m_refrescandoVistos = false;
}

QCoro::Task<> HomeModel::recomputeTopVendidos() {
    ScreenGuard guard(m_view);
    if (!guard) co_return;
    m_rankingLoading = true;
    m_rankingError.reset();
    Q_EMIT rankingChanged();
    try {
        QCoro::Task<Json> top = getTopProductosHistoricos();
        Json list = co_await std::move(top);
        if (!guard) co_return;
        // m_ranking stays an array whatever the answer was, so loops over it need no check.
        m_ranking = list.is_array() ? std::move(list) : Json::array();
        m_rankingLoading = false;
        Q_EMIT rankingChanged();
        // The cards can be drawn from the ranking at once; the products with their photos follow
        // through productosChanged.
        runAction(m_view, QString(), buscarProductosDelRanking());
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al calcular los más vendidos:" << failureText(e);
        if (!guard) co_return;
        m_rankingError = userMessage(e);
        m_rankingLoading = false;
        Q_EMIT rankingChanged();
    }
}

QCoro::Task<std::shared_ptr<const HomeModel::Json>> HomeModel::mesesEnteros() const {
    if (!m_mesesResumen) co_return m_meses;
    auto leyendo = CacheService::ventas();
    co_return co_await std::move(leyendo);
}

QCoro::Task<HomeModel::Json> HomeModel::getTopProductosHistoricos() {
    // The months are taken before the wait: nothing of `this` after it.
    // With their figures only, the ranking reads the whole list if it must rank.
    QCoro::Task<Json> top = RankingProductos::topProductosHistoricos(m_mesesResumen ? nullptr : m_meses);
    co_return co_await std::move(top);
}

QCoro::Task<> HomeModel::reintentarRanking() {
    ScreenGuard guard(m_view);
    const std::optional<QString> token = co_await Session::token();
    if (!guard || !token) co_return;
    // buscarProductosDelRanking returns at once without a session, so this is raised before the
    // ranking runs. With no token the method ends earlier and the error shown stays.
    m_conSesion = true;
    QCoro::Task<> ranking = recomputeTopVendidos();
    co_await std::move(ranking);
}

QCoro::Task<> HomeModel::buscarProductosDelRanking() {
    ScreenGuard guard(m_view);
    if (!m_conSesion) co_return;
    // The products not asked for yet, in the ranking's order, in one request.
    std::vector<qint64> ids;
    std::vector<std::shared_ptr<ProductoLookup>> lookups;
    for (const Json& entry : m_ranking) {
        const std::optional<qint64> id =
            entry.is_object() && entry.contains("idProducto") ? home::idDe(entry["idProducto"]) : std::nullopt;
        if (!id || m_productos.contains(*id)) continue;
        auto lookup = std::make_shared<ProductoLookup>();
        // Entered before the request goes out, so neither a repeated id in this ranking nor a
        // second ranking begun meanwhile asks for the same product again.
        m_productos.insert(*id, lookup);
        ids.push_back(*id);
        lookups.push_back(lookup);
    }
    if (ids.empty()) co_return;
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        QCoro::Task<std::vector<Producto>> task = m_productoService.getProductosByIds(token, ids);
        const std::vector<Producto> found = co_await std::move(task);
        // Matched by id because the answer may lack products or order them differently; an id
        // without a match keeps an empty product.
        for (const Producto& p : found)
            for (size_t i = 0; i < ids.size(); ++i)
                if (p.id && *p.id == ids[i]) lookups[i]->producto = p;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "no se pudieron buscar los productos:" << failureText(e);
    }
    // Set after a failure too, so those products are not asked for again by this model. The vector
    // shares ownership of the look-ups, which keeps this loop valid even when the model is gone.
    for (const auto& lookup : lookups) lookup->done = true;
    if (guard) Q_EMIT productosChanged();
}

QCoro::Task<> HomeModel::cargarLanzamientos() {
    ScreenGuard guard(m_view);
    if (!guard) co_return;
    m_lanzamientosLoading = true;
    m_lanzamientosError.reset();
    Q_EMIT lanzamientosChanged();
    try {
        const std::optional<QString> token = co_await Session::token();
        if (!guard) co_return;
        QCoro::Task<std::vector<Producto>> loading =
            m_productoService.getLanzamientos(token.value_or(QString()), PaisProvider::instance().pais());
        std::vector<Producto> list = co_await std::move(loading);
        if (!guard) co_return;
        m_lanzamientos = std::move(list);
        m_lanzamientosLoading = false;
        Q_EMIT lanzamientosChanged();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al cargar los lanzamientos:" << failureText(e);
        if (!guard) co_return;
        m_lanzamientosError = userMessage(e);
        m_lanzamientosLoading = false;
        Q_EMIT lanzamientosChanged();
    }
}
