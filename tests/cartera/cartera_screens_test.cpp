// The overdue instalments and receivables statistics screens against the stand-in.
#include <QCalendarWidget>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include "screens/cartera/abonos_screen.h"
#include "screens/cartera/cartera_facturas_page.h"
#include "screens/cartera/estadisticas_cartera_screen.h"
#include "services/http/service_exception.h"
#include "widgets/date_pickers.h"
#include "widgets/no_connection_widget.h"
#include "cartera_support.h"
#include "support/local_http_server.h"
#include "support/screen_test.h"
#include "support/test_clock.h"

namespace {

using json = nlohmann::ordered_json;
using testsupport::waitFor;

using cartera_test::kHoy;

// Every test runs signed in as ana, with the clock at 10:00 on kHoy, 10 March 2026. What is
// overdue and which dates a chip asks for depend on that moment, so the expected figures are
// worked out from it.
class CarteraScreensTest : public testsupport::ScreenTest {
protected:
    CarteraScreensTest() : ScreenTest(QSize(1280, 720)) {}
    // The clock is installed before signing in, so that the session too is made under the fixed
    // time.
    void SetUp() override {
        ScreenTest::SetUp();
        clock = testsupport::TestClock::instant(QDateTime(kHoy, QTime(10, 0)));
        clock.install();
        ana = signIn();
    }
    // The base is taken down while the fixed clock still stands; the real time comes back last.
    void TearDown() override {
        ScreenTest::TearDown();
        testsupport::TestClock::uninstall();
    }
    // Stores a receipt of ana's with its instalments and returns its id, which later serves to
    // address that one record.
    long long factura(json fields, json abonos = json::array()) {
        return cartera_test::seedFactura(dev(), ana.consultoraId, std::move(fields), std::move(abonos));
    }

    testsupport::TestClock clock = testsupport::TestClock::instant();
    Account ana;
};

TEST(CarteraTextos, InitialsAndLegendFigures) {
    // Only the first two words count, so "(Prospecto)" adds nothing; one word gives one letter and
    // an empty name a question mark. "élan" shows that letters outside ASCII are put in capitals
    // too.
    const std::vector<std::pair<QString, QString>> iniciales = {{"Cliente no disponible (Prospecto)", "CN"},
                                                                {"  eva  ", "E"},
                                                                {"", "?"},
                                                                {"ana maría ruiz", "AM"},
                                                                {"élan vital", "ÉV"}};
    for (const auto& [nombre, esperado] : iniciales) EXPECT_EQ(AbonosScreen::_initialsFromName(nombre), esperado);

    // The four amounts add up to 2000, so 300 is 15.0% and 1000 is 50.0%. The two sections between
    // them exist but carry no text.
    EstadisticasCartera e;
    e.carteraVencida = 300;
    e.carteraProximaVencer = 200;
    e.carteraAlDia = 500;
    e.totalPagado = 1000;
    const auto secciones = EstadisticasCarteraScreen::_getSections(e);
    ASSERT_EQ(secciones.size(), 4u);
    EXPECT_EQ(secciones[0].texto, QStringLiteral("15.0%"));
    EXPECT_TRUE(secciones[1].texto.isEmpty());
    EXPECT_TRUE(secciones[2].texto.isEmpty());
    EXPECT_EQ(secciones[3].texto, QStringLiteral("50.0%"));
    EXPECT_TRUE(EstadisticasCarteraScreen::_legendText(250, 2000).endsWith(QStringLiteral(" (12.5%)")));
    // With every amount at zero there is nothing to divide by: no section is made, and the legend
    // reads 0.0%.
    EXPECT_TRUE(EstadisticasCarteraScreen::_getSections(EstadisticasCartera{}).empty());
    EXPECT_TRUE(EstadisticasCarteraScreen::_legendText(0, 0).endsWith(QStringLiteral(" (0.0%)")));
}

TEST(CarteraTextos, PickersNeverOfferAFirstDayAfterTheirLast) {
    const QDate hoy = kHoy;
    using R = EstadisticasCarteraScreen;
    // Wraps a day as an optional midnight, the form in which the screen holds the two ends of its
    // period.
    const auto en = [](QDate d) { return std::optional<QDateTime>(QDateTime(d, QTime(0, 0))); };
    // No first sale: from 1 January 2000 to the period end.
    R::RangoFechas r = R::rangoDesde(std::nullopt, en(hoy.addDays(-30)), en(hoy), hoy);
    EXPECT_EQ(r.primera, QDate(2000, 1, 1));
    EXPECT_EQ(r.ultima, hoy);
    EXPECT_EQ(r.inicial, hoy.addDays(-30));
    // A receipt dated in the future (first sale after the period end).
    r = R::rangoDesde(en(hoy.addDays(40)), en(hoy.addDays(-30)), en(hoy), hoy);
    // The first sale would be 19 April 2026 and the period ends on 10 March, so taking both as
    // they are would turn the range round. The start of 30 days ago gives way to the last day
    // offered.
    EXPECT_LE(r.primera, r.ultima);
    EXPECT_EQ(r.inicial, r.ultima);
    // A future year's chip: the start lies after today.
    r = R::rangoHasta(std::nullopt, en(QDate(2027, 1, 1)), en(QDate(2027, 12, 31)), hoy);
    // The start, 1 January 2027, lies after today, which remains the last day offered. The first
    // day therefore has to come down to today or earlier, and the preset day has to fall between
    // the two.
    EXPECT_LE(r.primera, r.ultima);
    EXPECT_EQ(r.ultima, hoy);
    EXPECT_TRUE(r.inicial >= r.primera && r.inicial <= r.ultima);
}

TEST_F(CarteraScreensTest, OverdueInstalmentsGroupedByHerStoredDay) {
    const long long eva = seedClientes(ana, {{{"nombres", "Eva"}, {"apellidos", "Ruiz"}}})[0];
    // 02:00Z on the 8th is the 7th at 21:00 as a Bogotá instant: her day is the 8th.
    factura({{"numero", "00011"}, {"cliente", eva}, {"total", 300}},
            json::array({{{"valor", 100}, {"estado", "Pendiente"}, {"fecha", "2026-03-08T02:00:00.000Z"}},
                         {{"valor", 100}, {"estado", "Pendiente"}, {"fecha", "2026-03-10T13:00:00.000Z"}}}));
    // This receipt has no client. Its two instalments fall on 8 March, like one of Eva's, and on 2
    // March, so one group has to join two receipts.
    factura({{"numero", "00012"}, {"cliente", nullptr}, {"total", 50}},
            json::array({{{"valor", 50}, {"estado", "Pendiente"}, {"fecha", "2026-03-08T20:00:00.000Z"}},
                         {{"valor", 60}, {"estado", "Pendiente"}, {"fecha", "2026-03-02T20:00:00.000Z"}}}));

    auto* screen = open(new AbonosScreen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    ASSERT_FALSE(screen->error().has_value()) << screen->error()->toStdString();
    ASSERT_EQ(screen->abonos().size(), 3u) << "due today at 13:00 is not overdue at 10:00";
    // The days rise: 2 March with one instalment, then 8 March with two.
    ASSERT_EQ(screen->grupos().size(), 2);
    EXPECT_EQ(screen->grupos()[0].first, QStringLiteral("lunes, 2 marzo 2026"));
    EXPECT_EQ(screen->grupos()[1].first, QStringLiteral("domingo, 8 marzo 2026"));
    EXPECT_EQ(screen->grupos()[1].second.size(), 2);
    // The oldest instalment comes first. It is the one of 2 March, from the receipt without a
    // client, so the fallback name is expected.
    EXPECT_EQ(AbonosScreen::nombreCliente(screen->abonos()[0].factura),
              QStringLiteral("Cliente no disponible (Prospecto)"));
    shot(QStringLiteral("abonos_pendientes"));

    // Enter on an entry opens the instalment editor with the origin "abonos".
    screen->list()->setFocus();
    // No row is chosen beforehand: once it has the focus, the list must have a current row for
    // Enter to act on.
    QTest::keyClick(screen->list(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen() != screen; }));
    EXPECT_EQ(nav->currentScreen()->objectName(), QStringLiteral("EditAbonoScreen"));
}

TEST_F(CarteraScreensTest, NoOverdueInstalmentShowsTheEmptyView) {
    auto* screen = open(new AbonosScreen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(screen->abonos().empty());
    // An empty answer also ends the paging, so the screen does not go on asking.
    EXPECT_FALSE(screen->hasMore());
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("abonosVacio"))->isVisible());
}

TEST_F(CarteraScreensTest, StatisticsOfTheLastMonthWithTheirLists) {
    const long long eva = seedClientes(ana, {{{"nombres", "Eva"}, {"apellidos", "Ruiz"}}})[0];
    // Of 1000, 400 are paid, 300 fell due on 7 March and 300 fall due on 12 March. The second
    // receipt adds 500, paid in full and without instalments. That gives 1500 in sales, 900 paid,
    // 300 overdue and 300 about to fall due.
    factura({{"numero", "00021"}, {"cliente", eva}, {"total", 1000}, {"fecha", "2026-03-05T12:00:00.000Z"}},
            json::array({{{"valor", 400}, {"estado", "Pagado"}, {"fecha", "2026-03-05T12:00:00.000Z"}},
                         {{"valor", 300}, {"estado", "Pendiente"}, {"fecha", "2026-03-07T12:00:00.000Z"}},
                         {{"valor", 300}, {"estado", "Pendiente"}, {"fecha", "2026-03-12T12:00:00.000Z"}}}));
    factura({{"numero", "00022"}, {"total", 500}, {"estado", "Pagado"}, {"fecha", "2026-03-06T12:00:00.000Z"}});

    auto* screen = open(new EstadisticasCarteraScreen);
    // Both conditions are needed: a load that failed would also end isLoading(), but without
    // figures to read.
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->estadisticas(); }));
    EXPECT_EQ(screen->selectedChip(), QStringLiteral("Último mes"));
    const auto& e = *screen->estadisticas();
    EXPECT_DOUBLE_EQ(e.totalVentas, 1500);
    EXPECT_DOUBLE_EQ(e.totalPagado, 900);
    EXPECT_DOUBLE_EQ(e.carteraVencida, 300);
    EXPECT_DOUBLE_EQ(e.carteraProximaVencer, 300);
    ASSERT_EQ(screen->facturasVencidas().size(), 1u);
    ASSERT_EQ(screen->facturasProximas().size(), 1u);
    // The reading of the period comes last. "Último mes" goes back 30 days from 10 March to 8
    // February, and its end is the last millisecond of today, so a receipt of this evening would
    // still count.
    const json stats = requests("GET", "/facturas").back();
    EXPECT_EQ(param(stats, "fecha_gte"), "2026-02-08");
    EXPECT_EQ(param(stats, "fecha_lte"), "2026-03-10T23:59:59.999");
    shot(QStringLiteral("estadisticas_cartera"));
    // Takes the content widget by itself, besides the window as she sees it.
    screenshot(screen->findChild<QWidget*>(QStringLiteral("carteraContent")),
               QStringLiteral("estadisticas_cartera_todo"));

    // The overdue row opens its list; a card opens the receipt.
    auto* vencida = screen->findChild<QPushButton*>(QStringLiteral("leyenda_carteraVencida"));
    // Strong focus means that the row can be reached with Tab as well as with a click.
    ASSERT_EQ(vencida->focusPolicy(), Qt::StrongFocus);
    auto* alDia = screen->findChild<QPushButton*>(QStringLiteral("leyenda_carteraAlDia"));
    alDia->click();  // $0 and not a list row: nothing opens
    EXPECT_EQ(nav->currentScreen(), screen);
    vencida->click();
    // The cast gives null if any other screen is on top. No wait is needed, because the page opens
    // from receipts the screen already holds.
    auto* page = qobject_cast<CarteraFacturasPage*>(nav->currentScreen());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->model()->rowCount(), 1);
    shot(QStringLiteral("facturas_vencidas"));
    QTest::keyClick(page->list(), Qt::Key_Return);
    // The receipt itself is fetched first, so here the screen changes only after an answer.
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == QStringLiteral("ViewFacturaScreen"); }));
}

// Opening reads the first and the last receipt, a count for each year
// between them, and the period once (the figures and both lists); a chip is
// one read.
TEST_F(CarteraScreensTest, OpeningReadsThePeriodOnceAndAChipOneRead) {
    factura({{"numero", "00031"}, {"total", 100}, {"fecha", "2024-06-05T12:00:00.000Z"}});
    factura({{"numero", "00032"}, {"total", 200}, {"fecha", "2026-03-06T12:00:00.000Z"}});
    auto* screen = open(new EstadisticasCarteraScreen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->estadisticas(); }));
    // The years run from the newest receipt to the oldest. 2025 lies between them, was counted and
    // came out empty, so it gets no chip.
    EXPECT_EQ(screen->anos(), (QList<int>{2026, 2024}));  // 2025 had none
    const json leidas = requests("GET", "/facturas");
    // Two readings of one record find the ends, 2024 and 2026, which need no count because each is
    // known to have a receipt. 2025 needs one, and the period itself is the fourth request.
    ASSERT_EQ(leidas.size(), 4u) << leidas.dump();
    EXPECT_EQ(param(leidas[0], "_limit"), "1");
    EXPECT_EQ(param(leidas[1], "_limit"), "1");
    EXPECT_EQ(leidas[2]["path"], "/facturas/count");
    EXPECT_EQ(param(leidas[3], "fecha_gte"), "2026-02-08");
    // Receipt 00032 was seeded without instalments and is still listed as overdue.
    ASSERT_EQ(screen->facturasVencidas().size(), 1u);

    testsupport::await(screen->_buildQuickFilterChip(QStringLiteral("2024")));
    // The chip adds a single request to the four of the opening: neither the ends nor the years
    // are read again.
    EXPECT_EQ(requests("GET", "/facturas").size(), 5u);
    EXPECT_DOUBLE_EQ(screen->estadisticas()->totalVentas, 100);
}

TEST_F(CarteraScreensTest, OnlyTheLatestPeriodLands) {
    // "Histórico" answers late; "Hoy", asked after it, must stay on screen.
    testsupport::Gate gate;
    testsupport::LocalHttpServer server;
    // A body with one receipt, whose total tells which request it answers: 999 for "Histórico" and
    // 100 for the others. Its date makes March 2020 the month of the first sale.
    const auto respuesta = [](qint64 total) {
        return json::array({{{"id", 1},
                             {"numero", "1"},
                             {"estado", "Pendiente"},
                             {"total", total},
                             {"fecha", "2020-03-05T12:00:00.000Z"}}})
            .dump();
    };
    // The handler runs on the server's threads while the test reads the list, so the mutex guards
    // both sides. Shared pointers let the handler keep its own hold on them.
    auto vistos = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    server.any([w = gate.waiter(), respuesta, vistos, mutex](const httplib::Request& req, httplib::Response& res) {
        {
            // The lock ends with this block, before the wait at the gate. If it were still held
            // there, the request for "Hoy" would stop at the mutex and the test would hang.
            std::lock_guard lock(*mutex);
            std::string q = req.path;
            for (const auto& [k, v] : req.params) q += " " + k + "=" + v;
            vistos->push_back(q);
        }
        const std::string desde = req.has_param("fecha_gte") ? req.get_param_value("fecha_gte") : "";
        // "Histórico" starts on the first day of the month of the oldest receipt. Only a request
        // with that start and the estado_nin filter is held back, so one that has just the same
        // date goes through.
        if (desde == "2020-03-01" && req.has_param("estado_nin")) w.wait();
        res.set_content(respuesta(desde == "2020-03-01" ? 999 : 100), "application/json");
    });
    server.start();

    auto* screen = new EstadisticasCarteraScreen;
    // Set before open(), so that the first reading already goes to the local server.
    screen->setService(CarteraService(server.base()));
    open(screen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->estadisticas(); }));
    // The task is kept and not awaited: it has to stay unfinished while the next period is asked
    // for.
    auto historico = screen->_buildQuickFilterChip(QStringLiteral("Histórico"));
    // Goes on only when the request is waiting at the gate; otherwise "Hoy" could be asked first
    // and the order under test would not happen. On a timeout the message lists the requests seen.
    ASSERT_TRUE(waitFor([&] { return gate.arrived() > 0; })) << [&] {
        std::lock_guard lock(*mutex);
        std::string all;
        for (const auto& q : *vistos) all += q + "\n";
        return all;
    }();
    testsupport::await(screen->_buildQuickFilterChip(QStringLiteral("Hoy")));
    EXPECT_DOUBLE_EQ(screen->estadisticas()->totalVentas, 100);
    gate.open();
    // Waits until the late answer has been dealt with. Checked any earlier, the screen would show
    // 100 simply because the 999 had not come in yet.
    testsupport::await(std::move(historico));
    EXPECT_EQ(screen->selectedChip(), QStringLiteral("Hoy"));
    EXPECT_DOUBLE_EQ(screen->estadisticas()->totalVentas, 100);
    // The older load, ending last, must not leave the screen marked as loading.
    EXPECT_FALSE(screen->isLoading());
}

// A period change whose read fails shows the failure for that period, with
// "Reintentar", and nothing of the period read before: its receipts would
// stand under the new dates as if they were theirs.
TEST_F(CarteraScreensTest, AFailedPeriodShowsItsFailureAndNoReceiptOfTheOneBefore) {
    factura({{"numero", "00041"}, {"total", 1000}, {"fecha", "2026-03-05T12:00:00.000Z"}});
    auto* screen = open(new EstadisticasCarteraScreen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->estadisticas(); }));
    // The list has to hold something first, or finding it empty after the failure would prove
    // nothing.
    ASSERT_EQ(screen->facturasVencidas().size(), 1u);

    dev().failPath("GET", "/facturas", 500);
    // The chip's task ends normally although the server answers 500: the failure is kept in
    // error() and not thrown to the caller.
    testsupport::await(screen->_buildQuickFilterChip(QStringLiteral("Histórico")));
    ASSERT_TRUE(screen->error().has_value());
    EXPECT_FALSE(screen->estadisticas().has_value());
    EXPECT_TRUE(screen->facturasVencidas().empty());
    auto* fallo = screen->findChild<NoConnectionWidget*>();
    ASSERT_TRUE(fallo->isVisible());
    ASSERT_TRUE(fallo->retryButton()->isVisible());
    shot(QStringLiteral("estadisticas_cartera_fallo"));

    // "Reintentar" reads the failed period, not the one before.
    dev().failPath("GET", "/facturas", devserver::FailMode::Off);
    // Seeded after the screen learnt its first sale. "Histórico" therefore still starts on 1 March
    // 2026, and the total stays at 1000, not 1700.
    factura({{"numero", "00042"}, {"total", 700}, {"fecha", "2025-11-05T12:00:00.000Z"}});
    // Empties the record, so that back() below can only be a request made by the retry.
    dev().clearRequests();
    fallo->retryButton()->click();
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->estadisticas(); }));
    EXPECT_EQ(param(requests("GET", "/facturas").back(), "fecha_gte"), "2026-03-01");
    EXPECT_EQ(screen->selectedChip(), QStringLiteral("Histórico"));
    EXPECT_DOUBLE_EQ(screen->estadisticas()->totalVentas, 1000);
}

// A period that ends before it starts is not read: zeros would look like a
// quiet period. She is told why, and a valid period reads again.
TEST_F(CarteraScreensTest, APeriodThatEndsBeforeItStartsIsNotRead) {
    // A receipt dated next year gives that year a chip.
    factura({{"numero", "00051"}, {"total", 300}, {"fecha", "2027-02-01T12:00:00.000Z"}});
    // A receipt inside the usual month, so that the 300 expected for 2027 shows that year alone
    // and not a sum of 400.
    factura({{"numero", "00052"}, {"total", 100}, {"fecha", "2026-03-05T12:00:00.000Z"}});
    auto* screen = open(new EstadisticasCarteraScreen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->estadisticas(); }));
    ASSERT_TRUE(screen->anos().contains(2027));
    testsupport::await(screen->_buildQuickFilterChip(QStringLiteral("2027")));
    ASSERT_TRUE(screen->estadisticas().has_value());
    EXPECT_DOUBLE_EQ(screen->estadisticas()->totalVentas, 300);

    // "Hasta" can offer no day after today: today, before 1 January 2027.
    const size_t leidas = requests("GET", "/facturas").size();
    // Not awaited yet: the task ends only when the dialog is closed, and the test still has to
    // press its button.
    auto eligiendo = screen->elegirHasta();
    auto* picker = topDialog<CustomDatePickerDialog>();
    ASSERT_NE(picker, nullptr);
    // The end held so far is in 2027, past the last day offered, so the calendar opens on today.
    EXPECT_EQ(picker->calendar()->selectedDate(), kHoy);
    picker->okButton()->click();
    testsupport::await(std::move(eligiendo));
    // The chosen day is kept even though the period is now upside down: the dates remain as she
    // set them, and only the reading is left out.
    EXPECT_EQ(screen->hasta()->date(), kHoy);
    EXPECT_EQ(requests("GET", "/facturas").size(), leidas) << "an inverted period is not asked for";
    EXPECT_FALSE(screen->isLoading());
    // An inverted period is neither a failure nor a result: the error and the figures are both
    // empty, and the notice explains why.
    EXPECT_FALSE(screen->error().has_value());
    EXPECT_FALSE(screen->estadisticas().has_value());
    EXPECT_TRUE(screen->facturasVencidas().empty());
    ASSERT_TRUE(screen->aviso().has_value());
    EXPECT_EQ(*screen->aviso(), QStringLiteral("El período no es válido: «Desde» (1/1/2027) es posterior a «Hasta» "
                                               "(10/3/2026). Elige otras fechas."));
    auto* aviso = screen->findChild<QLabel*>(QStringLiteral("carteraAviso"));
    EXPECT_TRUE(aviso->isVisible());
    EXPECT_FALSE(screen->findChild<QLabel*>(QStringLiteral("carteraTotalVentas"))->isVisible());
    shot(QStringLiteral("estadisticas_cartera_periodo_invertido"));

    // "Hoy" sets both ends anew, which makes the period valid. The notice goes, the figures
    // return, and exactly one request is added to the earlier count.
    testsupport::await(screen->_buildQuickFilterChip(QStringLiteral("Hoy")));
    EXPECT_FALSE(screen->aviso().has_value());
    EXPECT_FALSE(aviso->isVisible());
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("carteraTotalVentas"))->isVisible());
    EXPECT_EQ(requests("GET", "/facturas").size(), leidas + 1);
}

// A receipt of the lists that cannot be fetched says why; the list stays.
TEST_F(CarteraScreensTest, AReceiptThatCannotBeOpenedSaysWhy) {
    auto quieto = testsupport::TestClock::manual(QDateTime(kHoy, QTime(10, 0)));  // the snack stays
    // Takes the place of the clock from SetUp() at the same day and hour, so the receipt of 5
    // March is overdue here as well.
    quieto.install();
    const long long id = factura({{"numero", "00061"}, {"total", 1000}, {"fecha", "2026-03-05T12:00:00.000Z"}});
    // The path of this one receipt. Failures are set on it alone, so the list keeps loading as
    // usual.
    const std::string ruta = "/facturas/" + std::to_string(id);
    // romper spoils the server for one case, and texto is the message she should then see.
    struct Case {
        const char* name;
        std::function<void()> romper;
        const char* texto;
    };
    // The unreadable record comes last because its change stays: the loop lifts a failure set on
    // the path, but it does not put the patched total back.
    const Case cases[] = {
        {"gone", [&] { dev().failPath("GET", ruta, 404); }, "Este recibo ya no existe."},
        {"server error", [&] { dev().failPath("GET", ruta, 500); }, "No se pudo abrir el recibo: Error de conexión."},
        {"unreadable",
         [&] {
             dev().server().patchRecord("facturas", id, {{"total", "mucho"}});
         },
         "No se pudo abrir el recibo: Error de conexión."},
    };
    auto* screen = open(new EstadisticasCarteraScreen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->estadisticas(); }));
    screen->findChild<QPushButton*>(QStringLiteral("leyenda_carteraVencida"))->click();
    auto* page = qobject_cast<CarteraFacturasPage*>(nav->currentScreen());
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.romper();
        // Opens the first row directly and waits for the end of the attempt, by which time the
        // message is already up.
        testsupport::await(page->_abrirFacturaDesdeMapa(0));
        EXPECT_EQ(nav->currentScreen(), page);
        EXPECT_EQ(snackKind(), SnackKind::Error);
        EXPECT_EQ(snack(), QString::fromUtf8(c.texto));
        // The addresses can be compared because c is a reference into the array; only the first
        // case is pictured.
        if (&c == &cases[0]) shot(QStringLiteral("cartera_recibo_no_abre"));
        dev().failPath("GET", ruta, devserver::FailMode::Off);
    }
}

// An answer that arrived but could not be read is not her network's fault:
// the failure page says the data could not be read, and keeps "Revisa tu
// conexión" for a request that got no answer.
TEST_F(CarteraScreensTest, ARefusedAnswerIsNotCalledAConnectionFailure) {
    const QString conexion = QStringLiteral("¡Algo salió mal!\nRevisa tu conexión.");
    const QString ilegible = QStringLiteral("¡Algo salió mal!\nLos datos recibidos no se pudieron leer.");
    // What the server answers in one case, and whether the failure should be blamed on the data or
    // on the connection.
    struct Case {
        const char* name;
        int status;
        const char* body;  // null: no server at all
        bool datos;
    };
    // The first body is no JSON at all. The second is valid JSON, but an object where a list is
    // expected, so a successful parse is not enough. The third gets no answer.
    const Case cases[] = {
        {"not JSON", 200, "<html>", true},
        {"not a list", 200, R"({"data":[]})", true},
        {"no answer", 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LocalHttpServer server;
        // The handler may keep c by reference, because the server is destroyed at the end of each
        // round, before c goes on to the next case.
        server.any([&c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body ? c.body : "", "application/json");
        });
        QString base = QStringLiteral("http://127.0.0.1:1");
        // The server starts only when there is a body to send. Otherwise the base keeps pointing
        // at a local port where the test has started nothing.
        if (c.body) base = server.start().base();
        auto* screen = new EstadisticasCarteraScreen;
        screen->setService(CarteraService(base));
        open(screen);
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        ASSERT_TRUE(screen->error().has_value());
        auto* fallo = screen->findChild<NoConnectionWidget*>();
        EXPECT_TRUE(fallo->isVisible());
        EXPECT_EQ(fallo->texto(), c.datos ? ilegible : conexion);
        if (c.datos && c.status == 200 && QByteArray(c.body).startsWith("[")) shot(QStringLiteral("cartera_ilegible"));
        // Takes the failed screen off the stack, so that the next case does not open on top of it.
        nav->pop();
    }

    // One receipt that cannot be read hides no other: the rest are counted
    // and the figures say what was left out.
    {
        testsupport::LocalHttpServer server;
        // The total of -5 is refused and the 7000 is counted. A refused receipt that entered the
        // sum would give 6995.
        server.any([](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"([{"id":1,"estado":"Pendiente","total":-5,"fecha":"2026-03-01T12:00:00.000Z"},
                                {"id":2,"estado":"Pagado","total":7000,"fecha":"2026-03-02T12:00:00.000Z"}])",
                            "application/json");
        });
        auto* screen = new EstadisticasCarteraScreen;
        screen->setService(CarteraService(server.start().base()));
        open(screen);
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        // One refused receipt does not make the whole reading fail: the figures stand, and the
        // note below tells how many were left out.
        EXPECT_FALSE(screen->error().has_value());
        ASSERT_TRUE(screen->estadisticas());
        EXPECT_EQ(screen->estadisticas()->totalVentas, 7000);
        auto* nota = screen->findChild<QLabel*>(QStringLiteral("carteraOmitidas"));
        ASSERT_TRUE(nota);
        EXPECT_TRUE(nota->isVisible());
        EXPECT_EQ(nota->text(), QStringLiteral("1 recibo no se pudo leer y no se cuenta en estas cifras."));
        nav->pop();
    }

    // The same judgement on the failures themselves, wherever they were wrapped.
    using F = NoConnectionWidget::Fallo;
    // The first three are judged by their type. The last three share one type, so only the text
    // can tell them apart: a FormatException named in it means unreadable data, while a
    // ClientException or no named cause counts as the connection.
    const std::pair<std::function<void()>, F> fallos[] = {
        {[] { throw TransportException(QStringLiteral("Connection refused")); }, F::Conexion},
        {[] { throw FormatException(QStringLiteral("Se esperaba una lista")); }, F::DatosIlegibles},
        {[] { const models::Json roto = models::Json::parse("{"); }, F::DatosIlegibles},
        {[] { throw ServiceException(QStringLiteral("Error al obtener: FormatException: x")); }, F::DatosIlegibles},
        {[] { throw ServiceException(QStringLiteral("Error al obtener: ClientException: x")); }, F::Conexion},
        {[] { throw ServiceException(QStringLiteral("Error de conexión.")); }, F::Conexion},
    };
    int i = 0;
    for (const auto& [lanzar, esperado] : fallos) {
        SCOPED_TRACE(i++);
        try {
            lanzar();
            // Reached only if the call returns. Without it, a case that threw nothing would pass
            // unnoticed.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            // Caught by reference, so falloDe() still sees the real type behind the base class.
            EXPECT_EQ(NoConnectionWidget::falloDe(e), esperado);
        }
    }
}

}  // namespace
