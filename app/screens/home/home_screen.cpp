/*
 * Draws the modern home: app bar, search, sales, counts, tiles, two carousels of products, and a
 * bottom bar with a docked "+". HomeScreen builds the page once, while HomeModel loads the data;
 * each signal of the model leads to a refresh method that reads the model again and redraws its
 * section. Loading begins after the first paint, through empezar, which also asks for a design
 * when none is stored or else starts the tour. Most presses go through pushPage, which queues the
 * opening for the next turn of the event loop. The card and bar classes above HomeScreen paint
 * themselves and know nothing of the model.
 */
#include "screens/home/home_screen.h"
#include "screens/home/home_data.h"
#include "services/stock_lotes.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <tuple>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "screens/home/home_screen_classic.h"
#include "screens/home/home_widgets.h"
#include "services/cache_service.h"
#include "services/http/service_exception.h"
#include "services/ranking_productos.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "widgets/drawer_widget.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "utils/ventas_clientes_parser.h"
#include "widgets/app_bar.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/no_connection_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/tutorial_overlay.h"

using models::Json;

namespace {

// Initialising this constant at program start is what registers the screen, so that
// ScreenRegistry::create can build it by name; the value itself is not read.
[[maybe_unused]] const bool homeScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("HomeScreen"), [] { return new HomeScreen; });

// Caps the page's column and is used again by applyCompact, which must measure the same width the
// cards really get.
constexpr int kHomeMaxColumn = 1080;
constexpr int kHomeBarHeight = 72;
// The diameter of the "+". The notch in the bottom bar is drawn from it too, so both change
// together.
constexpr int kHomeFabSize = 60;

QColor homeTintBlue() { return QColor(0x5B, 0x7B, 0xE0); }
QColor homeTintTeal() { return QColor(0x2E, 0x9E, 0x8F); }
QColor homeTintAmber() { return QColor(0xE0, 0x8A, 0x2E); }

// "assets/images/modern.png" becomes ":/images/modern.png"; a path without the "assets/" prefix
// only gets ":/" put in front.
QString homeResourcePath(const QString& assetPath) {
    QString path = assetPath;
    if (path.startsWith(QLatin1String("assets/"))) path = path.mid(7);
    return QStringLiteral(":/") + path;
}

// A horizontal row of product cards, and under it the line that stands in
// for it (a message and "Reintentar") when there is nothing to show.
struct HomeCarrusel {
    // These pointers own nothing: the widgets belong to the page they are laid out in, so the
    // struct can be returned and copied freely while buildUi moves its fields into members.
    QScrollArea* scroll = nullptr;
    QWidget* row = nullptr;
    QHBoxLayout* layout = nullptr;
    QWidget* empty = nullptr;
    QLabel* message = nullptr;
    QPushButton* retry = nullptr;
};

HomeCarrusel homeCarrusel(QVBoxLayout* column, const QString& name, const QString& messageName) {
    HomeCarrusel c;
    c.scroll = new QScrollArea;
    c.scroll->setObjectName(name);
    c.scroll->setFrameShape(QFrame::NoFrame);
    // Its cards take the focus (and scroll it along), not the strip itself.
    c.scroll->setFocusPolicy(Qt::NoFocus);
    c.scroll->setWidgetResizable(true);
    c.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for one card with its shadow above and below. The height is fixed so that the page
    // below does not move when placeholders give way to cards.
    c.scroll->setFixedHeight(home::ProductCard::kHeight + 2 * home::CardButton::kShadow + 10);
    c.row = new QWidget;
    c.scroll->viewport()->setAutoFillBackground(false);
    c.row->setAutoFillBackground(false);
    c.layout = new QHBoxLayout(c.row);
    c.layout->setContentsMargins(0, 0, 0, 0);
    c.layout->setSpacing(2);
    c.scroll->setWidget(c.row);
    column->addWidget(c.scroll);
    c.empty = new QWidget;
    auto* line = new QHBoxLayout(c.empty);
    line->setContentsMargins(home::CardButton::kShadow + 2, 4, home::CardButton::kShadow, 4);
    c.message = new QLabel;
    c.message->setObjectName(messageName);
    c.message->setWordWrap(true);
    c.message->setProperty("role", "muted");
    c.retry = new QPushButton(QStringLiteral("Reintentar"));
    Theme::setVariant(c.retry, QStringLiteral("text"));
    line->addWidget(c.message, 1);
    line->addWidget(c.retry);
    column->addWidget(c.empty);
    return c;
}

QLabel* homeSectionTitle(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Theme::font(13, QFont::Bold));
    Theme::setRole(label, "heading");
    return label;
}

// A missing key and a value that is not text both give an empty string, which the callers replace
// with "Sin nombre".
QString homeTexto(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// A missing or non-numeric value counts as 0, so a best seller without its figures still gets a
// card.
double homeNumero(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number()) return 0;
    return it->get<double>();
}

}  // namespace

// ---- the dashboard's own cards ----

// "Buscador de Productos": a framed search box over its explanation.
class HomeSearchCard : public home::CardButton {
public:
    HomeSearchCard() {
        // The label is painted by hand below; the button's text is set as well so that the card
        // can be found and read by name.
        setText(QStringLiteral("Buscador de Productos"));
        setAccessibleName(QStringLiteral("Buscador de Productos"));
        setFixedHeight(96 + 2 * kShadow);
    }

protected:
    void paintContent(QPainter& painter, const QRectF& card) override {
        // On a card 400 wide the box is 372 by 42, and the corner radius of 21, half its height,
        // rounds the ends fully. The words start 46 in: 14 before the icon, 22 for the icon and 10
        // after it.
        const QRectF box(card.left() + 14, card.top() + 14, card.width() - 28, 42);
        painter.setPen(QPen(Theme::pinkBorder(), 1.4));
        painter.setBrush(Theme::lightPink());
        painter.drawRoundedRect(box, 21, 21);
        painter.drawPixmap(QPointF(box.left() + 14, box.center().y() - 11),
                           Theme::iconPixmap(QStringLiteral("search"), Theme::accentStrong(), 22));
        painter.setFont(Theme::font(11, QFont::DemiBold));
        painter.setPen(Theme::brandDark());
        painter.drawText(box.adjusted(46, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Buscador de Productos"));
        const QRectF line(card.left() + 16, box.bottom() + 6, card.width() - 32, card.bottom() - box.bottom() - 10);
        home::paintExplicacionBuscador(painter, line, Theme::font(9), Theme::mutedText());
    }
};

// "Ventas totales": the headline figure on the brand's gradient.
class HomeSalesCard : public home::ValueCard {
public:
    HomeSalesCard() {
        setText(QStringLiteral("Ventas totales"));
        setAccessibleName(QStringLiteral("Ventas totales"));
        setFixedHeight(128 + 2 * kShadow);
        setRadius(20);
        m_error = new NoConnectionLiteWidget(std::nullopt, this);
        // The error sign lies on top of the card and would otherwise take the press; this way a
        // click on it still opens the monthly sales.
        m_error->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_error->hide();
        spinner()->setFixedSize(20, 20);
    }
    void mostrarError(bool on) {
        m_error->setVisible(on);
        placeError();
    }
    // The width the figure may take.
    int valueWidth() const { return std::max(40, int(cardRect().width()) - 40 - 76); }
    // Sized from the width the figure may take and not from the card's, so the text shrinks before
    // it reaches the bars at the right.
    int valueFontSize() const { return HomeScreen::totalVentasFontSize(valueWidth()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        home::ValueCard::resizeEvent(event);
        // The brand's hues, dark enough for white text (at least 4.5:1
        // at every stop).
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(0xB9, 0x4A, 0x64));
        gradient.setColorAt(0.55, QColor(0xAD, 0x4A, 0x78));
        gradient.setColorAt(1, QColor(0x8A, 0x5A, 0x80));
        setFill(gradient);
        placeError();
    }
    // For a card 400 wide valueWidth gives 400 - 40 - 76 = 284, so the figure runs from 20 to 304
    // while the box with the bars starts at 328. valueWidth never falls below 40, so the area
    // keeps a positive width on a very narrow card.
    QRectF valueRect() const override {
        const QRectF card = cardRect();
        return QRectF(card.left() + 20, card.top() + 50, valueWidth(), 50);
    }
    void paintContent(QPainter& painter, const QRectF& card) override {
        // Soft decorative circles.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 26));
        painter.drawEllipse(QPointF(card.right() - 30, card.top() + 10), 70, 70);
        painter.drawEllipse(QPointF(card.right() - 120, card.bottom() + 20), 46, 46);
        // The decorative bars.
        const QRectF chart(card.right() - 72, card.center().y() - 26, 52, 52);
        painter.setBrush(QColor(255, 255, 255, 46));
        painter.drawRoundedRect(chart, 14, 14);
        const qreal heights[] = {0.35, 0.6, 0.85};
        for (int i = 0; i < 3; ++i) {
            // The bars come out 10.5, 18 and 25.5 high and stand on one line, 11 above the bottom
            // of their box. Each is 8 wide and starts 11 after the one before, which leaves gaps
            // of 3.
            const qreal h = 30 * heights[i];
            painter.setBrush(QColor(255, 255, 255, 220));
            painter.drawRoundedRect(QRectF(chart.left() + 11 + i * 11, chart.bottom() - 11 - h, 8, h), 3, 3);
        }
        painter.setPen(Qt::white);
        painter.setFont(Theme::font(10.5, QFont::DemiBold));
        painter.drawText(QRectF(card.left() + 20, card.top() + 18, card.width() - 120, 24),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ventas totales"));
        // Only a finished load draws a figure, so an earlier amount does not show through under
        // the error sign or while loading.
        if (estado() == Estado::Listo) {
            QFont font = Theme::font(1, QFont::Bold);
            font.setPixelSize(valueFontSize());
            const QRectF area = valueRect();
            // Measured with the very text and font to be drawn. A figure needing 400 in an area of
            // 284 at 40 pixels drops to 40 * 284 / 400 = 28.4, rounded down to 28; below 10 pixels
            // it is not shrunk further.
            const qreal needed = QFontMetricsF(font).horizontalAdvance(valor());
            // Scaled down further when it would not fit on one line.
            if (needed > area.width() && needed > 0)
                font.setPixelSize(std::max(10, int(std::floor(font.pixelSize() * area.width() / needed))));
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, valor());
        }
        painter.setPen(Qt::white);
        painter.setFont(Theme::font(8.5));
        painter.drawText(QRectF(card.left() + 20, card.bottom() - 28, card.width() - 120, 18),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ver ventas por mes  ›"));
    }

private:
    void placeError() {
        // Just wide enough for the cloud and its word, at the figure's place.
        const QRect area = valueRect().toRect();
        m_error->setGeometry(QRect(area.left() - 8, area.top(), std::min(area.width(), 112), area.height()));
    }
    NoConnectionLiteWidget* m_error = nullptr;
};

// One item of the bottom bar: an icon over a one-line label.
class HomeBarItem : public QAbstractButton {
public:
    HomeBarItem(QString icon, QString label) : m_icon(std::move(icon)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setText(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the item when the pointer enters or leaves it; paintEvent reads
        // underMouse and would otherwise show a stale highlight.
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return {72, kHomeBarHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The highlight and the focus ring are drawn inside this inset, so neighbouring items,
        // which stand side by side without spacing, do not touch.
        const QRectF r = QRectF(rect()).adjusted(4, 6, -4, -6);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(234, 137, 154, isDown() ? 50 : 26));
            painter.drawRoundedRect(r, 14, 14);
        }
        if (hasFocus()) {
            painter.setPen(QPen(Theme::focusRing(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r, 14, 14);
        }
        painter.drawPixmap(QPointF(r.center().x() - 12, r.top() + 6),
                           Theme::iconPixmap(m_icon, Theme::brandDark(), 24));
        painter.setPen(Theme::brandDark());
        painter.setFont(Theme::font(8, QFont::Medium));
        // On a narrow bar a long label ends in an ellipsis and does not run into the next item.
        // The painter's current font does the measuring, so setFont has to come first.
        painter.drawText(QRectF(r.left(), r.top() + 32, r.width(), 18), Qt::AlignCenter,
                         QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, r.width()));
    }

private:
    QString m_icon;
};

// The bar under the dashboard, with room in the middle for the "+".
class HomeBottomBar : public QWidget {
public:
    HomeBottomBar() {
        setFixedHeight(kHomeBarHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(0);
        // The order here is a contract with buildUi, which pairs items with screens by position.
        // Moving an entry means moving its screen name there as well.
        const struct {
            const char* icon;
            const char* label;
        } items[] = {{"pie_chart", "Cartera"},
                     {"person_search", "Prospectos"},
                     {"local_shipping", "Órdenes"},
                     {"person", "Perfil"}};
        for (int i = 0; i < 4; ++i) {
            // The gap comes after the second of four items with equal stretch, which keeps it in
            // the middle of the bar at any width, under the "+".
            if (i == 2) row->addSpacing(62);
            // The labels carry accents, as in "Órdenes", so they are read as UTF-8; the label also
            // forms the object name, here "homeBar_Órdenes".
            auto* item = new HomeBarItem(QString::fromUtf8(items[i].icon), QString::fromUtf8(items[i].label));
            item->setObjectName(QStringLiteral("homeBar_") + QString::fromUtf8(items[i].label));
            m_items.append(item);
            row->addWidget(item, 1);
        }
    }
    const QList<QAbstractButton*>& items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QPen(Theme::homeBarLine(), 1));
        painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        // The notch the docked button sits in.
        const QPointF centre(width() / 2.0, 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::lightPink());
        painter.drawEllipse(centre, kHomeFabSize / 2.0 + 6, kHomeFabSize / 2.0 + 6);
    }

private:
    QList<QAbstractButton*> m_items;
};

// The round "+" docked in the middle of the bottom bar.
class HomeFab : public QAbstractButton {
public:
    HomeFab() {
        setText(QStringLiteral("Nuevo recibo"));
        setAccessibleName(QStringLiteral("Nuevo recibo"));
        setToolTip(QStringLiteral("Nuevo recibo"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Larger than the circle so that the shadow and the focus ring have room: a widget cannot
        // paint outside its own bounds.
        setFixedSize(kHomeFabSize + 12, kHomeFabSize + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(6, 4, kHomeFabSize, kHomeFabSize);
        painter.setPen(Qt::NoPen);
        // Five faint ellipses on top of each other make a soft shadow, densest where they all
        // overlap. The widest reaches down to 4 + 60 + 6 = 70, still inside the widget's height of
        // 72.
        for (int i = 5; i >= 1; --i) {
            painter.setBrush(QColor(0, 0, 0, 9));
            painter.drawEllipse(circle.adjusted(-i * 0.5, -i * 0.2 + 2, i * 0.5, i * 0.8 + 2));
        }
        QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
        gradient.setColorAt(0, Theme::primary());
        gradient.setColorAt(1, Theme::strongPink());
        painter.setBrush(gradient);
        painter.drawEllipse(circle);
        if (isDown()) {
            painter.setBrush(QColor(0, 0, 0, 30));
            painter.drawEllipse(circle);
        }
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Theme::focusRing(), 3));
            painter.drawEllipse(circle.adjusted(-2, -2, 2, 2));
        }
        painter.drawPixmap(QPointF(circle.center().x() - 16, circle.center().y() - 16),
                           Theme::iconPixmap(QStringLiteral("add"), Qt::white, 32));
    }
};

// A design preview of the first-run dialog, with a light sheen sweeping
// across it every 4 seconds.
class HomeDesignChoice : public QAbstractButton {
public:
    HomeDesignChoice(const QString& picture, const QString& label) : m_picture(homeResourcePath(picture)) {
        setText(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(108, 158);
        m_sheen = new QVariantAnimation(this);
        m_sheen->setStartValue(0.0);
        m_sheen->setEndValue(1.0);
        m_sheen->setDuration(4000);
        // Loops until the button is destroyed, which takes the animation with it as its child.
        // Each step asks for a repaint, and paintEvent reads the current value from there.
        m_sheen->setLoopCount(-1);
        connect(m_sheen, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_sheen->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(4, 4, 100, 150);
        QPainterPath shape;
        shape.addRoundedRect(area, 12, 12);
        // The clip rounds the picture's and the sheen's corners. It is lifted again before the
        // border is drawn, since the border sits on the clip's edge and would lose its outer half.
        painter.save();
        painter.setClipPath(shape);
        home::paintCover(painter, QPixmap(m_picture), area);
        // The animation runs from 0 to 1 in four seconds, so t passes 1 after the first: at 0.125
        // t is 0.5 and the sheen is centred at x = 54, the middle of the picture. For the other
        // three seconds only the picture and border are drawn.
        const qreal t = m_sheen->currentValue().toReal() * 4;  // sweeps in the first second
        if (t < 1) {
            const qreal x = area.left() - 60 + t * (area.width() + 120);
            QLinearGradient sheen(QPointF(x - 30, area.top()), QPointF(x + 30, area.bottom()));
            sheen.setColorAt(0, QColor(255, 255, 255, 0));
            sheen.setColorAt(0.5, QColor(255, 255, 255, 150));
            sheen.setColorAt(1, QColor(255, 255, 255, 0));
            painter.fillRect(area, sheen);
        }
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(hasFocus() ? Theme::focusRing() : Theme::pinkBorder(), hasFocus() ? 3 : 1.5));
        painter.drawRoundedRect(area, 12, 12);
    }

private:
    QString m_picture;
    QVariantAnimation* m_sheen = nullptr;
};

// ---- HomeScreen ----

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent), m_recorrido(this, [this] { completeTutorial(); }) {
    setObjectName(QStringLiteral("HomeScreen"));
    setAttribute(Qt::WA_StyledBackground);
    // Made before buildUi, which ends by asking the model for the country to build the title. As a
    // child of this screen it is destroyed with it.
    m_model = new HomeModel(HomeModel::ConProductos, this);
    buildUi();
    // The sections are drawn once by hand, because nothing has been signalled yet: the model still
    // reports everything as loading, so the placeholders appear in the first frame.
    refreshMeses();
    refreshConteos();
    refreshLanzamientos();
    refreshRanking();
    connect(m_model, &HomeModel::paisChanged, this, [this] {
        buildAppBarTitle();
        // Launch prices depend on the country, so cards already shown are redrawn. During a load
        // there is no need: its end redraws them with the new country.
        if (!m_model->lanzamientosLoading()) refreshLanzamientos();
    });
    connect(m_model, &HomeModel::mesesChanged, this, [this] { refreshMeses(); });
    connect(m_model, &HomeModel::conteosChanged, this, [this] { refreshConteos(); });
    connect(m_model, &HomeModel::lanzamientosChanged, this, [this] { refreshLanzamientos(); });
    connect(m_model, &HomeModel::rankingChanged, this, [this] { refreshRanking(); });
    connect(m_model, &HomeModel::productosChanged, this, [this] {
        // Cards and ranking entries are paired by position. The list of cards is empty while
        // placeholders are shown, hence a bound on each side.
        for (int i = 0; i < m_topCards.size() && i < int(m_model->ranking().size()); ++i)
            fotoDeRanking(m_topCards[i], m_model->ranking()[size_t(i)]);
    });
    connect(m_model, &HomeModel::falloDeServidor, this,
            [this](const QString& failure) { verificarErrorMantenimiento(failure); });
}

void HomeScreen::empezar() {
    // None of these waits for another. Qt carries the Spanish month and day
    // names itself, so nothing is prepared for dates.
    runAction(this, QString(), checkHomeScreenPreference());
    runAction(this, QString(), m_model->cargarDatos());
    m_model->cargarPais();
}

HomeScreen::~HomeScreen() = default;

// Called once, from the constructor. The refresh methods use the members set here without testing
// them for null, so a section must be built before its first refresh.
void HomeScreen::buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_bar = new AppBar(QStringLiteral("Valdora"), AppBar::Leading::Menu);
    connect(m_bar, &AppBar::menuRequested, this, [this] { abrirMenu(); });
    if (auto* title = m_bar->findChild<QLabel*>(QStringLiteral("appBarTitle"))) {
        title->setFont(Theme::font(15, QFont::Medium));
        // The title may hold an image tag for the flag, which plain text would show as markup.
        title->setTextFormat(Qt::RichText);
    }
    m_carteraVencida = m_bar->addAction(QStringLiteral("account_balance_wallet"), QStringLiteral("Cartera vencida"));
    m_carteraVencida->setObjectName(QStringLiteral("carteraVencidaButton"));
    m_tareas = m_bar->addAction(QStringLiteral("checklist"), QStringLiteral("Tareas por gestionar"));
    m_tareas->setObjectName(QStringLiteral("tareasButton"));
    // The two bar actions and the search card open their page within the click itself; the counts,
    // tiles and bottom items go through pushPage and open a turn later.
    connect(m_carteraVencida, &QToolButton::clicked, this, [this] {
        openNow(ScreenRegistry::create(QStringLiteral("AbonosScreen")), QStringLiteral("AbonosScreen"));
    });
    connect(m_tareas, &QToolButton::clicked, this, [this] {
        openNow(ScreenRegistry::create(QStringLiteral("TareasScreen")), QStringLiteral("TareasScreen"));
    });
    outer->addWidget(m_bar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("homePage"));
    Theme::setSurface(page, "page");
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    m_column->setMaximumWidth(kHomeMaxColumn);
    centring->addStretch(0);
    centring->addWidget(m_column, 1);
    centring->addStretch(0);
    // The cards carry kShadow of room around their painted part. Taking it off the margin makes
    // the visible edge start 16 from the side of the page.
    auto* column = new QVBoxLayout(m_column);
    // The docked "+" rises above the bar: the last section keeps clear of it.
    column->setContentsMargins(16 - home::CardButton::kShadow, 10, 16 - home::CardButton::kShadow, 40);
    column->setSpacing(8);

    m_search = new HomeSearchCard;
    m_search->setObjectName(QStringLiteral("homeSearchCard"));
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        openNow(ScreenRegistry::create(QStringLiteral("ProductosScreen")), QStringLiteral("ProductosScreen"));
    });
    column->addWidget(m_search);

    m_ventas = new HomeSalesCard;
    m_ventas->setObjectName(QStringLiteral("homeVentasCard"));
    // The origin has to be stored before the page opens, so this press starts a coroutine;
    // runAction gets the text to put before a failure.
    connect(m_ventas, &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("No se pudo abrir: "), abrirVentasMensuales()); });
    column->addWidget(m_ventas);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(4);
    m_catalogo = new home::CountCard(QStringLiteral("inventory_2"), QStringLiteral("Catálogo"), Theme::primary());
    m_clientes = new home::CountCard(QStringLiteral("groups"), QStringLiteral("Clientes"), Theme::purple());
    m_recibos = new home::CountCard(QStringLiteral("receipt_long"), QStringLiteral("Recibos"), homeTintBlue());
    m_catalogo->setObjectName(QStringLiteral("homeCatalogoCard"));
    m_clientes->setObjectName(QStringLiteral("homeClientesCard"));
    m_recibos->setObjectName(QStringLiteral("homeRecibosCard"));
    for (auto* card : {m_catalogo, m_clientes, m_recibos}) counts->addWidget(card, 1);
    connect(m_catalogo, &QAbstractButton::clicked, this, [this] {
        pushPage([] { return ScreenRegistry::create(QStringLiteral("InventariosScreen")); },
                 QStringLiteral("InventariosScreen"));
    });
    connect(m_clientes, &QAbstractButton::clicked, this, [this] {
        pushPage([] { return ScreenRegistry::create(QStringLiteral("ClientesScreen")); },
                 QStringLiteral("ClientesScreen"));
    });
    connect(m_recibos, &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("No se pudo abrir: "), abrirRecibos()); });
    column->addLayout(counts);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(4);
    const struct {
        const char* icon;
        const char* label;
        QColor tint;
    } tileDefs[] = {{"insights", "Gráfico de ventas", Theme::strongPink()},
                    {"business", "Empresas", homeTintTeal()},
                    {"settings", "Configuración", homeTintAmber()}};
    // The tiles are connected below by index: 0 opens the chart, 1 the companies, 2 the settings.
    // A tile added in the middle shifts the ones after it.
    for (const auto& def : tileDefs) {
        auto* tile = new home::TileButton(QString::fromUtf8(def.icon), QString::fromUtf8(def.label), def.tint);
        tile->setObjectName(QStringLiteral("homeTile_") + QString::fromUtf8(def.label));
        m_tiles.append(tile);
        tiles->addWidget(tile, 1);
    }
    connect(m_tiles[0], &QAbstractButton::clicked, this, [this] {
        // The list is taken at the press. The shared pointer keeps it alive for the queued opening
        // even if a refresh gives the model another list in between.
        std::shared_ptr<const Json> meses = m_model->mesesCompartidos();
        pushPage([meses] { return ScreenLinks::fullscreenChart().create(*meses); },
                 QStringLiteral("FullscreenChartScreen"));
    });
    connect(m_tiles[1], &QAbstractButton::clicked, this, [this] {
        pushPage([] { return ScreenRegistry::create(QStringLiteral("EmpresasScreen")); },
                 QStringLiteral("EmpresasScreen"));
    });
    connect(m_tiles[2], &QAbstractButton::clicked, this, [this] {
        pushPage([] { return ScreenRegistry::create(QStringLiteral("ConfigScreen")); }, QStringLiteral("ConfigScreen"));
    });
    column->addLayout(tiles);

    // Launches.
    column->addSpacing(6);
    auto* lanzHeader = new QHBoxLayout;
    lanzHeader->setContentsMargins(home::CardButton::kShadow, 0, home::CardButton::kShadow, 0);
    lanzHeader->addWidget(homeSectionTitle(QStringLiteral("Lanzamientos")));
    lanzHeader->addStretch(1);
    column->addLayout(lanzHeader);
    const HomeCarrusel lanzamientos =
        homeCarrusel(column, QStringLiteral("homeLanzamientos"), QStringLiteral("homeLanzamientosMessage"));
    m_lanzamientosScroll = lanzamientos.scroll;
    m_lanzamientosRow = lanzamientos.row;
    m_lanzamientosLayout = lanzamientos.layout;
    m_lanzamientosEmpty = lanzamientos.empty;
    m_lanzamientosMessage = lanzamientos.message;
    m_lanzamientosRetry = lanzamientos.retry;
    connect(m_lanzamientosRetry, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("No se pudo cargar: "), m_model->cargarLanzamientos()); });

    // Best sellers.
    column->addSpacing(6);
    auto* topHeader = new QHBoxLayout;
    topHeader->setContentsMargins(home::CardButton::kShadow, 0, home::CardButton::kShadow, 0);
    topHeader->addWidget(homeSectionTitle(QStringLiteral("Top 10 más vendidos")));
    topHeader->addStretch(1);
    m_historico =
        AppBar::iconButton(QStringLiteral("history"), QStringLiteral("Ver histórico completo"), Theme::brandDark(), 22);
    m_historico->setObjectName(QStringLiteral("homeHistorico"));
    connect(m_historico, &QToolButton::clicked, this, [this] { runAction(this, QString(), abrirHistorico()); });
    topHeader->addWidget(m_historico);
    column->addLayout(topHeader);
    const HomeCarrusel top =
        homeCarrusel(column, QStringLiteral("homeTopVendidos"), QStringLiteral("homeRankingMessage"));
    m_topScroll = top.scroll;
    m_topRow = top.row;
    m_topLayout = top.layout;
    m_topEmpty = top.empty;
    m_rankingMessage = top.message;
    m_rankingRetry = top.retry;
    // Goes through reintentarRanking and not straight to the computation, because the home may
    // have been opened without a token and must look for one first.
    connect(m_rankingRetry, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("No se pudo cargar: "), m_model->reintentarRanking()); });
    column->addStretch(1);

    m_scroll->setWidget(page);
    outer->addWidget(m_scroll, 1);

    m_bottom = new HomeBottomBar;
    const QList<QAbstractButton*>& items = m_bottom->items();
    // One screen per item, in the order HomeBottomBar creates them: Cartera, Prospectos, Órdenes,
    // Perfil.
    const char* screens[] = {"EstadisticasCarteraScreen", "ProspectosScreen", "OrdenesScreen", "ProfileScreen"};
    for (int i = 0; i < 4; ++i) {
        const QString screen = QString::fromLatin1(screens[i]);
        connect(items[i], &QAbstractButton::clicked, this,
                [this, screen] { pushPage([screen] { return ScreenRegistry::create(screen); }, screen); });
    }
    outer->addWidget(m_bottom);

    auto* fab = new HomeFab;
    // The button is in no layout, because it overlaps both the scroll area and the bar. It gets
    // its place from placeFloatingButton at each resize.
    fab->setParent(this);
    fab->setObjectName(QStringLiteral("homeNuevaFactura"));
    m_nuevaFactura = fab;
    connect(fab, &QAbstractButton::clicked, this, [this] {
        pushPage([] { return ScreenLinks::newFactura().create(std::nullopt); }, QStringLiteral("NewFacturaScreen"));
    });
    // Tab order follows the page: the bar's items around the docked "+".
    QWidget::setTabOrder(items[1], fab);
    QWidget::setTabOrder(fab, items[2]);
    fab->raise();
    m_recorrido.setDestinos({m_search, m_catalogo, m_clientes, m_recibos, m_ventas, m_carteraVencida, m_tareas});
    buildAppBarTitle();
}

QAbstractButton* HomeScreen::searchCard() const { return m_search; }
QAbstractButton* HomeScreen::totalVentasCard() const { return m_ventas; }
QList<QAbstractButton*> HomeScreen::bottomItems() const { return m_bottom->items(); }

DrawerWidget* HomeScreen::abrirMenu() { return DrawerWidget::openFor(this, ScreenGuard::isShown(this)); }

// Empty while the sales load and after a failure, so a caller can tell "no figure" from a figure
// of zero.
QString HomeScreen::totalVentasTexto() const {
    return m_ventas->estado() == home::ValueCard::Estado::Listo ? m_ventas->valor() : QString();
}

// The layouts follow the new size by themselves; the compact mode, the floating button and the
// tour do not and are adjusted here, the tour last so that it works from the final positions.
void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyCompact();
    placeFloatingButton();
    m_recorrido.ajustar();
}

void HomeScreen::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
    if (m_empezada) return;
    // Her figures are read once the home is on screen: begun with it, their
    // replies and the workers reading her caches held back its first frame
    // at the switch from the sign-in. The design dialog needs the window.
    m_empezada = true;
    // A timer of zero runs once this paint event has returned. The flag is set before it, so
    // further paints do not start a second load, and `this` as context drops the call if the
    // screen is destroyed first.
    QTimer::singleShot(0, this, [this] { empezar(); });
}

void HomeScreen::placeFloatingButton() {
    if (!m_nuevaFactura) return;
    // In a screen of 400 by 800 the 72 wide button goes to x = 164 and y = 800 - 72 - 36 + 4 =
    // 696. Its circle is then centred at 200 across and 730 down, 2 below the top of the bar.
    const int x = (width() - m_nuevaFactura->width()) / 2;
    const int y = height() - kHomeBarHeight - m_nuevaFactura->height() / 2 + 4;
    m_nuevaFactura->move(x, y);
    m_nuevaFactura->raise();
    // Raised after the button, which has just been put on top of everything and would otherwise
    // show through the tour.
    if (TutorialOverlay* overlay = m_recorrido.overlay()) overlay->raise();
}

void HomeScreen::applyCompact() {
    // The 32 are the page's two side margins of 16. A window 1400 wide counts as 1080 - 32 = 1048,
    // since the column does not grow beyond its cap.
    const int rowWidth = std::min(width(), kHomeMaxColumn) - 32;
    const bool compact = rowWidth < kCompactWidth;
    // The cards and tiles switch together, so the two rows never mix the compact and the full
    // look.
    for (auto* card : {m_catalogo, m_clientes, m_recibos}) card->setCompact(compact);
    for (auto* tile : m_tiles) tile->setCompact(compact);
}

void HomeScreen::buildAppBarTitle() { m_bar->setTitle(home::tituloConBandera(getFlagPath())); }

// Until the model has read the country this passes an empty text, which flagPath treats as "CO":
// the title starts without a flag and gains one on paisChanged.
QString HomeScreen::getFlagPath() const { return home::flagPath(m_model->pais().value_or(QString())); }

double HomeScreen::precioProductoLanzamiento(const Producto& producto, const std::optional<QString>& pais) {
    // The country's own price, else the base price; none at all shows 0.
    return stock::precioPais(&producto, pais.value_or(QStringLiteral("CO")), true);
}

// ---- refreshing the sections ----

void HomeScreen::refreshMeses() {
    // The order of the cases matters. Loading hides whatever came before, and an error is shown in
    // place of the figure even when the model still holds months from an earlier load.
    if (m_model->mesesLoading()) {
        m_ventas->mostrarError(false);
        m_ventas->setCargando();
    } else if (m_model->mesesError()) {
        m_ventas->setError();
        m_ventas->mostrarError(true);
    } else if (const std::optional<qint64> total = m_model->totalVentas()) {
        m_ventas->mostrarError(false);
        m_ventas->setValor(Utils::formatCurrency(double(*total)));
    } else {
        // A month that cannot be read: no figure, and no blame on her connection.
        m_ventas->mostrarError(false);
        m_ventas->setError();
    }
}

void HomeScreen::refreshConteos() {
    const std::pair<home::CountCard*, HomeModel::ConteoId> cards[] = {
        {m_catalogo, HomeModel::Inventario}, {m_clientes, HomeModel::Clientes}, {m_recibos, HomeModel::Recibos}};
    // conteosChanged does not say which count landed, so all three cards are brought up to date
    // each time; a card whose count has not changed gets the same values again.
    for (const auto& [card, id] : cards) {
        // A count that could not be read says so, never a 0 that would read as true.
        const HomeModel::Conteo& conteo = m_model->conteo(id);
        card->mostrar(conteo.loading, conteo.error, home::formatoConteo(conteo.total));
    }
}

void HomeScreen::refreshLanzamientos() {
    pintarLanzamientos();
    // Painting throws the old cards away and makes new ones, so the focus chain has to be rebuilt
    // after it, not before. refreshRanking does the same for its row.
    ordenarTabulacion();
}

void HomeScreen::refreshRanking() {
    pintarRanking();
    ordenarTabulacion();
}

// Cards made after the page was built join the window's focus chain at its
// end: Tab would skip them. The carousels take their place in reading order.
void HomeScreen::ordenarTabulacion() {
    // With two launches and three best sellers the chain is the last tile, two cards, retry,
    // history, three cards, retry and the first bar item: ten widgets joined in nine steps.
    QList<QWidget*> chain{m_tiles.last()};
    for (auto* card : m_lanzamientoCards) chain << card;
    chain << m_lanzamientosRetry << m_historico;
    for (auto* card : m_topCards) chain << card;
    chain << m_rankingRetry << m_bottom->items().first();
    // setTabOrder places its second widget right after its first, so the pairs must be joined from
    // front to back for the whole chain to come out in order.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void HomeScreen::pintarLanzamientos() {
    // deleteLater and not delete, because the redraw may be reached while a card is still handling
    // an event of its own.
    for (auto* card : m_lanzamientoCards) card->deleteLater();
    m_lanzamientoCards.clear();
    // Empties the row completely: besides the cards it holds placeholders, which are in no list,
    // and a stretch, which has no widget. Cards already marked above are marked a second time,
    // which Qt allows.
    while (QLayoutItem* item = m_lanzamientosLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        // takeAt hands the layout item over to the caller, so it has to be deleted here; that does
        // not delete its widget.
        delete item;
    }
    const QSize cardSize(home::ProductCard::kWidth + 2 * home::CardButton::kShadow,
                         home::ProductCard::kHeight + 2 * home::CardButton::kShadow);
    if (m_model->lanzamientosLoading()) {
        // The placeholders have the full size of a card with its shadow, so the row keeps its
        // shape when the real cards replace them.
        for (int i = 0; i < 6; ++i) m_lanzamientosLayout->addWidget(new home::SkeletonCard(cardSize));
        m_lanzamientosLayout->addStretch(1);
        m_lanzamientosScroll->show();
        m_lanzamientosEmpty->hide();
        return;
    }
    const std::optional<QString>& error = m_model->lanzamientosError();
    if (!error && !m_model->lanzamientos().empty()) {
        // Falls back to the provider's country while the model has none. The result always holds a
        // value, and the dereference in the price line below relies on that.
        const std::optional<QString> pais =
            m_model->pais() ? m_model->pais() : std::optional<QString>(PaisProvider::instance().pais());
        for (const Producto& producto : m_model->lanzamientos()) {
            auto* card = new home::ProductCard;
            const QString nombre =
                producto.nombre && !producto.nombre->isEmpty() ? *producto.nombre : QStringLiteral("Sin nombre");
            card->setNombre(nombre);
            card->setAccessibleName(nombre);
            card->setText(nombre);
            card->setBadge(QStringLiteral("Nuevo"));
            card->setBandShare(0.4);
            card->setFiguras({}, Utils::formatCurrency(precioProductoLanzamiento(producto, pais), 0, *pais));
            const QString foto = producto.foto.value_or(QString());
            card->setFoto(foto);
            precacheFotoUrl(foto);
            // The product is captured by value: a later load replaces the model's list, and a
            // reference into it would dangle while the old card still exists.
            connect(card, &QAbstractButton::clicked, this, [this, producto] {
                pushPage([producto] { return ScreenLinks::productoDetail().create(producto); },
                         QStringLiteral("ProductoDetailScreen"));
            });
            m_lanzamientosLayout->addWidget(card);
            m_lanzamientoCards.append(card);
        }
        m_lanzamientosLayout->addStretch(1);
        m_lanzamientosScroll->show();
        m_lanzamientosEmpty->hide();
        return;
    }
    m_lanzamientosScroll->hide();
    m_lanzamientosEmpty->show();
    if (error) {
        m_lanzamientosMessage->setText(QStringLiteral("No se pudo cargar: ") + *error);
    } else {
        m_lanzamientosMessage->setText(QStringLiteral("No hay lanzamientos para mostrar."));
    }
    // Retrying makes sense after an error only, not for a list that came back empty. It also needs
    // a session, because cargarLanzamientos, unlike the ranking's retry, does not record one it
    // finds.
    m_lanzamientosRetry->setEnabled(error.has_value() && m_model->conSesion());
}

void HomeScreen::pintarRanking() {
    for (auto* card : m_topCards) card->deleteLater();
    m_topCards.clear();
    while (QLayoutItem* item = m_topLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QSize cardSize(home::ProductCard::kWidth + 2 * home::CardButton::kShadow,
                         home::ProductCard::kHeight + 2 * home::CardButton::kShadow);
    // The ranking is drawn from the months, so while these load the row keeps its placeholders and
    // does not claim that there is no data.
    if (m_model->rankingLoading() || m_model->mesesLoading()) {
        for (int i = 0; i < 6; ++i) m_topLayout->addWidget(new home::SkeletonCard(cardSize));
        m_topLayout->addStretch(1);
        m_topScroll->show();
        m_topEmpty->hide();
        return;
    }
    const std::optional<QString>& error = m_model->rankingError();
    const Json& ranking = m_model->ranking();
    if (!error && ranking.is_array() && !ranking.empty()) {
        // The rank is the entry's position in the array, counted from 1; the first card shows "#1"
        // and is announced as "1." and its name.
        int rank = 0;
        for (const Json& entry : ranking) {
            ++rank;
            auto* card = new home::ProductCard;
            QString nombre = entry.is_object() ? homeTexto(entry, "producto") : QString();
            if (nombre.isEmpty()) nombre = QStringLiteral("Sin nombre");
            card->setNombre(nombre);
            card->setText(nombre);
            card->setAccessibleName(QStringLiteral("%1. %2").arg(rank).arg(nombre));
            card->setBandShare(0.45);
            card->setBadge(QStringLiteral("#%1").arg(rank));
            // The quantity is read as a double and cut to a whole number, so 12.7 shows as "x12".
            // An entry that is not an object still takes its place in the row, with no name and
            // zeros.
            const qint64 cantidad = entry.is_object() ? qint64(homeNumero(entry, "cantidad")) : 0;
            const double subtotal = entry.is_object() ? homeNumero(entry, "subtotal") : 0;
            card->setFiguras(QStringLiteral("x%1").arg(cantidad), Utils::formatCurrency(subtotal));
            fotoDeRanking(card, entry);
            // The click handler keeps its own copy, buyers included, because the next ranking
            // replaces the array this entry lives in.
            const Json copy = entry;
            connect(card, &QAbstractButton::clicked, this, [this, copy] { abrirTopVendido(copy); });
            m_topLayout->addWidget(card);
            m_topCards.append(card);
        }
        m_topLayout->addStretch(1);
        m_topScroll->show();
        m_topEmpty->hide();
        return;
    }
    m_topScroll->hide();
    m_topEmpty->show();
    if (error) {
        m_rankingMessage->setText(QStringLiteral("No se pudo cargar: ") + *error);
    } else {
        m_rankingMessage->setText(QStringLiteral("No hay datos para mostrar."));
    }
    // Enabled after any error, with or without a session: reintentarRanking looks for the token
    // itself.
    m_rankingRetry->setEnabled(error.has_value());
}

void HomeScreen::fotoDeRanking(home::ProductCard* card, const Json& entry) {
    // An entry without a usable id is treated like a product not found. This runs when a card is
    // made, often before the look-up has ended, and again on productosChanged, when the photo may
    // be there.
    const std::optional<qint64> id =
        entry.is_object() && entry.contains("idProducto") ? home::idDe(entry["idProducto"]) : std::nullopt;
    const Producto* producto = id ? m_model->producto(*id) : nullptr;
    if (!producto || !producto->foto || producto->foto->isEmpty()) {
        card->setFoto({});
        return;
    }
    card->setFoto(*producto->foto);
    precacheFotoUrl(*producto->foto);
}

// ---- start-up ----

QCoro::Task<> HomeScreen::checkHomeScreenPreference() {
    ScreenGuard guard(this);
    // A failed read leaves this empty, just like a choice never made, and so leads to the design
    // dialog.
    std::optional<QString> selected;
    try {
        selected = co_await StorageService::getHomeSelected();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "no se pudo leer el diseño:" << e.what();
    }
    if (!guard) co_return;
    if (selected && !selected->isEmpty()) {
        // The tour starts only when a design has been chosen; otherwise it would lie over the
        // dialog or be spent on a home she is about to replace.
        QCoro::Task<> tutorial = checkTutorialStatus();
        co_await std::move(tutorial);
        co_return;
    }
    showDesignSelectionDialog();
}

void HomeScreen::showDesignSelectionDialog() {
    auto* dialog = new ModalOverlay(this);
    dialog->setObjectName(QStringLiteral("homeDesignDialog"));
    // The dialog cannot be dismissed by pressing beside it, so the way on leads through one of the
    // two designs.
    dialog->setBarrierDismissible(false);
    dialog->setPanelWidth(360);
    QVBoxLayout* body = dialog->panelLayout();
    body->setContentsMargins(24, 22, 24, 20);
    body->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Selecciona tu diseño"));
    title->setFont(Theme::font(15, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    Theme::setRole(title, "heading");
    auto* question = new QLabel(QStringLiteral("¿Cuál diseño prefieres?"));
    question->setAlignment(Qt::AlignCenter);
    body->addWidget(title);
    body->addWidget(question);
    auto* choices = new QHBoxLayout;
    choices->setSpacing(24);
    choices->addStretch(1);
    auto* modern = new HomeDesignChoice(QStringLiteral("assets/images/modern.png"), QStringLiteral("Moderno"));
    modern->setObjectName(QStringLiteral("designModerno"));
    auto* classic = new HomeDesignChoice(QStringLiteral("assets/images/classic.png"), QStringLiteral("Clásico"));
    classic->setObjectName(QStringLiteral("designClasico"));
    auto* modernColumn = new QVBoxLayout;
    modernColumn->addWidget(modern, 0, Qt::AlignHCenter);
    auto* modernLabel = new QLabel(QStringLiteral("Moderno"));
    modernLabel->setAlignment(Qt::AlignCenter);
    modernLabel->setFont(Theme::font(11, QFont::DemiBold));
    modernColumn->addWidget(modernLabel);
    auto* classicColumn = new QVBoxLayout;
    classicColumn->addWidget(classic, 0, Qt::AlignHCenter);
    auto* classicLabel = new QPushButton(QStringLiteral("Clásico"));
    classicLabel->setObjectName(QStringLiteral("designClasicoLabel"));
    classicLabel->setFont(Theme::font(11, QFont::DemiBold));
    classicLabel->setFocusPolicy(Qt::NoFocus);  // the picture above is the keyboard's way
    Theme::setVariant(classicLabel, QStringLiteral("text"));
    classicColumn->addWidget(classicLabel);
    choices->addLayout(modernColumn);
    choices->addLayout(classicColumn);
    choices->addStretch(1);
    body->addLayout(choices);
    auto* note = new QLabel(QStringLiteral("Nota: Puedes cambiar tu diseño desde la pantalla de configuración."));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setProperty("role", "muted");
    body->addWidget(note);
    dialog->setInitialFocus(modern);
    // The dialog may be gone by the time the choice has been stored. The QPointer then reads as
    // null, where a plain pointer would dangle.
    QPointer<QWidget> dialogRef(dialog);
    connect(modern, &QAbstractButton::clicked, this, [this, dialogRef] {
        runAction(this, QStringLiteral("No se pudo guardar: "), elegirDiseno(QStringLiteral("modern"), dialogRef));
    });
    // Shared by the picture and the label under it, so both ways of choosing the classic design do
    // exactly the same.
    auto classicChosen = [this, dialogRef] {
        runAction(this, QStringLiteral("No se pudo guardar: "), elegirDiseno(QStringLiteral("classic"), dialogRef));
    };
    connect(classic, &QAbstractButton::clicked, this, classicChosen);
    connect(classicLabel, &QPushButton::clicked, this, classicChosen);
    dialog->open();
}

QCoro::Task<> HomeScreen::elegirDiseno(QString diseno, QPointer<QWidget> dialog) {
    ScreenGuard guard(this);
    // Stored before anything opens, because the next home reads this choice at its start and would
    // ask again without it. If storing throws, the lines below do not run and the dialog stays
    // open for another try.
    QCoro::Task<> storing = StorageService::setHomeSelected(diseno);
    co_await std::move(storing);
    if (!guard) co_return;
    // qobject_cast gives null for a null pointer, so a dialog already gone is simply skipped.
    if (auto* overlay = qobject_cast<ModalOverlay*>(dialog.data())) overlay->finish();
    const bool classic = diseno == QLatin1String("classic");
    // The cast gives both branches one type; two unrelated pointer types would not compile in a
    // conditional. The modern choice also opens a new HomeScreen and does not go on with this one.
    QWidget* screen = classic ? static_cast<QWidget*>(new HomeScreenClassic) : new HomeScreen;
    openNow(screen, classic ? QStringLiteral("HomeScreenClassic") : QStringLiteral("HomeScreen"));
}

QCoro::Task<> HomeScreen::checkTutorialStatus() {
    m_recorrido.iniciarSiPrimeraVisita();
    // There is nothing to wait for; the co_return only makes this a coroutine, so that the caller
    // can await it like the others.
    co_return;
}

void HomeScreen::completeTutorial() { m_recorrido.completar(); }

// ---- loads ----

void HomeScreen::verificarErrorMantenimiento(const QString& failure) {
    home::verificarErrorMantenimiento(this, failure);
}

void HomeScreen::precacheFotoUrl(const QString& url) {
    // Three reasons to do nothing: no address, a photo already asked for, or a home no longer
    // shown. Redraws call this again for the same photos, so the second test saves most of the
    // requests.
    if (url.trimmed().isEmpty() || m_fotosPrecargadas.contains(url) || !ScreenGuard::isShown(this)) return;
    // Noted before the request and not after its answer, so a photo still on its way is not
    // fetched twice; one that failed is not asked for again by this screen.
    m_fotosPrecargadas.insert(url);
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* reply = NetworkImage::network().get(request);
    // The body is read and dropped, as only the fetch matters here. The handler uses the reply
    // alone and nothing of the screen, so an answer may arrive after the screen is gone.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        reply->readAll();
        reply->deleteLater();
    });
}

// ---- navigation ----

void HomeScreen::openNow(QWidget* screen, const QString& routeName) { home::abrir(this, screen, routeName); }

void HomeScreen::pushPage(std::function<QWidget*()> factory, QString routeName) {
    // The factory is called when the queue runs and not at the press, so the cost of building a
    // page falls after the pressed state has had its chance to be drawn.
    deferNav([this, factory = std::move(factory), routeName] { openNow(factory(), routeName); });
}

void HomeScreen::deferNav(std::function<void()> navigation) {
    m_deferred.push_back(std::move(navigation));
    // One timer serves the whole queue: two presses before it fires leave two entries, and
    // runDeferred opens both in the order they came.
    if (m_deferredScheduled) return;
    m_deferredScheduled = true;
    update();
    // After the frame the press asked for; the timer's context drops it
    // with the home.
    QTimer::singleShot(0, this, [this] { runDeferred(); });
}

void HomeScreen::runDeferred() {
    m_deferredScheduled = false;
    std::vector<std::function<void()>> pending;
    // The queue is swapped out before it is run, because an opening may queue another one and so
    // change the vector in the middle of the loop. With the flag already lowered, that new entry
    // gets its own timer.
    pending.swap(m_deferred);
    // When the home is no longer shown the queued openings are dropped. Their factories have not
    // run, so no page is left without an owner.
    if (!ScreenGuard::isShown(this)) return;
    for (auto& navigation : pending) navigation();
}

QCoro::Task<> HomeScreen::abrirVentasMensuales() {
    // Hands back the coroutine of abrirConOrigen without being one itself. The lambda's `this` is
    // covered there, since the callback runs only while the home still stands.
    return home::abrirConOrigen(this, QStringLiteral("ventas"), [this] {
        openNow(ScreenRegistry::create(QStringLiteral("VentasMensualesScreen")),
                QStringLiteral("VentasMensualesScreen"));
    });
}

QCoro::Task<> HomeScreen::abrirHistorico() {
    ScreenGuard guard(this);
    // The home may hold the months' figures only: the history needs them whole.
    auto leyendo = m_model->mesesEnteros();
    std::shared_ptr<const Json> meses = co_await std::move(leyendo);
    if (!guard) co_return;
    // The shared pointer travels into the queued opening, so the list is neither copied nor freed
    // before the page is built.
    pushPage([meses] { return ScreenLinks::ventasHistoricasProductos().create(meses); },
             QStringLiteral("VentasHistoricasProductosScreen"));
}

QCoro::Task<> HomeScreen::abrirRecibos() {
    return home::abrirConOrigen(this, QStringLiteral("facturas"), [this] {
        // By now the origin is stored; the page itself is still queued through pushPage, so a home
        // hidden in the meantime opens nothing.
        pushPage([] { return ScreenRegistry::create(QStringLiteral("FacturasScreen")); },
                 QStringLiteral("FacturasScreen"));
    });
}

void HomeScreen::abrirTopVendido(const Json& entry) {
    // An entry without "clientes" is read as an empty list and ends in the same warning as a
    // product nobody bought, before any page is built.
    std::vector<Cliente> clientes =
        clientesFromVentasItemRaw(entry.is_object() && entry.contains("clientes") ? entry["clientes"] : Json::array());
    if (clientes.empty()) {
        SnackBar::warning(this, QStringLiteral("No hay clientes para este producto"), 4000);
        return;
    }
    QString nombre = entry.is_object() ? homeTexto(entry, "producto") : QString();
    if (nombre.isEmpty()) nombre = QStringLiteral("Sin nombre");
    // The buyers are moved and the name copied into the factory, so the page depends on neither
    // the card nor the ranking entry when it opens.
    pushPage(
        [clientes = std::move(clientes), nombre] { return ScreenLinks::clientesProducto().create(clientes, nombre); },
        QStringLiteral("ClientesProductoScreen"));
}
