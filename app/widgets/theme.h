#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The brand look shared by every screen: palette, fonts, icon glyphs and the
// application style sheet. Screens never restyle the shared widgets.
namespace Theme {

inline QColor primary() { return QColor(0xEA, 0x89, 0x9A); }      // accent pink
inline QColor brandDark() { return QColor(0x70, 0x38, 0x38); }    // seed, labels
inline QColor lightPink() { return QColor(0xFD, 0xF2, 0xF6); }    // surfaces
inline QColor purple() { return QColor(0x97, 0x68, 0x8D); }       // headings, outlines
inline QColor strongPink() { return QColor(0xE8, 0x4D, 0x7A); }   // modal buttons
inline QColor error() { return QColor(0xC0, 0x39, 0x49); }
inline QColor success() { return QColor(0x65, 0xC4, 0x5E); }
inline QColor warning() { return QColor(0xFA, 0xD2, 0x6E); }
inline QColor grey() { return QColor(0x9E, 0x9E, 0x9E); }
inline QColor text() { return QColor(0x21, 0x21, 0x21); }
inline QColor mutedText() { return QColor(0x61, 0x61, 0x61); }
inline QColor background() { return QColor(0xF5, 0xF5, 0xF5); }     // splash, page backdrop
inline QColor divider() { return QColor(0xF3, 0xE1, 0xE7); }        // row separators
inline QColor selectedRow() { return QColor(0xFB, 0xE3, 0xEA); }
inline QColor pinkBorder() { return QColor(0xF3, 0xC4, 0xCD); }     // light outlines
inline QColor disabledFill() { return QColor(0xE0, 0xE0, 0xE0); }
inline QColor whatsAppGreen() { return QColor(0x25, 0xD3, 0x66); }
inline QColor smsBlue() { return QColor(0x1E, 0x88, 0xE5); }
inline QColor strongText() { return QColor(0x42, 0x42, 0x42); }
inline QColor faded(QColor c) { c.setAlpha(115); return c; }  // a disabled icon
inline QColor scrim() { return QColor(0, 0, 0, 138); }              // dims a page under a wait

QString fontFamily();          // "Poppins" once loaded
QString scriptFontFamily();    // "Great Vibes"
QString iconFontFamily();      // Material Icons (ligatures)

// Loads the bundled fonts, the palette and the style sheet into the
// application. Safe to call more than once.
void install();

QFont font(qreal pointSize, int weight = QFont::Normal);

// `text` as it can be drawn: without emoji when no font on the machine has
// their glyphs (they would show as boxes).
QString displayable(const QString& text);

// Icon glyphs by their Material name ("home", "receipt_long", ...).
QPixmap iconPixmap(const QString& name, const QColor& color, int size);
QIcon icon(const QString& name, const QColor& color, int size = 24);
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);

// Button looks of the kit: "filled" (accent pink), "strong" (modal pink),
// "outlined" (purple border), "text", "plain" (light grey), "dark".
void setVariant(QPushButton* button, const QString& variant);

// Looks of the style sheet's roles, so screens never write style sheets:
// labels "heading", "hint", "error", "iconTile"; tool buttons "tile",
// "menu" (no indicator); frames "tableRow" (property "stripe" tints it);
// surfaces "pink" (rounded light pink), "pinkPage", "page", "white",
// "outlined", "scrim". Sets the property and repolishes.
void setRole(QWidget* widget, const char* role);
void setSurface(QWidget* widget, const char* surface);

QString styleSheet();

}  // namespace Theme
