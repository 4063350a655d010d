/*
 * Drives the bulk-catalogue template reader with workbooks built in memory. Each test fills
 * SheetSpec objects with cells, parse() turns them into file bytes and hands them to
 * parsePlantillaCatalogoCargaMasiva, and the assertions look at the entries and error texts that
 * come back. Cells are placed by a row counted from 1 and a column counted from 0, so row 2 of a
 * sheet shows up as "Fila 2" in an error and as fila in an entry. The reader reports trouble as
 * texts in its result, and the tests compare those texts word for word.
 */
#include <gtest/gtest.h>

#include "services/plantilla_catalogo_service.h"
#include "xlsx_fixture.h"

using namespace xlsxfixture;

namespace {

// The order fixes the column indexes used by tests that push single cells: code 0, name 1, price
// 2, quantity 3, order number 4.
const std::vector<std::string> kHeaders = {"Código", "Nombre", "Precio normal", "Cantidad", "Número de orden"};

// Sheets go into the workbook in the order given, which matters when the reader has to choose one.
CatalogoMasivoParseResult parse(const std::vector<SheetSpec>& sheets) {
    return parsePlantillaCatalogoCargaMasiva(build(sheets));
}

// Returns a copy, so it can be called on the temporary that parse() gives back.
std::vector<QString> errorsOf(const CatalogoMasivoParseResult& r) { return r.errors; }

}  // namespace

TEST(PlantillaCatalogo, HeaderIsSearchedInTheFirstThirtyRows) {
    SheetSpec s{"Sheet1", {}};
    textRow(s, 1, {"Carga masiva de catálogo"});
    // The header differs from kHeaders in case, padding, accents and wording, and its five columns
    // are still recognised.
    textRow(s, 12, {"  CÓDIGO ", "Nombre", "Precio", "CANTIDAD", "N° de la orden de compra"});
    textRow(s, 13, {"1234", "Crema", "", "2", " 55 "});
    const auto found = parse({s});
    ASSERT_TRUE(found.errors.empty()) << found.errors.front().toStdString();
    ASSERT_EQ(found.entries.size(), 1u);
    const auto& e = found.entries[0];
    EXPECT_EQ(e.codigo, 1234);
    EXPECT_EQ(e.cantidad, 2);
    // The padding around " 55 " is gone, and the order number stays text.
    EXPECT_EQ(e.numeroOrden, "55");
    EXPECT_EQ(e.fila, 13);
    // An empty price under a price column is told apart from a missing column: there is no value,
    // but precioVacio is set.
    EXPECT_FALSE(e.precio);
    EXPECT_TRUE(e.precioVacio);

    SheetSpec late{"Sheet1", {}};
    textRow(late, 1, {"Título"});
    // Row 31 is the first one past the search limit, so a well-formed header followed by a good
    // data row still counts as no header.
    textRow(late, 31, kHeaders);
    textRow(late, 32, {"1", "x", "", "1"});
    EXPECT_EQ(errorsOf(parse({late})),
              std::vector<QString>{"No se encontró la fila de encabezados. Debe incluir: Código, Nombre, Cantidad, "
                                   "Número de orden (columna de precio opcional)."});
}

TEST(PlantillaCatalogo, QuantityAndPriceForms) {
    struct Case {
        Value cantidad;
        Value precio;
        std::optional<qint64> expectedCantidad;  // nullopt: the row is refused
        std::optional<double> expectedPrecio;
        QString error;
    };
    // Text quantities take a comma or a dot as the decimal mark and are rounded: "3,6" gives 4. A
    // dot does not group thousands, so "1.000" is 1 and the price "45.000" is 45, while the number
    // cell 45000.0 keeps its full value.
    const Case cases[] = {
        {std::string("3,6"), Blank{}, 4, std::nullopt, ""},
        {std::string("2.0"), Blank{}, 2, std::nullopt, ""},
        {std::string("1.000"), Blank{}, 1, std::nullopt, ""},
        {3.6, Blank{}, 4, std::nullopt, ""},  // a number cell
        {5.0, std::string("45.000"), 5, 45.0, ""},
        {std::string("1"), std::string("45,5"), 1, 45.5, ""},
        {std::string("1"), 45000.0, 1, 45000.0, ""},
        {std::string("dos"), Blank{}, std::nullopt, std::nullopt, "Fila 2: cantidad inválida (“dos”)."},
        {std::string("-1"), Blank{}, std::nullopt, std::nullopt, "Fila 2: la cantidad no puede ser negativa."},
        {std::string("1"), std::string("caro"), std::nullopt, std::nullopt, "Fila 2: precio inválido (“caro”)."},
    };
    for (const Case& c : cases) {
        SheetSpec s{"Sheet1", {}};
        textRow(s, 1, {"Código", "Nombre", "Precio MXN", "Cantidad", "Orden"});
        // The cells are pushed one by one because textRow writes text, and these cases also need
        // number and blank cells.
        s.cells.push_back({2, 0, std::string("77")});
        s.cells.push_back({2, 2, c.precio});
        s.cells.push_back({2, 3, c.cantidad});
        const auto r = parse({s});
        if (c.expectedCantidad) {
            ASSERT_EQ(r.entries.size(), 1u) << (r.errors.empty() ? "" : r.errors[0].toStdString());
            EXPECT_EQ(r.entries[0].cantidad, *c.expectedCantidad);
            // Both sides are optional, so a case with nullopt also demands that no price was read.
            EXPECT_EQ(r.entries[0].precio, c.expectedPrecio);
        } else {
            EXPECT_TRUE(r.entries.empty());
            // The whole list is compared: a refused row leaves exactly one error.
            EXPECT_EQ(r.errors, std::vector<QString>{c.error});
        }
    }
}

TEST(PlantillaCatalogo, PriceColumnChoice) {
    struct Case {
        std::vector<std::string> headers;
        int priceColumn;  // -1: no price column
    };
    // A header with the currency wins over a plain "Precio", whether it stands after it (column 5)
    // or before it (column 2), and "PEN" alone is enough. "Precio de lista" is taken when there is
    // nothing better.
    const Case cases[] = {
        {{"Código", "Nombre", "Precio", "Cantidad", "Orden", "Precio PEN"}, 5},
        {{"Código", "Nombre", "Precio PEN", "Cantidad", "Orden", "Precio"}, 2},
        {{"Código", "Nombre", "PEN", "Cantidad", "Orden", "Precio lista"}, 2},
        {{"Código", "Nombre", "Cantidad", "Orden", "Precio de lista"}, 4},
        {{"Código", "Nombre", "Cantidad", "Orden"}, -1},
    };
    for (const Case& c : cases) {
        SheetSpec s{"Sheet1", {}};
        textRow(s, 1, c.headers);
        // Code 5, quantity 0; the price (when any column is one) is that column's index.
        for (size_t i = 0; i < c.headers.size(); ++i) {
            const std::string& h = c.headers[i];
            if (h == "Código")
                s.cells.push_back({2, int(i), std::string("5")});
            else if (h == "Cantidad")
                s.cells.push_back({2, int(i), std::string("0")});
            else if (h != "Nombre" && h != "Orden")
                s.cells.push_back({2, int(i), double(i)});
        }
        const auto r = parse({s});
        if (c.priceColumn < 0) {
            // Without a price column a zero quantity is nothing to import.
            EXPECT_EQ(r.errors, std::vector<QString>{"No hay filas de datos para importar."});
            continue;
        }
        ASSERT_EQ(r.entries.size(), 1u) << c.headers[size_t(c.priceColumn)];
        EXPECT_EQ(r.entries[0].precio, double(c.priceColumn)) << c.headers[size_t(c.priceColumn)];
    }
}

TEST(PlantillaCatalogo, SheetChoice) {
    // This sheet has no header, so choosing it by mistake would give no entries, and at(0) would
    // throw.
    SheetSpec otra{"Otra", {}};
    textRow(otra, 1, {"nada"});
    SheetSpec sheet1{"Sheet1", {}};
    textRow(sheet1, 1, kHeaders);
    textRow(sheet1, 2, {"1", "", "", "1"});
    SheetSpec plantilla{"Plantilla", {}};
    textRow(plantilla, 1, kHeaders);
    textRow(plantilla, 2, {"2", "", "", "1"});

    // "Plantilla" wins even in last place, and the codes 1 and 2 tell which sheet was read.
    EXPECT_EQ(parse({otra, sheet1, plantilla}).entries.at(0).codigo, 2);
    EXPECT_EQ(parse({otra, sheet1}).entries.at(0).codigo, 1);
    // With neither known name present, the first sheet is read.
    SheetSpec primera = sheet1;
    primera.name = "Primera";
    EXPECT_EQ(parse({primera, otra}).entries.at(0).codigo, 1);
}

TEST(PlantillaCatalogo, RowRulesAndFileLevelErrors) {
    SheetSpec s{"Sheet1", {}};
    textRow(s, 1, kHeaders);
    textRow(s, 2, {"", "Sin código", "900", "", "17"});  // code and quantity empty: passed over
    textRow(s, 3, {"abc", "", "", "1"});
    // The stored result 2 would have been a valid code, so the error expected for row 4 shows that
    // the text "=1+1" was used.
    s.cells.push_back({4, 0, Formula{"=1+1", 2}});  // a formula is its text, not its value
    s.cells.push_back({4, 3, std::string("1")});
    textRow(s, 6, {"10", "", "", "0"});  // zero with a price column: accepted, price empty
    const auto r = parse({s});
    // Bad rows do not stop the reading: both errors are collected and the good row after them
    // still gives its entry.
    EXPECT_EQ(r.errors, (std::vector<QString>{"Fila 3: código inválido o vacío.", "Fila 4: código inválido o vacío."}));
    ASSERT_EQ(r.entries.size(), 1u);
    // Row 5 was left out, so fila has to be the row of the sheet and not a count of the data rows.
    EXPECT_EQ(r.entries[0].fila, 6);
    EXPECT_EQ(r.entries[0].cantidad, 0);
    EXPECT_TRUE(r.entries[0].precioVacio);
    EXPECT_FALSE(r.entries[0].numeroOrden);

    // Bytes that are no workbook come back as a single error in the result, not as an exception.
    EXPECT_EQ(parsePlantillaCatalogoCargaMasiva("basura").errors.size(), 1u);
    EXPECT_TRUE(parsePlantillaCatalogoCargaMasiva("basura").errors[0].startsWith("No se pudo leer el archivo Excel: "));
    // A sheet with no cells and a sheet with just a header have different messages.
    EXPECT_EQ(parse({SheetSpec{"Sheet1", {}}}).errors, std::vector<QString>{"La hoja está vacía."});
    SheetSpec onlyHeader{"Sheet1", {}};
    textRow(onlyHeader, 1, kHeaders);
    EXPECT_EQ(parse({onlyHeader}).errors, std::vector<QString>{"No hay filas de datos para importar."});
}

TEST(PlantillaCatalogo, CellAndHeaderText) {
    using plantilla_catalogo::_cellPlain;
    // One cell is reused throughout. The type decides which field is read, so values left from
    // earlier steps have no effect.
    XlsxReader::Cell c;
    EXPECT_EQ(_cellPlain(nullptr), "");
    c.type = XlsxReader::CellType::Real;
    // A whole number is written without a decimal part, and 0.1 in its short form.
    c.real = 45000.0;
    EXPECT_EQ(_cellPlain(&c), "45000");
    c.real = 0.1;
    EXPECT_EQ(_cellPlain(&c), "0.1");
    c.type = XlsxReader::CellType::Bool;
    c.boolean = true;
    EXPECT_EQ(_cellPlain(&c), "true");
    c.type = XlsxReader::CellType::Text;
    // Header matching works on trimmed, lower-case text without accents.
    c.text = "  Número de ÓRDEN ";
    EXPECT_EQ(plantilla_catalogo::_normHeaderCell(&c), "numero de orden");
    // The country code is accepted in lower case too.
    EXPECT_EQ(plantilla_catalogo::precioHeader("mx"), "Precio MXN");
    EXPECT_EQ(plantilla_catalogo::precioHeader("CO"), "Precio normal");
}

// A quantity from 0 to a million and a price above 0 and below a thousand
// million: anything else is a reading error of its row, never an entry whose
// arithmetic leaves the range of a whole number.
TEST(PlantillaCatalogo, QuantitiesAndPricesOutsideTheirBoundsAreRowErrors) {
    const QString tooMany = "Fila 2: la cantidad no puede ser mayor que 1.000.000.";
    // The message quotes the price as it was written in the cell, "1e308" for example.
    const auto outOfRange = [](const char* text) {
        return QString("Fila 2: precio fuera de rango (“%1”): debe ser mayor que 0 y menor que 1.000.000.000.")
            .arg(text);
    };
    struct Case {
        Value cantidad;
        Value precio;
        QString error;  // empty: accepted
    };
    // The first case is the largest signed 64-bit number and the second does not fit in 64 bits;
    // both must give the ordinary error and not wrap round. The quantity limit is inclusive
    // (1000000 passes, 1000001 fails), while both price limits are exclusive (0 and 1000000000
    // fail).
    const Case cases[] = {
        {std::string("9223372036854775807"), Blank{}, tooMany},
        {std::string("99999999999999999999"), Blank{}, tooMany},
        {std::string("1e300"), Blank{}, tooMany},
        {1e300, Blank{}, tooMany},
        {std::string("1000001"), Blank{}, tooMany},
        {std::string("1000000"), Blank{}, ""},
        {std::string("0"), std::string("0.01"), ""},
        {std::string("1"), std::string("999999999"), ""},
        {std::string("1"), std::string("-5"), outOfRange("-5")},
        {std::string("1"), std::string("0"), outOfRange("0")},
        {std::string("1"), std::string("1e308"), outOfRange("1e308")},
        {std::string("1"), std::string("1000000000"), outOfRange("1000000000")},
    };
    for (const Case& c : cases) {
        SheetSpec s{"Sheet1", {}};
        textRow(s, 1, kHeaders);
        s.cells.push_back({2, 0, std::string("77")});
        s.cells.push_back({2, 2, c.precio});
        s.cells.push_back({2, 3, c.cantidad});
        const auto r = parse({s});
        if (c.error.isEmpty()) {
            EXPECT_EQ(r.entries.size(), 1u) << (r.errors.empty() ? "" : r.errors[0].toStdString());
        } else {
            EXPECT_TRUE(r.entries.empty()) << c.error.toStdString();
            EXPECT_EQ(r.errors, std::vector<QString>{c.error});
        }
    }
}

// The row bound holds at the reader, whoever calls it: a sheet beyond it is
// refused whole, and a huge one is stopped while it is read.
TEST(PlantillaCatalogo, TooManyRowsAreRefusedAtTheReader) {
    const std::vector<QString> refused{
        "El archivo tiene más de 5000 filas de datos. Divídelo en archivos más pequeños."};
    // Builds a header and then `rows` rows from row 2 on, each with a code of its own. With
    // blankEvery above 0, every row whose index is a multiple of it is left out.
    const auto sheetOf = [](int rows, int blankEvery) {
        SheetSpec s{"Sheet1", {}};
        textRow(s, 1, kHeaders);
        for (int i = 0; i < rows; ++i) {
            if (blankEvery && i % blankEvery == 0) continue;  // rows without code and quantity do not count
            textRow(s, i + 2, {std::to_string(1000 + i), "", "", "1"});
        }
        return s;
    };
    EXPECT_EQ(parse({sheetOf(5000, 0)}).entries.size(), 5000u);
    // Of 5400 rows, 540 are skipped and 4860 remain. The sheet runs past row 5000 and is still
    // accepted, because the limit counts data rows and not the last row number.
    EXPECT_EQ(parse({sheetOf(5400, 10)}).entries.size(), 4860u);
    // One row over the limit loses all of them: no partial list of 5000 is returned.
    const auto over = parse({sheetOf(5001, 0)});
    EXPECT_TRUE(over.entries.empty());
    EXPECT_EQ(over.errors, refused);

    SheetSpec huge = sheetOf(30000, 0);
    // A name in each row makes the sheet larger still; the answer must be the same single error as
    // for 5001 rows.
    for (int i = 0; i < 30000; ++i) huge.cells.push_back({i + 2, 1, std::string("Crema")});
    const auto stopped = parse({huge});
    EXPECT_TRUE(stopped.entries.empty());
    EXPECT_EQ(stopped.errors, refused);
}
