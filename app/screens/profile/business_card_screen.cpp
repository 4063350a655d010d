/*
 * Draws a consultant's business card with two faces, contact details and QR code in front and
 * payment details behind, and lets the user flip, recolour, share or copy it. BusinessCardScreen
 * holds the data, the theme and the flipped state; the faces read them through a pointer to it
 * while they are built and painted. FlipCard shows the live face at rest and draws snapshots of
 * the faces while an animation moves its value between 0 and 1. Changing the theme therefore means
 * storing it first, then rebuilding both faces, then taking new snapshots. The card is placed by
 * hand, not by a layout, to keep its proportions.
 */
#include "screens/profile/business_card_screen.h"

#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "navigator.h"
#include "services/http/service_exception.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/share_service.h"
#include "screens/profile/profile_helpers.h"
#include "services/auth_service.h"
#include "services/cloudinary_service.h"
#include "utils/qr_code.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"
#include "widgets/text_lines.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"
#include "widgets/shadow_effect.h"

namespace {

// Shared by the clip of both faces and by the shadow the screen paints around the card, so their
// corners follow each other.
constexpr qreal kRadius = 25;

// Replaces the colour's alpha and does not multiply it: a colour already at 0.5 given 0.9 ends at
// 0.9.
QColor alpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

// Outline that both faces clip to, which leaves the corners outside it unpainted.
QPainterPath cardPath(const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);
    return path;
}

QLabel* label(const QString& text, const QColor& color, qreal pt, int weight = QFont::Normal,
              const QString& family = {}) {
    auto* l = new QLabel(text);
    QFont f = Theme::font(pt, weight);
    if (!family.isEmpty()) f.setFamily(family);
    l->setFont(f);
    // The colour is written with its alpha first, as style sheets read an eight-digit value; the
    // plain name() would drop the transparency the footer relies on.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A social entry's text: at most two lines at the width it is given, the
// second ending in an ellipsis when more is left.
class TwoLineText : public QLabel {
public:
    TwoLineText(const QString& text, const QColor& color, qreal pt) : m_full(text) {
        setFont(Theme::font(pt));
        setTextFormat(Qt::PlainText);
        setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
        // Ignored lets the column decide the width, however long the text is; with Preferred a
        // long entry would push for its full length.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        setText(text);
    }
    // Measured on the full text and not on the wrapped one, so the hint does not change each time
    // resizeEvent sets new lines.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(m_full) + 2, fontMetrics().lineSpacing() + 2};
    }
    QSize minimumSizeHint() const override { return {24, fontMetrics().lineSpacing() + 2}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QStringList shown = lines(width());
        // The text is set only when it differs, since setText asks for a new layout and could
        // bring on another resize.
        if (const QString joined = shown.join(QLatin1Char('\n')); joined != text()) setText(joined);
        // As tall as the lines it shows at this width, no taller.
        const int height = int(shown.size()) * fontMetrics().lineSpacing() + 2;
        // With a line spacing of 14, two lines give a height of 30 and one line gives 16. The test
        // on both limits avoids a fresh layout when the height is already fixed at that value.
        if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
    }

private:
    // The width is raised to at least 8 so that wrapping has something to work with before the
    // layout has sized the label.
    QStringList lines(int w) const { return lineasDeTexto(m_full, font(), std::max(w, 8), 2); }
    QString m_full;
};

// A contact line's text: one line at the width the line leaves it, ending
// in an ellipsis when more is left, never narrower than 72.
class OneLineText : public QLabel {
public:
    OneLineText(const QString& text, const QColor& color, qreal pt) : m_full(text) {
        setFont(Theme::font(pt));
        setTextFormat(Qt::PlainText);
        setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
        setToolTip(text);
        setText(text);
    }
    // Based on the full text, so a label that has been shortened still asks for the room it needs
    // and can grow back.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(m_full) + 1, fontMetrics().lineSpacing() + 2};
    }
    QSize minimumSizeHint() const override { return {72, fontMetrics().lineSpacing() + 2}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Always starts from m_full, never from the shortened text, so widening the label restores
        // what was cut.
        const QString shown = fontMetrics().horizontalAdvance(m_full) <= width()
                                  ? m_full
                                  : fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(72, width()));
        if (shown != text()) setText(shown);
    }

private:
    QString m_full;
};

}  // namespace

// --- StrokeInfoRow ---------------------------------------------------------

StrokeInfoRow::StrokeInfoRow(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // This stretch and the one at the end share the spare width and keep the icon and the number
    // centred.
    h->addStretch();
    auto* icon = Theme::iconLabel("phone", color, 16);
    // A box of 28 with a corner radius of 14 makes the icon's background a circle.
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 14px;").arg(alpha(color, 0.15).name(QColor::HexArgb)));
    h->addWidget(icon);
    m_label = label(text, Qt::black, 19, QFont::Bold);
    // Its outline is the text, which changes: Qt's effect follows it.
    auto* shadow = new QGraphicsDropShadowEffect(m_label);
    shadow->setColor(alpha(Qt::white, 0.6));
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    m_label->setGraphicsEffect(shadow);
    h->addWidget(m_label);
    h->addStretch();
}

void StrokeInfoRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The icon's 28 and the spacing of 8 take 36, so 40 leaves a little to spare: a row of 300
    // gives the text 260. The floor of 20 covers a row that has not been laid out yet.
    const int room = std::max(20, width() - 40);
    // Shortens from m_text each time, so the whole number returns when the row widens.
    m_label->setText(m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, room));
}

// --- Front -----------------------------------------------------------------

BusinessCardFront::BusinessCardFront(BusinessCardScreen* screen) : QWidget(nullptr), m_screen(screen) {
    // This widget is never shown: it only fetches the photo, and paintEvent draws its pixmap. Each
    // change of its state asks for a repaint, which is how a photo that arrives late appears.
    m_loader = new NetworkImage(this);
    m_loader->hide();
    connect(m_loader, &NetworkImage::stateChanged, this, [this] { update(); });
    if (const auto url = m_screen->fotoUrl()) m_loader->setUrl(*url);
    rebuild();
}

// Throws away the lower block and builds it again from the consultant's data and the current
// theme. It runs once on construction and again for each theme chosen. Deleting m_lower takes its
// children with it, including the old m_qr, which is why that pointer is set anew below.
void BusinessCardFront::rebuild() {
    delete m_lower;
    const auto& c = m_screen->consultora();
    m_lower = new QWidget(this);
    auto* v = new QVBoxLayout(m_lower);
    v->setContentsMargins(18, 0, 18, 10);
    v->setSpacing(8);

    m_qr = new QLabel;
    m_qr->setObjectName(QStringLiteral("qrCode"));
    m_qr->setFixedSize(110, 110);
    m_qr->setAlignment(Qt::AlignCenter);
    const QColor qrBg = m_screen->color("qrBackground");
    const qreal dpr = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // The code is drawn in device pixels and then marked with the ratio, so it stays 90 wide on
    // screen and sharp: a ratio of 2 gives an image of 180. The label's 110 leaves room for the 3
    // pixel border and a margin around the code.
    QImage qr = BusinessCardScreen::qrImage(m_screen->buildVCard(), int(std::lround(90 * dpr)), qrBg);
    qr.setDevicePixelRatio(dpr);
    m_qr->setPixmap(QPixmap::fromImage(qr));
    m_qr->setStyleSheet(QStringLiteral("background: %1; border: 3px solid %2; border-radius: 12px;")
                            .arg(qrBg.name(), m_screen->color("qrBox").name()));
    v->addWidget(m_qr, 0, Qt::AlignHCenter);

    // An absent number gives an empty text and the whole row is left out, so there is no icon
    // without a number.
    const QString celular = profile::text(c.celular);
    if (!celular.isEmpty())
        v->addWidget(new StrokeInfoRow(BusinessCardScreen::formatearTelefono(celular), m_screen->color("socialText")));

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // On a short card the boxes scroll rather than squeeze the code and the
    // phone into each other: below its own hint the area may go.
    scroll->setMinimumHeight(40);
    auto* inner = new QWidget;
    auto* iv = new QVBoxLayout(inner);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(8);

    if (m_screen->hasSocialMediaEntries()) {
        const auto pairs = profile::socialMediaPairs(c);
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("socialBox"));
        box->setStyleSheet(QStringLiteral("#socialBox { background: black; border-radius: 12px; }"));
        // As tall as its lines: room the card has to spare stays below the boxes.
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* cols = new QHBoxLayout(box);
        cols->setContentsMargins(10, 8, 10, 8);
        // Two columns side by side; a single entry has the whole box.
        const size_t leftCount = (pairs.size() + 1) / 2;
        // The left column takes the odd entry: five entries split into three and two. With one
        // entry only the first column is used, so the box is not half empty.
        const int columns = pairs.size() > 1 ? 2 : 1;
        QVBoxLayout* col[2] = {new QVBoxLayout, new QVBoxLayout};
        for (size_t i = 0; i < pairs.size(); ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            // Aligned to the top so the icon stays beside the first line when the text wraps to
            // two.
            row->addWidget(Theme::iconLabel(pairs[i].icon, m_screen->color("socialIcon"), 16), 0, Qt::AlignTop);
            auto* t = new TwoLineText(pairs[i].text, Qt::white, 8);
            t->setObjectName(QStringLiteral("socialText"));
            row->addWidget(t, 1);
            col[i < leftCount ? 0 : 1]->addLayout(row);
        }
        for (int i = 0; i < columns; ++i) {
            col[i]->addStretch();
            cols->addLayout(col[i], 1);
        }
        // The unused column was never added to a layout and has no owner, so it is freed here.
        // With two columns, cols owns both.
        if (columns == 1) delete col[1];
        iv->addWidget(box);
    }
    const QString correo = profile::text(c.correo).trimmed();
    const QString web = profile::text(c.website).trimmed();
    // The box appears if at least one of the two lines has text, so an empty frame is never drawn.
    if (!correo.isEmpty() || !web.isEmpty()) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("contactBox"));
        Theme::setSurface(box, "contactBox");
        auto* bv = new QVBoxLayout(box);
        bv->setContentsMargins(10, 6, 10, 6);
        // Captures by reference, which holds because it is called only within this block. The
        // stretches at either side centre the icon with its text.
        const auto line = [&](const QString& icon, const QColor& color, const QString& text) {
            auto* row = new QHBoxLayout;
            row->addStretch();
            row->addWidget(Theme::iconLabel(icon, color, 16));
            auto* t = new OneLineText(text, Theme::text(), 8.5);
            t->setObjectName(QStringLiteral("contactText"));
            row->addWidget(t);
            row->addStretch();
            bv->addLayout(row);
        };
        if (!correo.isEmpty()) line("mail", Theme::mailIcon(), correo);
        if (!web.isEmpty()) line("language", m_screen->color("buttonColor"), web);
        iv->addWidget(box);
    }
    // Takes the spare height, so the boxes stay together at the top of the scroll area.
    iv->addStretch();
    scroll->setWidget(inner);
    v->addWidget(scroll, 1);

    auto* footer = label(QStringLiteral("by App Valdora"), alpha(m_screen->color("socialText"), 0.4), 7.5);
    footer->setAlignment(Qt::AlignCenter);
    v->addWidget(footer);
    // A new m_lower has no geometry yet, and the face itself has not changed size, so no resize
    // event would come to place it. The handler does not read its event, so null is accepted.
    resizeEvent(nullptr);
    // A child created after its parent became visible stays hidden until it is shown explicitly,
    // as happens on a theme change.
    m_lower->show();
    update();
}

void BusinessCardFront::resizeEvent(QResizeEvent*) {
    if (!m_lower) return;
    // Uses the same 0.58 split and overlap of 32 as paintEvent, so the widgets sit on the painted
    // lower block; change both together. A height of 710 gives 411 - 32 = 379, leaving 331 for the
    // block.
    const int top = int(height() * 0.58) - 32;
    m_lower->setGeometry(0, top, width(), height() - top);
}

// Paints in layers, each over the last: background, photo or person icon, the tint at the top, the
// fade at the photo's foot, the lower block, and then the title and name. The child widgets of
// m_lower are drawn over all of this. The clip keeps every layer inside the rounded card.
void BusinessCardFront::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    p.setClipPath(cardPath(r));
    const QColor bg = m_screen->color("background");
    const qreal upper = r.height() * 0.58;
    const QRectF block(0, 0, r.width(), upper);

    // Photo, cropped to cover the upper block.
    QPixmap photo;
    const auto url = m_screen->fotoUrl();
    // While the photo is still loading neither branch applies, so photo stays null and only the
    // background shows. A failed load uses the bundled picture.
    if (url && m_loader->state() == NetworkImage::State::Loaded)
        photo = m_loader->pixmap();
    else if (url && m_loader->state() == NetworkImage::State::Failed)
        photo = QPixmap(QStringLiteral(":/images/no_image.jpg"));
    p.fillRect(r, bg);
    if (!url) {
        p.fillRect(block, Theme::lightPink());
        const QPixmap icon = Theme::iconPixmap("person", alpha(bg, 0.9), int(upper * 0.45));
        // Pixmap sizes are in device pixels, so they are divided by the ratio before centring. The
        // icon is then raised by 5 percent of the block's height.
        p.drawPixmap(QPointF((r.width() - icon.width() / icon.devicePixelRatio()) / 2,
                             (upper - icon.height() / icon.devicePixelRatio()) / 2 - upper * 0.05),
                     icon);
    } else if (!photo.isNull()) {
        // Expanding makes the shorter fit cover the block and the other side overflow evenly. A
        // 600 by 800 photo on a 400 by 400 block is scaled to 400 by 533 and drawn from y = -66.5.
        const QSizeF s = photo.size().scaled(block.size().toSize(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRectF((r.width() - s.width()) / 2, (upper - s.height()) / 2, s.width(), s.height()), photo,
                     photo.rect());
    }

    // Tints the top 30 percent with the background colour, from 0.8 down to almost nothing, behind
    // the title.
    QLinearGradient top(0, 0, 0, upper * 0.3);
    top.setColorAt(0, alpha(bg, 0.8));
    top.setColorAt(0.5, alpha(bg, 0.4));
    top.setColorAt(1, alpha(bg, 0.01));
    p.fillRect(QRectF(0, 0, r.width(), upper * 0.3), top);

    // Covers the last 40 percent of the upper block and reaches the full background colour at its
    // lower edge, so the photo blends into the block below.
    const qreal fadeTop = upper * 0.6;
    QLinearGradient fade(0, fadeTop, 0, upper);
    const qreal stops[][2] = {{0, 0.001}, {0.3, 0.3}, {0.6, 0.7}, {0.8, 0.9}, {1, 1}};
    for (const auto& s : stops) fade.setColorAt(s[0], alpha(bg, s[1]));
    p.fillRect(QRectF(0, fadeTop, r.width(), upper - fadeTop), fade);

    // Lower block.
    const qreal lowerTop = upper - 32;
    // Starts 32 above the end of the upper block, where m_lower begins, and is opaque after the
    // first quarter of its height.
    QLinearGradient lower(0, lowerTop, 0, r.height());
    lower.setColorAt(0, alpha(bg, 0.1));
    lower.setColorAt(0.25, bg);
    lower.setColorAt(1, bg);
    p.fillRect(QRectF(0, lowerTop, r.width(), r.height() - lowerTop), lower);

    // Draws the text twice, first moved by 1.5 in the shadow's colour and then in place, so the
    // order of the two calls matters. The shadow colour's own alpha is replaced by 0.45.
    const auto shadowed = [&p](const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                               const QColor& shadow, int flags) {
        p.setFont(font);
        p.setPen(alpha(shadow, 0.45));
        p.drawText(box.translated(1.5, 1.5), flags, text);
        p.setPen(color);
        p.drawText(box, flags, text);
    };

    const auto& c = m_screen->consultora();
    const QString cargo = c.cargo ? *c.cargo : QStringLiteral("CONSULTORA DE BELLEZA");
    QFont titleFont = Theme::font(14, QFont::Black);
    // A title wider than the card ends in an ellipsis, not cut at both ends
    // (room left for the shadow's offset).
    const QString title = QFontMetrics(titleFont).elidedText(cargo.toUpper(), Qt::ElideRight, int(r.width() - 24 - 2));
    shadowed(QRectF(12, upper * 0.05, r.width() - 24, 40), title, titleFont, m_screen->color("subtitleColor"),
             m_screen->color("subtitleShadow"), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine);

    QFont nameFont(Theme::scriptFontFamily());
    // Set in pixels and not points, so the name keeps its size against the fixed box of 64 below
    // whatever the screen's resolution.
    nameFont.setPixelSize(45);
    nameFont.setItalic(true);
    const QString name = c.nombres + " " + c.apellidos;
    const QString shown = QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, int(r.width() - 24));
    // The box begins 96 above the split and is 64 tall, so it ends 32 above it, exactly where the
    // lower widgets begin. The name therefore does not run into the QR code.
    shadowed(QRectF(12, upper - 96, r.width() - 24, 64), shown, nameFont, m_screen->color("nameColor"),
             m_screen->color("nameShadow"), Qt::AlignHCenter | Qt::AlignVCenter);
}

// --- Back ------------------------------------------------------------------

BusinessCardBack::BusinessCardBack(BusinessCardScreen* screen) : QWidget(nullptr), m_screen(screen) { rebuild(); }

// Builds the whole payment list again from the accounts and the current theme. The old content and
// the old layout are both deleted first: deleting a layout does not delete the widgets in it, and
// a widget that still has a layout will not accept a new one. On the first call both pointers are
// null and the deletes do nothing.
void BusinessCardBack::rebuild() {
    delete m_content;
    delete layout();
    const QColor accent = m_screen->color("buttonColor");
    const QColor ink = profile::bankingTextColor(m_screen->theme());
    const QString poppins = Theme::fontFamily();

    m_content = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(18, 24, 18, 18);
    v->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch();
    titleRow->addWidget(Theme::iconLabel("payments", accent, 22));
    titleRow->addWidget(label(QStringLiteral("Medios de pago"), ink, 14, QFont::Bold, poppins));
    titleRow->addStretch();
    v->addLayout(titleRow);
    auto* bar = new QFrame;
    bar->setFixedSize(56, 2);
    bar->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);")
                           .arg(accent.name(), alpha(accent, 0.4).name(QColor::HexArgb)));
    v->addWidget(bar, 0, Qt::AlignHCenter);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(2, 4, 2, 4);
    lv->setSpacing(12);

    // Adds one tile to the list. The title is added in every case; the subtitle, the value and the
    // note each appear only when they have text, so an account with missing fields gives a shorter
    // tile, not blank lines.
    const auto row = [&](const QString& icon, const QString& title, const QString& subtitle, const QString& value,
                         const QString& note) {
        auto* tile = new QFrame;
        tile->setObjectName(QStringLiteral("bankingInfoRow"));
        // The selector by name limits the frame to the tile itself; without it the labels inside
        // would inherit the border and the white background.
        tile->setStyleSheet(
            QStringLiteral("#bankingInfoRow { background: white; border-radius: 16px; border: 1px solid %1;"
                           " border-left: 4px solid %2; }")
                .arg(alpha(accent, 0.25).name(QColor::HexArgb), accent.name()));
        tile->setGraphicsEffect(new ShadowEffect(12, QPointF(0, 3), alpha(accent, 0.18), tile));
        auto* h = new QHBoxLayout(tile);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(10);
        auto* ic = Theme::iconLabel(icon, accent, 20);
        ic->setFixedSize(34, 34);
        ic->setAlignment(Qt::AlignCenter);
        ic->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; border: none;")
                              .arg(alpha(accent, 0.12).name(QColor::HexArgb)));
        h->addWidget(ic, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = label(title, ink, 10.5, QFont::Bold, poppins);
        t->setWordWrap(true);
        t->setObjectName(QStringLiteral("rowTitle"));
        texts->addWidget(t);
        if (!subtitle.isEmpty()) texts->addWidget(label(subtitle, alpha(ink, 0.78), 9.5, QFont::Normal, poppins));
        if (!value.isEmpty()) {
            auto* val = label(value, ink, 11.5, QFont::DemiBold, poppins);
            QFont f = val->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
            val->setFont(f);
            val->setTextInteractionFlags(Qt::TextSelectableByMouse);
            val->setObjectName(QStringLiteral("rowValue"));
            texts->addWidget(val);
        }
        if (const QString n = note.trimmed(); !n.isEmpty()) {
            auto* nl = label(n, ink, 8.5, QFont::Normal, poppins);
            nl->setWordWrap(true);
            nl->setObjectName(QStringLiteral("rowNote"));
            // Appended to the sheet that label() wrote: the text colour is kept, and the later
            // background overrides the transparent one.
            nl->setStyleSheet(nl->styleSheet() +
                              QStringLiteral("background: %1; border-radius: 6px; padding: 4px 6px; border: none;")
                                  .arg(alpha(accent, 0.1).name(QColor::HexArgb)));
            texts->addWidget(nl);
        }
        h->addLayout(texts, 1);
        lv->addWidget(tile);
    };

    const auto& c = m_screen->consultora();
    // The holder comes first, even when there are no accounts, and the accounts follow in the
    // order they were given.
    row("person", QStringLiteral("Titular: ") + c.nombres + " " + c.apellidos,
        QStringLiteral("CC. ") + profile::text(c.documento), profile::text(c.celular), {});
    for (const Cuenta& cuenta : m_screen->cuentas())
        row("account_balance", cuenta.banco.value_or(QString()), cuenta.tipo.value_or(QString()),
            cuenta.numero.value_or(QString()), cuenta.nota.value_or(QString()));
    lv->addStretch();
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    // Needed on a rebuild for the same reason as in the front: new children of a visible widget
    // start hidden.
    m_content->show();
    update();
}

// Paints a white base, four soft discs of colour and a strip 3 pixels high along the top edge, all
// cut by the rounded clip. The content widget is drawn over it.
void BusinessCardBack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.setClipPath(cardPath(r));
    p.fillRect(r, Qt::white);
    const QColor accent = m_screen->color("buttonColor");
    const QColor muted = m_screen->color("background");
    const auto orb = [&p](QPointF center, const QColor& color, qreal size) {
        QRadialGradient g(center, size / 2);
        // Multiplied by the colour's own alpha, so a paler colour gives a paler disc: the third
        // one, at 0.85, starts at 0.32 x 0.85 = 0.272.
        g.setColorAt(0, alpha(color, 0.32 * color.alphaF()));
        g.setColorAt(0.42, alpha(color, 0.10 * color.alphaF()));
        g.setColorAt(1, alpha(color, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(center, size / 2, size / 2);
    };
    orb({20, 30}, muted, 200);
    orb({r.width() - 10, r.height() * 0.38}, accent, 180);
    orb({30, r.height() - 60}, alpha(accent, 0.85), 160);
    orb({r.width() - 30, r.height() - 20}, muted, 140);
    QLinearGradient strip(0, 0, r.width(), 0);
    strip.setColorAt(0, alpha(accent, 0.55));
    strip.setColorAt(0.5, alpha(muted, 0.45));
    strip.setColorAt(1, alpha(accent, 0.55));
    p.fillRect(QRectF(0, 0, r.width(), 3), strip);
}

// --- FlipCard --------------------------------------------------------------

FlipCard::FlipCard(BusinessCardScreen* screen) : QWidget(screen), m_screen(screen) {
    setObjectName(QStringLiteral("businessCard"));
    setCursor(Qt::PointingHandCursor);
    // Each face is created without a parent and reads the theme and data from the screen in its
    // constructor, so the screen must have both ready before it creates this card.
    m_front = new BusinessCardFront(screen);
    m_front->setParent(this);
    m_back = new BusinessCardBack(screen);
    m_back->setParent(this);
    m_back->hide();
}

// The hidden face is resized too, so that a snapshot of it has the card's size.
void FlipCard::resizeEvent(QResizeEvent*) {
    m_front->setGeometry(rect());
    m_back->setGeometry(rect());
}

// grab renders a widget even while it is hidden, so both faces can be captured whichever one is
// showing.
void FlipCard::snapshotFaces() {
    m_frontPix = m_front->grab();
    m_backPix = m_back->grab();
}

// Called for each step of the animation. At 0 the live front is visible and at 1 the live back; at
// a value such as 0.3 both are hidden and paintEvent draws the turning picture. Only at rest can
// the widgets in a face be used.
void FlipCard::setValue(qreal value) {
    m_value = value;
    const bool resting = value <= 0.0 || value >= 1.0;
    m_front->setVisible(resting && value <= 0.0);
    m_back->setVisible(resting && value >= 1.0);
    update();
}

void FlipCard::mouseReleaseEvent(QMouseEvent* event) {
    // The release must be inside the card, so pressing and then dragging off it does not count as
    // a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void FlipCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    if (m_value <= 0.0 || m_value >= 1.0) {
        // The faces draw themselves; only the soft glow around the card.
        return;
    }
    // At 0.5 the card stands edge on, so the change of picture cannot be seen.
    const bool backSide = m_value > 0.5;
    // Covers a value set without a snapshot having been taken first.
    if ((backSide ? m_backPix : m_frontPix).isNull()) snapshotFaces();
    const QPixmap& face = backSide ? m_backPix : m_frontPix;
    qreal angle = m_value * 180.0;
    // At 0.75 the angle is 135, less 180 is -45: the back swings in from the other side and ends
    // at 0, facing the viewer.
    if (backSide) angle -= 180.0;  // the back turned a further half so it is not mirrored
    QTransform t;
    // Moves the origin to the card's centre for the rotation and back again afterwards; otherwise
    // it would turn about its left edge.
    t.translate(r.width() / 2, r.height() / 2);
    t.rotate(angle, Qt::YAxis);  // Qt 6.4 places the eye at 1024, close to the 0.001 perspective
    t.translate(-r.width() / 2, -r.height() / 2);
    p.setTransform(t);
    // The source is given in the picture's own pixels and the target in the widget's, so a
    // snapshot at a higher pixel ratio fills the card exactly.
    p.drawPixmap(r, face, face.rect());
}

// --- Screen ----------------------------------------------------------------

BusinessCardScreen::BusinessCardScreen(Consultora consultora, std::vector<Cuenta> cuentas, QWidget* parent)
    : QWidget(parent), m_consultora(std::move(consultora)) {
    setObjectName(QStringLiteral("BusinessCardScreen"));
    // The theme and the accounts must both be set before FlipCard is created below, because its
    // faces read them while they are being constructed.
    loadTheme();
    initializeFlipAnimation();
    m_cuentas = std::move(cuentas);

    // Keeps the icon's name as a property and sets no icon yet; applyTheme draws it in the theme's
    // colour and does so again after each change.
    const auto round = [this](const QString& icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setToolTip(tip);
        b->setFixedSize(44, 44);
        b->setIconSize(QSize(22, 22));
        b->setProperty("iconName", icon);
        Theme::setVariant(b, QStringLiteral("cardAction"));
        b->setGraphicsEffect(new ShadowEffect(8, QPointF(0, 2), Theme::floatingButtonShadow(), b));
        return b;
    };
    m_back = round("arrow_back", QStringLiteral("Volver"));
    m_flip = round("flip", QStringLiteral("Voltear"));
    m_action = round("share", QStringLiteral("Compartir"));
    m_themeButton = round("palette", QStringLiteral("Tema"));
    m_back->setObjectName(QStringLiteral("backButton"));
    m_flip->setObjectName(QStringLiteral("flipButton"));
    m_action->setObjectName(QStringLiteral("actionButton"));
    m_themeButton->setObjectName(QStringLiteral("themeButton"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this);
    });
    connect(m_flip, &QToolButton::clicked, this, [this] { toggleFlip(); });
    // The side is read at the moment of the click, so one button shares the picture in front and
    // copies the payment details behind.
    connect(m_action, &QToolButton::clicked, this,
            [this] { runAction(this, QString(), m_flipped ? copyBankingInfo() : shareScreenshot()); });
    m_themeButton->setPopupMode(QToolButton::InstantPopup);
    // The menu starts empty and applyTheme fills it.
    m_themeButton->setMenu(new QMenu(m_themeButton));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(m_back);
    top->addStretch();
    top->addWidget(m_flip);
    top->addSpacing(8);
    top->addWidget(m_action);
    top->addSpacing(8);
    top->addWidget(m_themeButton);
    layout->addLayout(top);
    m_cardHost = new QWidget;
    layout->addWidget(m_cardHost, 1);
    m_card = new FlipCard(this);
    // The card moves into the host but is not added to a layout; placeCard sets its geometry.
    m_card->setParent(m_cardHost);
    connect(m_card, &FlipCard::tapped, this, [this] { toggleFlip(); });
    // The host is resized by the layout, at a time of its own, so its resize events are watched as
    // well as the screen's.
    m_cardHost->installEventFilter(this);
    applyTheme();
}

BusinessCardScreen::~BusinessCardScreen() {
    // Stopped before the base class deletes the children, so no further value is sent to a card
    // that is going away.
    if (m_animation) m_animation->stop();
}

// Starts from "rosa" and takes the stored name only if it is one of the known themes, so an
// absent, unknown or unreadable setting still leaves a usable theme.
void BusinessCardScreen::loadTheme() {
    QString theme = QStringLiteral("rosa");
    try {
        if (const auto stored = AppContext::instance().preferences().getString(kThemeKey);
            stored && profile::themeNames().contains(*stored))
            theme = *stored;
    } catch (const std::exception&) {
        qCDebug(lcUi) << "Tema guardado ilegible";
    }
    m_theme = theme;
}

void BusinessCardScreen::initializeFlipAnimation() {
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kFlipMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The connection is made before the card exists, hence the test.
        if (m_card) m_card->setValue(v.toReal());
    });
}

QString BusinessCardScreen::buildVCard() const { return profile::buildVCard(m_consultora); }

QString BusinessCardScreen::formatearTelefono(const QString& phone) { return profile::formatearTelefono(phone); }

bool BusinessCardScreen::hasSocialMediaEntries() const { return profile::hasSocialMediaEntries(m_consultora); }

// No photo gives nullopt, which the front reads as a request for the person icon.
std::optional<QString> BusinessCardScreen::fotoUrl() const {
    const QString foto = profile::text(m_consultora.urlFoto);
    if (foto.isEmpty()) return std::nullopt;
    return CloudinaryService::instance().buildProfileImageUrl(foto);
}

QColor BusinessCardScreen::color(const QString& key) const { return profile::themeColor(m_theme, key); }

QImage BusinessCardScreen::qrImage(const QString& text, int size, const QColor& background) {
    return QrCode::image(text, size, background);
}

// Turns the card towards the other side. m_flipped names the side it is heading for and changes as
// the turn starts, so the action button switches at once and not when the turn ends.
void BusinessCardScreen::toggleFlip() {
    if (!m_animation) return;
    // Pictures are taken only from a resting card; during a turn the ones already in use are kept.
    if (m_animation->state() != QAbstractAnimation::Running) m_card->snapshotFaces();
    // A tap at 0.3 on the way to the back finds m_flipped true, so the direction becomes Backward
    // and the value runs from 0.3 down to 0.
    const auto direction = m_flipped ? QAbstractAnimation::Backward : QAbstractAnimation::Forward;
    m_animation->setDirection(direction);
    // A tap during the turn reverses it from where it is.
    if (m_animation->state() != QAbstractAnimation::Running) m_animation->start();
    m_flipped = !m_flipped;
    applyTheme();
}

// The order matters: the faces read their colours through m_theme, so it is stored before they are
// rebuilt, and the snapshots are taken after that so the next turn shows the new colours. Names
// outside the known list are ignored.
void BusinessCardScreen::onThemeSelected(const QString& theme) {
    if (!profile::themeNames().contains(theme)) return;
    m_theme = theme;
    m_card->front()->rebuild();
    m_card->back()->rebuild();
    m_card->snapshotFaces();
    applyTheme();
    saveTheme(theme);
}

// A failure is only logged: the new theme stays in use on this screen but is not remembered.
void BusinessCardScreen::saveTheme(const QString& theme) {
    try {
        AppContext::instance().preferences().setString(kThemeKey, theme);
    } catch (const std::exception&) {
        qCDebug(lcUi) << "No se pudo guardar el tema";
    }
}

// Captures the card as it stands, writes it as a PNG in the share folder and hands the path to the
// share service. Each obstacle is thrown as an exception, so all of them end in the same message.
QCoro::Task<> BusinessCardScreen::shareScreenshot() {
    ScreenGuard guard(this);
    QString failure;
    try {
        if (!m_card || m_card->width() <= 0 || m_card->height() <= 0)
            throw std::runtime_error("la tarjeta aún no está lista");
        const QPixmap picture = m_card->grab();  // at the screen's pixel ratio
        if (picture.isNull()) throw std::runtime_error("no se pudo capturar la tarjeta");
        // The name is fixed and the file is truncated on opening, so each share overwrites the
        // last picture and they do not pile up.
        const QString path = ShareService::shareFolder() + QStringLiteral("/business_card.png");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("no se pudo escribir la imagen");
        if (!picture.save(&file, "PNG")) throw std::runtime_error("no se pudo codificar la imagen");
        // Closing flushes the data, so the share service finds a complete file. Access is then
        // limited to the owner.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString text =
            QStringLiteral("Tarjeta de presentación de ") + m_consultora.nombres + " " + m_consultora.apellidos;
        co_await AppContext::instance().shareService().shareFile(this, path, text);
        co_return;
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    // Reached only after a failure, which may have come after the wait, so the screen must still
    // exist to show the message.
    if (guard) SnackBar::show(this, QStringLiteral("Error al compartir: ") + failure);
}

// Nothing is awaited here; it is a coroutine so that it has the same type as shareScreenshot,
// which the conditional in the button's handler requires.
QCoro::Task<> BusinessCardScreen::copyBankingInfo() {
    if (m_cuentas.empty()) {
        SnackBar::show(this, QStringLiteral("No hay información bancaria para copiar"), SnackKind::Standard, 4000);
        co_return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(profile::bankingInfoText(m_consultora, m_cuentas));
    SnackBar::show(this, QStringLiteral("Información bancaria copiada al portapapeles"), SnackKind::Standard, 4000);
}

// Brings the buttons and the theme menu in line with m_theme and m_flipped. It has to run after
// either changes, and it can be repeated because it sets everything from those two values.
void BusinessCardScreen::applyTheme() {
    const QColor accent = color("buttonColor");
    for (QToolButton* b : {m_back, m_flip, m_action, m_themeButton})
        if (b) b->setIcon(Theme::icon(b->property("iconName").toString(), accent, 22));
    if (m_action) {
        // Replaces the icon the loop has just set, since this button's picture depends on the side
        // as well as the theme.
        m_action->setIcon(Theme::icon(m_flipped ? "content_copy" : "share", accent, 22));
        m_action->setToolTip(m_flipped ? QStringLiteral("Copiar datos de pago") : QStringLiteral("Compartir"));
    }
    if (m_themeButton) {
        QMenu* menu = m_themeButton->menu();
        menu->clear();
        for (const QString& name : profile::themeNames()) {
            QPixmap dot(18, 18);
            dot.fill(Qt::transparent);
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(profile::themeColor(name, "buttonColor"));
            p.drawEllipse(0, 0, 18, 18);
            // The painter has to let go of the pixmap before it is copied into the icon.
            p.end();
            QAction* a = menu->addAction(QIcon(dot), profile::themeLabel(name));
            a->setCheckable(true);
            a->setChecked(name == m_theme);
            a->setData(name);
            // The name is captured by value, as the loop variable is gone by the time the entry is
            // chosen.
            connect(a, &QAction::triggered, this, [this, name] { onThemeSelected(name); });
        }
    }
    update();
}

// Gives the card the largest 4 : 7 size that fits the host, at most 460 wide, and centres it. It
// is called on each resize of the screen or host.
void BusinessCardScreen::placeCard() {
    if (!m_cardHost || !m_card) return;
    // The card keeps the shape of a printed one (4 : 7) at any window size:
    // as large as the page allows, within bounds where its texts stay sized.
    constexpr double kRatio = 4.0 / 7.0;
    const QRect area = m_cardHost->rect().adjusted(4, 16, -4, -20);
    // An area of 500 by 650 is limited by its height: 650 x 4 / 7 gives a width of 371 and then a
    // height of 649. The lower bound of 0 covers a host smaller than its margins, whose area would
    // be negative.
    const int w = std::clamp(int(std::min<double>(area.width(), area.height() * kRatio)), 0, 460);
    const int h = int(w / kRatio);
    m_card->setGeometry(area.x() + (area.width() - w) / 2, area.y() + std::max(0, (area.height() - h) / 2), w, h);
}

void BusinessCardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

bool BusinessCardScreen::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed and still goes on to the host.
    if (watched == m_cardHost && event->type() == QEvent::Resize) placeCard();
    return QWidget::eventFilter(watched, event);
}

void BusinessCardScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::background());
    if (!m_card || !m_cardHost) return;
    // The card's shadow in the theme's colour.
    p.setRenderHint(QPainter::Antialiasing);
    // The card's geometry is relative to its host, so the host's position is added to get the
    // screen's coordinates.
    const QRectF r = QRectF(m_card->geometry()).translated(m_cardHost->pos());
    // Six faint rounded shapes overlap, so the colour is strongest next to the card. The largest,
    // at 6, reaches 12 to each side, 2 above and 16 below; the smallest, at 1, reaches 2 to the
    // sides and 6 below. This downward lean makes the card look raised. The screen paints them
    // itself, so they lie beneath the card, which is a child.
    for (int i = 6; i >= 1; --i) {
        QColor c = color("background");
        c.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r.adjusted(-i * 2, -i + 4, i * 2, i * 2 + 4), kRadius + i, kRadius + i);
    }
}
