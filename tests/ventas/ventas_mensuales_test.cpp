/*
 * Checks the monthly sales screen from the cache to the screens its tiles lead to. Tests save
 * month summaries, open the screen through the navigator, wait for its loading to end, then click,
 * type and read cards, footer and year dialog. The two destinations are replaced by recorders that
 * note their arguments in one list shared by fixture and tests, emptied before each test. The open
 * month is followed on two sides, the cards and a stored preference: a click changes both, loading
 * only reads the preference. Later visits within a test reuse the months already saved.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QToolButton>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "screens/ventas/ventas_mensuales_screen.h"
#include "services/cache_service.h"
#include "services/storage_service.h"
#include "support/await.h"
#include "support/scoped_time_zone.h"
#include "support/screenshots.h"
#include "ventas_support.h"
#include "widgets/modal_overlay.h"

using namespace ventastest;
using testsupport::await;
using testsupport::spin;

namespace {

// Preference key for the open card's id, written as year-month without padding (2025-3). Closing
// the open card removes the key, so a missing key means no month is remembered.
const QString kUltimoAbierto = QStringLiteral("ventas_mensuales_last_expanded");

// What the tiles opened, in place of the receipt list and the month detail.
struct Abierto {
    // The date range, state and origin are filled by the receipt list link; the month detail link
    // leaves them empty and fills the fields below instead.
    std::optional<QDateTime> inicio, fin;
    std::optional<QString> estado, origen;
    int mes = 0, anio = 0;
    ScreenLinks::VentasItems items;
    bool page = false;
};
// A function-local static, so that the link callbacks and the test bodies reach the same list. It
// outlives each test, and a push may move its elements: a reference into it is good only until the
// next screen is recorded.
std::vector<Abierto>& abiertos() {
    static std::vector<Abierto> v;
    return v;
}

// On top of the base fixture's fixed clock it signs in and redirects the two outgoing links. Each
// link returns a plain named widget, so the navigator still has a screen to push and depth checks
// hold.
class VentasMensualesTest : public VentasScreenTest {
protected:
    void SetUp() override {
        VentasScreenTest::SetUp();
        ana = signIn();
        abiertos().clear();
        ScreenLinks::facturasFiltradas().set([](std::optional<QDateTime> i, std::optional<QDateTime> f,
                                                std::optional<QString> e, std::optional<QString> o) {
            abiertos().push_back({i, f, e, o, 0, 0, nullptr, false});
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("FacturasScreen"));
            return w;
        });
        ScreenLinks::ventasDetalleMes().set(
            [](int mes, int anio, ScreenLinks::VentasItems items, std::optional<int> page) {
                // Only the items handle is moved, not the list behind it, so a test can later tell
                // whether two visits received the same list.
                abiertos().push_back({{}, {}, {}, {}, mes, anio, std::move(items), page.has_value()});
                auto* w = new QWidget;
                w->setObjectName(QStringLiteral("VentasDetalleMesScreen"));
                return w;
            });
    }
    static Preferences& prefs() { return AppContext::instance().preferences(); }

    // Opens the screen and waits until it has loaded. An empty array saves nothing and leaves the
    // cache as it is, so a second visit in the same test finds the months of the first. The wait
    // uses EXPECT because ASSERT needs a function returning void; on a timeout the test goes on
    // with a screen still loading.
    VentasMensualesScreen* abrir(Json meses) {
        if (!meses.empty()) await(CacheService::saveVentas(std::move(meses)));
        auto* s = open(new VentasMensualesScreen);
        EXPECT_TRUE(testsupport::waitFor([s] { return !s->isLoading(); }));
        return s;
    }
    static QStringList ids(VentasMensualesScreen* s) {
        QStringList out;
        for (VentasMensualesCard* c : s->cards()) out << c->id();
        return out;
    }
    // Read from the cards themselves rather than from expandedId(), which can name a month that
    // the year filter hides.
    static QStringList abiertas(VentasMensualesScreen* s) {
        QStringList out;
        for (VentasMensualesCard* c : s->cards())
            if (c->isExpanded()) out << c->id();
        return out;
    }
    // The year dialog: ticks and "Aplicar" as she would.
    ModalOverlay* dialogoAnios(VentasMensualesScreen* s) {
        s->filtroButton()->click();
        return topDialog<ModalOverlay>();
    }

    Account ana;
};

// Five months over three years, already newest first. Receipts add up to 2 + 3 + 4 + 1 + 5 = 15
// and totals to 400 + 300 + 1200 + 200 + 70 = 2170; for 2024 alone it is 4 + 1 = 5 and 1200 + 200
// = 1400. The footer expectations below rest on these figures.
Json tresAnios() {
    return Json::array({mes(2025, 4, 400, 100, 2), mes(2025, 3, 300, 300, 3), mes(2024, 12, 1200, 200, 4),
                        mes(2024, 2, 200, 0, 1), mes(2023, 7, 70, 70, 5)});
}

}  // namespace

TEST_F(VentasMensualesTest, ACachedListShowsWithoutTheBackendNewestFirstWithTotals) {
    VentasMensualesScreen* s = abrir(tresAnios());
    EXPECT_TRUE(requests("GET", "/facturas").empty());
    EXPECT_EQ(ids(s), (QStringList{"2025-4", "2025-3", "2024-12", "2024-2", "2023-7"}));
    EXPECT_EQ(s->cards()[0]->titulo(), "Abril 2025");
    EXPECT_EQ(s->cards()[2]->titulo(), "Diciembre 2024");
    EXPECT_EQ(abiertas(s), QStringList{"2025-4"});   // nothing stored: the newest
    EXPECT_FALSE(prefs().contains(kUltimoAbierto));  // resolving writes nothing
    EXPECT_EQ(s->allYears(), (QList<int>{2023, 2024, 2025}));
    EXPECT_TRUE(s->footBar()->isVisible());
    EXPECT_EQ(s->footRecibos(), "15");
    EXPECT_EQ(s->footTotal(), "$2.170");
    VentasMensualesCard* abril = s->cards()[0];
    EXPECT_EQ(abril->tileValue("Total Abonos"), "$100");
    // The balance is no field of the saved month: it is the total less the payments, 400 - 100 =
    // 300.
    EXPECT_EQ(abril->tileValue("Total Saldo"), "$300");
    EXPECT_EQ(abril->tileValue("Recibos"), "2");
    EXPECT_EQ(abril->tileValue("Productos"), "0");
}

TEST_F(VentasMensualesTest, AnEmptyCacheIsFetchedOnceAndKept) {
    // One receipt in the backend, dated mid-month so that no time zone can shift it out of
    // February. It belongs to the signed-in consultant.
    dev().seedId("facturas", {{"numero", "00001"},
                              {"fecha", "2026-02-10T12:00:00.000Z"},
                              {"estado", "Pagado"},
                              {"total", 5000},
                              {"totalAbonos", 5000},
                              {"borrador", false},
                              {"consultora", ana.consultoraId}});
    // A product history saved beforehand, to see that fetching the months anew drops it; the last
    // check looks for its key.
    await(CacheService::saveProductosHistoricos(Json::array({{{"producto", "x"}}})));
    VentasMensualesScreen* s = abrir(Json::array());
    EXPECT_FALSE(requests("GET", "/facturas").empty());
    EXPECT_EQ(ids(s), QStringList{"2026-2"});
    EXPECT_EQ(await(CacheService::getVentas()).size(), 1u);
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));
}

TEST_F(VentasMensualesTest, NoMonthsAndAFailedFetch) {
    // No session: the fetch fails; she reads why and the empty notice.
    testsupport::resetPlatformState();
    auto quieto = testsupport::TestClock::manual(QDateTime(kHoy, QTime(10, 0), Qt::LocalTime));  // the snack stays
    quieto.install();
    VentasMensualesScreen* s = abrir(Json::array());
    EXPECT_EQ(snackKind(), SnackKind::Error);
    EXPECT_TRUE(snack().startsWith("Error al cargar datos: ")) << snack().toStdString();
    EXPECT_FALSE(snack().contains("Exception"));
    EXPECT_EQ(s->currentBody()->objectName(), "ventasMensualesVacio");
    EXPECT_FALSE(s->footBar()->isVisible());
    // The year dialog offers only "Todos".
    ModalOverlay* d = dialogoAnios(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChildren<QCheckBox*>().size(), 1);
    d->finish();
}

TEST_F(VentasMensualesTest, TheRememberedMonthOpens) {
    struct Case {
        std::optional<QString> stored;
        QString abierto;
    };
    // The stored id is trimmed before it is looked up, so " 2025-3 " finds March. A blank value
    // counts as none, and an id with no card falls back to the newest month, 2025-4.
    const std::vector<Case> cases = {
        {QStringLiteral(" 2025-3 "), "2025-3"},
        {QStringLiteral("2024-1"), "2025-4"},  // no longer loaded: the newest
        {QStringLiteral("   "), "2025-4"},
        {std::nullopt, "2025-4"},
    };
    await(CacheService::saveVentas(tresAnios()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("none").toStdString());
        if (c.stored)
            prefs().setString(kUltimoAbierto, *c.stored);
        else
            prefs().remove(kUltimoAbierto);
        // The empty array keeps the months saved before the loop. The preference has to be set
        // before this call, since the screen settles its open card while loading.
        VentasMensualesScreen* s = abrir(Json::array());
        EXPECT_EQ(s->expandedId(), c.abierto);
        EXPECT_EQ(abiertas(s), QStringList{c.abierto});
        EXPECT_EQ(prefs().getString(kUltimoAbierto), c.stored);  // loading only reads it
        nav->pop();
        spin(5);
    }
}

TEST_F(VentasMensualesTest, OneCardOpenAtATimeAndTheOpenOneIsStored) {
    VentasMensualesScreen* s = abrir(tresAnios());
    s->card("2025-3")->header()->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return prefs().getString(kUltimoAbierto) == QStringLiteral("2025-3"); }));
    EXPECT_EQ(abiertas(s), QStringList{"2025-3"});
    EXPECT_EQ(s->card("2025-3")->objectName(), "venta_2025-3_true");
    EXPECT_EQ(s->card("2025-4")->objectName(), "venta_2025-4_false");
    s->card("2025-4")->header()->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return prefs().getString(kUltimoAbierto) == QStringLiteral("2025-4"); }));
    EXPECT_EQ(abiertas(s), QStringList{"2025-4"});
    // Closing a card that is not open changes nothing.
    await(s->cambiarExpansion(QStringLiteral("2024-2"), false));
    EXPECT_EQ(abiertas(s), QStringList{"2025-4"});
    s->card("2025-4")->header()->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return !prefs().contains(kUltimoAbierto); }));
    EXPECT_TRUE(abiertas(s).isEmpty());
    nav->pop();
    spin(5);
    // With the key gone the next visit starts from the newest month again: having closed every
    // card is not remembered as a choice.
    EXPECT_EQ(abrir(Json::array())->expandedId(), "2025-4");
}

TEST_F(VentasMensualesTest, TheYearFilterNarrowsCardsAndTotals) {
    VentasMensualesScreen* s = abrir(tresAnios());
    s->card("2025-3")->header()->click();
    spin(5);

    // 2024 alone: its cards and totals; the open 2025 month is hidden, not closed.
    ModalOverlay* d = dialogoAnios(s);
    ASSERT_NE(d, nullptr);
    // Starts ticked, as no filter has been applied yet; one click therefore unticks it and the
    // years with it.
    auto* todos = d->findChild<QCheckBox*>("filtroTodos");
    todos->click();  // clears every year
    EXPECT_FALSE(d->findChild<QCheckBox*>("filtroAnio_2024")->isChecked());
    d->findChild<QCheckBox*>("filtroAnio_2024")->click();
    EXPECT_FALSE(todos->isChecked());
    d->findChild<QPushButton*>("filtroAplicar")->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return ids(s) == QStringList{"2024-12", "2024-2"}; }));
    EXPECT_EQ(s->footRecibos(), "5");
    EXPECT_EQ(s->footTotal(), "$1.400");
    EXPECT_EQ(s->expandedId(), "2025-3");
    EXPECT_TRUE(abiertas(s).isEmpty());

    // Ticking every year one by one ticks "Todos"; the open month shows open again.
    d = dialogoAnios(s);
    ASSERT_NE(d, nullptr);
    // The dialog opens with the applied filter, 2024 still ticked, so these two clicks complete
    // the three years.
    d->findChild<QCheckBox*>("filtroAnio_2023")->click();
    d->findChild<QCheckBox*>("filtroAnio_2025")->click();
    EXPECT_TRUE(d->findChild<QCheckBox*>("filtroTodos")->isChecked());
    auto* aplicar = d->findChild<QPushButton*>("filtroAplicar");
    aplicar->setFocus();
    QTest::keyClick(aplicar, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitFor([&] { return s->cards().size() == 5; }));
    EXPECT_TRUE(s->allYearsSelected());
    EXPECT_EQ(abiertas(s), QStringList{"2025-3"});

    // Clearing "Todos" leaves no year selected, which shows every month.
    d = dialogoAnios(s);
    d->findChild<QCheckBox*>("filtroTodos")->click();
    d->findChild<QPushButton*>("filtroAplicar")->click();
    // An empty selection and a full one list the same five months; they differ in selectedYears(),
    // which is why that is waited for.
    ASSERT_TRUE(testsupport::waitFor([&] { return s->selectedYears().isEmpty(); }));
    EXPECT_EQ(s->cards().size(), 5);
    EXPECT_EQ(s->footTotal(), "$2.170");

    // The close button keeps the filter as it was.
    d = dialogoAnios(s);
    d->findChild<QCheckBox*>("filtroAnio_2023")->click();
    d->findChild<QToolButton*>("filtroAniosCerrar")->click();
    spin(5);
    EXPECT_TRUE(s->selectedYears().isEmpty());
    EXPECT_EQ(s->cards().size(), 5);
}

TEST_F(VentasMensualesTest, TilesOpenTheMonthsReceiptsToItsLastMillisecondAndItsProducts) {
    // Pins local time, because the range handed to the receipt list runs between local day limits
    // and the expected values are made with Qt::LocalTime.
    testsupport::ScopedTimeZone bogota("America/Bogota");
    Json meses = tresAnios();
    meses[2]["items"] = Json::array({item(1, "Crema", 2, 2000), item(2, "Labial", 1, 900)});
    VentasMensualesScreen* s = abrir(meses);
    const int depth = nav->depth();

    await(s->cambiarExpansion(QStringLiteral("2024-2"), true));
    s->card("2024-2")->tile("Total Abonos")->click();
    await(s->cambiarExpansion(QStringLiteral("2024-12"), true));
    s->card("2024-12")->tile("Total Saldo")->click();
    s->card("2024-12")->tile("Recibos")->click();
    ASSERT_EQ(abiertos().size(), 3u);
    EXPECT_EQ(nav->depth(), depth + 3);  // each pushed on top, nothing awaited

    const Abierto& feb = abiertos()[0];
    EXPECT_EQ(feb.inicio, QDateTime(QDate(2024, 2, 1), QTime(0, 0), Qt::LocalTime));
    // The whole leap day: its receipts are in February's.
    EXPECT_EQ(feb.fin, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::LocalTime));
    // Payments lead to paid receipts, the balance to pending ones, and the count to receipts in
    // any state but with origin "ventas".
    EXPECT_EQ(feb.estado, "Pagado");
    EXPECT_EQ(feb.origen, std::nullopt);
    EXPECT_EQ(abiertos()[1].estado, "Pendiente");
    const Abierto& dic = abiertos()[2];
    EXPECT_EQ(dic.inicio, QDateTime(QDate(2024, 12, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(dic.fin, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime));
    EXPECT_EQ(dic.estado, std::nullopt);
    EXPECT_EQ(dic.origen, "ventas");
    EXPECT_EQ(VentasMensualesScreen::getLastDayOfMonth(2025, 12),
              QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999)));

    // "Productos": the month's items, the same shared list each time, so
    // what the detail loads into them stays.
    while (nav->depth() > depth) nav->pop();
    spin(5);
    s->card("2024-12")->tile("Productos")->click();
    ASSERT_EQ(abiertos().size(), 4u);
    // A copy, not a reference: the next click on the tile appends to abiertos(), which may move
    // its elements. The copy still points at the same items.
    const Abierto productos = abiertos()[3];
    EXPECT_EQ(productos.mes, 12);
    EXPECT_EQ(productos.anio, 2024);
    EXPECT_FALSE(productos.page);
    ASSERT_TRUE(productos.items);
    EXPECT_EQ(productos.items->size(), 2u);
    (*productos.items)[0]["costos"] = Json::array({{{"cantidad", 2}}});
    nav->pop();
    spin(5);
    s->card("2024-12")->tile("Productos")->click();
    ASSERT_EQ(abiertos().size(), 5u);
    EXPECT_EQ(abiertos()[4].items, productos.items);
    EXPECT_TRUE((*abiertos()[4].items)[0].contains("costos"));
}

TEST_F(VentasMensualesTest, BackOpensAFreshHomeInPlaceOfTheHomeItCameFrom) {
    // Opened from a home, as the drawer does: that home and the list give way
    // to the fresh one, or each visit would leave both behind for the day.
    auto* viejo = new QWidget;
    viejo->setObjectName("CustomHome");
    open(viejo);
    // QPointer turns null when its object is deleted, so the wait below proves that both screens
    // are destroyed, not merely hidden.
    QPointer<QWidget> inicio(viejo);
    QPointer<VentasMensualesScreen> s = abrir(tresAnios());
    const int depth = nav->depth();
    s->findChild<QToolButton*>("appBarBack")->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return !s && !inicio; }));
    // The old home and the list go and one fresh home comes: two less and one more makes depth -
    // 1.
    EXPECT_EQ(nav->depth(), depth - 1);
    EXPECT_EQ(nav->currentScreen()->objectName(), "CustomHome");
}

TEST_F(VentasMensualesTest, EverythingWorksFromTheKeyboard) {
    VentasMensualesScreen* s = abrir(tresAnios());
    QAbstractButton* abril = s->card("2025-4")->header();
    QAbstractButton* marzo = s->card("2025-3")->header();
    abril->setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return abril->hasFocus(); }));
    // Tab walks from the open month's header through its four tiles to the next month.
    QStringList recorrido;
    // Four tiles and the next header make five steps. The focused widget is read anew each time,
    // so every Tab goes to whichever widget the last one reached.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        recorrido << (f ? f->objectName() : QString());
    }
    EXPECT_EQ(recorrido,
              (QStringList{"tile_Total Abonos", "tile_Total Saldo", "tile_Recibos", "tile_Productos", "ventaHeader"}));
    EXPECT_EQ(QApplication::focusWidget(), marzo);
    QTest::keyClick(marzo, Qt::Key_Return);  // Enter opens March
    ASSERT_TRUE(testsupport::waitFor([&] { return s->expandedId() == QStringLiteral("2025-3"); }));
    QTest::keyClick(marzo, Qt::Key_Space);  // Space closes it
    ASSERT_TRUE(testsupport::waitFor([&] { return !s->expandedId(); }));
    QTest::keyClick(marzo, Qt::Key_Space);
    ASSERT_TRUE(testsupport::waitFor([&] { return s->expandedId() == QStringLiteral("2025-3"); }));
    QTest::keyClick(marzo, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Enter on "Total Abonos"
    ASSERT_EQ(abiertos().size(), 1u);
    EXPECT_EQ(abiertos()[0].estado, "Pagado");
}

TEST_F(VentasMensualesTest, Pictures) {
    // Makes pictures for people to look at, so it does nothing unless a folder for them is set;
    // GTEST_SKIP leaves the test here.
    if (testsupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    // Fourteen months back from March 2026 reach February 2025, so the dialog pictured below has
    // two years to offer.
    abrir(demoMeses(14));
    shot(QStringLiteral("ventas_mensuales"));
    VentasMensualesScreen* s = qobject_cast<VentasMensualesScreen*>(nav->currentScreen());
    ASSERT_NE(dialogoAnios(s), nullptr);
    shot(QStringLiteral("ventas_mensuales_filtro"));
}

// The list shows the saved months without asking the server. When their
// refresh is due and has not come (the home's refresh was refused or
// failed), they are figures from before, and a note says so.
TEST_F(VentasMensualesTest, SavedFiguresDueForARefreshSaySoFreshOnesDoNot) {
    struct Case {
        const char* name;
        std::optional<QString> sello;  // the last full refresh; none: unknown
        bool fresco;
        std::optional<QString> aviso;
    };
    // Measured against the fixed clock of 5 March 2026. A known stamp puts its date in the note,
    // day and month without leading zeros (2/3/2026); an unknown one gives the wording without a
    // date.
    const Case cases[] = {
        {"fresh", std::nullopt, true, std::nullopt},
        {"three days old", QStringLiteral("2026-03-02T15:00:00.000Z"), false,
         QStringLiteral("Son las cifras guardadas el 2/3/2026: pueden no estar al día.")},
        {"never refreshed", std::nullopt, false,
         QStringLiteral("Son las últimas cifras guardadas: pueden no estar al día.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved again for each case and before the stamp is touched, so that the save cannot
        // disturb what a case sets up. The fresh one changes nothing after the save, and that
        // alone counts as up to date.
        await(CacheService::saveVentas(tresAnios()));
        if (c.sello)
            prefs().setString(CacheService::kVentasLastUpdate, *c.sello);
        else if (!c.fresco)
            prefs().remove(CacheService::kVentasLastUpdate);
        auto* s = open(new VentasMensualesScreen);
        ASSERT_TRUE(testsupport::waitFor([s] { return !s->isLoading(); }));
        EXPECT_TRUE(requests("GET", "/facturas").empty());
        EXPECT_EQ(ids(s).size(), 5);
        EXPECT_EQ(s->avisoGuardadas(), c.aviso);
        auto* nota = s->findChild<QLabel*>(QStringLiteral("ventasMensualesAviso"));
        ASSERT_NE(nota, nullptr);
        EXPECT_EQ(nota->isVisible(), c.aviso.has_value());
        if (c.aviso) {
            EXPECT_EQ(nota->text(), *c.aviso);
        }
        if (c.sello) shot(QStringLiteral("ventas_mensuales_guardadas"));
        nav->pop();
    }
}

// A month summary without receipts (zeros), as an earlier version stored
// after an instalment, is no month of sales: not listed, not opened first,
// no year of its own, nothing in the totals.
TEST_F(VentasMensualesTest, AMonthWithoutReceiptsIsNotListed) {
    Json meses = tresAnios();
    // Put in front and dated later than the rest, so it would head the list, be opened first and
    // add 2027 to the years if it counted.
    meses.insert(meses.begin(), mes(2027, 1, 0, 0, 0));
    VentasMensualesScreen* s = abrir(meses);
    EXPECT_EQ(ids(s), (QStringList{"2025-4", "2025-3", "2024-12", "2024-2", "2023-7"}));
    EXPECT_EQ(abiertas(s), QStringList{"2025-4"});
    EXPECT_EQ(s->allYears(), (QList<int>{2023, 2024, 2025}));
    EXPECT_EQ(s->footRecibos(), "15");
    EXPECT_EQ(s->footTotal(), "$2.170");
    // Stored as the open month, it opens the newest month with sales instead.
    EXPECT_EQ(s->resolveInitialExpandedId(QStringLiteral("2027-1")), "2025-4");
    // A month with receipts stays, whatever its amounts.
    EXPECT_TRUE(VentasMensualesScreen::tieneVentas(mes(2026, 1, 0, 0, 2)));
    // Two receipts with zero amounts count, zero receipts do not: the number of receipts decides.
    EXPECT_FALSE(VentasMensualesScreen::tieneVentas(mes(2026, 1, 0, 0, 0)));
}
