/*
 * Reads the product catalogue over HTTP and writes one country's price. Lists are checked for a
 * refusal first and then turned into products on a worker. The server does the paging except in a
 * search by name, which fetches all the products of the other filters and cuts the page here.
 * Single-product reads share one JSON fetch, whose caller decides whether a 404 is an error. The
 * base address is copied before a request suspends the coroutine, so no operation reads the
 * service object after that point.
 */
#include "services/producto_service.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "config/settings.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/error_readers.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/record_list.h"
#include "services/http/service_exception.h"
#include "utils/busqueda.h"
#include "utils/pais.h"
#include "utils/segundo_plano.h"

namespace {

using json = nlohmann::ordered_json;

// A product list read on a worker: a catalogue page is large, and the home
// asks for its products while it paints its first frame.
QCoro::Task<std::vector<Producto>> readProductos(HttpResponse response) {
    // The response is moved into the lambda, so the worker owns what it reads and needs nothing
    // from this frame.
    return enSegundoPlano<std::vector<Producto>>([response = std::move(response)] {
        return Api::recordListOf<Producto>(response, QStringLiteral("productos"));
    });
}

// A product list's answer read, or its refusal with the status and the
// start of the body.
QCoro::Task<std::vector<Producto>> productosDe(HttpResponse response) {
    // Must run before the response is moved away below; a refusal throws here and no worker is
    // started.
    Api::expect(response, QStringLiteral("Error al cargar los productos "), Api::Failure::StatusAndStart);
    auto leyendo = readProductos(std::move(response));
    co_return co_await std::move(leyendo);
}

// The parameters are taken by value because the coroutine goes on after the caller's expression
// has ended, when references to temporaries would dangle.
QCoro::Task<std::vector<Producto>> pagina(QString base, QString token, int pageSize, int page,
                                          std::optional<QString> pais, std::optional<QString> categoriaId,
                                          std::optional<QString> nombre, std::optional<QString> subcategoriaId) {
    // The server's "contains" minds accents: a name is searched here, over
    // every product of the other filters, as every search is.
    const bool buscando = nombre && !nombre->isEmpty();
    Query q;
    q.add(QStringLiteral("disponible"), QStringLiteral("true"));
    if (!buscando) {
        // Pages count from 1: page 3 with 250 per page starts at 500. The cast comes first so that
        // the product is computed in 64 bits.
        q.add(QStringLiteral("_start"), qint64(pageSize) * (page - 1));
        q.add(QStringLiteral("_limit"), pageSize);
    }
    q.add(QStringLiteral("_sort"), QStringLiteral("nombre:ASC,id:ASC"));  // id: names can tie across pages
    if (categoriaId && !categoriaId->isEmpty()) q.add(QStringLiteral("categoria"), *categoriaId);
    if (subcategoriaId && !subcategoriaId->isEmpty()) q.add(QStringLiteral("subcategoria"), *subcategoriaId);
    // Exactly "MX" or "PE": only products with a price there.
    if (const Pais* regional = Pais::buscar(pais ? *pais : QString()); regional && !regional->esPrecioNormal())
        q.add(QString::fromLatin1(regional->clavePrecio) + QStringLiteral("_null"), QStringLiteral("false"));
    if (buscando) {
        // The availability, category and country filters are still in the query, so the search
        // runs only within them.
        const HttpResponse todas =
            co_await Http::getAllPages(base, QStringLiteral("/productos"), q, Http::jsonAuthHeaders(token));
        auto leyendo = productosDe(todas);
        std::vector<Producto> productos = co_await std::move(leyendo);
        const auto nombreProducto = [](const Producto& p) { return p.nombre.value_or(QString()); };
        // Cuts the requested page out of the matches, so the caller uses `page` and `pageSize` the
        // same way whether or not a name was given.
        co_return Busqueda::pagina(std::move(productos), *nombre, nombreProducto, page, pageSize);
    }
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/productos"), q), Http::jsonAuthHeaders(token));
    auto leyendo = productosDe(response);
    co_return co_await std::move(leyendo);
}

// An empty `failure` makes a 404 come back as null JSON; with a text, a 404 throws that text like
// other refusals.
QCoro::Task<json> leerProducto(QString base, QString token, QString id, QString failure) {
    // The id is percent-encoded, so a "/" or "?" in it stays inside the one path segment.
    const HttpResponse response = co_await Http::get(
        buildUrl(base, QStringLiteral("/productos/") + QString::fromLatin1(QUrl::toPercentEncoding(id))),
        Http::jsonAuthHeaders(token));
    // Without a text of the caller's, a missing product is no product.
    if (failure.isEmpty() && Api::accepted(response, {404})) co_return json();
    Api::expectWithText(response, failure.isEmpty() ? QStringLiteral("Error al buscar el producto por id") : failure);
    co_return response.json();
}

// Keeps the order of the input. A product without the launch flag counts as not being one.
std::vector<Producto> lanzamientosConPrecio(const std::vector<Producto>& productos, const QString& pais) {
    std::vector<Producto> out;
    for (const Producto& p : productos)
        if (p.esLanzamiento.value_or(false) && productoTienePrecioRegionalParaPais(p, pais)) out.push_back(p);
    return out;
}

// {"nombre": "Labiales"} gives "Labiales"; an absent key, null, 7 or {} gives nothing. Other
// shapes, such as a bare string, throw, so an unexpected answer is not mistaken for a product
// without a category.
std::optional<QString> nombreDe(const json& product, const char* key) {
    const auto it = product.find(key);
    if (it == product.end() || it->is_null()) return std::nullopt;
    // A bare id or {} (a deleted category) carries no name.
    if (it->is_number_integer()) return std::nullopt;
    if (!it->is_object()) throw FormatException(QStringLiteral("Forma de categoría inesperada"));
    const auto nombre = it->find("nombre");
    if (nombre == it->end() || nombre->is_null()) return std::nullopt;
    if (!nombre->is_string()) throw FormatException(QStringLiteral("El nombre de la categoría no es texto"));
    return QString::fromStdString(nombre->get<std::string>());
}

}  // namespace

bool productoTienePrecioRegionalParaPais(const Producto& producto, const QString& pais) {
    // The code is upper-cased here, so "mx" counts as Mexico, whereas the server filter in
    // `pagina` needs the exact "MX".
    const std::optional<double>& precio = Pais::de(pais.toUpper()).precioDe(producto);
    return precio && !std::isnan(*precio) && *precio > 0;
}

// The address is copied once, so a later change of the setting does not reach a service that
// already exists.
ProductoService::ProductoService() : m_baseUrl(Settings::instance().backendUrl) {}
ProductoService::ProductoService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<std::vector<Producto>> ProductoService::getProductos(QString token, int pageSize, int page,
                                                                 std::optional<QString> pais,
                                                                 std::optional<QString> categoriaId,
                                                                 std::optional<QString> nombre,
                                                                 std::optional<QString> subcategoriaId) {
    // Not a coroutine itself: it hands on the task of `pagina`, which holds its own copy of the
    // address.
    return pagina(m_baseUrl, std::move(token), pageSize, page, std::move(pais), std::move(categoriaId),
                  std::move(nombre), std::move(subcategoriaId));
}

QCoro::Task<std::vector<Producto>> ProductoService::getAllProductosDisponibles(QString token,
                                                                               std::optional<QString> pais) {
    const QString base = m_baseUrl;
    const std::optional<QString> none;
    std::vector<Producto> all;
    // Ends at an empty page or at one with fewer than 250 products. With 510 products the third
    // page brings 10 and is the last; with exactly 500 a third, empty page is needed to learn that
    // there are no more.
    for (int page = 1;; ++page) {
        // Tasks are made outside the co_await: g++ 12 destroys a coroutine's
        // argument copies twice when the call sits inside it.
        QCoro::Task<std::vector<Producto>> next = pagina(base, token, kPaginaCompleta, page, pais, none, none, none);
        std::vector<Producto> chunk = co_await std::move(next);
        if (chunk.empty()) break;
        const bool full = chunk.size() >= static_cast<size_t>(kPaginaCompleta);
        std::move(chunk.begin(), chunk.end(), std::back_inserter(all));
        if (!full) break;
    }
    co_return all;
}

// Asks for the products marked as launches and applies the country's price test here, since this
// query carries no price filter. Only when none passes does it look through the first available
// products instead.
QCoro::Task<std::vector<Producto>> ProductoService::getLanzamientos(QString token, std::optional<QString> pais) {
    const QString base = m_baseUrl;
    const QString code = pais.value_or(QString());
    Query q;
    q.add(QStringLiteral("esLanzamiento"), QStringLiteral("true"));
    const HttpResponse response =
        co_await Http::getAllPages(base, QStringLiteral("/productos"), q, Http::jsonAuthHeaders(token));
    Api::expect(response, QStringLiteral("Error al cargar lanzamientos "), Api::Failure::StatusAndStart);
    auto leyendo = readProductos(response);
    const std::vector<Producto> todos = co_await std::move(leyendo);
    std::vector<Producto> found = lanzamientosConPrecio(todos, code);
    // The fallback sees only the first 100 available products by name, so a launch further down
    // the catalogue is not found this way.
    if (found.empty()) {
        const std::optional<QString> none;
        QCoro::Task<std::vector<Producto>> page = pagina(base, token, 100, 1, pais, none, none, none);
        const std::vector<Producto> first = co_await std::move(page);
        found = lanzamientosConPrecio(first, code);
        // Plain character-code order: upper case before lower case.
        std::stable_sort(found.begin(), found.end(), [](const Producto& a, const Producto& b) {
            // A product without a name compares as empty text and comes first; "Zeta" comes before
            // "alfa".
            return a.nombre.value_or(QString()).compare(b.nombre.value_or(QString()), Qt::CaseSensitive) < 0;
        });
    }
    // Cut after the sort, so the fallback keeps the first 60 in name order, while launches from
    // the first request keep the order they arrived in.
    if (found.size() > static_cast<size_t>(kMaxLanzamientos)) found.resize(kMaxLanzamientos);
    co_return found;
}

QCoro::Task<std::optional<Producto>> ProductoService::getProductoById(QString token, QString id) {
    // The empty text asks leerProducto to answer a 404 with null, which becomes "no product"
    // below.
    QCoro::Task<json> lectura = leerProducto(m_baseUrl, std::move(token), std::move(id), QString());
    const json body = co_await std::move(lectura);
    if (body.is_null()) co_return std::nullopt;
    co_return Producto::fromJson(body);
}

QCoro::Task<std::optional<Producto>> ProductoService::getProductoById(QString token, qint64 id) {
    return getProductoById(std::move(token), QString::number(id));
}

QCoro::Task<std::vector<Producto>> ProductoService::getProductosByIds(QString token, std::vector<qint64> ids) {
    // Without this return the query would carry no id filter at all.
    if (ids.empty()) co_return {};
    const QString base = m_baseUrl;
    Query q;
    // Each id adds its own parameter: 4 and 9 give id_in=4 and id_in=9, with a _limit of 2.
    for (qint64 id : ids) q.add(QStringLiteral("id_in"), id);
    // Sized to the list, so that a default page length does not cut the answer short. A repeated
    // id only makes the limit larger than needed.
    q.add(QStringLiteral("_limit"), qint64(ids.size()));
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/productos"), q), Http::jsonAuthHeaders(token));
    auto leyendo = productosDe(response);
    co_return co_await std::move(leyendo);
}

QCoro::Task<ProductoService::NombresCategoria> ProductoService::getCategoriaYSubcategoriaNombres(QString token,
                                                                                                 qint64 id) {
    // Passing a text makes a missing product throw here, unlike in getProductoById.
    QCoro::Task<json> lectura = leerProducto(m_baseUrl, std::move(token), QString::number(id),
                                             QStringLiteral("Error al obtener categoría y subcategoría"));
    const json body = co_await std::move(lectura);
    // find() on JSON that is not an object just answers end(), so without this check a list would
    // pass for a product without names.
    if (!body.is_object()) throw FormatException(QStringLiteral("Se esperaba un producto"));
    NombresCategoria out;
    out.categoria = nombreDe(body, "categoria");
    out.subcategoria = nombreDe(body, "subcategoria");
    co_return out;
}

QCoro::Task<ServiceResultOf<Producto>> ProductoService::actualizarProductoPrecioPorPais(QString token, qint64 id,
                                                                                        QString pais, double precio) {
    const QString base = m_baseUrl;
    json body;
    // Only the price key of that country is sent: 12.5 for "pe" gives {"pen": 12.5}, and the other
    // prices are not part of the request.
    body[Pais::de(pais.toUpper()).clavePrecio] = precio;
    QString failure;
    try {
        const HttpResponse response =
            co_await Http::putJson(buildUrl(base, QStringLiteral("/productos/") + QString::number(id)),
                                   Http::jsonAuthHeaders(token), std::move(body));
        if (Api::accepted(response)) co_return ServiceResultOf<Producto>::ok(Producto::fromJson(response.json()));
        // The catalogue is the maker's: a backend that does not grant her
        // this one write answers 403.
        if (response.status == 403)
            co_return ServiceResultOf<Producto>::fail(
                QStringLiteral("FORBIDDEN"),
                QStringLiteral("el servidor no permite a tu cuenta cambiar precios del catálogo"));
        // Empty text is not valid JSON and would throw when parsed; the empty object stands in for
        // it and lets the message with the status through.
        const json error = response.body.trimmed().isEmpty() ? json::object() : response.json();
        QString message =
            QStringLiteral("Error al actualizar precio (") + QString::number(response.status) + QStringLiteral(")");
        // The server's own "message" replaces the general text when it is present and not null.
        if (error.is_object()) {
            const auto it = error.find("message");
            if (it != error.end() && !it->is_null()) message = ErrorReaders::scalarText(*it);
        }
        // The first argument stays empty here and in the last return, so a caller can tell the 403
        // above by its "FORBIDDEN".
        co_return ServiceResultOf<Producto>::fail(QString(), message);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // Reached only after an exception, because each path through the try block ends in its own
    // co_return.
    co_return ServiceResultOf<Producto>::fail(QString(), failure);
}
