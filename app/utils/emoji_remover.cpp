/*
 * Removes emoji by testing each code point on its own, with fixed ranges first and ICU's
 * properties after them. A sequence needs no parsing, since its joiners and modifiers are dropped
 * like its pictures.
 */
#include "utils/emoji_remover.h"

#include <unicode/uchar.h>

#include <QList>

#include <algorithm>

const EmojiRemover& EmojiRemover::instance() {
    static const EmojiRemover remover;
    return remover;
}

bool EmojiRemover::isEmojiPart(char32_t c) {
    if (c < 0x80) return false;                   // ASCII: never (keycap digits keep their digit)
    if (c == 0x200D || c == 0x20E3) return true;  // joiner, keycap
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;  // variation selectors
    if (c >= 0xE0020 && c <= 0xE007F) return true;                                    // tags (subdivision flags)
    const auto cp = static_cast<UChar32>(c);
    // Extended_Pictographic also covers some plain-looking signs, so "©" and "®" are removed too.
    return u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(cp, UCHAR_EMOJI_MODIFIER) ||
           u_hasBinaryProperty(cp, UCHAR_REGIONAL_INDICATOR);
}

QString EmojiRemover::removeEmojis(const QString& text) const {
    // Uses the same 0x80 bound as `isEmojiPart`, so pure ASCII returns without a conversion.
    if (std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; })) return text;
    QString out;
    out.reserve(text.size());
    // Walks code points, not QChars: U+1F600 is stored as two surrogates, and neither half alone
    // would be recognised.
    for (const char32_t c : text.toUcs4()) {
        if (isEmojiPart(c)) continue;
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(static_cast<char16_t>(c));
        }
    }
    return out;
}
