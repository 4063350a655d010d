/*
 * Checks the city picker from the bottom up: the query built for one page, the service against a
 * dev server with seeded rows, and the screen against a loopback server that can hold its answers
 * back. The screen tests open the list through the navigator, wait until it is idle, and then
 * scroll, type or choose. Holding an answer lets a later search finish first, so a test can see
 * that the late answer changes nothing. Both fixtures reset the platform state before each test.
 */
#include <set>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <httplib.h>

#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/secure_store.h"
#include "screens/ciudades/ciudad_list_screen.h"
#include "services/ciudad_service.h"
#include "widgets/list_row_delegate.h"
#include "widgets/list_states.h"
#include "widgets/no_connection_widget.h"
#include "services/http/service_exception.h"
#include "support/app_window.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/local_http_server.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;
using json = nlohmann::ordered_json;

namespace {

// The parts come back as an ordered list of pairs, so the comparisons below fail on a wrong order
// as well as on a wrong value.
std::vector<std::pair<QString, QString>> itemsOf(const Query& q) { return q.items(); }

TEST(CiudadQuery, CountryAndPagingParts) {
    using Items = std::vector<std::pair<QString, QString>>;
    // Colombia is asked for as three alternatives: the country is CO, the country is null, or the
    // country is the empty text. Other countries get a single plain filter.
    const Items coGroup = {
        {"_where[_or][0][pais]", "CO"}, {"_where[_or][1][pais_null]", "true"}, {"_where[_or][2][pais]", ""}};
    Items co = coGroup;
    // The paging parts follow the filter. Page 1 starts at (1 - 1) * 20 = 0, and the sort by id
    // keeps the pages in one fixed order.
    co.insert(co.end(), {{"_start", "0"}, {"_limit", "20"}, {"_sort", "id:ASC"}});
    EXPECT_EQ(itemsOf(CiudadService::buildQuery(1, QStringLiteral("co"))), co);
    EXPECT_EQ(itemsOf(CiudadService::buildQuery(1, QStringLiteral("MX"))),
              (Items{{"pais", "MX"}, {"_start", "0"}, {"_limit", "20"}, {"_sort", "id:ASC"}}));
    // A lower-case code is sent in upper case, and page 3 starts at (3 - 1) * 20 = 40.
    EXPECT_EQ(itemsOf(CiudadService::buildQuery(3, QStringLiteral("pe"))),
              (Items{{"pais", "PE"}, {"_start", "40"}, {"_limit", "20"}, {"_sort", "id:ASC"}}));
    // An absent country and a null string mean the same: no filter at all, only the paging parts.
    // Page 2 then starts at 20.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())})
        EXPECT_EQ(itemsOf(CiudadService::buildQuery(2, none)),
                  (Items{{"_start", "20"}, {"_limit", "20"}, {"_sort", "id:ASC"}}));
}

// Runs the real service against the dev server, so both the request sent and the server's reading
// of it are under test.
class CiudadBackendTest : public testsupport::DevServerTest {
protected:
    void SetUp() override { testsupport::resetPlatformState(); }
    void seedCities(const json& cities) { dev().seed({{"ciudads", cities}}); }
    // Built anew on each call. As a temporary it lives to the end of the full expression, which
    // covers the await wrapped around its call.
    CiudadService service() { return CiudadService(dev().baseQUrl()); }
    // Each call adds the consultant to the dev server, so a test calls this once and keeps the
    // token.
    QString token() { return QString::fromStdString(dev().addConsultant("ana@example.com").jwt); }
};

TEST_F(CiudadBackendTest, ColombiaAlsoGetsCitiesWithoutCountryAndSearchIsEncoded) {
    // One row for each way a city can relate to Colombia: its own code, no country, an empty
    // country and another country. The last name carries a space, an accent and an ampersand,
    // which must survive the trip inside a URL.
    seedCities({{{"nombre", "Bogotá"}, {"pais", "CO"}},
                {{"nombre", "Sin país"}},
                {{"nombre", "Vacía"}, {"pais", ""}},
                {{"nombre", "Monterrey"}, {"pais", "MX"}},
                {{"nombre", "San José & Co"}, {"pais", "CO"}}});
    const QString jwt = token();
    // Sorted here, so these checks depend on which cities come back and not on their order.
    auto names = [](const QList<Ciudad>& list) {
        QStringList out;
        for (const auto& c : list) out << c.nombre;
        out.sort();
        return out;
    };
    // The two CO rows, the one without a country and the one with an empty country match;
    // Monterrey stays out.
    EXPECT_EQ(names(testsupport::await(service().getCiudades(jwt, 1, QStringLiteral("co"), ""))),
              (QStringList{"Bogotá", "San José & Co", "Sin país", "Vacía"}));
    EXPECT_EQ(names(testsupport::await(service().getCiudades(jwt, 1, QStringLiteral("MX"), ""))),
              QStringList{"Monterrey"});
    // A name is found whatever the case and accents she types.
    for (const char* typed : {"é & C", "jose &", "SAN JOSÉ"})
        EXPECT_EQ(names(testsupport::await(service().getCiudades(jwt, 1, std::nullopt, QString::fromUtf8(typed)))),
                  QStringList{"San José & Co"})
            << typed;
    // The text and the country apply together: without its accent "bogota" still finds Bogotá
    // inside CO.
    EXPECT_EQ(names(testsupport::await(service().getCiudades(jwt, 1, QStringLiteral("CO"), "bogota"))),
              QStringList{"Bogotá"});
    // The same text finds nothing under MX, because Bogotá belongs to CO.
    EXPECT_TRUE(testsupport::await(service().getCiudades(jwt, 1, QStringLiteral("MX"), "bogota")).isEmpty());
    const auto sent = dev().requestsTo("/ciudads");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0]["headers"]["Authorization"], "Bearer " + jwt.toStdString());
    EXPECT_EQ(sent[0]["headers"]["Content-Type"], "application/json");
}

// A database without ORDER BY answers rows in the order they were written;
// a city re-saved between two pages must not show twice while another never
// shows.
TEST_F(CiudadBackendTest, PagesStayWholeWhenACityIsSavedBetweenThem) {
    // 25 cities make one full page of 20 and a second page of 5.
    json cities = json::array();
    for (int i = 1; i <= 25; ++i)
        cities.push_back({{"id", i}, {"nombre", "Ciudad " + std::to_string(i)}, {"pais", "CO"}});
    seedCities(cities);
    const QString jwt = token();
    const QList<Ciudad> first = testsupport::await(service().getCiudades(jwt, 1, QStringLiteral("CO"), ""));
    // City 3 is written again after page 1 was read. In order of writing the rows would now run 1,
    // 2, 4 ... 25, 3, and page 2 would hold 22, 23, 24, 25 and 3: city 3 twice and city 21 never.
    dev().seed({{"ciudads", json::array({{{"id", 3}, {"nombre", "Ciudad 3 (editada)"}, {"pais", "CO"}}})}});
    const QList<Ciudad> second = testsupport::await(service().getCiudades(jwt, 2, QStringLiteral("CO"), ""));
    std::set<qint64> seen;
    // insert() reports false in its second part when the id was already there, which names the
    // repeated city. The size check after the loop catches a lost one.
    for (const Ciudad& c : first + second) EXPECT_TRUE(seen.insert(c.id).second) << "twice: " << c.id;
    EXPECT_EQ(seen.size(), 25u);
}

// A loopback server standing in for the city list: pages of 20 "Todas n"
// (40 in all), and, to a search's whole read, those with "rapida 0" and 40
// "lenta n". A whole read asked while `holdWhole` is set (a search's next
// page) waits until release(); so does every page of the plain list when
// asked.
class SlowCities {
public:
    // With slowEmpty set, every page of the plain list waits at the gate, while a search's whole
    // read still passes unless holdWhole is set. That lets a search overtake the first load.
    explicit SlowCities(bool slowEmpty) {
        server.http().Get(
            "/ciudads", [this, slowEmpty, held = gate.waiter()](const httplib::Request& req, httplib::Response& res) {
                // Counted before any wait, so a test can tell that a request has arrived while its
                // answer is still held.
                ++hits;
                const int start = std::stoi(req.get_param_value("_start"));
                // A plain page asks for exactly 20 rows, so a larger limit marks a whole read. The
                // typed text plays no part here: each whole read gets the same 81 rows, and the
                // client has to pick the matches.
                const bool whole = std::stoi(req.get_param_value("_limit")) > 20;
                json list = json::array();
                if (whole) {
                    if (holdWhole) held.wait();
                    for (int i = 0; i < 40; ++i)
                        list.push_back({{"id", i + 1}, {"nombre", "Todas " + std::to_string(i)}});
                    // The ids 1000 and 2000 upwards stay clear of 1 to 40, so no two rows of a
                    // whole read share an id.
                    list.push_back({{"id", 1000}, {"nombre", "rapida 0"}});
                    for (int i = 0; i < 40; ++i)
                        list.push_back({{"id", 2000 + i}, {"nombre", "lenta " + std::to_string(i)}});
                } else {
                    if (slowEmpty) held.wait();
                    // Start 0 gives "Todas 0" to "Todas 19" and start 20 gives "Todas 20" to
                    // "Todas 39". From start 40 on the array is empty, which is how the list
                    // learns that it has ended.
                    for (int i = 0; start < 40 && i < 20; ++i)
                        list.push_back({{"id", start + i + 1}, {"nombre", "Todas " + std::to_string(start + i)}});
                }
                res.set_content(list.dump(), "application/json");
                ++served;
            });
        server.start();
    }
    // Opens the gate first, so that a handler still waiting can return before the server member is
    // destroyed.
    ~SlowCities() { gate.open(); }
    QString base() const { return server.base(); }
    // Lets the held answers go and waits until every request has its answer.
    bool release() {
        gate.open();
        return testsupport::waitUntil([this] { return served == hits; }, 5000);
    }
    // Atomic because the handler blocks on a thread of its own while the test goes on reading and
    // setting these.
    std::atomic<int> hits{0};
    std::atomic<int> served{0};
    std::atomic<bool> holdWhole{false};

private:
    // Declared before the server on purpose: members are destroyed in reverse order, so the gate
    // outlives the server whose handlers wait on it.
    testsupport::Gate gate;
    testsupport::LocalHttpServer server;
};

// Shows the real screen inside the running app. The navigator is fetched after the app has
// started, and nav and app are plain pointers that must not be used once the window is reset.
class CiudadScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        AppContext::instance().setClock(std::make_unique<InstantClock>(sleeps));
        MyApp::applyLocaleAndTheme();  // rows as tall as in the program
        window = makeWindow(600, 500);
        app = testsupport::startApp(window.get());
        nav = MyApp::navigatorKey();
    }
    void TearDown() override {
        // The window and its screens go first, while the clock they were started with is still in
        // place.
        window.reset();
        AppContext::instance().setClock(nullptr);
    }
    CiudadListScreen* open(const QString& base) {
        auto* screen = new CiudadListScreen("tok", QStringLiteral("CO"));
        // Set before the push, so that the first load already goes to the test's server.
        screen->setService(CiudadService(base));
        nav->push(screen, "ciudades");
        return screen;
    }
    // Events run first so that a load just asked for can begin; otherwise the screen could look
    // idle too early. A timeout is not reported here and shows up in the checks that follow.
    void waitIdle(CiudadListScreen* s, int ms = 3000) {
        processEvents(10);
        testsupport::waitUntil([s] { return !s->isLoading() && !s->isLoadingMore(); }, ms);
    }
    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::unique_ptr<QWidget> window;
    MyApp* app = nullptr;
    Navigator* nav = nullptr;
};

TEST_F(CiudadScreenTest, PagesUntilAnEmptyPageAndAShortPageNeverAsksForMore) {
    SlowCities server(false);
    auto* screen = open(server.base());
    waitIdle(screen);
    ASSERT_EQ(screen->ciudades().size(), 20);
    EXPECT_TRUE(screen->hasMore());
    screen->list()->doItemsLayout();  // the list lays its rows out lazily
    QScrollBar* bar = screen->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(int(bar->maximum() * 0.5));  // not yet near the end
    EXPECT_FALSE(screen->isLoadingMore());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(screen->isLoadingMore());
    // One extra row holds the spinner while the next page loads.
    QAbstractItemModel* model = screen->list()->model();
    // The 20 loaded rows plus the spinner, which therefore sits at index 20.
    ASSERT_EQ(model->rowCount(), 21);
    const QModelIndex spinnerRow = model->index(20, 0);
    EXPECT_TRUE(spinnerRow.data(CiudadListScreen::Model::LoadingRowRole).toBool());
    // Without flags the spinner row can be neither selected nor chosen as a city.
    EXPECT_EQ(model->flags(spinnerRow), Qt::NoItemFlags);
    EXPECT_NE(screen->list()->indexWidget(spinnerRow), nullptr);
    if (!testsupport::screenshotDir().isEmpty())
        window->grab().save(testsupport::screenshotPath(QStringLiteral("ciudades.png")));
    waitIdle(screen);
    // The spinner row is gone and the second page of 20 stands in its place.
    EXPECT_EQ(model->rowCount(), 40);
    EXPECT_GT(bar->value(), 0);  // appended below: she keeps her place
    EXPECT_EQ(screen->ciudades().size(), 40);
    EXPECT_EQ(screen->page(), 2);
    // Asks for start 40 and gets an empty array. That clears hasMore, and the page number stays at
    // 2 because nothing was added.
    testsupport::await(screen->_cargarMasCiudades(), 3000);  // empty third page
    EXPECT_FALSE(screen->hasMore());
    EXPECT_EQ(screen->page(), 2);
    // Once hasMore is false a further call must return without a request, so the server's count
    // stays the same.
    const int hits = server.hits;
    testsupport::await(screen->_cargarMasCiudades(), 3000);
    EXPECT_EQ(server.hits, hits);

    // Only one of the 81 rows matches. A result shorter than 20 is already complete, so hasMore is
    // false without another request.
    screen->searchField()->setText("rapida");
    waitIdle(screen);
    EXPECT_EQ(screen->ciudades().size(), 1);
    EXPECT_FALSE(screen->hasMore());
}

// Paging follows the keyboard as it follows the scroll bar.
TEST_F(CiudadScreenTest, EndFromTheKeyboardReachesTheNextPage) {
    SlowCities server(false);
    auto* screen = open(server.base());
    waitIdle(screen);
    ASSERT_EQ(screen->ciudades().size(), 20);
    QTest::keyClick(screen->searchField(), Qt::Key_Down);  // into the list
    // End jumps to the last row of page 1, and that alone has to bring page 2, with the scroll bar
    // left untouched by the test.
    QTest::keyClick(screen->list(), Qt::Key_End);
    waitIdle(screen);
    EXPECT_EQ(screen->ciudades().size(), 40);
    EXPECT_EQ(screen->page(), 2);
}

TEST_F(CiudadScreenTest, AnswerOfAnEarlierSearchNeverReplacesTheLatest) {
    SlowCities server(true);
    auto* screen = open(server.base());
    // The first page of the empty text is held at the server.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isLoading(); }, 2000));
    screen->searchField()->setText("rapida");
    // Returns while the first request is still held, so the abandoned load must no longer count as
    // loading.
    waitIdle(screen);
    ASSERT_TRUE(server.release());  // the earlier answer arrives now
    processEvents();
    ASSERT_EQ(screen->ciudades().size(), 1);
    EXPECT_EQ(screen->ciudades().at(0).nombre, QStringLiteral("rapida 0"));
    // One row in the model as well: neither late cities nor a leftover spinner.
    EXPECT_EQ(screen->list()->model()->rowCount(), 1);
}

TEST_F(CiudadScreenTest, NextPageOfAnOldSearchIsNotAppendedToTheNewList) {
    SlowCities server(false);
    auto* screen = open(server.base());
    screen->searchField()->setText("lenta");
    waitIdle(screen);
    // 40 names match "lenta", but only the first 20 are shown, which leaves a second page to ask
    // for.
    ASSERT_EQ(screen->ciudades().size(), 20);
    const int before = server.hits;
    server.holdWhole = true;
    screen->_cargarMasCiudades();  // held page 2 of "lenta"
    ASSERT_TRUE(screen->isLoadingMore());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.hits > before; }, 3000));
    // Lowered again so that the read for "rapida" is not held as well.
    server.holdWhole = false;
    screen->searchField()->setText("rapida");
    waitIdle(screen);
    ASSERT_TRUE(server.release());
    processEvents();
    ASSERT_EQ(screen->ciudades().size(), 1);
    EXPECT_EQ(screen->ciudades().at(0).nombre, QStringLiteral("rapida 0"));
}

TEST_F(CiudadScreenTest, ChoosingClosesWithTheCityAndBackWithNone) {
    SlowCities server(false);
    // The outer optional tells whether the screen has closed, the inner one whether a city was
    // chosen. Escape must give a set outer value with an empty inner one.
    std::optional<std::optional<Ciudad>> picked;
    // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
    // named variable that outlives every run of it.
    auto pick = [&]() -> QCoro::Task<> {
        auto* screen = new CiudadListScreen("tok", QStringLiteral("CO"));
        screen->setService(CiudadService(server.base()));
        const QVariant result = co_await nav->push(screen, "ciudades");
        picked = CiudadListScreen::ciudadFrom(result);
    };
    // The task runs at once up to its co_await, so the new screen is already the current one when
    // this returns.
    auto running = pick();
    auto* screen = qobject_cast<CiudadListScreen*>(nav->currentScreen());
    ASSERT_NE(screen, nullptr);
    waitIdle(screen);
    QListView* list = screen->list();
    // Rows are laid out lazily, and visualRect() needs the layout to give a place to click.
    list->doItemsLayout();
    // Names count from 0, so the row at index 3 is "Todas 3".
    const QRect row = list->visualRect(list->model()->index(3, 0));
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.height(), ListRowDelegate::kRowHeight);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    processEvents();
    ASSERT_TRUE(picked.has_value());
    ASSERT_TRUE(picked->has_value());
    EXPECT_EQ((*picked)->nombre, QStringLiteral("Todas 3"));

    picked.reset();
    auto again = pick();
    QTest::keyClick(nav->currentScreen(), Qt::Key_Escape);
    processEvents();
    ASSERT_TRUE(picked.has_value());
    EXPECT_FALSE(picked->has_value());

    // From the keyboard: Down leaves the search box for the list's first
    // row, Down again walks it, Enter chooses.
    picked.reset();
    auto byKeys = pick();
    auto* keysScreen = qobject_cast<CiudadListScreen*>(nav->currentScreen());
    ASSERT_NE(keysScreen, nullptr);
    waitIdle(keysScreen);
    keysScreen->searchField()->setFocus();
    QTest::keyClick(keysScreen->searchField(), Qt::Key_Down);
    ASSERT_TRUE(keysScreen->list()->hasFocus());
    EXPECT_EQ(keysScreen->list()->currentIndex().row(), 0);
    QTest::keyClick(keysScreen->list(), Qt::Key_Down);
    // The first Down landed on row 0 and the second moved to row 1, so Enter chooses "Todas 1".
    QTest::keyClick(keysScreen->list(), Qt::Key_Return);
    processEvents();
    ASSERT_TRUE(picked.has_value() && picked->has_value());
    EXPECT_EQ((*picked)->nombre, QStringLiteral("Todas 1"));
}

// A failed first page is not "no cities": it says the load failed and
// "Reintentar" loads again.
// A page goes out with the session's token of that moment: after a sign-in
// in place, "Reintentar" sends the new one, not the one the list opened with.
TEST_F(CiudadScreenTest, ARetryAfterANewSignInSendsTheNewToken) {
    testsupport::LocalHttpServer server;
    server.http().Get("/ciudads", [](const httplib::Request& req, httplib::Response& res) {
        // The list opens with "tok" and gets a 500. Only a request that carries the newly stored
        // token is answered with a city.
        if (req.get_header_value("Authorization") != "Bearer nuevo") {
            res.status = 500;
            return;
        }
        res.set_content(R"([{"id":1,"nombre":"Cali"}])", "application/json");
    });
    server.start();
    auto* screen = open(server.base());
    waitIdle(screen);
    ASSERT_EQ(screen->body()->page(), ListStates::Page::Failure);
    // Stands for the sign-in: only the stored token changes, and the open screen is told nothing.
    testsupport::await(testsupport::memorySecureStore().write(QStringLiteral("auth_token"), QStringLiteral("nuevo")));
    QTest::mouseClick(screen->body()->failurePage()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([screen] { return screen->ciudades().size() == 1; }, 3000));
}

TEST_F(CiudadScreenTest, FailedLoadOffersRetryAndServiceNamesTheStatus) {
    std::atomic<bool> falla{true};
    testsupport::LocalHttpServer failing;
    failing.http().Get("/ciudads", [&falla](const httplib::Request&, httplib::Response& res) {
        if (falla) {
            res.status = 500;
            return;
        }
        res.set_content(R"([{"id":1,"nombre":"Cali"}])", "application/json");
    });
    failing.start();
    const QString base = failing.base();
    try {
        // Called directly, since the screen shows only its failure page and the status number is
        // in the exception's text.
        testsupport::await(CiudadService(base).getCiudades("tok", 1, std::nullopt, ""));
        ADD_FAILURE() << "sin error";
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Exception: Error al cargar las ciudades: 500"));
    }
    auto* screen = open(base);
    waitIdle(screen);
    EXPECT_TRUE(screen->ciudades().isEmpty());
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->body()->page(), ListStates::Page::Failure);
    falla = false;
    QTest::mouseClick(screen->body()->failurePage()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([screen] { return screen->ciudades().size() == 1; }, 3000));
    // The city can be there before the loading flag drops, so the page is checked only once the
    // screen is idle.
    waitIdle(screen);
    EXPECT_EQ(screen->body()->page(), ListStates::Page::List);
}

}  // namespace
