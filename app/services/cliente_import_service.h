#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// One row error or warning of an import, as the middleware reports it.
struct ImportIssue {
    std::optional<qint64> row;
    std::optional<QString> field;
    std::optional<QString> column;  // spreadsheet column letter
    QString message;

    static ImportIssue fromJson(const nlohmann::ordered_json& json);
    // "Fila 7 | Columna C | Campo celular | mensaje"
    QString lineSummary() const;
};

// One row skipped because its document is already on file.
struct ImportDuplicate {
    std::optional<qint64> row;
    std::optional<QString> tipoDocumento;
    std::optional<QString> documento;

    static ImportDuplicate fromJson(const nlohmann::ordered_json& json);
};

// What one upload came to. Built from the middleware's answer, never sent.
struct ClienteImportResult {
    bool success = false;
    qint64 totalRows = 0;
    qint64 created = 0;
    qint64 skipped = 0;
    qint64 failed = 0;
    std::vector<ImportIssue> errors;
    std::vector<ImportIssue> warnings;
    std::vector<ImportDuplicate> skippedDuplicates;
    QString message;

    bool hasIssues() const { return !errors.empty() || !warnings.empty() || !skippedDuplicates.empty(); }
    // The report file's text; `generado` is the moment written on its second line.
    QString toPlainTextReport(const QString& titleTag, const QDateTime& generado) const;
    QString toPlainTextReport(const QString& titleTag) const;
};

// The file the person chose: its name as the dialog gives it and its bytes
// (none when it could not be read).
struct ImportFile {
    QString name;
    std::optional<QByteArray> bytes;
};

// Client and prospect import through the middleware, which parses the file
// and creates the records; the program never reads the file itself. Holds
// only the middleware address, so it may outlive nothing it calls.
class ClienteImportService {
public:
    ClienteImportService();
    explicit ClienteImportService(QString middlewareUrl);

    static const QString kFormatoInvalido;  // "Formato inválido. Solo se permite CSV o XLSX."
    // The largest file sent to the middleware (a client list of a few
    // thousand rows is far smaller).
    static constexpr qint64 kMaxFileBytes = 10LL << 20;
    static QString archivoDemasiadoGrande();

    // "csv" or "xlsx" (any case) after a last dot that is neither the first
    // nor the last character.
    static bool isAllowedFileName(const QString& fileName);

    // Uploads the file. A status outside 2xx is a result with success false;
    // a bad file, an HTML or non-JSON answer and transport failures throw.
    QCoro::Task<ClienteImportResult> importFromFile(ImportFile file, qint64 idConsultora, QString tipoRegistro,
                                                    QString token);
    // The middleware's template, or the built-in one when it answers
    // anything but 2xx. A failed request throws.
    QCoro::Task<QByteArray> fetchTemplateCsvBytes();
    static QByteArray getTemplateCsvBytes();
    // "plantilla_import_clientes_prospectos_YYYYMMDD_HHMMSS_mmm.csv" from the app clock.
    static QString newTemplateDownloadFileName();
    static QString newTemplateDownloadFileName(const QDateTime& now);
    static QString templateDownloadErrorMessage(const QString& errorText);

    // Reads the upload's answer (steps after the request), for tests too.
    static ClienteImportResult resultFromAnswer(int status, const QByteArray& body, const QString& middlewareUrl);

private:
    QString m_baseUrl;
};

// "reporte_importacion_<tag>_YYYYMMDD_HHMMSS.txt"
QString importReportFileName(const QString& fileTag, const QDateTime& now);
QString importReportFileName(const QString& fileTag);
