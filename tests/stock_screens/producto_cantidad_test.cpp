// The quantity she types on a product's page stays within its bound, so the
// stock it is added to never leaves the range of a whole number.

#include <QLineEdit>

#include "screens/products/producto_detail_screen.h"
#include "stock_screens_support.h"

namespace stockscreens {
namespace {

class ProductoCantidadTest : public StockScreensTest {};

TEST_F(ProductoCantidadTest, TypedAndStepQuantitiesStayWithinTheBound) {
    Producto p;
    p.id = producto;
    p.nombre = QStringLiteral("Labial Mate");
    ProductoDetailScreen screen(p);
    struct Case {
        const char* typed;
        qint64 kept;
        const char* shown;  // the field's text afterwards
    };
    const Case cases[] = {
        {"250", 250, "250"},
        {"1000000", 1000000, "1000000"},
        {"1000001", 1000000, "1000000"},
        {"9223372036854775807", 1000000, "1000000"},
        {"99999999999999999999999", 1000000, "1000000"},
        {"0", 1000000, "0"},  // not a quantity: the last one stays
    };
    for (const Case& c : cases) {
        screen.cantidadField()->setText(QString::fromLatin1(c.typed));
        screen.onCantidadEditada(QString::fromLatin1(c.typed));
        EXPECT_EQ(screen.cantidad(), c.kept) << c.typed;
        EXPECT_EQ(screen.cantidadField()->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    screen._incrementarCantidad();
    EXPECT_EQ(screen.cantidad(), 1000000);
    screen._decrementarCantidad();
    screen._incrementarCantidad();
    EXPECT_EQ(screen.cantidad(), 1000000);
}

}  // namespace
}  // namespace stockscreens
