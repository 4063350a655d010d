/*
 * Does the arithmetic and the asynchronous work behind a month's sold products: costs, sorting and
 * paging over JSON items, then the loads, totals, export and order lookup of the screen. Cost
 * links are written into the shared items under "costos", and an object without that list counts
 * as pending. Loads take the shown items first and the rest of the month after them, with a redraw
 * following a batch. A shared Carga travels with the coroutines, so a batch can finish after the
 * screen is gone; code that resumes from a wait checks its guard before it touches members.
 */
#include "screens/ventas/ventas_detalle_mes.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "services/excel_service.h"
#include "services/http/service_exception.h"
#include "services/item_costos_service.h"
#include "services/orden_service.h"
#include "utils/log.h"
#include "utils/pais.h"
#include "utils/utils.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"

namespace VentasDetalle {

namespace {

// A missing key, a value that is not a number (the text "12" too) and a non-object all read as 0,
// so sums go on over damaged items.
double detalleNumero(const Json& object, const char* key) {
    if (!object.is_object()) return 0;
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

}  // namespace

// Both shapes of a link give the same figure: {"costo": 1500} and {"costo": {"costo": 1500}}
// return 1500. Null, text or a missing key return 0, which the callers take as a link to leave
// out.
double costoUnitario(const Json& link) {
    if (!link.is_object()) return 0;
    const auto it = link.find("costo");
    if (it == link.end()) return 0;
    if (it->is_number()) return it->get<double>();
    if (it->is_object()) return detalleNumero(*it, "costo");
    return 0;
}

// Links of 2 units at 1500 and 3 units at 1000 give 6000. The list is checked first because the
// item is const: reading "costos" by index cannot create the key, so it has to exist.
double costoItem(const Json& item) {
    if (!tieneCostos(item)) return 0;
    double total = 0;
    for (const Json& link : item["costos"]) {
        const double cantidad = detalleNumero(link, "cantidad");
        const double unitario = costoUnitario(link);
        if (cantidad > 0 && unitario > 0) total += unitario * cantidad;
    }
    return total;
}

double subtotalItem(const Json& item) { return detalleNumero(item, "subtotal"); }
double cantidadItem(const Json& item) { return detalleNumero(item, "cantidad"); }

// An item that is not an object is neither pending nor loaded, so it cannot keep the loads or the
// totals waiting.
bool sinCostos(const Json& item) { return item.is_object() && !tieneCostos(item); }

// Only the type counts, not the length: an empty list means the costs were asked for and there are
// none, while null or no key means they are still to come.
bool tieneCostos(const Json& item) {
    if (!item.is_object()) return false;
    const auto it = item.find("costos");
    return it != item.end() && it->is_array();
}

// A link without an order number is left out here although costoItem counts it, so the groups of
// an item can add up to less than its cost.
std::vector<GrupoLote> gruposLotes(const Json& item) {
    std::vector<GrupoLote> grupos;
    if (!tieneCostos(item)) return grupos;
    QHash<QString, size_t> porOrden;
    for (const Json& link : item["costos"]) {
        const double cantidad = detalleNumero(link, "cantidad");
        const double unitario = costoUnitario(link);
        QString orden;
        if (link.is_object()) {
            const auto it = link.find("numeroOrden");
            if (it != link.end() && !it->is_null()) orden = models::jsonTextForm(*it);
        }
        if (cantidad <= 0 || unitario <= 0 || orden.isEmpty()) continue;
        const auto found = porOrden.constFind(orden);
        if (found == porOrden.constEnd()) {
            // The map keeps the group's position, not its address, since a later push_back can
            // move the groups in memory.
            porOrden.insert(orden, grupos.size());
            grupos.push_back({orden, unitario, cantidad});
        } else {
            GrupoLote& g = grupos[*found];
            // The mean has to be taken before the quantity grows, as it weighs the old units
            // against the new. With 2 units at 1000 and then 3 at 1500, it is (2000 + 4500) / 5 =
            // 1300.
            g.costo = (g.costo * g.cantidad + unitario * cantidad) / (g.cantidad + cantidad);
            g.cantidad += cantidad;
        }
    }
    std::erase_if(grupos, [](const GrupoLote& g) { return g.costo <= 0 || g.cantidad <= 0 || g.orden.isEmpty(); });
    return grupos;
}

// Returns positions and leaves the items where they are, because loads, open rows and line ids all
// refer to an item by its index. Quantities 3, 7, 3 give the order 1, 0, 2: the largest first, and
// the two equal ones as they came.
std::vector<int> ordenar(const Json& items, const QString& clave) {
    const int n = items.is_array() ? int(items.size()) : 0;
    std::vector<int> orden(n);
    for (int i = 0; i < n; ++i) orden[i] = i;
    if (clave == QLatin1String("cantidad") || clave == QLatin1String("total")) {
        const char* key = clave == QLatin1String("cantidad") ? "cantidad" : "subtotal";
        // The keys are read once up front, so that the comparisons do not search the JSON again.
        std::vector<double> valores(n);
        for (int i = 0; i < n; ++i) valores[i] = detalleNumero(items[i], key);
        std::stable_sort(orden.begin(), orden.end(), [&](int a, int b) { return valores[a] > valores[b]; });
    } else if (clave == QLatin1String("nombre")) {
        std::vector<std::optional<QString>> nombres(n);
        for (int i = 0; i < n; ++i) {
            const Json& item = items[i];
            const auto it = item.is_object() ? item.find("producto") : item.end();
            if (item.is_object() && it != item.end() && !it->is_null()) nombres[i] = models::jsonTextForm(*it);
        }
        // By character codes; items without a name go last.
        std::stable_sort(orden.begin(), orden.end(), [&](int a, int b) {
            // Two missing names compare as equal and a present one goes before a missing one,
            // which keeps the comparison consistent, as the sort requires.
            if (!nombres[a] || !nombres[b]) return nombres[a].has_value() && !nombres[b].has_value();
            return QString::compare(*nombres[a], *nombres[b], Qt::CaseSensitive) < 0;
        });
    }
    return orden;
}

// Division rounded up: 24 items give 35 / 12 = 2 pages, 25 give 36 / 12 = 3, and none give 0.
int totalPaginas(int count) { return (count + kItemsPorPagina - 1) / kItemsPorPagina; }

// With 30 items, page 2 covers [24, 30), or [0, 30) when accumulated. Both ends are clamped to the
// count, so a page past the end yields an empty range when not accumulated and the caller's
// iterators stay inside the vector.
std::pair<int, int> rangoPagina(int count, int pagina, bool acumulado) {
    const int first = std::clamp(pagina * kItemsPorPagina, 0, count);
    const int last = std::clamp(pagina * kItemsPorPagina + kItemsPorPagina, 0, count);
    return {acumulado ? 0 : first, last};
}

// Builds new objects, so the changes made for the workbook do not reach the shared items.
std::vector<Json> itemsParaExportar(const Json& items, const std::vector<int>& orden) {
    std::vector<Json> out;
    out.reserve(orden.size());
    for (const int i : orden) {
        const Json& item = items[i];
        Json copia = Json::object();
        for (const char* key : {"producto", "precio", "cantidad", "subtotal"}) {
            const auto it = item.find(key);
            if (it != item.end()) copia[key] = *it;
        }
        // Overwrites the copied value, so a subtotal that is missing or not a number goes out as
        // 0, as the screen counts it.
        copia["subtotal"] = subtotalItem(item);
        Json costos = Json::array();
        if (tieneCostos(item)) {
            for (const Json& link : item["costos"]) {
                const double cantidad = detalleNumero(link, "cantidad");
                const double unitario = costoUnitario(link);
                // The same filter as in costoItem: what the workbook sums and what the screen
                // shows must come from the same links.
                if (cantidad <= 0 || unitario <= 0) continue;
                costos.push_back({{"cantidad", cantidad}, {"costo", {{"costo", unitario}}}});
            }
        }
        copia["costos"] = std::move(costos);
        out.push_back(std::move(copia));
    }
    return out;
}

}  // namespace VentasDetalle

namespace {

// The initializer runs while static objects are set up and gives ScreenLinks the factory for this
// screen, so it can be opened through the link by code that does not include its class.
const bool kVentasDetalleMesLinked = [] {
    ScreenLinks::ventasDetalleMes().set([](int mes, int anio, ScreenLinks::VentasItems items, std::optional<int> page) {
        return new VentasDetalleMesScreen(mes, anio, std::move(items), page);
    });
    return true;
}();

// The flag tells an empty list from an unusable one: [] gives no ids with ok true, while a missing
// list or [11, "12"] gives no ids with ok false.
std::vector<qint64> ventasDetalleIds(const models::Json& item, bool* ok) {
    std::vector<qint64> ids;
    *ok = false;
    if (!item.is_object()) return ids;
    const auto it = item.find("ids");
    if (it == item.end() || !it->is_array()) return ids;
    for (const models::Json& id : *it) {
        // One bad id rejects the whole list, as asking for the others alone would give the item
        // only part of its cost.
        if (!id.is_number_integer()) return {};
        ids.push_back(id.get<qint64>());
    }
    *ok = true;
    return ids;
}

}  // namespace

namespace {

// Line ids per request: the address stays short, and the page's products
// come in a few requests rather than one each.
constexpr size_t kIdsPorPeticion = 200;

// Loads the cost links of the items `indices` (their line ids together, in
// requests of bounded length) and writes each item's into its map (an empty
// list when they cannot be had, so the item is not asked for again). Touches
// only the shared items, which may outlive the screen.
QCoro::Task<> ventasDetalleCargarLote(std::shared_ptr<VentasDetalleMesScreen::Carga> carga, std::vector<int> indices) {
    using Json = models::Json;
    const ScreenLinks::VentasItems items = carga->items;
    // The plain pointer stays valid across the waits because the coroutine holds carga by value.
    QSet<int>* enVuelo = &carga->enVuelo;
    if (!items || !items->is_array()) co_return;
    // Each line id to the item it belongs to, and what was asked of each.
    std::unordered_map<qint64, int> duenoDe;
    std::vector<std::pair<int, std::vector<qint64>>> pedidos;
    std::vector<qint64> todos;
    for (const int index : indices) {
        if (index >= int(items->size()) || !(*items)[index].is_object()) continue;
        bool idsOk = false;
        std::vector<qint64> ids = ventasDetalleIds((*items)[index], &idsOk);
        if (!idsOk) {
            // No line ids to ask for: nothing can be linked to it.
            (*items)[index]["costos"] = Json::array();
            continue;
        }
        // An id that appears under two items stays with the first, since emplace does not replace
        // an entry.
        for (const qint64 id : ids) duenoDe.emplace(id, index);
        todos.insert(todos.end(), ids.begin(), ids.end());
        pedidos.emplace_back(index, std::move(ids));
        // Marked before the first wait, so that obtenerCostosItems passes over the item while its
        // request is out.
        enVuelo->insert(index);
    }
    std::unordered_map<int, Json> costos;
    bool fallo = false;
    ItemCostosService service;
    // 450 ids go out as [0, 200), [200, 400) and [400, 450). An item's ids may fall into two
    // requests; duenoDe brings its links together again.
    for (size_t desde = 0; desde < todos.size() && !fallo; desde += kIdsPorPeticion) {
        const size_t hasta = std::min(todos.size(), desde + kIdsPorPeticion);
        std::vector<qint64> parte(todos.begin() + qint64(desde), todos.begin() + qint64(hasta));
        auto buscando = service.buscarPorListaItems(std::move(parte));
        const ServiceResultOf<std::vector<ItemCosto>> answer = co_await std::move(buscando);
        if (!answer.success || !answer.data) {
            qCDebug(lcUi).noquote() << "costos de los items:" << answer.errorCode;
            fallo = true;
            break;
        }
        for (const ItemCosto& link : *answer.data) {
            // The link names its line by a bare id or by a whole record. With neither, or with a
            // line that was not asked for, it is skipped below.
            const std::optional<qint64> linea = link.item.isId()     ? link.item.id()
                                                : link.item.record() ? link.item.record()->id
                                                                     : std::nullopt;
            const auto dueno = linea ? duenoDe.find(*linea) : duenoDe.end();
            if (dueno == duenoDe.end()) continue;
            Json& lista = costos[dueno->second];
            if (!lista.is_array()) lista = Json::array();
            lista.push_back(link.toJson());
        }
    }
    // The mark is removed before any check can skip the item, so none stays in flight after its
    // load has ended.
    for (const auto& [index, ids] : pedidos) {
        enVuelo->remove(index);
        if (index >= int(items->size()) || !(*items)[index].is_object()) continue;
        Json& item = (*items)[index];
        bool mismoOk = false;
        if (ventasDetalleIds(item, &mismoOk) != ids) continue;  // the list changed under the load
        const auto it = costos.find(index);
        // After a failure in any request the whole batch gets empty lists, even where links had
        // arrived: a partial list would show a cost that is too low.
        item["costos"] = !fallo && it != costos.end() ? std::move(it->second) : Json::array();
    }
}

}  // namespace

VentasDetalleMesScreen::~VentasDetalleMesScreen() = default;

// The limits belong to the lower band: 700 px is still Estrecha, 701 to 850 is Media, and Ancha
// starts at 851.
VentasDetalleMesScreen::Banda VentasDetalleMesScreen::bandaPara(int width) {
    if (width <= 700) return Banda::Estrecha;
    if (width <= 850) return Banda::Media;
    return Banda::Ancha;
}

// The locale is fixed to Spanish whatever the system uses. It writes month names in lower case,
// hence the capitalizing; day 1 only serves to form a date.
QString VentasDetalleMesScreen::tituloMes(int mes, int anio) {
    const QLocale es(QLocale::Spanish);
    return Utils::capitalize(es.toString(QDate(anio, mes, 1), QStringLiteral("MMMM yyyy")));
}

std::vector<int> VentasDetalleMesScreen::getItemsOrdenados() const {
    const size_t count = m_items->is_array() ? m_items->size() : 0;
    // m_ordenClave starts empty, so the first call sorts. Later only another key or another count
    // does; code that changes names or quantities in place must also clear m_ordenClave.
    if (m_ordenClave != m_ordenarPor || m_orden.size() != count) {
        m_orden = VentasDetalle::ordenar(*m_items, m_ordenarPor);
        m_ordenClave = m_ordenarPor;
    }
    return m_orden;
}

int VentasDetalleMesScreen::getTotalPages() const {
    return VentasDetalle::totalPaginas(m_items->is_array() ? int(m_items->size()) : 0);
}

std::vector<int> VentasDetalleMesScreen::getItemsPaginados(bool acumulado) const {
    const std::vector<int> orden = getItemsOrdenados();
    const auto [first, last] = VentasDetalle::rangoPagina(int(orden.size()), m_paginaActual, acumulado);
    return std::vector<int>(orden.begin() + first, orden.begin() + last);
}

// True for an empty month, and also after failed loads, since those leave empty lists behind.
bool VentasDetalleMesScreen::costosCompletos() const {
    if (!m_items->is_array()) return true;
    for (const Json& item : *m_items)
        if (VentasDetalle::sinCostos(item)) return false;
    return true;
}

// False while the first page is pending, which m_cargandoCostos reports by itself, and false when
// no load runs, so a spinner cannot stay on with nothing to wait for.
bool VentasDetalleMesScreen::cargandoPagina() const {
    if (!m_carga->corriendo || m_cargandoCostos) return false;
    for (const int i : getItemsPaginados(banda() == Banda::Estrecha))
        if (VentasDetalle::sinCostos((*m_items)[i])) return true;
    return false;
}

// The page number is kept, so page 2 by quantity becomes page 2 by name, usually with other items
// on it.
void VentasDetalleMesScreen::setOrdenarPor(const QString& clave) {
    if (clave == m_ordenarPor) return;
    m_ordenarPor = clave;
    redraw();
    iniciarCarga();  // items the new order brings onto the page
}

void VentasDetalleMesScreen::cambiarPagina(int pagina) {
    if (pagina < 0 || pagina >= getTotalPages()) return;
    m_paginaActual = pagina;
    redraw();
    runAction(this, QStringLiteral("Error al cargar los costos: "), cargarCostosPaginaActual());
}

// Refuses while a shown item still waits for its costs; otherwise a reader resting at the end of
// the list would run through the pages.
void VentasDetalleMesScreen::cargarSiguientePagina() {
    if (cargandoPagina() || m_paginaActual + 1 >= getTotalPages()) return;
    ++m_paginaActual;
    redraw();
    iniciarCarga();
}

QCoro::Task<> VentasDetalleMesScreen::cargarCostosPaginaActual() {
    auto loading = obtenerCostosItems();
    co_await std::move(loading);
}

void VentasDetalleMesScreen::iniciarCarga() {
    if (m_carga->corriendo) return;
    runAction(this, QStringLiteral("Error al cargar los costos: "), obtenerCostosItems());
}

QCoro::Task<> VentasDetalleMesScreen::obtenerCostosItems() {
    // A running load picks up whatever is shown next at its following step.
    if (m_carga->corriendo) co_return;
    ScreenGuard guard(this);
    // A copy of the shared state: once the screen is gone m_carga cannot be read, but the running
    // mark still has to be cleared.
    std::shared_ptr<Carga> carga = m_carga;
    carga->corriendo = true;
    while (true) {
        // The shown items first (the current page, or all pages so far when
        // narrow), then the rest of the month in the current order, so the
        // totals cover every item.
        std::vector<int> lote;
        size_t ids = 0;
        // Adds pending items until the next would take the batch past 200 ids: with items of 150
        // and 80 ids only the first goes. The first item is taken whatever its size, or one with
        // more than 200 ids would never load.
        const auto tomar = [&](const std::vector<int>& orden) {
            for (const int i : orden) {
                if (!VentasDetalle::sinCostos((*m_items)[i]) || carga->enVuelo.contains(i)) continue;
                if (std::find(lote.begin(), lote.end(), i) != lote.end()) continue;
                const auto lista = (*m_items)[i].find("ids");
                const size_t suyos = lista != (*m_items)[i].end() && lista->is_array() ? lista->size() : 0;
                if (!lote.empty() && ids + suyos > kIdsPorPeticion) return;
                lote.push_back(i);
                ids += suyos;
            }
        };
        tomar(getItemsPaginados(banda() == Banda::Estrecha));
        if (lote.empty() && m_cargandoCostos) {
            m_cargandoCostos = false;  // the first page is ready
            redraw();
        }
        // The rest of the month is reached only when the shown items need nothing, so a page
        // opened meanwhile comes first in the next round.
        if (lote.empty()) tomar(getItemsOrdenados());
        if (lote.empty()) break;
        auto loading = ventasDetalleCargarLote(carga, lote);
        co_await std::move(loading);
        if (!guard) {
            carga->corriendo = false;
            co_return;
        }
        // Items without costs add nothing to the total (the whole month is summed again otherwise).
        if (std::any_of(lote.begin(), lote.end(),
                        [this](int i) { return VentasDetalle::costoItem((*m_items)[i]) > 0; }))
            recomputeTotal();
        redraw();
    }
    carga->corriendo = false;
    m_cargandoCostos = false;
    recomputeTotal();
    redraw();
}

// Sums from the start instead of adding each batch, so calling it again, from the loads and the
// export alike, counts no item twice.
void VentasDetalleMesScreen::recomputeTotal() {
    double total = 0;
    if (m_items->is_array())
        for (const Json& item : *m_items) total += VentasDetalle::costoItem(item);
    m_totalCostos = total;
}

void VentasDetalleMesScreen::cargarPais() {
    const QString code = PaisProvider::instance().pais().trimmed();
    m_pais = code.isEmpty() ? Pais::colombia().codigo : code;
}

QString VentasDetalleMesScreen::formatCurrency(double value) const {
    return Utils::formatCurrency(value, m_pais == Pais::colombia().codigo ? 0 : 2, m_pais);
}

double VentasDetalleMesScreen::ingresoTotal() const {
    double total = 0;
    if (m_items->is_array())
        for (const Json& item : *m_items) total += VentasDetalle::subtotalItem(item);
    return total;
}

double VentasDetalleMesScreen::unidadesTotal() const {
    double total = 0;
    if (m_items->is_array())
        for (const Json& item : *m_items) total += VentasDetalle::cantidadItem(item);
    return total;
}

QString VentasDetalleMesScreen::textoTotalCostos() const {
    if (!costosCompletos()) return QStringLiteral("Calculando...");
    return m_totalCostos > 0 ? formatCurrency(m_totalCostos) : QStringLiteral("--");
}

// Items without costs still add their income here, so the profit is that of the whole month:
// income of 10000 with costs of 6000 shows 4000.
QString VentasDetalleMesScreen::textoGananciaTotal() const {
    if (!costosCompletos()) return QStringLiteral("Calculando...");
    return m_totalCostos > 0 ? formatCurrency(ingresoTotal() - m_totalCostos) : QStringLiteral("--");
}

QString VentasDetalleMesScreen::paginaTexto() const {
    return QStringLiteral("Página ") + QString::number(m_paginaActual + 1) + QStringLiteral(" de ") +
           QString::number(getTotalPages());
}

QCoro::Task<> VentasDetalleMesScreen::exportToExcel() {
    if (m_exportando) co_return;
    ScreenGuard guard(this);
    m_exportando = true;
    redraw();
    std::shared_ptr<Carga> carga = m_carga;
    const int mes = m_mes;
    const int anio = m_anio;
    std::optional<QString> escrito;
    bool fallo = false;
    try {
        // Every line is written with its cost: the links of items never shown
        // are loaded first (an item the background load is fetching at this
        // moment is fetched here too rather than waited for).
        std::vector<int> faltan;
        // Walks the items by index, as ventasDetalleCargarLote takes indexes. With nothing pending
        // the batch is empty and sends no request.
        for (int i = 0; i < int(carga->items->size()); ++i)
            if (VentasDetalle::sinCostos((*carga->items)[i])) faltan.push_back(i);
        auto loading = ventasDetalleCargarLote(carga, std::move(faltan));
        co_await std::move(loading);
        if (!guard) co_return;
        recomputeTotal();
        redraw();
        // The rows are copies made before the next wait, so costs that a background load writes
        // meanwhile do not change the workbook.
        std::vector<Json> filas = VentasDetalle::itemsParaExportar(*carga->items, getItemsOrdenados());
        ExcelService excel;
        auto writing = excel.exportProductosPorMesToExcel(std::move(filas), mes, anio);
        escrito = co_await std::move(writing);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "exportar productos del mes:" << failureText(e);
        fallo = true;
    }
    // Checked again because the writing also waits. Success and failure both pass here, so the
    // button is released in either case; a result without a path shows no message.
    if (!guard) co_return;
    m_exportando = false;
    redraw();
    if (fallo) {
        SnackBar::error(this, QStringLiteral("Error al exportar el archivo"));
    } else if (escrito) {
        auto abriendo = abrirExportacion(this, *escrito);
        co_await std::move(abriendo);
    }
}

QCoro::Task<> VentasDetalleMesScreen::buscarOrden(QString numero) {
    ScreenGuard guard(this);
    auto* espera = new ModalOverlay(this);
    espera->setObjectName(QStringLiteral("buscandoOrden"));
    espera->setBarrierDismissible(false);
    espera->setEscapeAction([] {});
    espera->setPanelWidth(120);
    espera->panelLayout()->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    espera->open();
    // The overlay is a child of the screen and goes with it, so after the wait it is reached only
    // through a pointer that turns null on deletion.
    QPointer<ModalOverlay> esperaPtr(espera);
    OrdenService service;
    auto buscando = service.buscarOrdenPorNumero(numero);
    const ServiceResultOf<Orden> answer = co_await std::move(buscando);
    if (esperaPtr) esperaPtr->finish();
    if (!guard) co_return;
    if (!answer.success || !answer.data) {
        qCDebug(lcUi).noquote() << "orden no encontrada:" << answer.errorCode;
        // Not silent: she tapped the number and nothing would open.
        SnackBar::error(this,
                        answer.errorCode == QLatin1String("NOT_FOUND")
                            ? QStringLiteral("No existe una orden con ese número para tu cuenta.")
                            : QStringLiteral("No se pudo consultar la orden. Intenta de nuevo."),
                        4000);
        co_return;
    }
    if (Navigator* nav = Navigator::of(this))
        nav->push(ScreenLinks::ordenDetalleMes().create(*answer.data, m_mes, m_anio, m_items, m_paginaActual));
}

// Builds the monthly screen anew instead of returning to an earlier one, and reports the key as
// handled even without a navigator.
bool VentasDetalleMesScreen::handleBack() {
    if (Navigator* nav = Navigator::of(this))
        nav->pushFresh(ScreenRegistry::create(QStringLiteral("VentasMensualesScreen")));
    return true;
}
