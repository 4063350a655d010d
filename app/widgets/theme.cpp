/*
 * Sets up the look of the whole application and hands out the pieces screens build with: fonts,
 * glyph icons and property-driven widget styles. install() comes first: it loads the fonts and
 * records their family names in the globals below, which font(), iconPixmap() and styleSheet()
 * read on each call. Icons pass through two stores, a pixmap cache that may drop entries and a
 * hash of icons kept until the application ends. setVariant(), setRole() and setSurface() hold no
 * colours; they set a property that selects rules in the application sheet, so a name works only
 * if the sheet has a rule for it.
 */
#include "widgets/theme.h"
#include "utils/log.h"
#include "utils/emoji_remover.h"
#include "widgets/input_guards.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QHash>
#include <QPixmapCache>
#include <QPushButton>
#include <QStyle>

#include <functional>

namespace Theme {

namespace {

// These three hold usable names before any font is loaded, so a font asked for early still names a
// family. install() replaces them with the names the font files report.
QString g_family = QStringLiteral("Poppins");
QString g_script = QStringLiteral("Great Vibes");
QString g_icons = QStringLiteral("Material Icons");

// Registers one font file and returns the family name Qt read from it, which need not match the
// file's name. A file that fails to load is logged, and `fallback` comes back instead, so the
// caller gets a name to ask for either way.
QString loadFont(const QString& resource, const QString& fallback) {
    const int id = QFontDatabase::addApplicationFont(resource);
    if (id < 0) {
        qCDebug(lcUi).noquote() << "no se pudo cargar la fuente" << resource;
        return fallback;
    }
    // One file can declare several families; the first stands for it. The list can also be empty
    // for a valid id, hence the second use of the fallback.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? fallback : families.first();
}

}  // namespace

QString fontFamily() { return g_family; }
QString scriptFontFamily() { return g_script; }

// Builds on the family known at the time of the call, so a font made before install() keeps the
// default name. The size is in points and may be fractional; `weight` is on QFont's own scale and
// is cast because setWeight() takes the enum.
QFont font(qreal pointSize, int weight) {
    QFont f(g_family);
    f.setPointSizeF(pointSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

namespace {

// Looks for an installed family with "emoji" in its name, in any letter case: "Noto Color Emoji"
// and "Segoe UI Emoji" both match. The list of families is walked on the first call only; the
// answer is then kept for the run, so a font installed later is not noticed.
bool emojiFontPresent() {
    static const bool present = [] {
        for (const QString& family : QFontDatabase::families())
            if (family.contains(QLatin1String("emoji"), Qt::CaseInsensitive)) return true;
        return false;
    }();
    return present;
}

}  // namespace

// Text is changed only when both tests agree: no emoji font was found and the text holds an emoji.
// Otherwise it comes back exactly as given, outer spaces included. Use the result for drawing, not
// for storing, since removed characters cannot be recovered.
QString displayable(const QString& text) {
    if (emojiFontPresent()) return text;
    bool any = false;
    // The scan runs over whole code points because many emoji take two QChars: U+1F600 is the pair
    // D83D DE00, and neither half means anything alone. Values up to 0x7F are skipped, so plain
    // digits, "#" and "*", which also take part in keycap emoji, do not send ordinary text to the
    // remover.
    for (char32_t c : text.toUcs4())
        if (c > 0x7F && EmojiRemover::isEmojiPart(c)) any = true;
    if (!any) return text;
    // Trimming happens only on this path: taking an emoji off either end can leave behind the
    // space that parted it from the words.
    return EmojiRemover::instance().removeEmojis(text).trimmed();
}

void install() {
    // Fonts are registered once per process, as each addApplicationFont() call would add the same
    // file again. The flag is raised before loading, so a font that failed is not tried again by a
    // later install(). The palette, font and sheet below are applied anew on each call.
    static bool fontsLoaded = false;
    if (!fontsLoaded) {
        fontsLoaded = true;
        // All four weights are registered so that Qt can pick a real face for each. Every pass
        // overwrites g_family, so the name that stays is the one from the 700 file, or "Poppins"
        // if that file fails.
        for (const char* weight : {"400", "500", "600", "700"})
            g_family = loadFont(QStringLiteral(":/fonts/poppins-latin-%1-normal.woff").arg(QLatin1String(weight)),
                                QStringLiteral("Poppins"));
        g_script = loadFont(QStringLiteral(":/fonts/great-vibes-latin-400-normal.woff"), g_script);
        g_icons = loadFont(QStringLiteral(":/fonts/material-icons-latin-400-normal.woff"), g_icons);
    }
    // The cast gives null when there is no application or it is not a widget one. The fonts above
    // are then already marked as loaded, but palette, font and sheet are left alone.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;

    // Starts from the current palette, so roles not named here keep their colours. setColor()
    // without a group writes the active, inactive and disabled groups alike: the greyer look of
    // disabled widgets therefore has to come from the style sheet, not from the palette.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, lightPink());
    palette.setColor(QPalette::Highlight, primary());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, text());
    palette.setColor(QPalette::Link, brandDark());
    palette.setColor(QPalette::WindowText, text());
    palette.setColor(QPalette::Text, text());
    palette.setColor(QPalette::PlaceholderText, placeholderText());
    palette.setColor(QPalette::ToolTipBase, mutedText());
    palette.setColor(QPalette::ToolTipText, Qt::white);
    QApplication::setPalette(palette);

    // The default for widgets that set no font of their own. It needs the family found above, and
    // so does the sheet, which writes g_family into its button rule; both must follow the font
    // loading.
    QFont base(g_family);
    base.setPointSizeF(10);
    QApplication::setFont(base);
    app->setStyleSheet(styleSheet());
    InputGuards::install();
}

// Draws one glyph of the icon font into a transparent square of `size` logical pixels, or returns
// the copy still in Qt's pixmap cache. The cache may drop an entry at any time; the glyph is then
// simply drawn again.
QPixmap iconPixmap(const QString& name, const QColor& color, int size) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // Everything that changes the picture is in the key. HexArgb keeps the alpha, so a faded grey
    // (#739e9e9e) and the solid one (#ff9e9e9e) do not share an entry. "home" in solid grey at 24
    // on a screen of ratio 2 gives "icon:home:#ff9e9e9e:24:2".
    const QString key = QStringLiteral("icon:%1:%2:%3:%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    // The pixmap is sized in device pixels: 24 at ratio 1.5 makes 36 by 36. Setting the ratio
    // before the painter opens lets the font size and the rectangle below stay in logical pixels.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, so it must be cleared before a glyph is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont f(g_icons);
    f.setPixelSize(size);
    painter.setFont(f);
    painter.setPen(color);
    // The name itself is drawn as text: the icon font has a ligature that turns the letters of
    // "home" into one glyph. A name without a ligature would appear as letters, cut off at the
    // edge of the pixmap.
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
    // Painting ends before the pixmap is copied into the cache and returned, since a pixmap should
    // not be shared while a painter is open on it.
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

namespace {

// One icon per key for the whole run: a new QIcon each time a screen is
// built gave every copy its own scaled pixmaps in Qt's pixmap cache, which
// then grew at every visit. Emptied with the application, while pixmaps can
// still be let go.
QIcon sharedIcon(const QString& key, const std::function<QIcon()>& make) {
    // The lambda runs once, on the first icon asked for, and registers the clean-up along with
    // making the hash. The routine empties the hash while the application is being destroyed; the
    // hash object itself is never deleted, so no static destructor touches icons after Qt has
    // gone.
    static QHash<QString, QIcon>* icons = [] {
        qAddPostRoutine([] { icons->clear(); });
        return new QHash<QString, QIcon>;
    }();
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The ratio joins the key because the pixmaps inside an icon are drawn for one ratio. If it
    // goes from 1 to 2, the next request misses and makes a sharper icon, while the old one stays
    // stored.
    const QString withRatio = key + QLatin1Char(':') + QString::number(dpr);
    auto it = icons->constFind(withRatio);
    // `make` is called on a miss only. Callers may therefore capture by reference: the function
    // runs before sharedIcon() returns, or not at all. The icon handed back is a copy that shares
    // its data with the stored one.
    if (it == icons->constEnd()) it = icons->insert(withRatio, make());
    return *it;
}

}  // namespace

// The "glyph:" prefix keeps these entries apart from the "steady:" ones, which can have the same
// name, colour and size but behave differently when disabled. Only the normal mode gets a pixmap,
// so Qt derives the disabled look from it.
QIcon icon(const QString& name, const QColor& color, int size) {
    return sharedIcon(QStringLiteral("glyph:%1:%2:%3").arg(name, color.name(QColor::HexArgb)).arg(size),
                      [&] { return QIcon(iconPixmap(name, color, size)); });
}

QIcon steadyIcon(const QString& name, const QColor& color, int size) {
    return sharedIcon(QStringLiteral("steady:%1:%2:%3").arg(name, color.name(QColor::HexArgb)).arg(size), [&] {
        const QPixmap pixmap = iconPixmap(name, color, size);
        QIcon made;
        // Qt makes a faded version only for a mode that has no pixmap of its own. Giving the same
        // one to all four modes leaves it nothing to derive.
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            made.addPixmap(pixmap, mode);
        return made;
    });
}

// The path alone identifies the picture, and the size is chosen when the icon is drawn. A path is
// looked up once per ratio, so an image replaced under the same path would not be picked up.
QIcon imageIcon(const QString& path) {
    return sharedIcon(QStringLiteral("image:") + path, [&] { return QIcon(path); });
}

// The label is fixed to the glyph's logical size, which the pixmap fills exactly at any ratio.
// With no parent the caller owns the label until it is placed in a layout or given one.
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(iconPixmap(name, color, size));
    label->setFixedSize(size, size);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Gives a button one of the sheet's looks. A second call replaces the first, as both write the
// same property, but the hand cursor stays whichever look is chosen.
void setVariant(QAbstractButton* button, const QString& variant) {
    button->setProperty("variant", variant);
    button->setCursor(Qt::PointingHandCursor);
    // Qt does not match the sheet's [variant="..."] selectors again when a property changes.
    // Dropping and reapplying the style makes it do so; without these two calls a button already
    // styled would keep its former look.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// `role` is matched as exact text by the sheet's [role="..."] selectors. Other properties the same
// rules test, such as "stripe" on a "tableRow", are read during the polish here: set them before
// this call, or polish again after changing them.
void setRole(QWidget* widget, const char* role) {
    widget->setProperty("role", QString::fromLatin1(role));
    widget->setAttribute(Qt::WA_StyledBackground, true);  // roles with a background
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Works like setRole() on a property of its own, so a widget can carry both a role and a surface.
// The styled-background attribute matters most here: a plain QWidget ignores a background from a
// style sheet without it.
void setSurface(QWidget* widget, const char* surface) {
    widget->setProperty("surface", QString::fromLatin1(surface));
    widget->setAttribute(Qt::WA_StyledBackground, true);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Between rules of equal weight the later one wins, so order matters: a checked chip under the
// mouse matches both :hover and :checked, and stays #B03A5B because :checked comes second. Several
// looks have a 2px transparent border, which the 2px focus ring replaces without moving the text.
// %1 is the font family and %2 the ring's colour; any new percent sign followed by a digit would
// be taken as a placeholder. The other colours are literals: changing primary() in the header does
// not change #EA899A here.
QString styleSheet() {
    // Colours spelled out once here; every screen inherits them. White labels
    // sit on fills dark enough to read at 4.5:1 or better. Plain text takes
    // the palette's colour: a `color` for every widget would make Qt paint
    // each field's hint at half of it, too pale to read.
    return QStringLiteral(R"(
QToolTip { color: white; background: #616161; border: none; padding: 4px 8px; }
QPushButton { font-family: "%1"; border-radius: 10px; padding: 8px 18px; background: white;
  border: 1px solid #E0E0E0; font-weight: 500; }
QPushButton:hover { background: #FDF2F6; }
QPushButton:disabled { color: #9E9E9E; background: #F5F5F5; border-color: #EEEEEE; }
QPushButton[variant="filled"] { background: #C2456A; color: white; border: 2px solid transparent; font-weight: 600; }
QPushButton[variant="filled"]:hover { background: #B33C60; }
QPushButton[variant="filled"]:pressed { background: #A3345A; }
QPushButton[variant="strong"] { background: #C9305F; color: white; border: 2px solid transparent; font-weight: 600; }
QPushButton[variant="strong"]:hover { background: #B82A56; }
QPushButton[variant="dark"] { background: #855A7C; color: white; border: 2px solid transparent; font-weight: 600; }
QPushButton[variant="dark"]:hover { background: #774F6F; }
QPushButton[variant="outlined"] { background: transparent; color: #855A7C; border: 1.5px solid #855A7C; font-weight: 600; }
QPushButton[variant="outlined"]:hover { background: rgba(151,104,141,0.08); }
QPushButton[variant="segment"] { background: white; color: #855A7C; border: 1.5px solid #855A7C; font-weight: 600; }
QPushButton[variant="segment"]:hover { background: #FDF2F6; }
QPushButton[variant="segment"]:checked { background: #855A7C; color: white; }
QPushButton[variant="text"] { background: transparent; border: 2px solid transparent; color: #703838; font-weight: 600; }
QPushButton[variant="text"]:hover { background: rgba(234,137,154,0.12); }
QPushButton[variant="text"]:disabled { color: #9E9E9E; }
QPushButton[variant="plain"] { background: #EEEEEE; color: #212121; border: 2px solid transparent; }
QPushButton[variant="plain"]:hover { background: #E0E0E0; }
QPushButton[variant="plain"]:disabled { background: #F2F2F2; color: #6E6E6E; }
QPushButton[variant="plain"] QLabel:disabled { color: #6E6E6E; }
QPushButton:disabled[variant="filled"], QPushButton:disabled[variant="strong"] { background: #F3C4CD; color: white; }
QPushButton[busy="true"]:disabled { color: #703838; }
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {
  background: white; border: 1px solid rgba(234,137,154,0.5); border-radius: 8px; padding: 8px 10px;
  selection-background-color: #EA899A; selection-color: #212121; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus, QDateEdit:focus {
  border: 1px solid #EA899A; }
QLineEdit[invalid="true"], QTextEdit[invalid="true"], QPlainTextEdit[invalid="true"], QSpinBox[invalid="true"],
QDoubleSpinBox[invalid="true"], QDateEdit[invalid="true"], QComboBox[invalid="true"] { border: 1.5px solid #C03949; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled,
QDateEdit:disabled, QComboBox:disabled { background: #F2F2F2; border: 1px solid #E0E0E0; color: #6E6E6E; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox::down-arrow { image: url(:/images/icons/flecha_abajo.svg); width: 18px; height: 18px; }
QComboBox::down-arrow:disabled { image: none; }
QComboBox QAbstractItemView { border: 1px solid #F3C4CD; selection-background-color: #FDF2F6; selection-color: #212121; }
QLabel[role="fieldLabel"] { color: #703838; font-weight: 500; }
QLabel[role="title"] { font-size: 16pt; font-weight: 600; }
QLabel[role="muted"] { color: #6E6E6E; }
QLabel[role="heading"] { color: #703838; }
QLabel[role="link"] { color: #855A7C; }
QLabel[role="faint"] { color: #6E6E6E; }
QLabel[role="avatarTile"] { background: #FDF2F6; border-radius: 40px; }
QLabel[role="hint"] { color: #6E6E6E; font-style: italic; }
QLabel[role="error"] { color: #C03949; }
QLabel[role="iconTile"] { background: #FDF2F6; border-radius: 8px; }
QToolButton[role="tile"] { background: #FDF2F6; border: none; border-radius: 12px; padding: 6px; }
QToolButton[role="fabTile"] { background: #C9305F; border: none; border-radius: 12px; padding: 6px; }
QToolButton[role="fabTile"]:hover { background: #B02A53; }
QToolButton::menu-indicator { image: none; }
QFrame[role="tableRow"] { background: white; border: none; border-bottom: 1px solid #F3E1E7; }
QFrame[role="tableRow"][stripe="true"] { background: #FDF2F6; }
QWidget[surface="pink"] { background: #FDF2F6; border-radius: 10px; }
QWidget[surface="pinkPage"] { background: #FDF2F6; }
QWidget[surface="page"] { background: #F5F5F5; }
QWidget[surface="white"] { background: white; }
QWidget[surface="outlined"] { background: white; border: 1px solid #F3C4CD; border-radius: 10px; }
QWidget[surface="scrim"] { background: rgba(0,0,0,138); }
QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; }
QRadioButton::indicator { border-radius: 9px; border: 2px solid #97688D; background: white; }
QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,
  stop:0 #EA899A, stop:0.45 #EA899A, stop:0.55 white, stop:1 white); border-color: #EA899A; }
QCheckBox::indicator { border-radius: 4px; border: 2px solid #97688D; background: white; }
QCheckBox::indicator:checked { background: #B03A5B; border-color: #B03A5B; image: url(:/images/icons/tick_blanco.svg); }
QCheckBox:disabled { color: #9E9E9E; }
QCheckBox::indicator:disabled { border-color: #C8C8C8; background: #F0F0F0; }
QCheckBox::indicator:checked:disabled { background: #C8C8C8; border-color: #C8C8C8; }
QScrollArea { border: none; background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: rgba(151,104,141,0.35); border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: rgba(151,104,141,0.6); }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: rgba(151,104,141,0.35); border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QListView, QListWidget, QTreeView, QTableView { border: none; background: white; outline: 0; }
QListView::item, QListWidget::item { padding: 10px 12px; border-bottom: 1px solid #F5E6EB; }
QListView::item:hover, QListWidget::item:hover { background: #FDF2F6; }
QListView::item:selected, QListWidget::item:selected { background: #FBE3EA; color: #212121; }
QHeaderView::section { background: #FDF2F6; color: #703838; border: none; padding: 6px; font-weight: 600; }
QTabBar::tab { background: transparent; color: #6E6E6E; padding: 10px 18px; border: none;
  border-bottom: 2px solid transparent; font-weight: 500; }
QTabBar::tab:selected { color: #703838; border-bottom: 2px solid #EA899A; }
QTabBar::tab:hover { color: #703838; }
QTabWidget::pane { border: none; }
QMenu { background: white; border: 1px solid #F3C4CD; padding: 4px; }
QMenu::item { padding: 6px 20px; border-radius: 4px; }
QMenu::item:selected { background: #FDF2F6; color: #703838; }
QProgressBar { border: none; background: #FDF2F6; border-radius: 3px; height: 6px; text-align: center; }
QProgressBar::chunk { background: #EA899A; border-radius: 3px; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: #FDF2F6; }
QCalendarWidget QToolButton { color: black; background: transparent; font-weight: 600; padding: 4px 8px; }
QCalendarWidget QToolButton:hover { background: rgba(234,137,154,0.2); border-radius: 6px; }
QCalendarWidget QAbstractItemView:enabled { selection-background-color: #B03A5B; selection-color: white; }
QCalendarWidget QAbstractItemView:disabled { color: #BDBDBD; }
)"
                          // Looks of single widgets. They come last so that they win over the
                          // general button and label rules above, as their own sheets did.
                          R"(
QPushButton[variant="drawerEntry"] { text-align: left; padding: 10px 16px; color: #424242; border: none;
  border-radius: 23px; background: transparent; }
QPushButton[variant="drawerEntry"]:hover { background: #FDF2F6; }
QPushButton[variant="drawerEntryActive"] { text-align: left; padding: 10px 16px; color: #B03A5B; border: 1px solid #F4BFCA;
  border-radius: 23px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #FFF6F9, stop:1 #FBE1E8); }
QPushButton[variant="drawerEntryActive"]:hover { background: #FBE1E8; }
QPushButton[variant="drawerFooter"] { text-align: left; padding: 14px 28px; border: none; color: #424242;
  background: transparent; }
QPushButton[variant="drawerFooter"]:hover { background: #FDF2F6; }
QFrame[role="drawerDivider"] { background: #F1DDE3; }
QPushButton[variant="homeFab"] { background: #DC6379; border: none; border-radius: 28px; }
QPushButton[variant="homeFab"]:hover { background: #D65A72; }
QPushButton[variant="homeFab"]:pressed { background: #CF5269; }
QPushButton[variant="chip"] { background: white; border: 1px solid #E6BFC9; border-radius: 15px; padding: 5px 14px;
  color: #703838; font-weight: 500; }
QPushButton[variant="chip"]:hover { background: #FDF2F6; }
QPushButton[variant="chip"]:checked { background: #B03A5B; border-color: #B03A5B; color: white; }
QPushButton[variant="chip"]:disabled { background: #F2F2F2; border-color: #E0E0E0; color: #6E6E6E; }
QToolButton[variant="photoBadge"] { background: #DC6379; border: 2px solid white; border-radius: 14px; }
QToolButton[variant="photoBadge"]:hover { background: #D65A72; }
QToolButton[variant="cardAction"] { background: white; border: none; border-radius: 22px; }
QToolButton[variant="cardAction"]:hover { background: #FDF2F6; }
QWidget[surface="card"] { background: white; border: 1px solid #F6DDE4; border-radius: 14px; }
QWidget[surface="sheet"] { background: white; border-top-left-radius: 16px; border-top-right-radius: 16px; }
QWidget[surface="contactBox"] { background: rgba(255,255,255,0.94); border-radius: 12px; }
QWidget[surface="frosted"] { background: rgba(255,255,255,0.55); border-radius: 14px; }
QLabel[role="barTitle"] { color: #703838; background: transparent; }
QLabel[role="modalTitle"] { color: #212121; padding: 22px 24px 8px 24px; }
QLabel[role="dialogTitle"] { color: #855A7C; }
QLabel[role="dim"] { color: rgba(0,0,0,150); }
QLabel[role="accentTitle"] { color: #B03A5B; background: transparent; }
QLabel[role="strongText"] { color: #424242; background: transparent; }
QPushButton[variant="darkPill"] { background: #855A7C; color: white; border: none; border-radius: 24px;
  padding: 10px 28px; font-weight: 600; }
QPushButton[variant="darkPill"]:hover { background: #774F6F; }
QPushButton[variant="dialogFilled"] { background: #B03A5B; color: white; border: none;
  border-radius: 20px; font-size: 10pt; font-weight: 700; }
QPushButton[variant="dialogFilled"]:hover { background: #9C3350; }
QPushButton[variant="dialogOutlined"] { background: transparent; color: #855A7C; border: 1.5px solid #855A7C;
  border-radius: 20px; font-size: 10pt; font-weight: 700; }
QPushButton[variant="dialogOutlined"]:hover { background: rgba(151,104,141,0.08); }
QPushButton[variant="dialogClose"] { border: none; background: transparent; border-radius: 16px; }
QPushButton[variant="dialogClose"]:hover { background: #FDF2F6; }
QPushButton[variant="calendarAction"] { background: #FDF2F6; color: black; border: none; border-radius: 8px;
  padding: 8px 16px; font-weight: 600; }
QPushButton[variant="calendarAction"]:hover { background: #F9DCE5; }
QPushButton[variant="sheetCancel"] { background: #FDF2F6; color: #703838; border: none;
  border-radius: 10px; padding: 8px 22px; font-weight: 600; }
QPushButton[variant="sheetCancel"]:hover { background: #F9DCE5; }
QPushButton[variant="tutorialNext"] { background: #855A7C; color: white; border: none;
  border-radius: 8px; padding: 8px 16px; }
QPushButton[variant="tutorialNext"]:hover { background: #774F6F; }
QPushButton[variant="tutorialBack"] { background: #EEEEEE; color: #212121; border: none;
  border-radius: 8px; padding: 8px 16px; }
QPushButton[variant="tutorialBack"]:hover { background: #E0E0E0; }
QPushButton[variant="tutorialSkip"] { background: transparent; border: none; color: #6E6E6E; padding: 4px; }
QPushButton[variant="tutorialSkip"]:hover { color: #424242; }
)"
                          // The keyboard's focus ring on every button, chip and box of every
                          // screen and dialog, so she sees what Enter or Space will press.
                          // Last, and as specific as the looks' own rules, so it wins over
                          // each look's border.
                          R"(
QPushButton:focus, QToolButton:focus, QPushButton[variant]:focus, QToolButton[role]:focus,
QPushButton[fab="true"]:focus { border: 2px solid %2; }
QCheckBox:focus, QRadioButton:focus { outline: 1px solid %2; }
)")
        .arg(g_family, Theme::focusRing().name());
}

// Made to be set on the button itself, where its rules beat the application sheet whatever their
// weight. That is why it repeats a :focus rule: its own "border: none" would otherwise hide the
// shared ring. A radius of half the button's side gives a circle, such as 20 for a button of 40.
QString iconButtonSheet(int radius) {
    return QStringLiteral(
               "QToolButton { border: none; border-radius: %1px; background: transparent; }"
               "QToolButton:hover { background: rgba(234,137,154,0.18); }"
               "QToolButton:pressed { background: rgba(234,137,154,0.32); }"
               "QToolButton:focus { border: 2px solid %2; }")
        .arg(radius)
        .arg(focusRing().name());
}

}  // namespace Theme
