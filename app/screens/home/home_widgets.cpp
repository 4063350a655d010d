/*
 * Draws the cards, tiles, waiting marks and first-visit tour that the home dashboards are built
 * from. CardButton paints the shadow, fill, border and hover tint and leaves the middle step to
 * paintContent, which the concrete cards override; ValueCard adds a loading, failed or ready state
 * on top. Scaled photos and shadows go through QPixmapCache, and the placeholder picture is
 * decoded once and shared by the product cards. The sweep widgets compute their frame from the
 * time since they were shown, not from a count of ticks. Recorrido creates or removes its overlay
 * to match one visible flag.
 */
#include "screens/home/home_widgets.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPromise>
#include <QTimerEvent>
#include <cmath>
#include <memory>

#include "screens/home/home_data.h"
#include "utils/segundo_plano.h"
#include "utils/utils.h"
#include "widgets/network_image.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/tutorial_overlay.h"

namespace home {

namespace {

const QString kHomeNoImage = QStringLiteral(":/images/no_image.jpg");

// The placeholder picture, decoded once on a worker: decoding it on the
// window's thread held up the home's first frame.
const QFuture<QImage>& homeNoImageDecoded() {
    // The static's initializer runs on the first call and starts the decoding; later calls get the
    // same future. QPromise can't be copied, so a shared pointer lets the lambda hold it and keeps
    // it alive until the worker is done.
    static const QFuture<QImage> decoded = [] {
        auto promise = std::make_shared<QPromise<QImage>>();
        QFuture<QImage> future = promise->future();
        promise->start();
        alTrabajador([promise] {
            // A QImage, since a QPixmap belongs to the window's thread. A picture that can't be
            // decoded still finishes the future, with a null image.
            promise->addResult(QImage(kHomeNoImage));
            promise->finish();
        });
        return future;
    }();
    return decoded;
}

// The placeholder once decoded; a null pixmap (the card's plain fill) before.
QPixmap homeNoImagePixmap() {
    static QPixmap pixmap;
    // isFinished comes first because result() would block the window's thread until the worker is
    // done. The conversion to a pixmap happens here, on the painting thread, and is kept for later
    // paints.
    if (pixmap.isNull() && homeNoImageDecoded().isFinished())
        pixmap = QPixmap::fromImage(homeNoImageDecoded().result());
    return pixmap;
}

// `text` cut to `lines` lines of `width`, the last ending in an ellipsis.
QStringList homeWrapLines(const QString& text, const QFontMetricsF& metrics, qreal width, int lines) {
    QStringList out;
    QString rest = text.simplified();
    while (!rest.isEmpty() && out.size() < lines) {
        // The last permitted line takes all the remaining text and is elided if too wide; a rest
        // that already fits passes through elidedText unchanged.
        if (out.size() == lines - 1 || metrics.horizontalAdvance(rest) <= width) {
            out << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Finds the longest prefix that fits, but never less than one character, so the loop
        // advances even when the width is tiny.
        int cut = rest.size();
        while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > width) --cut;
        // Looks one character past the cut so that a word ending exactly there stays whole: if
        // "Crema" of "Crema facial" just fits, cut is 5, left(6) includes the space at index 5,
        // and the line keeps "Crema". Without a space the word is split at the cut.
        const int space = rest.left(cut + 1).lastIndexOf(QLatin1Char(' '));
        if (space > 0) cut = space;
        out << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    return out;
}

// A card's soft shadow (a few widening, fading outlines below it), drawn
// once per size, corner and pixel ratio: the home repaints every card when
// its figures arrive, and the outlines cost more than the rest of a card.
QPixmap cardShadow(const QSize& size, const QRectF& card, qreal radius, int depth, qreal ratio) {
    // The key leaves out `card` and `depth`: paintEvent derives the first from the size and passes
    // the constant kShadow for the second. A caller that varied either at the same size would get
    // another card's shadow unless the key grew too.
    const QString key =
        QStringLiteral("home-shadow-%1x%2-%3@%4").arg(size.width()).arg(size.height()).arg(radius).arg(ratio);
    QPixmap shadow;
    if (QPixmapCache::find(key, &shadow)) return shadow;
    // Allocated in device pixels; the ratio set next lets the code below keep drawing in logical
    // units.
    shadow = QPixmap((QSizeF(size) * ratio).toSize());
    shadow.setDevicePixelRatio(ratio);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Goes from the widest, faintest outline to the narrowest, so the overlapping layers darken
    // towards the card. With depth 6, the first has 1/18 of the theme's alpha and spreads 3.6 to
    // the sides and 6.4 below; the last has 6/18. The floor of 4 keeps faint layers from
    // vanishing.
    for (int i = depth; i >= 1; --i) {
        QColor c = Theme::cardShadow();
        c.setAlpha(std::max(4, c.alpha() * (depth + 1 - i) / (depth * 3)));
        painter.setBrush(c);
        painter.drawRoundedRect(card.adjusted(-i * 0.6, -i * 0.3 + 1, i * 0.6, i * 0.9 + 1), radius + i * 0.5,
                                radius + i * 0.5);
    }
    // Painting ends before the pixmap is shared, since copying a pixmap with an active painter
    // makes a deep copy.
    painter.end();
    QPixmapCache::insert(key, shadow);
    return shadow;
}

}  // namespace

// The count passes through a double, which is exact for whole numbers up to 2^53.
QString formatoConteo(qint64 value) {
    return Utils::formatGrouped(double(value), 0, QLatin1Char('.'), QLatin1Char(','));
}

void paintCover(QPainter& painter, const QPixmap& pixmap, const QRectF& area) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = (area.size() * ratio).toSize();
    // With no picture yet, nothing is drawn and whatever is already under the area stays visible.
    if (pixmap.isNull() || size.isEmpty()) return;
    const QString key =
        QStringLiteral("home-cover-%1-%2x%3@%4").arg(pixmap.cacheKey()).arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap cover;
    if (!QPixmapCache::find(key, &cover)) {
        // Scales until both sides cover the target, then cuts the surplus evenly from both ends. A
        // 300x200 photo for a 150x206 area becomes 309x206 and loses 79 pixels on the left and 80
        // on the right.
        const QPixmap scaled = pixmap.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        cover = scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                            size.height());
        cover.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, cover);
    }
    painter.drawPixmap(area.topLeft(), cover);
}

// The crossing takes the first `crossMs` of each period and the rest is pause. With 4000 and 1200,
// 4600 ms gives phase 600 and returns 0.5, while 5200 ms gives phase 1200 and returns none.
// `periodMs` must not be zero.
std::optional<qreal> sweepPosition(qint64 elapsedMs, int periodMs, int crossMs) {
    const qint64 phase = elapsedMs % periodMs;
    if (phase >= crossMs) return std::nullopt;
    return qreal(phase) / crossMs;
}

// ---- CardButton ----

CardButton::CardButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Margins are 6 at the sides, 4 above and 8 below, because the shadow falls downwards. Together
// they still take 2 * kShadow from each dimension, which is why the cards add that amount to their
// nominal sizes: a widget 120 high holds a card of 108.
QRectF CardButton::cardRect() const { return QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2); }

void CardButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CardButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    painter.drawPixmap(0, 0, cardShadow(size(), card, m_radius, kShadow, devicePixelRatioF()));
    painter.setPen(Qt::NoPen);
    QPainterPath shape;
    shape.addRoundedRect(card, m_radius, m_radius);
    painter.fillPath(shape, m_fill);
    // The clip confines the content and the tint to the rounded shape. It is undone before the
    // border, whose outline would otherwise be cut at the corners.
    painter.save();
    painter.setClipPath(shape);
    paintContent(painter, card);
    // Laid over the content so that photos and badges are tinted too; pressing gives a stronger
    // tint than hovering.
    if (isDown() || m_hover) painter.fillPath(shape, QColor(234, 137, 154, isDown() ? 40 : 18));
    painter.restore();
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::focusRing(), 2));
        // The 2-wide pen is centred on its path, so an inset of 1 keeps the whole ring inside the
        // card, and the smaller radius keeps its corners parallel to the card's.
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), m_radius - 1, m_radius - 1);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::divider(), 1));
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
}

void CardButton::paintContent(QPainter&, const QRectF&) {}

// ---- ValueCard ----

ValueCard::ValueCard(QWidget* parent) : CardButton(parent) {
    m_spinner = new Spinner(20, this);
    // Clicks on the spinner must reach the card beneath it. It isn't placed here, because
    // valueRect is still pure virtual during this constructor; the subclass calls placeSpinner
    // from its own.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The previous text stays in m_valor during a reload, so valor() still returns it while the
// spinner is shown.
void ValueCard::setCargando() {
    m_estado = Estado::Cargando;
    m_spinner->show();
    placeSpinner();
    update();
}

void ValueCard::setError() {
    m_estado = Estado::Error;
    m_valor.clear();
    m_spinner->hide();
    // The word is painted by hand, so assistive tools learn of the state through this description.
    setAccessibleDescription(QStringLiteral("Error"));
    update();
}

void ValueCard::setValor(const QString& text) {
    m_estado = Estado::Listo;
    m_valor = text;
    m_spinner->hide();
    setAccessibleDescription(text);
    update();
}

// Loading wins over an error, so a retry shows the spinner even while the last failure is still
// recorded; an error in turn wins over a value.
void ValueCard::mostrar(bool loading, const std::optional<QString>& error, const QString& valor) {
    if (loading)
        setCargando();
    else if (error)
        setError();
    else
        setValor(valor);
}

// valueRect depends on the card's size, so the spinner has to be centred again after each resize.
void ValueCard::resizeEvent(QResizeEvent* event) {
    CardButton::resizeEvent(event);
    placeSpinner();
}

void ValueCard::placeSpinner() {
    const QRectF area = valueRect();
    m_spinner->setFixedSize(20, 20);
    m_spinner->move(int(area.center().x() - 10), int(area.center().y() - 10));
}

void ValueCard::paintErrorRow(QPainter& painter, const QRectF& area, const QColor& color, qreal pointSize) {
    const QFont font = Theme::font(pointSize, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString text = QStringLiteral("Error");
    const int icon = int(std::round(pointSize * 1.9));
    // Icon, gap of 8 and word are centred as one group. At 10 points the icon is 19 pixels, so the
    // word starts 27 to the right of the group's left edge.
    const qreal width = icon + 8 + metrics.horizontalAdvance(text);
    const QPointF origin(area.center().x() - width / 2, area.center().y() - icon / 2.0);
    painter.drawPixmap(origin, Theme::iconPixmap(QStringLiteral("cloud_off"), color, icon));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(origin.x() + icon + 8, area.top(), width, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text);
}

// ---- CountCard ----

CountCard::CountCard(QString icon, QString label, QColor tint, QWidget* parent)
    : ValueCard(parent), m_icon(std::move(icon)), m_label(std::move(label)), m_tint(std::move(tint)) {
    setAccessibleName(m_label);
    // The base class's text isn't painted, since CardButton replaces paintEvent; the visible label
    // comes from m_label.
    setText(m_label);
    setMinimumHeight(108 + 2 * kShadow);
    placeSpinner();
}

void CountCard::setCompact(bool compact) {
    if (m_compact == compact) return;
    m_compact = compact;
    setMinimumHeight((compact ? 100 : 108) + 2 * kShadow);
    // Equal minimum and maximum heights stop a layout from stretching the card. The spinner is
    // moved next because the compact value strip sits elsewhere.
    setMaximumHeight(minimumHeight());
    placeSpinner();
    updateGeometry();
    update();
}

QSize CountCard::sizeHint() const { return {120, (m_compact ? 100 : 108) + 2 * kShadow}; }

// One strip serves the spinner, the error row and the number, so the three appear in the same
// spot. It is 22 high and ends 12 above the card's bottom, or 8 when compact.
QRectF CountCard::valueRect() const {
    const QRectF card = cardRect();
    return QRectF(card.left() + 6, card.bottom() - (m_compact ? 30 : 34), card.width() - 12, 22);
}

void CountCard::paintContent(QPainter& painter, const QRectF& card) {
    // The pieces stack without overlap in both sizes. Measured from the card's top at 108 high:
    // circle 12 to 50, label 54 to 72, value 74 to 96. Compact, at 100 high, the icon rounds to
    // 18: circle 12 to 46, label 50 to 68, value 70 to 92.
    const int iconSize = int(std::round(22 * (m_compact ? 0.82 : 1.0)));
    const qreal circle = iconSize + 16;
    const QRectF badge(card.center().x() - circle / 2, card.top() + 12, circle, circle);
    QColor soft = m_tint;
    soft.setAlpha(38);
    painter.setPen(Qt::NoPen);
    painter.setBrush(soft);
    painter.drawEllipse(badge);
    painter.drawPixmap(QPointF(badge.center().x() - iconSize / 2.0, badge.center().y() - iconSize / 2.0),
                       Theme::iconPixmap(m_icon, m_tint, iconSize));
    painter.setPen(Theme::mutedText());
    painter.setFont(Theme::font(m_compact ? 8.5 : 10.5, QFont::Medium));
    const QRectF labelRect(card.left() + 4, badge.bottom() + 4, card.width() - 8, 18);
    painter.drawText(labelRect, Qt::AlignCenter,
                     QFontMetricsF(painter.font()).elidedText(m_label, Qt::ElideRight, labelRect.width()));
    const QRectF value = valueRect();
    // Nothing is painted for the loading state, as the spinner child occupies the strip then.
    if (m_estado == Estado::Error) {
        paintErrorRow(painter, value, Theme::error(), 10);
    } else if (m_estado == Estado::Listo) {
        painter.setPen(Theme::text());
        QFont font = Theme::font(m_compact ? 12 : 13, QFont::Bold);
        font.setPointSizeF(font.pointSizeF() * 1.25);
        painter.setFont(font);
        painter.drawText(value, Qt::AlignCenter,
                         QFontMetricsF(font).elidedText(m_valor, Qt::ElideRight, value.width()));
    }
}

// ---- TileButton ----

TileButton::TileButton(QString icon, QString label, QColor tint, QWidget* parent)
    : CardButton(parent), m_icon(std::move(icon)), m_label(std::move(label)), m_tint(std::move(tint)) {
    setText(m_label);
    setAccessibleName(m_label);
    setMinimumHeight(96 + 2 * kShadow);
    setMaximumHeight(96 + 2 * kShadow);
}

void TileButton::setCompact(bool compact) {
    if (m_compact == compact) return;
    m_compact = compact;
    setMinimumHeight((compact ? 84 : 96) + 2 * kShadow);
    setMaximumHeight(minimumHeight());
    updateGeometry();
    update();
}

QSize TileButton::sizeHint() const { return {100, (m_compact ? 84 : 96) + 2 * kShadow}; }

void TileButton::paintContent(QPainter& painter, const QRectF& card) {
    const int iconSize = m_compact ? 22 : 26;
    const qreal box = iconSize + 14;
    // The badge's size and offset set the room left for the label: in a 96-high card it ends at 54
    // and the text starts at 60, leaving 36 for two lines; in the compact 84 it starts at 52,
    // leaving 32.
    const QRectF badge(card.center().x() - box / 2, card.top() + (m_compact ? 10 : 14), box, box);
    QColor soft = m_tint;
    soft.setAlpha(34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(soft);
    painter.drawRoundedRect(badge, 12, 12);
    painter.drawPixmap(QPointF(badge.center().x() - iconSize / 2.0, badge.center().y() - iconSize / 2.0),
                       Theme::iconPixmap(m_icon, m_tint, iconSize));
    const QFont font = Theme::font(m_compact ? 7.5 : 8.5, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Theme::strongText());
    const QFontMetricsF metrics(font);
    const QStringList lines = homeWrapLines(m_label, metrics, card.width() - 12, 2);
    qreal y = badge.bottom() + 6;
    for (const QString& line : lines) {
        painter.drawText(QRectF(card.left() + 6, y, card.width() - 12, metrics.height()), Qt::AlignCenter, line);
        y += metrics.height();
    }
}

// ---- ProductCard ----

ProductCard::ProductCard(QWidget* parent) : CardButton(parent) {
    setRadius(14);
    setFixedSize(sizeHint());
    m_image = new NetworkImage(this);
    // Serves as a loader only: it stays hidden and the card paints its pixmap itself, so the photo
    // can be cropped and the band drawn over it.
    m_image->hide();
    connect(m_image, &NetworkImage::stateChanged, this, [this] { update(); });
    // Cards built before the placeholder is ready have painted without it and need one more
    // repaint. The watcher is connected before it gets the future so the signal can't be missed,
    // and as a child of the card it goes away with it.
    if (!homeNoImageDecoded().isFinished()) {
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            update();
            watcher->deleteLater();
        });
        watcher->setFuture(homeNoImageDecoded());
    }
}

void ProductCard::setFoto(const QString& url) {
    if (url == m_foto) return;
    m_foto = url;
    m_image->setUrl(url);
    update();
}

void ProductCard::paintContent(QPainter& painter, const QRectF& card) {
    // While the photo is loading, has failed or was never set, the placeholder takes its place.
    const bool loaded = m_image->state() == NetworkImage::State::Loaded && !m_image->pixmap().isNull();
    paintCover(painter, loaded ? m_image->pixmap() : homeNoImagePixmap(), card);
    const qreal bandHeight = card.height() * m_band;
    const QRectF band(card.left(), card.bottom() - bandHeight, card.width(), bandHeight);
    // Opaque: the placeholder picture's own words would show through a veil.
    painter.fillRect(band, Qt::white);
    painter.setPen(QPen(Theme::divider(), 1));
    painter.drawLine(band.topLeft(), band.topRight());

    const QFont nameFont = Theme::font(8.5, QFont::DemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    painter.setFont(nameFont);
    painter.setPen(Theme::text());
    qreal y = band.top() + 7;
    for (const QString& line : homeWrapLines(m_nombre, nameMetrics, band.width() - 16, 2)) {
        painter.drawText(QRectF(band.left() + 8, y, band.width() - 16, nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.height();
    }
    // Anchored to the band's bottom, not to the name, so the figures line up across cards with
    // one-line and two-line names. At the default share the band is 82.4 high and this row starts
    // 58.4 down it.
    const QRectF figures(band.left() + 8, band.bottom() - 24, band.width() - 16, 18);
    if (!m_left.isEmpty()) {
        painter.setFont(Theme::font(8.5, QFont::Bold));
        painter.setPen(Theme::purpleText());
        painter.drawText(figures, Qt::AlignLeft | Qt::AlignVCenter, m_left);
    }
    if (!m_right.isEmpty()) {
        const QFont priceFont = Theme::font(9, QFont::Bold);
        painter.setFont(priceFont);
        painter.setPen(Theme::strongPink());
        // The right figure gets what the left one leaves, less a gap of 6. The font measured here
        // must match the one m_left is drawn with above. ElideLeft drops leading characters and
        // keeps the end of the text.
        const qreal leftWidth =
            m_left.isEmpty() ? 0 : QFontMetricsF(Theme::font(8.5, QFont::Bold)).horizontalAdvance(m_left) + 6;
        painter.drawText(figures.adjusted(leftWidth, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(priceFont).elidedText(m_right, Qt::ElideLeft, figures.width() - leftWidth));
    }
    if (!m_badge.isEmpty()) {
        const QFont badgeFont = Theme::font(7.5, QFont::Bold);
        const qreal w = QFontMetricsF(badgeFont).horizontalAdvance(m_badge) + 16;
        const QRectF pill(card.right() - w - 8, card.top() + 8, w, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::strongPink());
        painter.drawRoundedRect(pill, 10, 10);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, m_badge);
    }
}

// ---- SkeletonCard ----

void SweepWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A timer already running is reused, while the start time is reset at every show, so the sweep
    // begins again from its first frame.
    if (!m_timer) m_timer = startTimer(40);
    m_start = QDateTime::currentMSecsSinceEpoch();
}

void SweepWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden widget costs no repaints. Zero marks "no timer" and lets the next show start one.
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

void SweepWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer) update();
}

qint64 SweepWidget::elapsed() const { return QDateTime::currentMSecsSinceEpoch() - m_start; }

SkeletonCard::SkeletonCard(QSize size, QWidget* parent) : SweepWidget(parent), m_size(size) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SkeletonCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Repeats CardButton::cardRect's margins, and the corner of 14 matches ProductCard's, so a
    // skeleton of the same outer size covers the same area. Change them together.
    const QRectF card = QRectF(rect()).adjusted(CardButton::kShadow, CardButton::kShadow - 2, -CardButton::kShadow,
                                                -CardButton::kShadow - 2);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    painter.fillPath(shape, Theme::lightPink());
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(QRectF(card.left() + 10, card.bottom() - 46, card.width() * 0.7, 10), Theme::divider());
    painter.fillRect(QRectF(card.left() + 10, card.bottom() - 28, card.width() * 0.4, 10), Theme::divider());
    const qreal t = qreal(elapsed() % 1600) / 1600;
    // The sheen's left edge runs from one card width before the card to two widths past its left
    // edge in 1.6 seconds. The sheen is 0.8 widths long, so it is gone once t reaches 2/3, and the
    // remaining third is a pause.
    const qreal x = card.left() - card.width() + t * card.width() * 3;
    QLinearGradient sheen(QPointF(x, 0), QPointF(x + card.width() * 0.8, 0));
    sheen.setColorAt(0, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 150));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(card, sheen);
    painter.restore();
}

// ---- SweepIcon ----

SweepIcon::SweepIcon(QString icon, QWidget* parent) : SweepWidget(parent), m_icon(std::move(icon)) {
    setFixedSize(sizeHint());
}

void SweepIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QRectF(rect()).center() - QPointF(20, 20), QSizeF(40, 40));
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, Theme::selectedRow());
    if (const auto at = sweepPosition(elapsed(), 4000, 1200)) {
        painter.save();
        painter.setClipPath(shape);
        // x is the middle of a 30-wide sheen and travels 100, from 30 before the box to 30 after
        // it, so the light enters and leaves unseen. At 0.5 it is at left + 20, the box's centre.
        const qreal x = box.left() - 30 + *at * (box.width() + 60);
        QLinearGradient sheen(QPointF(x - 15, 0), QPointF(x + 15, 0));
        sheen.setColorAt(0, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.5, QColor(255, 255, 255, 190));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(box, sheen);
        painter.restore();
    }
    const QRectF all(rect());
    // Drawn after the clip is lifted, because the 50-wide icon reaches beyond the 40-wide box, and
    // over the sheen so the light passes behind it.
    painter.drawPixmap(QPointF(all.center().x() - 25, all.center().y() - 25),
                       Theme::iconPixmap(m_icon, Theme::grey(), 50));
}

// Leaves its font and pen set on the painter, so a caller that draws more afterwards must set its
// own.
void paintExplicacionBuscador(QPainter& painter, const QRectF& line, const QFont& font, const QColor& color) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(line, Qt::AlignCenter,
                     QFontMetricsF(painter.font()).elidedText(kExplicacionBuscador, Qt::ElideRight, line.width()));
}

TutorialOverlay* Recorrido::overlay() const { return m_overlay.data(); }

// setDestinos has to come first: the steps copy the target pointers when the overlay is built, and
// later changes don't reach an overlay already shown.
void Recorrido::iniciarSiPrimeraVisita() {
    if (!primeraVisita()) return;
    m_visible = true;
    refrescar();
}

void Recorrido::completar() {
    m_visible = false;
    refrescar();
}

// The overlay isn't in a layout, so it follows the host's size only when the host calls this.
void Recorrido::ajustar() {
    if (m_overlay) m_overlay->setGeometry(m_host->rect());
}

// Brings the overlay in line with m_visible and does nothing when they already agree, so repeated
// calls neither stack overlays nor delete one twice.
void Recorrido::refrescar() {
    if (m_visible && !m_overlay) {
        const QList<TutorialStep> steps = {
            {kExplicacionBuscador, m_destinos.buscador},
            {QStringLiteral("Gestiona tu catálogo de productos"), m_destinos.catalogo},
            {QStringLiteral("Administra tus clientes"), m_destinos.clientes},
            {QStringLiteral("Registra tus ventas y genera tus recibos"), m_destinos.recibos},
            {QStringLiteral("Visualiza tus ventas totales"), m_destinos.ventas},
            {QStringLiteral("Revisa los abonos vencidos"), m_destinos.carteraVencida},
            {QStringLiteral("Gestiona tus tareas pendientes"), m_destinos.tareas},
        };
        // Both callbacks capture `this`, so the Recorrido must not be moved or destroyed while the
        // overlay can still call them. m_paso is handed over as the step and written back as it
        // changes, so an overlay built later gets the last one.
        m_overlay = new TutorialOverlay(
            steps, [this] { m_alCompletar(); }, m_paso, [this](int step) { m_paso = step; }, m_host);
        m_overlay->setGeometry(m_host->rect());
        m_overlay->show();
        m_overlay->raise();
    } else if (!m_visible && m_overlay) {
        m_overlay->hide();
        // Deletion is deferred because completar can be reached from the overlay's own completion
        // callback, with its code still on the stack. The pointer is cleared at once so the next
        // refrescar doesn't take the dying overlay for a live one.
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

}  // namespace home
