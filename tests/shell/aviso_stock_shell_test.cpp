// A sale whose stock change went nowhere is told to her by the shell, over
// whatever screen is open, as a warning.

#include <gtest/gtest.h>

#include "services/avisos_stock.h"
#include "support/app_window.h"
#include "support/test_env.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

TEST(AvisoStockShellTest, TheShellShowsEachNoticeAsAWarning) {
    testsupport::prepareAppStart(testsupport::settingsFor(QStringLiteral("http://127.0.0.1:9")));
    (void)AvisosStock::instance().tomarPendientes();
    // Published before the shell exists (a sale saved while it starts): it waits.
    const AvisoStockVenta antes{7, QStringLiteral("Crema de rosas"), 3};
    AvisosStock::instance().publicar(antes);

    auto window = makeWindow();
    testsupport::startApp(window.get());
    processEvents();
    SnackBar* bar = SnackBar::current(window.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->kind(), SnackKind::Warning);
    EXPECT_EQ(bar->text(), antes.texto());
    EXPECT_EQ(bar->durationMs(), 10000);
    EXPECT_TRUE(AvisosStock::instance().tomarPendientes().empty());

    AvisosStock::instance().publicar({8, QStringLiteral("Labial"), -2});
    processEvents();
    bar = SnackBar::current(window.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->kind(), SnackKind::Warning);
    EXPECT_EQ(bar->text(),
              "No se pudieron devolver 2 unidades de «Labial» a tu inventario. La venta quedó "
              "registrada; corrige el stock de ese producto.");

    // With the shell gone, notices wait again for the next one.
    window.reset();
    AvisosStock::instance().publicar(antes);
    EXPECT_EQ(AvisosStock::instance().tomarPendientes().size(), 1u);
}
