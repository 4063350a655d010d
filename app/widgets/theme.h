#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

// The brand look shared by every screen: palette, fonts, icon glyphs and the
// application style sheet. Screens never restyle the shared widgets.
namespace Theme {

inline QColor primary() { return QColor(0xEA, 0x89, 0x9A); }     // accent pink
inline QColor brandDark() { return QColor(0x70, 0x38, 0x38); }   // seed, labels
inline QColor lightPink() { return QColor(0xFD, 0xF2, 0xF6); }   // surfaces
inline QColor purple() { return QColor(0x97, 0x68, 0x8D); }      // outlines, icons, fills; text: purpleText()
inline QColor strongPink() { return QColor(0xC9, 0x30, 0x5F); }  // modal buttons, amounts: 4.5:1 on the pinks
// The accent pink and the green are too light for text or under white text:
// these darker shades of the same hues read at 4.5:1 or better on white and
// the light pinks, either way round.
inline QColor accentStrong() { return QColor(0xB0, 0x3A, 0x5B); }
inline QColor successStrong() { return QColor(0x31, 0x77, 0x2C); }
// The purple as text, on white, the light pinks and a chip's tint of it: the
// purple itself reads at 4.49:1 on white and 4.1:1 on the light pink.
inline QColor purpleText() { return QColor(0x85, 0x5A, 0x7C); }
// The tile under white initials (client and prospect cards).
inline QColor initialsTile() { return strongPink(); }
// Pink initials drawn on a light pink badge, a gradient from accentStrong()
// to this deeper shade: both ends read at 4.5:1 on the badge.
inline QColor initialsInkDeep() { return QColor(0x9C, 0x2C, 0x4F); }
// A field's hint before she types; Qt's own grey reads at 3.2:1.
inline QColor placeholderText() { return QColor(0x6E, 0x6E, 0x6E); }
inline QColor error() { return QColor(0xC0, 0x39, 0x49); }
inline QColor success() { return QColor(0x65, 0xC4, 0x5E); }
inline QColor warning() { return QColor(0xFA, 0xD2, 0x6E); }
inline QColor grey() { return QColor(0x9E, 0x9E, 0x9E); }
// A grey icon she needs (a search mark, a row's chevron, a field's action):
// the grey above reads at 2.7:1 on white; this one at 3:1 or better on
// white, the light pinks, the page grey and a selected row.
inline QColor iconGrey() { return QColor(0x80, 0x80, 0x80); }
inline QColor text() { return QColor(0x21, 0x21, 0x21); }
inline QColor mutedText() { return QColor(0x61, 0x61, 0x61); }
inline QColor background() { return QColor(0xF5, 0xF5, 0xF5); }  // splash, page backdrop
inline QColor divider() { return QColor(0xF3, 0xE1, 0xE7); }     // row separators
// The ring of a button that holds the keyboard focus: dark enough on white,
// the light pink and the accent pink of the round buttons alike.
inline QColor focusRing() { return brandDark(); }
inline QColor selectedRow() { return QColor(0xFB, 0xE3, 0xEA); }
inline QColor pinkBorder() { return QColor(0xF3, 0xC4, 0xCD); }  // light outlines
inline QColor disabledFill() { return QColor(0xE0, 0xE0, 0xE0); }
inline QColor whatsAppGreen() { return QColor(0x25, 0xD3, 0x66); }
inline QColor smsBlue() { return QColor(0x1E, 0x88, 0xE5); }
inline QColor strongText() { return QColor(0x42, 0x42, 0x42); }
inline QColor faded(QColor c) {
    c.setAlpha(115);
    return c;
}  // a disabled icon
inline QColor snackBackground() { return QColor(0x32, 0x32, 0x32); }  // the plain snack bar

// States and results.
inline QColor paidGreen() { return QColor(0x3F, 0x7F, 0x66); }  // paid, done, active
inline QColor pillText() { return QColor(0x2D, 0x37, 0x48); }   // text of a status pill
inline QColor resultPositive() { return QColor(0x07, 0x94, 0x2A); }
inline QColor resultNegative() { return QColor(0x8F, 0x06, 0x06); }
inline QColor resultNeutral() { return QColor(0xF0, 0xAD, 0x03); }
inline QColor prospectUndecided() { return QColor(0x23, 0xA4, 0xD7); }
inline QColor clientAvatar() { return QColor(0xA4, 0xA8, 0xDB); }  // initials of a client (not a prospect)
inline QColor mailIcon() { return QColor(0xE8, 0xAA, 0xC5); }      // the e-mail line of the business card
// The receivables ring and its legend.
inline QColor carteraVencida() { return QColor(0xD2, 0x3B, 0x87); }
inline QColor carteraProxima() { return QColor(0x4B, 0x2B, 0x83); }
inline QColor carteraAlDia() { return QColor(0x8F, 0x7C, 0xF3); }
inline QColor carteraPagada() { return QColor(0x2B, 0x1B, 0x54); }

// Translucent tints: outlines, bands and handles drawn over other colours.
inline QColor cardBorder() { return QColor(0xF7, 0xA3, 0xBB, 89); }   // 35 %, painted row cards
inline QColor chipHighlight() { return QColor(255, 255, 255, 230); }  // top of a state chip's gradient
inline QColor wheelBand() { return QColor(234, 137, 154, 40); }       // the chosen row of a wheel
inline QColor spinnerTrack() { return QColor(234, 137, 154, 50); }
inline QColor homeBarLine() { return QColor(234, 137, 154, 110); }     // top edge of the home bar
inline QColor sheetHandle() { return QColor(255, 255, 255, 200); }     // drag handle of a bottom sheet
inline QColor pictureCaption() { return QColor(255, 255, 255, 235); }  // text panel over a product picture

// Shadows and glows.
inline QColor cardShadow() { return QColor(151, 104, 141, 40); }
inline QColor rowCardShadow() { return QColor(0, 0, 0, 14); }  // painted row cards
inline QColor chipShadow() { return QColor(0, 0, 0, 10); }
inline QColor floatingButtonShadow() { return QColor(0, 0, 0, 40); }  // round buttons over a page
inline QColor modalShadow() { return QColor(0, 0, 0, 70); }
inline QColor snackShadow() { return QColor(0, 0, 0, 60); }
inline QColor homeButtonGlow() { return QColor(234, 137, 154, 120); }
inline QColor barShadow() { return QColor(0, 0, 0, 18); }  // above the home bar
inline QColor tutorialGlow() { return QColor(255, 255, 255, 120); }

// Barriers behind overlays.
inline QColor scrim() { return QColor(0, 0, 0, 138); }            // dims a page under a wait
inline QColor busyBarrier() { return QColor(0, 0, 0, 128); }      // while an order is created
inline QColor lightBusyBarrier() { return QColor(0, 0, 0, 77); }  // while a line is saved
inline QColor pictureBarrier() { return QColor(0, 0, 0, 242); }   // behind a zoomed picture
inline QColor tutorialShade() { return QColor(0, 0, 0, 166); }    // around the tutorial's hole

QString fontFamily();        // "Poppins" once loaded
QString scriptFontFamily();  // "Great Vibes"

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
// The same glyph in every mode: a mark that informs inside a field she
// cannot edit, which Qt would otherwise paint in its faded disabled mode.
QIcon steadyIcon(const QString& name, const QColor& color, int size = 24);
// An image of the resources as an icon (":/images/icons/whatsapp.png").
QIcon imageIcon(const QString& path);
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);

// Button looks of the kit: "filled" (accent pink), "strong" (modal pink),
// "outlined" (purple border), "text", "plain" (light grey), "dark"; and the
// looks of single widgets' buttons (the drawer's rows, the home button, the
// dialogs' and the tutorial's buttons...), named in the style sheet.
void setVariant(QAbstractButton* button, const QString& variant);

// Looks of the style sheet's roles, so screens never write style sheets:
// labels "heading", "hint", "error", "iconTile"; tool buttons "tile",
// "menu"; frames "tableRow" (property "stripe" tints it);
// surfaces "pink" (rounded light pink), "pinkPage", "page", "white",
// "outlined", "scrim". Sets the property and repolishes.
void setRole(QWidget* widget, const char* role);
void setSurface(QWidget* widget, const char* surface);

QString styleSheet();

// The round icon buttons of the app bar, whose radius follows their size.
// Tool buttons take the focus from the keyboard only, so their ring shows
// only then.
QString iconButtonSheet(int radius);

}  // namespace Theme
