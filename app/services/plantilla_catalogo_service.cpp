/*
 * Turns the bytes of a filled-in xlsx template into stock entries and Spanish error texts. The
 * workbook is read under a cap on cells, one sheet is chosen, the header row is searched to learn
 * which column holds what, and each row after it becomes an entry, an error or nothing. Cells
 * first pass through one plain-text form, so a numeric cell and a number typed as text meet the
 * same parsing. A problem with the whole file replaces everything gathered so far, while a problem
 * in one row costs only that row.
 */
#include "services/plantilla_catalogo_service.h"

#include <QHash>
#include <QLocale>
#include <cmath>
#include <exception>

#include "utils/limites_cantidad.h"
#include "utils/pais.h"

namespace plantilla_catalogo {

namespace {
// Compared with the row's spreadsheet number, not with its index in the vector.
constexpr int kHeaderSearchRows = 30;

// Column indexes learnt from the header row, -1 for a column not found. The price is optional, so
// complete() does not ask for it.
struct Columns {
    int codigo = -1;
    int nombre = -1;
    int cantidad = -1;
    int orden = -1;
    int precio = -1;
    bool complete() const { return codigo >= 0 && nombre >= 0 && cantidad >= 0 && orden >= 0; }
};

// Codigo, nombre and cantidad must match the whole normalised text, while the order and price
// columns match on a part of it: "Número de orden" is found by its "orden". The result may be
// incomplete; the caller tests that with complete().
Columns headerColumns(const XlsxReader::Row& row) {
    // Normalised text -> leftmost column, in column order.
    QHash<QString, int> firstColumn;
    // The hash has no order of its own, so this list keeps the column order that the first-match
    // searches below depend on.
    std::vector<std::pair<QString, int>> ordered;
    for (const auto& [i, cell] : row.cells) {
        const QString text = _normHeaderCell(&cell);
        if (text.isEmpty() || firstColumn.contains(text)) continue;
        firstColumn.insert(text, i);
        ordered.emplace_back(text, i);
    }
    Columns c;
    c.codigo = firstColumn.value(QStringLiteral("codigo"), -1);
    c.nombre = firstColumn.value(QStringLiteral("nombre"), -1);
    c.cantidad = firstColumn.value(QStringLiteral("cantidad"), -1);
    for (const auto& [text, col] : ordered) {
        if (text.contains(u"orden")) {
            c.orden = col;
            break;
        }
    }
    // A country price column wins over a plain "precio" one, wherever it stands.
    for (const auto& [text, col] : ordered) {
        // "Precio MXN" is normalised to "precio mxn" and matches here; "Precio público" does not,
        // and is left to the fallback below.
        const bool country =
            text.contains(u"precio") && (text.contains(u"mxn") || text.contains(u"pen") || text.contains(u"normal"));
        if (country || text == u"mxn" || text == u"pen") {
            c.precio = col;
            break;
        }
    }
    if (c.precio < 0) {
        for (const auto& [text, col] : ordered) {
            if (text.contains(u"precio")) {
                c.precio = col;
                break;
            }
        }
    }
    return c;
}

// An absent column reads like a blank cell. The test must come before the cast, since -1 as size_t
// would be a huge index.
QString cellText(const XlsxReader::Row& row, int column) {
    if (column < 0) return {};
    return _cellPlain(&row[size_t(column)]).trimmed();
}

std::optional<double> parseReal(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);  // C locale: "." only, exponent allowed
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Drops one leading "+": "+5" gives 5 and "++5" gives nothing. Decimals and values beyond 64 bits
// give nothing too.
std::optional<qint64> parseWhole(const QString& text) {
    QString t = text;
    if (t.startsWith(u'+')) t = t.mid(1);
    if (t.isEmpty() || t.startsWith(u'+')) return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

QString rowError(int fila, const QString& what) {
    return QStringLiteral("Fila ") + QString::number(fila) + QStringLiteral(": ") + what;
}
}  // namespace

QString textoDemasiadasFilas() {
    return QStringLiteral("El archivo tiene más de %1 filas de datos. Divídelo en archivos más pequeños.")
        .arg(kMaxFilas);
}

// The pointer leads into `book`, which must outlive it.
const XlsxReader::Sheet* _sheetPlantillaCatalogo(const XlsxReader::Workbook& book) {
    if (book.sheets.empty()) return nullptr;
    if (const auto* s = book.sheet(QStringLiteral("Plantilla"))) return s;
    if (const auto* s = book.sheet(QStringLiteral("Sheet1"))) return s;
    return &book.sheets.front();
}

// 12.0 becomes "12" and 12.5 stays "12.5". The 'f' format keeps large whole values free of an
// exponent, which parseWhole could not read.
QString numberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value)) return QString::number(value, 'f', 0);
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString _cellPlain(const XlsxReader::Cell* cell) {
    if (!cell) return {};
    switch (cell->type) {
        case XlsxReader::CellType::Empty:
            return {};
        case XlsxReader::CellType::Text:
            return cell->text;
        case XlsxReader::CellType::Integer:
            return QString::number(cell->integer);
        case XlsxReader::CellType::Real:
            return numberText(cell->real);
        case XlsxReader::CellType::Formula:
            return cell->formula;
        case XlsxReader::CellType::Bool:
            return cell->boolean ? QStringLiteral("true") : QStringLiteral("false");
        case XlsxReader::CellType::Error:
            return cell->text;
    }
    return {};
}

// Lower-casing comes first, so the replacements need only the small accented letters: " CÓDIGO "
// becomes "codigo".
QString _normHeaderCell(const XlsxReader::Cell* cell) {
    QString t = _cellPlain(cell).toLower().trimmed();
    t.replace(u'á', u'a').replace(u'é', u'e').replace(u'í', u'i').replace(u'ó', u'o').replace(u'ú', u'u');
    t.replace(u'ñ', u'n');
    return t;
}

QString precioHeader(const QString& pais) { return Pais::de(pais.toUpper()).etiquetaPrecio; }

}  // namespace plantilla_catalogo

CatalogoMasivoParseResult parsePlantillaCatalogoCargaMasiva(const QByteArray& bytes) {
    using namespace plantilla_catalogo;
    CatalogoMasivoParseResult result;
    // Drops the entries and row errors gathered so far, so that the answer holds this one error
    // alone.
    auto only = [&result](QString error) {
        result.entries.clear();
        result.errors = {std::move(error)};
        return result;
    };

    XlsxReader::Workbook book;
    try {
        // Going over the cell cap is answered with the same text as going over the row limit
        // further down.
        book = XlsxReader::read(bytes, kMaxCeldas);
    } catch (const XlsxReader::TooManyCells&) {
        return only(textoDemasiadasFilas());
    } catch (const std::exception& e) {
        return only(QStringLiteral("No se pudo leer el archivo Excel: ") + QString::fromUtf8(e.what()));
    }
    const XlsxReader::Sheet* sheet = _sheetPlantillaCatalogo(book);
    if (!sheet) return only(QStringLiteral("El archivo no contiene hojas."));
    const auto& rows = sheet->rows;
    if (rows.empty()) return only(QStringLiteral("La hoja está vacía."));

    int headerIndex = -1;
    Columns cols;
    // Takes the first row with all four required headers, so title rows above the table are passed
    // over.
    for (int i = 0; i < int(rows.size()) && rows[size_t(i)].number <= kHeaderSearchRows; ++i) {
        cols = headerColumns(rows[size_t(i)]);
        if (cols.complete()) {
            headerIndex = i;
            break;
        }
    }
    if (headerIndex < 0)
        return only(
            QStringLiteral("No se encontró la fila de encabezados. Debe incluir: Código, Nombre, Cantidad, "
                           "Número de orden (columna de precio opcional)."));

    int filasDeDatos = 0;
    for (int i = headerIndex + 1; i < int(rows.size()); ++i) {
        const XlsxReader::Row& row = rows[size_t(i)];
        const int fila = row.number;
        const QString codigoText = cellText(row, cols.codigo);
        const QString cantidadText = cellText(row, cols.cantidad);
        const QString ordenText = cellText(row, cols.orden);
        // Rows with neither code nor amount are skipped without an error, whatever else they hold,
        // and do not count towards the limit.
        if (codigoText.isEmpty() && cantidadText.isEmpty()) continue;
        if (++filasDeDatos > kMaxFilas) return only(textoDemasiadasFilas());

        const auto codigo = parseWhole(codigoText);
        // This check and the ones below leave the row at its first problem, so a row adds at most
        // one error.
        if (!codigo) {
            result.errors.push_back(rowError(fila, QStringLiteral("código inválido o vacío.")));
            continue;
        }

        qint64 cantidad = 0;
        bool demasiada = false;
        if (!cantidadText.isEmpty()) {
            // "2,5" becomes "2.5", is refused as a whole number, and is rounded as a real to 3.
            const QString t = QString(cantidadText).replace(u',', u'.');
            if (auto whole = parseWhole(t)) {
                cantidad = *whole;
            } else if (auto real = parseReal(t)) {
                // Rounded only within the bounds: beyond them the conversion is meaningless.
                if (*real > double(limites::kCantidadMaxima))
                    demasiada = true;
                else if (*real < 0)
                    cantidad = -1;
                else
                    cantidad = qint64(std::llround(*real));
            } else {
                result.errors.push_back(
                    rowError(fila, QStringLiteral("cantidad inválida (“") + cantidadText + QStringLiteral("”).")));
                continue;
            }
        }
        // Also catches the -1 set for negative decimals, so "-0,4" is refused instead of being
        // rounded to 0.
        if (cantidad < 0) {
            result.errors.push_back(rowError(fila, QStringLiteral("la cantidad no puede ser negativa.")));
            continue;
        }
        // A whole number too long for 64 bits fails parseWhole, is read as a real and arrives here
        // through `demasiada`.
        if (demasiada || cantidad > limites::kCantidadMaxima) {
            result.errors.push_back(rowError(
                fila, QStringLiteral("la cantidad no puede ser mayor que ") + limites::textoCantidadMaxima() + u'.'));
            continue;
        }

        std::optional<double> precio;
        // Tells a blank cell in an existing price column from a sheet without that column;
        // `precio` is empty in both cases.
        bool precioVacio = false;
        if (cols.precio >= 0) {
            const QString precioText = cellText(row, cols.precio);
            if (precioText.isEmpty()) {
                precioVacio = true;
            } else {
                precio = parseReal(QString(precioText).replace(u',', u'.'));
                if (!precio) {
                    result.errors.push_back(
                        rowError(fila, QStringLiteral("precio inválido (“") + precioText + QStringLiteral("”).")));
                    continue;
                }
                if (!limites::precioValido(*precio)) {
                    result.errors.push_back(rowError(fila, QStringLiteral("precio fuera de rango (“") + precioText +
                                                               QStringLiteral("”): debe ser mayor que 0 y menor que ") +
                                                               limites::textoPrecioMaximo() + u'.'));
                    continue;
                }
            }
        }
        // Both price conditions hold only when the sheet has no price column, and then a zero
        // amount leaves nothing to import. With the column, even a blank price keeps the row.
        if (cantidad == 0 && !precio && !precioVacio) continue;

        CatalogoMasivoImportEntry entry;
        entry.codigo = *codigo;
        entry.cantidad = cantidad;
        if (!ordenText.isEmpty()) entry.numeroOrden = ordenText;
        entry.fila = fila;
        entry.precio = precio;
        entry.precioVacio = precioVacio;
        result.entries.push_back(std::move(entry));
    }

    // Skipped rows leave no trace, so a sheet made only of them would otherwise look like a
    // successful import.
    if (result.entries.empty() && result.errors.empty())
        result.errors.push_back(QStringLiteral("No hay filas de datos para importar."));
    return result;
}
