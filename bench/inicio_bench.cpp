// A start with a saved session, for her business after two years (20,000
// receipts of 3 lines, 1,000 products, 10,000 clients): what the program
// does from its preferences on disk to the home's ranking, with the server
// answering the current month as it stands (nothing changed).
//
// Figures that matter (one core):
//   BM_DescifrarYParsearCaches  the floor: both caches deciphered and parsed
//                               with simdjson once.
//   BM_InicioConSesion          the program's processor time (every thread)
//                               for the start: the preferences read, the
//                               month list read, the month refreshed, the
//                               ranking read. At most 5 x the floor.
//   BM_InicioMesCambiado        the same start when the server's month
//                               differs from the stored one (a receipt of
//                               today): the bytes written, at most 1.2 x
//                               that month's own stored bytes; its processor
//                               time with the home's ranking, at most 5 x
//                               the floor.
//   BM_RankingDelInicio         the home's ranking from its cache, wall
//                               time: shown within 200 ms of the home.
//   BM_ParsearRespuestas        every page of her receipts as the server
//                               answers it, parsed with simdjson once: what
//                               reading them costs at the least (a counter
//                               beside the next figure).
//   BM_SesionNueva              the program's processor time for the same
//                               sign-in: the pages read into receipts, the
//                               month list built, made JSON for the home
//                               and saved: the largest share of the whole
//                               sign-in (arranque_bench holds the whole).
//                               It moves with the host as that one does, so
//                               its target is at most 0.65 x the floor
//                               with reads from memory measured just
//                               before it in this program on the same core
//                               (bench::sueloConLecturasMs, 690-920 ms
//                               here beside her business in memory): about
//                               600 ms at the host's usual speed.
//   BM_AbrirVentasMensuales     the monthly sales list opened with the list
//                               in memory, on the window's thread: one
//                               frame, under 16 ms.
//   BM_AbrirDetalleMes          the newest month's detail opened from that
//                               list as its card opens it, to its first
//                               frame with the first page's rows, on the
//                               window's thread: under 0.053 x the
//                               machine's floor measured just before it
//                               (bench::sueloMs), 16 ms at the host's
//                               usual speed here.
//   BM_AbrirHistoricoProductos  the product history opened as the home
//                               opens it (the list in memory, the ranking
//                               stored), to its first frame with its rows,
//                               on the window's thread: under 0.053 x the
//                               floor, as above.
//   BM_PeticionesCostosDetalleMes the month with the most products opened
//                               against a server that counts its requests:
//                               the first page's costs in at most 5.
//
// Run: build-bench/bench/inicio_bench (INICIO_RECIBOS=5000 for a smaller business)

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>

#include "crypto/cache_cipher.h"
#include "models/json_fast.h"
#include "my_app.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "config/settings.h"
#include "screens/common/screen_links.h"
#include "screens/ventas/ventas_detalle_mes.h"
#include "screens/ventas/ventas_historicas_productos_screen.h"
#include "screens/ventas/ventas_mensuales_screen.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "services/ranking_productos.h"
#include "support/await.h"

#include "bench_support.h"
#include "facturas_fixture.h"

namespace {

using models::Json;

double inicioCpuProceso() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double inicioCpuHilo() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long inicioRssMb() {
    std::ifstream in("/proc/self/statm");
    long total = 0, rss = 0;
    in >> total >> rss;
    return rss * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

struct Negocio {
    QTemporaryDir dir;
    QString prefs;
    Json mesActual;  // the newest month as the server would summarise it again
};

// Her caches written once, as a previous run of the program left them.
Negocio& negocio() {
    static Negocio* n = [] {
        auto* out = new Negocio;
        out->prefs = out->dir.filePath(QStringLiteral("prefs.json"));
        AppContext& context = AppContext::instance();
        context.setSecureStore(std::make_unique<MemorySecureStore>());
        context.setPreferences(std::make_unique<Preferences>(out->prefs));
        testsupport::await(context.secureStore().write(QStringLiteral("auth_token"), QStringLiteral("jwt")));
        testsupport::await(context.secureStore().write(QStringLiteral("id_consultora"), QStringLiteral("7")));
        const int recibos = qEnvironmentVariableIntValue("INICIO_RECIBOS");
        const std::vector<Factura> facturas = bench::facturasDePrueba(bench::suNegocio(recibos > 0 ? recibos : 20000));
        VentasMensuales ventas = FacturaService::resumirVentasMensuales(facturas);
        auto json = std::make_shared<const Json>(ventas.json());
        out->mesActual = json->front();
        testsupport::await(CacheService::saveVentas(std::move(ventas), json));
        testsupport::await(RankingProductos::topProductosHistoricos(json));
        return out;
    }();
    return *n;
}

void BM_DescifrarYParsearCaches(benchmark::State& state) {
    Negocio& n = negocio();
    const Preferences prefs(n.prefs);
    const QByteArray clave = *cache_cipher::claveDe(
        *testsupport::await(AppContext::instance().secureStore().read(CacheService::kClaveCache)));
    // The month list is kept month by month, under its index.
    std::vector<QByteArray> textos;
    double ventas = 0;
    for (const QString& key : prefs.keys()) {
        if (!key.startsWith(CacheService::kVentasMensuales + u'.')) continue;
        textos.push_back(*prefs.getText(key));
        ventas += double(textos.back().size());
    }
    const QByteArray ranking = *prefs.getText(CacheService::kProductosHistoricos);
    textos.push_back(ranking);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        for (const QByteArray* texto = textos.data(); texto != textos.data() + textos.size(); ++texto) {
            const QByteArray plano = *cache_cipher::descifrarTexto(clave, *texto);
            simdjson::dom::element doc;
            if (parser.parse(plano.constData(), size_t(plano.size())).get(doc)) state.SkipWithError("no JSON");
            benchmark::DoNotOptimize(doc);
        }
    }
    state.counters["ventas_MB"] = ventas / 1e6;
    state.counters["ranking_MB"] = double(ranking.size()) / 1e6;
}
BENCHMARK(BM_DescifrarYParsearCaches)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InicioConSesion(benchmark::State& state) {
    Negocio& n = negocio();
    for (auto _ : state) {
        // A new run: nothing in memory, the preferences read from disk.
        CacheService::soltarVentasEnMemoria();
        const double antes = inicioCpuProceso();
        AppContext::instance().setPreferences(std::make_unique<Preferences>(n.prefs));
        std::shared_ptr<const Json> meses = testsupport::await(CacheService::ventas());
        testsupport::await(CacheService::updateVentasMes(n.mesActual));
        Json top = testsupport::await(RankingProductos::topProductosHistoricos(meses));
        if (top.size() != 10) state.SkipWithError("no ranking");
        state.SetIterationTime(inicioCpuProceso() - antes);
    }
    state.counters["rss_MB"] = double(inicioRssMb());
    state.SetLabel("target <= 5 x BM_DescifrarYParsearCaches/iterations:3");
}
BENCHMARK(BM_InicioConSesion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Bytes this process has written to files so far.
double inicioBytesEscritos() {
    std::ifstream in("/proc/self/io");
    std::string nombre;
    double valor = 0;
    while (in >> nombre >> valor)
        if (nombre == "wchar:") return valor;
    return 0;
}

void BM_InicioMesCambiado(benchmark::State& state) {
    Negocio& n = negocio();
    double escritos = 0, mes = 0;
    int vuelta = 0;
    for (auto _ : state) {
        CacheService::soltarVentasEnMemoria();
        Json cambiado = n.mesActual;
        cambiado["total"] = cambiado["total"].get<qint64>() + 1000 + ++vuelta;  // one more receipt of today
        const double antes = inicioCpuProceso();
        AppContext::instance().setPreferences(std::make_unique<Preferences>(n.prefs));
        {
            std::shared_ptr<const Json> leidos = testsupport::await(CacheService::ventas());
            (void)leidos;  // the start lets go of it before the month is refreshed
        }
        const double bytesAntes = inicioBytesEscritos();
        testsupport::await(CacheService::updateVentasMes(cambiado));
        escritos = inicioBytesEscritos() - bytesAntes;
        std::shared_ptr<const Json> meses = testsupport::await(CacheService::ventas());
        Json top = testsupport::await(RankingProductos::topProductosHistoricos(meses));
        if (top.size() != 10) state.SkipWithError("no ranking");
        state.SetIterationTime(inicioCpuProceso() - antes);
        const QString clave = CacheService::kVentasMensuales + QStringLiteral(".%1-%2")
                                                                   .arg(cambiado["anio"].get<int>())
                                                                   .arg(cambiado["mes"].get<int>(), 2, 10, QChar(u'0'));
        mes = double(AppContext::instance().preferences().getText(clave).value_or(QByteArray()).size());
    }
    state.counters["escritos_MB"] = escritos / 1e6;
    state.counters["mes_MB"] = mes / 1e6;
    state.SetLabel("target counter escritos_MB <= 1.2 x mes_MB");
}
BENCHMARK(BM_InicioMesCambiado)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_InicioMesCambiadoCpu(benchmark::State& state) {
    // The same start's processor time, against the floor.
    Negocio& n = negocio();
    int vuelta = 0;
    for (auto _ : state) {
        CacheService::soltarVentasEnMemoria();
        Json cambiado = n.mesActual;
        cambiado["total"] = cambiado["total"].get<qint64>() + 5000 + ++vuelta;
        const double antes = inicioCpuProceso();
        AppContext::instance().setPreferences(std::make_unique<Preferences>(n.prefs));
        testsupport::await(CacheService::ventas());
        testsupport::await(CacheService::updateVentasMes(cambiado));
        std::shared_ptr<const Json> meses = testsupport::await(CacheService::ventas());
        Json top = testsupport::await(RankingProductos::topProductosHistoricos(meses));
        if (top.size() != 10) state.SkipWithError("no ranking");
        state.SetIterationTime(inicioCpuProceso() - antes);
    }
    state.SetLabel("target <= 5 x BM_DescifrarYParsearCaches/iterations:3");
}
BENCHMARK(BM_InicioMesCambiadoCpu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_RankingDelInicio(benchmark::State& state) {
    Negocio& n = negocio();
    AppContext::instance().setPreferences(std::make_unique<Preferences>(n.prefs));
    std::shared_ptr<const Json> meses = testsupport::await(CacheService::ventas());
    for (auto _ : state) {
        Json top = testsupport::await(RankingProductos::topProductosHistoricos(meses));
        benchmark::DoNotOptimize(top);
    }
    state.SetLabel("target < 200 ms");
}
BENCHMARK(BM_RankingDelInicio)->Unit(benchmark::kMillisecond)->Iterations(3);

// Her receipts as the server's pages answer them.
const std::vector<std::string>& paginas() {
    static const std::vector<std::string> out = [] {
        const int recibos = qEnvironmentVariableIntValue("INICIO_RECIBOS");
        const std::vector<Factura> facturas = bench::facturasDePrueba(bench::suNegocio(recibos > 0 ? recibos : 20000));
        std::vector<std::string> pages;
        for (size_t i = 0; i < facturas.size(); i += size_t(FacturaService::kPaginaFacturas)) {
            Json page = Json::array();
            for (size_t j = i; j < std::min(facturas.size(), i + size_t(FacturaService::kPaginaFacturas)); ++j)
                page.push_back(facturas[j].toJson());
            pages.push_back(page.dump());
        }
        return pages;
    }();
    return out;
}

void BM_ParsearRespuestas(benchmark::State& state) {
    const std::vector<std::string>& pages = paginas();
    simdjson::dom::parser parser;
    double bytes = 0;
    for (auto _ : state) {
        for (const std::string& page : pages) {
            simdjson::dom::element doc;
            if (parser.parse(page).get(doc)) state.SkipWithError("no JSON");
            benchmark::DoNotOptimize(doc);
        }
    }
    for (const std::string& page : pages) bytes += double(page.size());
    state.counters["respuestas_MB"] = bytes / 1e6;
}
BENCHMARK(BM_ParsearRespuestas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SesionNueva(benchmark::State& state) {
    Negocio& n = negocio();
    const std::vector<std::string>& pages = paginas();
    state.counters["suelo_ms"] = bench::sueloConLecturasMs();
    for (auto _ : state) {
        AppContext::instance().preferences().remove(CacheService::kVentasMensuales);
        const double antes = inicioCpuProceso();
        std::vector<Factura> facturas;
        for (const std::string& page : pages) {
            std::optional<std::vector<Factura>> leidas = models::readRecordList<Factura>(page);
            facturas.insert(facturas.end(), std::make_move_iterator(leidas->begin()),
                            std::make_move_iterator(leidas->end()));
        }
        VentasMensuales ventas = FacturaService::resumirVentasMensuales(facturas);
        facturas = {};
        auto [json, lista] = testsupport::await(FacturaService::enJson(std::move(ventas)));
        testsupport::await(CacheService::saveVentas(std::move(lista), json));
        state.SetIterationTime(inicioCpuProceso() - antes);
    }
    (void)n;
    state.SetLabel("target <= 0.65 x suelo");
}
BENCHMARK(BM_SesionNueva)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_AbrirVentasMensuales(benchmark::State& state) {
    Negocio& n = negocio();
    AppContext::instance().setPreferences(std::make_unique<Preferences>(n.prefs));
    testsupport::await(CacheService::ventas());  // kept parsed since the home read it
    for (auto _ : state) {
        const double antes = inicioCpuHilo();
        auto screen = std::make_unique<VentasMensualesScreen>();
        screen->resize(1280, 720);
        testsupport::await(screen->cargarDatos());
        if (screen->ventas().empty()) state.SkipWithError("no months");
        state.SetIterationTime(inicioCpuHilo() - antes);
    }
    state.counters["rss_MB"] = double(inicioRssMb());
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_AbrirVentasMensuales)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The screens as the program draws them: its locale, fonts and style sheet
// (the style sheet's polish is a good part of a new screen's time). The
// figures before these run without them.
void inicioComoElPrograma() {
    static const bool hecho = [] {
        MyApp::applyLocaleAndTheme();
        return true;
    }();
    (void)hecho;
}

// The backend at a port nobody listens on: what the screens ask for (the
// items' cost links) is refused at once, with no server's time in the
// figures and the same rows every run ("Sin costos registrados").
void inicioSinServidor() {
    static const bool hecho = [] {
        QTcpServer libre;
        libre.listen(QHostAddress::LocalHost, 0);
        const quint16 puerto = libre.serverPort();
        libre.close();
        Settings s = Settings::defaults();
        s.backendUrl = QStringLiteral("http://127.0.0.1:%1").arg(puerto);
        s.gatewayBaseUrl = s.backendUrl + QStringLiteral("/gateway");
        s.middlewareUrl = s.backendUrl;
        Settings::setInstance(s);
        return true;
    }();
    (void)hecho;
}

// Events (and the workers' answers) until `listo`, asleep between them: the
// thread's CPU time is its own work, not the wait.
template <typename F>
bool inicioEsperar(F listo, int ms = 60000) {
    bool vencido = false;
    QTimer plazo;
    plazo.setSingleShot(true);
    QObject::connect(&plazo, &QTimer::timeout, [&] { vencido = true; });
    plazo.start(ms);
    while (!listo() && !vencido) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return listo();
}

// What the screen left running (a load of the month's other items, a
// deletion) ends before the next measure.
void inicioAsentar() {
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < 150) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// A screen just made, sized as her window and left to load, then drawn: the
// window thread's time since `antes` is the iteration's. None when it is
// not the screen expected.
template <typename Pantalla, typename Cargando>
Pantalla* inicioPrimerCuadro(benchmark::State& state, QWidget* creada, double antes, Cargando cargando) {
    auto* pantalla = qobject_cast<Pantalla*>(creada);
    if (!pantalla) {
        state.SkipWithError("not the screen expected");
        return nullptr;
    }
    pantalla->resize(1280, 720);
    if (!inicioEsperar([&] { return !cargando(pantalla); })) state.SkipWithError("still loading");
    const QPixmap cuadro = pantalla->grab();
    state.SetIterationTime(inicioCpuHilo() - antes);
    return pantalla;
}

void BM_AbrirDetalleMes(benchmark::State& state) {
    Negocio& n = negocio();
    inicioSinServidor();
    inicioComoElPrograma();
    AppContext::instance().setPreferences(std::make_unique<Preferences>(n.prefs));
    testsupport::await(CacheService::ventas());  // kept parsed since the home read it
    double items = 0;
    bench::medirSuelo(state);
    for (auto _ : state) {
        // The list she opens it from, already shown (its own figure above).
        auto lista = std::make_unique<VentasMensualesScreen>();
        lista->resize(1280, 720);
        testsupport::await(lista->cargarDatos());
        const std::vector<const Json*> meses = lista->getVentasFiltradas();
        if (meses.empty()) {
            state.SkipWithError("no months");
            break;
        }
        const Json& venta = *meses.front();
        lista->grab();  // drawn, as she sees it before she taps
        inicioAsentar();
        const double antes = inicioCpuHilo();
        // As the card's products tile opens it.
        std::unique_ptr<QWidget> pantalla(ScreenLinks::ventasDetalleMes().create(
            venta["mes"].get<int>(), venta["anio"].get<int>(), lista->itemsDe(venta), std::nullopt));
        auto* detalle = inicioPrimerCuadro<VentasDetalleMesScreen>(
            state, pantalla.get(), antes, [](VentasDetalleMesScreen* s) { return s->cargandoCostos(); });
        if (!detalle) break;
        if (detalle->textosVisibles().isEmpty()) state.SkipWithError("no rows");
        items = double(detalle->items()->size());
        pantalla.reset();
        lista.reset();
        inicioAsentar();
    }
    state.counters["items"] = items;
    state.SetLabel("target < 0.053 x suelo");
}
BENCHMARK(BM_AbrirDetalleMes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_AbrirHistoricoProductos(benchmark::State& state) {
    Negocio& n = negocio();
    inicioSinServidor();
    inicioComoElPrograma();
    AppContext::instance().setPreferences(std::make_unique<Preferences>(n.prefs));
    std::shared_ptr<const Json> meses = testsupport::await(CacheService::ventas());
    // Her ranking as the start left it.
    testsupport::await(RankingProductos::topProductosHistoricos(meses));
    double filas = 0;
    bench::medirSuelo(state);
    for (auto _ : state) {
        const double antes = inicioCpuHilo();
        std::unique_ptr<QWidget> pantalla(ScreenLinks::ventasHistoricasProductos().create(meses));
        auto* historico = inicioPrimerCuadro<VentasHistoricasProductosScreen>(
            state, pantalla.get(), antes, [](VentasHistoricasProductosScreen* s) { return s->isLoading(); });
        if (!historico) break;
        if (historico->cargaFallida() || historico->productos().empty()) state.SkipWithError("no rows");
        filas = double(historico->productos().size());
        pantalla.reset();
        inicioAsentar();
    }
    state.counters["productos"] = filas;
    state.SetLabel("target < 0.053 x suelo");
}
BENCHMARK(BM_AbrirHistoricoProductos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A backend that answers every cost look-up with no links and counts them.
struct ServidorDeCostos {
    httplib::Server http;
    std::thread hilo;
    std::atomic<int> peticiones{0};
    int puerto = 0;

    ServidorDeCostos() {
        http.Get("/item-costos", [this](const httplib::Request&, httplib::Response& res) {
            ++peticiones;
            res.set_content("[]", "application/json");
        });
        puerto = http.bind_to_any_port("127.0.0.1");
        hilo = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ServidorDeCostos() {
        http.stop();
        hilo.join();
    }
};

void BM_PeticionesCostosDetalleMes(benchmark::State& state) {
    Negocio& n = negocio();
    inicioComoElPrograma();
    AppContext::instance().setPreferences(std::make_unique<Preferences>(n.prefs));
    testsupport::await(CacheService::ventas());
    ServidorDeCostos servidor;
    const Settings antes = Settings::instance();
    Settings s = antes;
    s.backendUrl = QStringLiteral("http://127.0.0.1:%1").arg(servidor.puerto);
    Settings::setInstance(s);
    double pagina = 0, todas = 0, items = 0;
    for (auto _ : state) {
        auto lista = std::make_unique<VentasMensualesScreen>();
        testsupport::await(lista->cargarDatos());
        const std::vector<const Json*> meses = lista->getVentasFiltradas();
        const auto mayor = std::max_element(meses.begin(), meses.end(), [&](const Json* a, const Json* b) {
            return lista->itemsDe(*a)->size() < lista->itemsDe(*b)->size();
        });
        if (mayor == meses.end()) {
            state.SkipWithError("no months");
            break;
        }
        const Json& venta = **mayor;
        servidor.peticiones = 0;
        std::unique_ptr<QWidget> pantalla(ScreenLinks::ventasDetalleMes().create(
            venta["mes"].get<int>(), venta["anio"].get<int>(), lista->itemsDe(venta), std::nullopt));
        auto* detalle = qobject_cast<VentasDetalleMesScreen*>(pantalla.get());
        if (!detalle) {
            state.SkipWithError("not the screen expected");
            break;
        }
        detalle->resize(1280, 720);
        if (!inicioEsperar([&] { return !detalle->cargandoCostos(); })) state.SkipWithError("first page not in");
        pagina = servidor.peticiones;
        // The rest of the month, until no request comes for a while.
        for (int visto = -1; visto != servidor.peticiones;) {
            visto = servidor.peticiones;
            inicioAsentar();
        }
        todas = servidor.peticiones;
        items = double(detalle->items()->size());
        pantalla.reset();
        lista.reset();
        inicioAsentar();
        state.SetIterationTime(pagina / 1e3);  // the figure is the count, shown as ms
    }
    Settings::setInstance(antes);
    state.counters["pagina"] = pagina;
    state.counters["limite"] = 5;
    state.counters["todas"] = todas;
    state.counters["items"] = items;
    state.SetLabel("target counter pagina <= 1 x limite");
}
BENCHMARK(BM_PeticionesCostosDetalleMes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runBenchmarks<QApplication>(argc, argv);
}
