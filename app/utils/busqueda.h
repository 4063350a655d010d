#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// How every search compares: without regard to case or accents, so "daniela
// gom" finds "Daniela Gómez" and "karite" finds "Karité".
namespace Busqueda {

// `text` as a search compares it: lower case, each letter without its
// accents or other marks ("Gómez" → "gomez", "Ñ" → "n").
QString plegar(const QString& text);

// Whether `text`, folded, holds `plegada` (a query already folded). Texts in
// Latin-1 are compared in place, without a folded copy.
bool contiene(const QString& text, const QString& plegada);

// Page `page` (from 1) of `pageSize` rows among `rows` whose name holds
// `query`, any case, any accents. For a list the server cannot search that
// way: it is read whole and searched here.
template <class T, class Nombre>
std::vector<T> pagina(std::vector<T> rows, const QString& query, Nombre nombre, qint64 page, qint64 pageSize) {
    const QString buscado = plegar(query);
    const qint64 skip = (page - 1) * pageSize;
    std::vector<T> out;
    if (pageSize <= 0 || skip < 0) return out;
    qint64 seen = 0;
    for (T& row : rows) {
        if (!contiene(nombre(row), buscado)) continue;
        if (seen++ < skip) continue;
        out.push_back(std::move(row));
        if (qint64(out.size()) == pageSize) break;
    }
    return out;
}

}  // namespace Busqueda
