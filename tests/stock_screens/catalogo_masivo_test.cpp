/*
 * Builds workbooks in memory, parses them with parsePlantillaCatalogoCargaMasiva and hands the
 * result to catalogo_masivo::importar, then reads orders, lots and products back from the
 * development server to see what was written. Products have to be seeded before the import,
 * because rows are matched to them by code. The template rows and the parser's handling of broken
 * files are checked on their own, with no import. One test routes requests through a proxy that
 * drops an answer, and it puts the shared Settings back when it ends.
 */
#include "services/catalogo_masivo.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "services/excel_service.h"
#include "services/http/http_client.h"
#include "services/producto_service.h"
#include "stock_screens_support.h"
#include "support/dropping_proxy.h"
#include "support/test_env.h"

using namespace stockscreens;

namespace {

class CatalogoMasivoTest : public StockScreensTest {
protected:
    // A categoria of 0 and an empty precio leave their keys out of the record, so the server gets
    // a product without them rather than with a zero.
    long long seedProducto(const std::string& nombre, long long codigo, std::optional<double> precio,
                           long long categoria = 0) {
        json p = {{"nombre", nombre}, {"codigo", codigo}, {"disponible", true}};
        if (categoria) p["categoria"] = categoria;
        if (precio) p["precio"] = *precio;
        return seedId("productos", p);
    }
    static QByteArray libro(const std::vector<std::vector<QString>>& filas) {
        // The heading takes row 1 of the sheet, so filas[0] is row 2. Messages such as "Fila 4"
        // count this way: that one points at filas[2].
        std::vector<std::vector<QString>> rows = {{QStringLiteral("Código"), QStringLiteral("Nombre"),
                                                   QStringLiteral("Precio normal"), QStringLiteral("Cantidad"),
                                                   QStringLiteral("Número de orden")}};
        rows.insert(rows.end(), filas.begin(), filas.end());
        return ExcelService::encodeWorkbook(QStringLiteral("Sheet1"), rows);
    }
};

TEST_F(CatalogoMasivoTest, TemplateListsTheCountrysProductsOutsideShipping) {
    std::vector<Producto> productos(4);
    productos[0].id = 1, productos[0].codigo = 11, productos[0].nombre = QStringLiteral("b"), productos[0].mxn = 120;
    productos[1].id = 2, productos[1].codigo = 12, productos[1].nombre = QStringLiteral("a"), productos[1].mxn = 0;
    productos[2].id = 3, productos[2].codigo = 13, productos[2].nombre = QStringLiteral("Envío"), productos[2].mxn = 9,
    productos[2].categoriaId = 38;
    productos[3].id = 4, productos[3].codigo = 14, productos[3].nombre = QStringLiteral("A"), productos[3].precio = 5;
    const auto mx = catalogo_masivo::filasPlantilla(productos, QStringLiteral("mx"));
    // Code 11 alone passes for Mexico: 12 has an mxn of 0, 14 has a precio but no mxn, and 13 is
    // in category 38, which is left out even with an mxn of 9.
    ASSERT_EQ(mx.size(), 1u);
    EXPECT_EQ(mx[0].codigo, 11);
    EXPECT_EQ(mx[0].precioRef, 120);
    const auto co = catalogo_masivo::filasPlantilla(productos, QStringLiteral("CO"));
    ASSERT_EQ(co.size(), 3u);  // by character code: "A" < "a" < "b"
    EXPECT_EQ(co[0].codigo, 14);
    EXPECT_EQ(co[1].codigo, 12);
    EXPECT_FALSE(co[1].precioRef.has_value());
}

TEST_F(CatalogoMasivoTest, ImportAppliesGoodRowsAndReportsTheRest) {
    const long long rostro = seedId("categorias", {{"nombre", "Rostro"}});
    seedFila(4, seedProducto("Base", 1004, 30000, rostro));  // already in stock
    const long long rubor = seedProducto("Rubor", 1002, 20000, rostro);
    seedProducto("Sombra", 1003, 15000, rostro);
    // These become sheet rows 2 to 7. Row 2 updates the stocked product; rows 3 and 6 repeat code
    // 1002 and count as one new product; row 4 fails while applying and row 5 while reading; row 7
    // has no units, so it is in none of the three counts.
    const QByteArray bytes = libro({
        {QStringLiteral("1004"), QStringLiteral("Base"), QString(), QStringLiteral("5"), QString()},
        {QStringLiteral("1002"), QStringLiteral("Rubor"), QString(), QStringLiteral("2"), QStringLiteral("N-1")},
        {QStringLiteral("9999"), QStringLiteral("No existe"), QString(), QStringLiteral("1"), QString()},
        {QStringLiteral("abc"), QStringLiteral("Malo"), QString(), QStringLiteral("1"), QString()},
        {QStringLiteral("1002"), QStringLiteral("Rubor"), QString(), QStringLiteral("3"), QStringLiteral("N-1")},
        {QStringLiteral("1003"), QStringLiteral("Sombra"), QStringLiteral("17000"), QStringLiteral("0"), QString()},
    });
    const CatalogoMasivoParseResult leido = parsePlantillaCatalogoCargaMasiva(bytes);
    const auto r = await(catalogo_masivo::importar(leido, QStringLiteral("CO")));
    const QString texto = r.texto();
    EXPECT_TRUE(texto.startsWith(QStringLiteral("Actualizados: 1\nNuevos en catálogo: 1\nSin cambios: 0")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("--- Errores de lectura ---")));
    EXPECT_TRUE(texto.contains(
        QStringLiteral("--- Errores al aplicar ---\nFila 4: código 9999 no corresponde a un producto activo.")))
        << texto.toStdString();

    // The later row of a code wins; both rows of "N-1" share one created order.
    const auto n1 = ordenesLlamadas(QStringLiteral("N-1"));
    ASSERT_EQ(n1.size(), 1u);
    const auto lotesN1 = lotesDeOrden(n1[0].id);
    ASSERT_EQ(lotesN1.size(), 1u);
    EXPECT_EQ(lotesN1[0].cantidad, 3);
    EXPECT_EQ(lotesN1[0].costo, 14000);  // 20000 less 30 %
    // A row with a blank order number goes to an order called "Default". Its lot gets the 5 units
    // of row 2; the 4 units seeded before are not in it.
    const auto defaults = ordenesLlamadas(QStringLiteral("Default"));
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(lotesDeOrden(defaults[0].id).at(0).cantidad, 5);
    // A quantity of 0 with a price only writes the price.
    const auto sombra = await(ProductoService().getAllProductosDisponibles(token, QStringLiteral("CO")));
    for (const Producto& p : sombra) {
        if (p.codigo == 1003) {
            EXPECT_EQ(p.precio, 17000);
        }
    }
    (void)rubor;
}

TEST_F(CatalogoMasivoTest, TwelveRowsOfOneNewOrderCreateItOnce) {
    std::vector<std::vector<QString>> filas;
    for (int i = 0; i < 12; ++i) {
        seedProducto("P" + std::to_string(i), 2000 + i, 1000);
        // The padded number has to end up as the same order as "N-7", the name looked up below.
        filas.push_back(
            {QString::number(2000 + i), QStringLiteral("P"), QString(), QStringLiteral("1"), QStringLiteral(" N-7 ")});
    }
    const auto r =
        await(catalogo_masivo::importar(parsePlantillaCatalogoCargaMasiva(libro(filas)), QStringLiteral("CO")));
    EXPECT_EQ(r.nuevos, 12);
    EXPECT_TRUE(r.erroresAplicar.empty());
    EXPECT_EQ(ordenesLlamadas(QStringLiteral("N-7")).size(), 1u);
    // Every add answered: nothing of them is kept on her machine.
    EXPECT_FALSE(AppContext::instance().preferences().contains("altas_sin_respuesta"));
}

// A bulk add whose answer was lost and that the server stored, then a bulk
// add of other units of that product: nothing of the new units goes out and
// the row says why; her add of the lost units finishes only their lot.
TEST_F(CatalogoMasivoTest, AnAddOfOtherUnitsSettlesALostAddOfTheProductFirst) {
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    const long long base = seedProducto("Base", 1004, 30000);
    const auto importar = [&](const char* cantidad) {
        const QByteArray bytes = libro(
            {{QStringLiteral("1004"), QStringLiteral("Base"), QString(), QString::fromLatin1(cantidad), QString()}});
        return await(catalogo_masivo::importar(parsePlantillaCatalogoCargaMasiva(bytes), QStringLiteral("CO")));
    };
    const auto filaDeBase = [&] {
        return await(InventarioService().getProductoInventarioById(token, ana.consultoraId, base));
    };

    // The two faults work together. The server stores the POST but its answer is lost, and the
    // next GET of /inventarios fails once, so the import cannot find out that the row exists.
    // Arming the GET from inside the POST's hook leaves earlier reads working.
    proxy.dropAnswerTo("POST", "/inventarios");
    dev().server().beforeNext("POST", "/inventarios", [this] { dev().failPath("GET", "/inventarios", 500, 1); });
    const auto perdida = importar("4");
    ASSERT_EQ(perdida.erroresAplicar.size(), 1u);
    ASSERT_TRUE(filaDeBase());
    EXPECT_EQ(filaDeBase()->cantidad, 4);

    const auto otras = importar("5");
    ASSERT_EQ(otras.erroresAplicar.size(), 1u);
    EXPECT_TRUE(otras.erroresAplicar[0].startsWith(
        QStringLiteral("Fila 2: Tu entrada anterior de 4 unidades de este producto quedó guardada")))
        << otras.erroresAplicar[0].toStdString();
    EXPECT_EQ(filaDeBase()->cantidad, 4);
    EXPECT_TRUE(lotes(*filaDeBase()->id).empty());

    // The same quantity as the lost add is taken as its repetition: the stock stays at 4 instead
    // of growing to 8, and the missing lot of 4 is created.
    const auto reintento = importar("4");
    EXPECT_TRUE(reintento.erroresAplicar.empty());
    EXPECT_EQ(filaDeBase()->cantidad, 4);
    const auto enLotes = lotes(*filaDeBase()->id);
    ASSERT_EQ(enLotes.size(), 1u);
    EXPECT_EQ(enLotes.begin()->second, 4);
    // Connections kept alive to the proxy are dropped before the shared Settings point at the
    // development server again, so later tests start without them.
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

// A stock backend refuses a consultant's write to the shared catalogue: each
// row's price that could not be written is reported, in Spanish.
TEST_F(CatalogoMasivoTest, ARefusedPriceIsReportedPerRow) {
    seedProducto("Sombra", 1003, 15000);
    seedProducto("Rubor", 1002, 20000);
    // No count is passed, so the refusal lasts for the PUTs of both rows; a one-time failure would
    // let the second price through.
    dev().failPath("PUT", "/productos/*", 403);
    const QByteArray bytes = libro({
        {QStringLiteral("1003"), QStringLiteral("Sombra"), QStringLiteral("17000"), QStringLiteral("0"), QString()},
        {QStringLiteral("1002"), QStringLiteral("Rubor"), QStringLiteral("21000"), QStringLiteral("2"), QString()},
    });
    const auto r = await(catalogo_masivo::importar(parsePlantillaCatalogoCargaMasiva(bytes), QStringLiteral("CO")));
    ASSERT_EQ(r.erroresAplicar.size(), 2u) << r.texto().toStdString();
    const QString negado =
        QStringLiteral("precio no actualizado: el servidor no permite a tu cuenta cambiar precios del catálogo");
    QStringList errores;
    for (const QString& e : r.erroresAplicar) errores << e;
    errores.sort();
    // Row 3 also carries 2 units. Its stock is written although the price is refused, and the
    // message says both; row 2 has 0 units and reports the price alone.
    EXPECT_EQ(errores,
              (QStringList{QStringLiteral("Fila 2: ") + negado, QStringLiteral("Fila 3: Inventario ok; ") + negado}));
}

TEST_F(CatalogoMasivoTest, MalformedFilesBecomeReadingErrors) {
    // The second sample begins with the signature of a zip archive, so a check of the first bytes
    // is not enough to reject it. The last sample is empty.
    for (const QByteArray& bytes : {QByteArray("not a zip"), QByteArray("PK\x03\x04garbage", 11), QByteArray()}) {
        const CatalogoMasivoParseResult leido = parsePlantillaCatalogoCargaMasiva(bytes);
        EXPECT_TRUE(leido.entries.empty());
        EXPECT_FALSE(leido.errors.empty());
    }
}

}  // namespace
