/*
 * Uploads a client file to the middleware and turns its JSON answer into a result with counts, row
 * errors, warnings and skipped duplicates. The upload checks name, size and type before it sends,
 * then hands status and body to a separate reader that needs no network. The result can write
 * itself as a plain text report. The rest serves the screen around the import: the CSV template
 * with its built-in fallback, the dated file names and the text for a failed template download.
 */
#include "services/cliente_import_service.h"

#include <cmath>

#include "config/settings.h"
#include "platform/app_context.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"

using Json = nlohmann::ordered_json;

namespace {

// The text form of any present, non-null value.
std::optional<QString> textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // Numbers, booleans, arrays and objects are kept as their JSON text: 7 gives "7" and true
    // gives "true".
    return QString::fromStdString(it->dump());
}

// The row number as a whole number, with any fraction cut off: 7, 7.0 and 7.9 all give 7. A
// missing row, a text or a null gives none, which the report shows as "?".
std::optional<qint64> rowOf(const Json& object) {
    const auto it = object.find("row");
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // Converting a non-finite or huge double to qint64 is undefined behaviour, so those are
        // refused first. The bound lies just below 2^53, past which a double no longer holds each
        // whole number.
        if (!std::isfinite(v) || std::fabs(v) > 9.0e15) return std::nullopt;
        return qint64(std::trunc(v));
    }
    return std::nullopt;
}

// Reads a list leniently: a missing key or a value that is no array gives an empty vector, and
// elements that are not objects are skipped. The vector can therefore be shorter than the array
// sent. T needs a static fromJson.
template <typename T>
std::vector<T> entriesOf(const Json& object, const char* key) {
    std::vector<T> out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const Json& element : *it)
        if (element.is_object()) out.push_back(T::fromJson(element));
    return out;
}

// Stricter than rowOf. A missing or null count is 0, but a text such as "12", a boolean or a float
// out of range ends in the exception, so an unreadable count is not shown as zero.
qint64 countOf(const Json& summary, const char* key) {
    const auto it = summary.find(key);
    if (it == summary.end() || it->is_null()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (std::isfinite(v) && std::fabs(v) < 9.0e15) return qint64(std::trunc(v));
    }
    throw ServiceException(QStringLiteral("El resumen de la importación trae un valor no numérico en \"%1\".")
                               .arg(QString::fromLatin1(key)));
}

// Pads with a zero to two digits: 5 gives "05", and 12 stays "12".
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The sortable stamp used in file names: 5 March 2024 at 14:07:09 gives "20240305_140709". It
// takes the date and time as `t` holds them, without converting the zone, so the caller chooses
// it.
QString importStamp(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::number(d.year()) + two(d.month()) + two(d.day()) + QLatin1Char('_') + two(h.hour()) +
           two(h.minute()) + two(h.second());
}

// The moment comes from the app's clock, not straight from the system, and is converted to local
// time because file names and reports are read by people.
QDateTime localNow() { return AppContext::instance().clock().now().toLocalTime(); }

}  // namespace

const QString ClienteImportService::kFormatoInvalido = QStringLiteral("Formato inválido. Solo se permite CSV o XLSX.");

QString ClienteImportService::archivoDemasiadoGrande() {
    // The shift by 20 bits turns bytes back into megabytes (10 << 20 gives 10 again), so the text
    // follows the constant when the limit changes.
    return QStringLiteral("El archivo supera el tamaño máximo de %1 MB.").arg(kMaxFileBytes >> 20);
}

ImportIssue ImportIssue::fromJson(const Json& json) {
    ImportIssue issue;
    issue.row = rowOf(json);
    issue.field = textOf(json, "field");
    issue.column = textOf(json, "column");
    // The fallback covers a missing or null message. An empty text sent by the middleware stays
    // empty.
    issue.message = textOf(json, "message").value_or(QStringLiteral("Error desconocido"));
    return issue;
}

QString ImportIssue::lineSummary() const {
    // The row is always written, with "?" when unknown, while an absent or empty column or field
    // is left out together with its label.
    QString line = QStringLiteral("Fila ") + (row ? QString::number(*row) : QStringLiteral("?"));
    if (column && !column->isEmpty()) line += QStringLiteral(" | Columna ") + *column;
    if (field && !field->isEmpty()) line += QStringLiteral(" | Campo ") + *field;
    return line + QStringLiteral(" | ") + message;
}

ImportDuplicate ImportDuplicate::fromJson(const Json& json) {
    ImportDuplicate d;
    d.row = rowOf(json);
    d.tipoDocumento = textOf(json, "tipoDocumento");
    // A document sent as a JSON number is kept too, as its digits, since textOf accepts any
    // non-null value.
    d.documento = textOf(json, "documento");
    return d;
}

// Uses the present moment. The overload that takes the time gives the same text for the same
// input.
QString ClienteImportResult::toPlainTextReport(const QString& titleTag) const {
    return toPlainTextReport(titleTag, localNow());
}

// Writes a heading, the message and the four counts, then one section for each list that is not
// empty. Each section states its number of entries, puts one entry on a line and closes with a
// blank line.
QString ClienteImportResult::toPlainTextReport(const QString& titleTag, const QDateTime& generado) const {
    QString out;
    const auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };
    line(QStringLiteral("Valdora \u2014 Reporte de importación (") + titleTag + QLatin1Char(')'));
    // The format writes no zone, so the moment reads in whatever zone `generado` carries.
    line(QStringLiteral("Generado: ") + generado.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    line(QString());
    line(message);
    line(QStringLiteral("Total filas: ") + QString::number(totalRows));
    line(QStringLiteral("Creados: ") + QString::number(created));
    line(QStringLiteral("Omitidos: ") + QString::number(skipped));
    line(QStringLiteral("Fallidos: ") + QString::number(failed));
    line(QString());
    if (!errors.empty()) {
        line(QStringLiteral("=== Errores (%1) ===").arg(errors.size()));
        for (const ImportIssue& e : errors) line(e.lineSummary());
        line(QString());
    }
    if (!warnings.empty()) {
        line(QStringLiteral("=== Advertencias (%1) ===").arg(warnings.size()));
        for (const ImportIssue& w : warnings) line(w.lineSummary());
        line(QString());
    }
    if (!skippedDuplicates.empty()) {
        line(QStringLiteral("=== Registros omitidos por duplicado (%1) ===").arg(skippedDuplicates.size()));
        // A missing row or type shows "?", but a missing document leaves its place empty. A full
        // entry reads "Fila 7 | CC 52345678".
        for (const ImportDuplicate& d : skippedDuplicates)
            line(QStringLiteral("Fila ") + (d.row ? QString::number(*d.row) : QStringLiteral("?")) +
                 QStringLiteral(" | ") + d.tipoDocumento.value_or(QStringLiteral("?")) + QLatin1Char(' ') +
                 d.documento.value_or(QString()));
    }
    return out;
}

// The address is copied from the settings once, so a service already built keeps its address if
// the setting changes later.
ClienteImportService::ClienteImportService() : m_baseUrl(Settings::instance().middlewareUrl) {}
ClienteImportService::ClienteImportService(QString middlewareUrl) : m_baseUrl(std::move(middlewareUrl)) {}

bool ClienteImportService::isAllowedFileName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The first test covers both a name without a dot (-1) and one that starts with its only dot,
    // such as ".csv". The second refuses "lista.", which has nothing after the dot.
    if (dot <= 0 || dot == fileName.size() - 1) return false;
    // Only what follows the last dot counts: "Lista.XLSX" passes, and "lista.csv.exe" does not.
    const QString ext = fileName.mid(dot + 1).toLower();
    return ext == QLatin1String("csv") || ext == QLatin1String("xlsx");
}

// Works from the status and body alone. It throws for HTML, for text that is not JSON and for a
// count that is not a number; any other answer becomes a result, a refused import included.
ClienteImportResult ClienteImportService::resultFromAnswer(int status, const QByteArray& body,
                                                           const QString& middlewareUrl) {
    const QString text = QString::fromUtf8(body);
    // Tested before parsing, whatever the status: a page of HTML would otherwise end as a plain
    // syntax error, without the hint about the route or the proxy.
    if (!text.isEmpty() && text.trimmed().startsWith(QLatin1Char('<'))) {
        throw ServiceException(
            QStringLiteral("El servidor devolv HTML en lugar de JSON (%1). Suele indicar que la ruta de importación no "
                           "existe en ese host, un error del proxy o una página de error. Comprueba que el middleware "
                           "con POST /api/import/clientes esté desplegado en %2.")
                .arg(status)
                .arg(middlewareUrl));
    }
    // An empty body, or valid JSON that is not an object, is treated as an empty object. A 200
    // with no body then gives success, zero counts, no entries and the standard message.
    Json answer = Json::object();
    if (!text.isEmpty()) {
        try {
            Json decoded = Json::parse(body.constBegin(), body.constEnd());
            if (decoded.is_object()) answer = std::move(decoded);
        } catch (const Json::parse_error& e) {
            const QString start = text.size() > 120 ? text.left(120) + QStringLiteral("\u2026") : text;
            // The start of the body is the last argument on purpose: a "%1" inside it would be
            // taken for a placeholder by an arg call that came after it.
            throw ServiceException(QStringLiteral("Respuesta no es JSON (HTTP %1). Error de sintaxis en el byte %2. "
                                                  "Inicio del cuerpo: %3")
                                       .arg(status)
                                       .arg(qulonglong(e.byte))
                                       .arg(start));
        }
    }

    ClienteImportResult result;
    // The lists are read before the status is judged, so a refused import still carries its row
    // errors to the report.
    result.errors = entriesOf<ImportIssue>(answer, "errors");
    result.warnings = entriesOf<ImportIssue>(answer, "warnings");
    result.skippedDuplicates = entriesOf<ImportDuplicate>(answer, "skippedDuplicates");
    // A status outside 2xx outweighs the body, even one that says "success": true.
    if (status < 200 || status > 299) {
        result.success = false;
    } else {
        const auto it = answer.find("success");
        // Within 2xx, a missing or null "success" counts as success. Any other value must be the
        // boolean true: the text "true" or the number 1 gives false.
        result.success = it == answer.end() || it->is_null() || (it->is_boolean() && it->get<bool>());
    }
    const auto summary = answer.find("summary");
    // Without a summary object the four counts keep their initial zeros.
    if (summary != answer.end() && summary->is_object()) {
        result.totalRows = countOf(*summary, "totalRows");
        result.created = countOf(*summary, "created");
        result.skipped = countOf(*summary, "skipped");
        result.failed = countOf(*summary, "failed");
    }
    // Chosen after `success` is settled, because the standard text depends on it.
    result.message = textOf(answer, "message")
                         .value_or(result.success ? QStringLiteral("Importación completada.")
                                                  : QStringLiteral("Error al procesar importación."));
    return result;
}

QCoro::Task<ClienteImportResult> ClienteImportService::importFromFile(ImportFile file, qint64 idConsultora,
                                                                      QString tipoRegistro, QString token) {
    // The address is copied before the first suspension and no member is read after it, so the
    // rest does not depend on the service object.
    const QString base = m_baseUrl;
    if (!isAllowedFileName(file.name)) throw ServiceException(kFormatoInvalido);
    // A file that could not be read and one with no bytes get the same message, since neither has
    // anything to import.
    if (!file.bytes || file.bytes->isEmpty())
        throw ServiceException(QStringLiteral("No se pudo leer el archivo seleccionado."));
    if (file.bytes->size() > kMaxFileBytes) throw ServiceException(archivoDemasiadoGrande());
    // An exact comparison: "Cliente" with a capital is refused before anything is sent.
    if (tipoRegistro != QLatin1String("cliente") && tipoRegistro != QLatin1String("prospecto"))
        throw ServiceException(QStringLiteral("tipoRegistro inválido: ") + tipoRegistro);

    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + QStringLiteral("/api/import/clientes"));
    request.headers = Http::authHeaders(token);
    request.timeout = Http::importTimeout();  // the middleware parses the whole file before it answers
    // The first three parts are plain form fields and the last one carries the file name. The
    // strategy is fixed here and is not a choice of the caller.
    request.multipart = {
        {QStringLiteral("idConsultora"), QByteArray::number(idConsultora), {}, {}},
        {QStringLiteral("tipoRegistro"), tipoRegistro.toUtf8(), {}, {}},
        {QStringLiteral("strategy"), QByteArrayLiteral("skip"), {}, {}},
        {QStringLiteral("file"), *file.bytes, file.name, QStringLiteral("application/octet-stream")},
    };
    qCDebug(lcServices).noquote() << "📤 importación de" << tipoRegistro << "enviada";
    auto send = Http::send(std::move(request));
    const HttpResponse response = co_await std::move(send);
    // A failed transport has no answer to read, so it throws here. HTTP error statuses pass on to
    // resultFromAnswer, which reports them as a result.
    response.throwIfTransportError();
    qCDebug(lcServices) << "📥 importación respondió" << response.status;
    // The address goes along because the message about an HTML answer names the host that was
    // called.
    co_return resultFromAnswer(response.status, response.body, base);
}

QCoro::Task<QByteArray> ClienteImportService::fetchTemplateCsvBytes() {
    const QString base = m_baseUrl;
    auto get = Http::get(QUrl(base + QStringLiteral("/api/import/template")));
    const HttpResponse response = co_await std::move(get);
    response.throwIfTransportError();
    // Any 2xx body is handed over as it came, without a check that it is CSV.
    if (response.status >= 200 && response.status <= 299) co_return response.body;
    qCDebug(lcServices) << "plantilla no disponible en el middleware:" << response.status;
    co_return getTemplateCsvBytes();
}

// A header of twelve columns and two sample rows, encoded as UTF-8. Each row needs twelve values
// too: the second leaves "cumple" empty, hence the two commas in a row, and shows "esProspecto" as
// true.
QByteArray ClienteImportService::getTemplateCsvBytes() {
    return QStringLiteral(
               "nombres,apellidos,celular,email,tipoDocumento,documento,direccion,barrio,ciudad,genero,cumple,"
               "esProspecto\n"
               "Laura,Martínez,3001234567,laura.martinez@ejemplo.com,CC,52345678,Calle 45 # 12-30,Chapinero,"
               "Bogotá,Dama,1990-05-14,false\n"
               "Carlos,Ramírez,3109876543,carlos.ramirez@ejemplo.com,CC,80123456,Carrera 7 # 80-15,El Poblado,"
               "Medellín,Caballero,,true\n")
        .toUtf8();
}

QString ClienteImportService::newTemplateDownloadFileName() { return newTemplateDownloadFileName(localNow()); }

// The milliseconds tell apart two downloads made within one second. 14:07:09.042 on 5 March 2024
// ends the name in "20240305_140709_042.csv".
QString ClienteImportService::newTemplateDownloadFileName(const QDateTime& now) {
    return QStringLiteral("plantilla_import_clientes_prospectos_") + importStamp(now) + QLatin1Char('_') +
           QStringLiteral("%1").arg(now.time().msec(), 3, 10, QLatin1Char('0')) + QStringLiteral(".csv");
}

// Recognises a file held open by another program from the wording of the system's error, in
// English or Spanish. Any other error is shown after a general text.
QString ClienteImportService::templateDownloadErrorMessage(const QString& errorText) {
    const QString lower = errorText.toLower();
    // These must stay in lower case, since they are looked up in the lowered error text: one with
    // a capital would never match.
    static const char* const kLocked[] = {"errno = 32",
                                          "errno = 33",
                                          "(os error: 32",
                                          "sharing violation",
                                          "being used by another process",
                                          "utilizado por otro proceso",
                                          "siendo utilizado por otro proceso",
                                          "cannot access the file",
                                          "no se puede acceder al archivo"};
    for (const char* needle : kLocked) {
        if (lower.contains(QString::fromUtf8(needle)))
            return QStringLiteral(
                "La planilla parece estar abierta en Excel u otro programa. Ciérrala y vuelve a usar "
                "\u201CDescargar plantilla\u201D; cada descarga usa un nombre nuevo para evitar este "
                "bloqueo.");
    }
    return QStringLiteral("No se pudo descargar la plantilla: ") + errorText;
}

// Stamped to the second, without the milliseconds that the template's name has.
QString importReportFileName(const QString& fileTag, const QDateTime& now) {
    return QStringLiteral("reporte_importacion_") + fileTag + QLatin1Char('_') + importStamp(now) +
           QStringLiteral(".txt");
}

QString importReportFileName(const QString& fileTag) { return importReportFileName(fileTag, localNow()); }
