#include "services/alta_unica.h"
#include "services/factura_service.h"

#include <QDebug>
#include <algorithm>
#include <bit>
#include <unordered_map>

#include "config/settings.h"
#include "services/cache_service.h"
#include "services/session.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/record_list.h"
#include "services/http/service_exception.h"
#include "models/json_fast.h"
#include "utils/segundo_plano.h"
#include "utils/log.h"

namespace {

using Json = models::Json;

const QString kEstadoBorrador = QStringLiteral("Borrador");
const QString kEstadoAnulado = QStringLiteral("Anulado");

// Issued only: no drafts, no annulled, no soft-deleted invoices.
Query issuedQuery(qint64 idConsultora) {
    Query q;
    q.add(QStringLiteral("consultora.id"), idConsultora);
    q.add(QStringLiteral("estado_nin"), kEstadoBorrador);
    q.add(QStringLiteral("estado_nin"), kEstadoAnulado);
    q.add(QStringLiteral("borrador_ne"), QStringLiteral("true"));
    return q;
}

bool esEnvio(const std::optional<QString>& producto) {
    if (!producto) return false;  // read as the text "null"
    // Only í and Í fold to í: a name without either, most of them, needs no search.
    const bool conI =
        std::any_of(producto->cbegin(), producto->cend(), [](QChar ch) { return (ch.unicode() | 0x20) == 0xED; });
    return conI && producto->contains(u"envío", Qt::CaseInsensitive);
}

// Ids to places in one flat table: a node of a hash table per id is a heap
// call and a cache miss on each look-up.
class LugaresPorId {
public:
    // The place kept for `id`; `nuevo` is kept for it when it had none.
    std::uint32_t lugar(qint64 id, std::uint32_t nuevo) {
        if ((m_usadas + 1) * 4 > m_celdas.size() * 3) crecer();
        Celda& c = celdaDe(id);
        if (c.lugar != kNinguno) return c.lugar;
        c = {id, nuevo};
        ++m_usadas;
        return nuevo;
    }
    size_t size() const { return m_usadas; }

private:
    static constexpr std::uint32_t kNinguno = UINT32_MAX;
    struct Celda {
        qint64 id = 0;
        std::uint32_t lugar = kNinguno;
    };

    Celda& celdaDe(qint64 id) {
        const size_t mascara = m_celdas.size() - 1;
        for (size_t i = size_t((std::uint64_t(id) * 0x9E3779B97F4A7C15ull) >> m_desplazamiento);; i = (i + 1) & mascara)
            if (m_celdas[i].lugar == kNinguno || m_celdas[i].id == id) return m_celdas[i];
    }
    void crecer() {
        std::vector<Celda> viejas(m_celdas.empty() ? 64 : m_celdas.size() * 2);
        viejas.swap(m_celdas);
        m_desplazamiento = 64 - std::countr_zero(m_celdas.size());
        for (const Celda& c : viejas)
            if (c.lugar != kNinguno) celdaDe(c.id) = c;
    }

    std::vector<Celda> m_celdas;  // a power of two, at most three quarters used
    size_t m_usadas = 0;
    int m_desplazamiento = 64;
};

// A client's place in the list's buyers: the same client comes back on many
// invoices and is kept once, as its record.
class ClientesDelResumen {
public:
    explicit ClientesDelResumen(VentasMensuales& ventas) : m_ventas(ventas) {}

    std::uint32_t of(const Cliente& c) {
        if (c.id) {
            const auto siguiente = std::uint32_t(m_ventas.cantidadClientes());
            const std::uint32_t lugar = m_porId.lugar(*c.id, siguiente);
            // Invoices fetched at once carry the same client record; the
            // fields are compared anyway so a differing copy never takes
            // another's place.
            if (lugar != siguiente && m_ventas.esCliente(lugar, c)) return lugar;
        }
        return m_ventas.agregarCliente(c);
    }

private:
    VentasMensuales& m_ventas;
    LugaresPorId m_porId;  // the first record kept of each id
};

// Each product id numbered once for the whole list (0: no id), so a month
// finds a line's item in a plain vector.
class NumerosDeProducto {
public:
    std::uint32_t of(const std::optional<qint64>& id) {
        return id ? m_numeros.lugar(*id, std::uint32_t(m_numeros.size() + 1)) : 0;
    }
    size_t cantidad() const { return m_numeros.size() + 1; }

private:
    LugaresPorId m_numeros;
};

constexpr std::uint32_t kLineaDeEnvio = UINT32_MAX;

struct MonthAcc {
    VentasMensuales::Mes mes;
    // By product number: its item's place + 1 (0 while it has none), and its
    // lines in the page being added not yet reserved for.
    std::vector<std::uint32_t> porNumero;
    struct PorLlegar {
        std::uint32_t lineas = 0;
        std::uint32_t conCliente = 0;
    };
    std::vector<PorLlegar> porLlegar;
    size_t itemsNuevos = 0;

    void contar(std::uint32_t numero, bool conCliente, size_t productos) {
        if (numero >= porLlegar.size()) porLlegar.resize(std::max(productos, size_t(numero) + 1));
        PorLlegar& p = porLlegar[numero];
        if (p.lineas++ == 0 && (numero >= porNumero.size() || porNumero[numero] == 0)) ++itemsNuevos;
        if (conCliente) ++p.conCliente;
    }

    // Room for the items the page brings, so they are not moved while added.
    void reservar() {
        auto& items = mes.items;
        if (items.size() + itemsNuevos > items.capacity())
            items.reserve(std::max(items.size() + itemsNuevos, items.size() * 2));
        itemsNuevos = 0;
    }

    VentasMensuales::Producto& itemFor(const ItemFactura& line, std::uint32_t numero, size_t productos) {
        if (numero >= porNumero.size()) porNumero.resize(std::max(productos, size_t(numero) + 1), 0);
        auto& items = mes.items;
        VentasMensuales::Producto* item = nullptr;
        if (const std::uint32_t lugar = porNumero[numero]) {
            item = &items[lugar - 1];
        } else {
            porNumero[numero] = std::uint32_t(items.size() + 1);
            item = &items.emplace_back();
            item->idProducto = line.idProducto;
            item->producto = models::jsonOf(line.producto);
            item->precio = models::jsonOf(line.precio);
            item->descuento = models::jsonOf(line.descuento);
            item->factura = models::jsonOf(line.factura);
        }
        // Its lists take the page's lines at once.
        if (numero < porLlegar.size() && porLlegar[numero].lineas > 0) {
            item->ids.reserve(item->ids.size() + porLlegar[numero].lineas);
            if (porLlegar[numero].conCliente > 0)
                item->clientes.reserve(item->clientes.size() + porLlegar[numero].conCliente);
            porLlegar[numero] = {};
        }
        return *item;
    }

    // `numeros`: each line's product number, kLineaDeEnvio for a shipping line.
    void add(const Factura& f, const std::uint32_t* numeros, ClientesDelResumen& clientes, size_t productos) {
        mes.total += f.total;
        mes.totalAbonos += f.estado == u"Pagado" ? f.total : f.totalAbonos;
        mes.cantidadRecibos += 1;
        std::optional<std::uint32_t> cliente;  // kept once, pointed at per line
        for (const ItemFactura& line : f.items) {
            const std::uint32_t numero = *numeros++;
            if (numero == kLineaDeEnvio) continue;
            VentasMensuales::Producto& item = itemFor(line, numero, productos);
            item.cantidad += line.cantidad.value_or(0);
            item.subtotal += line.subtotal.value_or(0);
            if (f.cliente) {
                if (!cliente) cliente = clientes.of(*f.cliente);
                item.clientes.push_back(*cliente);
            }
            item.ids.push_back(line.id);
        }
    }

    // Most units first, ties in the order first sold. The order is found on
    // the places and the items then moved along its cycles, each once: a
    // sort moving the items would also take a buffer as large as the month.
    VentasMensuales::Mes terminar() {
        auto& items = mes.items;
        std::vector<std::uint32_t> orden(items.size());
        for (std::uint32_t i = 0; i < orden.size(); ++i) orden[i] = i;
        std::stable_sort(orden.begin(), orden.end(),
                         [&items](std::uint32_t a, std::uint32_t b) { return items[a].cantidad > items[b].cantidad; });
        for (std::uint32_t i = 0; i < orden.size(); ++i) {
            if (orden[i] == i) continue;
            VentasMensuales::Producto primero = std::move(items[i]);
            std::uint32_t j = i;
            for (;;) {
                const std::uint32_t k = orden[j];
                orden[j] = j;
                if (k == i) {
                    items[j] = std::move(primero);
                    break;
                }
                items[j] = std::move(items[k]);
                j = k;
            }
        }
        porNumero = {};
        porLlegar = {};
        return std::move(mes);
    }
};

// The page's receipts as read; one the reader refuses goes through
// `ilegible` (the element and why), which may keep something in its place.
template <class OnIlegible>
std::optional<std::vector<Factura>> facturasLeyendo(const HttpResponse& response, OnIlegible ilegible) {
    try {
        return Api::recordList<Factura>(response);
    } catch (const models::JsonReadError&) {
    }
    std::optional<Json> lista;
    try {
        lista =
            models::detail::parseListGeneral(std::string_view(response.body.constData(), size_t(response.body.size())));
    } catch (const nlohmann::json::parse_error&) {
        throw FormatException(QStringLiteral("La respuesta no es JSON válido"));
    }
    if (!lista) return std::nullopt;
    std::vector<Factura> facturas;
    facturas.reserve(lista->size());
    for (const Json& elemento : *lista) {
        try {
            facturas.push_back(Factura::fromJson(elemento));
        } catch (const models::JsonReadError& e) {
            qCWarning(lcServices).noquote() << "Recibo ilegible:" << e.what();
            if (std::optional<Factura> enSuLugar = ilegible(elemento)) facturas.push_back(std::move(*enSuLugar));
        }
    }
    return facturas;
}

// The page's receipts that can be read; each one that cannot is counted in
// `omitidas` and left out.
std::optional<std::vector<Factura>> facturasLegibles(const HttpResponse& response, qint64& omitidas) {
    return facturasLeyendo(response, [&omitidas](const Json&) {
        ++omitidas;
        return std::optional<Factura>();
    });
}

}  // namespace

FacturaService::FacturaService() : m_baseUrl(Settings::instance().backendUrl) {}
FacturaService::FacturaService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

QString FacturaService::textoFecha(const QDateTime& dt) {
    // Her digits as they stand: the server keeps them and answers them with "Z".
    return QString::fromStdString(models::formatWallClock(dt));
}

std::pair<QDateTime, QDateTime> FacturaService::rangoMes(int anio, int mes) {
    const QDate first = QDate(anio, 1, 1).addMonths(mes - 1);
    const QDate last = first.addMonths(1).addDays(-1);
    // The whole last day: a bound at its midnight would leave out that day's invoices.
    return {QDateTime(first, QTime(0, 0), Qt::LocalTime), QDateTime(last, QTime(23, 59, 59, 999), Qt::LocalTime)};
}

QCoro::Task<qint64> FacturaService::getTotalFacturas(QString token, std::optional<QDateTime> fechaInicio,
                                                     std::optional<QDateTime> fechaFin) {
    const QString base = m_baseUrl;
    std::optional<qint64> total;
    bool ilegible = false;
    try {
        const std::optional<qint64> id = co_await Session::consultoraId();
        if (id) {
            Query q = issuedQuery(*id);
            if (fechaInicio) q.add(QStringLiteral("fecha_gte"), textoFecha(*fechaInicio));
            if (fechaFin) q.add(QStringLiteral("fecha_lte"), textoFecha(*fechaFin));
            const HttpResponse response =
                co_await Http::get(buildUrl(base, QStringLiteral("/facturas/count"), q), Http::jsonAuthHeaders(token));
            if (Api::answered(response)) {
                bool ok = false;
                const qint64 n = response.text().trimmed().toLongLong(&ok);
                if (ok && n >= 0) total = n;
                ilegible = !total;
            }
        }
    } catch (...) {
    }
    // An answer that is not a count is a data fault, not the connection.
    if (ilegible) throw FormatException(QStringLiteral("La cantidad de recibos no es un número"));
    if (!total) throw ServiceException(QStringLiteral("Error al conectar con el servidor."));
    co_return *total;
}

QCoro::Task<> FacturaService::leerFacturas(QString base, QString token, FiltrosFacturas filtros,
                                           std::function<void(std::vector<Factura>)> pagina,
                                           PaginaEnTrabajador enTrabajador) {
    const std::optional<qint64> id = co_await Session::consultoraId();
    if (!id) throw ServiceException(Session::kNoConsultora);
    FacturaService local(base);
    const qint64 n = co_await local.getTotalFacturas(token, filtros.fechaInicio, filtros.fechaFin);

    Query q = issuedQuery(*id);
    q.add(QStringLiteral("_sort"), QStringLiteral("fecha:DESC"));
    if (filtros.fechaInicio) q.add(QStringLiteral("fecha_gte"), textoFecha(*filtros.fechaInicio));
    if (filtros.fechaFin) q.add(QStringLiteral("fecha_lte"), textoFecha(*filtros.fechaFin));
    if (filtros.estado && !filtros.estado->isEmpty()) q.add(QStringLiteral("estado"), *filtros.estado);
    if (filtros.numero && !filtros.numero->isEmpty()) q.add(QStringLiteral("numero_contains"), *filtros.numero);

    // In bounded pages with a total order (the date, then the id), so no
    // answer holds tens of thousands of invoices: up to the count, or a
    // short page when some went meanwhile.
    for (qint64 start = 0;; start += kPaginaFacturas) {
        const QUrl url = buildUrl(base, QStringLiteral("/facturas"), Http::pageQuery(q, start, kPaginaFacturas));
        const HttpResponse response = co_await Http::get(url, Http::jsonAuthHeaders(token));
        Api::expect(response, QStringLiteral("Error al cargar facturas: "));
        // Read on a worker: a page of a thousand receipts, their clients
        // deciphered, would hold the window for several frames.
        struct PaginaLeida {
            std::optional<std::vector<Factura>> facturas;
            qint64 omitidas = 0;
            qint64 leidas = 0;
        };
        const bool saltarIlegibles = filtros.omitidas != nullptr;
        auto leyendo = enSegundoPlano<PaginaLeida>([response, saltarIlegibles, enTrabajador] {
            PaginaLeida leida;
            leida.facturas =
                saltarIlegibles ? facturasLegibles(response, leida.omitidas) : Api::recordList<Factura>(response);
            if (!leida.facturas) return leida;
            // A skipped receipt was still read: it counts toward the page.
            leida.leidas = qint64(leida.facturas->size()) + leida.omitidas;
            // Summed and let go here: freeing a thousand receipts took the
            // window's thread several milliseconds a page.
            if (enTrabajador) enTrabajador(*leida.facturas);
            return leida;
        });
        PaginaLeida leida = co_await std::move(leyendo);
        if (!leida.facturas) throw FormatException(QStringLiteral("se esperaba una lista de facturas"));
        if (filtros.omitidas) *filtros.omitidas += leida.omitidas;
        const qint64 leidas = leida.leidas;
        pagina(std::move(*leida.facturas));
        if (leidas < kPaginaFacturas || start + leidas >= n) break;
    }
}

QCoro::Task<std::vector<Factura>> FacturaService::getAllFacturas(QString token, std::optional<QString> estado,
                                                                 std::optional<QDateTime> fechaInicio,
                                                                 std::optional<QDateTime> fechaFin,
                                                                 std::optional<QString> numero,
                                                                 std::shared_ptr<qint64> omitidas) {
    std::vector<Factura> todas;
    auto juntar = [&todas](std::vector<Factura> pagina) {
        if (todas.empty()) {
            todas = std::move(pagina);
            return;
        }
        todas.insert(todas.end(), std::make_move_iterator(pagina.begin()), std::make_move_iterator(pagina.end()));
    };
    FiltrosFacturas filtros{std::move(estado), fechaInicio, fechaFin, std::move(numero), std::move(omitidas)};
    auto leyendo = leerFacturas(m_baseUrl, std::move(token), std::move(filtros), juntar);
    co_await std::move(leyendo);
    co_return todas;
}

namespace {

// The month list built invoice by invoice, so pages can be added as they come.
class ResumenMensual {
public:
    ResumenMensual() : m_clientes(m_ventas) {}
    // Every receipt counted in that month whatever its date; the month is
    // there even without any.
    ResumenMensual(int anio, int mes) : ResumenMensual() {
        m_soloUnMes = true;
        nuevoMes(anio, mes);
    }

    void agregar(const std::vector<Factura>& facturas) {
        // First each receipt's month, each line's product number and each
        // item's lines in the page: the items and their lists are then made
        // at their size, and the second pass looks nothing up.
        size_t lineas = 0;
        for (const Factura& f : facturas) lineas += f.items.size();
        std::vector<std::uint32_t> meses;
        meses.reserve(facturas.size());
        std::vector<std::uint32_t> numeros;
        numeros.reserve(lineas);
        for (const Factura& f : facturas) {
            const std::uint32_t m = mesDe(f);
            meses.push_back(m);
            for (const ItemFactura& line : f.items) {
                // Shipping lines are not sales; only the accented spelling marks them.
                const std::uint32_t numero = esEnvio(line.producto) ? kLineaDeEnvio : m_productos.of(line.idProducto);
                numeros.push_back(numero);
                if (numero != kLineaDeEnvio) m_meses[m].contar(numero, f.cliente.has_value(), m_productos.cantidad());
            }
        }
        for (MonthAcc& m : m_meses) m.reservar();
        const std::uint32_t* numero = numeros.data();
        for (size_t i = 0; i < facturas.size(); ++i) {
            m_meses[meses[i]].add(facturas[i], numero, m_clientes, m_productos.cantidad());
            numero += facturas[i].items.size();
        }
    }

    VentasMensuales terminar() {
        std::stable_sort(m_meses.begin(), m_meses.end(), [](const MonthAcc& a, const MonthAcc& b) {
            return a.mes.anio != b.mes.anio ? a.mes.anio > b.mes.anio : a.mes.mes > b.mes.mes;
        });
        m_ventas.meses.reserve(m_meses.size());
        for (MonthAcc& m : m_meses) m_ventas.meses.push_back(m.terminar());
        m_meses.clear();
        m_porMes.clear();
        return std::move(m_ventas);
    }

private:
    std::uint32_t nuevoMes(int anio, int mes) {
        MonthAcc& m = m_meses.emplace_back();
        m.mes.anio = anio;
        m.mes.mes = mes;
        return std::uint32_t(m_meses.size() - 1);
    }

    std::uint32_t mesDe(const Factura& f) {
        if (m_soloUnMes) return 0;
        // The stored digits are her calendar.
        const QDate d = models::calendarDate(f.fecha);
        const int key = d.year() * 100 + d.month();
        auto it = m_porMes.find(key);
        if (it == m_porMes.end()) it = m_porMes.emplace(key, nuevoMes(d.year(), d.month())).first;
        return it->second;
    }

    VentasMensuales m_ventas;
    ClientesDelResumen m_clientes;
    NumerosDeProducto m_productos;
    std::vector<MonthAcc> m_meses;
    std::unordered_map<int, std::uint32_t> m_porMes;  // anio * 100 + mes
    bool m_soloUnMes = false;
};

// Each page summed on the workers as it comes and let go: the list is never
// held whole.
std::function<void(std::vector<Factura>&)> sumarEn(std::shared_ptr<ResumenMensual> resumen) {
    return [resumen = std::move(resumen)](std::vector<Factura>& pagina) {
        resumen->agregar(pagina);
        std::vector<Factura>().swap(pagina);
    };
}

// The record of the one month a summary of (anio, mes) holds.
FacturaService::Json mesDe(ResumenMensual& resumen) {
    const VentasMensuales ventas = resumen.terminar();
    return ventas.mesJson(ventas.meses.front());
}

}  // namespace

VentasMensuales FacturaService::resumirVentasMensuales(const std::vector<Factura>& facturas) {
    ResumenMensual resumen;
    resumen.agregar(facturas);
    return resumen.terminar();
}

QCoro::Task<std::pair<std::shared_ptr<const FacturaService::Json>, VentasMensuales>> FacturaService::enJson(
    VentasMensuales ventas) {
    using Hecho = std::pair<std::shared_ptr<const Json>, VentasMensuales>;
    auto haciendo = enSegundoPlano<Hecho>([ventas = std::move(ventas)]() mutable {
        auto json = std::make_shared<Json>(ventas.json());  // not const: the cache may change it alone
        return Hecho(std::move(json), std::move(ventas));
    });
    co_return co_await std::move(haciendo);
}

FacturaService::Json FacturaService::resumirVentasMes(const std::vector<Factura>& facturas, int anio, int mes) {
    ResumenMensual resumen(anio, mes);
    resumen.agregar(facturas);
    return mesDe(resumen);
}

QCoro::Task<VentasMensuales> FacturaService::getVentasMensuales(QString token, std::shared_ptr<qint64> omitidas) {
    // Each page summarised and let go: 100,000 invoices are never held at once.
    auto resumen = std::make_shared<ResumenMensual>();
    FiltrosFacturas filtros;
    filtros.omitidas = omitidas ? std::move(omitidas) : std::make_shared<qint64>(0);
    // The pages are summed on the workers, one after another, never two at once.
    auto leyendo = leerFacturas(
        m_baseUrl, std::move(token), std::move(filtros), [](std::vector<Factura>) {}, sumarEn(resumen));
    co_await std::move(leyendo);
    co_return resumen->terminar();
}

QCoro::Task<FacturaService::Json> FacturaService::getResumenVentasMes(QString token, int anio, int mes,
                                                                      std::shared_ptr<qint64> omitidas) {
    const auto [inicio, fin] = rangoMes(anio, mes);
    FiltrosFacturas filtros;
    filtros.fechaInicio = inicio;
    filtros.fechaFin = fin;
    filtros.omitidas = omitidas ? std::move(omitidas) : std::make_shared<qint64>(0);
    // Summed and written on the workers, as the whole list is: a month of
    // a large business held the window for a frame at every start.
    auto resumen = std::make_shared<ResumenMensual>(anio, mes);
    auto leyendo = leerFacturas(
        m_baseUrl, std::move(token), std::move(filtros), [](std::vector<Factura>) {}, sumarEn(resumen));
    co_await std::move(leyendo);
    auto terminando = enSegundoPlano<Json>([resumen] { return mesDe(*resumen); });
    co_return co_await std::move(terminando);
}

namespace {

const QString kErrorConexion = QStringLiteral("Error de conexión.");
const QString kErrorServidor = QStringLiteral("Error al conectar con el servidor.");

// A list she browses: a receipt that cannot be read stays in its place as
// one marked `ilegible`, so that one damaged record hides no other and she
// can still find it.
std::vector<Factura> facturasConIlegibles(const HttpResponse& response) {
    std::optional<std::vector<Factura>> facturas = facturasLeyendo(
        response, [](const Json& elemento) { return std::optional<Factura>(Factura::ilegibleDe(elemento)); });
    if (!facturas) throw FormatException(QStringLiteral("se esperaba una lista de facturas"));
    return std::move(*facturas);
}

// The list's query: her receipts in every state but the soft-deleted ones,
// newest first; one page of 20 when `page` (from 1) is given.
Query listaQuery(qint64 consultoraId, std::optional<int> page, const std::optional<QString>& estado,
                 const std::optional<QDateTime>& inicio, const std::optional<QDateTime>& fin,
                 const std::optional<QString>& numero) {
    Query q;
    q.add(QStringLiteral("consultora.id"), consultoraId);
    q.add(QStringLiteral("borrador_ne"), QStringLiteral("true"));
    if (page) {
        q.add(QStringLiteral("_start"), qint64(*page - 1) * 20);
        q.add(QStringLiteral("_limit"), qint64(20));
    }
    q.add(QStringLiteral("_sort"), QStringLiteral("fecha:DESC,id:DESC"));  // id: dates can tie across pages
    if (estado && !estado->isEmpty()) q.add(QStringLiteral("estado"), *estado);
    if (inicio) q.add(QStringLiteral("fecha_gte"), FacturaService::textoFecha(*inicio));
    if (fin) q.add(QStringLiteral("fecha_lte"), FacturaService::textoFecha(*fin));
    if (numero && !numero->isEmpty()) q.add(QStringLiteral("numero_contains"), *numero);
    return q;
}

}  // namespace

QString FacturaService::numeroFactura(qint64 cantidad) { return QString::number(cantidad + 1).rightJustified(5, u'0'); }

QCoro::Task<std::vector<Factura>> FacturaService::getFacturas(QString token, std::optional<QString> estado,
                                                              std::optional<QDateTime> fechaInicio,
                                                              std::optional<QDateTime> fechaFin,
                                                              std::optional<QString> numero, int page) {
    const QString base = m_baseUrl;
    const std::optional<qint64> id = co_await Session::consultoraId();
    if (!id) throw ServiceException(Session::kNoConsultora);
    const Query q = listaQuery(*id, page, estado, fechaInicio, fechaFin, numero);
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/facturas"), q), Http::jsonAuthHeaders(token));
    Api::expect(response, QStringLiteral("Error al cargar recibos: "));
    std::vector<Factura> facturas = facturasConIlegibles(response);
    CacheService::recibosLeidos(facturas);
    co_return facturas;
}

QCoro::Task<std::vector<Factura>> FacturaService::getFacturasByCliente(qint64 clienteId, QString token) {
    const QString base = m_baseUrl;
    try {
        Query q;
        q.add(QStringLiteral("cliente.id"), clienteId);
        q.add(QStringLiteral("borrador_ne"), QStringLiteral("true"));
        q.add(QStringLiteral("_sort"), QStringLiteral("fecha:DESC,id:DESC"));
        const HttpResponse response =
            co_await Http::getAllPages(base, QStringLiteral("/facturas"), q, Http::jsonAuthHeaders(token));
        Api::expect(response, QStringLiteral("Error al cargar recibos: "));
        std::vector<Factura> facturas = facturasConIlegibles(response);
        CacheService::recibosLeidos(facturas);
        co_return facturas;
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "getFacturasByCliente:" << failureText(e);
    }
    throw ServiceException(kErrorServidor);
}

QCoro::Task<Factura> FacturaService::getFactura(qint64 id, QString token) {
    const QString base = m_baseUrl;
    try {
        const HttpResponse response = co_await Http::get(
            buildUrl(base, QStringLiteral("/facturas/") + QString::number(id)), Http::authHeaders(token));
        if (response.status == 404) {
            CacheService::reciboNoExiste(id);
            throw FacturaNoExiste();
        }
        Api::expect(response, QStringLiteral("Error al cargar el recibo: "));
        Factura factura = Factura::fromJson(response.json());
        CacheService::reciboLeido(factura);
        co_return factura;
    } catch (const FacturaNoExiste&) {
        throw;
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "getFactura:" << failureText(e);
    }
    throw ServiceException(kErrorConexion);
}

QCoro::Task<Factura> FacturaService::actualizarFactura(Factura factura, QString token) {
    FacturaService self(m_baseUrl);
    co_return co_await self.guardarFactura(std::move(factura), std::move(token), Listas::Ambas);
}

QCoro::Task<Factura> FacturaService::guardarFactura(Factura factura, QString token, Listas listas) {
    if (!factura.id) {
        qCDebug(lcServices) << "actualizarFactura: recibo sin id";
        throw ServiceException(kErrorConexion);
    }
    Json body = Api::conRelacionesPorId(factura.toJson(), {"cliente", "consultora", "items", "abonos"});
    if (listas == Listas::Abonos || listas == Listas::Ninguna) body.erase("items");
    if (listas == Listas::Items || listas == Listas::Ninguna) body.erase("abonos");
    FacturaService self(m_baseUrl);
    auto guardando = self.guardarCampos(*factura.id, std::move(body), std::move(token));
    co_return co_await std::move(guardando);
}

QCoro::Task<Factura> FacturaService::guardarCampos(qint64 id, Json campos, QString token) {
    const QString base = m_baseUrl;
    try {
        const HttpResponse response = co_await Http::putJson(
            buildUrl(base, QStringLiteral("/facturas/") + QString::number(id)), Http::jsonAuthHeaders(token), campos);
        // Deleted for good (another device): nothing was written, and nothing will be.
        if (response.status == 404) {
            CacheService::reciboNoExiste(id);
            throw FacturaNoExiste();
        }
        Api::expect(response, QStringLiteral("Error al actualizar el recibo: "));
        Factura guardada = Factura::fromJson(response.json());
        CacheService::reciboLeido(guardada);
        co_return guardada;
    } catch (const FacturaNoExiste&) {
        throw;
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "actualizarFactura:" << failureText(e);
        // It may be stored: the caller tells her so, and a retry looks first.
        if (esRespuestaPerdida(e)) throw;
    }
    throw ServiceException(kErrorConexion);
}

QCoro::Task<Factura> FacturaService::crearFactura(Cliente cliente, QDateTime fecha, QString token) {
    const QString base = m_baseUrl;
    try {
        const std::optional<qint64> idConsultora = co_await Session::consultoraId();
        if (!idConsultora) throw ServiceException(Session::kNoConsultora);
        Query q;
        q.add(QStringLiteral("consultora.id"), *idConsultora);
        const HttpResponse conteo =
            co_await Http::get(buildUrl(base, QStringLiteral("/facturas/count"), q), Http::jsonAuthHeaders(token));
        Api::expect(conteo, QStringLiteral("Error al obtener la cantidad de facturas: "));
        bool ok = false;
        const qint64 cantidad = conteo.text().trimmed().toLongLong(&ok);
        if (!ok) throw FormatException(QStringLiteral("la cantidad de facturas no es un número"));

        Json body = Json::object();
        body["numero"] = numeroFactura(cantidad).toStdString();
        body["fecha"] = textoFecha(fecha).toStdString();
        body["estado"] = "Borrador";
        body["total"] = 0;
        body["totalAbonos"] = 0;
        body["borrador"] = false;
        body["cliente"] = models::jsonOf(cliente.id);
        body["consultora"] = *idConsultora;
        // A retry counts one more receipt, so its number differs: the draft
        // of an unanswered try is known by the rest. Its form takes the time
        // from the clock and shows the day: her client and day, made again
        // from a new form, are the same draft; one made on purpose before the
        // try lies below the noted id.
        Json clave = body;
        clave.erase("numero");
        AltaUnica::Alta alta = AltaUnica::porCampos(base, QStringLiteral("/facturas"), Http::jsonAuthHeaders(token),
                                                    clave, "consultora", {"fecha"});
        alta.cuerpo = body;
        auto creando = AltaUnica::crear(alta);
        const HttpResponse creada = co_await std::move(creando);
        Api::expect(creada, QStringLiteral("Error al crear factura: "));
        co_return Factura::fromJson(creada.json());
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "crearFactura:" << failureText(e);
        // It may be stored: the caller tells her so, and a retry looks first.
        if (esRespuestaPerdida(e)) throw;
    }
    throw ServiceException(kErrorServidor);
}

std::vector<QDate> FacturaService::mesesAfectados(std::optional<QDateTime> fechaAntes, QDateTime fechaDespues,
                                                  std::optional<QDateTime> fechaNombrada) {
    std::vector<QDate> meses;
    const auto agregar = [&meses](const QDateTime& fecha) {
        if (!fecha.isValid()) return;
        // The stored digits, as the summaries group invoices.
        const QDate d = models::calendarDate(fecha);
        const QDate mes(d.year(), d.month(), 1);
        if (std::find(meses.begin(), meses.end(), mes) == meses.end()) meses.push_back(mes);
    };
    if (fechaAntes) agregar(*fechaAntes);
    agregar(fechaDespues);
    if (fechaNombrada) agregar(*fechaNombrada);
    return meses;
}

QCoro::Task<bool> FacturaService::refrescarMeses(QString token, std::vector<QDate> meses) {
    FacturaService local(m_baseUrl);
    bool todos = true;
    for (const QDate& mes : meses) {
        try {
            Json resumen = co_await local.getResumenVentasMes(token, mes.year(), mes.month());
            co_await CacheService::updateVentasMes(std::move(resumen));
        } catch (const std::exception& e) {
            todos = false;
            qCWarning(lcServices).noquote()
                << "No se pudo actualizar el resumen de" << mes.toString(u"yyyy-MM") << ":" << failureText(e);
        }
    }
    co_return todos;
}
