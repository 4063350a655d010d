/*
 * Feeds XlsxReader workbooks built in memory and checks both what it reads and what it refuses.
 * One comes from libxlsxwriter through the fixture, others from two small zip writers here: zipOf
 * stores plain entries, and zipParts can deflate a part and let its headers claim a false size or
 * offset. Both writers collect the entries and the central directory side by side and join them at
 * the end, since the directory holds the position of each entry. Row numbers count from one, as in
 * the sheet, and columns from zero.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

#include "../reports/xlsx_fixture.h"
#include "utils/xlsx_reader.h"

using CellType = XlsxReader::CellType;

namespace {

// Zip fields are little-endian, so the low byte goes first; put32 follows with the low half first,
// and 0x04034b50 comes out as the bytes 50 4B 03 04.
void put16(QByteArray& out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

// A zip of stored (uncompressed) entries, as some programs write them.
QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>>& entries) {
    QByteArray out, central;
    for (const auto& [name, data] : entries) {
        const QByteArray n = name.toUtf8();
        const quint32 crc = crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
        put16(out, quint16(n.size()));
        put16(out, 0);
        out.append(n).append(data);
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, crc);
        put32(central, quint32(data.size()));
        put32(central, quint32(data.size()));
        put16(central, quint16(n.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.append(n);
    }
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// A workbook as other programs write it: sheets listed in another order than
// their parts, rich and phonetic text, inline strings, cells without
// references, gaps between rows.
QByteArray handWritten() {
    // Datos comes first here though it points at rId2, the second part, so sheet order has to
    // follow this list and not the part names.
    const QByteArray workbook = R"(<?xml version="1.0"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
          xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
  <sheets><sheet name="Datos" sheetId="2" r:id="rId2"/><sheet name="Plantilla" sheetId="1" r:id="rId1"/></sheets>
</workbook>)";
    // One target is relative to the xl folder and the other starts at the package root; both have
    // to lead to a part.
    const QByteArray rels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>
  <Relationship Id="rId2" Type="x/worksheet" Target="/xl/worksheets/sheet2.xml"/>
</Relationships>)";
    // Entry 1 is split into three runs that join to "Número de orden". The blank at the end of
    // "ero de " counts, and the text under rPh is a reading hint that must stay out.
    const QByteArray shared = R"(<?xml version="1.0"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
  <si><t>Código</t></si>
  <si><r><t>Núm</t></r><r><rPr><b/></rPr><t xml:space="preserve">ero de </t></r><r><t>orden</t></r><rPh><t>ignored</t></rPh></si>
</sst>)";
    // In row 2 the values 0 and 1 are indexes into the shared strings. The cells of row 5 carry no
    // reference, so they take columns 0 to 3 by position, and the empty row 6 must not appear.
    const QByteArray sheet1 = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
  <row r="2"><c r="B2" t="s"><v>0</v></c><c r="D2" t="s"><v>1</v></c></row>
  <row r="5"><c t="inlineStr"><is><t>en línea</t></is></c><c><v>12</v></c><c t="b"><v>1</v></c><c t="e"><v>#DIV/0!</v></c></row>
  <row r="6"/>
</sheetData></worksheet>)";
    // The formula cell holds its source, with the ampersand escaped, and its cached result ab; B1
    // is missing, so C1 must land on column 2 by its reference.
    const QByteArray sheet2 = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
  <row r="1"><c r="A1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="C1"><v>2.5E3</v></c></row>
</sheetData></worksheet>)";
    return zipOf({{"xl/workbook.xml", workbook},
                  {"xl/_rels/workbook.xml.rels", rels},
                  {"xl/sharedStrings.xml", shared},
                  {"xl/worksheets/sheet1.xml", sheet1},
                  {"xl/worksheets/sheet2.xml", sheet2}});
}

}  // namespace

TEST(XlsxReader, ReadsSheetsInWorkbookOrderWithTheirCells) {
    const XlsxReader::Workbook book = XlsxReader::read(handWritten());
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0].name, "Datos");
    EXPECT_EQ(book.sheets[1].name, "Plantilla");

    const auto& rows = book.sheet("Plantilla")->rows;
    ASSERT_EQ(rows.size(), 2u);  // only rows with values: 2 and 5
    EXPECT_EQ(rows[0].number, 2);
    // D2 is column index 3, which makes the size 4; reading index 9 further down is still allowed
    // and gives an empty cell.
    ASSERT_EQ(rows[0].size(), 4u);  // one past its last value
    EXPECT_TRUE(rows[0][0].isEmpty());
    EXPECT_EQ(rows[0][1].text, "Código");
    EXPECT_EQ(rows[0][3].text, "Número de orden");  // runs joined, phonetic hint left out
    EXPECT_TRUE(rows[0][9].isEmpty());
    EXPECT_EQ(rows[1].number, 5);
    EXPECT_EQ(rows[1][0].type, CellType::Text);
    EXPECT_EQ(rows[1][0].text, "en línea");
    EXPECT_EQ(rows[1][1].type, CellType::Integer);
    EXPECT_EQ(rows[1][1].integer, 12);
    EXPECT_EQ(rows[1][2].type, CellType::Bool);
    EXPECT_TRUE(rows[1][2].boolean);
    EXPECT_EQ(rows[1][3].type, CellType::Error);

    const auto& datos = book.sheet("Datos")->rows;
    ASSERT_EQ(datos.size(), 1u);
    EXPECT_EQ(datos[0][0].type, CellType::Formula);
    EXPECT_EQ(datos[0][0].formula, "\"a\"&\"b\"");
    EXPECT_EQ(datos[0][0].text, "ab");
    EXPECT_EQ(datos[0][2].type, CellType::Real);
    EXPECT_DOUBLE_EQ(datos[0][2].real, 2500);
}

TEST(XlsxReader, ReadsWhatLibxlsxwriterWrites) {
    using namespace xlsxfixture;
    SheetSpec s{"Hoja", {}};
    // Cells are given as row from one, column from zero, value. 3.0 is expected back as Integer
    // and 3.6 as Real; the formula loses its equals sign and its cached 6 arrives as text.
    s.cells = {{1, 0, std::string("texto")}, {1, 1, 3.0}, {1, 2, 3.6}, {2, 0, true}, {2, 1, Formula{"=B1*2", 6}},
               {3, 4, std::string("lejos")}};
    const auto book = XlsxReader::read(build({s}));
    const auto& rows = book.sheets.at(0).rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].text, "texto");
    EXPECT_EQ(rows[0][1].type, CellType::Integer);
    EXPECT_EQ(rows[0][2].type, CellType::Real);
    EXPECT_DOUBLE_EQ(rows[0][2].real, 3.6);
    EXPECT_EQ(rows[1][0].type, CellType::Bool);
    EXPECT_EQ(rows[1][1].type, CellType::Formula);
    EXPECT_EQ(rows[1][1].formula, "B1*2");
    EXPECT_EQ(rows[1][1].text, "6");
    EXPECT_EQ(rows[2].number, 3);
    EXPECT_EQ(rows[2].size(), 5u);
    EXPECT_EQ(rows[2][4].text, "lejos");
}

TEST(XlsxReader, RejectsWhatIsNoWorkbook) {
    EXPECT_THROW(XlsxReader::read("no es un zip"), XlsxReader::Error);
    EXPECT_THROW(XlsxReader::read(zipOf({{"otro.txt", "x"}})), XlsxReader::Error);
    // Replacing one byte by another keeps every length and offset right, so the CRC is what
    // exposes the change. The entries are stored, hence the text can be found in the raw bytes.
    QByteArray damaged = handWritten();
    damaged[damaged.indexOf("Código")] = 'X';  // content no longer matches its checksum
    EXPECT_THROW(XlsxReader::read(damaged), XlsxReader::Error);
    // The last 40 bytes still contain the 22-byte end record, but the directory it points to is
    // cut away except for a tail.
    EXPECT_THROW(XlsxReader::read(handWritten().right(40)), XlsxReader::Error);
    EXPECT_THROW(XlsxReader::read(zipOf(
                     {{"xl/workbook.xml", "<workbook><sheets>"}, {"xl/_rels/workbook.xml.rels", "<Relationships/>"}})),
                 XlsxReader::Error);
}

TEST(XlsxReader, ColumnIndexOfReferences) {
    EXPECT_EQ(XlsxReader::columnIndex(u"A1"), 0);
    EXPECT_EQ(XlsxReader::columnIndex(u"Z9"), 25);
    EXPECT_EQ(XlsxReader::columnIndex(u"AA10"), 26);
    // X, F and D count 24, 6 and 4: 24 * 676 + 6 * 26 + 4 is 16384, and less one gives index
    // 16383.
    EXPECT_EQ(XlsxReader::columnIndex(u"XFD1"), 16383);
    EXPECT_EQ(XlsxReader::columnIndex(u"12"), -1);
    EXPECT_EQ(XlsxReader::columnIndex(u"XFE1"), -1);  // past the last column
    // Fourteen letters overflow a 32-bit index, so a check made only after the last letter could
    // see a wrapped value.
    EXPECT_EQ(XlsxReader::columnIndex(u"ABCDEFGHIJKLMN1"), -1);
}

namespace {

// One part of a hand-made zip, with what its headers may claim.
struct Part {
    QString name;
    QByteArray data;
    bool deflate = false;
    std::optional<quint32> claimedSize;    // uncompressed size in the headers
    std::optional<quint32> claimedOffset;  // where the directory says it starts
};

QByteArray deflated(const QByteArray& data) {
    z_stream z{};
    // Negative window bits ask for raw deflate data; a zip entry carries no zlib header or
    // trailer.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible result, so one deflate call with Z_FINISH is enough;
    // the resize afterwards cuts the buffer to the bytes written.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray zipParts(const std::vector<Part>& parts) {
    QByteArray out, central;
    for (const Part& p : parts) {
        const QByteArray n = p.name.toUtf8();
        const QByteArray body = p.deflate ? deflated(p.data) : p.data;
        const quint32 crc = crc32(0L, reinterpret_cast<const Bytef*>(p.data.constData()), uInt(p.data.size()));
        // A claimed size goes into both headers, so they agree with each other; the packed size
        // written beside it stays true.
        const quint32 size = p.claimedSize.value_or(quint32(p.data.size()));
        const quint16 method = p.deflate ? 8 : 0;
        // A claimed offset changes the directory alone; the entry itself is still written at its
        // real place.
        const quint32 offset = p.claimedOffset.value_or(quint32(out.size()));
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put32(out, 0);
        put32(out, crc);
        put32(out, quint32(body.size()));
        put32(out, size);
        put16(out, quint16(n.size()));
        put16(out, 0);
        out.append(n).append(body);
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, quint32(body.size()));
        put32(central, size);
        put16(central, quint16(n.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.append(n);
    }
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(parts.size()));
    put16(out, quint16(parts.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

const QByteArray kRels = R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)";

QByteArray workbookXml(int sheets) {
    QByteArray xml =
        R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    // Each sheet has its own name, H0, H1 and so on, but all share rId1, so a long list can point
    // at one part.
    for (int i = 0; i < sheets; ++i) xml += "<sheet name=\"H" + QByteArray::number(i) + "\" r:id=\"rId1\"/>";
    return xml + "</sheets></workbook>";
}

// A one-sheet workbook with these rows inside <sheetData>, deflated as
// writers do.
std::vector<Part> oneSheet(const QByteArray& rows, int listed = 1) {
    std::vector<Part> parts(3);
    parts[0].name = "xl/workbook.xml";
    parts[0].data = workbookXml(listed);
    parts[1].name = "xl/_rels/workbook.xml.rels";
    parts[1].data = kRels;
    parts[2].name = "xl/worksheets/sheet1.xml";
    parts[2].data = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    parts[2].deflate = true;
    return parts;
}

}  // namespace

TEST(XlsxReader, KeepsWideAndFarCellsSparse) {
    // Far cells cost what they hold, not the rows and columns before them.
    QByteArray rows;
    // Rows 500 to 1000000 in steps of 500 each hold one cell in the last column. Stored densely,
    // 2000 rows of 16384 columns would be about 32.8 million cells.
    for (int r = 1; r <= 2000; ++r)
        rows += "<row r=\"" + QByteArray::number(r * 500) + "\"><c r=\"XFD" + QByteArray::number(r * 500) + "\"><v>" +
                QByteArray::number(r) + "</v></c></row>";
    rows += R"(<row r="1048576"><c r="A1048576"><v>7</v></c></row>)";
    const auto book = XlsxReader::read(zipParts(oneSheet(rows)));
    const auto& sheet = book.sheets.at(0).rows;
    ASSERT_EQ(sheet.size(), 2001u);
    EXPECT_EQ(sheet[0].number, 500);
    EXPECT_EQ(sheet[0].size(), 16384u);
    EXPECT_EQ(sheet[0].cells.size(), 1u);
    EXPECT_EQ(sheet[0][16383].integer, 1);
    EXPECT_EQ(sheet.back().number, 1048576);
}

TEST(XlsxReader, RefusesWorkbooksPastTheBounds) {
    QByteArray manyCells = "<row r=\"1\">";
    // The <= writes one cell more than kMaxColumns, and without references the reader has to
    // notice it from its own count.
    for (int i = 0; i <= XlsxReader::kMaxColumns; ++i) manyCells += "<c><v>1</v></c>";  // no references
    manyCells += "</row>";
    std::vector<Part> repeatedEntry = oneSheet("<row r=\"1\"><c><v>1</v></c></row>");
    repeatedEntry.push_back(repeatedEntry.back());
    std::vector<Part> claimsMore = oneSheet("<row r=\"1\"><c><v>1</v></c></row>");
    claimsMore.back().claimedSize = quint32(XlsxReader::kMaxUnpacked + 1);
    // Over a mebibyte of blanks packs into little, yet the headers claim 1000 bytes; unpacking
    // that runs past the claim must be an error.
    std::vector<Part> inflatesPastItsSize = oneSheet("<row r=\"1\"><c><v>1</v></c></row>" + QByteArray(1 << 20, ' '));
    inflatesPastItsSize.back().claimedSize = 1000;
    std::vector<Part> offsetNear4G = oneSheet("<row r=\"1\"><c><v>1</v></c></row>");
    // Adding the 30 bytes of a local header to 0xFFFFFFF0 wraps to 14 in 32 bits, which would look
    // like a position inside the file.
    offsetNear4G.back().claimedOffset = 0xFFFFFFF0u;

    struct Row {
        const char* what;
        QByteArray bytes;
    };
    // 2147483648 does not fit a signed 32-bit int, and 2147483647 fits but overflows as soon as
    // one is added. The 2000 sheets share one part, so a small file would ask for the same parsing
    // 2000 times.
    const Row rows[] = {
        {"row past the last", zipParts(oneSheet(R"(<row r="40000000"><c r="A40000000"><v>1</v></c></row>)"))},
        {"row past 32 bits", zipParts(oneSheet(R"(<row r="2147483648"><c><v>1</v></c></row>)"))},
        {"row at the int limit", zipParts(oneSheet(R"(<row r="2147483647"><c><v>1</v></c></row>)"))},
        {"row zero", zipParts(oneSheet(R"(<row r="0"><c><v>1</v></c></row>)"))},
        {"column of 14 letters", zipParts(oneSheet(R"(<row r="1"><c r="ABCDEFGHIJKLMN1"><v>1</v></c></row>)"))},
        {"column past the last", zipParts(oneSheet(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"))},
        {"columns counted past the last", zipParts(oneSheet(manyCells))},
        {"sheet listed twice", zipParts(oneSheet("<row r=\"1\"><c><v>1</v></c></row>", 2000))},
        {"part twice in the zip", zipParts(repeatedEntry)},
        {"size over the unpacked bound", zipParts(claimsMore)},
        {"inflates past its size", zipParts(inflatesPastItsSize)},
        {"offset near 4 GB", zipParts(offsetNear4G)},
    };
    for (const Row& r : rows) EXPECT_THROW(XlsxReader::read(r.bytes), XlsxReader::Error) << r.what;
}
