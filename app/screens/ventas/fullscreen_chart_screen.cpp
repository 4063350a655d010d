/*
 * Shows the sales chart on a full-window card below a bar with a back button. The constructor
 * moves the sales data into the chart and nests it in a painted card over a pink background. The
 * card draws its own shadow inside its widget area, so the layout margins around the chart must
 * match the space the shadow takes.
 */
#include "screens/ventas/fullscreen_chart_screen.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "screens/common/screen_links.h"
#include "widgets/app_bar.h"
#include "widgets/theme.h"
#include "widgets/ventas_chart.h"

namespace {

// Initialising this constant registers the factory, so callers can open the screen through
// ScreenLinks. It is created without a parent, and the caller takes ownership.
const bool kFullscreenChartLinked = [] {
    ScreenLinks::fullscreenChart().set(
        [](models::Json ventas) { return new FullscreenChartScreen(std::move(ventas)); });
    return true;
}();

// The white card under the chart: a soft white-to-grey gradient and an
// almost-white border.
class FullscreenChartCard : public QFrame {
public:
    explicit FullscreenChartCard(QWidget* parent = nullptr) : QFrame(parent) {
        setObjectName(QStringLiteral("fullscreenChartCard"));
    }

protected:
    static constexpr int kSombra = 8;

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves 8 pixels at the sides, 4 above and 10 below for the shadow, since a widget can't
        // paint outside its own rectangle.
        const QRectF caja = QRectF(rect()).adjusted(kSombra, kSombra / 2, -kSombra, -kSombra - 2);
        // Two soft shadows drawn as fading rings (an effect would re-render the chart on every hover).
        p.setPen(Qt::NoPen);
        // Runs from the largest ring to the smallest; at i = 8 the ring fills the widget exactly.
        // The faint layers add up towards the card, and the growing radius keeps the corners
        // concentric.
        for (int i = kSombra; i > 0; --i) {
            p.setBrush(QColor(151, 104, 141, 3));
            p.drawRoundedRect(caja.adjusted(-i, -i / 2.0, i, i + 2), 18 + i, 18 + i);
        }
        QPainterPath card;
        card.addRoundedRect(caja, 18, 18);
        QLinearGradient fondo(0, 0, 0, height());
        fondo.setColorAt(0, Qt::white);
        fondo.setColorAt(1, QColor(0xF6, 0xF6, 0xF8));
        p.fillPath(card, fondo);
        p.setPen(QPen(QColor(0xFA, 0xFA, 0xFA), 2));
        p.drawPath(card);
    }
};

}  // namespace

FullscreenChartScreen::FullscreenChartScreen(models::Json ventas, QWidget* parent) : QWidget(parent) {
    (void)kFullscreenChartLinked;
    setObjectName(QStringLiteral("FullscreenChartScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Ventas Mensuales"), AppBar::Leading::Back));

    auto* fondo = new QWidget;
    fondo->setObjectName(QStringLiteral("fullscreenChartFondo"));
    fondo->setAttribute(Qt::WA_StyledBackground);
    fondo->setStyleSheet(QStringLiteral("#fullscreenChartFondo { background: %1; }").arg(Theme::lightPink().name()));
    auto* margen = new QVBoxLayout(fondo);
    margen->setContentsMargins(16, 16, 16, 16);
    auto* card = new FullscreenChartCard;
    auto* dentro = new QVBoxLayout(card);
    // Adds the shadow's 8, 4 and 10 pixels to a 12-pixel padding, which keeps the chart 12 pixels
    // inside the painted card on all sides. Change these together with kSombra.
    dentro->setContentsMargins(12 + 8, 12 + 4, 12 + 8, 12 + 10);
    m_chart = new VentasChart(std::move(ventas), true);
    dentro->addWidget(m_chart);
    margen->addWidget(card);
    layout->addWidget(fondo, 1);
}
