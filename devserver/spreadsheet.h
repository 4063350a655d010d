#pragma once
// Rows of an uploaded client list: CSV (comma or semicolon) or the first
// sheet of an XLSX workbook, read with the program's bounded workbook reader.
// Data rows are cut to the width of the header.
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct SheetRow {
    int number = 0;  // 1-based, as the spreadsheet shows it
    std::vector<std::string> cells;
};

struct Sheet {
    std::vector<std::string> header;
    std::vector<SheetRow> rows;
};

// Data rows an import takes; readers stop one past it so that the caller
// can refuse the file.
inline constexpr size_t kMaxImportRows = 10000;

Sheet parseCsv(std::string content);
// nullopt when the bytes are not a readable workbook.
std::optional<Sheet> parseXlsx(const std::string& bytes);
// "A", "B", ..., "Z", "AA" for 0, 1, ..., 25, 26.
std::string columnLetter(size_t index);

}  // namespace devserver
