#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// `text` as laid out in lines of `width` pixels: broken between words where
// it can and anywhere in a long word or link, at most `maximo` lines, the
// last ending in an ellipsis when more would follow.
QStringList lineasDeTexto(const QString& text, const QFont& font, int width, int maximo);
