#pragma once
// Rows of an uploaded client list: CSV (comma or semicolon) or the first
// sheet of an XLSX workbook.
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

Sheet parseCsv(std::string content);
// nullopt when the bytes are not a readable workbook.
std::optional<Sheet> parseXlsx(const std::string& bytes);
// "A", "B", ..., "Z", "AA" for 0, 1, ..., 25, 26.
std::string columnLetter(size_t index);

}  // namespace devserver
