/*
 * Breaks a text into at most a given number of display lines with QTextLayout, and elides what the
 * last allowed line cannot hold.
 */
#include "widgets/text_lines.h"

#include <QFontMetrics>
#include <QTextLayout>

QStringList lineasDeTexto(const QString& text, const QFont& font, int width, int maximo) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maximo; line = layout.createLine()) {
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        // With `maximo` 2, the second line is given all the text still left, not just its own
        // share, so the elision has something to cut.
        if (lines.size() == maximo - 1 && end < text.size()) {
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}
