#include <gtest/gtest.h>
#include <zlib.h>

#include "../reports/xlsx_fixture.h"
#include "utils/xlsx_reader.h"

using CellType = XlsxReader::CellType;

namespace {

void put16(QByteArray& out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& out, quint32 v) { put16(out, quint16(v & 0xFFFF)); put16(out, quint16(v >> 16)); }

// A zip of stored (uncompressed) entries, as some programs write them.
QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>>& entries) {
    QByteArray out, central;
    for (const auto& [name, data] : entries) {
        const QByteArray n = name.toUtf8();
        const quint32 crc = crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50); put16(out, 20); put16(out, 0); put16(out, 0); put32(out, 0);
        put32(out, crc); put32(out, quint32(data.size())); put32(out, quint32(data.size()));
        put16(out, quint16(n.size())); put16(out, 0);
        out.append(n).append(data);
        put32(central, 0x02014b50); put16(central, 20); put16(central, 20); put16(central, 0); put16(central, 0);
        put32(central, 0); put32(central, crc); put32(central, quint32(data.size())); put32(central, quint32(data.size()));
        put16(central, quint16(n.size())); put16(central, 0); put16(central, 0); put16(central, 0); put16(central, 0);
        put32(central, 0); put32(central, offset);
        central.append(n);
    }
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50); put16(out, 0); put16(out, 0); put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size())); put32(out, quint32(central.size())); put32(out, centralOffset); put16(out, 0);
    return out;
}

// A workbook as other programs write it: sheets listed in another order than
// their parts, rich and phonetic text, inline strings, cells without
// references, gaps between rows.
QByteArray handWritten() {
    const QByteArray workbook = R"(<?xml version="1.0"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
          xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
  <sheets><sheet name="Datos" sheetId="2" r:id="rId2"/><sheet name="Plantilla" sheetId="1" r:id="rId1"/></sheets>
</workbook>)";
    const QByteArray rels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>
  <Relationship Id="rId2" Type="x/worksheet" Target="/xl/worksheets/sheet2.xml"/>
</Relationships>)";
    const QByteArray shared = R"(<?xml version="1.0"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
  <si><t>Código</t></si>
  <si><r><t>Núm</t></r><r><rPr><b/></rPr><t xml:space="preserve">ero de </t></r><r><t>orden</t></r><rPh><t>ignored</t></rPh></si>
</sst>)";
    const QByteArray sheet1 = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
  <row r="2"><c r="B2" t="s"><v>0</v></c><c r="D2" t="s"><v>1</v></c></row>
  <row r="5"><c t="inlineStr"><is><t>en línea</t></is></c><c><v>12</v></c><c t="b"><v>1</v></c><c t="e"><v>#DIV/0!</v></c></row>
  <row r="6"/>
</sheetData></worksheet>)";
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
    ASSERT_EQ(rows.size(), 5u);  // the trailing empty row 6 is no content
    EXPECT_TRUE(rows[0].empty());
    ASSERT_EQ(rows[1].size(), 4u);  // as wide as the widest row
    EXPECT_TRUE(rows[1][0].isEmpty());
    EXPECT_EQ(rows[1][1].text, "Código");
    EXPECT_EQ(rows[1][3].text, "Número de orden");  // runs joined, phonetic hint left out
    EXPECT_TRUE(rows[2].empty() && rows[3].empty());
    EXPECT_EQ(rows[4][0].type, CellType::Text);
    EXPECT_EQ(rows[4][0].text, "en línea");
    EXPECT_EQ(rows[4][1].type, CellType::Integer);
    EXPECT_EQ(rows[4][1].integer, 12);
    EXPECT_EQ(rows[4][2].type, CellType::Bool);
    EXPECT_TRUE(rows[4][2].boolean);
    EXPECT_EQ(rows[4][3].type, CellType::Error);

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
    s.cells = {{1, 0, std::string("texto")}, {1, 1, 3.0}, {1, 2, 3.6}, {2, 0, true},
               {2, 1, Formula{"=B1*2", 6}}, {3, 4, std::string("lejos")}};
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
    EXPECT_EQ(rows[2].size(), 5u);
    EXPECT_EQ(rows[2][4].text, "lejos");
}

TEST(XlsxReader, RejectsWhatIsNoWorkbook) {
    EXPECT_THROW(XlsxReader::read("no es un zip"), XlsxReader::Error);
    EXPECT_THROW(XlsxReader::read(zipOf({{"otro.txt", "x"}})), XlsxReader::Error);
    QByteArray damaged = handWritten();
    damaged[damaged.indexOf("Código")] = 'X';  // content no longer matches its checksum
    EXPECT_THROW(XlsxReader::read(damaged), XlsxReader::Error);
    EXPECT_THROW(XlsxReader::read(handWritten().right(40)), XlsxReader::Error);
    EXPECT_THROW(XlsxReader::read(zipOf({{"xl/workbook.xml", "<workbook><sheets>"},
                                         {"xl/_rels/workbook.xml.rels", "<Relationships/>"}})),
                 XlsxReader::Error);
}

TEST(XlsxReader, ColumnIndexOfReferences) {
    EXPECT_EQ(XlsxReader::columnIndex(u"A1"), 0);
    EXPECT_EQ(XlsxReader::columnIndex(u"Z9"), 25);
    EXPECT_EQ(XlsxReader::columnIndex(u"AA10"), 26);
    EXPECT_EQ(XlsxReader::columnIndex(u"XFD1"), 16383);
    EXPECT_EQ(XlsxReader::columnIndex(u"12"), -1);
}
