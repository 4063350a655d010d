// Her start as she feels it, end to end: the whole program against the
// stand-in (a process of its own, seeded with her business), each start in a
// fresh process, so nothing is warm that would not be after a restart.
//
// Figures that matter (one core):
//   BM_SesionNueva          sign-in with an empty cache, from her Enter to
//                           the home painted with its counts and ranking and
//                           the caches written: the program's processor time
//                           (every thread). It moves with a virtual
//                           machine's host (a fixed pass half as slow again
//                           made it about a third longer) and with programs
//                           streaming through memory on the other cores
//                           (a third longer), so its target is at most
//                           1.25 x the machine's floor measured just before
//                           each start on the same core, with its reads
//                           from memory (bench::sueloConLecturasMs):
//                           about 750 ms at the host's usual speed here.
//                           She presses Enter once the form she typed
//                           into is painted.
//   BM_InicioConSesion      a start with a saved session, from the program's
//                           first step to the home painted with its ranking
//                           and nothing left running: processor time, at most
//                           1.5 x the same start of a small business
//                           (BM_InicioConSesionPequena, 1,250 receipts): a
//                           start where nothing changed costs about the
//                           same whatever her history.
//   BM_ParadaSesionNueva,   the longest the window's thread went without
//   BM_ParadaInicio         answering during each (a timer on it, ticking
//                           every 5 ms), from her Enter and from the
//                           window's making on: at most 0.17 x the floor
//                           (bench::sueloMs) measured on the same core
//                           just before each start, 50 ms at the host's
//                           usual speed here; beside a build the same
//                           stalls came up to twice as long, the floor
//                           half as long again. The making itself (runtime,
//                           platform window, theme) is
//                           BM_InicioConSesion's time, not a stall: there
//                           is no window yet to answer.
//   BM_CambioSesionNueva,   the switch from the sign-in to the home: from
//   BM_CambioInicio         the start of the step that makes and shows it
//                           to the end of the event that painted its first
//                           frame, within two frames: 0.11 x the same
//                           floor, 33 ms at the host's usual speed. Its
//                           figures are read after that frame.
//   BM_InicioJuntoAOcupado  a start with a saved session beside another
//                           busy program on its core: its wall time, at
//                           most 2.5 x the same start on a quiet core.
//   BM_RankingTrasInicio    the ranking shown after the home's first frame:
//                           within 200 ms.
//   BM_PicoSesionNueva      the sign-in's peak memory (VmHWM) up to the
//                           home painted: at most 600 MB, the limit
//                           stated for 100,000 receipts
//                           (ARRANQUE_RECIBOS=100000).
//   BM_MemoriaPantallas     resident memory after the home, the monthly
//                           sales list, a month's detail and the product
//                           history: at most 200 MB.
//
// Each start runs with a real window on one Xvfb kept for the whole run, as
// her desktop's X server is, when Xvfb is installed (ARRANQUE_SIN_VENTANA=1:
// offscreen). The X server runs on this program's core, the stand-in on the
// cores this program is not pinned to, as a server elsewhere would.
//
// Run: build-bench/bench/arranque_bench (ARRANQUE_RECIBOS=5000 for a smaller
// business; ARRANQUE_DEVSERVER names the stand-in's program when it is not
// beside this one). Times are the median over repetitions; each repetition
// is a new process. Beside each start's time: its kernel share (sistema_ms),
// the pages it touched for the first time (fallos: some 10 us each on a
// virtual machine) and when its longest stall ended (parada_fin_ms);
// ARRANQUE_TRAZA=<ms> names on stderr each event that took longer.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <sched.h>
#include <sys/prctl.h>
#include <csignal>
#include <fstream>
#include <map>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "config/settings.h"
#include "main.h"
#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "screens/auth/login_screen.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "screens/home/home_screen.h"
#include "screens/ventas/ventas_historicas_productos_screen.h"
#include "screens/ventas/ventas_mensuales_screen.h"
#include "services/cache_service.h"
#include "shell/custom_home.h"
#include "support/await.h"
#include "utils/segundo_plano.h"
#include "widgets/form_field.h"

#include "bench_support.h"
#include "stand_in.h"

namespace {

using nlohmann::json;

constexpr const char* kCorreo = "demo@valdora.test";
constexpr const char* kClave = "Arranque-secret1";

double cpuProceso() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The kernel's share of that time and the pages touched for the first time:
// where a start's time goes when it is not the program's own work.
struct Uso {
    double sistemaMs = 0;
    double fallos = 0;
};

Uso usoProceso() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3, double(u.ru_minflt)};
}

// A figure of /proc/self/status ("VmRSS", "VmHWM"), in MB.
double estadoMb(const std::string& campo) {
    std::ifstream in("/proc/self/status");
    for (std::string linea; std::getline(in, linea);)
        if (linea.rfind(campo + ":", 0) == 0) return std::stod(linea.substr(campo.size() + 1)) / 1024.0;
    return 0;
}

// ---------------------------------------------------------------- the child
// One start in this process; its figures go to stdout as one JSON line.

struct Corrida {
    QString dir;  // the preferences and the secure store's values, kept between starts
    QString url;
    QString tipo;  // "sesion-nueva" or "con-sesion"
};

QString secretosDe(const QString& dir) { return dir + QStringLiteral("/secretos.json"); }

using bench::esperar;

template <typename T>
T* pantalla() {
    Navigator* nav = MyApp::navigatorKey();
    return nav ? qobject_cast<T*>(nav->currentScreen()) : nullptr;
}

// Called after each event of the window's thread that is not inside
// another (the application's notify): where a frame's work ends.
std::function<void()>& trasEvento() {
    static std::function<void()> llamada;
    return llamada;
}

// When the window's thread began the event it is handling (the outermost),
// in ms on a steady clock.
double& inicioDelEvento() {
    static double ms = 0;
    return ms;
}

double msMonotonicos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The home's paints as the window system asks for them: its frames are the
// program's own, not a render the benchmark would add to its time.
class Pintadas : public QObject {
public:
    explicit Pintadas(const QElapsedTimer& reloj) : m_reloj(reloj) { qApp->installEventFilter(this); }
    QPointer<HomeScreen> home;
    int cuantas = 0;
    double primera = -1;  // ms on the clock: the home's first frame
    double ultima = -1;   // and its latest
    // The switch, on the steady clock: from the start of the step that
    // showed the home (the sign-in's last step, the home made and placed)
    // to the end of the event that painted its first frame.
    double cambioDesde = -1;
    double cambioHasta = -1;

    // After each event of the window's thread (not one inside another).
    void trasEvento() {
        if (primera >= 0 && cambioHasta < 0) cambioHasta = msMonotonicos();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && cambioDesde < 0 && qobject_cast<HomeScreen*>(object))
            cambioDesde = inicioDelEvento();
        if (event->type() != QEvent::Paint) return false;
        // The home's own frame or any of its parts'.
        HomeScreen* pintada = nullptr;
        for (auto* w = qobject_cast<QWidget*>(object); w && !pintada; w = w->parentWidget())
            pintada = qobject_cast<HomeScreen*>(w);
        if (!pintada) return false;
        home = pintada;
        ultima = double(m_reloj.nsecsElapsed()) / 1e6;
        if (cuantas++ == 0) primera = ultima;
        return false;
    }

private:
    const QElapsedTimer& m_reloj;
};

// Whether `widget`, or any part of it, has painted since this was made.
class PintadoDe : public QObject {
public:
    explicit PintadoDe(QWidget* widget) : m_widget(widget) { qApp->installEventFilter(this); }
    bool listo = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            for (auto* w = qobject_cast<QWidget*>(object); w && !listo; w = w->parentWidget()) listo = w == m_widget;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

// The window's thread as she feels it: a timer on it ticks every 5 ms, and
// the longest gap between two ticks is the longest it answered nothing.
class Latido : public QObject {
public:
    Latido() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tic(); });
    }
    void empezar() {
        m_msAlEmpezar = msMonotonicos();
        m_reloj.start();
        m_ultimo = 0;
        m_mayor = 0;
        m_finMayor = 0;
        m_timer.start();
    }
    // The longest gap until now, in ms.
    double terminar() {
        tic();
        m_timer.stop();
        return m_mayor;
    }
    // When that gap ended, in ms from empezar(): where to look for it.
    double finDeLaMayor() const { return m_finMayor; }
    // When empezar() was called, on the steady clock (msMonotonicos).
    double msAlEmpezar() const { return m_msAlEmpezar; }

private:
    void tic() {
        const double ahora = double(m_reloj.nsecsElapsed()) / 1e6;
        if (ahora - m_ultimo > m_mayor) {
            m_mayor = ahora - m_ultimo;
            m_finMayor = ahora;
        }
        m_ultimo = ahora;
    }
    QTimer m_timer;
    QElapsedTimer m_reloj;
    double m_ultimo = 0;
    double m_mayor = 0;
    double m_finMayor = 0;
    double m_msAlEmpezar = 0;
};

// Until no worker runs, waited in the event loop (waitForDone would stop the
// window's thread itself): a job's answer may start another.
void esperarTrabajadores() {
    QThreadPool* pool = &trabajadores();
    do esperar([pool] { return pool->activeThreadCount() == 0; }, 600000);
    while (esperar([pool] { return pool->activeThreadCount() > 0; }, 50));
}

int correr(const Corrida& c) {
    Settings::setInstance(bench::ajustesPara(c.url));

    // Her keychain between starts: the values the last start left.
    auto secretos = std::make_unique<MemorySecureStore>();
    MemorySecureStore* guardados = secretos.get();
    if (QFile f(secretosDe(c.dir)); f.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            testsupport::await(guardados->write(it.key(), it.value().toString()));
    }
    AppContext& context = AppContext::instance();
    context.setSecureStore(std::move(secretos));
    context.setPreferences(std::make_unique<Preferences>(c.dir + QStringLiteral("/prefs.json")));
    context.setPushMessaging(std::make_unique<DesktopPushMessaging>());
    CustomHome::setStartupChecksEnabled(false);
    const bool nueva = c.tipo == QLatin1String("sesion-nueva");
    // Her keychain kept for the next start, the figures said, and out as
    // she closes it: no teardown to measure.
    const auto terminar = [&](const json& out) {
        QJsonObject guardar;
        for (auto it = guardados->values().begin(); it != guardados->values().end(); ++it)
            guardar[it.key()] = it.value();
        QFile f(secretosDe(c.dir));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(QJsonDocument(guardar).toJson());
        f.close();
        std::cout << "CORRIDA " << out.dump() << std::endl;
        std::_Exit(0);
    };

    QElapsedTimer reloj;
    reloj.start();
    double cpu0 = cpuProceso();
    Uso uso0 = usoProceso();
    testsupport::await(runStartSequence());
    QWidget ventana;
    ventana.resize(1280, 720);
    ventana.show();
    auto* app = new MyApp(&ventana);
    app->resize(ventana.size());
    app->show();
    // From her window on: before it is made there is nothing to answer, and
    // the time it takes to appear is the start's own figure.
    Latido latido;
    latido.empezar();

    json out = {{"tipo", c.tipo.toStdString()}};
    if (nueva) {
        LoginScreen* login = nullptr;
        if (!esperar(
                [&] {
                    login = pantalla<LoginScreen>();
                    return login && login->face() == LoginScreen::Face::Form;
                },
                60000)) {
            std::cerr << "no login form\n";
            return 1;
        }
        // She types into a form she sees: its first frame is not the sign-in's.
        PintadoDe pintado(login);
        if (!esperar([&] { return pintado.listo; }, 60000)) {
            std::cerr << "the login form was not painted\n";
            return 1;
        }
        QTest::keyClicks(login->emailField()->edit(), QString::fromLatin1(kCorreo));
        QTest::keyClicks(login->passwordField()->edit(), QString::fromLatin1(kClave));
        // And sees what she typed before her Enter.
        PintadoDe escrito(login);
        esperar([&] { return escrito.listo; }, 2000);
        // From her Enter: what came before is the same in both starts.
        reloj.restart();
        cpu0 = cpuProceso();
        uso0 = usoProceso();
        latido.empezar();
        QTest::keyClick(login->passwordField()->edit(), Qt::Key_Return);
    }

    // The home's first frame, then its figures and ranking painted: the
    // frame its last change asked for, or none if that change showed nothing new.
    Pintadas pintadas(reloj);
    trasEvento() = [&pintadas] { pintadas.trasEvento(); };
    if (!esperar(
            [&] {
                return pintadas.home && !pintadas.home->mesesLoading() && !pintadas.home->conteosLoading() &&
                       !pintadas.home->rankingLoading();
            },
            600000)) {
        std::cerr << "the home did not finish loading\n";
        return 1;
    }
    double ranking = double(reloj.nsecsElapsed()) / 1e6;
    const int antes = pintadas.cuantas;
    if (esperar([&] { return pintadas.cuantas > antes; }, 200)) ranking = pintadas.ultima;
    const double primerCuadro = pintadas.primera;
    trasEvento() = nullptr;
    out["cambio_ms"] = pintadas.cambioHasta - pintadas.cambioDesde;
    // Her caches are written on workers after the home shows: their time is hers too.
    esperarTrabajadores();
    out["parada_ms"] = latido.terminar();
    out["parada_fin_ms"] = latido.finDeLaMayor();
    // On the profiler's clock, to find it in a trace.
    if (qEnvironmentVariableIsSet("ARRANQUE_TRAZA"))
        std::cerr << "PARADA " << out["parada_ms"].get<double>() << " ms, ending at monotonic " << std::fixed
                  << (latido.msAlEmpezar() + latido.finDeLaMayor()) / 1e3 << " s\n"
                  << std::defaultfloat;
    out["cpu_ms"] = (cpuProceso() - cpu0) * 1e3;
    const Uso uso = usoProceso();
    out["sistema_ms"] = uso.sistemaMs - uso0.sistemaMs;
    out["fallos"] = uso.fallos - uso0.fallos;
    out["pared_ms"] = double(reloj.nsecsElapsed()) / 1e6;
    out["ranking_tras_cuadro_ms"] = ranking - primerCuadro;
    out["rss_inicio_mb"] = estadoMb("VmRSS");

    // The sales screens she opens next: after a start with a session (a
    // sign-in's figures are its own answers and its peak), or left out to
    // profile a start alone.
    if (nueva || qEnvironmentVariableIsSet("ARRANQUE_SOLO_INICIO")) {
        out["pico_mb"] = estadoMb("VmHWM");
        return terminar(out);
    }
    Navigator* nav = MyApp::navigatorKey();
    const double cpuLista = cpuProceso();
    auto* lista = qobject_cast<VentasMensualesScreen*>(ScreenRegistry::create(QStringLiteral("VentasMensualesScreen")));
    auto abriendo = nav->push(lista);
    if (!esperar([&] { return !lista->isLoading(); }, 120000)) {
        std::cerr << "the monthly list did not load\n";
        return 1;
    }
    ventana.grab();
    out["lista_cpu_ms"] = (cpuProceso() - cpuLista) * 1e3;
    out["rss_lista_mb"] = estadoMb("VmRSS");
    const auto meses = lista->getVentasFiltradas();
    if (!meses.empty()) {
        lista->abrirProductos(*meses.front());
        esperar([] { return false; }, 200);
        ventana.grab();
        out["rss_detalle_mb"] = estadoMb("VmRSS");
    }
    // As the home opens it: with the list the cache keeps parsed.
    auto* historico = qobject_cast<VentasHistoricasProductosScreen*>(
        ScreenLinks::ventasHistoricasProductos().create(testsupport::await(CacheService::ventas())));
    auto abriendoHistorico = nav->push(historico);
    esperar([&] { return historico && !historico->isLoading(); }, 120000);
    ventana.grab();
    trabajadores().waitForDone();
    out["rss_pantallas_mb"] = estadoMb("VmRSS");
    out["pico_mb"] = estadoMb("VmHWM");

    return terminar(out);
}

// Seconds on the clock a profiler stamps its samples with.
double monotonico() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// ARRANQUE_TRAZA=<ms>: each event the window's thread took longer than that
// to handle, named on stderr (what it was, for whom, when): where a stall is.
class AppTrazada : public QApplication {
public:
    AppTrazada(int& argc, char** argv, double umbralMs) : QApplication(argc, argv), m_umbral(umbralMs) {
        m_reloj.start();
    }
    bool notify(QObject* receiver, QEvent* event) override {
        // Other threads' events come here too: only the window's are hers.
        if (m_hondura > 0 || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        inicioDelEvento() = msMonotonicos();
        if (m_umbral <= 0) {
            ++m_hondura;
            const bool hecho = QApplication::notify(receiver, event);
            --m_hondura;
            if (trasEvento()) trasEvento()();
            return hecho;
        }
        const double antes = double(m_reloj.nsecsElapsed()) / 1e6;
        const int tipo = int(event->type());
        // Named before: handling the event may delete its receiver.
        const std::string clase = receiver ? receiver->metaObject()->className() : "?";
        const std::string nombre = receiver ? receiver->objectName().toStdString() : std::string();
        ++m_hondura;
        const bool hecho = QApplication::notify(receiver, event);
        --m_hondura;
        if (trasEvento()) trasEvento()();
        const double ms = double(m_reloj.nsecsElapsed()) / 1e6 - antes;
        if (ms >= m_umbral)
            std::cerr << "TRAZA " << ms << " ms at " << antes << " event " << tipo << " to " << clase << ' ' << nombre
                      << std::fixed << " (monotonic " << monotonico() - ms / 1e3 << " s)\n"
                      << std::defaultfloat;
        return hecho;
    }

private:
    double m_umbral;
    int m_hondura = 0;
    QElapsedTimer m_reloj;
};

// --------------------------------------------------------------- the parent

struct Servidor {
    QTemporaryDir dir;
    QProcess proceso;
    QString url;
    int recibos = 0;
    json ultimaNueva;                   // the figures of the last sign-in
    json ultimoInicio;                  // and of the last start with a session
    std::vector<double> paradasNueva;   // each sign-in's longest stall
    std::vector<double> paradasInicio;  // each start's
    std::vector<double> cambiosNueva;   // each sign-in's switch to the home
    std::vector<double> cambiosInicio;  // each start's
    std::vector<double> suelosNueva;    // the floor on the start's core just before each sign-in
    std::vector<double> suelosInicio;   // and before each start
};

// A stand-in seeded with `recibos` receipts, running until this program ends
// (ARRANQUE_DEVSERVER names its program when it is not beside this one).
Servidor* arrancarServidor(int recibos) {
    auto* out = new Servidor;
    out->recibos = recibos;
    out->url = bench::arrancarStandIn(
        out->proceso, "ARRANQUE_DEVSERVER", kClave,
        {QStringLiteral("--control"), QStringLiteral("--seed"), QStringLiteral("business:facturas=%1").arg(recibos)});
    if (out->url.isEmpty()) std::exit(1);
    return out;
}

void pararServidor(Servidor* s) {
    if (!s) return;
    s->proceso.terminate();
    s->proceso.waitForFinished(5000);
}

Servidor*& servidorPequenoSiEsta() {
    static Servidor* s = nullptr;
    return s;
}

// Her business (ARRANQUE_RECIBOS, 20,000 receipts unless set).
Servidor& servidor() {
    static Servidor* s = [] {
        const int recibos = qEnvironmentVariableIntValue("ARRANQUE_RECIBOS");
        Servidor* out = arrancarServidor(recibos > 0 ? recibos : 20000);
        std::atexit([] {
            pararServidor(&servidor());
            pararServidor(servidorPequenoSiEsta());
        });
        return out;
    }();
    return *s;
}

// A small business, the measure of a start that does not grow with her history.
Servidor& servidorPequeno() {
    servidor();  // the one that stops both at the end
    Servidor*& s = servidorPequenoSiEsta();
    if (!s) s = arrancarServidor(1250);
    return *s;
}

// One X server for every start, as her desktop's is: started with the first
// start and kept until this program ends, so that its own first touches of
// its screen (some 20-40 ms of its work on the start's core at the first
// frame, beside a build) are not counted as the program's. Empty when no X
// server can be had or ARRANQUE_SIN_VENTANA is set: the starts run offscreen.
QString pantallaX() {
    static const QString display = [] {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || qEnvironmentVariableIsSet("ARRANQUE_SIN_VENTANA")) return QString();
        auto* servidorX = new QProcess;
        servidorX->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        servidorX->setStandardErrorFile(QProcess::nullDevice());
        // -displayfd: it picks a free display and writes its number once it listens.
        servidorX->start(
            xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray numero;
        QElapsedTimer espera;
        espera.start();
        while (!numero.contains('\n') && servidorX->state() != QProcess::NotRunning && !espera.hasExpired(20000))
            if (servidorX->waitForReadyRead(1000)) numero += servidorX->readAllStandardOutput();
        if (!numero.contains('\n')) {
            std::cerr << "Xvfb did not start: the starts run offscreen\n";
            return QString();
        }
        return QStringLiteral(":") + QString::fromLatin1(numero.trimmed());
    }();
    return display;
}

// One start of `tipo` against `s` in a child; its figures, or none when it failed.
// `soloInicio`: the child stops at the home, without the sales screens.
// `nucleo`: the child on that core alone.
std::optional<json> correrHijo(const Servidor& s, const QString& tipo, bool soloInicio = false, int nucleo = -1) {
    QProcess hijo;
    if (nucleo >= 0)
        hijo.setChildProcessModifier([nucleo] {
            cpu_set_t uno;
            CPU_ZERO(&uno);
            CPU_SET(nucleo, &uno);
            sched_setaffinity(0, sizeof uno, &uno);
        });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (soloInicio) env.insert(QStringLiteral("ARRANQUE_SOLO_INICIO"), QStringLiteral("1"));
    // With a real window where an X server can be had: its memory and its
    // paints are hers too.
    if (const QString display = pantallaX(); !display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    hijo.setProgram(QCoreApplication::applicationFilePath());
    hijo.setArguments({QStringLiteral("--corrida"), tipo, s.dir.path(), s.url});
    hijo.setProcessEnvironment(env);
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hijo.start();
    if (!hijo.waitForFinished(900000)) return std::nullopt;
    for (const QByteArray& linea : hijo.readAllStandardOutput().split('\n'))
        if (linea.startsWith("CORRIDA ")) return json::parse(linea.mid(8).toStdString());
    return std::nullopt;
}

// A sign-in from an empty folder: no session, no cache.
std::optional<json> sesionNueva(Servidor& s) {
    QDir(s.dir.path()).removeRecursively();
    QDir().mkpath(s.dir.path());
    return correrHijo(s, QStringLiteral("sesion-nueva"));
}

// One start in a child: its processor time is the iteration's, its wall
// time and longest stall counters. None (the benchmark skipped) when it failed.
std::optional<json> medida(benchmark::State& state, const std::optional<json>& r, const char* fallo) {
    if (!r) {
        state.SkipWithError(fallo);
        return std::nullopt;
    }
    state.SetIterationTime((*r)["cpu_ms"].get<double>() / 1e3);
    state.counters["pared_ms"] = (*r)["pared_ms"].get<double>();
    state.counters["parada_ms"] = (*r)["parada_ms"].get<double>();
    state.counters["parada_fin_ms"] = (*r)["parada_fin_ms"].get<double>();
    state.counters["sistema_ms"] = (*r)["sistema_ms"].get<double>();
    state.counters["fallos"] = (*r)["fallos"].get<double>();
    return r;
}

void BM_SesionNueva(benchmark::State& state) {
    Servidor& s = servidor();
    const double suelo = bench::sueloMs();
    state.counters["suelo_ms"] = suelo + bench::lecturasMs();
    for (auto _ : state) {
        const std::optional<json> r = medida(state, sesionNueva(s), "the sign-in did not finish");
        if (!r) return;
        s.ultimaNueva = *r;
        s.suelosNueva.push_back(suelo);
        s.paradasNueva.push_back((*r)["parada_ms"].get<double>());
        s.cambiosNueva.push_back((*r)["cambio_ms"].get<double>());
    }
    state.SetLabel("target <= 1.25 x suelo");
}
BENCHMARK(BM_SesionNueva)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Her session and caches, made once when no sign-in ran before (a filter
// that leaves BM_SesionNueva out): a start without them stops at the sign-in.
bool conSesionGuardada(Servidor& s) { return QFile::exists(secretosDe(s.dir.path())) || sesionNueva(s); }

void BM_InicioConSesion(benchmark::State& state) {
    Servidor& s = servidor();
    if (!conSesionGuardada(s)) {
        state.SkipWithError("the sign-in did not finish");
        return;
    }
    const double suelo = bench::sueloMs();
    for (auto _ : state) {
        const std::optional<json> r =
            medida(state, correrHijo(s, QStringLiteral("con-sesion")), "the start did not finish");
        if (!r) return;
        s.ultimoInicio = *r;
        s.suelosInicio.push_back(suelo);
        s.paradasInicio.push_back((*r)["parada_ms"].get<double>());
        s.cambiosInicio.push_back((*r)["cambio_ms"].get<double>());
    }
    state.SetLabel("target <= 1.5 x BM_InicioConSesionPequena/iterations:1/manual_time");
}
BENCHMARK(BM_InicioConSesion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_InicioConSesionPequena(benchmark::State& state) {
    Servidor& s = servidorPequeno();
    if (!conSesionGuardada(s)) {
        state.SkipWithError("the small business's sign-in did not finish");
        return;
    }
    for (auto _ : state) {
        const std::optional<json> r =
            medida(state, correrHijo(s, QStringLiteral("con-sesion"), true), "the start did not finish");
        if (!r) return;
    }
    state.counters["recibos"] = s.recibos;
}
BENCHMARK(BM_InicioConSesionPequena)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A figure a start already measured, reported against its target: the time
// `ms` (manual) and the counters, or an error when no start was measured.
void figuraDeCorrida(benchmark::State& state, const json& corrida, double ms,
                     std::initializer_list<std::pair<const char*, double>> contadores, const char* objetivo) {
    for (auto _ : state) {
        if (corrida.is_null()) {
            state.SkipWithError("no start measured");
            return;
        }
        state.SetIterationTime(std::max(0.001, ms) / 1e3);
        for (const auto& [nombre, valor] : contadores) state.counters[nombre] = valor;
    }
    state.SetLabel(objetivo);
}

double campo(const json& corrida, const char* nombre) { return corrida.is_null() ? 0 : corrida[nombre].get<double>(); }

// The first core this program may run on: where a start and its busy
// neighbour meet.
int primerNucleo() {
    cpu_set_t propios;
    if (sched_getaffinity(0, sizeof propios, &propios) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &propios)) return cpu;
    return 0;
}

// A start with a saved session beside another busy program on the same core
// (an ordinary process that never sleeps, at the usual priority), as on her
// desktop while something else works: its wall time, at most 2.5 x the same
// start on a quiet core (BM_InicioConSesion's). Sharing the core fairly
// makes the program's own work about twice as long; the waits on the
// server do not grow. The workers keep the usual priority for this: at a
// lower one the busy program took nine tenths of the core while the window
// awaited them (a start some 0.2 s slower here), against a few
// milliseconds they cost the first frame on a quiet core.
void BM_InicioJuntoAOcupado(benchmark::State& state) {
    Servidor& s = servidor();
    const double quieto = campo(s.ultimoInicio, "pared_ms");
    if (quieto <= 0) {
        state.SkipWithError("no quiet start measured");
        return;
    }
    const int nucleo = primerNucleo();
    for (auto _ : state) {
        QProcess vecino;
        vecino.setChildProcessModifier([nucleo] {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            cpu_set_t uno;
            CPU_ZERO(&uno);
            CPU_SET(nucleo, &uno);
            sched_setaffinity(0, sizeof uno, &uno);
        });
        vecino.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        vecino.waitForStarted();
        const std::optional<json> r = correrHijo(s, QStringLiteral("con-sesion"), true, nucleo);
        vecino.kill();
        vecino.waitForFinished();
        if (!r) {
            state.SkipWithError("the start did not finish");
            return;
        }
        state.SetIterationTime((*r)["pared_ms"].get<double>() / 1e3);
        state.counters["pared_ms"] = (*r)["pared_ms"].get<double>();
        state.counters["limite_ms"] = 2.5 * quieto;
    }
    state.SetLabel("target counter pared_ms <= 1 x limite_ms");
}
BENCHMARK(BM_InicioJuntoAOcupado)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Each repetition reads the figure of the start of its own repetition, and
// the floor measured on its core just before it: the stalls and the switch
// move with the host and with what the other cores do (twice as long beside
// a build), so their targets are over that floor, stated as the limit they
// come to at the host's usual speed here (a floor of about 300 ms).
void figuraPorCorrida(benchmark::State& state, const json& corrida, const std::vector<double>& valores,
                      const std::vector<double>& suelos, const char* contador, const char* factor) {
    static std::map<const std::vector<double>*, size_t> leidas;
    size_t& i = leidas[&valores];
    const size_t esta = std::min(i++, valores.empty() ? 0 : valores.size() - 1);
    const double valor = esta < valores.size() ? valores[esta] : 0;
    const double suelo = esta < suelos.size() ? suelos[esta] : 0;
    figuraDeCorrida(state, corrida, valor, {{contador, valor}, {"suelo_ms", suelo}},
                    (std::string("target counter ") + contador + " <= " + factor + " x suelo_ms").c_str());
}

// 50 ms at the usual floor.
void figuraDeParadas(benchmark::State& state, const json& corrida, const std::vector<double>& paradas,
                     const std::vector<double>& suelos) {
    figuraPorCorrida(state, corrida, paradas, suelos, "parada_ms", "0.17");
}

void BM_ParadaSesionNueva(benchmark::State& state) {
    const Servidor& s = servidor();
    figuraDeParadas(state, s.ultimaNueva, s.paradasNueva, s.suelosNueva);
}
BENCHMARK(BM_ParadaSesionNueva)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ParadaInicio(benchmark::State& state) {
    const Servidor& s = servidor();
    figuraDeParadas(state, s.ultimoInicio, s.paradasInicio, s.suelosInicio);
}
BENCHMARK(BM_ParadaInicio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Two frames at 60 a second: 33 ms at the usual floor.
void BM_CambioSesionNueva(benchmark::State& state) {
    const Servidor& s = servidor();
    figuraPorCorrida(state, s.ultimaNueva, s.cambiosNueva, s.suelosNueva, "cambio_ms", "0.11");
}
BENCHMARK(BM_CambioSesionNueva)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_CambioInicio(benchmark::State& state) {
    const Servidor& s = servidor();
    figuraPorCorrida(state, s.ultimoInicio, s.cambiosInicio, s.suelosInicio, "cambio_ms", "0.11");
}
BENCHMARK(BM_CambioInicio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_RankingTrasInicio(benchmark::State& state) {
    const json& r = servidor().ultimoInicio;
    figuraDeCorrida(state, r, campo(r, "ranking_tras_cuadro_ms"), {}, "target < 200 ms");
}
BENCHMARK(BM_RankingTrasInicio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PicoSesionNueva(benchmark::State& state) {
    const json& r = servidor().ultimaNueva;
    figuraDeCorrida(state, r, 1, {{"pico_MB", campo(r, "pico_mb")}, {"limite_MB", 600}},
                    "target counter pico_MB <= 1 x limite_MB");
}
BENCHMARK(BM_PicoSesionNueva)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_MemoriaPantallas(benchmark::State& state) {
    const json& r = servidor().ultimoInicio;
    figuraDeCorrida(
        state, r, 1,
        {{"rss_inicio_MB", campo(r, "rss_inicio_mb")}, {"rss_MB", campo(r, "rss_pantallas_mb")}, {"limite_MB", 200}},
        "target counter rss_MB <= 1 x limite_MB");
}
BENCHMARK(BM_MemoriaPantallas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--corrida") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
        AppTrazada app(argc, argv, qEnvironmentVariable("ARRANQUE_TRAZA").toDouble());
        return correr(
            {QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[2])});
    }
    return bench::runBenchmarks<QApplication>(argc, argv);
}
