/*
 * Builds and runs the classic home page: a pink bar, a search card, four picture cards with
 * figures, and a sales chart beside or above a chart of top products. The page keeps no business
 * data of its own; a HomeModel holds it, and its signals lead to refreshCards() or refreshMeses(),
 * which push the current values into the widgets. Everything that depends on the window's width
 * goes through applyWidth(), run on build, on each resize and after the months change. Clicks
 * build the target screen through the registry or ScreenLinks and hand it to open(). The model
 * must exist before buildUi(), and the widgets before any refresh.
 */
#include "screens/home/home_screen_classic.h"
#include "screens/home/home_data.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QToolButton>
#include <cmath>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_widgets.h"
#include "services/cache_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "widgets/drawer_widget.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/top_productos_chart.h"
#include "widgets/tutorial_overlay.h"
#include "widgets/ventas_chart.h"

using models::Json;

namespace {

// Initialising this constant is what registers the screen, during static initialisation; the bool
// exists only to give the call a place at namespace scope. The lambda makes a new instance on each
// request for "HomeScreenClassic".
[[maybe_unused]] const bool homeClassicRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("HomeScreenClassic"), [] { return new HomeScreenClassic; });

constexpr int kClassicMargin = 16;
// Fixed height of the "no data" block, so the page keeps a chart-sized area while there are no
// months to draw.
constexpr int kClassicChartPlaceholderHeight = 410;

QColor classicPink() { return QColor(0xEA, 0x89, 0x9A); }

}  // namespace

// ---- the pieces of the page ----

// The pink bar of the classic home, black content.
class ClassicAppBar : public AppBar {
public:
    using AppBar::AppBar;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), classicPink());
    }
};

// The pink search bar over its explanation.
class ClassicSearchCard : public home::CardButton {
public:
    ClassicSearchCard() {
        setText(QStringLiteral("Buscador de Productos"));
        setAccessibleName(QStringLiteral("Buscador de Productos"));
        setFixedHeight(92 + 2 * kShadow);
        setRadius(14);
    }

protected:
    void paintContent(QPainter& painter, const QRectF& card) override {
        // The pink bar takes the top 46 pixels and the explanation gets the rest, inset 12 at the
        // sides and 4 above and below: a card 92 high leaves it 92 - 46 - 8 = 38.
        const QRectF bar(card.left(), card.top(), card.width(), 46);
        painter.fillRect(bar, classicPink());
        const QFont title = Theme::font(12, QFont::Bold);
        // The 30 is the 24-pixel icon plus a gap of 6. Icon and title are measured as one group so
        // that the pair is centred, not the title alone; the text is then drawn from x + 30.
        const qreal width = 30 + QFontMetricsF(title).horizontalAdvance(QStringLiteral("Buscador de Productos"));
        const qreal x = bar.center().x() - width / 2;
        painter.drawPixmap(QPointF(x, bar.center().y() - 12),
                           Theme::iconPixmap(QStringLiteral("search"), Qt::black, 24));
        painter.setFont(title);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + 30, bar.top(), width, bar.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Buscador de Productos"));
        const QRectF line(card.left() + 12, bar.bottom() + 4, card.width() - 24, card.bottom() - bar.bottom() - 8);
        home::paintExplicacionBuscador(painter, line, Theme::font(10.5), Theme::strongText());
    }
};

// One of the four picture cards: the picture fills it, pink fades over its
// top and bottom, the outlined title in the middle and a white chip below
// it holding the figure.
class ClassicPictureCard : public home::ValueCard {
public:
    ClassicPictureCard(const QString& title, const QString& picture, bool money)
        : m_title(title), m_picture(picture), m_money(money) {
        setText(title);
        setAccessibleName(title);
        setRadius(16);
        setMinimumSize(80, 80);
    }
    // The band changes the paddings and title size that valueRect() is computed from, so the
    // spinner has to be placed again as well as the card repainted.
    void setBanda(const HomeScreenClassic::Banda& banda) {
        m_banda = banda;
        placeSpinner();
        update();
    }

protected:
    // Centres title, gap and chip as one block inside the padded card. With a 40-pixel title and a
    // chip padding of 6, the block is 60 + 8 + 36 = 104, so the title starts 52 above the centre.
    // An uneven padding shifts the block: 16 above and 30 below raise it by 7.
    QRectF titleRect() const {
        const QRectF inner = cardRect().marginsRemoved(QMarginsF(m_banda.cardPadding));
        const qreal titleHeight = m_banda.tituloSize * 1.5;
        const qreal block = titleHeight + 8 + chipHeight();
        return QRectF(inner.left(), inner.center().y() - block / 2, inner.width(), titleHeight);
    }
    qreal chipHeight() const { return 24 + 2 * m_banda.chipPadding.height(); }
    // The chip hangs 8 below the title, so it follows every change in titleRect(). Its width is a
    // share of the whole card, not of the padded area, and it is centred on the card.
    QRectF valueRect() const override {
        const QRectF card = cardRect();
        const QRectF title = titleRect();
        const qreal width = card.width() * m_banda.chipShare;
        return QRectF(card.center().x() - width / 2, title.bottom() + 8, width, chipHeight());
    }
    void paintContent(QPainter& painter, const QRectF& card) override {
        // A picture that cannot be loaded gives a null pixmap; the card then falls back to flat
        // light pink and the rest is painted over it as usual.
        const QPixmap pixmap(m_picture);
        if (!pixmap.isNull()) {
            home::paintCover(painter, pixmap, card);
        } else {
            painter.fillRect(card, Theme::lightPink());
        }
        // Both fades use the same pink and vary only its alpha, from 225 at the card's edge to 0
        // inside. They are 55 and 120 pixels tall, so on a card under 175 high they overlap.
        QColor solid = classicPink();
        QColor clear = solid;
        clear.setAlpha(0);
        solid.setAlpha(225);
        QLinearGradient top(card.topLeft(), card.topLeft() + QPointF(0, 55));
        top.setColorAt(0, solid);
        top.setColorAt(1, clear);
        painter.fillRect(QRectF(card.left(), card.top(), card.width(), 55), top);
        QLinearGradient bottom(card.bottomLeft() - QPointF(0, 120), card.bottomLeft());
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, solid);
        painter.fillRect(QRectF(card.left(), card.bottom() - 120, card.width(), 120), bottom);

        // A soft light behind the title keeps it readable over the picture.
        QRadialGradient glow(titleRect().center(), card.width() * 0.55);
        glow.setColorAt(0, QColor(255, 255, 255, 120));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(card, glow);

        // The title: a half-transparent pink outline under a black fill.
        QFont font(Theme::fontFamily());
        font.setBold(true);
        font.setPixelSize(m_banda.tituloSize);
        const QRectF title = titleRect();
        QFontMetricsF metrics(font);
        // Shrinks the title one pixel at a time until it fits the width, stopping at 10 pixels
        // even if it is still too wide. The metrics must be rebuilt at each step, as they belong
        // to the font they were made from.
        while (metrics.horizontalAdvance(m_title) > title.width() && font.pixelSize() > 10) {
            font.setPixelSize(font.pixelSize() - 1);
            metrics = QFontMetricsF(font);
        }
        QPainterPath text;
        const qreal x = title.center().x() - metrics.horizontalAdvance(m_title) / 2;
        // addText() takes the baseline, not the top, so the centre is moved down by half the
        // difference of ascent and descent. With a centre at 100, ascent 30 and descent 10, the
        // baseline is 110 and the text spans 80 to 120.
        const qreal y = title.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        text.addText(QPointF(x, y), font, m_title);
        QColor outline = classicPink();
        outline.setAlpha(128);
        // The 3-pixel stroke straddles the glyph edge, so the fill must come second: it covers the
        // inner half and leaves about 1.5 pixels of pink outside.
        painter.strokePath(text, QPen(outline, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(text, Qt::black);

        // The chip.
        const QRectF chip = valueRect();
        painter.setPen(Qt::NoPen);
        // A soft shadow from three faint layers, largest first. They overlap, so it is darkest
        // next to the chip, and the shift of 2 pushes it down: the largest reaches 1 pixel above
        // the chip and 5 below.
        for (int i = 3; i >= 1; --i) {
            painter.setBrush(QColor(0, 0, 0, 12));
            painter.drawRoundedRect(chip.adjusted(-i, -i + 2, i, i + 2), 25, 25);
        }
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(chip, 25, 25);
        const QRectF inner = chip.adjusted(m_banda.chipPadding.width(), m_banda.chipPadding.height(),
                                           -m_banda.chipPadding.width(), -m_banda.chipPadding.height());
        // While loading, neither branch runs and the chip stays blank.
        if (estado() == Estado::Error) {
            paintErrorRow(painter, inner, Theme::error(), 10.5);
        } else if (estado() == Estado::Listo) {
            // Money starts smaller than a count because its text is longer; either one then drops
            // by half a point until it fits the chip, but not below 7 points.
            QFont value = Theme::font(m_money ? 14 : 16, QFont::Bold);
            QFontMetricsF vm(value);
            while (vm.horizontalAdvance(valor()) > inner.width() && value.pointSizeF() > 7) {
                value.setPointSizeF(value.pointSizeF() - 0.5);
                vm = QFontMetricsF(value);
            }
            painter.setFont(value);
            painter.setPen(Theme::text());
            painter.drawText(inner, Qt::AlignCenter, valor());
        }
    }

private:
    QString m_title;
    QString m_picture;
    bool m_money;
    // Holds the struct's defaults until the screen's first applyWidth() hands over the band for
    // its width.
    HomeScreenClassic::Banda m_banda;
};

// The four cards' grid. The screen gives it its columns (they follow the
// window less the page margins); it takes the height its rows need.
class ClassicCardGrid : public QWidget {
public:
    // Reparenting makes the grid the cards' owner. Nothing is positioned here; that happens in
    // setColumns() or on a resize.
    void setCards(const QList<ClassicPictureCard*>& cards) {
        m_cards = cards;
        for (auto* card : cards) card->setParent(this);
    }
    int columns() const { return m_columns; }
    void setColumns(int columns) {
        m_columns = columns;
        placeCards();
    }
    // The height the grid takes at `width` with `columns`.
    static int heightFor(int width, int columns) {
        // Cells are 8 apart across and 16 apart down; they are square in a single row of four and
        // otherwise a quarter taller than wide. At width 400 with 2 columns, a cell is 196 by 245
        // and the height 2 * 245 + 16 = 506. The row count is an integer division, so columns must
        // divide four exactly.
        const qreal cell = (width - 8.0 * (columns - 1)) / columns;
        const qreal cellHeight = columns == 4 ? cell : cell * 1.25;
        const int rows = 4 / columns;
        return int(std::ceil(rows * cellHeight + 16 * (rows - 1)));
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeCards(); }

private:
    // Repeats the arithmetic of heightFor(), and the two must change together or the rows will not
    // match the fixed height. Cards fill row by row: with 2 columns at width 400, card 2 goes to
    // row 1, column 0, at x 0 and y 261.
    void placeCards() {
        const int columns = m_columns;
        const qreal cell = (width() - 8.0 * (columns - 1)) / columns;
        const qreal cellHeight = columns == 4 ? cell : cell * 1.25;
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / columns;
            const int col = i % columns;
            m_cards[i]->setGeometry(QRectF(col * (cell + 8), row * (cellHeight + 16), cell, cellHeight).toRect());
        }
    }
    QList<ClassicPictureCard*> m_cards;
    int m_columns = 2;
};

// ---- HomeScreenClassic ----

HomeScreenClassic::Banda HomeScreenClassic::bandaPara(int windowWidth) {
    // The steps add up. Below 850 the defaults stand; at exactly 850 only the title grows, to 26;
    // from 851 the chip and paddings change too; from 1200 the title is 40. A width of 1000
    // therefore gets a 26 title with the wide chip.
    Banda banda;
    if (windowWidth < 850) return banda;
    banda.tituloSize = windowWidth >= 1200 ? 40 : 26;
    if (windowWidth == 850) return banda;
    banda.chipShare = 0.85;
    banda.chipPadding = QSize(18, 6);
    banda.cardPadding = QMargins(16, 16, 16, 30);
    return banda;
}

HomeScreenClassic::HomeScreenClassic(QWidget* parent)
    : QWidget(parent), m_recorrido(this, [this] { completeTutorial(); }) {
    setObjectName(QStringLiteral("HomeScreenClassic"));
    // The order matters: buildUi() ends in applyWidth(), which reads the model's months, and the
    // refreshes need the cards and charts. The signals are connected before loading starts, so a
    // change reported straight away still reaches the page.
    m_model = new HomeModel(HomeModel::SoloCifras, this);
    buildUi();
    refreshCards();
    refreshMeses();
    connect(m_model, &HomeModel::paisChanged, this, [this] { m_bar->setTitle(home::tituloConBandera(getFlagPath())); });
    connect(m_model, &HomeModel::mesesChanged, this, [this] { refreshMeses(); });
    connect(m_model, &HomeModel::conteosChanged, this, [this] { refreshCards(); });
    connect(m_model, &HomeModel::falloDeServidor, this,
            [this](const QString& failure) { verificarErrorMantenimiento(failure); });
    // Start-up, none of it waited for: the data, the tour, the country.
    runAction(this, QString(), m_model->cargarDatos());
    runAction(this, QString(), checkTutorialStatus());
    m_model->cargarPais();
}

HomeScreenClassic::~HomeScreenClassic() = default;

void HomeScreenClassic::buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new ClassicAppBar(QStringLiteral("Valdora"), AppBar::Leading::Menu);
    // The label is looked up by object name; if the bar has none by that name, the title simply
    // keeps the bar's own styling.
    if (auto* title = m_bar->findChild<QLabel*>(QStringLiteral("appBarTitle"))) {
        title->setFont(Theme::font(15, QFont::Bold));
        title->setTextFormat(Qt::RichText);
        title->setStyleSheet(QStringLiteral("color: black;"));
    }
    connect(m_bar, &AppBar::menuRequested, this, [this] { abrirMenu(); });
    m_carteraVencida = m_bar->addAction(QStringLiteral("account_balance_wallet"), QStringLiteral("Cartera vencida"));
    // Replaces the icon given by addAction() with a black one, to match the black content of the
    // pink bar.
    m_carteraVencida->setIcon(Theme::icon(QStringLiteral("account_balance_wallet"), Qt::black, 24));
    m_carteraVencida->setObjectName(QStringLiteral("carteraVencidaButton"));
    m_tareas = m_bar->addAction(QStringLiteral("assignment"), QStringLiteral("Tareas por gestionar"));
    m_tareas->setIcon(Theme::icon(QStringLiteral("assignment"), Qt::black, 24));
    m_tareas->setObjectName(QStringLiteral("tareasButton"));
    if (QToolButton* menu = m_bar->leadingButton()) menu->setIcon(Theme::icon(QStringLiteral("menu"), Qt::black, 24));
    connect(m_carteraVencida, &QToolButton::clicked, this,
            [this] { open(ScreenRegistry::create(QStringLiteral("AbonosScreen")), QStringLiteral("AbonosScreen")); });
    connect(m_tareas, &QToolButton::clicked, this,
            [this] { open(ScreenRegistry::create(QStringLiteral("TareasScreen")), QStringLiteral("TareasScreen")); });
    outer->addWidget(m_bar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("classicScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("classicPage"));
    Theme::setSurface(page, "white");
    auto* column = new QVBoxLayout(page);
    // The cards keep a shadow margin of kShadow inside their own bounds, so the page margin is
    // reduced by that much and the visible card edge lands at 16.
    const int m = kClassicMargin - home::CardButton::kShadow;
    column->setContentsMargins(m, 8 - home::CardButton::kShadow + 2, m, kClassicMargin);
    column->setSpacing(0);

    auto* search = new ClassicSearchCard;
    search->setObjectName(QStringLiteral("classicSearchCard"));
    m_search = search;
    connect(search, &QAbstractButton::clicked, this, [this] {
        open(ScreenRegistry::create(QStringLiteral("ProductosScreen")), QStringLiteral("ProductosScreen"));
    });
    column->addWidget(search);
    column->addSpacing(8 - home::CardButton::kShadow);

    const struct {
        const char* title;
        const char* picture;
        bool money;
    } defs[] = {{"Mi Catálogo", ":/images/catalogo.png", false},
                {"Mis Clientes", ":/images/clientes.png", false},
                {"Mis Ventas", ":/images/ventas.png", true},
                {"Mis Recibos", ":/images/factura.png", false}};
    // The order of the definitions fixes each card's index, which the click handlers,
    // refreshCards() and the tour below rely on: 0 catalogue, 1 clients, 2 sales, 3 receipts.
    for (const auto& def : defs) {
        auto* card = new ClassicPictureCard(QString::fromUtf8(def.title), QString::fromUtf8(def.picture), def.money);
        card->setObjectName(QStringLiteral("classicCard_") + QString::fromUtf8(def.title));
        m_cards.append(card);
    }
    connect(m_cards[0], &QAbstractButton::clicked, this, [this] {
        open(ScreenRegistry::create(QStringLiteral("InventariosScreen")), QStringLiteral("InventariosScreen"));
    });
    connect(m_cards[1], &QAbstractButton::clicked, this, [this] {
        open(ScreenRegistry::create(QStringLiteral("ClientesScreen")), QStringLiteral("ClientesScreen"));
    });
    // Sales and receipts open through a task rather than directly, so runAction() drives it and is
    // given the prefix for a failure message.
    connect(m_cards[2], &QAbstractButton::clicked, this, [this] {
        runAction(this, QStringLiteral("No se pudo abrir: "),
                  abrirConOrigen(QStringLiteral("ventas"), QStringLiteral("VentasMensualesScreen")));
    });
    connect(m_cards[3], &QAbstractButton::clicked, this, [this] {
        runAction(this, QStringLiteral("No se pudo abrir: "),
                  abrirConOrigen(QStringLiteral("facturas"), QStringLiteral("FacturasScreen")));
    });
    m_grid = new ClassicCardGrid;
    m_grid->setObjectName(QStringLiteral("classicGrid"));
    m_grid->setCards(m_cards);
    column->addWidget(m_grid);
    column->addSpacing(8);

    // A plain QBoxLayout, because applyWidth() switches its direction between stacked and side by
    // side.
    m_analytics = new QBoxLayout(QBoxLayout::TopToBottom);
    m_analytics->setSpacing(16);
    m_chartSlot = new QWidget;
    auto* slot = new QVBoxLayout(m_chartSlot);
    // Gives back the shadow margin taken from the page margin, so the chart lines up with the
    // visible edges of the cards.
    slot->setContentsMargins(home::CardButton::kShadow, 0, home::CardButton::kShadow, 0);

    m_chartPlaceholder = new QWidget;
    m_chartPlaceholder->setObjectName(QStringLiteral("classicChartPlaceholder"));
    m_chartPlaceholder->setFixedHeight(kClassicChartPlaceholderHeight);
    auto* placeholder = new QVBoxLayout(m_chartPlaceholder);
    placeholder->addStretch(1);
    placeholder->addWidget(new home::SweepIcon(QStringLiteral("bar_chart")), 0, Qt::AlignHCenter);
    placeholder->addSpacing(16);
    auto* noData = new QLabel(QStringLiteral("No hay datos de ventas disponibles"));
    noData->setFont(Theme::font(12));
    noData->setProperty("role", "muted");
    noData->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(noData);
    placeholder->addStretch(1);
    slot->addWidget(m_chartPlaceholder);

    auto* chartCard = new QFrame;
    chartCard->setObjectName(QStringLiteral("classicChartCard"));
    Theme::setSurface(chartCard, "card");
    m_chartCard = chartCard;
    auto* chartBody = new QVBoxLayout(chartCard);
    chartBody->setContentsMargins(16, 16, 16, 16);
    chartBody->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* chartTitle = new QLabel(QStringLiteral("Ventas Mensuales"));
    chartTitle->setFont(Theme::font(13, QFont::Bold));
    Theme::setRole(chartTitle, "heading");
    header->addWidget(chartTitle, 1);
    m_fullscreen =
        AppBar::iconButton(QStringLiteral("fullscreen"), QStringLiteral("Pantalla completa"), Theme::brandDark(), 24);
    m_fullscreen->setObjectName(QStringLiteral("classicFullscreen"));
    // The months are read from the model at the moment of the click, so the full screen chart gets
    // the current data and not what was there when the page was built.
    connect(m_fullscreen, &QToolButton::clicked, this, [this] {
        open(ScreenLinks::fullscreenChart().create(m_model->meses()), QStringLiteral("FullscreenChartScreen"));
    });
    header->addWidget(m_fullscreen);
    chartBody->addLayout(header);
    m_chart = new VentasChart(Json::array(), false);
    m_chart->setMinimumHeight(420);
    chartBody->addWidget(m_chart);
    slot->addWidget(chartCard);
    m_analytics->addWidget(m_chartSlot, 1);

    m_top = new TopProductosChart(Json::array());
    m_analytics->addWidget(m_top, 1);
    column->addLayout(m_analytics);
    column->addStretch(1);

    m_scroll->setWidget(page);
    outer->addWidget(m_scroll, 1);
    // The tour's targets must all exist by now. Their order differs from the grid's: receipts (3)
    // come before sales (2).
    m_recorrido.setDestinos({m_search, m_cards[0], m_cards[1], m_cards[3], m_cards[2], m_carteraVencida, m_tareas});
    applyWidth();
}

QAbstractButton* HomeScreenClassic::searchCard() const { return m_search; }
// An index out of range gives null, not a failure; cardTexto() relies on the same lookup.
QAbstractButton* HomeScreenClassic::card(int index) const { return m_cards.value(index); }
int HomeScreenClassic::columnas() const { return m_grid->columns(); }

DrawerWidget* HomeScreenClassic::abrirMenu() { return DrawerWidget::openFor(this, ScreenGuard::isShown(this)); }

// The card's figure as text: empty while loading or for an index without a card, "Error" after a
// failure.
QString HomeScreenClassic::cardTexto(int index) const {
    const ClassicPictureCard* card = m_cards.value(index);
    if (!card) return {};
    switch (card->estado()) {
        case home::ValueCard::Estado::Cargando:
            return {};
        case home::ValueCard::Estado::Error:
            return QStringLiteral("Error");
        case home::ValueCard::Estado::Listo:
            return card->valor();
    }
    return {};
}

// The tour is adjusted last, once the cards have their new band and the grid its new columns.
void HomeScreenClassic::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
    m_recorrido.ajustar();
}

void HomeScreenClassic::applyWidth() {
    const int windowWidth = width();
    const Banda banda = bandaPara(windowWidth);
    for (auto* card : m_cards) card->setBanda(banda);
    // The window less the page margins decides the columns; the cards' own
    // shadow margins lie inside those.
    const int columns = columnasPara(windowWidth - 2 * kClassicMargin);
    // The grid's width is worked out from the window because the layout may not have resized the
    // grid yet. It subtracts the same side margins buildUi() gave the column, and the floor of 1
    // keeps a tiny window from giving zero or a negative width.
    const int gridWidth = std::max(1, windowWidth - 2 * (kClassicMargin - home::CardButton::kShadow));
    m_grid->setColumns(columns);
    m_grid->setFixedHeight(ClassicCardGrid::heightFor(gridWidth, columns));
    const bool side = ladoALado(windowWidth);
    m_analytics->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, the two charts are centred vertically while there are no months and aligned to
    // the top once there are; stacked, they have no alignment and fill the width.
    const Qt::Alignment align = side ? (m_model->meses().empty() ? Qt::AlignVCenter : Qt::AlignTop) : Qt::Alignment();
    m_analytics->setAlignment(m_chartSlot, align);
    m_analytics->setAlignment(m_top, align);
}

QString HomeScreenClassic::getFlagPath() const { return home::flagPath(m_model->pais().value_or(QString())); }

void HomeScreenClassic::refreshCards() {
    m_cards[0]->mostrar(inventarioLoading(), inventarioError(), home::formatoConteo(totalInventario()));
    m_cards[1]->mostrar(clientesLoading(), clientesError(), home::formatoConteo(totalClientes()));
    const std::optional<qint64> ventas = m_model->totalVentas();
    // A load failure wins. Without one, a missing total means the months could not be added up,
    // and that is shown as an error of its own, so the 0 used as a fallback below is never passed
    // without an error beside it.
    const std::optional<QString> errorVentas =
        mesesError() ? mesesError()
        : ventas     ? std::nullopt
                     : std::optional<QString>(QStringLiteral("Los datos recibidos no se pudieron leer."));
    m_cards[2]->mostrar(mesesLoading(), errorVentas, Utils::formatCurrency(double(ventas.value_or(0))));
    m_cards[3]->mostrar(facturasLoading(), facturasError(), home::formatoConteo(totalFacturas()));
}

// The cards come first because the sales figure is derived from the months. Anything but a
// non-empty array counts as no data and shows the placeholder; the monthly chart is then left
// untouched, while the top products chart is given the value either way. applyWidth() closes
// because the charts' alignment depends on whether there are months.
void HomeScreenClassic::refreshMeses() {
    refreshCards();
    const Json& meses = m_model->meses();
    const bool empty = !meses.is_array() || meses.empty();
    m_chartPlaceholder->setVisible(empty);
    m_chartCard->setVisible(!empty);
    if (!empty) m_chart->setVentas(meses);
    m_top->setVentas(meses);
    applyWidth();
}

void HomeScreenClassic::open(QWidget* screen, const QString& routeName) { home::abrir(this, screen, routeName); }

// Passes on the task without waiting for it. The screen is created inside the callback, so none is
// built unless the callback runs; the name is captured by value since the callback can outlive
// this call.
QCoro::Task<> HomeScreenClassic::abrirConOrigen(QString origen, QString screen) {
    return home::abrirConOrigen(this, origen, [this, screen] { open(ScreenRegistry::create(screen), screen); });
}

void HomeScreenClassic::verificarErrorMantenimiento(const QString& failure) {
    home::verificarErrorMantenimiento(this, failure);
}

// Has nothing to wait for; it is a coroutine only so that the constructor can hand it to
// runAction() like the data load.
QCoro::Task<> HomeScreenClassic::checkTutorialStatus() {
    m_recorrido.iniciarSiPrimeraVisita();
    co_return;
}

void HomeScreenClassic::completeTutorial() { m_recorrido.completar(); }
