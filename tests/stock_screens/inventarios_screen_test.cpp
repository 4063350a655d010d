/*
 * Covers the stock screen from its pure helpers to its painted geometry. The totals, the chip
 * order and the order card's texts are checked as plain functions. The screen tests seed the
 * development server first, then build a screen and wait for datosCargados(), because loading runs
 * in the background and reading the rows earlier could see a half-loaded screen. Paging, search,
 * refresh, import and export are then driven through the screen's own methods and search field.
 * The file picker, the file opener and the country are shared by the whole process, so the tests
 * that change them put them back.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/preferences.h"
#include "screens/orders/ordenes_screen.h"
#include "screens/stock/inventarios_screen.h"
#include "widgets/stock_ui.h"
#include "stock_screens_support.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/snack_bar.h"
#include "utils/xlsx_reader.h"
#include "support/platform_fakes.h"

using namespace stockscreens;

namespace {

// Records what it was asked to open and answers a fixed outcome.
Inventario filaCon(std::optional<qint64> cantidad, std::optional<double> precio, std::optional<double> mxn,
                   std::optional<qint64> categoria) {
    // The product is embedded as a full record, so totals can read its price and category from the
    // row itself. Its id is 1 each time, which shows that the totals count rows and not distinct
    // products.
    Producto p;
    p.id = 1;
    p.precio = precio;
    p.mxn = mxn;
    p.categoriaId = categoria;
    Inventario f;
    f.cantidad = cantidad;
    f.producto = models::Related<Producto>::ofRecord(p);
    return f;
}

TEST(InventarioTotales, RowsCountInTheTotalsAndByCategoryName) {
    Categoria labios;
    labios.id = 1, labios.nombre = QStringLiteral("Labios");
    Categoria otraLabios;
    otraLabios.id = 2, otraLabios.nombre = QStringLiteral("Labios");
    std::vector<Inventario> filas = {
        filaCon(3, 100, 120, 1),           // MX: 3 x 120
        filaCon(2, 50, std::nullopt, 2),   // MX without mxn: precio; same name, same block
        filaCon(4, 10, 10, std::nullopt),  // no category: totals only
        filaCon(1, 10, 10, 99),            // unknown category
        filaCon(std::nullopt, std::nullopt, std::nullopt, 1),
    };
    filas.push_back(Inventario{});  // no product at all
    const auto t = stock::calcularTotales(filas, {labios, otraLabios}, QStringLiteral("MX"));
    EXPECT_EQ(t.totalProductos, 6);
    EXPECT_EQ(t.totalCantidad, 10);
    // The row with no quantity or price and the row with no product add 0 here, though
    // totalProductos counts them both: 4 + 2 = 6.
    EXPECT_DOUBLE_EQ(t.totalValor, 360 + 100 + 40 + 10);
    ASSERT_EQ(t.totalesPorCategoria.size(), 2u);
    EXPECT_EQ(t.totalesPorCategoria[0].nombre, QStringLiteral("Labios"));
    // Ids 1 and 2 share a block because rows are grouped by name. It counts three rows, the one
    // without a quantity included, and is worth 360 + 100 = 460.
    EXPECT_EQ(t.totalesPorCategoria[0].productos, 3);
    EXPECT_DOUBLE_EQ(t.totalesPorCategoria[0].valor, 460);
    EXPECT_EQ(t.totalesPorCategoria[1].nombre, QStringLiteral("Sin categoría"));
}

TEST(InventarioChips, SinStockStandsAfterShippingOrLast) {
    // An empty Chip stands for "Sin stock", which is not a category and so has no record to name
    // it.
    auto nombres = [](const std::vector<InventariosScreen::Chip>& chips) {
        QStringList out;
        for (const auto& c : chips) out << (c ? c->nombre.value_or(QString()) : QStringLiteral("Sin stock"));
        return out.join(u',');
    };
    Categoria a, envios, b;
    a.id = 1, a.nombre = QStringLiteral("A");
    envios.id = 38, envios.nombre = QStringLiteral("Envíos");
    b.id = 2, b.nombre = QStringLiteral("B");
    EXPECT_EQ(nombres(InventariosScreen::chipsOrden({})), QStringLiteral("Sin stock"));
    EXPECT_EQ(nombres(InventariosScreen::chipsOrden({a, b})), QStringLiteral("A,B,Sin stock"));
    EXPECT_EQ(nombres(InventariosScreen::chipsOrden({a, envios, b})), QStringLiteral("A,Envíos,Sin stock,B"));
}

class InventariosScreenTest : public StockScreensTest {};

TEST_F(InventariosScreenTest, PagesUntilAnEmptyPageAndDropsFleteRowsOnlyFromView) {
    // 25 rows make one full page of 20 and a second of 5; the end is seen after a third load that
    // brings nothing. The first product is named FLETE100, so hiding it cannot rest on the name
    // being exactly FLETE.
    for (int i = 0; i < 25; ++i) {
        const long long p =
            seedId("productos",
                   {{"nombre", (i == 0 ? std::string("FLETE") : "Prod ") + std::to_string(100 + i)}, {"precio", 1000}});
        seedFila(2, p);
    }
    InventariosScreen screen;
    screen.resize(900, 700);
    ASSERT_TRUE(waitUntil([&] { return screen.datosCargados(); }));
    EXPECT_EQ(screen.filas().size(), 20);
    EXPECT_TRUE(screen.model()->hasMore());
    EXPECT_EQ(screen.columnas(), 4);
    await(screen._cargarMasInventarios());
    EXPECT_EQ(screen.filas().size(), 25);
    await(screen._cargarMasInventarios());
    EXPECT_FALSE(screen.model()->hasMore());
    // The shipping row still counts, but is drawn as nothing.
    int ocultas = 0;
    for (int r = 0; r < screen.model()->rowCount(); ++r)
        ocultas += screen.model()->data(screen.model()->index(r), ProductoRowDelegate::OcultoRole).toBool();
    EXPECT_EQ(ocultas, 1);
}

// "ambar" finds the "Ámbar" products; a search that finds nothing says so,
// not that her catalogue is empty.
TEST_F(InventariosScreenTest, SearchIgnoresAccentsAndANoMatchSaysSinResultados) {
    for (const char* nombre : {"Sombra Ámbar", "Labial ámbar", "Rubor Coral"})
        seedFila(2, seedId("productos", {{"nombre", nombre}, {"precio", 1000}}));
    InventariosScreen screen;
    screen.resize(900, 700);
    ASSERT_TRUE(waitUntil([&] { return screen.datosCargados() && screen.filas().size() == 3; }));
    auto* empty = screen.findChild<QLabel*>(QStringLiteral("emptyText"));
    ASSERT_NE(empty, nullptr);
    screen.searchField()->setText(QStringLiteral("ambar"));  // the search runs as she types
    EXPECT_TRUE(waitUntil([&] { return !screen.isLoading() && screen.filas().size() == 2; }));
    screen.searchField()->setText(QStringLiteral("Turquesa"));
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading() && screen.filas().isEmpty(); }));
    EXPECT_EQ(empty->text(), "Sin resultados");
    // isVisibleTo asks whether the label would show if the screen did. The screen is never shown
    // here, so isVisible would be false in any case.
    EXPECT_TRUE(empty->isVisibleTo(&screen));
}

TEST_F(InventariosScreenTest, ANextPageThatEndsAfterARefreshIsDropped) {
    // 22 rows leave 2 for the second page; if the late answer were still added, filas() would grow
    // from 20 to 22.
    for (int i = 0; i < 22; ++i)
        seedFila(1, seedId("productos", {{"nombre", "Prod " + std::to_string(100 + i)}, {"precio", 1000}}));
    InventariosScreen screen;
    ASSERT_TRUE(waitUntil([&] { return screen.datosCargados(); }));
    // The final 1 limits the hang to one request, so page 2 takes it and the refresh that follows
    // is answered.
    dev().server().failPath("GET", "/inventarios", devserver::FailMode::Hang, 500, 1);
    // The count before the call lets the test wait until page 2's request has reached the server.
    // A refresh sent earlier could take the hang in its place.
    const size_t antes = dev().requestsTo("/inventarios").size();
    bool pagina2 = false;
    // The coroutine gets its pointers as parameters, which are copied into its frame. Captures
    // would live in the temporary lambda, which is gone once this statement ends while the
    // coroutine is still waiting. Both targets have to outlive it, so the test waits for pagina2
    // before it returns.
    [](InventariosScreen* s, bool* done) -> QCoro::Task<> {
        co_await s->_cargarMasInventarios();
        *done = true;
    }(&screen, &pagina2);
    ASSERT_TRUE(waitUntil([&] { return dev().requestsTo("/inventarios").size() > antes; }));  // page 2 hangs
    await(screen._cargarInventarios());  // the refresh, answered while page 2 still hangs
    EXPECT_EQ(screen.filas().size(), 20);
    dev().server().failPath("GET", "/inventarios", devserver::FailMode::Off);
    ASSERT_TRUE(waitUntil([&] { return pagina2; }));
    EXPECT_FALSE(screen.hasError());
    EXPECT_EQ(screen.filas().size(), 20);
    EXPECT_EQ(screen.page(), 1);
}

TEST_F(InventariosScreenTest, ACorruptCategoryCacheIsFetchedAgainAndRewritten) {
    seedId("categorias", {{"nombre", "Labios"}});
    Preferences& prefs = AppContext::instance().preferences();
    // Text that does not parse as JSON has to count as no cache. The screen then asks the server
    // and writes a valid array under the same key.
    prefs.setString(QStringLiteral("categorias"), QStringLiteral("{no es json"));
    InventariosScreen screen;
    ASSERT_TRUE(waitUntil([&] { return screen.datosCargados(); }));
    ASSERT_EQ(screen.categorias().size(), 1u);
    const auto cached = nlohmann::json::parse(prefs.getString(QStringLiteral("categorias"))->toStdString());
    EXPECT_TRUE(cached.is_array());
    // Clearing the log leaves just the second screen's requests in it. None goes to /categorias,
    // so its category came from the rewritten cache.
    dev().clearRequests();
    InventariosScreen again;
    ASSERT_TRUE(waitUntil([&] { return again.datosCargados(); }));
    EXPECT_EQ(again.categorias().size(), 1u);
    EXPECT_TRUE(dev().requestsTo("/categorias").empty());
}

// The bulk template is chosen through the platform's picker: cancelled, it
// does nothing; a file it could not read is said so.
TEST_F(InventariosScreenTest, TheBulkTemplateIsChosenThroughThePlatformsPicker) {
    // AppContext takes ownership of the fake. The raw pointer is kept to change its answer between
    // calls and is valid until setFilePicker replaces it at the end of the test.
    auto* picker = new testsupport::FakeFilePicker;
    AppContext::instance().setFilePicker(std::unique_ptr<FilePicker>(picker));
    QWidget window;
    window.resize(800, 600);
    auto* screen = new InventariosScreen;
    screen->setParent(&window);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->datosCargados(); }));
    await(screen->_importarPlantillaCatalogoMasivo());
    EXPECT_EQ(SnackBar::current(screen), nullptr);
    picker->answer = PickedFile{QStringLiteral("plantilla.xlsx"), QStringLiteral("/nada/plantilla.xlsx"), std::nullopt};
    await(screen->_importarPlantillaCatalogoMasivo());
    ASSERT_NE(SnackBar::current(screen), nullptr);
    EXPECT_EQ(SnackBar::current(screen)->text(), QStringLiteral("No se pudo leer el archivo."));
    AppContext::instance().setFilePicker(std::make_unique<FilePicker>());
}

TEST_F(InventariosScreenTest, ExportWritesCountryPricesAndReportsTheOpenOutcome) {
    const long long p = seedId("productos", {{"nombre", "Rubor"}, {"precio", 1000}, {"mxn", 120}});
    seedFila(3, p);
    seedFila(0);  // without units: not exported
    await(PaisProvider::instance().setPais(QStringLiteral("MX"), false));
    std::vector<QString> abiertos;
    // The fake writes the paths it is given into abiertos, so it has to be replaced before that
    // vector goes out of scope. Answering NoApplication shows that the workbook is written even
    // when nothing can open it.
    AppContext::instance().setFileOpener(
        std::make_unique<testsupport::FakeFileOpener>(&abiertos, FileOpenOutcome::NoApplication));
    InventariosScreen screen;
    ASSERT_TRUE(waitUntil([&] { return screen.datosCargados(); }));
    await(screen._exportarInventarioExcel());
    ASSERT_EQ(abiertos.size(), 1u);
    const XlsxReader::Workbook book = XlsxReader::readFile(abiertos.front());
    const auto& rows = book.sheets.at(0).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].text, QStringLiteral("Rubor"));
    EXPECT_TRUE(rows[1][3].text.contains(QStringLiteral("120"))) << rows[1][3].text.toStdString();
    EXPECT_EQ(exportOutcomeText(FileOpenOutcome::NoApplication),
              QStringLiteral("Debes instalar una App para abrir archivos Excel."));
    EXPECT_TRUE(screen.menuButton()->isEnabled());
    PaisProvider::instance().resetForTesting();
    AppContext::instance().setFileOpener(std::make_unique<FileOpener>());
}

TEST(OrdenesCard, TitlesMarginsAndTotals) {
    Orden o;
    o.numero = QStringLiteral("  ");
    EXPECT_EQ(OrdenesScreen::tituloTarjeta(o), QStringLiteral("Orden"));
    o.numero = QStringLiteral(" 12 ");
    EXPECT_EQ(OrdenesScreen::tituloTarjeta(o), QStringLiteral("Orden #12"));
    EXPECT_EQ(OrdenesScreen::margenTexto(o), QStringLiteral("0%"));
    // Halves round up: 12.5 gives 13, where truncation or rounding to the even number would give
    // 12.
    o.descuento = 12.5;
    EXPECT_EQ(OrdenesScreen::margenTexto(o), QStringLiteral("13%"));
    EXPECT_FALSE(OrdenesScreen::mostrarMonto(std::nullopt));
    EXPECT_FALSE(OrdenesScreen::mostrarMonto(-3));
    EXPECT_FALSE(OrdenesScreen::mostrarMonto(0));
    EXPECT_TRUE(OrdenesScreen::mostrarMonto(1));
}

}  // namespace

namespace {

// The columns she sees: the distinct left edges of the painted cells.
int columnasVisibles(QListView* list) {
    // Cells of one column share a left edge, so the number of distinct edges is the number of
    // columns. Items without a valid rectangle have no place in the layout and are skipped.
    QSet<int> lefts;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        const QRect cell = list->visualRect(list->model()->index(r, 0));
        if (cell.isValid()) lefts.insert(cell.left());
    }
    return int(lefts.size());
}

}  // namespace

// The grid's columns follow the window's width (a column per 220 px, from 2
// to 6), in the first layout after opening into a shown window as after a
// resize, whether or not the scroll bar shows; the list layout that follows
// has full-width rows.
TEST_F(InventariosScreenTest, TheGridShowsAColumnPer220PixelsFromTheFirstLayout) {
    for (int i = 0; i < 14; ++i)
        seedFila(3, seedId("productos", {{"nombre", "Prod " + std::to_string(100 + i)}, {"precio", 1000}}));
    // Width divided by 220, rounded down and kept between 2 and 6: 430 gives 1 and is raised to 2,
    // 800 gives 3, 900 gives 4, 1280 gives 5, 1500 gives 6, and 1920 gives 8 and is cut to 6.
    const struct {
        int width;
        int columnas;
    } casos[] = {{430, 2}, {800, 3}, {900, 4}, {1280, 5}, {1500, 6}, {1920, 6}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.width);
        Navigator nav;
        nav.resize(caso.width, 700);
        nav.show();
        auto* screen = new InventariosScreen;
        nav.push(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->datosCargados() && screen->filas().size() == 14; }));
        auto* list = screen->findChild<QListView*>(QStringLiteral("inventarioList"));
        ASSERT_TRUE(list);
        spin(50);
        EXPECT_EQ(columnasVisibles(list), caso.columnas);
        // A later resize keeps the rule.
        nav.resize(caso.width + 1, 480);
        spin(50);
        EXPECT_EQ(columnasVisibles(list), caso.columnas);
        // The list layout after the grid: one row under another, each the view's width.
        screen->_cambiarVista(true);
        spin(50);
        EXPECT_EQ(columnasVisibles(list), 1);
        EXPECT_GE(list->visualRect(list->model()->index(0, 0)).width(), list->viewport()->width() - 2);
        screen->_cambiarVista(false);
    }
}

// Scrolled to the end, no card of the grid or the list lies under the
// floating "+": the last ones' prices can be read.
TEST_F(InventariosScreenTest, TheLastCardsScrollClearOfTheAddButton) {
    for (int i = 0; i < 14; ++i)
        seedFila(3, seedId("productos", {{"nombre", "Prod " + std::to_string(100 + i)}, {"precio", 1000}}));
    Navigator nav;
    nav.resize(800, 600);
    nav.show();
    auto* screen = new InventariosScreen;
    nav.push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->datosCargados() && screen->filas().size() == 14; }));
    auto* list = screen->findChild<QListView*>(QStringLiteral("inventarioList"));
    auto* add = screen->findChild<QToolButton*>(QStringLiteral("addProductButton"));
    ASSERT_TRUE(list && add);
    for (const bool lista : {false, true}) {
        SCOPED_TRACE(lista ? "list" : "grid");
        screen->_cambiarVista(lista);
        spin(50);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        spin(20);
        // visualRect answers in the viewport's coordinates, so the button is brought there too:
        // first from its own to the screen's, then to the viewport's. Without this the
        // intersection would compare rectangles with different origins.
        const QRect button(list->viewport()->mapFrom(screen, add->mapTo(screen, QPoint(0, 0))), add->size());
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QRect card = list->visualRect(list->model()->index(r, 0));
            EXPECT_FALSE(card.intersects(button))
                << "row " << r << " bottom " << card.bottom() << " button " << button.top();
        }
    }
}
