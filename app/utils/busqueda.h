#pragma once

#include <QString>

// How every search compares: without regard to case or accents, so "daniela
// gom" finds "Daniela Gómez" and "karite" finds "Karité".
namespace Busqueda {

// `text` as a search compares it: lower case, each letter without its
// accents or other marks ("Gómez" → "gomez", "Ñ" → "n").
QString plegar(const QString& text);

// Whether `text`, folded, holds `plegada` (a query already folded). Texts in
// Latin-1 are compared in place, without a folded copy.
bool contiene(const QString& text, const QString& plegada);

}  // namespace Busqueda
