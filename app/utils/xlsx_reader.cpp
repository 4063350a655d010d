/*
 * Turns the bytes of an xlsx file into sheets of typed cells. read() indexes the zip in a Package,
 * then loads the shared strings, which cells refer to by index, and the relationships, which turn
 * the workbook's sheet ids into part paths; only then can readSheet go through the sheets. Two
 * limits run across the whole book: the unpacked bytes inside Package and the count of cells
 * passed from sheet to sheet. Bad input throws, so a caller gets a finished Workbook or an
 * exception.
 */
#include "utils/xlsx_reader.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <zlib.h>

#include <algorithm>
#include <map>

namespace {

using Cell = XlsxReader::Cell;
using CellType = XlsxReader::CellType;

// The parts of an xlsx package, read straight from the zip with zlib. (QuaZip
// cannot be used next to libxlsxwriter: both export minizip's zip* symbols
// and whichever library loads first takes the other's calls.) Every offset
// and size from the file is checked in 64 bits before use, nothing is
// allocated by a size the file declares, and what is inflated in all counts
// against one budget.
class Package {
public:
    // Indexes the central directory only; no part is unpacked until read() asks for it.
    explicit Package(const QByteArray& bytes) : m_data(bytes) {
        // End of central directory: 22 bytes plus a comment of up to 64 KiB.
        const qsizetype minPos = std::max<qsizetype>(0, m_data.size() - 22 - 0xFFFF);
        qsizetype eocd = -1;
        // Searches backwards because the record sits at the end, behind its optional comment. With
        // fewer than 22 bytes p starts below minPos, the loop does not run and the file is
        // refused.
        for (qsizetype p = m_data.size() - 22; p >= minPos; --p) {
            if (u32(p) == 0x06054b50) {
                eocd = p;
                break;
            }
        }
        if (eocd < 0) throw XlsxReader::Error("el archivo no es un libro xlsx (zip ilegible)");
        const quint16 count = u16(eocd + 10);
        qsizetype p = qsizetype(u32(eocd + 16));
        for (quint16 i = 0; i < count; ++i) {
            // The directory offset comes from the file, so each header is bounds-checked before
            // its fields are used.
            need(p, 46);
            if (u32(p) != 0x02014b50) throw XlsxReader::Error("directorio del zip dañado");
            Entry e;
            e.method = u16(p + 10);
            e.crc = u32(p + 16);
            e.compressedSize = u32(p + 20);
            e.size = u32(p + 24);
            const quint16 nameLen = u16(p + 28), extraLen = u16(p + 30), commentLen = u16(p + 32);
            e.localOffset = u32(p + 42);
            need(p + 46, nameLen);
            // Part names in a package ignore case; read() lowers the name it looks for in the same
            // way.
            const QString name = QString::fromUtf8(m_data.constData() + p + 46, nameLen).toLower();
            // insert() would silently replace the earlier entry, so names that differ only in case
            // are refused too.
            if (m_entries.contains(name)) throw XlsxReader::Error(("parte repetida en el zip: " + name).toStdString());
            m_entries.insert(name, e);
            // The fixed header of 46 bytes is followed by name, extra field and comment, each of
            // its own length.
            p += 46 + qsizetype(nameLen) + extraLen + commentLen;
        }
    }

    // The part's bytes; empty when absent and not required.
    QByteArray read(const QString& name, bool required) {
        const auto it = m_entries.constFind(name.toLower());
        if (it == m_entries.constEnd()) {
            if (required) throw XlsxReader::Error(("falta la parte " + name).toStdString());
            return {};
        }
        const Entry& e = *it;
        const qsizetype local = qsizetype(e.localOffset);
        need(local, 30);
        if (u32(local) != 0x04034b50) throw XlsxReader::Error(("parte dañada: " + name).toStdString());
        // The local header has its own name and extra lengths, which can differ from the
        // directory's, so the data's start is worked out from it. Sizes and checksum come from the
        // directory, because a local header may leave them at zero.
        const qsizetype start = local + 30 + u16(local + 26) + u16(local + 28);
        need(start, qsizetype(e.compressedSize));
        // Refuses by the declared size before unpacking starts; what is really produced is charged
        // at the end.
        if (qint64(e.size) > m_budget) throw XlsxReader::Error(("parte demasiado grande: " + name).toStdString());

        QByteArray out;
        if (e.method == 0) {
            // A stored part is not compressed, so its two sizes must agree.
            if (e.size != e.compressedSize) throw XlsxReader::Error(("parte dañada: " + name).toStdString());
            out = m_data.mid(start, qsizetype(e.compressedSize));
        } else if (e.method == 8) {
            out = inflate(start, e, name);
        } else {
            throw XlsxReader::Error(("compresión no soportada en " + name).toStdString());
        }
        // Taken over the unpacked bytes, so one check serves both methods.
        if (crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != e.crc)
            throw XlsxReader::Error(("parte dañada: " + name).toStdString());
        // Charged on each call, so reading the same part twice counts twice.
        m_budget -= out.size();
        return out;
    }

private:
    struct Entry {
        quint16 method = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 localOffset = 0;
    };

    // Inflates in steps, never past the declared size nor the budget left.
    QByteArray inflate(qsizetype start, const Entry& e, const QString& name) const {
        const auto damaged = [&] { return XlsxReader::Error(("parte dañada: " + name).toStdString()); };
        z_stream z{};
        // Negative window bits select raw deflate data, which is how a zip holds it, without
        // zlib's header and trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw XlsxReader::Error("zlib no disponible");
        // The cast only satisfies zlib's non-const field; inflate reads its input and does not
        // write to it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_data.constData() + start));
        z.avail_in = uInt(e.compressedSize);
        QByteArray out;
        const qsizetype limit = qsizetype(e.size);
        int rc = Z_OK;
        while (rc == Z_OK) {
            // At most 1 MiB is added per step, so memory follows what the stream yields. A part of
            // 2.5 MiB takes room for 1, 1 and 0.5 MiB, then comes the probe.
            const qsizetype room = std::min<qsizetype>(limit - out.size(), 1 << 20);
            if (room <= 0) {
                // Declared size reached: the stream must end without more output.
                char probe = 0;
                z.next_out = reinterpret_cast<Bytef*>(&probe);
                z.avail_out = 1;
                rc = ::inflate(&z, Z_FINISH);
                // The probe byte was filled, so the stream holds more than it declared.
                if (z.avail_out == 0) rc = Z_DATA_ERROR;
                break;
            }
            const qsizetype before = out.size();
            out.resize(before + room);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            z.avail_out = uInt(room);
            rc = ::inflate(&z, Z_NO_FLUSH);
            // Drops the room zlib did not fill, so out.size() is again the count of real bytes.
            out.resize(before + room - qsizetype(z.avail_out));
            // Z_BUF_ERROR means no progress was possible and is not fatal in itself. With no input
            // left the stream is cut short, and the check after the loop turns that into an error.
            if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // input ended early
            if (rc == Z_BUF_ERROR) rc = Z_OK;
        }
        // Failures inside the loop break out and are thrown only after this call, which frees
        // zlib's state.
        inflateEnd(&z);
        // The stream must reach its own end and give exactly the declared size; less is damage as
        // much as more.
        if (rc != Z_STREAM_END || out.size() != limit) throw damaged();
        return out;
    }

    void need(qsizetype pos, qsizetype len) const {
        // Subtracts instead of adding, so a huge pos cannot overflow. In 100 bytes, a length of 46
        // allows pos up to 54; a length above 100 makes the right side negative and fails.
        if (pos < 0 || len < 0 || pos > m_data.size() - len) throw XlsxReader::Error("zip truncado");
    }
    quint16 u16(qsizetype p) const {
        need(p, 2);
        const auto* b = reinterpret_cast<const uchar*>(m_data.constData() + p);
        // Put together byte by byte, low byte first, so the host's byte order does not matter:
        // 0x50, 0x4b gives 0x4b50.
        return quint16(b[0] | (b[1] << 8));
    }
    quint32 u32(qsizetype p) const {
        need(p, 4);
        const auto* b = reinterpret_cast<const uchar*>(m_data.constData() + p);
        // Each byte is widened first; shifted by 24 as a plain int, a high byte would run into the
        // sign bit.
        return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
    }

    QByteArray m_data;
    QHash<QString, Entry> m_entries;
    // Unpacked bytes still allowed, over all the parts read from this package.
    qint64 m_budget = XlsxReader::kMaxUnpacked;
};

// An XML error also makes atEnd() true, so a reading loop ends quietly on damaged data. Each
// caller must check after its loop, or a cut part would pass for a short one.
void checkXml(const QXmlStreamReader& xml, const QString& part) {
    if (xml.hasError()) throw XlsxReader::Error(("XML inválido en " + part + ": " + xml.errorString()).toStdString());
}

// Text of an <si> or <is> element: plain <t> or the runs' <t>, phonetic
// hints left out. The reader stands on the opening element.
QString readRichText(QXmlStreamReader& xml) {
    // Copied, because the view name() returns does not outlast the next read.
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// A string's position is its index in the cells, so an empty <si> still adds an entry. An absent
// part gives an empty list, as in a book without shared texts.
std::vector<QString> readSharedStrings(const QByteArray& data) {
    std::vector<QString> strings;
    if (data.isEmpty()) return strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"si") continue;
        if (qint64(strings.size()) >= XlsxReader::kMaxCells) throw XlsxReader::Error("demasiados textos compartidos");
        strings.push_back(readRichText(xml));
    }
    checkXml(xml, QStringLiteral("sharedStrings"));
    return strings;
}

// Relationship id -> target part path inside the package.
QHash<QString, QString> readRelationships(const QByteArray& data, const QString& baseFolder) {
    QHash<QString, QString> rels;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"Relationship") continue;
        const auto attrs = xml.attributes();
        QString target = attrs.value("Target").toString();
        // "/xl/worksheets/sheet1.xml" counts from the package root and "worksheets/sheet1.xml"
        // from the base folder "xl/"; both end as "xl/worksheets/sheet1.xml".
        if (target.startsWith(u'/'))
            target = target.mid(1);
        else
            target = baseFolder + target;
        rels.insert(attrs.value("Id").toString(), target);
    }
    checkXml(xml, QStringLiteral("workbook.xml.rels"));
    return rels;
}

Cell numberCell(const QString& value) {
    Cell c;
    const QString v = value.trimmed();
    bool ok = false;
    // "42" stays an integer, while "42.0" and "4e1" become reals. Digits too many for 64 bits fail
    // here and go on to the double below.
    if (!v.contains(u'.') && !v.contains(u'e', Qt::CaseInsensitive)) {
        const qint64 n = v.toLongLong(&ok);
        if (ok) {
            c.type = CellType::Integer;
            c.integer = n;
            return c;
        }
    }
    const double d = v.toDouble(&ok);
    if (!ok) throw XlsxReader::Error(("número inválido: " + v).toStdString());
    c.type = CellType::Real;
    c.real = d;
    return c;
}

// One <c> element; the reader stands on it.
Cell readCell(QXmlStreamReader& xml, const std::vector<QString>& shared) {
    // Read before the loop moves on, since the attributes belong to the current element.
    const QString type = xml.attributes().value("t").toString();
    QString value;
    QString formula;
    bool hasFormula = false;
    bool hasValue = false;
    QString inlineText;
    bool hasInline = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"v") {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == u"f") {
                formula = xml.readElementText();
                hasFormula = true;
            } else if (xml.name() == u"is") {
                inlineText = readRichText(xml);
                hasInline = true;
            }
        } else if (xml.isEndElement() && xml.name() == u"c") {
            // The branches above consume their own elements to the end, so this closes the cell
            // itself.
            break;
        }
    }

    Cell c;
    // A formula wins over the declared type: its source goes to formula and the stored result, as
    // written, to text.
    if (hasFormula) {
        c.type = CellType::Formula;
        c.formula = formula;
        c.text = value;
        return c;
    }
    if (type == u"inlineStr") {
        if (!hasInline) return c;
        c.type = CellType::Text;
        c.text = inlineText;
        return c;
    }
    // A cell can be there for its style alone; it leaves as a default Cell.
    if (!hasValue) return c;
    if (type == u"s") {
        bool ok = false;
        const qsizetype index = value.trimmed().toLongLong(&ok);
        // The index comes from the file and must fall inside the list already loaded.
        if (!ok || index < 0 || index >= qsizetype(shared.size()))
            throw XlsxReader::Error("índice de texto compartido fuera de rango");
        c.type = CellType::Text;
        c.text = shared[size_t(index)];
    } else if (type == u"str") {
        c.type = CellType::Text;
        c.text = value;
    } else if (type == u"b") {
        c.type = CellType::Bool;
        c.boolean = value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
    } else if (type == u"e") {
        c.type = CellType::Error;
        c.text = value;
    } else if (type == u"d") {
        c.type = CellType::Text;  // ISO date text, kept as written
        c.text = value;
    } else {
        c = numberCell(value);
    }
    return c;
}

// A whole number of at most 18 digits; -1 for anything else.
qint64 rowNumber(QStringView text) {
    // Eighteen digits always fit in 64 bits, so the sum below needs no overflow check.
    if (text.isEmpty() || text.size() > 18) return -1;
    qint64 n = 0;
    for (QChar ch : text) {
        if (ch < u'0' || ch > u'9') return -1;
        n = n * 10 + (ch.unicode() - u'0');
    }
    return n;
}

// Collects cells in ordered maps while reading, then moves them into the vectors of the Sheet.
// cellsLeft is a reference because the sheets of a book draw on one allowance.
XlsxReader::Sheet readSheet(const QByteArray& data, const QString& name, const QString& part,
                            const std::vector<QString>& shared, qint64& cellsLeft) {
    XlsxReader::Sheet sheet;
    sheet.name = name;
    // Rows as written; a row given twice is merged into one.
    std::map<qint64, std::map<int, Cell>> cells;
    qint64 nextRow = 1;
    qint64 currentRow = 0;
    qint64 nextColumn = 0;

    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            const QString r = xml.attributes().value("r").toString();
            // A row without a number follows the one before: after row 5 comes 6. Malformed text
            // gives -1, which the range check below refuses.
            currentRow = r.isEmpty() ? nextRow : rowNumber(r);
            if (currentRow < 1 || currentRow > XlsxReader::kMaxRows)
                throw XlsxReader::Error(("número de fila inválido en " + part).toStdString());
            nextRow = currentRow + 1;
            nextColumn = 0;
        } else if (xml.name() == u"c") {
            // Still zero until the first <row> opens.
            if (currentRow < 1) throw XlsxReader::Error("celda fuera de una fila");
            const QString ref = xml.attributes().value("r").toString();
            // A cell without a reference takes the column after the previous one: after C5, column
            // index 3.
            qint64 column = nextColumn;
            if (!ref.isEmpty()) {
                column = XlsxReader::columnIndex(ref);
                if (column < 0) throw XlsxReader::Error(("referencia de celda inválida en " + part).toStdString());
            }
            // References were limited by columnIndex; this also stops a run of cells without one.
            if (column >= XlsxReader::kMaxColumns)
                throw XlsxReader::Error(("columna fuera del límite en " + part).toStdString());
            // Moves on before empty cells are skipped, so a blank still holds its place.
            nextColumn = column + 1;
            Cell cell = readCell(xml, shared);
            if (cell.isEmpty()) continue;
            auto& row = cells[currentRow];
            auto [it, added] = row.try_emplace(int(column));
            // Only a new position uses up the allowance. A cell given again replaces the earlier
            // value at no cost.
            if (added && --cellsLeft < 0) throw XlsxReader::TooManyCells();
            it->second = std::move(cell);
        }
    }
    checkXml(xml, part);

    sheet.rows.reserve(cells.size());
    // The maps yield ascending rows and columns, the order that the binary search in
    // Row::operator[] relies on.
    for (auto& [number, columns] : cells) {
        XlsxReader::Row row;
        row.number = int(number);
        row.cells.reserve(columns.size());
        for (auto& [column, cell] : columns) row.cells.emplace_back(column, std::move(cell));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

}  // namespace

// Reads the letters as a number in base 26 with A as 1, then takes one off: "A1" gives 0 and
// "AB12" gives 26 + 2 - 1 = 27. What follows the letters is not looked at.
int XlsxReader::columnIndex(QStringView reference) {
    int column = 0;
    int letters = 0;
    for (QChar ch : reference) {
        const char16_t u = ch.unicode();
        if (u >= u'A' && u <= u'Z')
            column = column * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z')
            column = column * 26 + (u - u'a' + 1);
        else
            break;
        // Stopping after three letters also keeps the number small enough for an int.
        if (++letters > 3) return -1;
    }
    if (letters == 0 || column > kMaxColumns) return -1;
    return column - 1;
}

// A missing column gives one shared empty cell, so callers can index freely. The cells must be
// sorted by column.
const XlsxReader::Cell& XlsxReader::Row::operator[](size_t column) const {
    static const Cell empty;
    const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const std::pair<int, Cell>& c, size_t col) { return size_t(c.first) < col; });
    return it != cells.end() && size_t(it->first) == column ? it->second : empty;
}

// Matches the exact name, case included, and gives null when there is none. The pointer leads into
// this workbook and is good only while its sheets stay as they are.
const XlsxReader::Sheet* XlsxReader::Workbook::sheet(const QString& name) const {
    for (const Sheet& s : sheets)
        if (s.name == name) return &s;
    return nullptr;
}

XlsxReader::Workbook XlsxReader::read(const QByteArray& bytes) { return read(bytes, kMaxCells); }

XlsxReader::Workbook XlsxReader::read(const QByteArray& bytes, qint64 maxCells) {
    Package zip(bytes);
    const std::vector<QString> shared = readSharedStrings(zip.read("xl/sharedStrings.xml", false));
    const QHash<QString, QString> rels =
        readRelationships(zip.read("xl/_rels/workbook.xml.rels", true), QStringLiteral("xl/"));

    struct SheetRef {
        QString name;
        QString part;
    };
    std::vector<SheetRef> refs;
    {
        // The id attribute is known by its namespace, because the prefix is up to the writer of
        // the file; the literal "r:id" is only a fallback.
        const QByteArray data = zip.read("xl/workbook.xml", true);
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != u"sheet") continue;
            const auto attrs = xml.attributes();
            QString rid;
            for (const auto& a : attrs)
                if (a.name() == u"id" && a.namespaceUri().toString().contains(u"relationships"))
                    rid = a.value().toString();
            if (rid.isEmpty()) rid = attrs.value("r:id").toString();
            const QString part = rels.value(rid);
            if (part.isEmpty()) throw Error("hoja sin parte en el libro");
            refs.push_back({attrs.value("name").toString(), part});
        }
        checkXml(xml, QStringLiteral("workbook.xml"));
    }

    // A part listed twice would be read and held twice.
    QSet<QString> parts;
    for (const SheetRef& ref : refs) {
        // Lowered as in Package::read(), so two spellings of one part count as the same.
        if (parts.contains(ref.part.toLower())) throw Error("el libro lista una hoja más de una vez");
        parts.insert(ref.part.toLower());
    }

    Workbook book;
    // A caller can lower the limit but not raise it above kMaxCells.
    qint64 cellsLeft = std::min(maxCells, kMaxCells);
    for (const SheetRef& ref : refs)
        book.sheets.push_back(readSheet(zip.read(ref.part, true), ref.name, ref.part, shared, cellsLeft));
    return book;
}

XlsxReader::Workbook XlsxReader::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Error(("no se pudo abrir " + path).toStdString());
    // Checked before readAll(), so an oversized file is not loaded into memory.
    if (file.size() > kMaxUnpacked) throw Error("el archivo es demasiado grande para un libro");
    return read(file.readAll());
}
