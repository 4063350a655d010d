#pragma once

#include <QColor>
#include <QHash>
#include <QString>

// The receipt's two colour themes: the classic rose one and the neutral blue
// one. Keys of a theme map: "primary" (title, footer rule), "light" (table
// headers, lines with an even id), "dark" (lines with an odd id, alternate
// account rows), "text" and "background".
using PdfTheme = QHash<QString, QColor>;

struct PdfThemeClasico {
    static inline const QColor primary = QColor(0xF4, 0xB9, 0xB9);
    static inline const QColor light = QColor(0xFB, 0xE3, 0xE3);
    static inline const QColor dark = QColor(0xFF, 0xF0, 0xF1);
    static inline const QColor text = Qt::black;
    static inline const QColor background = Qt::white;
    static PdfTheme colores();
};

struct PdfThemeNeutro {
    static inline const QColor primary = QColor(0x3B, 0x82, 0xF6);
    static inline const QColor light = QColor(0xDB, 0xEA, 0xFE);
    static inline const QColor dark = QColor(0xEF, 0xF6, 0xFF);
    static inline const QColor text = Qt::black;
    static inline const QColor background = Qt::white;
    static PdfTheme colores();
};
