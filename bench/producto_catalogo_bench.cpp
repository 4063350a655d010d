// Reading the whole catalogue of available products.
//
// BM_CatalogoCompleto is the figure that matters: 1,000 available products
// read from the in-process stand-in with getAllProductosDisponibles (four
// full pages of 250 and the empty page that ends the loop) into Producto
// records, then the country price rule over every one of them.
//
// The other two split it: BM_SoloPeticiones sends the same five requests
// and keeps the bodies without reading them (the stand-in's work, loopback
// HTTP and Qt's network stack); BM_LecturaYRegla reads the four page bodies
// already received into records and applies the rule (the program's own
// work). Target: the second at most half the first.
//
// Run: <build>/bench/producto_catalogo_bench (single-threaded).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/dev_server.h"
#include "models/json_fast.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/producto_service.h"
#include "support/await.h"

#include "bench_support.h"

namespace {

using json = nlohmann::ordered_json;

constexpr int kProductos = 1000;
constexpr int kPagina = 250;

using testsupport::await;

struct Stand {
    devserver::DevServer server{[] {
        devserver::Options o;
        o.port = 0;
        return o;
    }()};
    QString base;
    QString token;

    Stand() {
        server.start();
        base = QString::fromStdString(server.baseUrl());
        json categorias = json::array();
        for (int c = 1; c <= 8; ++c) categorias.push_back({{"id", c}, {"nombre", "Categoría " + std::to_string(c)}});
        json productos = json::array();
        for (int i = 0; i < kProductos; ++i) {
            const long precio = 15000 + (i * 37) % 90000;
            productos.push_back({{"nombre", "Producto de catálogo " + std::to_string(100000 + i)},
                                 {"descripcion", "Descripción del producto con su uso y sus ingredientes principales."},
                                 {"precio", precio},
                                 {"mxn", i % 9 ? json(precio / 200) : json(nullptr)},
                                 {"pen", i % 5 ? json(precio / 1000) : json(nullptr)},
                                 {"foto", ""},
                                 {"esLanzamiento", i % 20 == 0},
                                 {"disponible", true},
                                 {"codigo", 20000 + i},
                                 {"puntos", precio / 1000},
                                 {"categoria", 1 + i % 8}});
        }
        server.seed({{"categorias", categorias}, {"productos", productos}});
        const json users =
            server.seed({{"users", json::array({{{"email", "bench@example.com"}, {"password", "Secreta123"}}})}});
        token = QString::fromStdString(server.tokenFor(users["users"][0]["id"].get<long long>()));
    }
};

Stand& stand() {
    static Stand s;
    return s;
}

int conPrecio(const std::vector<Producto>& productos, const QString& pais) {
    int n = 0;
    for (const Producto& p : productos) n += productoTienePrecioRegionalParaPais(p, pais) ? 1 : 0;
    return n;
}

QUrl pageUrl(int page) {
    Query q;
    q.add(QStringLiteral("disponible"), QStringLiteral("true"));
    q.add(QStringLiteral("_start"), qint64(kPagina) * (page - 1));
    q.add(QStringLiteral("_limit"), kPagina);
    q.add(QStringLiteral("_sort"), QStringLiteral("nombre:ASC"));
    return buildUrl(stand().base, QStringLiteral("/productos"), q);
}

void BM_CatalogoCompleto(benchmark::State& state) {
    ProductoService service(stand().base);
    for (auto _ : state) {
        const std::vector<Producto> all =
            await(service.getAllProductosDisponibles(stand().token, QStringLiteral("CO")));
        benchmark::DoNotOptimize(conPrecio(all, QStringLiteral("CO")));
        if (all.empty()) state.SkipWithError("catálogo vacío");
    }
}
BENCHMARK(BM_CatalogoCompleto)->Unit(benchmark::kMillisecond);

QCoro::Task<std::vector<QByteArray>> pageBodies() {
    std::vector<QByteArray> bodies;
    for (int page = 1;; ++page) {
        const HttpResponse r = co_await Http::get(pageUrl(page), Http::jsonAuthHeaders(stand().token));
        if (r.body.size() <= 2) break;  // "[]"
        bodies.push_back(r.body);
    }
    co_return bodies;
}

void BM_SoloPeticiones(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(await(pageBodies()));
}
BENCHMARK(BM_SoloPeticiones)->Unit(benchmark::kMillisecond);

void BM_LecturaYRegla(benchmark::State& state) {
    const std::vector<QByteArray> bodies = await(pageBodies());
    for (auto _ : state) {
        std::vector<Producto> all;
        all.reserve(kProductos);
        for (const QByteArray& body : bodies) {
            // As the service reads a page (services/http/record_list.h).
            std::optional<std::vector<Producto>> page =
                models::readRecordList<Producto>(std::string_view(body.constData(), size_t(body.size())));
            if (page) all.insert(all.end(), page->begin(), page->end());
        }
        benchmark::DoNotOptimize(conPrecio(all, QStringLiteral("CO")));
    }
    state.SetLabel("target <= 0.5 x BM_SoloPeticiones");
}
BENCHMARK(BM_LecturaYRegla)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
