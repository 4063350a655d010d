/*
 * Turns the bytes of a CSV text or an XLSX workbook into the same Sheet: a trimmed header, then
 * data rows that carry their row number. Both readers take the first row as the header and let its
 * width cap the cells kept of later rows, so the header has to be read first. A data row may still
 * be shorter than the header, so its size must be checked before it is indexed by a header column.
 */
#include "devserver/spreadsheet.h"

#include <QLocale>

#include <algorithm>
#include <sstream>

#include "utils/xlsx_reader.h"

namespace devserver {

namespace {

// At most `maxCells` cells; the rest of the line is not read.
std::vector<std::string> splitCsvLine(const std::string& line, char sep, size_t maxCells) {
    // Inside quotes a separator is plain text and a doubled quote is one quote: the line "a
    // ""b""",c gives the cells a "b" and c.
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (out.size() >= maxCells) return out;
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"')
                cur += '"', ++i;
            else if (ch == '"')
                quoted = false;
            else
                cur += ch;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    // The last cell has no separator after it, so it is added here; "a," gives two cells, the
    // second empty.
    if (out.size() < maxCells) out.push_back(cur);
    return out;
}

std::string trim(std::string s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string cellText(const XlsxReader::Cell& c) {
    switch (c.type) {
        case XlsxReader::CellType::Empty:
            return {};
        case XlsxReader::CellType::Text:
        case XlsxReader::CellType::Error:
        case XlsxReader::CellType::Formula:
            return c.text.toStdString();
        case XlsxReader::CellType::Integer:
            return std::to_string(c.integer);
        case XlsxReader::CellType::Real:
            // The shortest digits that read back as the same double: 0.1 stays "0.1".
            return QString::number(c.real, 'g', QLocale::FloatingPointShortest).toStdString();
        case XlsxReader::CellType::Bool:
            return c.boolean ? "true" : "false";
    }
    return {};
}

}  // namespace

std::string columnLetter(size_t index) {
    std::string s;
    ++index;
    // Base 26 without a zero digit, hence the "- 1" in each round: index 27 is raised to 28, gives
    // B, then 27 / 26 = 1 gives A, so "AB".
    while (index) {
        s.insert(s.begin(), char('A' + (index - 1) % 26));
        index = (index - 1) / 26;
    }
    return s;
}

Sheet parseCsv(std::string content) {
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
    std::istringstream in(content);
    std::string line;
    Sheet sheet;
    int number = 0;
    char sep = ',';
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            // Only more semicolons than commas choose the semicolon; a tie takes the comma.
            sep = std::count(line.begin(), line.end(), ';') > std::count(line.begin(), line.end(), ',') ? ';' : ',';
            for (auto& h : splitCsvLine(line, sep, size_t(XlsxReader::kMaxColumns))) sheet.header.push_back(trim(h));
            continue;
        }
        // Stops with 10001 rows held, one more than an import takes.
        if (sheet.rows.size() > kMaxImportRows) break;
        SheetRow row{number, {}};
        for (auto& c : splitCsvLine(line, sep, sheet.header.size())) row.cells.push_back(trim(c));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

std::optional<Sheet> parseXlsx(const std::string& bytes) {
    XlsxReader::Workbook book;
    try {
        // The array borrows the string's buffer without copying it, so it must not outlive this
        // call.
        book = XlsxReader::read(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    } catch (const XlsxReader::Error&) {
        return std::nullopt;
    }
    if (book.sheets.empty()) return std::nullopt;
    Sheet sheet;
    bool first = true;
    for (const XlsxReader::Row& row : book.sheets.front().rows) {
        if (sheet.rows.size() > kMaxImportRows) break;
        // Data rows are cut to the header: nothing past it is read.
        const size_t width = first ? row.size() : std::min(row.size(), sheet.header.size());
        // Cells come with their column; columns the row does not list stay empty strings.
        std::vector<std::string> cells(width);
        for (const auto& [column, cell] : row.cells)
            if (size_t(column) < width) cells[size_t(column)] = trim(cellText(cell));
        if (first)
            sheet.header = std::move(cells);
        else
            sheet.rows.push_back({row.number, std::move(cells)});
        first = false;
    }
    return sheet;
}

}  // namespace devserver
