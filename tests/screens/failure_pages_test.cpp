// The full-page failures of the list and profile screens say what failed:
// an answer that came but could not be read is not her connection.
#include <QStackedWidget>
#include <functional>
#include <gtest/gtest.h>

#include "config/settings.h"
#include "screens/ciudades/ciudad_list_screen.h"
#include "screens/clients/clientes_screen.h"
#include "screens/companies/empresas_screen.h"
#include "screens/facturas/facturas_screen.h"
#include "screens/products/productos_screen.h"
#include "screens/orders/ordenes_screen.h"
#include "screens/profile/profile_screen.h"
#include "screens/prospects/prospectos_screen.h"
#include "screens/stock/inventarios_screen.h"
#include "screens/tasks/tareas_screen.h"
#include "widgets/no_connection_widget.h"
#include "support/local_http_server.h"
#include "support/screen_test.h"

namespace {

using testsupport::waitFor;

// Checks, for ten screens, that the full-page failure names the right cause. The test signs in
// once, then runs the screens against two base addresses: a local server whose answer is not
// readable JSON, and a loopback address expected to give no answer. For each pair it replaces the
// shared settings, builds a new screen, waits for its loading to end and compares the text of the
// visible failure page. The settings must be replaced before the screen is built, or its requests
// could go to the previous address.
class FailurePagesTest : public testsupport::ScreenTest {};

// Lets one loop drive screens of different classes: the widget serves for opening and searching,
// the callback for asking whether it is still loading.
struct Opened {
    QWidget* screen;
    std::function<bool()> loading;
};

// The callback keeps the bare pointer, so it may be called only while the screen is alive.
template <class S>
Opened opened(S* screen) {
    return {screen, [screen] { return screen->isLoading(); }};
}

TEST_F(FailurePagesTest, EachScreenSaysWhetherTheAnswerOrTheConnectionFailed) {
    const Account ana = signIn();
    const QString conexion = QStringLiteral("¡Algo salió mal!\nRevisa tu conexión.");
    const QString ilegible = QStringLiteral("¡Algo salió mal!\nLos datos recibidos no se pudieron leer.");
    const QString token = QString::fromStdString(ana.jwt);
    struct Screen {
        const char* name;
        // A factory, not a ready screen: each entry is built twice, once per address, after the
        // settings for that round are in place.
        std::function<Opened()> make;
    };
    const Screen screens[] = {
        {"clients", [] { return opened(new ClientesScreen); }},
        {"prospects", [] { return opened(new ProspectosScreen); }},
        {"tasks", [] { return opened(new TareasScreen); }},
        {"products", [] { return opened(new ProductosScreen(std::nullopt, std::nullopt)); }},
        {"stock", [] { return opened(new InventariosScreen); }},
        {"cities", [token] { return opened(new CiudadListScreen(token, QStringLiteral("CO"))); }},
        {"profile", [] { return opened(new ProfileScreen); }},
        {"receipts", [] { return opened(new FacturasScreen); }},
        {"orders", [] { return opened(new OrdenesScreen); }},
        {"companies", [] { return opened(new EmpresasScreen); }},
    };
    testsupport::LocalHttpServer html;
    // Status 200 and a JSON content type make the request itself succeed; only reading the body
    // can fail.
    html.any([](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content("<html>", "application/json");
    });
    html.start();
    const std::pair<QString, QString> answers[] = {{html.base(), ilegible},
                                                   {QStringLiteral("http://127.0.0.1:1"), conexion}};
    for (const auto& [base, texto] : answers) {
        Settings::setInstance(testsupport::settingsFor(base));
        for (const Screen& s : screens) {
            SCOPED_TRACE(std::string(s.name) + " " + base.toStdString());
            const Opened o = s.make();
            open(o.screen);
            ASSERT_TRUE(waitFor([&] { return !o.loading(); }));
            NoConnectionWidget* shown = nullptr;
            ASSERT_TRUE(waitFor([&] {
                // A screen may hold failure pages that are hidden, so only a visible one counts.
                for (auto* page : o.screen->findChildren<NoConnectionWidget*>())
                    if (page->isVisible()) shown = page;
                return shown != nullptr;
            }));
            EXPECT_EQ(shown->texto(), texto);
            nav->pop();
        }
    }
}

}  // namespace
