/*
 * Checks the monthly sales chart, first its number rules without a window and then the widget on a
 * page. The rules run as a chain: a month list gives its largest value, that value and the
 * country's unit give an axis, and the axis gives its marks. The widget tests build a list with
 * mes or demoMeses, put the chart on a page that nav can pop, and read back widths, labels,
 * tooltip text and scroll position. Scrolling and relayout finish in the event loop, so those
 * tests spin or wait before they read the result.
 */
#include <gtest/gtest.h>

#include <QChartView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "screens/common/screen_links.h"
#include "screens/ventas/fullscreen_chart_screen.h"
#include "support/await.h"
#include "support/screenshots.h"
#include <QTest>
#include "ventas_support.h"
#include "widgets/ventas_chart.h"

using namespace ventastest;
using testsupport::await;
using testsupport::spin;

namespace {

class VentasChartTest : public VentasScreenTest {
protected:
    // The chart as the classic home embeds it.
    VentasChart* embebido(Json ventas) {
        // The layout makes the chart a child of the page, so the returned pointer is good only
        // while the page lives. The stretch below it takes the spare height.
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* chart = new VentasChart(std::move(ventas), false);
        layout->addWidget(chart);
        layout->addStretch();
        open(page);
        return chart;
    }
};

}  // namespace

TEST(VentasChartRules, TheValueAxisByCountry) {
    struct Case {
        const char* pais;
        double largest;
        double intervalo;
        double maximo;
        QList<double> marcas;
    };
    // The maximum closes the marks even when it is not a whole number of steps: in the first row
    // four steps of 600000 reach 2400000 and the next mark is 2900000, not 3000000. Where the
    // steps land on the maximum, as 3 x 5000 = 15000, it appears once. A largest value of 0 still
    // gives an axis from 0 to 1, never one of zero length.
    const std::vector<Case> cases = {
        {"CO", 2350000, 600000, 2900000, {0, 600000, 1200000, 1800000, 2400000, 2900000}},
        {"MX", 12300, 5000, 15000, {0, 5000, 10000, 15000}},
        {"PE", 4500, 2000, 6000, {0, 2000, 4000, 6000}},
        {"CO", 500000, 200000, 600000, {0, 200000, 400000, 600000}},  // a whole quotient is not raised
        {"CO", 0, 1, 1, {0, 1}},
        {"AR", 250000, 100000, 300000, {0, 100000, 200000, 300000}},  // any other code as Colombia
        {"", 250000, 100000, 300000, {0, 100000, 200000, 300000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pais) + " " + std::to_string(c.largest));
        const VentasChart::Eje eje = VentasChart::ejeDe(c.largest, VentasChart::unidadDe(QString::fromLatin1(c.pais)));
        EXPECT_EQ(eje.intervalo, c.intervalo);
        EXPECT_EQ(eje.maximo, c.maximo);
        EXPECT_EQ(VentasChart::marcas(eje), c.marcas);
    }
    // The largest value counts sales, payments and balance; an overpaid month's
    // negative balance does not lower it, and no months leave it at 0.
    EXPECT_EQ(VentasChart::valorMaximo(Json::array({mes(2026, 1, 100, 300), mes(2026, 2, 250, 0)})), 300);
    EXPECT_EQ(VentasChart::valorMaximo(Json::array()), 0);
    // One number format for every country: "." groups, no decimals, no sign of money.
    EXPECT_EQ(VentasChart::formatoNumero(2350000), "2.350.000");
    EXPECT_EQ(VentasChart::formatoNumero(12300), "12.300");
    EXPECT_EQ(VentasChart::formatoNumero(0), "0");
}

TEST_F(VentasChartTest, CompactBelowSevenMonthsAndScrollButtonsFromSeven) {
    // An empty list, both sides of the limit of seven, and a list far above it.
    for (int n : {0, 6, 7, 24}) {
        SCOPED_TRACE(n);
        VentasChart* chart = embebido(demoMeses(n));
        const bool compacto = n < 7;
        EXPECT_EQ(chart->compacto(), compacto);
        EXPECT_EQ(chart->scrollLeftButton()->isVisible(), !compacto);
        EXPECT_EQ(chart->scrollRightButton()->isVisible(), !compacto);
        if (compacto) {
            EXPECT_EQ(chart->chartView()->width(), window->width() + 32);
        } else {
            // Every group of three 16 px bars and its 30 px gap fits.
            EXPECT_GE(chart->chartView()->width(), VentasChart::kAnchoEje + n * (3 * 16 + 30));
            EXPECT_GE(chart->chartView()->width(), 60 * n);
        }
        EXPECT_EQ(chart->legend()->isVisible(), true);
        // Takes the page off again, so that the next count starts from the same navigation depth.
        nav->pop();
        spin(5);
    }
    // A chart built without a list, and never shown, must have the same 0 to 1 axis as a largest
    // value of 0.
    const VentasChart vacio;
    EXPECT_EQ(vacio.eje().intervalo, 1);
    EXPECT_EQ(vacio.eje().maximo, 1);
    EXPECT_TRUE(vacio.etiquetasMeses().isEmpty());
}

// The classic home puts the chart in half of a wide window, while a compact
// chart is laid out a window wide: its last months must be reachable.
TEST_F(VentasChartTest, InAHalfWindowCardTheCompactChartScrollsToItsLastMonths) {
    window->resize(1280, 720);
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* chart = new VentasChart(demoMeses(6), false);
    row->addWidget(chart, 1);
    row->addWidget(new QWidget, 1);
    open(page);
    spin(20);
    ASSERT_TRUE(chart->compacto());
    QScrollBar* bar = chart->scrollArea()->horizontalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // Right edge of the sixth group: past the axis, six groups of three 20 px bars and a 40 px
    // gap, 6 x 100 = 600 px.
    const int gruposHasta = VentasChart::kAnchoEje + 6 * (3 * 20 + 40);
    // A scroll bar's maximum is the content width less the viewport width, so adding the viewport
    // back gives the furthest pixel that can be scrolled into view.
    EXPECT_GE(bar->maximum() + chart->scrollArea()->viewport()->width(), gruposHasta);
}

TEST_F(VentasChartTest, MonthsGivenOldestFirstAreDrawnNewestFirstAndTheCurrentOneIsMarked) {
    const Json ventas = Json::array({mes(2025, 3, 100, 50), mes(2025, 12, 300, 300), mes(2026, 3, 1234567, 0)});
    VentasChart* chart = embebido(ventas);
    EXPECT_EQ(chart->ventas(), ventas);  // the caller's order stays
    // March 2026 is today's month; March 2025 is the same month of another year.
    EXPECT_EQ(chart->etiquetasMeses(), (QStringList{"03-26\n(Actual)", "12-25", "03-25"}));

    // The first index counts months as drawn, newest first, not as given: 0 is March 2026, the
    // last in the list. The second picks the bar, here the balance, 1234567 - 0.
    chart->mostrarTooltip(0, 2);
    ASSERT_TRUE(chart->tooltip()->isVisible());
    EXPECT_EQ(chart->tooltip()->text(), "03-26 · Actual<br>Saldo: <b>1.234.567</b>");
    chart->mostrarTooltip(2, 1);
    EXPECT_EQ(chart->tooltip()->text(), "03-25<br>Abonos: <b>50</b>");
    // The tooltip is still showing from the call before, so an index past the three months has to
    // hide it, not merely be ignored.
    chart->mostrarTooltip(3, 0);  // no such month
    EXPECT_FALSE(chart->tooltip()->isVisible());

    // A new list is drawn at once; the scroll position is kept.
    chart->setVentas(demoMeses(24));
    EXPECT_FALSE(chart->compacto());
    EXPECT_EQ(chart->etiquetasMeses().front(), "03-26\n(Actual)");
    // Twenty-four months counted back from 03-26, both ends included, finish at 04-24.
    EXPECT_EQ(chart->etiquetasMeses().back(), "04-24");
}

TEST_F(VentasChartTest, TheScrollButtonsMoveByStepsAndStopAtTheEnds) {
    window->resize(800, 900);
    VentasChart* chart = embebido(demoMeses(24));
    QScrollBar* bar = chart->scrollArea()->horizontalScrollBar();
    // Two steps of 360 px must fit before the end, or the waits for 360 and 720 below could not be
    // met.
    ASSERT_GT(bar->maximum(), 720);
    chart->scrollLeftButton()->click();  // already at the start
    // A fixed wait, because the position is 0 before the click too: waiting for 0 would succeed at
    // once and miss a late movement.
    spin(700);
    EXPECT_EQ(chart->scrollPosition(), 0);
    chart->scrollRightButton()->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return chart->scrollPosition() == 360; }, 3000));
    chart->scrollRightButton()->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return chart->scrollPosition() == 720; }, 3000));
    chart->setVentas(demoMeses(24));
    EXPECT_EQ(chart->scrollPosition(), 720);
    // The buttons are reached with Tab and pressed with Space.
    chart->scrollLeftButton()->setFocus();
    QTest::keyClick(chart->scrollLeftButton(), Qt::Key_Space);
    ASSERT_TRUE(testsupport::waitFor([&] { return chart->scrollPosition() == 360; }, 3000));
    // Starts from the very end, where a further step to the right has no room and must leave the
    // position at the maximum.
    bar->setValue(bar->maximum());
    chart->scrollRightButton()->click();
    spin(700);
    EXPECT_EQ(chart->scrollPosition(), bar->maximum());
}

TEST_F(VentasChartTest, TheUnitFollowsTheCountryAtEachDrawing) {
    // The country is set before the chart is built, since the constructor already draws with it.
    await(PaisProvider::instance().setPais(QStringLiteral("MX"), false));
    VentasChart chart(Json::array({mes(2026, 2, 12300, 0)}));
    EXPECT_EQ(chart.eje().maximo, 15000);
    await(PaisProvider::instance().setPais(QStringLiteral("PE"), false));
    EXPECT_EQ(chart.eje().maximo, 15000);  // read once per drawing, not followed
    chart.setVentas(Json::array({mes(2026, 2, 4500, 0)}));
    EXPECT_EQ(chart.eje().maximo, 6000);
}

TEST_F(VentasChartTest, FullScreenChartFillsTheWindowAndKeepsItsList) {
    ASSERT_TRUE(ScreenLinks::fullscreenChart().isSet());
    QWidget* screen = ScreenLinks::fullscreenChart().create(demoMeses(14));
    auto* full = qobject_cast<FullscreenChartScreen*>(screen);
    ASSERT_NE(full, nullptr);
    open(full);
    EXPECT_TRUE(full->chart()->fullscreen());
    // Measured at the first window size; the 200 px added next must make the view taller.
    const int alto = full->chart()->chartView()->height();
    window->resize(window->width(), window->height() + 200);
    spin(30);
    EXPECT_GT(full->chart()->chartView()->height(), alto);
    EXPECT_EQ(full->chart()->ventas(), demoMeses(14));
    window->resize(800, 600);
    spin(60);
    // Prints the geometry when the variable is set; it checks nothing and changes no result.
    if (qEnvironmentVariableIsSet("H36_DBG")) {
        auto* v = full->chart()->chartView();
        qWarning() << "view" << v->geometry() << "viewport" << full->chart()->scrollArea()->viewport()->size()
                   << "chart" << v->chart()->geometry() << "plot" << v->chart()->plotArea() << "scene"
                   << v->sceneRect();
    }
    shot(QStringLiteral("ventas_chart_fullscreen"));
    nav->pop();
    spin(5);
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(VentasChartTest, Pictures) {
    if (testsupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    VentasChart* chart = embebido(demoMeses(14));
    EXPECT_FALSE(chart->compacto());
    chart->mostrarTooltip(0, 0);
    EXPECT_TRUE(chart->tooltip()->isVisible());
    shot(QStringLiteral("ventas_chart_embebido"));
    nav->pop();
    Json cinco = demoMeses(5);
    // The middle month's balance becomes total - (total + 300000) = -300000, so the compact
    // picture includes a negative value.
    cinco[2]["totalAbonos"] = cinco[2]["total"].get<double>() + 300000;  // paid more than sold
    EXPECT_TRUE(embebido(cinco)->compacto());
    shot(QStringLiteral("ventas_chart_compacto"));
}
