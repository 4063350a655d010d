// The home after sign-in: from the shell "/home" pushes created to the
// dashboard's first painted frame, with her month cache after two years
// (20,000 receipts of 3 lines, 1,000 products, 10,000 clients). The backend accepts connections and never answers, so nothing on
// the way may wait for the network.
//
// Figures that matter (one core):
//   BM_HomePrimerCuadro  the home shell created, shown and the modern
//                        dashboard painted once (1280×720), under 150 ms

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/home/home_screen.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "services/ranking_productos.h"
#include "services/http/http_client.h"
#include "shell/custom_home.h"
#include "support/await.h"

#include "bench_support.h"
#include "facturas_fixture.h"

namespace {

using models::Json;

struct HomeBenchFixture {
    QTemporaryDir dir;
    QTcpServer silent;  // accepts, never answers
};

HomeBenchFixture& homeFixture() {
    static HomeBenchFixture* f = [] {
        auto* fx = new HomeBenchFixture;
        fx->silent.listen(QHostAddress::LocalHost, 0);
        Settings settings = Settings::defaults();
        settings.backendUrl = QStringLiteral("http://127.0.0.1:%1").arg(fx->silent.serverPort());
        Settings::setInstance(settings);
        AppContext& context = AppContext::instance();
        context.setPreferences(std::make_unique<Preferences>(fx->dir.filePath(QStringLiteral("prefs.json"))));
        context.setSecureStore(std::make_unique<MemorySecureStore>());
        testsupport::await(context.secureStore().write(QStringLiteral("auth_token"), QStringLiteral("jwt")));
        testsupport::await(context.secureStore().write(QStringLiteral("id_consultora"), QStringLiteral("7")));
        context.preferences().setString(QStringLiteral("home_selected"), QStringLiteral("modern"));
        context.preferences().setBool(QStringLiteral("tutorial_completed"), true);
        VentasMensuales ventas = FacturaService::resumirVentasMensuales(bench::facturasDePrueba(bench::suNegocio()));
        auto json = std::make_shared<const Json>(ventas.json());
        testsupport::await(CacheService::saveVentas(std::move(ventas), json));
        // Her ranking as the last start left it.
        testsupport::await(RankingProductos::topProductosHistoricos(json));
        CustomHome::setStartupChecksEnabled(false);
        return fx;
    }();
    return *f;
}

// Notes the first paint of the widget it watches.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_HomePrimerCuadro(benchmark::State& state) {
    homeFixture();
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1280, 720);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        FirstPaint watcher;
        QElapsedTimer timer;
        timer.start();
        auto* shell = new CustomHome;
        layout->addWidget(shell);
        window->show();
        bool watching = false;
        while (!watcher.painted && timer.elapsed() < 5000) {
            if (!watching && shell->dashboard()) {
                shell->dashboard()->installEventFilter(&watcher);
                watching = true;
            }
            QCoreApplication::processEvents();
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!watcher.painted || !qobject_cast<HomeScreen*>(shell->dashboard())) {
            state.SkipWithError("the dashboard never painted");
            break;
        }
        state.SetIterationTime(seconds);
        if (shell->dashboard()) shell->dashboard()->removeEventFilter(&watcher);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What this home left running on workers is not the next one's.
        trabajadores().waitForDone();
    }
    state.SetLabel("target < 150 ms");
}
BENCHMARK(BM_HomePrimerCuadro)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runBenchmarks<QApplication>(argc, argv);
}
