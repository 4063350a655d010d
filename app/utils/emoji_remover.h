#pragma once

#include <QString>

// Strips emoji from text before it is drawn where no emoji font exists (the
// PDF receipt): every Extended_Pictographic code point (Unicode's list, from
// ICU) and what only builds emoji out of others: zero-width joiners,
// variation selectors, skin-tone modifiers, regional indicators (flags),
// the keycap mark and tag characters. Other text is left as it is.
class EmojiRemover {
public:
    // The one shared remover, made at first use.
    static const EmojiRemover& instance();

    QString removeEmojis(const QString& text) const;
    static bool isEmojiPart(char32_t codePoint);
};
