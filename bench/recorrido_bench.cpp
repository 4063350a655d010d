// Her working day as memory sees it: the program signed in against the
// stand-in (a process of its own, seeded with her business), then a tour of
// every screen again and again: the home, the receipts and one receipt, the
// catalogue, the orders, the monthly sales and a month's detail, the
// receivables and the pending instalments, the companies, the clients and
// one client, the prospects, the profile, the settings, the tasks and the
// product history. Each screen is opened as she opens it
// (the drawer, the home's buttons, a row of a list), left to load, and
// closed with the back action.
//
// Figure (one core):
//   BM_CrecimientoPorVuelta   the bytes in use (malloc's, after handing
//                             back what is free) that one tour leaves
//                             behind, over 20 tours in a row: at most
//                             16 kB. A day is some 220 tours. The bytes in
//                             use at one moment swing by tens of kB with
//                             what is in flight, so the growth is taken
//                             over many tours, in one repetition whatever
//                             the run asks for. Beside it, the second
//                             half's own figure (segunda_mitad_kB): a
//                             cache still filling makes the first half
//                             grow more.
//
// Run: build-bench/bench/recorrido_bench (RECORRIDO_RECIBOS, 3000 receipts by
// default; RECORRIDO_VUELTAS, the measured tours, 20, some 200 s;
// RECORRIDO_DETALLE=1 prints what each screen left behind, bytes and objects,
// to find which one keeps something; RECORRIDO_DEVSERVER names the
// stand-in's program when it is not beside this one). Three tours that are
// not measured come first (first-use caches, fonts, styles).

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmapCache>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "config/settings.h"
#include "main.h"
#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "screens/auth/login_screen.h"
#include "screens/home/home_screen.h"
#include "screens/ventas/ventas_mensuales_screen.h"
#include "services/http/http_client.h"
#include "shell/custom_home.h"
#include "utils/segundo_plano.h"
#include "support/await.h"
#include "widgets/drawer_widget.h"
#include "widgets/form_field.h"
#include "widgets/spinner.h"

#include "bench_support.h"
#include "stand_in.h"

namespace {

constexpr const char* kCorreo = "demo@valdora.test";
constexpr const char* kClave = "Recorrido-secret1";
constexpr double kLimiteKb = 16;

int entero(const char* variable, int porDefecto) {
    const int dado = qEnvironmentVariableIntValue(variable);
    return dado > 0 ? dado : porDefecto;
}

using bench::esperar;

void dejarCorrer(int ms) {
    esperar([] { return false; }, ms);
}

// Nothing under way: no request waiting for its answer, no worker busy and
// no spinner shown, for a while on end.
bool quieto(QWidget* ventana) {
    for (QNetworkReply* reply : Http::network().findChildren<QNetworkReply*>())
        if (reply->isRunning()) return false;
    if (QThreadPool::globalInstance()->activeThreadCount() > 0 || trabajadores().activeThreadCount() > 0) return false;
    for (Spinner* spinner : ventana->findChildren<Spinner*>())
        if (spinner->isVisible()) return false;
    return true;
}

void asentar(QWidget* ventana) {
    QElapsedTimer quietoDesde;
    const auto listo = [&] {
        if (!quieto(ventana)) {
            quietoDesde.invalidate();
            return false;
        }
        if (!quietoDesde.isValid()) quietoDesde.start();
        return quietoDesde.elapsed() >= 250;
    };
    esperar(listo, 60000);
}

// The bytes malloc holds for the program, once what is free went back.
// Qt's pixmap cache is emptied first: it holds what styles and icons drew,
// keyed by each widget's palette, so new screens add to it until Qt's own cap
// (QPixmapCache::cacheLimit(), 10 MB) and never past it; it is not growth.
double bytesEnUso() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    trabajadores().waitForDone();
    QPixmapCache::clear();
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// ---------------------------------------------------------------- the stand-in

struct Servidor {
    QProcess proceso;
    QString url;
};

bool arrancarServidor(Servidor& s) {
    s.url = bench::arrancarStandIn(
        s.proceso, "RECORRIDO_DEVSERVER", kClave,
        {QStringLiteral("--seed"), QStringLiteral("business:facturas=%1").arg(entero("RECORRIDO_RECIBOS", 3000))});
    return !s.url.isEmpty();
}

// ---------------------------------------------------------------- the tour

class Recorrido {
public:
    bool iniciar();
    // One tour of every screen; with `detalle`, what each step left behind.
    void vuelta(std::map<std::string, double>* detalle);
    QString fallo() const { return m_fallo; }
    int profundidad() const { return m_profundidad; }

private:
    Navigator* nav() const { return MyApp::navigatorKey(); }
    void paso(const char* nombre, std::map<std::string, double>* detalle, const std::function<void()>& hacer);
    void volverAlInicio();
    void porElMenu(const QString& entrada);
    void abrirPrimeraFila();
    HomeScreen* inicio() const;

    Servidor m_servidor;
    QTemporaryDir m_dir;
    QWidget* m_ventana = nullptr;
    int m_profundidad = 1;  // the navigator's depth after the last step
    QString m_fallo;
};

bool Recorrido::iniciar() {
    if (!arrancarServidor(m_servidor)) {
        m_fallo = QStringLiteral("no stand-in");
        return false;
    }
    Settings::setInstance(bench::ajustesPara(m_servidor.url));
    AppContext& context = AppContext::instance();
    context.setSecureStore(std::make_unique<MemorySecureStore>());
    context.setPreferences(std::make_unique<Preferences>(m_dir.path() + QStringLiteral("/prefs.json")));
    context.setPushMessaging(std::make_unique<DesktopPushMessaging>());
    CustomHome::setStartupChecksEnabled(false);

    testsupport::await(runStartSequence());
    m_ventana = new QWidget;
    m_ventana->resize(1280, 720);
    m_ventana->show();
    auto* app = new MyApp(m_ventana);
    app->resize(m_ventana->size());
    app->show();

    LoginScreen* login = nullptr;
    if (!esperar(
            [&] {
                login = nav() ? qobject_cast<LoginScreen*>(nav()->currentScreen()) : nullptr;
                return login && login->face() == LoginScreen::Face::Form;
            },
            60000)) {
        m_fallo = QStringLiteral("no login form");
        return false;
    }
    QTest::keyClicks(login->emailField()->edit(), QString::fromLatin1(kCorreo));
    QTest::keyClicks(login->passwordField()->edit(), QString::fromLatin1(kClave));
    QTest::keyClick(login->passwordField()->edit(), Qt::Key_Return);
    if (!esperar([&] { return inicio() && !inicio()->mesesLoading() && !inicio()->rankingLoading(); }, 600000)) {
        m_fallo = QStringLiteral("the home did not load");
        return false;
    }
    asentar(m_ventana);
    return true;
}

HomeScreen* Recorrido::inicio() const {
    if (!nav()) return nullptr;
    QWidget* top = nav()->currentScreen();
    return top ? top->findChild<HomeScreen*>() : nullptr;
}

// Back as she goes back, with the screen's arrow (Esc where it has none),
// until a home shows, whichever home that is. Nothing is taken off the stack
// behind the program's back, so a stack that grows shows in the figure.
void Recorrido::volverAlInicio() {
    for (int i = 0; i < 10 && !inicio(); ++i) {
        QWidget* top = nav()->currentScreen();
        auto* flecha = top ? top->findChild<QToolButton*>(QStringLiteral("appBarBack")) : nullptr;
        if (flecha && flecha->isVisible())
            flecha->click();
        else
            nav()->back();
        asentar(m_ventana);
    }
    m_profundidad = nav()->depth();
}

void Recorrido::porElMenu(const QString& entrada) {
    HomeScreen* home = inicio();
    if (!home) return;
    DrawerWidget* menu = home->abrirMenu();
    dejarCorrer(50);
    if (QAbstractButton* boton = menu->entryButton(entrada))
        boton->click();
    else
        menu->close();
    asentar(m_ventana);
}

// Her click on the list's first row.
void Recorrido::abrirPrimeraFila() {
    QWidget* top = nav()->currentScreen();
    if (!top) return;
    for (QAbstractItemView* vista : top->findChildren<QAbstractItemView*>()) {
        if (!vista->isVisible() || !vista->model() || vista->model()->rowCount() == 0) continue;
        const QModelIndex primera = vista->model()->index(0, 0);
        const QRect donde = vista->visualRect(primera);
        if (!donde.isValid()) continue;
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, donde.center());

        asentar(m_ventana);
        return;
    }
}

// The objects alive under the application, its windows and its network,
// by class: a screen's objects that outlive it show here.
void contar(const QObject* o, std::map<std::string, int>& out) {
    ++out[o->metaObject()->className()];
    for (const QObject* hijo : o->children()) contar(hijo, out);
}

std::map<std::string, int> objetosVivos() {
    std::map<std::string, int> out;
    contar(qApp, out);
    contar(&Http::network(), out);
    for (const QWidget* w : QApplication::topLevelWidgets()) contar(w, out);
    return out;
}

void Recorrido::paso(const char* nombre, std::map<std::string, double>* detalle, const std::function<void()>& hacer) {
    const double antes = detalle ? bytesEnUso() : 0;
    const std::map<std::string, int> vivos = detalle ? objetosVivos() : std::map<std::string, int>{};
    hacer();
    volverAlInicio();
    if (!detalle) return;
    (*detalle)[nombre] += bytesEnUso() - antes;
    for (const auto& [clase, cuantos] : objetosVivos()) {
        const auto it = vivos.find(clase);
        const int antes = it == vivos.end() ? 0 : it->second;
        if (cuantos > antes) std::fprintf(stderr, "  %s: %d more %s\n", nombre, cuantos - antes, clase.c_str());
    }
}

void Recorrido::vuelta(std::map<std::string, double>* detalle) {
    paso("recibos y un recibo", detalle, [&] {
        porElMenu(QStringLiteral("Recibos"));
        abrirPrimeraFila();
    });
    paso("catalogo", detalle, [&] { porElMenu(QStringLiteral("Mi Catálogo")); });
    paso("ordenes y una orden", detalle, [&] {
        porElMenu(QStringLiteral("Mis Órdenes"));
        abrirPrimeraFila();
    });
    paso("ventas y un mes", detalle, [&] {
        porElMenu(QStringLiteral("Mis ventas"));
        if (auto* ventas = qobject_cast<VentasMensualesScreen*>(nav()->currentScreen())) {
            const auto meses = ventas->getVentasFiltradas();
            if (!meses.empty()) ventas->abrirProductos(*meses.front());
            asentar(m_ventana);
        }
    });
    paso("cartera", detalle, [&] { porElMenu(QStringLiteral("Cartera")); });
    paso("abonos", detalle, [&] {
        if (HomeScreen* home = inicio(); home && home->carteraVencidaButton()) home->carteraVencidaButton()->click();
        asentar(m_ventana);
    });
    paso("empresas", detalle, [&] { porElMenu(QStringLiteral("Empresas")); });
    paso("clientes y un cliente", detalle, [&] {
        porElMenu(QStringLiteral("Mis Clientes"));
        abrirPrimeraFila();
    });
    paso("prospectos", detalle, [&] { porElMenu(QStringLiteral("Prospectos")); });
    paso("perfil", detalle, [&] { porElMenu(QStringLiteral("Mi Perfil")); });
    paso("configuracion", detalle, [&] { porElMenu(QStringLiteral("Configuración")); });
    paso("tareas", detalle, [&] {
        if (HomeScreen* home = inicio(); home && home->tareasButton()) home->tareasButton()->click();
        asentar(m_ventana);
    });
    paso("historico de productos", detalle, [&] {
        if (HomeScreen* home = inicio(); home && home->historicoButton()) home->historicoButton()->click();
        asentar(m_ventana);
    });
}

Recorrido* recorrido() {
    static Recorrido* r = [] {
        auto* out = new Recorrido;
        if (out->iniciar())
            for (int i = 0; i < 3; ++i) out->vuelta(nullptr);
        return out;
    }();
    return r;
}

void BM_CrecimientoPorVuelta(benchmark::State& state) {
    Recorrido* r = recorrido();
    if (!r->fallo().isEmpty()) {
        static const std::string fallo = r->fallo().toStdString();
        state.SkipWithError(fallo.c_str());
        return;
    }
    const int vueltas = std::max(2, entero("RECORRIDO_VUELTAS", 20));
    const bool conDetalle = qEnvironmentVariableIsSet("RECORRIDO_DETALLE");
    for (auto _ : state) {
        std::map<std::string, double> detalle;
        const double antes = bytesEnUso();
        double mitad = antes;
        for (int i = 0; i < vueltas; ++i) {
            r->vuelta(conDetalle ? &detalle : nullptr);
            if (i + 1 == vueltas / 2) mitad = bytesEnUso();
        }
        const double despues = bytesEnUso();
        state.counters["crecimiento_kB"] = (despues - antes) / vueltas / 1024.0;
        state.counters["segunda_mitad_kB"] = (despues - mitad) / (vueltas - vueltas / 2) / 1024.0;
        state.counters["en_uso_MB"] = despues / (1024.0 * 1024.0);
        state.counters["limite_kB"] = kLimiteKb;
        state.counters["pantallas"] = r->profundidad();
        for (const auto& [nombre, bytes] : detalle)
            std::fprintf(stderr, "  %-24s %8.1f kB por vuelta\n", nombre.c_str(), bytes / vueltas / 1024.0);
    }
    state.SetLabel("target counter crecimiento_kB <= 1 x limite_kB");
}
BENCHMARK(BM_CrecimientoPorVuelta)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // The blocks each thread keeps for its next allocation count as in use
    // in mallinfo, some hundreds of kB that come and go with the work of the
    // moment: off (the program again, with glibc's tunable), so the figure
    // is live data alone.
    if (!qEnvironmentVariableIsSet("RECORRIDO_SIN_TCACHE")) {
        qputenv("RECORRIDO_SIN_TCACHE", "1");
        QByteArray ajustes = qgetenv("GLIBC_TUNABLES");
        if (!ajustes.isEmpty()) ajustes += ':';
        qputenv("GLIBC_TUNABLES", ajustes + "glibc.malloc.tcache_count=0");
        execv("/proc/self/exe", argv);
    }
#endif
    return bench::runBenchmarks<QApplication>(argc, argv);
}
