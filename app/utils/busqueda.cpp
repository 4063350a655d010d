/*
 * Folds text to lower case without accents and looks for an already folded query in text that is
 * not folded. Both public functions share a 256-entry table built at first use. Characters past it
 * need the slower Unicode decomposition, for which `contiene` gives up its in-place walk.
 */
#include "utils/busqueda.h"

#include <array>

namespace {

QString plegarLargo(QChar ch) {
    QString out;
    // Half of a surrogate pair has no decomposition of its own; returned as is, both halves stay
    // in order and the pair survives.
    if (ch.isSurrogate()) return QString(ch);
    const QString decomposed = QString(ch).normalized(QString::NormalizationForm_D);
    for (const QChar part : decomposed)
        if (part.category() != QChar::Mark_NonSpacing) out.append(part.toLower());
    return out;
}

// Latin-1 letters fold to one character each ("É" → "e", "ß" stays), which
// lets a search walk a text without copying it.
const std::array<char16_t, 256>& tablaLatin1() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int u = 0; u < 256; ++u) {
            const QString folded = plegarLargo(QChar(char16_t(u)));
            t[u] = folded.size() == 1 ? folded.at(0).unicode() : QChar(char16_t(u)).toLower().unicode();
        }
        return t;
    }();
    return table;
}

}  // namespace

namespace Busqueda {

QString plegar(const QString& text) {
    const auto& latin1 = tablaLatin1();
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() < 256)
            out.append(QChar(latin1[ch.unicode()]));
        else
            out.append(plegarLargo(ch));
    }
    return out;
}

bool contiene(const QString& text, const QString& plegada) {
    const qsizetype n = text.size(), m = plegada.size();
    if (m == 0) return true;
    const QChar* t = text.constData();
    // One character past U+00FF would index outside the table, so the whole text is folded
    // instead.
    for (qsizetype i = 0; i < n; ++i)
        if (t[i].unicode() > 0xff) return plegar(text).contains(plegada);
    // Holds only for Latin-1, where lengths match; a Hangul syllable folds to several characters,
    // so this test must follow the scan above.
    if (m > n) return false;
    const auto& latin1 = tablaLatin1();
    const QChar* p = plegada.constData();
    const char16_t first = p[0].unicode();
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (latin1[t[i].unicode()] != first) continue;
        qsizetype j = 1;
        while (j < m && latin1[t[i + j].unicode()] == p[j].unicode()) ++j;
        if (j == m) return true;
    }
    return false;
}

}  // namespace Busqueda
