#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

// Reads the cell values of an xlsx workbook: sheet names in workbook order
// and each sheet's rows of typed cells. Styles, date formats and everything
// else of the file are ignored.
//
// Workbooks come from outside (a template the person picks, an import
// result), so the reader holds only what is written: rows and cells are
// kept sparse, and a workbook beyond the format's own bounds (rows,
// columns) or beyond the reader's (cells, unpacked size, repeated parts)
// is refused with XlsxReader::Error before it can take much memory.
class XlsxReader {
public:
    enum class CellType { Empty, Text, Integer, Real, Formula, Bool, Error };

    struct Cell {
        CellType type = CellType::Empty;
        QString text;        // Text: the text; Formula: its cached value as written; Error: the code
        qint64 integer = 0;  // Integer
        double real = 0;     // Real
        bool boolean = false;
        QString formula;  // Formula: the formula without "="

        bool isEmpty() const { return type == CellType::Empty; }
    };

    // One row with at least one value. Indexing by column (0 = "A") gives an
    // empty cell where nothing is written; size() is one past the last
    // column with a value.
    class Row {
    public:
        int number = 0;                           // 1-based, as the sheet shows it
        std::vector<std::pair<int, Cell>> cells;  // (column, cell), in column order, none empty

        size_t size() const { return cells.empty() ? 0 : size_t(cells.back().first) + 1; }
        const Cell& operator[](size_t column) const;
    };

    struct Sheet {
        QString name;
        // The rows that hold a value, in row order; rows[i].number tells
        // where each stands.
        std::vector<Row> rows;
    };

    struct Workbook {
        std::vector<Sheet> sheets;
        const Sheet* sheet(const QString& name) const;
    };

    // The format's bounds and the reader's.
    static constexpr qint64 kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr qint64 kMaxCells = 1000000;         // values kept, all sheets
    static constexpr qint64 kMaxUnpacked = 128LL << 20;  // bytes inflated, all parts

    // Throws XlsxReader::Error when the bytes are no readable workbook or
    // go beyond the bounds above.
    static Workbook read(const QByteArray& bytes);
    // The same with a lower bound on the values kept: a caller that needs a
    // few thousand rows stops a huge sheet early (TooManyCells).
    static Workbook read(const QByteArray& bytes, qint64 maxCells);
    static Workbook readFile(const QString& path);

    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    class TooManyCells : public Error {
    public:
        TooManyCells() : Error("el libro tiene demasiadas celdas") {}
    };

    // "A" -> 0, "AB1" -> 27, "XFD1" -> 16383; -1 when the reference has no
    // column letters or names a column past the last one.
    static int columnIndex(QStringView reference);
};
