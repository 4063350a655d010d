#include "devserver/spreadsheet.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

namespace devserver {

namespace {

std::vector<std::string> splitCsvLine(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') cur += '"', ++i;
            else if (ch == '"') quoted = false;
            else cur += ch;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}

std::string trim(std::string s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

uint32_t le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The named members of a ZIP archive, inflated.
std::optional<std::map<std::string, std::string>> unzip(const std::string& zip, const std::vector<std::string>& wanted) {
    if (zip.size() < 22) return std::nullopt;
    size_t eocd = std::string::npos;
    for (size_t i = zip.size() - 22 + 1; i-- > 0 && zip.size() - i < 22 + 65536;)
        if (le(zip, i, 4) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd == std::string::npos) return std::nullopt;
    const uint32_t entries = le(zip, eocd + 10, 2);
    size_t at = le(zip, eocd + 16, 4);
    std::map<std::string, std::string> out;
    for (uint32_t e = 0; e < entries; ++e) {
        if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50) return std::nullopt;
        const uint32_t method = le(zip, at + 10, 2), csize = le(zip, at + 20, 4), usize = le(zip, at + 24, 4);
        const uint32_t nlen = le(zip, at + 28, 2), xlen = le(zip, at + 30, 2), clen = le(zip, at + 32, 2);
        const uint32_t local = le(zip, at + 42, 4);
        const std::string name = zip.substr(at + 46, nlen);
        at += 46 + nlen + xlen + clen;
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
        if (local + 30 > zip.size() || le(zip, local, 4) != 0x04034b50) return std::nullopt;
        const size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        if (data + csize > zip.size() || usize > (64u << 20)) return std::nullopt;
        if (method == 0) {
            out[name] = zip.substr(data, csize);
            continue;
        }
        if (method != 8) return std::nullopt;
        std::string plain(usize, '\0');
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::nullopt;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
        zs.avail_in = csize;
        zs.next_out = reinterpret_cast<Bytef*>(plain.data());
        zs.avail_out = usize;
        const int rc = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        if (rc != Z_STREAM_END) return std::nullopt;
        out[name] = std::move(plain);
    }
    return out;
}

std::string xmlText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const auto semi = s.find(';', i);
        if (semi == std::string::npos) {
            out += s[i];
            continue;
        }
        const std::string ent = s.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            const unsigned long cp = ent.size() > 1 && ent[1] == 'x' ? std::stoul(ent.substr(2), nullptr, 16) : std::stoul(ent.substr(1));
            if (cp < 0x80) out += char(cp);
            else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 63));
            else if (cp < 0x10000) out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 63)), out += char(0x80 | (cp & 63));
            else out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 63)), out += char(0x80 | ((cp >> 6) & 63)), out += char(0x80 | (cp & 63));
        } else {
            out += s.substr(i, semi - i + 1);
        }
        i = semi;
    }
    return out;
}

// Concatenated <t> texts inside a fragment.
std::string runsText(const std::string& fragment) {
    static const std::regex t(R"re(<t(?:\s[^>]*)?>([\s\S]*?)</t>)re");
    std::string out;
    for (auto it = std::sregex_iterator(fragment.begin(), fragment.end(), t); it != std::sregex_iterator(); ++it)
        out += xmlText((*it)[1]);
    return out;
}

size_t columnIndex(const std::string& ref) {
    size_t v = 0;
    for (char c : ref) {
        if (c < 'A' || c > 'Z') break;
        v = v * 26 + (c - 'A' + 1);
    }
    return v - 1;
}

}  // namespace

std::string columnLetter(size_t index) {
    std::string s;
    ++index;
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
            sep = std::count(line.begin(), line.end(), ';') > std::count(line.begin(), line.end(), ',') ? ';' : ',';
            for (auto& h : splitCsvLine(line, sep)) sheet.header.push_back(trim(h));
            continue;
        }
        SheetRow row{number, {}};
        for (auto& c : splitCsvLine(line, sep)) row.cells.push_back(trim(c));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

std::optional<Sheet> parseXlsx(const std::string& bytes) {
    const auto files = unzip(bytes, {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"});
    if (!files || !files->count("xl/worksheets/sheet1.xml")) return std::nullopt;
    std::vector<std::string> shared;
    if (const auto it = files->find("xl/sharedStrings.xml"); it != files->end()) {
        static const std::regex si(R"re(<si>([\s\S]*?)</si>)re");
        for (auto m = std::sregex_iterator(it->second.begin(), it->second.end(), si); m != std::sregex_iterator(); ++m)
            shared.push_back(runsText((*m)[1]));
    }
    const std::string& xml = files->at("xl/worksheets/sheet1.xml");
    static const std::regex rowRe(R"re(<row\b[^>]*\br="(\d+)"[^>]*?(?:/>|>([\s\S]*?)</row>))re");
    static const std::regex cellRe(R"re(<c\b([^>]*?)(?:/>|>([\s\S]*?)</c>))re");
    static const std::regex refRe(R"re(\br="([A-Z]+)\d+")re");
    static const std::regex typeRe(R"re(\bt="(\w+)")re");
    static const std::regex valueRe(R"re(<v>([\s\S]*?)</v>)re");
    std::map<int, std::vector<std::string>> rows;
    for (auto r = std::sregex_iterator(xml.begin(), xml.end(), rowRe); r != std::sregex_iterator(); ++r) {
        const int number = std::stoi((*r)[1]);
        const std::string body = (*r)[2];
        auto& cells = rows[number];
        size_t next = 0;
        for (auto c = std::sregex_iterator(body.begin(), body.end(), cellRe); c != std::sregex_iterator(); ++c) {
            const std::string attrs = (*c)[1], inner = (*c)[2];
            std::smatch m;
            const size_t col = std::regex_search(attrs, m, refRe) ? columnIndex(m[1]) : next;
            next = col + 1;
            const std::string type = std::regex_search(attrs, m, typeRe) ? std::string(m[1]) : "n";
            std::string value;
            if (type == "inlineStr") value = runsText(inner);
            else if (std::regex_search(inner, m, valueRe)) value = xmlText(m[1]);
            if (type == "s") {
                const size_t i = value.empty() ? shared.size() : std::stoul(value);
                value = i < shared.size() ? shared[i] : std::string();
            } else if (type == "b") {
                value = value == "1" ? "true" : "false";
            }
            if (cells.size() <= col) cells.resize(col + 1);
            cells[col] = trim(value);
        }
    }
    Sheet sheet;
    for (auto& [number, cells] : rows) {
        if (sheet.header.empty() && number == rows.begin()->first) {
            sheet.header = cells;
            continue;
        }
        sheet.rows.push_back({number, cells});
    }
    return sheet;
}

}  // namespace devserver
