#include "utils/xlsx_reader.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <zlib.h>

#include <algorithm>
#include <map>

namespace {

using Cell = XlsxReader::Cell;
using CellType = XlsxReader::CellType;

// The parts of an xlsx package, read straight from the zip with zlib. (QuaZip
// cannot be used next to libxlsxwriter: both export minizip's zip* symbols
// and whichever library loads first takes the other's calls.)
class Package {
public:
    explicit Package(const QByteArray& bytes) : m_data(bytes) {
        // End of central directory: 22 bytes plus a comment of up to 64 KiB.
        const qsizetype minPos = std::max<qsizetype>(0, m_data.size() - 22 - 0xFFFF);
        qsizetype eocd = -1;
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
            const QString name = QString::fromUtf8(m_data.constData() + p + 46, nameLen).toLower();
            m_entries.insert(name, e);
            p += 46 + nameLen + extraLen + commentLen;
        }
    }

    // The part's bytes; empty when absent and not required.
    QByteArray read(const QString& name, bool required) const {
        const auto it = m_entries.constFind(name.toLower());
        if (it == m_entries.constEnd()) {
            if (required) throw XlsxReader::Error(("falta la parte " + name).toStdString());
            return {};
        }
        const Entry& e = *it;
        const qsizetype local = qsizetype(e.localOffset);
        need(local, 30);
        if (u32(local) != 0x04034b50) throw XlsxReader::Error(("parte dañada: " + name).toStdString());
        const qsizetype start = local + 30 + u16(local + 26) + u16(local + 28);
        need(start, qsizetype(e.compressedSize));
        if (e.size > kMaxPartSize) throw XlsxReader::Error(("parte demasiado grande: " + name).toStdString());

        QByteArray out;
        if (e.method == 0) {
            out = m_data.mid(start, qsizetype(e.compressedSize));
        } else if (e.method == 8) {
            out.resize(qsizetype(e.size));
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw XlsxReader::Error("zlib no disponible");
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_data.constData() + start));
            z.avail_in = uInt(e.compressedSize);
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int rc = inflate(&z, Z_FINISH);
            const uLong produced = z.total_out;
            inflateEnd(&z);
            if (rc != Z_STREAM_END || produced != e.size)
                throw XlsxReader::Error(("parte dañada: " + name).toStdString());
        } else {
            throw XlsxReader::Error(("compresión no soportada en " + name).toStdString());
        }
        if (crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != e.crc)
            throw XlsxReader::Error(("parte dañada: " + name).toStdString());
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
    static constexpr quint32 kMaxPartSize = 512u * 1024 * 1024;

    void need(qsizetype pos, qsizetype len) const {
        if (pos < 0 || len < 0 || pos > m_data.size() - len) throw XlsxReader::Error("zip truncado");
    }
    quint16 u16(qsizetype p) const {
        need(p, 2);
        const auto* b = reinterpret_cast<const uchar*>(m_data.constData() + p);
        return quint16(b[0] | (b[1] << 8));
    }
    quint32 u32(qsizetype p) const {
        need(p, 4);
        const auto* b = reinterpret_cast<const uchar*>(m_data.constData() + p);
        return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
    }

    QByteArray m_data;
    QHash<QString, Entry> m_entries;
};

void checkXml(const QXmlStreamReader& xml, const QString& part) {
    if (xml.hasError())
        throw XlsxReader::Error(("XML inválido en " + part + ": " + xml.errorString()).toStdString());
}

// Text of an <si> or <is> element: plain <t> or the runs' <t>, phonetic
// hints left out. The reader stands on the opening element.
QString readRichText(QXmlStreamReader& xml) {
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh") ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh") --phonetic;
            else if (xml.name() == end) break;
        }
    }
    return text;
}

std::vector<QString> readSharedStrings(const QByteArray& data) {
    std::vector<QString> strings;
    if (data.isEmpty()) return strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") strings.push_back(readRichText(xml));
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
        if (target.startsWith(u'/')) target = target.mid(1);
        else target = baseFolder + target;
        rels.insert(attrs.value("Id").toString(), target);
    }
    checkXml(xml, QStringLiteral("workbook.xml.rels"));
    return rels;
}

Cell numberCell(const QString& value) {
    Cell c;
    const QString v = value.trimmed();
    bool ok = false;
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
            break;
        }
    }

    Cell c;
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
    if (!hasValue) return c;
    if (type == u"s") {
        bool ok = false;
        const qsizetype index = value.trimmed().toLongLong(&ok);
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

XlsxReader::Sheet readSheet(const QByteArray& data, const QString& name, const QString& part,
                            const std::vector<QString>& shared) {
    XlsxReader::Sheet sheet;
    sheet.name = name;
    std::map<int, std::map<int, Cell>> cells;  // row index -> column index -> cell
    std::map<int, bool> presentRows;
    int width = 0;
    int nextRow = 0;
    int currentRow = -1;
    int nextColumn = 0;

    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            const QString r = xml.attributes().value("r").toString();
            bool ok = false;
            const int n = r.toInt(&ok);
            currentRow = ok && n > 0 ? n - 1 : nextRow;
            nextRow = currentRow + 1;
            nextColumn = 0;
            presentRows[currentRow] = true;
        } else if (xml.name() == u"c") {
            if (currentRow < 0) throw XlsxReader::Error("celda fuera de una fila");
            const QString ref = xml.attributes().value("r").toString();
            int column = ref.isEmpty() ? nextColumn : XlsxReader::columnIndex(ref);
            if (column < 0) column = nextColumn;
            nextColumn = column + 1;
            Cell cell = readCell(xml, shared);
            if (cell.isEmpty()) continue;
            width = std::max(width, column + 1);
            cells[currentRow][column] = std::move(cell);
        }
    }
    checkXml(xml, part);

    const int rowCount = presentRows.empty() ? 0 : presentRows.rbegin()->first + 1;
    sheet.rows.resize(size_t(rowCount));
    for (auto& [rowIndex, columns] : cells) {
        XlsxReader::Row& row = sheet.rows[size_t(rowIndex)];
        row.resize(size_t(width));
        for (auto& [column, cell] : columns) row[size_t(column)] = std::move(cell);
    }
    // Trailing rows without any value are no part of the sheet's content.
    while (!sheet.rows.empty() && sheet.rows.back().empty()) sheet.rows.pop_back();
    return sheet;
}

}  // namespace

int XlsxReader::columnIndex(QStringView reference) {
    int column = 0;
    int letters = 0;
    for (QChar ch : reference) {
        const char16_t u = ch.unicode();
        if (u >= u'A' && u <= u'Z') column = column * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z') column = column * 26 + (u - u'a' + 1);
        else break;
        if (++letters > 3) return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

const XlsxReader::Sheet* XlsxReader::Workbook::sheet(const QString& name) const {
    for (const Sheet& s : sheets)
        if (s.name == name) return &s;
    return nullptr;
}

XlsxReader::Workbook XlsxReader::read(const QByteArray& bytes) {
    const Package zip(bytes);
    const std::vector<QString> shared = readSharedStrings(zip.read("xl/sharedStrings.xml", false));
    const QHash<QString, QString> rels =
        readRelationships(zip.read("xl/_rels/workbook.xml.rels", true), QStringLiteral("xl/"));

    struct SheetRef {
        QString name;
        QString part;
    };
    std::vector<SheetRef> refs;
    {
        const QByteArray data = zip.read("xl/workbook.xml", true);
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != u"sheet") continue;
            const auto attrs = xml.attributes();
            QString rid;
            for (const auto& a : attrs)
                if (a.name() == u"id" && a.namespaceUri().toString().contains(u"relationships")) rid = a.value().toString();
            if (rid.isEmpty()) rid = attrs.value("r:id").toString();
            const QString part = rels.value(rid);
            if (part.isEmpty()) throw Error("hoja sin parte en el libro");
            refs.push_back({attrs.value("name").toString(), part});
        }
        checkXml(xml, QStringLiteral("workbook.xml"));
    }

    Workbook book;
    for (const SheetRef& ref : refs)
        book.sheets.push_back(readSheet(zip.read(ref.part, true), ref.name, ref.part, shared));
    return book;
}

XlsxReader::Workbook XlsxReader::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Error(("no se pudo abrir " + path).toStdString());
    return read(file.readAll());
}
