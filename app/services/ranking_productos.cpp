#include "services/ranking_productos.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/json_depth.h"
#include "models/json_fast.h"
#include "models/ventas_mensuales.h"
#include "services/cache_service.h"
#include "services/http/service_exception.h"
#include "utils/log.h"
#include "utils/segundo_plano.h"

namespace RankingProductos {

namespace {

[[noreturn]] void rankingIlegible(const char* clave) {
    throw ServiceException(QStringLiteral("No se pudo calcular el ranking de productos: valor de \"%1\" no válido")
                               .arg(QString::fromLatin1(clave)));
}

// The product key: the id as text, so 12 and "12" are one product. A
// missing id gives the empty text.
std::string rankingClave(const Json& item) {
    const auto it = item.find("idProducto");
    if (it == item.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    // A whole number's text form, without the trip through QString.
    if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    return models::toStdString(models::jsonTextForm(*it));
}

// A value made whole, as the home reads it.
qint64 rankingEntero(const Json& valor) {
    return valor.is_number_float() ? qint64(std::trunc(valor.get<double>())) : valor.get<qint64>();
}

// Adds `valor` (missing counts 0) to the entry's sum. The home makes each
// value whole first; the classic table adds it as it is.
void rankingSumar(Json& suma, const Json& item, const char* clave, Lector lector) {
    const auto it = item.find(clave);
    if (it == item.end() || it->is_null()) return;
    if (!it->is_number()) rankingIlegible(clave);
    if (lector == Lector::Inicio || !it->is_number_float()) {
        const qint64 valor = rankingEntero(*it);
        if (suma.is_number_float())
            suma = suma.get<double>() + double(valor);
        else
            suma = suma.get<qint64>() + valor;
        return;
    }
    suma = suma.get<double>() + it->get<double>();
}

Json rankingValor(const Json& item, const char* clave) {
    const auto it = item.find(clave);
    return it == item.end() ? Json() : *it;
}

double rankingCantidad(const Json& entry) {
    if (!entry.is_object()) return 0;
    const auto it = entry.find("cantidad");
    return it != entry.end() && it->is_number() ? it->get<double>() : 0;
}

// The entries as the ranking's list, larger "cantidad" first; equal ones
// keep the order in which they were met.
Json rankingOrdenada(std::vector<Json> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Json& a, const Json& b) { return rankingCantidad(a) > rankingCantidad(b); });
    Json out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(entries.size());
    for (Json& e : entries) arr.push_back(std::move(e));
    return out;
}

// A cache the home takes as it stands: its first entry carries the lists.
bool rankingCacheUtil(const Json& cache) {
    if (!cache.is_array() || cache.empty() || !cache.front().is_object()) return false;
    const Json& first = cache.front();
    const auto clientes = first.find("clientes");
    const auto facturas = first.find("facturas");
    return (clientes != first.end() && clientes->is_array()) || (facturas != first.end() && facturas->is_array());
}

QCoro::Task<> rankingGuardarSinEsperar(Json ranking) {
    try {
        auto guardando = CacheService::saveProductosHistoricos(std::move(ranking));
        co_await std::move(guardando);
    } catch (const std::exception& e) {
        qCWarning(lcStorage) << "No se pudo guardar el ranking de productos:" << e.what();
    }
}

}  // namespace

int compararMeses(const Json& a, const Json& b) {
    const auto numero = [](const Json& mes, const char* clave) {
        const auto it = mes.find(clave);
        return it != mes.end() && it->is_number_integer() ? it->get<int>() : 0;
    };
    const int ya = numero(a, "anio"), yb = numero(b, "anio");
    if (ya != yb) return ya > yb ? -1 : 1;
    const int ma = numero(a, "mes"), mb = numero(b, "mes");
    return ma == mb ? 0 : ma > mb ? -1 : 1;
}

namespace {

constexpr std::uint32_t kRankingSinLugar = UINT32_MAX;

// Every buyer of the months once, for the compact ranking: each month's own
// list mapped onto one list of all.
class RankingCompradores {
public:
    // The item's buyers, as places in the list of all.
    Json lugares(const Json& mes, const Json& item) {
        Json out = Json::array();
        const auto c = item.find("clientes");
        if (c == item.end() || !c->is_array()) return out;
        const Json* tabla = nullptr;
        if (const auto t = mes.find("clientes"); t != mes.end() && t->is_array()) tabla = &*t;
        if (&mes != m_mes) {
            m_mes = &mes;
            m_delMes.assign(tabla ? tabla->size() : 0, kRankingSinLugar);
        }
        out.get_ref<Json::array_t&>().reserve(c->size());
        for (const Json& e : *c) {
            if (e.is_object()) {
                out.push_back(lugarDe(e));
            } else if (e.is_number_integer() && tabla) {
                const qint64 i = e.get<qint64>();
                if (i < 0 || i >= qint64(tabla->size())) continue;
                std::uint32_t& lugar = m_delMes[size_t(i)];
                if (lugar == kRankingSinLugar) lugar = lugarDe((*tabla)[size_t(i)]);
                out.push_back(lugar);
            }
        }
        return out;
    }

    // Every buyer, in place order. They point into the months ranked, which
    // outlive this list: no buyer is copied until the caller asks.
    const std::vector<const Json*>& todos() const { return m_todos; }

    Json tomar() const {
        Json out = Json::array();
        out.get_ref<Json::array_t&>().reserve(m_todos.size());
        for (const Json* c : m_todos) out.push_back(*c);
        return out;
    }

private:
    // The same map met again (in another month) gets its first place.
    std::uint32_t lugarDe(const Json& cliente) {
        const auto id = cliente.find("id");
        std::string clave =
            id != cliente.end() && id->is_number_integer() ? std::to_string(id->get<qint64>()) : "~" + cliente.dump();
        std::vector<std::uint32_t>& mismos = m_porClave[std::move(clave)];
        for (const std::uint32_t l : mismos)
            if (*m_todos[l] == cliente) return l;
        const auto lugar = std::uint32_t(m_todos.size());
        m_todos.push_back(&cliente);
        mismos.push_back(lugar);
        return lugar;
    }

    std::vector<const Json*> m_todos;
    std::unordered_map<std::string, std::vector<std::uint32_t>> m_porClave;
    const Json* m_mes = nullptr;
    std::vector<std::uint32_t> m_delMes;
};

// A product met for the first time, its keys in the order stored.
Json rankingEntradaNueva(std::string clave, Json producto, Json precio) {
    Json entry = Json::object();
    entry["idProducto"] = std::move(clave);
    entry["producto"] = std::move(producto);
    entry["cantidad"] = 0;
    entry["subtotal"] = 0;
    entry["precio"] = std::move(precio);
    entry["facturas"] = Json::array();
    entry["clientes"] = Json::array();
    return entry;
}

// `J` is Json (the list is ours) or const Json. With `compradores`, each
// month's buyers go in as places in its list; otherwise as maps.
template <typename J>
Json rankearLista(J& meses, Lector lector, RankingCompradores* compradores = nullptr) {
    std::vector<Json> entries;
    std::unordered_map<std::string, size_t> porClave;
    if (!meses.is_array()) return Json::array();
    for (J& mes : meses) {
        J* items = nullptr;
        if (mes.is_object()) {
            const auto it = mes.find("items");
            if (it != mes.end() && !it->is_null()) items = &*it;
        }
        if (!items) {
            if (lector == Lector::Clasico) rankingIlegible("items");
            continue;
        }
        if (!items->is_array()) rankingIlegible("items");
        for (J& item : *items) {
            if (!item.is_object()) {
                if (lector == Lector::Clasico) rankingIlegible("items");
                continue;
            }
            std::string clave = rankingClave(item);
            if (clave.empty() && lector == Lector::Inicio) continue;
            auto [pos, nuevo] = porClave.try_emplace(clave, entries.size());
            if (nuevo)
                entries.push_back(rankingEntradaNueva(std::move(clave), rankingValor(item, "producto"),
                                                      rankingValor(item, "precio")));
            Json& entry = entries[pos->second];
            rankingSumar(entry["cantidad"], item, "cantidad", lector);
            rankingSumar(entry["subtotal"], item, "subtotal", lector);
            entry["facturas"].push_back(rankingValor(item, "factura"));
            // The month keeps each buyer once; the ranking, each month's whole.
            entry["clientes"].push_back(compradores ? compradores->lugares(mes, item)
                                                    : VentasMensuales::clientesDelItem(mes, item));
        }
    }
    return rankingOrdenada(std::move(entries));
}

// The buyers of the list as the summary builds it, once each for the
// compact ranking. The summary keeps a buyer's differing copies apart, and
// may keep equal ones apart too: equal texts are one buyer, as equal maps
// are in the months' JSON.
class CompradoresTipados {
public:
    CompradoresTipados(const VentasMensuales& ventas, const std::vector<std::string>& textos)
        : m_ventas(ventas), m_textos(textos), m_lugar(textos.size(), kRankingSinLugar) {}

    // The ranking's place of the summary's buyer `c`.
    std::uint32_t lugar(std::uint32_t c) {
        std::uint32_t& lugar = m_lugar.at(c);
        if (lugar != kRankingSinLugar) return lugar;
        const auto [it, nuevo] = m_porTexto.try_emplace(std::string_view(m_textos[c]), std::uint32_t(m_origen.size()));
        if (nuevo) m_origen.push_back(c);
        lugar = it->second;
        return lugar;
    }
    size_t size() const { return m_origen.size(); }
    const std::string& texto(size_t lugar) const { return m_textos[m_origen[lugar]]; }
    // Made once: the ten's buyers come back month after month.
    const Json& mapa(size_t lugar) const {
        auto [it, nuevo] = m_mapas.try_emplace(lugar);
        if (nuevo) it->second = m_ventas.clienteJson(m_origen[lugar]);
        return it->second;
    }

private:
    const VentasMensuales& m_ventas;
    const std::vector<std::string>& m_textos;
    std::vector<std::uint32_t> m_lugar;   // by the summary's place
    std::vector<std::uint32_t> m_origen;  // by the ranking's place: the summary's first
    std::unordered_map<std::string_view, std::uint32_t> m_porTexto;
    mutable std::unordered_map<size_t, Json> m_mapas;
};

const Json& rankingComprador(const Json& todos, size_t i) { return todos[i]; }
const Json& rankingComprador(const std::vector<const Json*>& todos, size_t i) { return *todos[i]; }
const Json& rankingComprador(const CompradoresTipados& todos, size_t i) { return todos.mapa(i); }

// The compact form's text: `{"clientes":[...],"productos":...}`, each buyer
// written by `escribir(lugar)` straight into the one text.
template <typename Escribir>
void rankingTexto(std::string& texto, size_t compradores, size_t tamano, const std::string& textoProductos,
                  Escribir&& escribir) {
    texto.reserve(textoProductos.size() + 64 + tamano);
    texto = "{\"clientes\":[";
    for (size_t i = 0; i < compradores; ++i) {
        if (i > 0) texto += ',';
        escribir(i);
    }
    texto += "],\"productos\":";
    texto += textoProductos;
    texto += '}';
}

// A compact entry with its buyers' maps in place of their places; `todos`
// is the compact form's "clientes", or the buyers as ranked.
template <typename Todos>
Json rankingEntradaEntera(Json entry, const Todos& todos) {
    const auto meses = entry.find("clientes");
    if (meses == entry.end() || !meses->is_array()) return entry;
    for (Json& mes : *meses) {
        if (!mes.is_array()) continue;
        Json mapas = Json::array();
        mapas.get_ref<Json::array_t&>().reserve(mes.size());
        for (const Json& l : mes)
            if (l.is_number_integer() && l.get<qint64>() >= 0 && l.get<qint64>() < qint64(todos.size()))
                mapas.push_back(rankingComprador(todos, size_t(l.get<qint64>())));
        mes = std::move(mapas);
    }
    return entry;
}

}  // namespace

Json rankear(Json meses, Lector lector) { return rankearLista(meses, lector); }

Json entradaEntera(Json entrada, const Json& clientes) { return rankingEntradaEntera(std::move(entrada), clientes); }

Json rankearCompacto(const Json& meses, Lector lector) {
    RankingCompradores compradores;
    Json productos = rankearLista(meses, lector, &compradores);
    Json out = Json::object();
    out["clientes"] = compradores.tomar();
    out["productos"] = std::move(productos);
    return out;
}

bool esCompacto(const Json& ranking) {
    if (!ranking.is_object()) return false;
    const auto clientes = ranking.find("clientes");
    const auto productos = ranking.find("productos");
    return clientes != ranking.end() && clientes->is_array() && productos != ranking.end() && productos->is_array();
}

Json rankingEntero(Json compacto) {
    Json out = Json::array();
    if (!esCompacto(compacto)) return out;
    const Json& todos = compacto["clientes"];
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(compacto["productos"].size());
    for (Json& entry : compacto["productos"]) arr.push_back(rankingEntradaEntera(std::move(entry), todos));
    return out;
}

namespace {

// The ten with most units, by pointer: only those are then copied or moved.
template <typename J>
std::vector<J*> rankingDiez(J& ranking) {
    std::vector<J*> orden;
    orden.reserve(ranking.size());
    for (J& e : ranking) orden.push_back(&e);
    std::stable_sort(orden.begin(), orden.end(),
                     [](const J* a, const J* b) { return rankingCantidad(*a) > rankingCantidad(*b); });
    if (orden.size() > 10) orden.resize(10);
    return orden;
}

}  // namespace

Json primerosDiez(const Json& ranking) {
    Json top = Json::array();
    if (!ranking.is_array()) return top;
    for (const Json* e : rankingDiez(ranking)) top.push_back(*e);
    return top;
}

Json primerosDiezCompacto(const Json& compacto) {
    Json top = Json::array();
    if (!esCompacto(compacto)) return top;
    for (const Json* e : rankingDiez(compacto["productos"]))
        top.push_back(rankingEntradaEntera(*e, compacto["clientes"]));
    return top;
}

Json primerosDiez(Json&& ranking) {
    Json top = Json::array();
    if (!ranking.is_array()) return top;
    for (Json* e : rankingDiez(ranking)) top.push_back(std::move(*e));
    return top;
}

RankingEscrito rankearEscrito(const Json& meses, Lector lector) {
    RankingCompradores compradores;
    Json productos = rankearLista(meses, lector, &compradores);
    RankingEscrito out;
    out.top = Json::array();
    for (const Json* e : rankingDiez(productos)) out.top.push_back(rankingEntradaEntera(*e, compradores.todos()));
    // As `rankearCompacto(meses).dump()` writes it, each buyer written from
    // the month that holds it, straight into the one text.
    const std::string textoProductos = productos.dump();
    productos = Json();
    const std::vector<const Json*>& todos = compradores.todos();
    size_t muestra = 0;
    const size_t medidos = std::min<size_t>(todos.size(), 32);
    for (size_t i = 0; i < medidos; ++i) muestra += todos[i]->dump().size() + 1;
    // Room for a little more than the buyers measured foretell: pages never
    // written are never taken, and a text that grows is copied whole.
    const size_t tamano = medidos ? muestra * todos.size() / medidos * 5 / 4 : 0;
    nlohmann::detail::serializer<Json> escritor(nlohmann::detail::output_adapter<char, std::string>(out.texto), ' ');
    rankingTexto(out.texto, todos.size(), tamano, textoProductos,
                 [&](size_t i) { escritor.dump(*todos[i], false, false, 0); });
    return out;
}

RankingEscrito rankearEscrito(const VentasMensuales& ventas, const std::vector<std::string>& clientesTexto) {
    CompradoresTipados compradores(ventas, clientesTexto);
    // As `rankearLista` reads the months' JSON for the home: a line without
    // a product is left out, the values are whole numbers already.
    std::vector<Json> entries;
    std::vector<std::pair<qint64, qint64>> sumas;  // units and subtotal, per entry
    std::unordered_map<qint64, size_t> porId;
    for (const VentasMensuales::Mes& mes : ventas.meses)
        for (const VentasMensuales::Producto& item : mes.items) {
            if (!item.idProducto) continue;
            const auto [pos, nuevo] = porId.try_emplace(*item.idProducto, entries.size());
            if (nuevo) {
                entries.push_back(rankingEntradaNueva(std::to_string(*item.idProducto), item.producto, item.precio));
                sumas.emplace_back(0, 0);
            }
            Json& entry = entries[pos->second];
            sumas[pos->second].first += item.cantidad;
            sumas[pos->second].second += item.subtotal;
            entry["facturas"].push_back(item.factura);
            Json lugares = Json::array();
            lugares.get_ref<Json::array_t&>().reserve(item.clientes.size());
            for (const std::uint32_t c : item.clientes) lugares.push_back(compradores.lugar(c));
            entry["clientes"].push_back(std::move(lugares));
        }
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i]["cantidad"] = sumas[i].first;
        entries[i]["subtotal"] = sumas[i].second;
    }
    Json productos = rankingOrdenada(std::move(entries));
    RankingEscrito out;
    out.top = Json::array();
    for (const Json* e : rankingDiez(productos)) out.top.push_back(rankingEntradaEntera(*e, compradores));
    const std::string textoProductos = productos.dump();
    productos = Json();
    size_t tamano = 0;
    for (size_t i = 0; i < compradores.size(); ++i) tamano += compradores.texto(i).size() + 1;
    rankingTexto(out.texto, compradores.size(), tamano, textoProductos,
                 [&](size_t i) { out.texto += compradores.texto(i); });
    return out;
}

namespace {

// The items a month gives the home's ranking: none without a list, a
// failure when "items" is not one.
const Json* rankingItemsDe(const Json& mes) {
    if (!mes.is_object()) return nullptr;
    const auto it = mes.find("items");
    if (it == mes.end() || it->is_null()) return nullptr;
    if (!it->is_array()) rankingIlegible("items");
    return &*it;
}

// The buyers of the stored ranking, each read from its text only when one of
// the ten asks for it; those the changed month adds come after them.
class CompradoresGuardados {
public:
    CompradoresGuardados(const std::vector<std::string_view>& textos, const std::vector<const Json*>& nuevos)
        : m_textos(textos), m_nuevos(nuevos) {}
    size_t size() const { return m_textos.size() + m_nuevos.size(); }
    const Json& mapa(size_t lugar) const {
        if (lugar >= m_textos.size()) return *m_nuevos[lugar - m_textos.size()];
        auto [it, nuevo] = m_mapas.try_emplace(lugar);
        if (nuevo) it->second = models::parseJsonLimited<Json>(m_textos[lugar]);
        return it->second;
    }

private:
    const std::vector<std::string_view>& m_textos;
    const std::vector<const Json*>& m_nuevos;
    mutable std::unordered_map<size_t, Json> m_mapas;
};

// A value's text as `dump()` writes it; whole numbers without the serializer.
std::string rankingTextoDe(const Json* v) {
    if (!v) return "null";
    if (v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
    if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
    return v->dump();
}

const Json* rankingCampo(const Json& item, const char* clave) {
    const auto it = item.find(clave);
    return it == item.end() ? nullptr : &*it;
}

// `rankingSumar` of the home's reader on a whole number.
void rankingSumarEntero(qint64& suma, const Json& item, const char* clave) {
    const auto it = item.find(clave);
    if (it == item.end() || it->is_null()) return;
    if (!it->is_number()) rankingIlegible(clave);
    suma += rankingEntero(*it);
}

// The places a stored month list holds ("[3,17]"); none when it is not such a list.
std::optional<std::vector<std::uint32_t>> rankingLugaresDe(std::string_view texto) {
    if (texto.size() < 2 || texto.front() != '[' || texto.back() != ']') return std::nullopt;
    std::vector<std::uint32_t> out;
    texto = texto.substr(1, texto.size() - 2);
    while (!texto.empty()) {
        const size_t coma = texto.find(',');
        const std::string_view uno = texto.substr(0, coma);
        std::uint64_t valor = 0;
        if (uno.empty() || uno.size() > 9) return std::nullopt;
        for (const char c : uno) {
            if (c < '0' || c > '9') return std::nullopt;
            valor = valor * 10 + std::uint64_t(c - '0');
        }
        out.push_back(std::uint32_t(valor));
        if (coma == std::string_view::npos) break;
        texto.remove_prefix(coma + 1);
        if (texto.empty()) return std::nullopt;
    }
    return out;
}

// A product of the new ranking: its figures and, per line, its receipt and
// its buyers' places (the stored text, or placed anew).
struct RankingNueva {
    std::string clave;
    const Json* producto = nullptr;
    const Json* precio = nullptr;
    qint64 cantidad = 0;
    qint64 subtotal = 0;
    std::vector<const Json*> facturas;
    std::vector<std::string_view> guardados;         // empty for a line of the changed month
    std::vector<std::vector<std::uint32_t>> nuevos;  // by line, for the changed month's
};

}  // namespace

std::optional<RankingEscrito> rankearMesCambiado(std::string anterior, const Json& meses, const Json* mesAntes,
                                                 int anio, int mes) {
    models::detail::RankingCrudo crudo;
    if (!models::detail::rankingCrudoFast(anterior, crudo)) return std::nullopt;
    struct Guardada {
        const models::detail::RankingCrudo::Entrada* entrada;
        size_t tomados = 0;
    };
    std::unordered_map<std::string_view, Guardada> porClave;
    for (const auto& e : crudo.productos) {
        if (e.facturas.size() != e.clientes.size()) return std::nullopt;
        if (!porClave.try_emplace(std::string_view(e.id), Guardada{&e}).second) return std::nullopt;
    }
    // The stored places of one of the entry's lines, checked against its receipt.
    const auto tomarGuardada = [&porClave](const std::string& clave,
                                           const Json& item) -> std::optional<std::string_view> {
        const auto it = porClave.find(clave);
        if (it == porClave.end()) return std::nullopt;
        Guardada& g = it->second;
        if (g.tomados >= g.entrada->facturas.size() ||
            g.entrada->facturas[g.tomados] != rankingTextoDe(rankingCampo(item, "factura")))
            return std::nullopt;
        return g.entrada->clientes[g.tomados++];
    };

    // The month before: its lines' places tell where its buyers stand.
    std::unordered_map<std::string, std::uint32_t> lugarPorTexto;
    std::vector<bool> vistos;
    const auto saltarMesAntes = [&]() -> bool {
        const Json* items = mesAntes ? rankingItemsDe(*mesAntes) : nullptr;
        if (!items) return true;
        const Json* tabla = nullptr;
        if (const auto t = mesAntes->find("clientes"); t != mesAntes->end() && t->is_array()) tabla = &*t;
        for (const Json& item : *items) {
            if (!item.is_object()) continue;
            const std::string clave = rankingClave(item);
            if (clave.empty()) continue;
            const std::optional<std::string_view> texto = tomarGuardada(clave, item);
            const std::optional<std::vector<std::uint32_t>> lugares = texto ? rankingLugaresDe(*texto) : std::nullopt;
            if (!lugares) return false;
            const auto c = item.find("clientes");
            size_t k = 0;
            if (c != item.end() && c->is_array())
                for (const Json& ref : *c) {
                    if (ref.is_object()) return false;  // a month kept compact names its buyers by place
                    if (!ref.is_number_integer() || !tabla) continue;
                    const qint64 i = ref.get<qint64>();
                    if (i < 0 || i >= qint64(tabla->size())) continue;
                    if (k >= lugares->size()) return false;
                    const std::uint32_t lugar = (*lugares)[k++];
                    if (vistos.size() != tabla->size()) vistos.assign(tabla->size(), false);
                    if (vistos[size_t(i)]) continue;  // each buyer's text made once
                    vistos[size_t(i)] = true;
                    lugarPorTexto.try_emplace((*tabla)[size_t(i)].dump(), lugar);
                }
            if (k != lugares->size()) return false;
        }
        return true;
    };

    // The month after: its buyers at the places they had, the new ones after every stored one.
    std::vector<const Json*> nuevos;
    std::vector<std::uint32_t> delMesNuevo;  // by the month's place; kRankingSinLugar until met
    const auto lugaresNuevos = [&](const Json& mesNuevo,
                                   const Json& item) -> std::optional<std::vector<std::uint32_t>> {
        std::vector<std::uint32_t> out;
        const auto c = item.find("clientes");
        if (c == item.end() || !c->is_array()) return out;
        const Json* tabla = nullptr;
        if (const auto t = mesNuevo.find("clientes"); t != mesNuevo.end() && t->is_array()) tabla = &*t;
        for (const Json& ref : *c) {
            if (ref.is_object()) return std::nullopt;
            if (!ref.is_number_integer() || !tabla) continue;
            const qint64 i = ref.get<qint64>();
            if (i < 0 || i >= qint64(tabla->size())) continue;
            if (delMesNuevo.size() != tabla->size()) delMesNuevo.assign(tabla->size(), kRankingSinLugar);
            std::uint32_t& lugar = delMesNuevo[size_t(i)];
            if (lugar == kRankingSinLugar) {
                const Json& comprador = (*tabla)[size_t(i)];
                const auto [it, nuevo] =
                    lugarPorTexto.try_emplace(comprador.dump(), std::uint32_t(crudo.clientes.size() + nuevos.size()));
                if (nuevo) nuevos.push_back(&comprador);
                lugar = it->second;
            }
            out.push_back(lugar);
        }
        return out;
    };

    // Ranked as `rankearLista` ranks the new list for the home, every other
    // month's buyers taken from the stored entries.
    std::vector<RankingNueva> entries;
    std::unordered_map<std::string, size_t> enLista;
    bool saltado = false;
    const Json cambiado = {{"anio", anio}, {"mes", mes}};
    for (const Json& m : meses) {
        const int orden = compararMeses(m, cambiado);
        if (!saltado && orden >= 0) {
            if (!saltarMesAntes()) return std::nullopt;
            saltado = true;
        }
        const Json* items = rankingItemsDe(m);
        if (!items) continue;
        for (const Json& item : *items) {
            if (!item.is_object()) continue;
            std::string clave = rankingClave(item);
            if (clave.empty()) continue;
            std::optional<std::vector<std::uint32_t>> suyos;
            std::optional<std::string_view> guardada;
            if (orden == 0) {
                suyos = lugaresNuevos(m, item);
                if (!suyos) return std::nullopt;
            } else {
                guardada = tomarGuardada(clave, item);
                if (!guardada) return std::nullopt;
            }
            auto [pos, nuevo] = enLista.try_emplace(clave, entries.size());
            if (nuevo) {
                entries.emplace_back();
                entries.back().clave = std::move(clave);
                entries.back().producto = rankingCampo(item, "producto");
                entries.back().precio = rankingCampo(item, "precio");
            }
            RankingNueva& entry = entries[pos->second];
            rankingSumarEntero(entry.cantidad, item, "cantidad");
            rankingSumarEntero(entry.subtotal, item, "subtotal");
            entry.facturas.push_back(rankingCampo(item, "factura"));
            if (suyos) {
                entry.guardados.emplace_back();
                entry.nuevos.push_back(std::move(*suyos));
            } else {
                entry.guardados.push_back(*guardada);
                entry.nuevos.emplace_back();
            }
        }
    }
    if (!saltado && !saltarMesAntes()) return std::nullopt;
    // Every stored line met again: the ranking was made from these months.
    for (const auto& [clave, g] : porClave)
        if (g.tomados != g.entrada->facturas.size()) return std::nullopt;

    // Larger "cantidad" first; equal ones in the order they were met.
    std::vector<const RankingNueva*> orden;
    orden.reserve(entries.size());
    for (const RankingNueva& e : entries) orden.push_back(&e);
    std::stable_sort(orden.begin(), orden.end(),
                     [](const RankingNueva* a, const RankingNueva* b) { return a->cantidad > b->cantidad; });

    const CompradoresGuardados compradores(crudo.clientes, nuevos);
    const auto lugaresTexto = [](const std::vector<std::uint32_t>& lugares) {
        std::string out = "[";
        for (size_t i = 0; i < lugares.size(); ++i) {
            if (i > 0) out += ',';
            out += std::to_string(lugares[i]);
        }
        return out + ']';
    };
    RankingEscrito out;
    out.top = Json::array();
    for (size_t i = 0; i < orden.size() && i < 10; ++i) {
        const RankingNueva& e = *orden[i];
        Json entry = rankingEntradaNueva(e.clave, e.producto ? *e.producto : Json(), e.precio ? *e.precio : Json());
        entry["cantidad"] = e.cantidad;
        entry["subtotal"] = e.subtotal;
        for (size_t l = 0; l < e.facturas.size(); ++l) {
            entry["facturas"].push_back(e.facturas[l] ? *e.facturas[l] : Json());
            std::optional<std::vector<std::uint32_t>> lugares =
                e.guardados[l].empty() ? e.nuevos[l] : rankingLugaresDe(e.guardados[l]);
            if (!lugares) return std::nullopt;
            Json mapas = Json::array();
            for (const std::uint32_t lugar : *lugares)
                if (lugar < compradores.size()) mapas.push_back(compradores.mapa(lugar));
            entry["clientes"].push_back(std::move(mapas));
        }
        out.top.push_back(std::move(entry));
    }
    // As `rankearCompacto(meses).dump()` writes its products, the stored
    // buyers' texts as they were.
    std::string textoProductos = "[";
    for (size_t i = 0; i < orden.size(); ++i) {
        const RankingNueva& e = *orden[i];
        if (i > 0) textoProductos += ',';
        textoProductos += "{\"idProducto\":";
        textoProductos += Json(e.clave).dump();
        textoProductos += ",\"producto\":";
        textoProductos += rankingTextoDe(e.producto);
        textoProductos += ",\"cantidad\":";
        textoProductos += std::to_string(e.cantidad);
        textoProductos += ",\"subtotal\":";
        textoProductos += std::to_string(e.subtotal);
        textoProductos += ",\"precio\":";
        textoProductos += rankingTextoDe(e.precio);
        textoProductos += ",\"facturas\":[";
        for (size_t l = 0; l < e.facturas.size(); ++l) {
            if (l > 0) textoProductos += ',';
            textoProductos += rankingTextoDe(e.facturas[l]);
        }
        textoProductos += "],\"clientes\":[";
        for (size_t l = 0; l < e.guardados.size(); ++l) {
            if (l > 0) textoProductos += ',';
            if (e.guardados[l].empty())
                textoProductos += lugaresTexto(e.nuevos[l]);
            else
                textoProductos += e.guardados[l];
        }
        textoProductos += "]}";
    }
    textoProductos += ']';
    size_t tamano = 0;
    for (const std::string_view t : crudo.clientes) tamano += t.size() + 1;
    rankingTexto(out.texto, compradores.size(), tamano + nuevos.size() * 256, textoProductos, [&](size_t i) {
        if (i < crudo.clientes.size())
            out.texto += crudo.clientes[i];
        else
            out.texto += nuevos[i - crudo.clientes.size()]->dump();
    });
    return out;
}

QCoro::Task<Json> topProductosHistoricos(std::shared_ptr<const Json> meses) {
    // The ten kept beside the ranking: what reading it whole would give.
    auto leyendoDiez = CacheService::getPrimerosProductosHistoricos();
    Json diez = co_await std::move(leyendoDiez);
    if (rankingCacheUtil(diez)) co_return diez;
    auto leyendo = CacheService::getProductosHistoricos();
    Json cache = co_await std::move(leyendo);
    if (rankingCacheUtil(cache)) {
        // Written out on a worker: the ten carry every buyer of theirs.
        auto escribiendo =
            enSegundoPlano<std::pair<Json, QByteArray>>([top = primerosDiez(std::move(cache))]() mutable {
                QByteArray texto = QByteArray::fromStdString(top.dump());
                return std::pair<Json, QByteArray>(std::move(top), std::move(texto));
            });
        std::pair<Json, QByteArray> diez = co_await std::move(escribiendo);
        auto guardandoDiez = CacheService::savePrimerosProductosHistoricos(std::move(diez.second));
        co_await std::move(guardandoDiez);
        co_return std::move(diez.first);
    }
    // None given: the list as last built, when the cache still holds it so;
    // otherwise the cache's whole list.
    std::shared_ptr<const CacheService::VentasTipadas> tipada;
    if (!meses) {
        auto leyendoTipada = CacheService::ventasTipadas();
        tipada = co_await std::move(leyendoTipada);
    }
    if (!meses && !tipada) {
        auto leyendoMeses = CacheService::ventas();
        meses = co_await std::move(leyendoMeses);
    }
    // With every buyer of every month this takes long: ranked, written out
    // and cut to ten on a worker, and freed there too.
    struct Hecho {
        Json top;
        std::string texto;
        QByteArray textoDiez;
    };
    auto rankeando = enSegundoPlano<Hecho>([meses = std::move(meses), tipada = std::move(tipada)] {
        // Stored with each buyer once; only the ten carry their buyers whole.
        static const Json kSinMeses = Json::array();
        RankingEscrito ranking =
            tipada ? rankearEscrito(tipada->ventas, tipada->clientesTexto) : rankearEscrito(meses ? *meses : kSinMeses);
        QByteArray textoDiez = QByteArray::fromStdString(ranking.top.dump());
        return Hecho{std::move(ranking.top), std::move(ranking.texto), std::move(textoDiez)};
    });
    Hecho hecho = co_await std::move(rankeando);
    auto guardando = CacheService::saveProductosHistoricosTexto(std::move(hecho.texto));
    co_await std::move(guardando);
    auto guardandoDiez = CacheService::savePrimerosProductosHistoricos(std::move(hecho.textoDiez));
    co_await std::move(guardandoDiez);
    co_return std::move(hecho.top);
}

QCoro::Task<std::optional<Json>> topCacheadoClasico() {
    auto leyendo = CacheService::getProductosHistoricos();
    Json cache = co_await std::move(leyendo);
    if (cache.is_array() && !cache.empty()) co_return primerosDiez(std::move(cache));
    co_return std::nullopt;
}

Json topDesdeMesesClasico(const Json& meses) {
    Json ranking = rankearCompacto(meses, Lector::Clasico);
    Json top = primerosDiezCompacto(ranking);
    rankingGuardarSinEsperar(std::move(ranking));  // written out on a worker
    return top;
}

QCoro::Task<Json> topProductosHistoricosClasico(Json meses) {
    auto leyendo = topCacheadoClasico();
    std::optional<Json> cacheado = co_await std::move(leyendo);
    if (cacheado) co_return std::move(*cacheado);
    co_return topDesdeMesesClasico(meses);
}

}  // namespace RankingProductos
