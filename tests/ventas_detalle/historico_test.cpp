// All-time product sales: consolidation, the cache, search, sort toggles,
// the buyers of a row and the export.
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTableView>
#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>

#include "navigator.h"
#include "screens/ventas/clientes_producto_screen.h"
#include "screens/ventas/ventas_historicas_productos_screen.h"
#include "platform/secure_store.h"
#include "services/cache_service.h"
#include "services/ranking_productos.h"
#include "ventas_support.h"

namespace ventastest {
namespace {

// Builds one sold item of a month. The id and the amounts are JSON values so that a case can pass
// a number, a text or null for the same field.
json entrada(json id, const char* nombre, json cantidad, json subtotal, json factura, json clientes,
             double precio = 10000) {
    json e = {{"producto", nombre},   {"precio", precio},   {"cantidad", cantidad},
              {"subtotal", subtotal}, {"factura", factura}, {"clientes", clientes}};
    // A null id leaves the key out altogether instead of storing null, which makes the item one
    // that can only be grouped by its name.
    if (!id.is_null()) e["idProducto"] = id;
    return e;
}
json cli(int id, const char* nombre) { return {{"id", id}, {"nombres", nombre}}; }

// Newest month first, as the homes hand them over.
json meses() {
    // One name comes under several ids: 12 as a number, "12" as text and 44, while id 30 writes it
    // in lower case and "Sin id" has neither id nor buyers. The tests below rest on these sums: 3
    // + 1 + 4 = 8 units for "Labial Rojo", 1 + 2 = 3 for "Sin id" and 2 for "labial rojo". A
    // change here moves their totals, their order and their buyers.
    return json::array({
        {{"mes", 3},
         {"anio", 2026},
         {"items", json::array({
                       entrada(12, "Labial Rojo", 3, 30000, 501, json::array({cli(1, "Eva")}), 10000),
                       entrada(nullptr, "Sin id", 1, 5000, 502, json::array()),
                       entrada(30, "labial rojo", 2, 24000, 503, json::array({cli(2, "Ana")})),
                   })}},
        {{"mes", 2},
         {"anio", 2026},
         {"items", json::array({
                       entrada("12", "Labial Rojo", 1, 10000, 401, json::array({cli(3, "Luz")}), 9000),
                       entrada(44, "Labial Rojo", 4, 36000, 402, json::array({cli(1, "Eva")}), 8000),
                       entrada(nullptr, "Sin id", 2, 10000, 403, json::array()),
                   })}},
    });
}

// Checks both steps of the grouping: items of one id are joined first, whether the id is a number
// or text, and then groups whose names are identical. The result follows the order in which the
// names were met.
TEST(HistoricoConsolidar, ByIdThenByExactName) {
    const json productos = HistoricoProductos::consolidar(meses());
    ASSERT_EQ(productos.size(), 3u);
    const json& rojo = productos[0];
    EXPECT_EQ(rojo["producto"], "Labial Rojo");
    EXPECT_EQ(rojo["cantidad"], 8);  // ids 12 and "12" one group, then 44 by its name
    // 30000 and 10000 from id 12, plus 36000 from id 44.
    EXPECT_EQ(rojo["subtotal"], 76000);
    // March comes first in the list, so its 10000 stays over February's 9000 and the 8000 of id
    // 44.
    EXPECT_EQ(rojo["precio"], 10000);  // the first met
    EXPECT_EQ(rojo["facturas"], json::array({501, 401, 402}));
    EXPECT_EQ(rojo["clientes"].size(), 3u);  // one list per month and id
    // A merged row may stand for several ids, here 12 and 44, so it carries none.
    EXPECT_FALSE(rojo.contains("idProducto"));
    // The keys are compared in sequence and the expected list is not alphabetical, so this also
    // fails if the JSON type stops keeping insertion order.
    std::vector<std::string> keys;
    for (auto it = rojo.begin(); it != rojo.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"producto", "cantidad", "precio", "subtotal", "facturas", "clientes"}));
    EXPECT_EQ(productos[1]["producto"], "Sin id");
    // The two items without an id, 1 unit in March and 2 in February, meet by name alone.
    EXPECT_EQ(productos[1]["cantidad"], 3);
    EXPECT_EQ(productos[2]["producto"], "labial rojo");  // case counts

    // A month without items, an item that is not an object and an item with only an id must each
    // throw. The screen's failure state depends on this: a malformed month that passed quietly
    // would look like a month without sales.
    for (const json& malo : {json::array({json{{"mes", 1}}}), json::array({json{{"items", json::array({5})}}}),
                             json::array({json{{"items", json::array({json{{"idProducto", 1}}})}}})}) {
        EXPECT_ANY_THROW(HistoricoProductos::consolidar(malo)) << malo.dump();
    }
}

TEST(HistoricoConsolidar, SearchSortAndShortNames) {
    json productos = HistoricoProductos::consolidar(meses());
    EXPECT_EQ(HistoricoProductos::filtrar(productos, "rojo").size(), 2u);
    // Spaces in the search text count as typed: one space before "rojo" matches the one inside
    // "Labial Rojo", while the two spaces further down match nothing. Case is ignored, so both
    // spellings are found.
    EXPECT_EQ(HistoricoProductos::filtrar(productos, " rojo").size(), 2u);
    EXPECT_EQ(HistoricoProductos::filtrar(productos, "l rojo").size(), 2u);
    EXPECT_EQ(HistoricoProductos::filtrar(productos, "  rojo").size(), 0u);
    // Reads the list by reference, so each call shows the order left by the latest in-place sort.
    auto nombres = [&] {
        std::vector<std::string> out;
        for (const json& p : productos) out.push_back(p["producto"]);
        return out;
    };
    HistoricoProductos::ordenar(productos, "cantidad", false);
    EXPECT_EQ(nombres(), (std::vector<std::string>{"Labial Rojo", "Sin id", "labial rojo"}));
    // Ascending by subtotal: 15000, 24000, 76000.
    HistoricoProductos::ordenar(productos, "total", true);
    EXPECT_EQ(nombres(), (std::vector<std::string>{"Sin id", "labial rojo", "Labial Rojo"}));
    // Names compare by character code, where lower case follows upper case; descending therefore
    // puts "labial rojo" first and "Labial Rojo" last.
    HistoricoProductos::ordenar(productos, "nombre", false);
    EXPECT_EQ(nombres(), (std::vector<std::string>{"labial rojo", "Sin id", "Labial Rojo"}));
    // One character over the limit: 36 are cut to 35 plus the dots, while exactly 35 stay whole.
    // The flag set to true turns the cut off.
    const QString largo = QString(36, u'a');
    EXPECT_EQ(HistoricoProductos::nombreCorto(largo, false), QString(35, u'a') + "...");
    EXPECT_EQ(HistoricoProductos::nombreCorto(largo, true), largo);
    EXPECT_EQ(HistoricoProductos::nombreCorto(QString(35, u'a'), false), QString(35, u'a'));
}

// Opens the screen on the sample months unless told otherwise, and hands it over only once loading
// has ended, so the tests can read its rows straight away.
class HistoricoTest : public VentasTest {
protected:
    VentasHistoricasProductosScreen* openHistorico(json ventas = meses()) {
        auto* s = open(new VentasHistoricasProductosScreen(std::move(ventas)));
        // An ASSERT cannot be used here because the function returns a value; a load that never
        // ends is reported and the test goes on.
        EXPECT_TRUE(waitFor([&] { return !s->isLoading(); }));
        return s;
    }
    static std::vector<std::string> nombres(const json& list) {
        std::vector<std::string> out;
        for (const json& p : list) out.push_back(p.value("producto", ""));
        return out;
    }
};

// The first opening computes the list from the months and stores it. The second gets no months at
// all, so what it shows can only have come from the cache.
TEST_F(HistoricoTest, ConsolidatesOnceAndThenReusesTheCache) {
    auto* s = openHistorico();
    EXPECT_EQ(s->totalText(), "3");
    // Written in the order the names were first met; shown by most units.
    const json cached = await(CacheService::getProductosHistoricos());
    EXPECT_EQ(nombres(cached), (std::vector<std::string>{"Labial Rojo", "Sin id", "labial rojo"}));
    EXPECT_EQ(nombres(s->mostrados()), (std::vector<std::string>{"Labial Rojo", "Sin id", "labial rojo"}));

    // A ranking written by a home, one row per id, is shown as it is.
    await(CacheService::saveProductosHistoricos(json::array(
        {{{"idProducto", 1}, {"producto", "Base"}, {"cantidad", 2}, {"subtotal", 10}, {"clientes", json::array()}},
         {{"idProducto", 2}, {"producto", "Base"}, {"cantidad", 5}, {"subtotal", 20}, {"clientes", json::array()}}})));
    auto* again = openHistorico(json::array());
    // Two rows share the name "Base" and both remain: stored rows are not grouped again by name.
    // They are still sorted for display, which brings the second one, with 5 units, to the top.
    EXPECT_EQ(again->totalText(), "2");
    EXPECT_EQ(again->mostrados()[0]["cantidad"], 5);
}

// The screen starts by units, highest first. Choosing the current key flips the direction, and
// choosing another key goes back to descending, names included.
TEST_F(HistoricoTest, SearchAndSortToggles) {
    auto* s = openHistorico();
    // The total is read right after the text is set, with no wait, so the filter has to run within
    // the change of text itself.
    s->searchField()->setText("rojo");
    EXPECT_EQ(s->totalText(), "2");
    s->searchField()->setText(" rojo");
    EXPECT_EQ(s->totalText(), "2");
    // A search that matches nothing says so in the table's place.
    auto* sinResultados = s->findChild<QLabel*>("sinResultadosHistorico");
    ASSERT_NE(sinResultados, nullptr);
    EXPECT_FALSE(sinResultados->isVisibleTo(s));
    s->searchField()->setText("turquesa");
    EXPECT_TRUE(sinResultados->isVisibleTo(s));
    EXPECT_EQ(sinResultados->text(), "Sin resultados");
    EXPECT_FALSE(s->findChild<QWidget*>("tablaHistorico")->isVisibleTo(s));
    s->searchField()->clear();
    EXPECT_EQ(s->totalText(), "3");
    EXPECT_FALSE(sinResultados->isVisibleTo(s));
    s->elegirOrden("cantidad");  // the same key: fewest first
    EXPECT_TRUE(s->ascendente());
    EXPECT_EQ(nombres(s->mostrados()).front(), "labial rojo");
    s->elegirOrden("total");  // another key: highest first
    EXPECT_FALSE(s->ascendente());
    EXPECT_EQ(nombres(s->mostrados()).front(), "Labial Rojo");
    s->elegirOrden("nombre");
    EXPECT_EQ(nombres(s->mostrados()), (std::vector<std::string>{"labial rojo", "Sin id", "Labial Rojo"}));
    s->elegirOrden("nombre");
    EXPECT_EQ(nombres(s->mostrados()), (std::vector<std::string>{"Labial Rojo", "Sin id", "labial rojo"}));
}

TEST_F(HistoricoTest, ARowOpensItsBuyersOnce) {
    auto* s = openHistorico();
    const int depth = nav->depth();
    // The keyboard: the table's first row, Enter.
    s->table()->setFocus();
    // Enter acts on the current cell, so a row has to be made current first; focus alone is not
    // relied on.
    s->table()->setCurrentIndex(s->table()->model()->index(0, 1));
    QTest::keyClick(s->table(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav->depth() == depth + 1; }));
    auto* clientes = dynamic_cast<ClientesProductoScreen*>(nav->currentScreen());
    ASSERT_NE(clientes, nullptr);
    EXPECT_EQ(clientes->producto(), "Labial Rojo");
    EXPECT_EQ(clientes->totalText(), "2");  // Eva twice, Luz once
    nav->pop();
    spin(5);

    await(s->abrirClientes(1));  // "Sin id": no buyers
    EXPECT_EQ(snack(), "No hay clientes para este producto");
    EXPECT_EQ(snackKind(), SnackKind::Warning);
    // The busy flag has to be down again even though no screen was opened.
    EXPECT_FALSE(s->consultandoClientes());
    EXPECT_EQ(nav->currentScreen(), s);

    // Row 0 does have buyers, so with the token gone the message can only be about the session,
    // not about an empty list.
    await(testsupport::memorySecureStore().remove("auth_token"));
    await(s->abrirClientes(0));
    EXPECT_EQ(snack(), "No hay token de autenticación");
    EXPECT_EQ(nav->currentScreen(), s);
}

// The home stores its ranking with each buyer once; a row's buyers are the
// ones its places point at.
TEST_F(HistoricoTest, ARankingStoredCompactOpensTheBuyersOfItsRow) {
    // Leaves the ranking in the cache, where the screen opened next with no months finds it.
    await(RankingProductos::topProductosHistoricos(std::make_shared<const json>(meses())));
    auto* s = openHistorico(json::array());
    ASSERT_EQ(s->totalText(), "3");  // one row per id: 12, 44, 30
    const int depth = nav->depth();
    // By id the units are 4 for 12 (3 + 1), 4 for 44 and 2 for 30, and the tie keeps 12 ahead.
    // Rows 0 and 1 have the same name, so the two buyers are what tells id 12 from id 44, which
    // has only Eva.
    for (const auto& [row, nombre, total] : {std::tuple{0, "Labial Rojo", "2"}, std::tuple{2, "labial rojo", "1"}}) {
        await(s->abrirClientes(row));
        ASSERT_TRUE(waitFor([&] { return nav->depth() == depth + 1; })) << row;
        auto* clientes = dynamic_cast<ClientesProductoScreen*>(nav->currentScreen());
        ASSERT_NE(clientes, nullptr);
        EXPECT_EQ(clientes->producto(), nombre);
        EXPECT_EQ(clientes->totalText(), total);  // id 12: Eva and Luz; id 30: Ana
        nav->pop();
        spin(5);
    }
}

// Follows the Tab order from search field to sort button to table, so a control placed between
// them breaks this test. The search leaves out "Sin id", the product without buyers, so Enter
// opens a screen on either remaining row.
TEST_F(HistoricoTest, TheKeyboardSearchesReachesTheSortAndOpensARow) {
    auto* s = openHistorico();
    s->searchField()->setFocus();
    QTest::keyClicks(s->searchField(), "Labial");
    EXPECT_EQ(s->totalText(), "2");
    QTest::keyClick(s->searchField(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), s->sortButton());
    QTest::keyClick(s->sortButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), s->table());
    const int depth = nav->depth();
    QTest::keyClick(s->table(), Qt::Key_Down);
    QTest::keyClick(s->table(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav->depth() == depth + 1; }));
    EXPECT_NE(dynamic_cast<ClientesProductoScreen*>(nav->currentScreen()), nullptr);
}

TEST_F(HistoricoTest, ExportWritesEveryProductWhateverTheSearch) {
    auto* s = openHistorico();
    // Only "Sin id" stays on screen, yet the sheet must still hold all three products.
    s->searchField()->setText("Sin");
    // The file is written before it is opened, so a refusal from the opener changes the message
    // but not the saved path.
    fileOpener->outcome = FileOpenOutcome::PermissionDenied;
    await(s->exportToExcel());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith("productos_0_0_"));
    EXPECT_EQ(outcomeText(), "Permiso denegado para leer el archivo.");
    EXPECT_EQ(outcomePath(), "Guardado en: " + opened[0]);
    EXPECT_TRUE(s->exportButton()->isEnabled());
    const XlsxReader::Workbook book = XlsxReader::readFile(opened[0]);
    const XlsxReader::Sheet* sheet = book.sheet("Productos");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->rows[1][0].text, "Labial Rojo");
    // The sample items carry no costs, so this column is 0 and the last amount checked equals the
    // whole subtotal, 76000. Row 0 holds the headings, so products start at row 1.
    EXPECT_EQ(sheet->rows[1][3].text, "0");
    EXPECT_EQ(sheet->rows[1][5].text, "76.000");
    EXPECT_EQ(sheet->rows[3][0].text, "labial rojo");
}

// A history that cannot be read says so, with "Reintentar", instead of an
// empty table that would read as "nothing sold".
TEST_F(HistoricoTest, AMalformedMonthShowsTheFailureWithRetry) {
    // The month has no items, which makes the consolidation throw.
    auto* s = openHistorico(json::array({json{{"mes", 1}, {"anio", 2026}}}));
    EXPECT_TRUE(s->cargaFallida());
    EXPECT_FALSE(s->table()->isVisibleTo(s));
    ASSERT_TRUE(s->reintentarButton()->isVisibleTo(s));
    EXPECT_EQ(s->totalText(), "0");
    // Nothing may be stored after a failure; a cached partial list would be taken as the real
    // history by the next opening.
    EXPECT_TRUE(await(CacheService::getProductosHistoricos()).empty());

    // Once the history can be read (a home wrote it meanwhile), "Reintentar" shows it.
    await(CacheService::saveProductosHistoricos(json::array(
        {{{"idProducto", 1}, {"producto", "Base"}, {"cantidad", 2}, {"subtotal", 10}, {"clientes", json::array()}}})));
    // The screen still holds the malformed month, so the retry succeeds only because it looks in
    // the cache before consolidating again.
    s->reintentarButton()->click();
    ASSERT_TRUE(waitFor([&] { return !s->isLoading(); }));
    EXPECT_FALSE(s->cargaFallida());
    EXPECT_TRUE(s->table()->isVisibleTo(s));
    EXPECT_FALSE(s->reintentarButton()->isVisibleTo(s));
    EXPECT_EQ(s->totalText(), "1");
}

}  // namespace
}  // namespace ventastest
