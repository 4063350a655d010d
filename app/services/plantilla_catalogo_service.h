#pragma once

// The bulk catalogue template: the rows handed to its writer
// (ExcelService::exportPlantillaCatalogoMasivo) and the reader of a
// filled-in template, which turns it into validated stock entries plus the
// Spanish errors of the rows it left out.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "utils/xlsx_reader.h"

// One product offered in the template.
struct PlantillaCatalogoRow {
    qint64 cantidad = 0;
    qint64 codigo = 0;
    QString nombre;
    std::optional<double> precioRef;
};

// One accepted data row.
struct CatalogoMasivoImportEntry {
    qint64 codigo = 0;
    qint64 cantidad = 0;
    std::optional<QString> numeroOrden;
    int fila = 0;  // as the spreadsheet numbers it (first row = 1)
    std::optional<double> precio;
    bool precioVacio = false;
};

struct CatalogoMasivoParseResult {
    std::vector<CatalogoMasivoImportEntry> entries;
    std::vector<QString> errors;
};

// Reads the bytes of an xlsx file. Never throws: every problem, the file's
// own included, ends up in `errors`.
CatalogoMasivoParseResult parsePlantillaCatalogoCargaMasiva(const QByteArray& bytes);

// Reader internals, public for their tests.
namespace plantilla_catalogo {
// An uploaded workbook is untrusted: beyond this many data rows it is
// refused whole, and the workbook reader stops keeping values well before a
// huge sheet fills the memory.
inline constexpr int kMaxFilas = 5000;
// Values kept from the whole workbook: the data rows with room for a few
// columns of her own beside the template's five.
inline constexpr qint64 kMaxCeldas = qint64(kMaxFilas + 30) * 16;
QString textoDemasiadasFilas();
// "Plantilla", else "Sheet1", else the first sheet; null without sheets.
const XlsxReader::Sheet* _sheetPlantillaCatalogo(const XlsxReader::Workbook& book);
QString _cellPlain(const XlsxReader::Cell* cell);
QString _normHeaderCell(const XlsxReader::Cell* cell);
// The price header for a country code: "Precio MXN", "Precio PEN" or "Precio normal".
QString precioHeader(const QString& pais);
// A number as the template writes it: no decimals for a whole value, else
// the shortest decimal text with a point.
QString numberText(double value);
}  // namespace plantilla_catalogo
