// A month's products with their costs: the arithmetic, sorting and pages,
// the cost loads and totals, the three layouts, the order look-up and the
// export.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "navigator.h"
#include "screens/ventas/ventas_detalle_mes.h"
#include "screens/ventas/ventas_detalle_mes_tabla.h"
#include "services/excel_service.h"
#include "ventas_support.h"

namespace ventastest {
namespace {

using namespace VentasDetalle;

json link(double cantidad, json costo, const char* orden = "A-1") {
    return {{"cantidad", cantidad}, {"costo", std::move(costo)}, {"numeroOrden", orden}};
}
json lote(double unitario) { return {{"id", 1}, {"costo", unitario}}; }

TEST(VentasDetalleCostos, UnitCostOfARecordOrABareNumberAndTheItemCost) {
    struct Case {
        const char* name;
        json costos;
        double costo;
    } cases[] = {
        {"lote como registro", json::array({link(2, lote(10000))}), 20000},
        {"lote como número", json::array({link(3, 7000.5)}), 21001.5},
        {"mezcla", json::array({link(2, lote(10000)), link(1, 5000)}), 25000},
        {"cantidad 0 o costo 0 no cuentan", json::array({link(0, lote(10000)), link(2, lote(0)), link(4, nullptr)}), 0},
        {"sin número de orden cuenta", json::array({link(2, lote(1000), "")}), 2000},
        {"sin costos", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json item = {{"subtotal", 50000}};
        if (!c.costos.is_null()) item["costos"] = c.costos;
        EXPECT_DOUBLE_EQ(costoItem(item), c.costo);
    }
    EXPECT_DOUBLE_EQ(costoUnitario(link(1, 3000)), 3000);
    EXPECT_DOUBLE_EQ(costoUnitario(link(1, "3000")), 0);
}

TEST(VentasDetalleCostos, LotGroupsTakeTheWeightedMeanPerOrder) {
    const json item = {
        {"costos", json::array({link(2, lote(10000), "A-1"), link(1, 8000, "B-7"), link(3, 15000, "A-1"),
                                link(0, lote(99999), "A-1"), link(5, lote(0), "A-1"), link(4, lote(1000), "")})}};
    const std::vector<GrupoLote> grupos = gruposLotes(item);
    ASSERT_EQ(grupos.size(), 2u);
    EXPECT_EQ(grupos[0].orden, "A-1");
    EXPECT_DOUBLE_EQ(grupos[0].cantidad, 5);
    EXPECT_DOUBLE_EQ(grupos[0].costo, 13000);
    EXPECT_EQ(grupos[1].orden, "B-7");
    EXPECT_DOUBLE_EQ(grupos[1].costo, 8000);
    // Cost still counts the link without an order.
    EXPECT_DOUBLE_EQ(costoItem(item), 2 * 10000 + 8000 + 3 * 15000 + 4 * 1000);
    EXPECT_TRUE(gruposLotes(json{{"costos", json::array({link(1, lote(0))})}}).empty());
}

TEST(VentasDetalleOrden, SortsAndPagesOfTwelve) {
    const json items = json::array({
        {{"producto", "beta"}, {"cantidad", 2}, {"subtotal", 900}},
        {{"producto", "Zeta"}, {"cantidad", 5}, {"subtotal", 100}},
        {{"cantidad", 5}, {"subtotal", 500}},
        {{"producto", "Álamo"}, {"cantidad", 1}, {"subtotal", 700}},
        {{"producto", "Alfa"}, {"subtotal", 300}},
    });
    struct Case {
        const char* clave;
        std::vector<int> orden;
    } cases[] = {
        {"cantidad", {1, 2, 0, 3, 4}},  // ties keep their place; no quantity counts 0
        {"total", {0, 3, 2, 4, 1}},
        {"nombre", {4, 1, 0, 3, 2}},  // upper case, lower case, accents; no name last
        {"otra", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clave);
        EXPECT_EQ(ordenar(items, QString::fromUtf8(c.clave)), c.orden);
    }
    EXPECT_EQ(totalPaginas(0), 0);
    EXPECT_EQ(totalPaginas(12), 1);
    EXPECT_EQ(totalPaginas(13), 2);
    EXPECT_EQ(rangoPagina(13, 1, false), std::make_pair(12, 13));
    EXPECT_EQ(rangoPagina(30, 1, true), std::make_pair(0, 24));
    EXPECT_EQ(rangoPagina(30, 0, false), std::make_pair(0, 12));
    EXPECT_EQ(rangoPagina(0, 0, true), std::make_pair(0, 0));
    using B = VentasDetalleMesScreen::Banda;
    EXPECT_EQ(VentasDetalleMesScreen::bandaPara(700), B::Estrecha);
    EXPECT_EQ(VentasDetalleMesScreen::bandaPara(701), B::Media);
    EXPECT_EQ(VentasDetalleMesScreen::bandaPara(850), B::Media);
    EXPECT_EQ(VentasDetalleMesScreen::bandaPara(851), B::Ancha);
    EXPECT_EQ(VentasDetalleMesScreen::tituloMes(3, 2025), "Marzo 2025");
}

TEST(VentasDetalleTabla, ATextIsLaidOutAsALabelOfItsFontWouldBe) {
    struct Case {
        const char* texto;
        qreal size;
        int weight;
        bool ajustar;
    } cases[] = {
        {"Cantidad", 9.5, QFont::DemiBold, true},
        {"Subtotal costos³", 9.5, QFont::DemiBold, true},
        {"Ganancia aproximada del mes", 10, QFont::Normal, true},
        {"Crema Hidratante Facial de Noche con Ácido Hialurónico y Extracto de Rosa Mosqueta para piel seca", 10,
         QFont::Medium, true},
        {"Supercalifragilisticoespialidoso", 10, QFont::Medium, true},
        {"$1.050.000", 10, QFont::Bold, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        const QString texto = QString::fromUtf8(c.texto);
        QWidget fila;  // a label of a row, not a window
        QLabel label(texto, &fila);
        label.setFont(Theme::font(c.size, c.weight));
        label.setWordWrap(c.ajustar);
        QSizePolicy politica = label.sizePolicy();
        politica.setRetainSizeWhenHidden(true);  // measured without being shown
        label.setSizePolicy(politica);
        const QWidgetItem comoLabel(&label);
        std::unique_ptr<TextoTabla> pintado(TablaDetalleMes::texto(texto, c.size, c.weight, Theme::text(), c.ajustar));
        EXPECT_EQ(pintado->sizeHint(), comoLabel.sizeHint());
        EXPECT_EQ(pintado->minimumSize(), comoLabel.minimumSize());
        EXPECT_EQ(pintado->hasHeightForWidth(), comoLabel.hasHeightForWidth());
        if (!c.ajustar) continue;
        for (const int ancho : {40, 90, 160, 600}) {
            EXPECT_EQ(pintado->heightForWidth(ancho), comoLabel.heightForWidth(ancho)) << ancho;
        }
    }
}

class DetalleMesTest : public VentasTest {
protected:
    VentasDetalleMesScreen* openMes(ScreenLinks::VentasItems items, std::optional<int> page = std::nullopt) {
        return open(new VentasDetalleMesScreen(3, 2026, std::move(items), page));
    }
    static double esperado(int n) {  // the month of seedMes(n): each unit costs 4,000
        return 4000.0 * n * (n + 1) / 2;
    }
};

TEST_F(DetalleMesTest, TotalsWaitForTheCostsOfEveryItem) {
    auto items = seedMes(15);
    auto* s = new VentasDetalleMesScreen(3, 2026, items);
    // Before any load: the income covers the month, the costs are still to come.
    EXPECT_TRUE(s->cargandoCostos());
    EXPECT_EQ(s->textoTotalCostos(), "Calculando...");
    EXPECT_EQ(s->textoGananciaTotal(), "Calculando...");
    EXPECT_DOUBLE_EQ(s->ingresoTotal(), 10000.0 * 15 * 16 / 2);
    open(s);
    ASSERT_TRUE(waitFor([&] { return s->costosCompletos(); }));
    ASSERT_TRUE(waitFor([&] { return !s->cargandoCostos(); }));
    // Page 2 was never shown, yet its costs count.
    EXPECT_EQ(s->paginaActual(), 0);
    EXPECT_DOUBLE_EQ(s->totalCostos(), esperado(15));
    EXPECT_EQ(s->textoTotalCostos(), "$480.000");
    EXPECT_EQ(s->textoGananciaTotal(), "$720.000");
    // The page's products in one request, the rest of the month in another.
    EXPECT_EQ(costRequests(), 2u);
    // The costs stay in the shared maps: a new screen over them asks nothing.
    dev().clearRequests();
    auto* again = openMes(items, 1);
    EXPECT_EQ(again->paginaActual(), 1);
    ASSERT_TRUE(waitFor([&] { return !again->cargandoCostos(); }));
    EXPECT_EQ(costRequests(), 0u);
    EXPECT_DOUBLE_EQ(again->totalCostos(), esperado(15));
}

TEST_F(DetalleMesTest, APageShownDuringALoadGetsItsCostsFirst) {
    auto items = seedMes(36);
    // Wide: the page shown is one page (narrow shows every page so far).
    window->resize(1280, 720);
    auto* s = openMes(items);
    s->cambiarPagina(2);
    EXPECT_EQ(s->paginaActual(), 2);
    const std::vector<int> pagina = s->getItemsPaginados(false);
    ASSERT_EQ(pagina.size(), 12u);
    ASSERT_TRUE(waitFor([&] { return s->costosCompletos(); }));
    // The shown page's products were asked for before the second page's.
    const auto pedidoDe = [&](int item) {
        const std::string id = "item.id_in=" + std::to_string((*items)[item]["ids"][0].get<long long>()) + "&";
        const json pedidos = requestsTo("GET", "/item-costos");
        for (size_t n = 0; n < pedidos.size(); ++n)
            if ((pedidos[n]["query"].get<std::string>() + "&").find(id) != std::string::npos) return int(n);
        return -1;
    };
    const std::vector<int> segunda = [&] {
        s->cambiarPagina(1);
        std::vector<int> v = s->getItemsPaginados(false);
        s->cambiarPagina(2);
        return v;
    }();
    for (int i : pagina)
        for (int j : segunda) EXPECT_LE(pedidoDe(i), pedidoDe(j));
    ASSERT_TRUE(waitFor([&] { return s->costosCompletos(); }));
    EXPECT_DOUBLE_EQ(s->totalCostos(), esperado(36));
    // Out of range: nothing moves.
    s->cambiarPagina(3);
    s->cambiarPagina(-1);
    EXPECT_EQ(s->paginaActual(), 2);
}

TEST_F(DetalleMesTest, FailedOrUnusableCostLinksLeaveTheItemWithoutCosts) {
    auto items = seedMes(3);
    (*items)[1].erase("ids");
    dev().failPath("GET", "/item-costos", 500, 1);
    auto* s = openMes(items);
    ASSERT_TRUE(waitFor([&] { return s->costosCompletos() && !s->cargandoCostos(); }));
    EXPECT_EQ((*items)[0]["costos"], json::array());  // the failed request
    EXPECT_EQ((*items)[1]["costos"], json::array());  // no line ids
    EXPECT_EQ((*items)[2]["costos"], json::array());  // the same request
    EXPECT_EQ(costRequests(), 1u);
    // A later opening of the month over fresh items asks again.
    auto otros = seedMes(3);
    auto* t = openMes(otros);
    ASSERT_TRUE(waitFor([&] { return t->costosCompletos() && !t->cargandoCostos(); }));
    EXPECT_DOUBLE_EQ(costoItem((*otros)[2]), 4000);
}

TEST_F(DetalleMesTest, ExportWritesTheCostsOfPagesNeverShown) {
    auto items = seedMes(14);
    // One item's lot came as a bare number.
    (*items)[13]["costos"] = json::array({link(1, 2500, "B-2")});
    auto* s = openMes(items);
    await(s->exportToExcel());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(outcomeText(), "Archivo generado correctamente.");
    EXPECT_EQ(outcomePath(), "Guardado en: " + opened[0]);
    EXPECT_FALSE(s->exportando());
    const XlsxReader::Workbook book = XlsxReader::readFile(opened[0]);
    const XlsxReader::Sheet* sheet = book.sheet("Productos");
    ASSERT_NE(sheet, nullptr);
    ASSERT_GE(sheet->rows.size(), 15u);
    EXPECT_EQ(sheet->rows[0][3].text, "Total costos³");
    for (int r = 1; r <= 14; ++r) {
        const auto& row = sheet->rows[size_t(r)];
        const int k = row[0].text.mid(9).toInt();  // "Producto 07"
        const long long cantidad = 15 - k;
        SCOPED_TRACE(row[0].text.toStdString());
        EXPECT_EQ(row[2].text, QString::number(cantidad));
        const long long costo = k == 14 ? 2500 : cantidad * 4000;
        EXPECT_EQ(row[3].text, ExcelService::formatMoney(double(costo)));
        EXPECT_EQ(row[5].text, ExcelService::formatMoney(double(cantidad * 10000 - costo)));
    }
    EXPECT_EQ(sheet->rows[1][0].text, "Producto 01");  // in the screen's order
    if (auto* d = topDialog<ModalOverlay>(500)) d->finish();

    AppContext::instance().setKnownFolders(std::make_unique<testsupport::KnownFoldersAt>("/proc/no-such-dir"));
    await(s->exportToExcel());
    EXPECT_EQ(snack(), "Error al exportar el archivo");
    EXPECT_EQ(snackKind(), SnackKind::Error);
    EXPECT_FALSE(s->exportando());
    EXPECT_TRUE(s->exportButton()->isEnabled());
}

TEST_F(DetalleMesTest, MoneyFollowsHerCountry) {
    auto items = std::make_shared<json>(json::array());
    auto* s = openMes(items);
    struct Case {
        const char* pais;
        const char* texto;
    } cases[] = {{"CO", "$45.000"}, {"MX", "$45,000.50"}, {"PE", "S/. 45,000.50"}};
    for (const Case& c : cases) {
        await(PaisProvider::instance().setPais(QString::fromUtf8(c.pais), false));
        spin(5);
        EXPECT_EQ(s->pais(), c.pais);
        EXPECT_EQ(s->formatCurrency(c.pais == std::string("CO") ? 45000 : 45000.5), QString::fromUtf8(c.texto));
    }
    // An empty month: no pages, nothing to total.
    ASSERT_TRUE(waitFor([&] { return !s->cargandoCostos(); }));
    EXPECT_EQ(s->getTotalPages(), 0);
    EXPECT_EQ(s->textoTotalCostos(), "--");
    EXPECT_EQ(s->textoGananciaTotal(), "--");
}

TEST_F(DetalleMesTest, ThreeLayoutsByWidth) {
    auto items = seedMes(13);
    auto* s = openMes(items);
    ASSERT_TRUE(waitFor([&] { return s->costosCompletos() && !s->cargandoCostos(); }));

    window->resize(700, 700);
    spin(20);
    EXPECT_EQ(s->banda(), VentasDetalleMesScreen::Banda::Estrecha);
    EXPECT_FALSE(s->sortButton()->isVisible());
    ASSERT_NE(s->totalsCard(), nullptr);
    EXPECT_FALSE(s->bottomFootnote()->isVisible());
    EXPECT_EQ(s->getItemsPaginados(true).size(), 12u);
    // Scrolled to the very end: the next twelve join the shown ones.
    QScrollBar* bar = s->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(s->paginaActual(), 1);
    EXPECT_EQ(s->getItemsPaginados(true).size(), 13u);
    s->cargarSiguientePagina();  // the last page: nothing more
    EXPECT_EQ(s->paginaActual(), 1);

    window->resize(820, 700);  // the window is never narrower than 800
    spin(20);
    EXPECT_EQ(s->banda(), VentasDetalleMesScreen::Banda::Media);
    EXPECT_TRUE(s->sortButton()->isVisible());
    ASSERT_NE(s->totalsCard(), nullptr);  // the totals show at this width too
    EXPECT_TRUE(s->totalsCard()->isVisibleTo(window.get()));
    EXPECT_FALSE(s->bottomFootnote()->isVisible());  // the notes close the list instead
    EXPECT_EQ(s->paginaTexto(), "Página 2 de 2");

    // The smallest window: the list has the room for two products at once.
    s->cambiarPagina(0);
    window->resize(800, 600);
    QWidget* viewport = s->scrollArea()->viewport();
    int whole = 0;
    std::string seen;
    const auto contar = [&] {
        whole = 0;
        seen.clear();
        for (auto* nombre : s->scrollArea()->widget()->findChildren<QLabel*>(QStringLiteral("nombreProducto"))) {
            const QWidget* card = nombre->parentWidget();
            const QRect at(card->mapTo(viewport, QPoint()), card->size());
            if (viewport->rect().contains(at)) ++whole;
            seen += " " + std::to_string(at.y()) + "+" + std::to_string(at.height());
        }
        return whole >= 2;
    };
    // The band's layout settles over a few passes of the event loop.
    EXPECT_TRUE(waitFor(contar)) << "viewport " << viewport->height() << ", cards at" << seen;
    s->cambiarPagina(1);
    window->resize(820, 700);
    spin(20);
    EXPECT_TRUE(s->prevButton()->isEnabled());
    EXPECT_FALSE(s->nextButton()->isEnabled());
    EXPECT_FALSE(s->textosVisibles().contains("Totales"));

    window->resize(851, 700);
    spin(20);
    EXPECT_EQ(s->banda(), VentasDetalleMesScreen::Banda::Ancha);
    EXPECT_TRUE(s->textosVisibles().contains("Totales"));  // the last page closes with the totals
    s->cambiarPagina(0);
    EXPECT_FALSE(s->textosVisibles().contains("Totales"));
    EXPECT_TRUE(s->textosVisibles().contains("A-1"));

    // Sorting keeps the page.
    s->cambiarPagina(1);
    s->setOrdenarPor(QStringLiteral("nombre"));
    EXPECT_EQ(s->paginaActual(), 1);
    EXPECT_EQ((*items)[s->getItemsPaginados(false)[0]]["producto"], "Producto 13");
}

// At her size the product count has three digits: the wide layout's round
// badge grows so the number stays clear of its rounded ends.
TEST_F(DetalleMesTest, TheWideCountBadgeHoldsAThreeDigitCount) {
    auto items = std::make_shared<json>(json::array());
    for (int k = 1; k <= 964; ++k)
        items->push_back({{"idProducto", k},
                          {"producto", "Producto " + std::to_string(k)},
                          {"precio", 1000},
                          {"descuento", 0},
                          {"cantidad", 1},
                          {"subtotal", 1000},
                          {"clientes", json::array()},
                          {"ids", json::array()}});
    window->resize(1600, 1000);
    auto* s = openMes(items);
    spin(20);
    ASSERT_EQ(s->banda(), VentasDetalleMesScreen::Banda::Ancha);
    auto* pill = s->findChild<QLabel*>(QStringLiteral("totalProductosPill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), "964");
    const int texto = pill->fontMetrics().horizontalAdvance(pill->text());
    EXPECT_GE(pill->width() - texto, 14) << pill->width() << " " << texto;
}

TEST_F(DetalleMesTest, TheWideTableFillsItsRowsInPlaceAsTheCostsCome) {
    auto items = seedMes(13);  // a second page keeps the totals waiting
    (*items)[0].erase("ids");  // a product with nothing to link
    auto* s = new VentasDetalleMesScreen(3, 2026, items);
    // The table as it stands once the page's costs are in (the rest of the month still loading).
    QStringList textos;
    QStringList ordenes;  // in Tab order
    QObject::connect(s, &VentasDetalleMesScreen::stateChanged, s, [&] {
        if (!textos.isEmpty() || s->cargandoCostos() || s->banda() != VentasDetalleMesScreen::Banda::Ancha) return;
        textos = s->textosVisibles();
        for (QWidget* w = s->scrollArea()->nextInFocusChain(); w != s->scrollArea(); w = w->nextInFocusChain())
            if (w->objectName().startsWith("orden_") && w->isVisible()) ordenes << w->objectName();
    });
    nav->push(s);
    EXPECT_EQ(s->textosVisibles().count("Validando costos"), 12);
    ASSERT_TRUE(waitFor([&] { return !textos.isEmpty(); }));

    // Each row's texts in its columns: name, price, lots (the order is a
    // button), units, cost, income, profit.
    EXPECT_FALSE(textos.contains("Validando costos"));
    auto desde = [&](const QString& primero, int n) {
        const qsizetype at = textos.indexOf(primero);
        return at < 0 ? QStringList() : textos.mid(at, n);
    };
    EXPECT_EQ(desde("Producto 01", 7),
              QStringList({"Producto 01", "$10.000", "Sin costos registrados", "13", "$0", "$130.000", "--"}));
    EXPECT_EQ(desde("Producto 02", 11), QStringList({"Producto 02", "$10.000", "Orden", "Costo", "Cantidad", "$4.000",
                                                     "12", "12", "$48.000", "$120.000", "$72.000"}));
    EXPECT_EQ(desde("Producto 12", 11), QStringList({"Producto 12", "$10.000", "Orden", "Costo", "Cantidad", "$4.000",
                                                     "2", "2", "$8.000", "$20.000", "$12.000"}));
    QStringList esperadas;
    for (int i = 1; i < 12; ++i) esperadas << QStringLiteral("orden_%1_1").arg(i);
    EXPECT_EQ(ordenes, esperadas);

    // An order of the table opens with Enter.
    ASSERT_TRUE(waitFor([&] { return s->costosCompletos() && !s->cargandoCostos(); }));
    const int depth = nav->depth();
    auto* orden = s->findChild<QPushButton*>("orden_2_1");
    ASSERT_NE(orden, nullptr);
    orden->setFocus();
    QTest::keyClick(orden, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav->depth() == depth + 1; }));
    EXPECT_EQ(nav->currentScreen()->objectName(), "OrdenDetalleScreen");
}

TEST_F(DetalleMesTest, AnOrderNumberOpensItsOrderAndBackOpensTheMonths) {
    auto items = seedMes(2);
    (*items)[1]["costos"] = json::array({link(1, 2500, "NO-EXISTE")});
    auto* s = openMes(items);
    window->resize(800, 700);
    ASSERT_TRUE(waitFor([&] { return s->costosCompletos() && !s->cargandoCostos(); }));
    const int depth = nav->depth();

    // A look-up that finds nothing, or fails, says so and stays.
    struct Falla {
        bool servidorCaido;
        const char* aviso;
    };
    for (const Falla& f : {Falla{false, "No existe una orden con ese número para tu cuenta."},
                           Falla{true, "No se pudo consultar la orden. Intenta de nuevo."}}) {
        SCOPED_TRACE(f.aviso);
        if (f.servidorCaido) dev().failPath("GET", "/ordens", 500, 1);
        await(s->buscarOrden(f.servidorCaido ? QStringLiteral("A-1") : QStringLiteral("NO-EXISTE")));
        EXPECT_EQ(nav->currentScreen(), s);
        EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);
        EXPECT_EQ(snack(), QString::fromUtf8(f.aviso));
    }

    // The keyboard alone: Tab to the first card's cost row, Space opens it, Tab to the order, Enter.
    s->scrollArea()->setFocus();
    QWidget* expandir = nullptr;
    for (int i = 0; i < 20 && !expandir; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        if (f && f->objectName().startsWith("expandir_")) expandir = f;
    }
    ASSERT_NE(expandir, nullptr);
    QTest::keyClick(expandir, Qt::Key_Space);
    spin(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* orden = QApplication::focusWidget();
    ASSERT_NE(orden, nullptr);
    ASSERT_TRUE(orden->objectName().startsWith("orden_")) << orden->objectName().toStdString();
    EXPECT_EQ(static_cast<QPushButton*>(orden)->text(), "A-1");
    QTest::keyClick(orden, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav->depth() == depth + 1; }));
    EXPECT_EQ(nav->currentScreen()->objectName(), "OrdenDetalleScreen");
    nav->pop();
    spin(5);

    ASSERT_EQ(nav->currentScreen(), s);
    s->handleBack();
    EXPECT_EQ(nav->depth(), depth + 1);  // pushed on top; the detail stays below
    EXPECT_NE(nav->currentScreen(), s);
}

}  // namespace
}  // namespace ventastest
