/*
 * Paints a vertical gradient over the page and lays a centred column on it: a pulsing badge,
 * texts, a retry button and a support line. The constructor builds the column and two animations
 * but starts neither; the first show event does. From then on the entry clock writes m_entryValue,
 * which sets the column's opacity and, through placeContent, its vertical position. A resize runs
 * placeContent too, so resizing in mid-entry keeps the current slide offset.
 */
#include "screens/mantenimiento/mantenimiento_screen.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "config/settings.h"
#include "navigator.h"
#include "widgets/theme.h"

// The circular badge that pulses between 1.0 and 1.1.
class MantenimientoScreen::Badge : public QWidget {
public:
    // The fixed size leaves room for the largest pulse, 120 * 1.1 = 132 pixels, and keeps the
    // layout still while the circle grows.
    Badge() { setFixedSize(136, 136); }
    void setScale(qreal scale) {
        m_scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal d = 120 * m_scale;
        // Centred, so the circle grows evenly: the offset is (136 - 120) / 2 = 8 at scale 1.0 and
        // 2 at scale 1.1.
        const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
        QColor fill = Theme::purple();
        fill.setAlphaF(0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        const int icon = int(60 * m_scale);
        // Dividing by 2.0 keeps the half pixel of an odd size: an icon of 63 is shifted by 31.5,
        // so it doesn't jitter off centre.
        painter.drawPixmap(QPointF(circle.center().x() - icon / 2.0, circle.center().y() - icon / 2.0),
                           Theme::iconPixmap(QStringLiteral("engineering"), Qt::white, icon));
    }

private:
    qreal m_scale = 1.0;
};

MantenimientoScreen::MantenimientoScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MantenimientoScreen"));
    // The page itself gets no layout: placeContent sets this widget's width and position by hand,
    // and a layout would undo the slide.
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(18);
    m_badge = new Badge;
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Mantenimiento Programado"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(Theme::font(22, QFont::Bold));
    Theme::setRole(title, "accentTitle");
    column->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral("Estamos realizando mejoras en nuestros servidores para brindarte un mejor servicio."));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(Theme::font(12));
    Theme::setRole(text, "strongText");
    column->addWidget(text);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("maintenanceBox"));
    Theme::setSurface(box, "frosted");
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(18, 14, 18, 14);
    auto line = [](const QString& icon, const QString& textValue) {
        auto* row = new QHBoxLayout;
        // Top alignment keeps the icon beside the first line when the label wraps, and the label's
        // stretch of 1 gives it the rest of the row.
        row->addWidget(Theme::iconLabel(icon, Theme::purple(), 22), 0, Qt::AlignTop);
        auto* label = new QLabel(textValue);
        label->setWordWrap(true);
        Theme::setRole(label, "strongText");
        row->addWidget(label, 1);
        return row;
    };
    boxLayout->addLayout(line(QStringLiteral("schedule"), QStringLiteral("Tiempo estimado: 30-60 minutos")));
    boxLayout->addLayout(line(QStringLiteral("info"),
                              QStringLiteral("Durante este tiempo, algunas funciones pueden no estar disponibles.")));
    column->addWidget(box);

    m_reintentar = new QPushButton(QStringLiteral("Intentar Nuevamente"));
    m_reintentar->setObjectName(QStringLiteral("reintentar"));
    m_reintentar->setIcon(Theme::icon(QStringLiteral("refresh"), Qt::white, 20));
    m_reintentar->setMinimumHeight(48);
    Theme::setVariant(m_reintentar, QStringLiteral("darkPill"));
    column->addSpacing(6);
    column->addWidget(m_reintentar, 0, Qt::AlignHCenter);
    connect(m_reintentar, &QPushButton::clicked, this, &MantenimientoScreen::intentarNuevamente);

    auto* footer =
        new QLabel(QStringLiteral("Si el problema persiste, contáctanos en ") + Settings::instance().supportEmail);
    footer->setObjectName(QStringLiteral("maintenanceFooter"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setWordWrap(true);
    footer->setFont(Theme::font(9.5));
    // Dark, not white: the page's gradient ends in the light accent pink.
    footer->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::text().name()));
    column->addSpacing(10);
    column->addWidget(footer);

    // Opacity 0 leaves just the gradient visible until the entry clock runs. m_content owns the
    // effect once it is set, so the plain pointer captured below is valid as long as this effect
    // stays installed.
    auto* opacity = new QGraphicsOpacityEffect(m_content);
    opacity->setOpacity(0);
    m_content->setGraphicsEffect(opacity);

    m_entry = new QVariantAnimation(this);
    m_entry->setDuration(1500);
    m_entry->setStartValue(0.0);
    m_entry->setEndValue(1.0);
    // The clock runs linearly, so that fade and slide can each bend the same value with their own
    // curve: at 0.25, InOutCubic gives 4 * 0.25^3 = 0.0625.
    connect(m_entry, &QVariantAnimation::valueChanged, this, [this, opacity](const QVariant& value) {
        m_entryValue = value.toReal();
        opacity->setOpacity(QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(m_entryValue));
        placeContent();
    });
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(2000);
    // Equal first and last values let the endless loop (-1) repeat without a jump. The easing
    // covers the loop as a whole, and InOutSine is 0.5 at half time, so the peak comes after one
    // second.
    m_pulse->setKeyValueAt(0, 1.0);
    m_pulse->setKeyValueAt(0.5, 1.1);
    m_pulse->setKeyValueAt(1, 1.0);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_badge->setScale(v.toReal()); });
}

MantenimientoScreen::~MantenimientoScreen() = default;

void MantenimientoScreen::showEvent(QShowEvent*) {
    // Show events come again when the page is hidden and shown; the flag keeps the entry from
    // replaying.
    if (m_entryStarted) return;
    m_entryStarted = true;
    m_entry->start();
    m_pulse->start();
}

void MantenimientoScreen::intentarNuevamente() {
    // With no navigator the press does nothing.
    if (Navigator* navigator = Navigator::of(this)) navigator->pushReplacementNamed(QStringLiteral("/login"));
}

void MantenimientoScreen::placeContent() {
    // Leaves 24 pixels on each side, up to a width of 520 and down to 240: a page 400 wide gives
    // 352, while one 250 wide gives 202 and so 240.
    const int width = std::min(520, this->width() - 48);
    m_content->setFixedWidth(std::max(width, 240));
    // Must follow the width, since the wrapped labels grow taller as the column narrows, and the
    // centring below reads the resulting height.
    m_content->adjustSize();
    // Slides up 50 pixels with a slight overshoot as it fades in.
    const qreal offset = 50 * (1 - QEasingCurve(QEasingCurve::OutBack).valueForProgress(m_entryValue));
    // Negative when the column is taller than the page, which then cuts it equally above and
    // below.
    const int top = (height() - m_content->height()) / 2;
    m_content->move((this->width() - m_content->width()) / 2, int(top + offset));
}

// Before the entry starts m_entryValue is 0, so this leaves the column the full 50 pixels below
// its centred place.
void MantenimientoScreen::resizeEvent(QResizeEvent*) { placeContent(); }

void MantenimientoScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Theme::lightPink());
    gradient.setColorAt(1, Theme::primary());
    painter.fillRect(rect(), gradient);
}
