#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "services/cache_service.h"
#include "support/await.h"
#include "support/screenshots.h"
#include "ventas_support.h"
#include "widgets/modal_overlay.h"
#include "widgets/top_productos_chart.h"

using namespace ventastest;
using testsupport::await;
using testsupport::spin;

namespace {

class TopProductosTest : public VentasScreenTest {
protected:
    TopProductosChart* tabla(Json ventas) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("paginaConTabla"));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* t = new TopProductosChart(std::move(ventas));
        layout->addWidget(t);
        layout->addStretch();
        open(page);
        EXPECT_TRUE(testsupport::waitFor([t] { return !t->isLoading(); }));
        return t;
    }
    static QStringList fila(QTableWidget* t, int row) {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c) out << t->item(row, c)->text();
        return out;
    }
};

}  // namespace

TEST(TopProductosRules, NamesWidthsAndUnits) {
    const QString cuarenta(40, u'a');
    EXPECT_EQ(TopProductosChart::nombreCorto(cuarenta), cuarenta);
    EXPECT_EQ(TopProductosChart::nombreCorto(cuarenta + u'b'), cuarenta + "...");
    EXPECT_EQ(TopProductosChart::anchoBase(1000), 500);
    EXPECT_EQ(TopProductosChart::anchoBase(850), 850);
    EXPECT_EQ(TopProductosChart::cantidadTexto(1234), "1,234");
}

TEST_F(TopProductosTest, ShowsTheRankedRowsWithUnitsAndTheCountrysMoney) {
    const QString largo = QString(41, u'x');
    const Json ventas = Json::array({
        mes(2026, 3, 0, 0, 1, Json::array({item(1, "Crema", 1234, 1234000), item(2, largo.toStdString(), 3, 9000)})),
        mes(2026, 2, 0, 0, 1, Json::array({item(3, "Labial", 5, 5000)})),
    });
    TopProductosChart* t = tabla(ventas);
    ASSERT_TRUE(t->mostrandoTabla());
    QTableWidget* table = t->tabla();
    ASSERT_EQ(table->rowCount(), 3);  // fewer than ten: only those
    EXPECT_EQ(fila(table, 0), (QStringList{"1", "Crema", "1,234", "$1.234.000"}));
    EXPECT_EQ(fila(table, 1), (QStringList{"2", "Labial", "5", "$5.000"}));
    EXPECT_EQ(fila(table, 2)[1], QString(40, u'x') + "...");
    EXPECT_EQ(table->item(2, 1)->toolTip(), largo);
    // Column widths are fractions of the base width (800 px window: all of it).
    EXPECT_EQ(table->columnWidth(1), 400);
    EXPECT_EQ(table->columnWidth(3), 240);
    // The ranking went to the cache, whole.
    ASSERT_TRUE(testsupport::waitFor(
        [] { return AppContext::instance().preferences().contains(CacheService::kProductosHistoricos); }));
    EXPECT_EQ(await(CacheService::getProductosHistoricos()).size(), 3u);
    // Asked again, the ranking is the cached one, as the rows show it.
    EXPECT_EQ(await(t->getTopProductosHistoricos()), t->filas());
}

TEST_F(TopProductosTest, PlaceholderWithoutProductsOrWhenTheRankingFails) {
    TopProductosChart* t = tabla(Json::array());
    EXPECT_FALSE(t->mostrandoTabla());
    EXPECT_EQ(await(CacheService::getProductosHistoricos()).size(), 0u);
    // The next list with months is ranked (an empty cache is no ranking).
    t->setVentas(demoMeses(3));
    ASSERT_TRUE(testsupport::waitFor([t] { return t->mostrandoTabla(); }));
    EXPECT_EQ(t->tabla()->rowCount(), 6);

    // A month without its item list: the placeholder, nothing reported.
    AppContext::instance().preferences().remove(CacheService::kProductosHistoricos);
    t->setVentas(Json::array({{{"anio", 2026}, {"mes", 1}}}));
    ASSERT_TRUE(testsupport::waitFor([t] { return !t->isLoading(); }));
    EXPECT_FALSE(t->mostrandoTabla());
    EXPECT_EQ(snack(), "");
    EXPECT_THROW(await(t->getTopProductosHistoricos()), std::exception);
}

TEST_F(TopProductosTest, ExpandOpensTheHistoryAndClosesOnlyItsLoadingLayer) {
    auto manual = testsupport::TestClock::manual(QDateTime(kHoy, QTime(10, 0), Qt::LocalTime));
    manual.install();
    TopProductosChart* t = tabla(demoMeses(3));
    const int depth = nav->depth();
    QWidget* pagina = nav->currentScreen();

    // Keyboard: the expand button takes the focus and Enter presses it.
    t->expandButton()->setFocus();
    QTest::keyClick(t->expandButton(), Qt::Key_Space);
    ModalOverlay* espera = topDialog<ModalOverlay>();
    ASSERT_NE(espera, nullptr);
    EXPECT_EQ(espera->objectName(), "topProductosEspera");
    EXPECT_NE(espera->findChild<QLabel*>("topProductosEsperaTexto"), nullptr);
    EXPECT_TRUE(espera->findChild<QLabel*>("topProductosEsperaTexto")->text().contains("Consultando información..."));
    EXPECT_EQ(nav->depth(), depth);  // nothing opens during the second

    manual.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(testsupport::waitFor([&] { return nav->depth() == depth + 1; }));
    EXPECT_EQ(nav->currentScreen()->objectName(), "VentasHistoricasProductosScreen");
    EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);

    // Back from the history returns to the page under it, which is still there.
    nav->pop();
    ASSERT_TRUE(testsupport::waitFor([&] { return nav->depth() == depth; }));
    EXPECT_EQ(nav->currentScreen(), pagina);

    // Dismissed with Esc during the wait: the history still opens, and the
    // page under it is not closed in its place.
    t->expandButton()->click();
    ASSERT_NE(topDialog<ModalOverlay>(), nullptr);
    QTest::keyClick(ModalOverlay::topmost(window.get()), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitFor([&] { return ModalOverlay::topmost(window.get()) == nullptr; }));
    manual.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(testsupport::waitFor([&] { return nav->depth() == depth + 1; }));
    nav->pop();
    ASSERT_TRUE(testsupport::waitFor([&] { return nav->depth() == depth; }));
    EXPECT_EQ(nav->currentScreen(), pagina);
}

TEST_F(TopProductosTest, Pictures) {
    if (testsupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    TopProductosChart* t = tabla(demoMeses(14));
    EXPECT_TRUE(t->mostrandoTabla());
    EXPECT_EQ(t->tabla()->rowCount(), 6);  // the six products the months sold
    shot(QStringLiteral("top_productos"));
}
