#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <vector>

// Reads the cell values of an xlsx workbook: sheet names in workbook order
// and each sheet's rows as lists of typed cells. Styles, date formats and
// everything else of the file are ignored.
class XlsxReader {
public:
    enum class CellType { Empty, Text, Integer, Real, Formula, Bool, Error };

    struct Cell {
        CellType type = CellType::Empty;
        QString text;        // Text: the text; Formula: its cached value as written; Error: the code
        qint64 integer = 0;  // Integer
        double real = 0;     // Real
        bool boolean = false;
        QString formula;     // Formula: the formula without "="

        bool isEmpty() const { return type == CellType::Empty; }
    };

    using Row = std::vector<Cell>;

    struct Sheet {
        QString name;
        // Row 1 of the sheet is rows[0]. A row without any value is an empty
        // list; every other row is as wide as the widest row of the sheet.
        std::vector<Row> rows;
    };

    struct Workbook {
        std::vector<Sheet> sheets;
        const Sheet* sheet(const QString& name) const;
    };

    // Throws XlsxReader::Error when the bytes are no readable workbook.
    static Workbook read(const QByteArray& bytes);
    static Workbook readFile(const QString& path);

    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // "A" -> 0, "AB1" -> 27; -1 when the reference has no column letters.
    static int columnIndex(QStringView reference);
};
