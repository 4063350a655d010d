/*
 * Turns SheetSpec values into the bytes of a real workbook. A test fills the specs by hand or with
 * textRow(), then build() writes them to a file in a temporary folder, closes the workbook and
 * reads the file back. The folder goes away when build() returns, so only the returned bytes
 * remain.
 */
#pragma once
// Builds small xlsx files cell by cell (text, numbers, formulas, booleans)
// for the reader tests, with libxlsxwriter.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <string>
#include <variant>
#include <vector>

namespace xlsxfixture {

struct Formula {
    std::string formula;
    // The result stored beside the formula. libxlsxwriter does not calculate, so a reader that
    // takes stored results sees this number.
    double cached = 0;
};
// As the first alternative it is what a default Value holds. build() has no branch for it, so such
// a cell writes nothing.
struct Blank {};
using Value = std::variant<Blank, std::string, double, bool, Formula>;

struct Cell {
    int row;  // 1-based, as the spreadsheet shows it
    int col;  // 0-based
    Value value;
};

struct SheetSpec {
    std::string name;
    std::vector<Cell> cells;
};

inline QByteArray build(const std::vector<SheetSpec>& sheets) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("fixture.xlsx"));
    lxw_workbook* wb = workbook_new(path.constData());
    for (const SheetSpec& s : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.c_str());
        for (const Cell& c : s.cells) {
            // Row 1 becomes 0 for the library. Row 0 would wrap to a huge unsigned number, so rows
            // must start at 1.
            const lxw_row_t r = lxw_row_t(c.row - 1);
            const lxw_col_t col = lxw_col_t(c.col);
            if (const auto* t = std::get_if<std::string>(&c.value))
                worksheet_write_string(ws, r, col, t->c_str(), nullptr);
            else if (const auto* d = std::get_if<double>(&c.value))
                worksheet_write_number(ws, r, col, *d, nullptr);
            else if (const auto* b = std::get_if<bool>(&c.value))
                worksheet_write_boolean(ws, r, col, *b, nullptr);
            else if (const auto* f = std::get_if<Formula>(&c.value))
                worksheet_write_formula_num(ws, r, col, f->formula.c_str(), nullptr, f->cached);
        }
    }
    // Closing writes the file and frees the workbook with its sheets, so it must come before the
    // read and wb is dead afterwards.
    workbook_close(wb);
    QFile file(dir.filePath("fixture.xlsx"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// One row of text cells starting at column A.
inline void textRow(SheetSpec& sheet, int row, const std::vector<std::string>& texts) {
    // Empty texts are skipped but still use up their column: {"a", "", "c"} fills columns 0 and 2.
    for (size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].empty()) sheet.cells.push_back({row, int(i), texts[i]});
}

}  // namespace xlsxfixture
