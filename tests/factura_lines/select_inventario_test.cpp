// The stock picker against the stand-in: tabs, search, the grid, the
// duplicate refusal, the failed load and the ways out.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "lineas_support.h"
#include "screens/facturas/select_inventario_screen.h"
#include "utils/utils.h"
#include "widgets/confirm_dialog.h"

using namespace lineas_test;

namespace {

class SelectInventarioTest : public LineasTest {
protected:
    SelectInventarioScreen* abrir(long long facturaId) {
        auto* screen = open(new SelectInventarioScreen(leer(facturaId)));
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    static QStringList titulos(const SelectInventarioScreen* s) {
        QStringList out;
        for (const auto& t : s->tabs()) out << t.first;
        return out;
    }
    static QStringList nombres(const QList<Inventario>& filas) {
        QStringList out;
        for (const Inventario& f : filas) out << f.producto.record()->nombre.value_or(QString());
        return out;
    }
};

}  // namespace

// Tabs follow the first row of each category in name order; shipping
// charges ("flete") are empty cells in "Todos" and get no category tab;
// rows of no listed category close the tabs.
TEST_F(SelectInventarioTest, TabsSearchAndShippingCharges) {
    fila(producto("Base Líquida", 42000, 2), 4);
    fila(producto("Crema de Manos", 18000, 1), 2);
    fila(producto("Flete Nacional", 9000, 38), 99);
    fila(producto("Envío Express", 12000, 38), 5);
    fila(producto("Labial Mate", 30000, 2), 6);
    fila(producto("Kit Regalo", 50000, 99), 1);
    fila(producto("FLETE urbano", 5000, nullptr), 10);
    fila(producto("Agotado", 1000, 2), 0);
    auto* s = abrir(seedFactura());

    EXPECT_EQ(titulos(s), QStringList({"Todos", "Maquillaje", "Cuidado de la piel", "Envíos", "Sin categoría"}));
    EXPECT_EQ(s->tabBar()->count(), 5);
    EXPECT_EQ(nombres(s->tabs()[0].second).size(), 7);  // every row with units, shipping charges included
    EXPECT_EQ(nombres(s->tabs()[3].second), QStringList({"Envío Express"}));
    EXPECT_EQ(nombres(s->tabs()[4].second), QStringList({"FLETE urbano", "Kit Regalo"}));
    // A shipping charge is drawn as nothing and takes no click.
    const int flete = int(nombres(s->shownRows()).indexOf(QStringLiteral("Flete Nacional")));
    EXPECT_EQ(s->model()->flags(s->model()->index(flete)), Qt::NoItemFlags);

    QTest::keyClicks(s->searchField(), QStringLiteral("ma"));
    EXPECT_EQ(s->shownRows().size(), 7);
    QTest::keyClicks(s->searchField(), QStringLiteral("n"));
    EXPECT_EQ(nombres(s->shownRows()), QStringList({"Crema de Manos"}));
    // Any accents, any case; and Down goes from typing to choosing.
    s->searchField()->setText(QStringLiteral("BASE LIQUIDA"));
    EXPECT_EQ(nombres(s->shownRows()), QStringList({"Base Líquida"}));
    EXPECT_TRUE(s->sinResultadosText()->isHidden());
    // A search with no match says so, not that there is no stock; cleared,
    // the rows come back.
    s->searchField()->setText(QStringLiteral("perfume"));
    EXPECT_TRUE(s->shownRows().isEmpty());
    EXPECT_TRUE(s->sinResultadosText()->isVisible());
    EXPECT_EQ(s->sinResultadosText()->text(), "Sin resultados");
    EXPECT_TRUE(s->grid()->isHidden());
    s->searchField()->setText(QStringLiteral("BASE LIQUIDA"));
    EXPECT_TRUE(s->sinResultadosText()->isHidden());
    EXPECT_TRUE(s->grid()->isVisible());
    s->searchField()->setFocus();
    QTest::keyClick(s->searchField(), Qt::Key_Down);
    EXPECT_TRUE(s->grid()->hasFocus());
    EXPECT_EQ(s->grid()->currentIndex().row(), 0);
    s->setCurrentTab(1);
    EXPECT_EQ(s->model()->rowCount(), 2);  // a category tab keeps its whole list
    EXPECT_TRUE(s->searchField()->isHidden());
}

TEST_F(SelectInventarioTest, GridColumnsFollowTheWidth) {
    for (const auto& [width, columnas] : {std::pair{300, 2}, std::pair{659, 2}, std::pair{660, 3}, std::pair{1000, 4},
                                          std::pair{1320, 6}, std::pair{2000, 6}})
        EXPECT_EQ(SelectInventarioScreen::columnasPara(width), columnas) << width;
}

// Prices per country: a missing Mexican price shows the Colombian one; no
// price at all shows 0.
TEST_F(SelectInventarioTest, PricePerCountry) {
    await(PaisProvider::instance().setPais(QStringLiteral("MX"), false));
    fila(producto("Con Peso", 100, 2, {{"mxn", 250}}), 1);
    fila(producto("Sin Peso", 40000, 2), 1);
    fila(producto("Sin Precio", 0, 2, {{"precio", nullptr}}), 1);
    auto* s = abrir(seedFactura());
    QStringList precios;
    for (int r = 0; r < s->model()->rowCount(); ++r)
        precios << Utils::formatCurrency(
            s->model()->data(s->model()->index(r), InventarioCeldaModel::PrecioRole).toDouble());
    EXPECT_EQ(precios, QStringList({"$250", "$40,000", "$0"}));
}

// A product already on the receipt is refused; another opens the new-line form.
TEST_F(SelectInventarioTest, DuplicateRefusedOtherOpensTheForm) {
    const long long labial = producto("Labial Mate", 30000, 2);
    fila(labial, 6);
    fila(producto("Rímel", 25000, 2), 3);
    const long long f = seedFactura(json::object(), json::array({{{"producto", "Labial Mate"},
                                                                  {"idProducto", labial},
                                                                  {"cantidad", 1},
                                                                  {"precio", 30000},
                                                                  {"subtotal", 30000}}}));
    auto* s = abrir(f);
    auto eligiendo = s->elegir(0);
    auto* aviso = topDialog<ConfirmDialog>();
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->confirmButton()->text(), QStringLiteral("Aceptar"));
    aviso->onConfirm();
    await(std::move(eligiendo));
    EXPECT_EQ(pila().last(), QStringLiteral("SelectInventarioScreen"));

    await(s->elegir(1));
    EXPECT_EQ(pila().last(), QStringLiteral("NewItemFacturaScreen"));
}

// A failed load says so: her products are not gone. The catalogue button
// stays; back opens the receipt on its lines.
TEST_F(SelectInventarioTest, FailedLoadSaysSoAndWaysOut) {
    fila(producto("Labial Mate", 30000, 2), 6);
    dev().failPath("GET", "/inventarios*", 500);
    auto* s = abrir(seedFactura());
    ASSERT_TRUE(s->error().has_value());
    EXPECT_FALSE(s->emptyText()->text().contains(QStringLiteral("No hay productos registrados")));
    EXPECT_TRUE(s->emptyText()->text().startsWith(QStringLiteral("No se pudo cargar tu inventario.")));
    EXPECT_TRUE(s->tabBar()->isHidden());
    EXPECT_TRUE(s->buscadorButton()->isVisible());

    s->buscadorButton()->click();
    EXPECT_EQ(pila().last(), QStringLiteral("ProductosScreen"));
    nav->pop();
    spin(20);
    nav->back();  // Esc or the arrow
    EXPECT_EQ(pila().mid(pila().size() - 2), QStringList({"SelectInventarioScreen", "ViewFacturaScreen"}));
}
