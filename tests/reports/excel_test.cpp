/*
 * Exports clients, prospects, stock, monthly products, invoices and a catalogue template to
 * workbooks, then reads each file back and compares its cells as text. Most exports get all their
 * data as arguments and run on a plain fixture, while the invoice export asks the backend for
 * company names and so has a fixture with a development server and a signed-in consultant.
 * Expected file names carry the time 20260305_090703, so the tests depend on a fixed clock. The
 * template is also fed to the bulk-load parser, and one workbook is converted by LibreOffice when
 * it is installed.
 */
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "config/settings.h"
#include "reports_support.h"
#include "services/excel_service.h"
#include "services/plantilla_catalogo_service.h"
#include "support/dev_server_fixture.h"
#include "utils/xlsx_reader.h"

using models::Json;
using reports::factura;
using testsupport::await;

namespace {

using Texts = std::vector<QString>;

// Turns a row into plain strings and drops empty cells at its end, so the size of the result is
// the position of the last filled column. Empty cells in the middle stay and keep the column
// indexes right. A number or date cell fails the test, because the exports are expected to write
// everything as text.
Texts texts(const XlsxReader::Row& row) {
    Texts out;
    for (size_t i = 0; i < row.size(); ++i) {
        const XlsxReader::Cell& cell = row[i];
        EXPECT_TRUE(cell.isEmpty() || cell.type == XlsxReader::CellType::Text) << "celda no textual";
        out.push_back(plantilla_catalogo::_cellPlain(&cell));
    }
    while (!out.empty() && out.back().isEmpty()) out.pop_back();
    return out;
}

// The one sheet of a written workbook, checked by name.
std::vector<Texts> readBack(const QString& path, const QString& sheetName) {
    const XlsxReader::Workbook book = XlsxReader::readFile(path);
    EXPECT_EQ(book.sheets.size(), 1u);
    // The checks here record a failure without stopping, since a function that returns a value
    // can't use ASSERT. Returning no rows lets the caller's own size check end the test.
    if (book.sheets.empty()) return {};
    EXPECT_EQ(book.sheets[0].name, sheetName);
    std::vector<Texts> rows;
    for (const auto& row : book.sheets[0].rows) {
        // Sheet rows count from 1. With a title in row 1 and headings in row 3, the list grows
        // from one entry to two before the headings land at index 2, which leaves index 1 blank.
        rows.resize(size_t(row.number - 1));  // rows without values read as empty
        rows.push_back(texts(row));
    }
    return rows;
}

Cliente cliente(const Json& j) { return Cliente::fromJson(j); }

// An empty nombre stands for a company that exists but has no name.
Empresa empresa(qint64 id, std::optional<QString> nombre) {
    Empresa e;
    e.id = id;
    e.nombre = std::move(nombre);
    return e;
}

}  // namespace

class ExcelTest : public ::testing::Test {
protected:
    QString expectedPath(const QString& name) const { return env.dir.path() + "/" + name; }
    reports::Environment env;
    ExcelService excel;
};

TEST_F(ExcelTest, ClientsWorkbookAndFileName) {
    const std::vector<Cliente> clientes = {
        cliente({{"id", 4},
                 {"nombres", "Eva"},
                 {"apellidos", "Soto"},
                 {"cumple", "1990-07-15"},
                 {"celular", "3001234567"},
                 {"email", "eva@x.co"},
                 {"direccion", "Cra 1"},
                 {"ciudad", "Cali"},
                 {"barrio", "Centro"},
                 {"empresa", 9},
                 {"created_at", "2025-02-03T10:00:00.000"}}),
        cliente({{"id", 5}, {"nombres", "Noa"}, {"empresa", 77}}),  // company not in the list
        cliente({{"id", 6}, {"nombres", "Sin"}}),
    };
    // Company 77 is passed in without a name, so its client's cell falls back to "ID: 77".
    const QString path = await(excel.exportClientesToExcel(clientes, {empresa(9, "Acme"), empresa(77, std::nullopt)}));
    EXPECT_EQ(path, expectedPath("clientes_20260305_090703.xlsx"));
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther));  // client data: user only

    const auto rows = readBack(path, "Clientes");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Texts{"ID", "Nombres", "Apellidos", "Cumpleaños", "Celular", "Email", "Dirección", "Ciudad",
                              "Barrio", "Empresa", "Fecha Creación"}));
    EXPECT_EQ(rows[1], (Texts{"4", "Eva", "Soto", "15/07/1990", "3001234567", "eva@x.co", "Cra 1", "Cali", "Centro",
                              "Acme", "03/02/2025"}));
    EXPECT_EQ(rows[2].at(9), "ID: 77");
    // Only ID and Nombres have values, and the blank cells after them are trimmed by texts.
    EXPECT_EQ(rows[3].size(), 2u);  // no company: empty cell

    // Same kind in the same second: same path, the second replaces the first.
    EXPECT_EQ(await(excel.exportClientesToExcel({}, {})), path);
    // With no clients the workbook still gets its heading row, so one row is left where there were
    // four.
    EXPECT_EQ(readBack(path, "Clientes").size(), 1u);
}

TEST_F(ExcelTest, ClientsOfAProductHaveATitle) {
    const QString path = await(excel.exportClientesxProductoToExcel({cliente({{"nombres", "Eva"}, {"empresa", 9}})},
                                                                    "Crema X", {empresa(9, "Acme")}));
    EXPECT_TRUE(path.endsWith("/clientes_producto_20260305_090703.xlsx"));
    const auto rows = readBack(path, "Clientes");
    // The rows are the title, a blank one, the headings and one client.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], Texts{"Producto: Crema X"});
    EXPECT_TRUE(rows[1].empty());
    EXPECT_EQ(rows[2].front(), "Nombres");
    // This layout has no ID column, so everything sits one place further left than in the plain
    // client list and the company is at index 8 instead of 9.
    EXPECT_EQ(rows[2].size(), 10u);
    EXPECT_EQ(rows[3].at(8), "Acme");
}

TEST_F(ExcelTest, ProspectsShowStateFlagAndReferrer) {
    const std::vector<Cliente> prospectos = {
        cliente(
            {{"id", 1}, {"nombres", "A"}, {"genero", "F"}, {"estadoReferido", "Concretado"}, {"esProspecto", true}}),
        cliente({{"id", 2}, {"estadoReferido", "Activo"}}),
        cliente({{"id", 3}, {"estadoReferido", "INDECISO"}}),
        cliente({{"id", 4}, {"estadoReferido", "perdido"}}),
        cliente({{"id", 5}, {"estadoReferido", "otro"}}),
        cliente({{"id", 6}}),
    };
    // The last argument maps a prospect's id to the name of the referrer, so only the first row
    // gets "Marta Gil".
    const QString path = await(excel.exportProspectosToExcel(prospectos, {}, {{1, "Marta Gil"}}));
    const auto rows = readBack(path, "Prospectos");
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0],
              (Texts{"ID", "Nombres", "Apellidos", "Género", "Cumpleaños", "Celular", "Email", "Dirección", "Ciudad",
                     "Barrio", "Empresa", "Estado", "Es Prospecto", "Referido Por", "Fecha Creación"}));
    EXPECT_EQ(rows[1].at(3), "F");
    EXPECT_EQ(rows[1].at(11), "Convertido a Cliente");
    EXPECT_EQ(rows[1].at(12), "Sí");
    EXPECT_EQ(rows[1].at(13), "Marta Gil");
    // Activo counts as converted just like Concretado, and letter case doesn't matter. An unknown
    // state and a missing one both read as "Pendiente", so this column is filled in each row and
    // at(11) stays within the trimmed row.
    const Texts estados = {rows[2].at(11), rows[3].at(11), rows[4].at(11), rows[5].at(11), rows[6].at(11)};
    EXPECT_EQ(estados, (Texts{"Convertido a Cliente", "Indeciso", "No interesado", "Pendiente", "Pendiente"}));
    EXPECT_EQ(rows[2].at(12), "No");
}

TEST_F(ExcelTest, StockWorkbook) {
    auto inv = [](const Json& j) { return Inventario::fromJson(j); };
    Categoria rostro;
    rostro.id = 2;
    rostro.nombre = "Rostro";
    const std::vector<Inventario> rows = {
        inv({{"id", 1},
             {"cantidad", 4},
             {"producto", {{"id", 8}, {"nombre", "Crema"}, {"precio", 45000}, {"categoria", 2}}}}),
        inv({{"id", 2}, {"cantidad", 0}, {"producto", {{"id", 9}, {"categoria", 5}}}}),
        inv({{"id", 3}, {"producto", 10}}),
    };
    // Category 5 isn't in the list passed in, and the third entry has its product as a bare id and
    // no quantity. Both cases fall back to placeholder texts and zeros instead of stopping the
    // export.
    const auto read = readBack(await(excel.exportInventariosToExcel(rows, {rostro})), "Sheet1");
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], (Texts{"Producto", "Categoría", "Cantidad", "Precio", "Estado"}));
    EXPECT_EQ(read[1], (Texts{"Crema", "Rostro", "4", "45.000", "Con Stock"}));
    EXPECT_EQ(read[2], (Texts{"Sin nombre", "Sin categoría", "0", "0", "Sin Stock"}));
    EXPECT_EQ(read[3], (Texts{"Sin nombre", "Sin categoría", "0", "0", "Sin Stock"}));
}

TEST_F(ExcelTest, ProductsOfAMonthWithCostsAndNotes) {
    const std::vector<Json> items = {
        {{"producto", "Crema"},
         {"precio", 45000},
         {"cantidad", 3},
         {"subtotal", 135000},
         {"costos",
          {{{"cantidad", 2}, {"costo", {{"costo", 20000.0}}}}, {{"cantidad", 0}, {"costo", {{"costo", 5.0}}}}}}},
        {{"cantidad", 1}, {"subtotal", 1000}},
    };
    // Month and year go into the file name as given, without padding, and zeros are accepted.
    const QString path = await(excel.exportProductosPorMesToExcel(items, 0, 0));
    EXPECT_TRUE(path.endsWith("/productos_0_0_20260305_090703.xlsx"));
    const auto rows = readBack(path, "Productos");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (Texts{"Producto", "Precio Unitario²", "Cantidad", "Total costos³", "Total ventas²",
                              "Ganancia aprox.¹"}));
    // Costs add quantity times unit cost per lot: 2 x 20000 + 0 x 5 = 40000. The profit is the
    // subtotal less that, 135000 - 40000 = 95000.
    EXPECT_EQ(rows[1], (Texts{"Crema", "45.000", "3", "40.000", "135.000", "95.000"}));
    // Without lots the cost is 0, so the whole subtotal of 1000 counts as profit.
    EXPECT_EQ(rows[2], (Texts{"Sin nombre", "0", "1", "0", "1.000", "1.000"}));
    EXPECT_TRUE(rows[3].empty());
    // The notes share a single cell, separated by line breaks, below one blank row.
    ASSERT_EQ(rows[4].size(), 1u);
    EXPECT_TRUE(rows[4][0].startsWith("¹ Las ganancias son aproximadas. \n² El ingreso varia"));
    EXPECT_TRUE(rows[4][0].endsWith("\n* De esta lista se excluyen los ítems que corresponden a envíos."));

    // Incomplete data stops the export before anything is written.
    const std::vector<std::vector<Json>> bad = {
        {{{"producto", "X"}, {"cantidad", 1}}},                                                 // no subtotal
        {{{"producto", "X"}, {"subtotal", 1}, {"costos", {{{"cantidad", 1}, {"costo", 4}}}}}},  // lot as bare id
        {{{"producto", "X"}, {"subtotal", 1}, {"costos", {{{"cantidad", 1}, {"costo", Json::object()}}}}}},
    };
    // The three cases use the same month and clock, so they share one target path and the single
    // check after the loop covers them all.
    for (const auto& items : bad) EXPECT_ANY_THROW(await(excel.exportProductosPorMesToExcel(items, 2, 2026)));
    EXPECT_FALSE(QFileInfo::exists(expectedPath("productos_2_2026_20260305_090703.xlsx")));
}

TEST_F(ExcelTest, MoneyTextHasNoSymbolNorDecimals) {
    EXPECT_EQ(ExcelService::formatMoney(45000), "45.000");
    // Dots group the thousands and the half rounds up to the next whole amount.
    EXPECT_EQ(ExcelService::formatMoney(1234567.5), "1.234.568");
    EXPECT_EQ(ExcelService::formatMoney(-20000), "-20.000");
    EXPECT_EQ(ExcelService::formatMoney(0), "0");
}

// Gives the invoice export a backend to query. The consultant has to be created first, because the
// seeded companies and the sign-in both use the id it returns. Company 10 is stored with a null
// name, and company 404 is left out so that its look-up fails.
class ExcelFacturasTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        const auto a = dev().addConsultant("ana@example.com");
        dev().seed({{"empresas",
                     {{{"id", 9}, {"nombre", "Acme"}, {"consultora", a.consultoraId}},
                      {{"id", 10}, {"nombre", nullptr}, {"consultora", a.consultoraId}}}}});
        reports::Environment::signIn(a.jwt, a.consultoraId);
        Settings s = Settings::defaults();
        s.backendUrl = dev().baseQUrl();
        Settings::setInstance(s);
    }
    void TearDown() override { Settings::setInstance(Settings::defaults()); }
    reports::Environment env;
};

TEST_F(ExcelFacturasTest, InvoicesWorkbookWithCompaniesLookedUpOnce) {
    const Json eva = {{"id", 1}, {"nombres", "Eva"}, {"apellidos", "Soto"}, {"celular", "300"}, {"empresa", 9}};
    // The stored totalAbonos of 1 differs on purpose from the sum of the payments, which shows
    // that the export works the sum out itself.
    const std::vector<Factura> facturas = {
        factura(
            {{"numero", "00007"},
             {"fecha", "2026-02-03T10:00:00.000"},
             {"total", 50000},
             {"totalAbonos", 1},
             {"cliente", eva},
             {"abonos",
              {{{"valor", 20000}, {"fecha", "2026-02-03"}, {"estado", "Pagado"}, {"recordatorio", false}},
               {{"valor", 10000}, {"fecha", "2026-02-04"}, {"estado", "pagado"}, {"recordatorio", false}},
               {{"valor", 5000}, {"fecha", "2026-02-05"}, {"estado", "Pendiente"}, {"recordatorio", false}}}},
             {"items",
              {{{"cantidad", 2}, {"precio", 45000}}, {{"producto", "Labial"}, {"cantidad", 1}, {"precio", 9900}}}}}),
        factura({{"numero", "00008"}, {"cliente", eva}}),
        factura({{"numero", "00009"}, {"cliente", {{"id", 2}, {"nombres", "Noa"}, {"empresa", 10}}}}),
        factura({{"numero", "00010"}, {"cliente", {{"id", 3}, {"apellidos", "Paz"}, {"empresa", 404}}}}),
        factura({{"numero", "00011"}}),
    };
    const QString path = await(ExcelService().exportFacturasToExcel(facturas));
    EXPECT_TRUE(path.endsWith("/facturas_20260305_090703.xlsx"));

    const auto rows = readBack(path, "Facturas");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (Texts{"Número", "Fecha", "Cliente", "Celular", "Empresa", "Total", "Estado", "Total Abonos",
                              "Saldo Pendiente", "Items"}));
    // Payments count when their state is "pagado" in either letter case: 20000 + 10000 = 30000,
    // with the pending 5000 left out. The balance is 50000 - 30000 = 20000. Total comes from the
    // invoice and not from its items, which add up to 99900.
    EXPECT_EQ(rows[1], (Texts{"00007", "03/02/2026", "Eva Soto", "300", "Acme", "50.000", "Pendiente", "30.000",
                              "20.000", "2 x Sin nombre - 45.000 c/u = 90.000\n1 x Labial - 9.900 c/u = 9.900"}));
    // A company found without a name reads "Sin nombre" here, unlike the "ID: 77" form of the
    // client workbook.
    EXPECT_EQ(rows[3].at(4), "Sin nombre");
    // First and last names are joined with a space and not trimmed, so a missing first name leaves
    // a leading space and an invoice without a client gives a lone space.
    EXPECT_EQ(rows[4].at(2), " Paz");
    EXPECT_EQ(rows[4].at(4), "-");  // look-up failed
    EXPECT_EQ(rows[5].at(2), " ");
    EXPECT_EQ(rows[5].at(4), "-");

    std::vector<std::string> looked;
    for (const Json& r : dev().requests())
        if (QString::fromStdString(r["path"]).startsWith("/empresas/")) looked.push_back(r["path"]);
    // Two invoices share company 9 but ask for it once, and the invoice without a client asks for
    // nothing. The comparison also fixes the order, which follows the first appearance in the
    // list.
    EXPECT_EQ(looked, (std::vector<std::string>{"/empresas/9", "/empresas/10", "/empresas/404"}));
}

TEST_F(ExcelTest, TemplateRoundTrip) {
    const std::vector<PlantillaCatalogoRow> filas = {
        {0, 1234, "Crema", 45000.0}, {0, 99, "Labial", 45000.5}, {0, 7, "", std::nullopt}};
    // The country code selects the currency in the price heading, here PEN for "pe".
    const QString path = await(excel.exportPlantillaCatalogoMasivo(filas, "pe"));
    EXPECT_TRUE(path.endsWith("/plantilla_catalogo_20260305_090703.xlsx"));
    const auto rows = readBack(path, "Sheet1");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Texts{"Código", "Nombre", "Precio PEN", "Cantidad", "Número de orden"}));
    // Prices in the template are plain numbers without thousands dots, unlike the money text of
    // the other workbooks. The order number is left blank and trimmed away, so four of the five
    // columns remain.
    EXPECT_EQ(rows[1], (Texts{"1234", "Crema", "45000", "0"}));
    EXPECT_EQ(rows[2], (Texts{"99", "Labial", "45000.5", "0"}));
    EXPECT_EQ(rows[3], (Texts{"7", "", "", "0"}));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto parsed = parsePlantillaCatalogoCargaMasiva(file.readAll());
    EXPECT_TRUE(parsed.errors.empty());
    ASSERT_EQ(parsed.entries.size(), 3u);
    EXPECT_EQ(parsed.entries[1].codigo, 99);
    EXPECT_EQ(parsed.entries[1].precio, 45000.5);
    // fila is the row in the sheet, counted from 1 with the headings included, so the second entry
    // is in row 3.
    EXPECT_EQ(parsed.entries[1].fila, 3);
    // A blank price is flagged on the entry and is not reported as an error.
    EXPECT_TRUE(parsed.entries[2].precioVacio);
}

// A real spreadsheet program must open what we write.
TEST_F(ExcelTest, OpensInLibreOffice) {
    const QString office = QStandardPaths::findExecutable("libreoffice");
    if (office.isEmpty()) GTEST_SKIP() << "LibreOffice no está instalado (libreoffice no está en el PATH)";
    const QString path = await(excel.exportClientesToExcel({cliente({{"id", 4}, {"nombres", "Eva"}})}, {}));
    QProcess p;
    p.setWorkingDirectory(env.dir.path());
    p.start(office, {"--headless", "--convert-to", "csv", "--outdir", env.dir.path(), path});
    // The limit is in milliseconds, so the conversion gets two minutes.
    ASSERT_TRUE(p.waitForFinished(120000));
    // The converter keeps the base name and changes only the extension, so the result sits beside
    // the workbook in the output directory.
    QFile csv(QString(path).replace(".xlsx", ".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.startsWith("ID,Nombres,Apellidos,Cumpleaños")) << text.toStdString();
    EXPECT_TRUE(text.contains("4,Eva,"));
}
