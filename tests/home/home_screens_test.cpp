// The modern and the classic home against the stand-in: first-run design
// choice and tour, the months from the cache and their background refresh,
// maintenance, the counts, each classic card's own failure, the width bands,
// deferred navigation and the keyboard.
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "providers/pais_provider.h"
#include "screens/common/placeholder_screen.h"
#include "models/monto.h"
#include "screens/home/home_data.h"
#include "screens/home/home_model.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_screen_classic.h"
#include "screens/home/home_widgets.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "services/http/http_client.h"
#include "screens/facturas/facturas_screen.h"
#include "screens/facturas/view_factura_screen.h"
#include "support/screen_test.h"
#include "widgets/app_bar.h"
#include "widgets/modal_overlay.h"
#include "widgets/no_connection_widget.h"
#include "widgets/top_productos_chart.h"
#include "widgets/tutorial_overlay.h"

namespace {

using json = nlohmann::ordered_json;
using models::Json;
using testsupport::spin;
using testsupport::waitFor;

// Drives both homes through the navigator, the preferences and a local development server, and
// checks what their cards show for a given cache state, server answer, window width or key press.
// HomeTest::SetUp signs a consultant in and stores a design and a finished tour, so a test starts
// past the first run unless it removes those keys. Most tests seed receipts, warm or empty the
// month cache, open a screen, wait for settled() and then read its texts. Cases looped inside one
// test share the preferences, the cache and the injected failures, so the loops reset what the
// next case depends on.
Preferences& prefs() { return AppContext::instance().preferences(); }

// One month's totals as the month cache keeps them.
Json mesCache(int mes, int anio, qint64 total) {
    // The tests assert on the total. They use small ones such as 1500, shown as "$1.500", because
    // the receipts of seedNegocio add up to "$230.000": the figure on screen then tells whether it
    // came from the cache or from the server.
    return Json{{"mes", mes},       {"anio", anio},         {"total", total},
                {"totalAbonos", 0}, {"cantidadRecibos", 1}, {"items", Json::array()}};
}

// Common ground for the tests that need a signed-in consultant, a window and a server. The two
// settled() overloads and warmCache carry most of the timing rules, so a new loading flag on
// either home belongs in them too.
class HomeTest : public testsupport::ScreenTest {
protected:
    HomeTest() : ScreenTest(QSize(1280, 720)) {}

    void SetUp() override {
        ScreenTest::SetUp();
        QHash<QString, Navigator::RouteFactory> routes;
        // These routes get bare widgets named after the route, so a test can tell where navigation
        // ended without building the login or maintenance screens.
        for (const char* name : {"/login", "/home", "/mantenimiento"}) {
            const QString route = QString::fromLatin1(name);
            // The name is captured by value because the factory runs long after this loop variable
            // is gone.
            routes.insert(route, [route] {
                auto* w = new QWidget;
                w->setObjectName(route);
                return w;
            });
        }
        nav->setRoutes(routes);
        ana = signIn();
        // A returning consultant unless a test says otherwise.
        prefs().setString(QStringLiteral("home_selected"), QStringLiteral("modern"));
        prefs().setBool(QStringLiteral("tutorial_completed"), true);
    }

    // Two issued receipts in January 2026 (150.000 paid, 80.000 pending),
    // a draft that counts nowhere, two clients and one stocked product.
    // Answers the paid receipt's id.
    long long seedNegocio() {
        // A launch product, so the modern home has a launch card to show; the keyboard test opens
        // it.
        const long long crema =
            dev().seedId("productos", {{"nombre", "Crema"}, {"precio", 50000}, {"esLanzamiento", true}});
        // All receipts share one January date, so the server's list folds into a single month. The
        // draft carries borrador false like the others, which leaves its estado as the one thing
        // that sets it apart.
        auto factura = [&](const char* numero, const char* estado, qint64 total, qint64 abonos) {
            return dev().seedId("facturas", {{"numero", numero},
                                             {"fecha", "2026-01-10T10:00:00.000Z"},
                                             {"estado", estado},
                                             {"total", total},
                                             {"totalAbonos", abonos},
                                             {"borrador", false},
                                             {"consultora", ana.consultoraId}});
        };
        const long long f1 = factura("00001", "Pagado", 150000, 0);
        // The whole 80000 counts as sales although 30000 of it is already paid: 150000 + 80000
        // gives the 230000 the tests expect, and the 999000 of the draft would stand out at once
        // if it were added.
        factura("00002", "Pendiente", 80000, 30000);
        factura("00003", "Borrador", 999000, 0);
        // Three creams at 50000 make up the 150000 of the paid receipt. The single inventory row
        // holds four units, yet the catalogue card is expected to read "1": it counts products,
        // not units.
        dev().seed({{"items",
                     {{{"factura", f1},
                       {"producto", "Crema"},
                       {"idProducto", crema},
                       {"cantidad", 3},
                       {"precio", 50000},
                       {"subtotal", 150000}}}},
                    {"inventarios", {{{"consultora", ana.consultoraId}, {"producto", crema}, {"cantidad", 4}}}}});
        seedClientes(ana, {{{"nombres", "Eva"}}, {{"nombres", "Lía"}}});
        return f1;
    }

    // The month cache as a previous session left it.
    void warmCache(Json meses, bool fresh) {
        // Saving stamps the cache as fresh, so a stale cache is made by removing the time stamp
        // afterwards. In the other order the save would write it back and no refresh would start.
        testsupport::await(CacheService::saveVentas(std::move(meses)));
        if (!fresh) prefs().remove(CacheService::kVentasLastUpdate);
    }

    // True once no load is running, whether the loads succeeded or failed; tests of failures wait
    // on it as well. refrescandoMeses is part of it because cached months are shown while their
    // refresh is still under way, when mesesLoading alone would say the work is done.
    static bool settled(const HomeScreen* home) {
        return !home->mesesLoading() && !home->conteosLoading() && !home->rankingLoading() &&
               !home->lanzamientosLoading() && !home->refrescandoMeses();
    }
    // The classic home has a flag for each of its counts and none for a ranking or launches, hence
    // a separate overload.
    static bool settled(const HomeScreenClassic* home) {
        return !home->mesesLoading() && !home->clientesLoading() && !home->facturasLoading() &&
               !home->inventarioLoading() && !home->refrescandoMeses();
    }
    // Switches off every failure a test of this file sets.
    void clearFailures() {
        // A path that a new test fails has to be added here, or its failure outlasts the case that
        // set it and breaks the next one in the loop.
        for (const char* path : {"/facturas", "/facturas/count", "/clientes/count", "/inventarios/count"})
            dev().failPath("GET", path, devserver::FailMode::Off);
    }
    // The months are built from the receipts list, so this number tells whether a home went to the
    // server or was content with its cache.
    size_t listRequests() { return requestsTo("GET", "/facturas").size(); }

    // The signed-in consultant. Seeds use her consultoraId and requests her jwt, so a test that
    // resets the server or changes her token has to replace this too.
    Account ana;
};

// ---- first run ----

TEST_F(HomeTest, DesignDialogOnFirstRunThenTheStoredChoice) {
    // The object name of the control to use, the value that must end up in home_selected, and the
    // object name of the screen that must open.
    struct Case {
        const char* choice;
        const char* stored;
        const char* opened;
    };
    for (const Case& c :
         {Case{"designModerno", "modern", "HomeScreen"}, Case{"designClasico", "classic", "HomeScreenClassic"},
          Case{"designClasicoLabel", "classic", "HomeScreenClassic"}}) {
        SCOPED_TRACE(c.choice);
        // The round before stored a design and the tour mark; both have to go for this round to
        // count as a first run.
        prefs().remove(QStringLiteral("home_selected"));
        prefs().remove(QStringLiteral("tutorial_completed"));
        auto* home = open(new HomeScreen, QStringLiteral("HomeScreen"));
        auto* dialog = topDialog<ModalOverlay>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("homeDesignDialog"));
        // A click beside the dialog must not close it, as that would leave the home without a
        // stored design.
        EXPECT_FALSE(dialog->barrierDismissible());
        EXPECT_FALSE(home->tutorialVisible()) << "the tour waits for a design";
        auto* choice = dialog->findChild<QAbstractButton*>(QString::fromLatin1(c.choice));
        ASSERT_NE(choice, nullptr);
        // The controls differ in whether they accept focus. One that does is tried by keyboard,
        // and one that does not can only be clicked.
        if (choice->focusPolicy() != Qt::NoFocus) {
            // From the keyboard: the picture takes the focus and Enter picks it.
            choice->setFocus(Qt::TabFocusReason);
            QTest::keyClick(choice, Qt::Key_Return);
        } else {
            choice->click();
        }
        // Comparing with home matters for the modern choice: the old and the new screen are both
        // called "HomeScreen", so the name alone would be satisfied before anything opened.
        ASSERT_TRUE(waitFor([&] {
            return nav->currentScreen()->objectName() == QLatin1String(c.opened) && nav->currentScreen() != home;
        }));
        EXPECT_EQ(prefs().getString(QStringLiteral("home_selected")), QString::fromLatin1(c.stored));
        EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);
        // The dashboard that asked stays beneath with its loads under way.
        const QStringList routes = nav->routeNames();
        // At least the base route, the dashboard that asked and the one just chosen. The second to
        // last must therefore be the dashboard that asked.
        ASSERT_GE(routes.size(), 3);
        EXPECT_EQ(routes[routes.size() - 2], QStringLiteral("HomeScreen"));
        // The new one finds the choice: no dialog, and the tour of the first run.
        if (auto* fresh = qobject_cast<HomeScreen*>(nav->currentScreen())) {
            ASSERT_TRUE(waitFor([&] { return fresh->tutorialVisible(); }));
        }
        if (auto* fresh = qobject_cast<HomeScreenClassic*>(nav->currentScreen())) {
            ASSERT_TRUE(waitFor([&] { return fresh->tutorialVisible(); }));
        }
        // Takes both dashboards off the stack, so the next round starts from the base route again.
        nav->popUntil([](const QString& route) { return route == QLatin1String("/home"); });
        spin(20);
    }
    // Any stored value, "classic" too, opens the modern dashboard without asking.
    prefs().setString(QStringLiteral("home_selected"), QStringLiteral("classic"));
    auto* home = open(new HomeScreen, QStringLiteral("HomeScreen"));
    spin(50);
    EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);
    EXPECT_EQ(nav->currentScreen(), home);
}

TEST_F(HomeTest, TheTourShowsOnceFinishedOrNot) {
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "modern");
        prefs().remove(QStringLiteral("tutorial_completed"));
        // The two homes have no common type the conditional operator could settle on by itself;
        // casting one branch to QWidget* lets the other convert to it.
        QWidget* first = classic ? static_cast<QWidget*>(new HomeScreenClassic) : new HomeScreen;
        open(first);
        // Looked up anew on each call, since the overlay appears some time after opening and may
        // be deleted when the tour ends. A pointer kept from before could then dangle.
        auto overlayOf = [](QWidget* w) { return w->findChild<TutorialOverlay*>(); };
        ASSERT_TRUE(waitFor([&] { return overlayOf(first) && overlayOf(first)->isVisible(); }));
        // Stored before she finishes: leaving early does not bring it back.
        EXPECT_EQ(prefs().getBool(QStringLiteral("tutorial_completed")), true);
        TutorialOverlay* tour = overlayOf(first);
        // The first step must have found the widget it points at; without a target the tour would
        // have nothing to highlight.
        ASSERT_TRUE(tour->targetRect().has_value());
        // One press of the main button goes from step 0 to step 1, and the tour is then skipped
        // there. It has been left halfway, which must count as shown all the same.
        QTest::mouseClick(tour->mainButton(), Qt::LeftButton);
        EXPECT_EQ(tour->currentStep(), 1);
        QTest::mouseClick(tour->skipButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !overlayOf(first) || !overlayOf(first)->isVisible(); }));
        nav->pop();
        QWidget* second = classic ? static_cast<QWidget*>(new HomeScreenClassic) : new HomeScreen;
        open(second);
        spin(80);
        // Not merely hidden: on the second opening no overlay may have been created at all.
        EXPECT_EQ(overlayOf(second), nullptr);
        nav->pop();
        spin(10);
    }
}

// ---- the months ----

TEST_F(HomeTest, MonthsFromAFreshCacheWithoutAnyRequest) {
    // The server holds 230000 while the cache holds 4000, so a home that fetched anyway would give
    // itself away by its figure as well as by its request.
    seedNegocio();
    // The two months lie in different years, and both belong in the total: 1500 + 2500 = 4000.
    warmCache(Json::array({mesCache(1, 2026, 1500), mesCache(12, 2025, 2500)}), true);
    dev().clearRequests();
    auto* home = open(new HomeScreen);
    ASSERT_TRUE(waitFor([&] { return settled(home); }));
    EXPECT_EQ(listRequests(), 0u);
    EXPECT_EQ(home->totalVentasTexto(), QStringLiteral("$4.000"));
    // And the same rule on the classic home.
    auto* classic = open(new HomeScreenClassic);
    ASSERT_TRUE(waitFor([&] { return settled(classic); }));
    EXPECT_EQ(listRequests(), 0u);
    EXPECT_EQ(classic->cardTexto(2), QStringLiteral("$4.000"));
}

// Her sales total sums each month's total as a receipt's amount; one month
// that cannot be read leaves no figure rather than counting as 0.
TEST(HomeVentas, TheTotalSumsWholeAmountsAndRefusesADamagedMonth) {
    // A discarded value stands for "leave the key out". Null cannot play that part, because a
    // total that is present but null is a case of its own.
    const auto mes = [](Json total) {
        Json m = {{"mes", 1}, {"anio", 2026}};
        if (!total.is_discarded()) m["total"] = std::move(total);
        return m;
    };
    struct Case {
        const char* what;
        Json meses;
        // Empty means that no figure can be given. That is different from 0, which is the true sum
        // of an empty list.
        std::optional<qint64> total;
    };
    // The 64-bit row holds the largest unsigned value, which a plain conversion to a signed
    // integer would turn into -1. The text "1500" is refused although it could be parsed, and an
    // amount one above kMontoMaximo is refused rather than cut down to the limit.
    const Case cases[] = {
        {"ninguno", Json::array(), 0},
        {"enteros", Json::array({mes(1500), mes(2500)}), 4000},
        {"sin total", Json::array({mes(1500), mes(Json(Json::value_t::discarded))}), std::nullopt},
        {"nulo", Json::array({mes(nullptr)}), std::nullopt},
        {"con centavos", Json::array({mes(10.5)}), std::nullopt},
        {"negativo", Json::array({mes(-1)}), std::nullopt},
        {"sobre el tope", Json::array({mes(models::kMontoMaximo + 1)}), std::nullopt},
        {"más allá de 64 bits", Json::array({mes(18446744073709551615ull)}), std::nullopt},
        {"en texto", Json::array({mes("1500")}), std::nullopt},
        {"un mes que no es objeto", Json::array({7}), std::nullopt},
    };
    // sumarVentas is static and works on the list alone, so these cases need neither the fixture
    // nor a server.
    for (const Case& c : cases) EXPECT_EQ(HomeModel::sumarVentas(c.meses), c.total) << c.what;
}

// The best sellers' photos come from one request for all their products,
// each photo on its own product's card.
TEST_F(HomeTest, TheBestSellersProductsComeInOneRequest) {
    seedNegocio();  // three creams sold
    // This product has a photo and the cream has none, so a photo placed on the wrong card shows
    // up on both.
    const long long labial =
        dev().seedId("productos", {{"nombre", "Labial"}, {"precio", 20000}, {"foto", "http://127.0.0.1:1/labial.png"}});
    const long long f = dev().seedId("facturas", {{"numero", "00004"},
                                                  {"fecha", "2026-01-12T10:00:00.000Z"},
                                                  {"estado", "Pagado"},
                                                  {"total", 100000},
                                                  {"totalAbonos", 0},
                                                  {"borrador", false},
                                                  {"consultora", ana.consultoraId}});
    dev().seed({{"items",
                 {{{"factura", f},
                   {"producto", "Labial"},
                   {"idProducto", labial},
                   {"cantidad", 5},
                   {"precio", 20000},
                   {"subtotal", 100000}}}}});
    dev().clearRequests();
    auto* home = open(new HomeScreen);
    // settled() does not cover the products behind the ranking, so the test also waits until the
    // model knows this one.
    ASSERT_TRUE(waitFor([&] { return settled(home) && home->model()->producto(labial); }));
    ASSERT_EQ(home->ranking().size(), 2u);
    // Asking the model directly must give the same list, in the same order, as the one on screen.
    EXPECT_EQ(testsupport::await(home->model()->getTopProductosHistoricos()), home->ranking());

    // Other sections may ask for /productos too. Only the requests that carry id_in belong to the
    // best sellers, and there must be exactly one of them.
    json porId = json::array();
    for (const auto& r : requestsTo("GET", "/productos"))
        if (!param(r, "id_in").empty()) porId.push_back(r);
    ASSERT_EQ(porId.size(), 1u) << porId.dump();
    // id_in is repeated once per product, so all its values are gathered. Comparing vectors rather
    // than sets also requires the ids to be sent in the order of the ranking.
    std::vector<std::string> pedidos, ranking;
    for (const auto& [key, value] : testsupport::params(porId[0]))
        if (key == "id_in") pedidos.push_back(value);
    for (const auto& entry : home->ranking()) ranking.push_back(std::to_string(*home::idDe(entry["idProducto"])));
    EXPECT_EQ(pedidos, ranking);
    // Fetching a product by its own id, as in /productos/5, would bring back one request per card.
    for (const auto& r : dev().requests())
        EXPECT_FALSE(r["path"].get<std::string>().starts_with("/productos/")) << r["path"];

    ASSERT_EQ(home->topCards().size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The card is matched to its product through the ranking entry at the same index, so the
        // check holds whichever of the two comes first.
        const bool esLabial = home::idDe(home->ranking()[size_t(i)]["idProducto"]) == labial;
        EXPECT_EQ(home->topCards()[i]->foto(), esLabial ? QStringLiteral("http://127.0.0.1:1/labial.png") : QString());
    }
}

TEST_F(HomeTest, ACachedListShowsAtOnceAndTheRefreshReplacesAndSavesIt) {
    seedNegocio();
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "modern");
        // The homes offer the same figure under different names: the modern one as its sales
        // total, the classic one as its third card, index 2.
        auto shownOf = [](QWidget* screen) {
            if (auto* modern = qobject_cast<HomeScreen*>(screen)) return modern->totalVentasTexto();
            return qobject_cast<HomeScreenClassic*>(screen)->cardTexto(2);
        };
        auto refreshingOf = [](QWidget* screen) {
            if (auto* modern = qobject_cast<HomeScreen*>(screen)) return modern->refrescandoMeses();
            return qobject_cast<HomeScreenClassic*>(screen)->refrescandoMeses();
        };
        auto make = [classic]() -> QWidget* {
            return classic ? static_cast<QWidget*>(new HomeScreenClassic) : new HomeScreen;
        };
        // While the refresh hangs, the cached months are what she sees.
        warmCache(Json::array({mesCache(1, 2026, 1500)}), false);
        // The server leaves the request unanswered, which holds the refresh open long enough to
        // see the cached figure and the running refresh at the same moment.
        dev().failPath("GET", "/facturas", devserver::FailMode::Hang);
        QWidget* waiting = open(make());
        ASSERT_TRUE(waitFor([&] { return shownOf(waiting) == QStringLiteral("$1.500") && refreshingOf(waiting); }));
        // The screen is left while its request still hangs. The failure is lifted only afterwards,
        // so this screen cannot receive the answer meant for the next one.
        nav->pop();
        clearFailures();
        spin(30);
        // Answered: the server's months replace them and are saved.
        warmCache(Json::array({mesCache(1, 2026, 1500)}), false);
        QWidget* screen = open(make());
        // The server's figure takes the place of the cached one. Had the lists been merged,
        // January would read $231.500.
        ASSERT_TRUE(waitFor([&] { return shownOf(screen) == QStringLiteral("$230.000"); }));
        // The figure can be on screen before the save has finished, so the cache is polled instead
        // of being read once.
        ASSERT_TRUE(waitFor([&] {
            const Json cached = testsupport::await(CacheService::getVentas());
            return cached.size() == 1 && cached[0]["total"] == 230000;
        }));
        nav->pop();
        spin(20);
    }
}

TEST_F(HomeTest, EmptyCacheFetchesAndSavesTheMonthsFirst) {
    seedNegocio();
    auto* home = open(new HomeScreen);
    ASSERT_TRUE(waitFor([&] { return settled(home); }));
    EXPECT_EQ(home->totalVentasTexto(), QStringLiteral("$230.000"));
    // Both issued receipts fall in January 2026, so the list has one entry; the draft opens no
    // month of its own.
    EXPECT_EQ(home->meses().size(), 1u);
    // Saved in the foreground; saving marks the cache fresh, so no second
    // fetch follows it.
    EXPECT_EQ(testsupport::await(CacheService::getVentas()).size(), 1u);
    EXPECT_EQ(listRequests(), 1u);
}

// A receipt annulled on another device within the 24 hours of the month
// cache: once the program has read it annulled, its month's figure goes, on
// the home open then and on one opened later (a restart too: the mark is kept).
TEST_F(HomeTest, AReceiptTheProgramReadAsAnnulledLeavesTheSalesFigure) {
    for (const bool abierta : {true, false}) {
        SCOPED_TRACE(abierta ? "con el inicio abierto" : "al abrir el inicio");
        // Each round starts from an empty server. The sign-in is repeated after the reset, and ana
        // replaced, before anything is seeded for her.
        dev().reset();
        ana = signIn();
        const long long pagado = seedNegocio();
        // Without this the second round would start from the months the first one saved, and the
        // $230.000 below would never be fetched.
        CacheService::olvidarCaches();
        HomeScreen* home = open(new HomeScreen);
        ASSERT_TRUE(waitFor([&] { return settled(home) && home->totalVentasTexto() == QStringLiteral("$230.000"); }));
        // Closed before the receipt changes, so no open home can react to the reading and the next
        // one has to rely on the mark alone.
        if (!abierta) {
            nav->pop();
            spin(20);
        }
        // Changed directly in the server's records, as another device would: the program learns of
        // it only when it reads the receipt.
        ASSERT_TRUE(dev().server().patchRecord("facturas", pagado, {{"estado", "Anulado"}}));
        // This read is what marks January as due for a refresh, although the month cache itself is
        // still within its time.
        const Factura leida = testsupport::await(FacturaService().getFactura(pagado, QString::fromStdString(ana.jwt)));
        ASSERT_EQ(leida.estado, QStringLiteral("Anulado"));
        if (!abierta) home = open(new HomeScreen);
        // What remains is 230000 - 150000 = 80000, the pending receipt.
        EXPECT_TRUE(waitFor([&] { return settled(home) && home->totalVentasTexto() == QStringLiteral("$80.000"); }))
            << home->totalVentasTexto().toStdString();
        // The refresh has to clear the mark; if it stayed, later homes would go on fetching the
        // month again.
        EXPECT_TRUE(CacheService::mesesVistos().empty());
        nav->pop();
        spin(20);
        // Stored so: the next home shows it without a refresh.
        const size_t antes = listRequests();
        HomeScreen* otra = open(new HomeScreen);
        ASSERT_TRUE(waitFor([&] { return settled(otra); }));
        EXPECT_EQ(otra->totalVentasTexto(), QStringLiteral("$80.000"));
        EXPECT_EQ(listRequests(), antes);
        nav->pop();
        spin(20);
    }
}

// The same through "Recibos", the usual way in: the list and the detail
// opened from it read the receipt annulled, or the detail or a later read
// is answered 404 (its month from the receipt the screen or the session
// read). The home opened after a restart shows the month without it.
TEST_F(HomeTest, AReceiptSeenAnnulledOrGoneThroughTheReceiptsLeavesTheSalesFigure) {
    // The three ways the program can find out: the list shows the receipt as annulled, the open
    // detail is answered 404, or a plain read by id is answered 404.
    enum Caso { AnuladoEnLista, NoExisteEnDetalle, NoExisteAlLeer };
    for (const Caso caso : {AnuladoEnLista, NoExisteEnDetalle, NoExisteAlLeer}) {
        SCOPED_TRACE(caso);
        dev().reset();
        ana = signIn();
        const long long pagado = seedNegocio();
        CacheService::olvidarCaches();
        HomeScreen* home = open(new HomeScreen);
        ASSERT_TRUE(waitFor([&] { return settled(home) && home->totalVentasTexto() == QStringLiteral("$230.000"); }));
        // The home is closed before the receipt changes, so nothing but the stored mark can bring
        // the change to the one opened at the end.
        nav->pop();
        spin(20);
        const QString token = QString::fromStdString(ana.jwt);
        if (caso == AnuladoEnLista) {
            ASSERT_TRUE(dev().server().patchRecord("facturas", pagado, {{"estado", "Anulado"}}));
        }
        auto* lista = open(new FacturasScreen());
        ASSERT_TRUE(waitFor([&] { return !lista->isLoading() && !lista->facturas().isEmpty(); }));
        // The row is found by id, so the test does not depend on how the list is sorted.
        int fila = -1;
        for (int i = 0; i < lista->facturas().size(); ++i)
            if (lista->facturas()[i].id == pagado) fila = i;
        ASSERT_GE(fila, 0);
        lista->list()->setFocus(Qt::TabFocusReason);
        // The position in facturas() is used as the row of the view's model, which requires both
        // to keep the same order.
        lista->list()->setCurrentIndex(lista->list()->model()->index(fila, 0));
        QTest::keyClick(lista->list(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == "ViewFacturaScreen"; }));
        auto* detalle = qobject_cast<ViewFacturaScreen*>(nav->currentScreen());
        if (caso != AnuladoEnLista) {
            // Deleted through the bare HTTP client and not through the receipts service, so the
            // program is left to find out from the 404 that follows.
            const HttpResponse borrado = testsupport::await(
                Http::del(QUrl(dev().baseQUrl() + QStringLiteral("/facturas/") + QString::number(pagado)),
                          Http::authHeaders(token)));
            ASSERT_EQ(borrado.status, 200);
        }
        if (caso == NoExisteEnDetalle) {
            // What the session read is gone; the detail still knows its receipt.
            CacheService::soltarVentasEnMemoria();
            testsupport::await(detalle->releer());
        } else if (caso == NoExisteAlLeer) {
            // Here the memory is kept on purpose: the receipt read earlier in the session is what
            // tells which month the missing one belonged to.
            EXPECT_THROW(testsupport::await(FacturaService().getFactura(pagado, token)), FacturaNoExiste);
        }
        // One pop for the detail and one for the list, back to the base route.
        nav->pop();
        nav->pop();
        spin(20);
        // A restart: only what was stored remains.
        CacheService::soltarVentasEnMemoria();
        HomeScreen* otra = open(new HomeScreen);
        EXPECT_TRUE(waitFor([&] { return settled(otra) && otra->totalVentasTexto() == QStringLiteral("$80.000"); }))
            << otra->totalVentasTexto().toStdString();
        EXPECT_TRUE(CacheService::mesesVistos().empty());
        nav->pop();
        spin(20);
    }
}

// A mark made while its month's refresh ran waits for the next refresh;
// the receipts kept as seen stay bounded however many she reads.
TEST_F(HomeTest, MarksSettleOnlyByARefreshThatSawThemAndStayBounded) {
    // Only the id, the date and the state are filled in, which is what these marks are made from.
    auto recibo = [](qint64 id, const char* fecha, const char* estado) {
        Factura f;
        f.id = id;
        f.fecha = QDateTime::fromString(QString::fromLatin1(fecha), Qt::ISODate);
        f.estado = QString::fromLatin1(estado);
        return f;
    };
    // An annulled receipt marks its month, kept as the first day of that month: 10 January becomes
    // 2026-01-01.
    CacheService::reciboLeido(recibo(1, "2026-01-10T10:00:00Z", "Anulado"));
    // Plays the part of the snapshot a refresh takes when it starts.
    const CacheService::MarcasVistas antes = CacheService::marcasVistas();
    ASSERT_EQ(antes.meses, std::vector<QDate>{QDate(2026, 1, 1)});
    CacheService::reciboLeido(recibo(2, "2026-01-12T10:00:00Z", "Anulado"));
    // Ends the pretended refresh with the old snapshot. Receipt 2 was read after it was taken, so
    // January stays marked even though the snapshot names the same month. Settling by month alone
    // would lose that second change.
    CacheService::mesesAlDia(antes);
    EXPECT_EQ(CacheService::mesesVistos(), std::vector<QDate>{QDate(2026, 1, 1)});
    // A snapshot taken now covers both receipts, so the month is settled.
    CacheService::mesesAlDia(CacheService::marcasVistas());
    EXPECT_TRUE(CacheService::mesesVistos().empty());
    // Read again as it was counted: nothing to refresh.
    CacheService::reciboLeido(recibo(2, "2026-01-12T10:00:00Z", "Anulado"));
    EXPECT_TRUE(CacheService::mesesVistos().empty());

    std::vector<Factura> muchos;
    // 5000 receipts, ids 100 to 5099, all in one month, so the number of marked months stays at
    // one while the number of receipts grows.
    for (qint64 id = 100; id < 5100; ++id) muchos.push_back(recibo(id, "2025-06-01T10:00:00Z", "Anulado"));
    CacheService::recibosLeidos(muchos);
    // Settled first, so the empty list expected at the end can only be broken by the reading that
    // follows.
    CacheService::mesesAlDia(CacheService::marcasVistas());
    const qsizetype antesDeLeerOtraVez = prefs().getString(CacheService::kRecibosVistos).value_or(QString()).size();
    // The limit is in characters of the stored text; keeping all 5000 would leave just 12 for each
    // receipt.
    EXPECT_LT(antesDeLeerOtraVez, 60000);
    // The newest read are still known: read again, they mark nothing.
    CacheService::recibosLeidos({muchos.back()});
    EXPECT_TRUE(CacheService::mesesVistos().empty());
}

TEST_F(HomeTest, A503DuringTheRefreshLeadsToMaintenanceButNotFromTheMainLoad) {
    seedNegocio();
    // warm decides which request meets the failure. With a stale cache it is the background
    // refresh; with an empty one it is the main load, which shows the error on the card even for a
    // 503.
    struct Case {
        const char* name;
        bool warm;
        int status;
        bool maintenance;
    };
    for (const Case& c : {Case{"refresh 503", true, 503, true}, Case{"refresh 500", true, 500, false},
                          Case{"main load 503", false, 503, false}}) {
        SCOPED_TRACE(c.name);
        // An empty list is saved and its key then removed, so no month of the previous case is
        // left for a cold start to find.
        testsupport::await(CacheService::saveVentas(Json::array()));
        prefs().remove(CacheService::kVentasMensuales);
        if (c.warm) warmCache(Json::array({mesCache(1, 2026, 1500)}), false);
        // Cleared before the new failure is set: clearFailures switches /facturas off as well and
        // would undo it in the other order.
        clearFailures();
        dev().failPath("GET", "/facturas", c.status);
        // Watched before it opens: a 503 may replace it before open() returns.
        auto* nueva = new HomeScreen;
        // Turns null by itself when the navigator deletes the screen on the way to maintenance,
        // where a plain pointer would dangle in the wait below.
        QPointer<HomeScreen> home = nueva;
        open(nueva, QStringLiteral("HomeScreen"));
        // Waits for either outcome, so a wrong one fails the comparison that follows instead of
        // running into the time limit.
        ASSERT_TRUE(waitFor([&] {
            return nav->routeNames().last() == QLatin1String("/mantenimiento") ||
                   (home && !home->refrescandoMeses() && home->mesesError().has_value());
        }));
        // Leaves time for a late move to maintenance, which the cases that expect none would
        // otherwise miss.
        spin(30);
        EXPECT_EQ(nav->routeNames().last() == QLatin1String("/mantenimiento"), c.maintenance);
        if (!c.maintenance) {
            ASSERT_TRUE(home);
            // The sales card shows its failure; a cached list stays in the state.
            EXPECT_TRUE(home->totalVentasTexto().isEmpty());
            EXPECT_NE(home->totalVentasCard()->findChild<NoConnectionLiteWidget*>(), nullptr);
            EXPECT_TRUE(home->totalVentasCard()->findChild<NoConnectionLiteWidget*>()->isVisible());
            // The failed refresh hides the figure but keeps the month it had. After the failed
            // main load there was never one to keep.
            EXPECT_EQ(home->meses().size(), c.warm ? 1u : 0u);
            // The message is for the consultant to read, so the technical prefix must have been
            // removed.
            EXPECT_FALSE(home->mesesError()->contains(QLatin1String("Exception")));
        }
        nav->popUntil([](const QString& route) { return route == QLatin1String("/home"); });
        // The way to maintenance may have left no /home beneath it; the top route is then
        // replaced, so the next case starts from the same place.
        if (nav->routeNames().last() != QLatin1String("/home")) nav->pushReplacementNamed(QStringLiteral("/home"));
        spin(20);
    }
}

// ---- counts ----

// A count that could not be read says so on its card; a "0" there would
// read as true. The counts that arrived show as they are.
TEST_F(HomeTest, ACountThatFailsSaysSoAndTheOthersShow) {
    seedNegocio();
    warmCache(Json::array({mesCache(1, 2026, 1500)}), true);
    const QString valores[] = {"1", "2", "2"};  // Catálogo, Clientes, Recibos
    // The first round breaks nothing (-1) and shows that all three values are right by themselves.
    // In the others roto is the index of the card whose request fails, in the order of valores.
    for (const auto& [failing, roto] : {std::pair{"", -1}, std::pair{"/inventarios/count", 0},
                                        std::pair{"/clientes/count", 1}, std::pair{"/facturas/count", 2}}) {
        SCOPED_TRACE(failing);
        clearFailures();
        if (roto >= 0) dev().failPath("GET", failing, 500);
        auto* home = open(new HomeScreen);
        ASSERT_TRUE(waitFor([&] { return settled(home); }));
        const home::CountCard* cards[] = {home->catalogoCard(), home->clientesCard(), home->recibosCard()};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            if (i == roto) {
                // The value must be empty as well as the state being an error, or a stale number
                // could still be read from the card.
                EXPECT_EQ(cards[i]->estado(), home::ValueCard::Estado::Error);
                EXPECT_TRUE(cards[i]->valor().isEmpty());
            } else {
                EXPECT_EQ(cards[i]->estado(), home::ValueCard::Estado::Listo);
                EXPECT_EQ(cards[i]->valor(), valores[i]);
            }
        }
        if (roto == 1) shot(QStringLiteral("home_conteo_fallido"));
        EXPECT_TRUE(snack().isEmpty());
        // Counted again once the server answers, every card shows its value.
        // She signed in again meanwhile: the counts go with the new token.
        clearFailures();
        Account nueva = ana;
        // A token made within the same second as the old one would be identical and prove nothing,
        // so the loop asks until it differs. In the other rounds the condition is false at once
        // and the account keeps its token.
        while (roto == 1 && nueva.jwt == ana.jwt) {
            QThread::msleep(100);  // tokens carry the second they were made in
            nueva.jwt = dev().server().tokenFor(ana.userId);
        }
        storeSession(nueva);
        // Called after the new session is stored, because the counts have to take the token from
        // there and not from when the screen opened.
        home->model()->cargarTotalesResumenHome();
        ASSERT_TRUE(waitFor([&] { return !home->model()->conteosLoading(); }));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cards[i]->valor(), valores[i]) << i;
        // Looks at the last request for the clients: the earlier ones, sent when the screens
        // opened, still carry the old token.
        EXPECT_EQ(testsupport::header(dev().requestsTo("/clientes/count").back(), "Authorization"),
                  "Bearer " + nueva.jwt);
        // The next round compares and signs with the current token, so the new account takes the
        // old one's place.
        ana = nueva;
        nav->pop();
    }
    EXPECT_EQ(home::formatoConteo(1234567), QStringLiteral("1.234.567"));
}

TEST_F(HomeTest, WithoutASessionEverySectionSaysSo) {
    // Only the token goes. The stored design and the tour mark remain, so the homes open normally
    // and reach their loads.
    testsupport::await(testsupport::memorySecureStore().remove(QStringLiteral("auth_token")));
    auto* modern = open(new HomeScreen);
    ASSERT_TRUE(waitFor([&] { return settled(modern); }));
    EXPECT_EQ(modern->mesesError(), QStringLiteral("No se encontró el token de autenticación"));
    EXPECT_EQ(modern->lanzamientosMessage()->text(),
              QStringLiteral("No se pudo cargar: No se encontró el token de autenticación"));
    EXPECT_FALSE(modern->lanzamientosRetry()->isEnabled()) << "no token to retry with";
    // The ranking differs from the launches here: its retry stays available even with no session.
    EXPECT_TRUE(modern->rankingRetry()->isEnabled());
    // No count was read: none shows a 0.
    for (const home::CountCard* card : {modern->catalogoCard(), modern->clientesCard(), modern->recibosCard()})
        EXPECT_EQ(card->estado(), home::ValueCard::Estado::Error);
    auto* classic = open(new HomeScreenClassic);
    ASSERT_TRUE(waitFor([&] { return settled(classic); }));
    // The sales card is among the four: without a token its months fail just as the counts do.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(classic->cardTexto(i), QStringLiteral("Error"));
    // With no months to draw, the chart gives way to its placeholder.
    EXPECT_TRUE(classic->chartPlaceholder()->isVisible());
}

// ---- the classic cards ----

TEST_F(HomeTest, EachClassicCardFailsOnItsOwn) {
    seedNegocio();
    // coldCache is false in each row; the failed first fetch has its own block after the loop.
    struct Case {
        const char* path;
        int card;  // 0 Mi Catálogo, 1 Mis Clientes, 2 Mis Ventas, 3 Mis Recibos
        bool coldCache;
    };
    for (const Case& c : {Case{"/inventarios/count", 0, false}, Case{"/clientes/count", 1, false},
                          Case{"/facturas/count", 3, false}, Case{"/facturas", 2, false}}) {
        SCOPED_TRACE(c.path);
        // A cache due for refresh: the months card fails through its refresh.
        warmCache(Json::array({mesCache(1, 2026, 1500)}), c.card != 2);
        clearFailures();
        dev().failPath("GET", c.path, 500);
        auto* classic = open(new HomeScreenClassic);
        ASSERT_TRUE(waitFor([&] { return settled(classic); }));
        // The sales figure is the cached $1.500 and not the server's $230.000, as those rows never
        // fetch the list.
        const QString expected[] = {"1", "2", "$1.500", "2"};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(classic->cardTexto(i), i == c.card ? QStringLiteral("Error") : expected[i]);
        }
        // The chart keeps the cached months after a failed refresh.
        EXPECT_TRUE(classic->chartCard()->isVisible());
        EXPECT_EQ(nav->currentScreen(), classic) << "only the clients count's 503 leads to maintenance";
        // Read again once the server answers: the card's failure clears.
        clearFailures();
        // Reloads the same screen, so the error has to be cleared from a card that already shows
        // it.
        testsupport::await(classic->cargarDatos());
        EXPECT_TRUE(waitFor([&] { return settled(classic) && classic->cardTexto(c.card) != QStringLiteral("Error"); }));
        nav->pop();
    }
    // A failed first fetch of the months fails "Mis Ventas" alone: the
    // counts do not depend on the months and keep what they read. A later
    // load that succeeds clears the failure.
    testsupport::await(CacheService::saveVentas(Json::array()));
    prefs().remove(CacheService::kVentasMensuales);
    clearFailures();
    dev().failPath("GET", "/facturas", 500);
    auto* classic = open(new HomeScreenClassic);
    ASSERT_TRUE(waitFor([&] { return settled(classic); }));
    // Failing /facturas must leave /facturas/count alone: the receipts card still reads 2 beside
    // the failed sales card.
    const QString sinMeses[] = {"1", "2", "Error", "2"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(classic->cardTexto(i), sinMeses[i]) << i;
    EXPECT_TRUE(classic->chartPlaceholder()->isVisible());
    shot(QStringLiteral("home_clasico_sin_meses"));
    clearFailures();
    testsupport::await(classic->cargarDatos());
    ASSERT_TRUE(waitFor([&] { return settled(classic) && classic->cardTexto(2) == QStringLiteral("$230.000"); }));
    EXPECT_FALSE(classic->mesesError().has_value());
    EXPECT_TRUE(classic->chartCard()->isVisible());
    nav->pop();
    // A clients-count failure that speaks of a 503 takes her to maintenance.
    for (const auto& [failure, maintenance] : {std::pair{"Exception: Error al conectar con el servidor.", false},
                                               std::pair{"Error 503", true}, std::pair{"SERVICE UNAVAILABLE", true}}) {
        SCOPED_TRACE(failure);
        auto* screen = open(new HomeScreenClassic, QStringLiteral("HomeScreenClassic"));
        screen->verificarErrorMantenimiento(QString::fromLatin1(failure));
        EXPECT_EQ(nav->routeNames().last() == QLatin1String("/mantenimiento"), maintenance);
        // Goes back to the base route whether or not the screen was left for maintenance.
        nav->pushNamedAndRemoveUntil(QStringLiteral("/home"), {});
        spin(10);
    }
}

TEST_F(HomeTest, ClassicWidthBands) {
    seedNegocio();
    warmCache(Json::array({mesCache(1, 2026, 1500)}), true);
    auto* classic = open(new HomeScreenClassic);
    ASSERT_TRUE(waitFor([&] { return settled(classic); }));
    // The expected layout at one window width: columns of cards, whether chart and table share a
    // row, the title size and the chip's share.
    struct Case {
        int width;
        int columns;
        bool sideBySide;
        int title;
        qreal chip;
    };
    // The widths sit on both sides of the switches: the title grows from 849 to 850 and the cards
    // go from two to four columns from 882 to 883. The chart and the table move side by side, and
    // the chip share drops, somewhere above 850 and by 870.
    for (const Case& c : {Case{849, 2, false, 20, 0.95}, Case{850, 2, false, 26, 0.95}, Case{870, 2, true, 26, 0.85},
                          Case{882, 2, true, 26, 0.85}, Case{883, 4, true, 26, 0.85}, Case{1200, 4, true, 40, 0.85}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 720);
        spin(30);
        // A layout with a larger minimum could keep the window from shrinking; the case would then
        // test another band without saying so.
        ASSERT_EQ(classic->width(), c.width);
        EXPECT_EQ(classic->columnas(), c.columns);
        // Four columns: one row; two: the third card starts the second row.
        EXPECT_EQ(classic->card(3)->y() == classic->card(0)->y(), c.columns == 4);
        // Together with the line above this tells the two shapes apart: with four columns card 2
        // is level with card 0, with two it lies below.
        EXPECT_EQ(classic->card(2)->y() > classic->card(0)->y(), c.columns == 2);
        const QRect chart = classic->chartCard()->geometry();
        const QRect table = classic->topChart()->geometry();
        // Side by side, the table starts beyond the middle of the chart. Stacked, both start near
        // the left edge.
        EXPECT_EQ(table.x() > chart.x() + chart.width() / 2, c.sideBySide);
        // The title size and the chip share cannot be read from the geometry, so they are taken
        // from the same width rule directly.
        const HomeScreenClassic::Banda banda = HomeScreenClassic::bandaPara(c.width);
        EXPECT_EQ(banda.tituloSize, c.title);
        EXPECT_DOUBLE_EQ(banda.chipShare, c.chip);
    }
}

// ---- navigation ----

TEST_F(HomeTest, DeferredNavigationIsDroppedWhenTheHomeIsLeftFirst) {
    auto* home = open(new HomeScreen, QStringLiteral("HomeScreen"));
    home->catalogoCard()->click();
    EXPECT_EQ(nav->currentScreen(), home) << "the push waits for the next frame";
    // Leaves before the event loop has run, so the push is still waiting when its home goes away.
    nav->pop();
    // Long enough for the waiting push to run. Had it survived, InventariosScreen would be on the
    // stack now.
    spin(50);
    EXPECT_EQ(nav->routeNames(), QStringList{QStringLiteral("/home")});

    // Left alone, it opens; the controls that are not deferred open at once.
    home = open(new HomeScreen, QStringLiteral("HomeScreen"));
    home->catalogoCard()->click();
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == QLatin1String("InventariosScreen"); }));
    nav->pop();
    // There is no wait after this click: the search card pushes its screen before click() returns.
    home->searchCard()->click();
    EXPECT_EQ(nav->currentScreen()->objectName(), QStringLiteral("ProductosScreen"));
}

// Every control from the keyboard alone: Tab reaches it and Enter (or
// Space) opens its screen; the receipts' and the sales' doors store where
// the invoice screens were entered from.
TEST_F(HomeTest, KeyboardReachesAndOpensEveryControlOfTheModernHome) {
    seedNegocio();
    warmCache(Json::array({mesCache(1, 2026, 1500)}), true);
    auto* home = open(new HomeScreen, QStringLiteral("HomeScreen"));
    ASSERT_TRUE(waitFor([&] { return settled(home); }));
    QApplication::setActiveWindow(window.get());
    // A null origen means that the control makes no promise about factura_origen, and it is not
    // checked.
    struct Case {
        QWidget* control;
        const char* screen;
        const char* origen;
    };
    // Cards added to a shown page become visible one event later.
    ASSERT_TRUE(waitFor([&] { return !home->lanzamientoCards().empty() && home->lanzamientoCards()[0]->isVisible(); }));
    // Four buttons; the one for a new receipt is reached through its own accessor and stands
    // between the second and the third in the table below.
    const QList<QAbstractButton*> bar = home->bottomItems();
    // The pointers are taken once, after the launch cards exist. They stay valid through the loop
    // because home remains on the stack beneath each screen it opens.
    const std::vector<Case> cases = {
        {home->carteraVencidaButton(), "AbonosScreen", nullptr},
        {home->tareasButton(), "TareasScreen", nullptr},
        {home->searchCard(), "ProductosScreen", nullptr},
        {home->totalVentasCard(), "VentasMensualesScreen", "ventas"},
        {home->catalogoCard(), "InventariosScreen", nullptr},
        {home->clientesCard(), "ClientesScreen", nullptr},
        {home->recibosCard(), "FacturasScreen", "facturas"},
        {home->tiles()[0], "FullscreenChartScreen", nullptr},
        {home->tiles()[1], "EmpresasScreen", nullptr},
        {home->tiles()[2], "ConfigScreen", nullptr},
        {home->lanzamientoCards().value(0), "ProductoDetailScreen", nullptr},
        {home->historicoButton(), "VentasHistoricasProductosScreen", nullptr},
        {bar[0], "EstadisticasCarteraScreen", nullptr},
        {bar[1], "ProspectosScreen", nullptr},
        {home->nuevaFacturaButton(), "NewFacturaScreen", nullptr},
        {bar[2], "OrdenesScreen", nullptr},
        {bar[3], "ProfileScreen", nullptr},
    };
    // Tab walks the whole page from the menu button until it comes back to it.
    std::set<QWidget*> reached;
    home->appBar()->leadingButton()->setFocus(Qt::TabFocusReason);
    // The first widget met for the second time closes the circle and ends the walk. The 400 only
    // keeps a broken focus chain from running forever.
    for (int i = 0; i < 400; ++i) {
        // The window's own focus: it holds even when the test window loses activation.
        QWidget* focused = window->focusWidget();
        ASSERT_NE(focused, nullptr);
        if (!reached.insert(focused).second) break;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_NE(c.control, nullptr);
        EXPECT_TRUE(reached.count(c.control)) << "not reached with Tab";
        // Removed before each control, so a value left by an earlier one cannot make this check
        // pass.
        prefs().remove(QStringLiteral("factura_origen"));
        c.control->setFocus(Qt::TabFocusReason);
        // Qt's tool buttons answer to Space and not to Enter, so they get the key that works for
        // them; the cards and the other buttons get Enter.
        QTest::keyClick(c.control, c.control->inherits("QToolButton") ? Qt::Key_Space : Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return nav->currentScreen() != home; }));
        EXPECT_EQ(nav->currentScreen()->objectName(), QString::fromLatin1(c.screen));
        if (c.origen) {
            EXPECT_EQ(prefs().getString(QStringLiteral("factura_origen")), QString::fromLatin1(c.origen));
        }
        nav->pop();
        spin(10);
        // Stops here if the pop did not lead back, since the remaining controls belong to this
        // screen.
        ASSERT_EQ(nav->currentScreen(), home);
    }
}

TEST_F(HomeTest, KeyboardReachesAndOpensEveryControlOfTheClassicHome) {
    seedNegocio();
    warmCache(Json::array({mesCache(1, 2026, 1500)}), true);
    auto* classic = open(new HomeScreenClassic, QStringLiteral("HomeScreenClassic"));
    ASSERT_TRUE(waitFor([&] { return settled(classic); }));
    QApplication::setActiveWindow(window.get());
    struct Case {
        QWidget* control;
        const char* screen;
        const char* origen;
    };
    // The same doors as on the modern home store their origin: "ventas" for the sales card and
    // "facturas" for the receipts card.
    const std::vector<Case> cases = {
        {classic->carteraVencidaButton(), "AbonosScreen", nullptr},
        {classic->tareasButton(), "TareasScreen", nullptr},
        {classic->searchCard(), "ProductosScreen", nullptr},
        {classic->card(0), "InventariosScreen", nullptr},
        {classic->card(1), "ClientesScreen", nullptr},
        {classic->card(2), "VentasMensualesScreen", "ventas"},
        {classic->card(3), "FacturasScreen", "facturas"},
        {classic->fullscreenButton(), "FullscreenChartScreen", nullptr},
    };
    std::set<QWidget*> reached;
    classic->appBar()->leadingButton()->setFocus(Qt::TabFocusReason);
    // A fixed number of steps with no early end; walking round more than once does no harm, as the
    // set ignores repeats. A page with more than 40 stops for Tab would need a higher number.
    for (int i = 0; i < 40; ++i) {
        // The window's own focus: it holds even when the test window loses activation.
        QWidget* focused = window->focusWidget();
        ASSERT_NE(focused, nullptr);
        reached.insert(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_TRUE(reached.count(c.control)) << "not reached with Tab";
        prefs().remove(QStringLiteral("factura_origen"));
        c.control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.control, c.control->inherits("QToolButton") ? Qt::Key_Space : Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return nav->currentScreen() != classic; }));
        EXPECT_EQ(nav->currentScreen()->objectName(), QString::fromLatin1(c.screen));
        if (c.origen) {
            EXPECT_EQ(prefs().getString(QStringLiteral("factura_origen")), QString::fromLatin1(c.origen));
        }
        nav->pop();
        spin(10);
    }
}

// ---- what she sees ----

TEST_F(HomeTest, TitleFlagAndLaunchPriceFollowTheCountry) {
    // The two prices differ, so the result shows which field was used.
    Producto p;
    p.precio = 50000;
    p.mxn = 300;
    struct Case {
        const char* pais;
        bool flag;
        double precio;
    };
    // Peru shows a flag but keeps the ordinary price: the flag appears for the countries other
    // than Colombia here, while the mxn price is for Mexico alone.
    for (const Case& c : {Case{"CO", false, 50000}, Case{"MX", true, 300}, Case{"PE", true, 50000}}) {
        SCOPED_TRACE(c.pais);
        // Set before the screens open, so both build their titles for this country.
        testsupport::await(PaisProvider::instance().setPais(QString::fromLatin1(c.pais), false));
        EXPECT_DOUBLE_EQ(HomeScreen::precioProductoLanzamiento(p, QString::fromLatin1(c.pais)), c.precio);
        auto* home = open(new HomeScreen);
        auto* classic = open(new HomeScreenClassic);
        spin(20);
        EXPECT_EQ(home->appBar()->title().contains(QLatin1String("flags/")), c.flag);
        EXPECT_EQ(classic->appBar()->title().contains(QLatin1String("flags/")), c.flag);
        nav->pop();
        nav->pop();
    }
    // A product without prices gives 0 rather than an error, and an unknown country falls back to
    // the ordinary price.
    EXPECT_DOUBLE_EQ(HomeScreen::precioProductoLanzamiento(Producto{}, QStringLiteral("MX")), 0);
    EXPECT_DOUBLE_EQ(HomeScreen::precioProductoLanzamiento(p, std::nullopt), 50000);
    // The width at which the larger figure begins: 230 still gets size 32, one less gets 26.
    EXPECT_EQ(HomeScreen::totalVentasFontSize(230), 32);
    EXPECT_EQ(HomeScreen::totalVentasFontSize(229), 26);
}

TEST_F(HomeTest, NarrowHomeUsesTheCompactCards) {
    auto* home = open(new HomeScreen);
    // The same home is resized both times, so its cards have to change form while shown: compact
    // up to 411, full from 412.
    for (const auto& [width, compact] : {std::pair{411, true}, std::pair{412, false}}) {
        window->resize(width, 720);
        spin(20);
        SCOPED_TRACE(width);
        EXPECT_EQ(home->catalogoCard()->compact(), compact);
        EXPECT_EQ(home->tiles()[0]->compact(), compact);
    }
}

}  // namespace
