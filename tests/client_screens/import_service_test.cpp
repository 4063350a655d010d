// Client and prospect import: the file rule, every answer shape of the
// middleware, the report and the template.
#include <QDir>

#include "client_screens_support.h"
#include "services/cliente_import_service.h"
#include "services/http/service_exception.h"
#include "screens/clients/cliente_import_flow.h"

namespace clientscreens {
namespace {

// Checks the import from the file name to the text shown to the user. The first tests call static
// functions with names, raw answers and fixed times: an answer either becomes a
// ClienteImportResult or throws a ServiceException, and the result then feeds the report and the
// summary. The fixture tests send the same kind of upload over HTTP to a development server, which
// records the requests and can be told what to answer.
TEST(ImportFileName, CsvAndXlsxInAnyCaseOnly) {
    // Only the last extension counts, and it needs a name before the dot: "a.b.xlsx" passes and
    // ".csv" doesn't.
    const std::pair<const char*, bool> cases[] = {
        {"clientes.csv", true}, {"CLIENTES.CSV", true}, {"a.b.xlsx", true},   {"x.XlSx", true}, {"clientes.xls", false},
        {"clientes", false},    {".csv", false},        {"clientes.", false}, {"", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(ClienteImportService::isAllowedFileName(name), ok) << name;
}

TEST(ImportAnswer, ShapesOfTheMiddlewaresAnswer) {
    const QString base = QStringLiteral("http://middleware.test");
    struct Case {
        int status;
        std::string body;
        bool success;
        const char* message;
        qint64 created;
    };
    // An empty body or one that is not an object is judged by the status alone. A null "success"
    // counts as absent, but the text "true" is not the boolean and means failure. A status of 400
    // fails even with no "success" field. Counts lose their fraction, so 3.9 gives 3, and a
    // message that is an object is shown as its JSON text.
    const Case cases[] = {
        {201, "", true, "Importación completada.", 0},
        {200, R"({"success":false})", false, "Error al procesar importación.", 0},
        {200, R"({"success":"true"})", false, "Error al procesar importación.", 0},
        {200, "true", true, "Importación completada.", 0},
        {200, R"({"success":null,"summary":{"created":3.9}})", true, "Importación completada.", 3},
        {400, R"({"message":"Archivo vacío"})", false, "Archivo vacío", 0},
        {500, "", false, "Error al procesar importación.", 0},
        {200, R"({"message":{"code":"X"}})", true, R"({"code":"X"})", 0},
    };
    for (const Case& c : cases) {
        const ClienteImportResult r =
            ClienteImportService::resultFromAnswer(c.status, QByteArray::fromStdString(c.body), base);
        EXPECT_EQ(r.success, c.success) << c.body;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.body;
        EXPECT_EQ(r.created, c.created) << c.body;
    }

    // HTML after blank lines names the status and the middleware.
    try {
        // HTML throws, whereas the empty 500 above gives an ordinary failed result. Callers
        // therefore have to handle both outcomes.
        ClienteImportService::resultFromAnswer(502, "\n\n  <html><body>Bad gateway</body></html>", base);
        // FAIL() returns from the test, so an answer that doesn't throw can't pass unnoticed.
        FAIL();
    } catch (const ServiceException& e) {
        EXPECT_TRUE(e.message().startsWith("El servidor devolv HTML en lugar de JSON (502)"))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith("desplegado en http://middleware.test.")) << e.message().toStdString();
    }
    // Not JSON: at most 120 characters of the body, then "…".
    for (int length : {300, 120}) {
        const QByteArray body(length, 'x');
        try {
            ClienteImportService::resultFromAnswer(200, body, base);
            FAIL();
        } catch (const ServiceException& e) {
            EXPECT_TRUE(e.message().startsWith("Respuesta no es JSON (HTTP 200). "));
            // A body of exactly 120 characters is quoted whole; only the one of 300 is cut and
            // gets the ellipsis.
            const QString expected = QString(120, 'x') + (length > 120 ? QStringLiteral("…") : QString());
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("Inicio del cuerpo: ") + expected)) << length;
        }
    }
    // A count of another kind fails the upload.
    EXPECT_THROW(ClienteImportService::resultFromAnswer(200, R"({"summary":{"failed":"2"}})", base), ServiceException);
}

TEST(ImportAnswer, EntriesAndReportLines) {
    const ClienteImportResult r =
        ClienteImportService::resultFromAnswer(200,
                                               R"({"summary":{"totalRows":9,"created":5,"skipped":1,"failed":3},
            "errors":[4,{"row":4,"message":"Falta nombre"},{"row":7,"column":"C","field":"celular","message":"Corto"},
                      {},{"row":8.6,"column":"","field":"email","message":"Mal"}],
            "warnings":"nada",
            "skippedDuplicates":[{"row":3,"documento":123}]})",
                                               "http://m");
    // Five entries come in and four remain: the bare 4 is not an object and is dropped, while the
    // empty object is kept.
    ASSERT_EQ(r.errors.size(), 4u);
    EXPECT_EQ(r.errors[0].lineSummary(), "Fila 4 | Falta nombre");
    EXPECT_EQ(r.errors[1].lineSummary(), "Fila 7 | Columna C | Campo celular | Corto");
    // An entry without a row or message still gets a line, with "?" and a default text in their
    // place.
    EXPECT_EQ(r.errors[2].lineSummary(), "Fila ? | Error desconocido");
    // Row 8.6 is cut to 8, and the empty column is left out as if it were absent.
    EXPECT_EQ(r.errors[3].lineSummary(), "Fila 8 | Campo email | Mal");
    // Text where a list belongs gives an empty list, unlike a count of the wrong kind, which
    // throws.
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.skippedDuplicates.size(), 1u);

    const QString report = r.toPlainTextReport("Clientes", QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 87)));
    // The number in a heading is the length of the list, not the count from the summary: four
    // errors are listed although "Fallidos" says 3. The empty warnings get no section at all.
    EXPECT_EQ(report, QStringLiteral("Valdora — Reporte de importación (Clientes)\n"
                                     "Generado: 2024-05-01T14:03:22.087\n\n"
                                     "Importación completada.\nTotal filas: 9\nCreados: 5\nOmitidos: 1\nFallidos: 3\n\n"
                                     "=== Errores (4) ===\n"
                                     "Fila 4 | Falta nombre\nFila 7 | Columna C | Campo celular | Corto\n"
                                     "Fila ? | Error desconocido\nFila 8 | Campo email | Mal\n\n"
                                     "=== Registros omitidos por duplicado (1) ===\n"
                                     "Fila 3 | ? 123\n"));

    ClienteImportResult seven;
    seven.message = "m";
    // Seven errors exceed the five that the summary lists, so rows 6 and 7 must be missing from
    // it.
    for (int i = 1; i <= 7; ++i) seven.errors.push_back(ImportIssue{i, std::nullopt, std::nullopt, "e"});
    const QString summary = importSummaryText(seven);
    EXPECT_TRUE(summary.contains("\nSe generó un archivo .txt"));
    EXPECT_TRUE(summary.contains("\nPrimeros errores:\n- Fila 1 | e\n"));
    EXPECT_TRUE(summary.contains("- Fila 5 | e\n"));
    EXPECT_FALSE(summary.contains("Fila 6"));
    // With no issues to report, the summary must not mention a report file.
    EXPECT_FALSE(importSummaryText(ClienteImportResult{}).contains(".txt"));
}

TEST(ImportNames, FileNamesFromTheClock) {
    const QDateTime t(QDate(2024, 5, 1), QTime(14, 3, 22, 87));
    EXPECT_EQ(importReportFileName("prospectos", t), "reporte_importacion_prospectos_20240501_140322.txt");
    // The template's name goes down to the milliseconds, with 87 padded to 087, while the report's
    // name stops at the seconds.
    EXPECT_EQ(ClienteImportService::newTemplateDownloadFileName(t),
              "plantilla_import_clientes_prospectos_20240501_140322_087.csv");
    // An error text with errno = 32 is replaced by the advice about Excel; other text is appended
    // to the general message unchanged.
    EXPECT_TRUE(ClienteImportService::templateDownloadErrorMessage("FileSystemException: errno = 32")
                    .startsWith("La planilla parece estar abierta en Excel"));
    EXPECT_EQ(ClienteImportService::templateDownloadErrorMessage("Disco lleno"),
              "No se pudo descargar la plantilla: Disco lleno");
}

class ImportServiceTest : public ClientScreensTest {};

TEST_F(ImportServiceTest, UploadSendsTheMultipartFormAndReadsTheSummary) {
    Account a = signIn();
    ClienteImportService service(dev().baseQUrl());
    // The second data row has no "nombres", so one upload covers both a created and a failed row.
    ImportFile file{"mis clientes.CSV",
                    QByteArray("nombres,apellidos,documento,tipoDocumento\nEva,Paz,1,CC\n,Sin,2,CC\n")};
    const ClienteImportResult r =
        await(service.importFromFile(file, a.consultoraId, "cliente", QString::fromStdString(a.jwt)));
    // One failed row makes the whole result unsuccessful although Eva was created, so "created"
    // has to be read separately from "success".
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.created, 1);
    EXPECT_EQ(r.failed, 1);
    ASSERT_EQ(r.errors.size(), 1u);
    const json sent = requestsTo("POST", "/api/import/clientes");
    ASSERT_EQ(sent.size(), 1u);
    const json& parts = sent[0]["multipart"];
    // Form fields travel as text, so the id is compared as a string.
    EXPECT_EQ(parts["idConsultora"]["content"], std::to_string(a.consultoraId));
    EXPECT_EQ(parts["tipoRegistro"]["content"], "cliente");
    // The caller passes no strategy; the service adds "skip" itself.
    EXPECT_EQ(parts["strategy"]["content"], "skip");
    EXPECT_EQ(parts["file"]["filename"], "mis clientes.CSV");
    EXPECT_EQ(parts["file"]["content_type"], "application/octet-stream");

    // Refused before any request.
    const std::pair<ImportFile, const char*> refused[] = {
        {ImportFile{"a.xls", QByteArray("x")}, "Formato inválido. Solo se permite CSV o XLSX."},
        {ImportFile{"a.csv", QByteArray()}, "No se pudo leer el archivo seleccionado."},
        {ImportFile{"a.csv", QByteArray(ClienteImportService::kMaxFileBytes + 1, 'x')},
         "El archivo supera el tamaño máximo de 10 MB."},
    };
    // The last file is one byte over the limit, so the message for the size is tested right at its
    // edge.
    for (const auto& [f, message] : refused) {
        try {
            await(service.importFromFile(f, a.consultoraId, "cliente", "t"));
            // ADD_FAILURE() lets the loop go on to the other files, where FAIL() would end the
            // test.
            ADD_FAILURE() << message;
        } catch (const ServiceException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    }
    EXPECT_THROW(await(service.importFromFile(file, a.consultoraId, "empresa", "t")), ServiceException);
    // The one request is the first upload, which shows that the four refused calls sent nothing.
    EXPECT_EQ(requestsTo("POST", "/api/import/clientes").size(), 1u);
}

TEST_F(ImportServiceTest, CannedAnswersReachTheResult) {
    Account a = signIn();
    ClienteImportService service(dev().baseQUrl());
    // Two bytes are enough because the service doesn't check that the content is a real workbook.
    ImportFile file{"c.xlsx", QByteArray("PK")};
    // The canned answer replaces the server's own handling, so the empty 201 reaches the service
    // as it is.
    dev().server().setImportAnswer(devserver::DevServer::CannedAnswer{201, "", "text/plain"});
    EXPECT_TRUE(await(service.importFromFile(file, a.consultoraId, "prospecto", "t")).success);
    dev().server().setImportAnswer(
        devserver::DevServer::CannedAnswer{404, "<!DOCTYPE html><html></html>", "text/html"});
    EXPECT_THROW(await(service.importFromFile(file, a.consultoraId, "prospecto", "t")), ServiceException);
}

TEST_F(ImportServiceTest, TemplateFromTheMiddlewareOrBuiltIn) {
    ClienteImportService service(dev().baseQUrl());
    EXPECT_TRUE(await(service.fetchTemplateCsvBytes()).startsWith("nombres,apellidos,celular,"));
    // The path is made to fail only after the first fetch, which needs the server's own template.
    dev().failPath("GET", "/api/import/template", 404);
    const QByteArray builtIn = await(service.fetchTemplateCsvBytes());
    // A 404 is not passed on as an error: the caller gets the built-in template instead.
    EXPECT_EQ(builtIn, ClienteImportService::getTemplateCsvBytes());
    const QList<QByteArray> lines = builtIn.split('\n');
    ASSERT_EQ(lines.size(), 4);  // three lines, each ended by a line feed
    EXPECT_EQ(
        lines[0],
        "nombres,apellidos,celular,email,tipoDocumento,documento,direccion,barrio,ciudad,genero,cumple,esProspecto");
    EXPECT_TRUE(lines[1].endsWith(",Dama,1990-05-14,false"));
    // The second example leaves "cumple" empty, hence the two commas in a row.
    EXPECT_TRUE(lines[2].endsWith(",Caballero,,true"));
    // A byte order mark would stick to the first column name in a reader that doesn't strip it.
    EXPECT_FALSE(builtIn.startsWith("\xEF\xBB\xBF"));
}

}  // namespace
}  // namespace clientscreens
