// Every text colour of the theme against what it is drawn on reads at 4.5:1
// or better, so no label, button or message is too pale to read; an icon
// stands out at 3:1. The colours are checked as the theme names them and,
// where a sheet rule or a paint routine decides, as the widgets paint them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QAction>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/cliente.h"
#include "models/factura.h"
#include "models/tarea.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "screens/clients/cliente_detail_parts.h"
#include "screens/clients/cliente_list_model.h"
#include "screens/clients/cliente_seguimiento_tab.h"
#include "screens/facturas/factura_detalle_listas.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/factura_ui.h"
#include "screens/facturas/facturas_screen.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_widgets.h"
#include "screens/profile/profile_screen.h"
#include "screens/stock/costo_lote_form.h"
#include "screens/tasks/agenda_cards.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/fab.h"
#include "widgets/form_field.h"
#include "widgets/page_wrapper.h"
#include "widgets/paged_list_model.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/widget_test_support.h"

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour of the sheet laid over `under` (rgba() text is blended).
std::optional<QColor> colourOf(QString value, const QColor& under) {
    value = value.trimmed();
    static const QRegularExpression rgba(QStringLiteral(R"(^rgba\((\d+),\s*(\d+),\s*(\d+),\s*([\d.]+)\)$)"));
    if (const auto m = rgba.match(value); m.hasMatch()) {
        double alpha = m.captured(4).toDouble();
        if (alpha > 1) alpha /= 255;
        const auto mix = [&](int c, int u) { return int(std::lround(c * alpha + u * (1 - alpha))); };
        return QColor(mix(m.captured(1).toInt(), under.red()), mix(m.captured(2).toInt(), under.green()),
                      mix(m.captured(3).toInt(), under.blue()));
    }
    if (value == QLatin1String("transparent") || !QColor::isValidColorName(value)) return std::nullopt;
    return QColor::fromString(value);
}

QString property(const QString& body, const char* name) {
    const QRegularExpression re(QStringLiteral(R"((?:^|[;{\s])%1:\s*([^;]+);)").arg(QLatin1String(name)));
    const auto m = re.match(body);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

TEST(ThemeContrast, EveryTextColourOfTheSheetReadsOnWhatItIsDrawnOn) {
    // Labels without a fill of their own sit on the pages' white or light
    // pink. A disabled control may be fainter: nothing there is to be read
    // as an answer.
    const QList<QColor> pages = {QColor(Qt::white), Theme::lightPink(), Theme::background()};
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^}]*)\})"));
    int checked = 0;
    auto it = rule.globalMatch(Theme::styleSheet());
    while (it.hasNext()) {
        const auto m = it.next();
        const QString selector = m.captured(1).simplified();
        const QString body = m.captured(2);
        const QString text = property(body, "color");
        if (text.isEmpty() || selector.contains(QLatin1String(":disabled"))) continue;
        const QString fill = property(body, "background");
        const std::optional<QColor> own = fill.isEmpty() ? std::nullopt : colourOf(fill, Qt::white);
        for (const QColor& under : own ? QList<QColor>{*own} : pages) {
            const std::optional<QColor> ink = colourOf(text, under);
            if (!ink) continue;
            ++checked;
            EXPECT_GE(contrast(*ink, under), 4.5)
                << selector.toStdString() << ": " << text.toStdString() << " on " << under.name().toStdString();
        }
        // Selected text in a field is drawn on the selection colour.
        const QString selection = property(body, "selection-background-color");
        const QString selected = property(body, "selection-color");
        if (!selection.isEmpty() && !selected.isEmpty()) {
            EXPECT_GE(contrast(*colourOf(selected, Qt::white), *colourOf(selection, Qt::white)), 4.5)
                << selector.toStdString() << ": selection";
        }
    }
    EXPECT_GT(checked, 20);  // the sheet was read at all
}

TEST(ThemeContrast, MessagesAndAccentTextReadOnTheirFills) {
    struct Pair {
        const char* what;
        QColor ink, under;
    };
    const Pair pairs[] = {
        {"success message", Qt::white, SnackBar::colorFor(SnackKind::Success)},
        {"error message", Qt::white, SnackBar::colorFor(SnackKind::Error)},
        {"plain message", Qt::white, SnackBar::colorFor(SnackKind::Standard)},
        {"warning message", Theme::text(), SnackBar::colorFor(SnackKind::Warning)},
        {"accent text on white", Theme::accentStrong(), Qt::white},
        {"accent text on light pink", Theme::accentStrong(), Theme::lightPink()},
        {"accent text on the selected row", Theme::accentStrong(), Theme::selectedRow()},
        {"white on the accent", Qt::white, Theme::accentStrong()},
        {"green text on white", Theme::successStrong(), Qt::white},
    };
    for (const Pair& p : pairs) EXPECT_GE(contrast(p.ink, p.under), 4.5) << p.what;
}

// The pairs the screens draw themselves, outside the sheet: each as the
// screen paints it, against what is under it.
TEST(ThemeContrast, WhatTheScreensPaintReadsOnItsBackground) {
    const auto tinted = [](QColor c, double alpha) {
        return QColor(int(std::lround(c.red() * alpha + 255 * (1 - alpha))),
                      int(std::lround(c.green() * alpha + 255 * (1 - alpha))),
                      int(std::lround(c.blue() * alpha + 255 * (1 - alpha))));
    };
    struct Pair {
        const char* what;
        QColor ink, under;
    };
    const Pair pairs[] = {
        {"initials on a client or prospect card", Qt::white, Theme::initialsTile()},
        {"initials of an agenda card on the light pink", Theme::purpleText(), Theme::lightPink()},
        {"\"Total Abonos\" of the client's totals", Theme::accentStrong(), Qt::white},
        {"\"Saldo\" owed", Theme::purpleText(), Qt::white},
        {"\"Saldo\" settled", Theme::successStrong(), Qt::white},
        {"labels of an order card and detail", Theme::mutedText(), Qt::white},
        {"the product history's footnote", Theme::mutedText(), Qt::white},
        {"\"Ver ventas por mes\" on the sales card's lightest stop", Qt::white, QColor(0xB9, 0x4A, 0x64)},
        {"\"Recordatorio activado\" on its chip", Theme::purpleText(), tinted(Theme::purpleText(), 0.14)},
        {"\"Fecha\" of the instalment form's date tile", Theme::strongText(), QColor(0xEE, 0xEE, 0xEE)},
        {"the same tile under the pointer", Theme::strongText(), QColor(0xE0, 0xE0, 0xE0)},
        {"purple amounts and headings on the light pink", Theme::purpleText(), Theme::lightPink()},
        {"purple amounts on a selected row", Theme::purpleText(), Theme::selectedRow()},
        {"the \"+\" of the catalogue and the orders", Qt::white, QColor(0xC9, 0x30, 0x5F)},
        {"the same \"+\" under the pointer", Qt::white, QColor(0xB0, 0x2A, 0x53)},
    };
    for (const Pair& p : pairs) EXPECT_GE(contrast(p.ink, p.under), 4.5) << p.what;
}

// What the widgets paint under the installed sheet, read back from their
// pixels: a sheet rule or a paint routine that draws another colour than the
// theme names shows here, where a check of the constants cannot see it.
namespace {

// A region of a picture: its most frequent colour (the ground) and the pixel
// that stands out most from it (the ink: the darkest stroke of dark text,
// the brightest of a white icon).
struct Reading {
    QColor ink, ground;
    double ratio = 1;
};

Reading readingOf(const QImage& picture, const QRect& region) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect area = region.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    Reading r;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), r.ground = QColor::fromRgb(it.key());
    r.ink = r.ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double c = contrast(QColor::fromRgb(it.key()), r.ground);
        if (c > r.ratio) r.ratio = c, r.ink = QColor::fromRgb(it.key());
    }
    return r;
}

std::string describe(const Reading& r) {
    return (r.ink.name() + QStringLiteral(" on ") + r.ground.name() + QStringLiteral(" = ") +
            QString::number(r.ratio, 'f', 2))
        .toStdString();
}

class PaintedContrast : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        Theme::install();
        window = widgettest::makeWindow(900, 640);
        layout = new QVBoxLayout(window.get());
        // On a real display the keyboard's focus needs the active window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The window as it is on screen, so what shows through a transparent
    // widget is in the picture too.
    QImage picture() {
        widgettest::processEvents(60);
        const QImage shot = window->grab().toImage();
        if (!testsupport::screenshotDir().isEmpty()) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            shot.save(testsupport::screenshotPath(
                QStringLiteral("contrast-%1-%2.png").arg(QString::fromLatin1(test->name())).arg(++shots)));
        }
        return shot;
    }
    // `w`'s rectangle in the window, shrunk by `inset` (past borders and rings).
    QRect areaOf(const QWidget* w, int inset = 0) const {
        return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()).adjusted(inset, inset, -inset, -inset);
    }
    // The centred band of `w` that holds its one-line label.
    QRect labelAreaOf(const QWidget* w, const QString& text) const {
        const QFontMetrics metrics(w->font());
        QRect r(0, 0, metrics.horizontalAdvance(text) + 6, metrics.height());
        r.moveCenter(areaOf(w).center());
        return r;
    }
    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr;
    int shots = 0;
};

}  // namespace

TEST_F(PaintedContrast, FieldHintsReadAsPainted) {
    // Search fields and form hints, on the white page and on the light pink one.
    auto* pink = new QWidget;
    Theme::setSurface(pink, "pinkPage");
    auto* pinkLayout = new QVBoxLayout(pink);
    std::vector<std::pair<std::string, QWidget*>> fields;
    for (QVBoxLayout* host : {layout, pinkLayout}) {
        const std::string where = host == layout ? " on white" : " on light pink";
        auto* line = new QLineEdit;
        line->setPlaceholderText(QStringLiteral("Buscar por nombre"));
        auto* text = new QPlainTextEdit;
        text->setPlaceholderText(QStringLiteral("Observaciones"));
        text->setFixedHeight(60);
        auto* form = new FormField(QStringLiteral("Nombres"));
        form->edit()->setPlaceholderText(QStringLiteral("Ej: María José"));
        host->addWidget(line);
        host->addWidget(text);
        host->addWidget(form);
        fields.push_back({"line edit" + where, line});
        fields.push_back({"text box" + where, text});
        fields.push_back({"form field" + where, form->edit()});
    }
    layout->addWidget(pink);
    window->setFocus();
    const QImage shot = picture();
    for (const auto& [what, field] : fields) {
        const Reading r = readingOf(shot, areaOf(field, 5));
        EXPECT_GE(r.ratio, 4.5) << what << ": " << describe(r);
    }
}

TEST_F(PaintedContrast, QuestionButtonsReadFocusedOrNot) {
    // A destructive question opens on its safe button, so "Cancelar" shows
    // focused first; then the keyboard moves to the confirm button.
    auto* dialog = new ConfirmDialog(window.get(), ConfirmDialog::Destructiva, QStringLiteral("Factura en Borrador"),
                                     QStringLiteral("¿Deseas continuar?"), QStringLiteral("Continuar"),
                                     QStringLiteral("Cancelar"), false);
    dialog->open();
    QPushButton* cancelar = dialog->secondaryButton();
    QPushButton* continuar = dialog->confirmButton();
    for (QPushButton* focused : {cancelar, continuar}) {
        focused->setFocus(Qt::TabFocusReason);
        const QImage shot = picture();
        ASSERT_TRUE(focused->hasFocus());
        for (QPushButton* button : {cancelar, continuar}) {
            const Reading r = readingOf(shot, labelAreaOf(button, button->text()));
            EXPECT_GE(r.ratio, 4.5) << button->text().toStdString() << (button == focused ? " focused" : "") << ": "
                                    << describe(r);
        }
    }
    dialog->finish({});
}

TEST_F(PaintedContrast, WhiteIconsStandOutOnTheRoundButtons) {
    // An icon needs 3:1 against its fill: the home button of the detail
    // pages, the pink "+" of the receipts, and the kit's other round buttons.
    auto* home = new HomeButton(false, QString());
    auto* nuevo = new QPushButton;
    nuevo->setIcon(Theme::icon(QStringLiteral("add"), Qt::white, 28));
    nuevo->setIconSize(QSize(28, 28));
    nuevo->setFixedSize(56, 56);
    Theme::setVariant(nuevo, QStringLiteral("homeFab"));
    // Both anchor to their host's bottom right corner: one host each.
    auto* fabHost = new QWidget;
    fabHost->setFixedSize(120, 110);
    auto* fab = new Fab(fabHost, QStringLiteral("add"));
    auto* tileHost = new QWidget;
    tileHost->setFixedSize(120, 110);
    QToolButton* tile = tileFab(tileHost, QStringLiteral("tile"), QStringLiteral("Agregar"));
    auto* hosts = new QHBoxLayout;
    hosts->addWidget(fabHost);
    hosts->addWidget(tileHost);
    hosts->addStretch(1);
    layout->addWidget(home);
    layout->addWidget(nuevo);
    layout->addLayout(hosts);
    const QImage shot = picture();
    auto* homeRound = home->findChild<QPushButton*>(QStringLiteral("homeButton"));
    ASSERT_NE(homeRound, nullptr);
    const std::pair<const char*, QWidget*> buttons[] = {
        {"home button", homeRound}, {"receipts' \"+\"", nuevo}, {"round \"+\"", fab}, {"tile \"+\"", tile}};
    for (const auto& [what, button] : buttons) {
        // The middle of the button: the icon on its fill, clear of the ring.
        QRect middle(0, 0, 30, 30);
        middle.moveCenter(areaOf(button).center());
        const Reading r = readingOf(shot, middle);
        EXPECT_GE(r.ratio, 3.0) << what << ": " << describe(r);
    }
}

TEST_F(PaintedContrast, PaintedCardsRead) {
    // An agenda's date heading, as its list paints it.
    auto* agendaModel = new AgendaListModel(window.get());
    auto* agenda = new AgendaListView(agendaModel);
    AgendaRow heading;
    heading.kind = AgendaRow::Kind::Heading;
    heading.title = QStringLiteral("Martes 14 de mayo");
    heading.key = QStringLiteral("h");
    agenda->showRows({heading}, false);
    agenda->setFixedHeight(80);
    layout->addWidget(agenda);

    // A receipt of the list: the initials' two letters are read apart, since
    // they are painted on a gradient.
    auto* recibosModel = new PagedListModel<Factura>([](const Factura& r) { return r.numero; }, {}, window.get());
    Factura f;
    f.numero = QStringLiteral("1042");
    f.estado = QStringLiteral("Pendiente");
    f.total = 120000;
    f.fecha = QDateTime(QDate(2024, 5, 14), QTime(10, 0));
    f.cliente = Cliente{};
    f.cliente->nombres = QStringLiteral("Marta");
    f.cliente->apellidos = QStringLiteral("Wilches");
    recibosModel->setHasMore(false);
    recibosModel->setItems({f});
    auto* recibos = new QListView;
    recibos->setModel(recibosModel);
    recibos->setItemDelegate(new FacturaCardDelegate(recibos));
    recibos->setFixedHeight(FacturaCardDelegate::kCardHeight + 10);
    layout->addWidget(recibos);

    // A best seller of the home, without a photo: the placeholder picture
    // must not show through the caption.
    auto* cards = new QWidget;
    auto* cardsRow = new QHBoxLayout(cards);
    auto* top = new home::ProductCard;
    top->setBandShare(0.45);
    top->setNombre(QStringLiteral("Crema"));
    top->setFiguras(QStringLiteral("x22"), QString());
    auto* blank = new home::ProductCard;
    blank->setBandShare(0.45);
    cardsRow->addWidget(top);
    cardsRow->addWidget(blank);
    cardsRow->addStretch(1);
    layout->addWidget(cards);
    layout->addStretch(1);
    const QImage shot = picture();

    const QRect headingRow =
        agenda->visualRect(agendaModel->index(0)).translated(agenda->viewport()->mapTo(window.get(), QPoint()));
    Reading r = readingOf(shot, headingRow.adjusted(28, 2, -12, -2));
    EXPECT_GE(r.ratio, 4.5) << "agenda heading: " << describe(r);

    const QRect row =
        recibos->visualRect(recibosModel->index(0)).translated(recibos->viewport()->mapTo(window.get(), QPoint()));
    QImage scratch(row.size(), QImage::Format_RGB32);
    QPainter scratchPainter(&scratch);
    const QRect inner =
        FacturaUi::pintarTarjeta(&scratchPainter, QRect(QPoint(), row.size()).adjusted(12, 4, -12, -4), {});
    scratchPainter.end();
    const QRect badge(row.topLeft() + inner.topLeft(), QSize(44, 44));
    for (const QRect& letter :
         {QRect(badge.left() + 4, badge.top() + 10, 18, 24), QRect(badge.center().x(), badge.top() + 10, 18, 24)}) {
        r = readingOf(shot, letter);
        EXPECT_GE(r.ratio, 4.5) << "receipt initials: " << describe(r);
    }

    const QRectF card = QRectF(areaOf(top))
                            .adjusted(home::CardButton::kShadow, home::CardButton::kShadow - 2,
                                      -home::CardButton::kShadow, -home::CardButton::kShadow - 2);
    const QRect figures = QRectF(card.left() + 8, card.bottom() - 24, 40, 18).toRect();
    r = readingOf(shot, figures);
    EXPECT_GE(r.ratio, 4.5) << "\"x22\" of a best seller: " << describe(r);
    const QRectF blankCard = card.translated(areaOf(blank).topLeft() - areaOf(top).topLeft());
    const QRect caption = QRectF(blankCard.left() + 4, blankCard.bottom() - blankCard.height() * 0.45 + 3,
                                 blankCard.width() - 8, blankCard.height() * 0.45 - 10)
                              .toRect();
    r = readingOf(shot, caption);
    EXPECT_LT(r.ratio, 1.02) << "an empty caption shows something through it: " << describe(r);
}

TEST_F(PaintedContrast, TheSalesCardsLabelReadsOnItsGradient) {
    // A returning consultant without a session: the card shows its failure,
    // and its label stays where she reads it.
    AppContext::instance().preferences().setString(QStringLiteral("home_selected"), QStringLiteral("modern"));
    AppContext::instance().preferences().setBool(QStringLiteral("tutorial_completed"), true);
    auto* home = new HomeScreen;
    layout->addWidget(home);
    const QImage shot = picture();
    const QWidget* card = home->totalVentasCard();
    const QRect area = areaOf(card);
    const QString label = QStringLiteral("Ventas totales");
    const int width = QFontMetrics(Theme::font(10.5, QFont::DemiBold)).horizontalAdvance(label);
    // Where the card paints it: 20 from the card's left, 18 from its top.
    const QRect text(area.left() + home::CardButton::kShadow + 20, area.top() + home::CardButton::kShadow - 2 + 18,
                     width, 24);
    const Reading r = readingOf(shot, text);
    EXPECT_GE(r.ratio, 4.5) << "\"Ventas totales\": " << describe(r);
}

TEST_F(PaintedContrast, ATasksDetailsAndALineWithoutAProductRead) {
    // A follow-up task of a client's detail: its date, type and category
    // under the title, with no description or result under them.
    auto* tareas = new QListView;
    ClienteDetailParts::setUpCardList(tareas);
    auto* tareasModel = new TareasModel([](const Tarea& t) { return t.nombre; }, tareas);
    Tarea t;
    t.id = 1;
    t.nombre = QStringLiteral("Llamar");
    t.fecha = QDateTime(QDate(2024, 5, 14), QTime(10, 0));
    t.tipo = QStringLiteral("llamada");
    t.estado = QStringLiteral("agendar");
    t.categoria = QStringLiteral("citafacial");
    tareasModel->setRecords({t});
    tareas->setItemDelegate(new TareaCardDelegate(tareas));
    tareas->setModel(tareasModel);
    tareas->setFixedHeight(130);
    layout->addWidget(tareas);

    // A receipt's line whose product has no name.
    auto* lineas = new QListView;
    auto* lineasModel = new FacturaItemsModel(lineas);
    ItemFactura item;
    item.id = 1;
    item.cantidad = 1;
    item.precio = 10000;
    item.subtotal = 10000;
    lineasModel->setItems({item}, false);
    lineas->setItemDelegate(new FacturaItemDelegate(lineas));
    lineas->setModel(lineasModel);
    lineas->setFixedHeight(160);
    layout->addWidget(lineas);
    layout->addStretch(1);
    const QImage shot = picture();

    const QRect tareaRow =
        tareas->visualRect(tareasModel->index(0)).translated(tareas->viewport()->mapTo(window.get(), QPoint()));
    QImage scratch(tareaRow.size(), QImage::Format_RGB32);
    QPainter scratchPainter(&scratch);
    const QRect inner = ClienteDetailParts::paintCard(
        &scratchPainter, QRect(QPoint(), tareaRow.size()).adjusted(0, 0, 0, -ClienteDetailParts::kCardGap), {});
    scratchPainter.end();
    // Under the title's line (as high as its pill), down to the card's padding.
    const QRect details(tareaRow.topLeft() + inner.topLeft() + QPoint(0, ClienteDetailParts::kPillHeight + 2),
                        QSize(inner.width(), inner.height() - ClienteDetailParts::kPillHeight - 2));
    Reading r = readingOf(shot, details);
    EXPECT_GE(r.ratio, 4.5) << "a task's date, type and category: " << describe(r);

    const QRect lineaRow =
        lineas->visualRect(lineasModel->index(0)).translated(lineas->viewport()->mapTo(window.get(), QPoint()));
    // The name's line at the card's top: the delegate's margin and padding in.
    const QString nombre = QStringLiteral("Producto no especificado");
    const QRect name(lineaRow.left() + 12 + 16, lineaRow.top() + 6 + 16,
                     QFontMetrics(Theme::font(11, QFont::Bold)).horizontalAdvance(nombre), 24);
    r = readingOf(shot, name);
    EXPECT_GE(r.ratio, 4.5) << "\"" << nombre.toStdString() << "\": " << describe(r);
}

TEST_F(PaintedContrast, SearchMarksAndChevronsStandOut) {
    // The clients' search field, on white and on the light pink page, and an
    // agenda card's chevron: an icon she needs stands out at 3:1.
    auto* pink = new QWidget;
    Theme::setSurface(pink, "pinkPage");
    auto* pinkLayout = new QVBoxLayout(pink);
    QAction* spinner = nullptr;
    QLineEdit* onWhite = clienteSearchField(QStringLiteral("a"), QStringLiteral("Buscar clientes..."), spinner);
    QLineEdit* onPink = clienteSearchField(QStringLiteral("b"), QStringLiteral("Buscar clientes..."), spinner);
    layout->addWidget(onWhite);
    pinkLayout->addWidget(onPink);
    layout->addWidget(pink);
    auto* agendaModel = new AgendaListModel(window.get());
    auto* agenda = new AgendaListView(agendaModel);
    AgendaRow row;
    row.title = QStringLiteral("Ana");
    row.arrow = true;
    row.key = QStringLiteral("a");
    agenda->showRows({row}, false);
    agenda->setFixedHeight(120);
    layout->addWidget(agenda);
    layout->addStretch(1);
    window->setFocus();
    const QImage shot = picture();

    for (QLineEdit* field : {onWhite, onPink}) {
        // The leading icon, clear of the hint after it.
        const QRect box = areaOf(field);
        const QRect mark(box.left() + 4, box.center().y() - 10, 22, 20);
        const Reading r = readingOf(shot, mark);
        EXPECT_GE(r.ratio, 3.0) << "search mark" << (field == onPink ? " on light pink" : "") << ": " << describe(r);
    }
    const QRect card =
        agenda->visualRect(agendaModel->index(0)).translated(agenda->viewport()->mapTo(window.get(), QPoint()));
    // The chevron at the card's end, inside its margin and padding.
    const QRect chevron(card.right() - 12 - 14 - 24, card.center().y() - 12, 28, 24);
    const Reading r = readingOf(shot, chevron);
    EXPECT_GE(r.ratio, 3.0) << "an agenda card's chevron: " << describe(r);
}

TEST_F(PaintedContrast, CheckBoxesShowTheirTickAndLookDisabledWhenDisabled) {
    // Checked and not, enabled and disabled, on the white page.
    QCheckBox* boxes[2][2];
    for (int disabled = 0; disabled < 2; ++disabled)
        for (int checked = 0; checked < 2; ++checked) {
            auto* box = new QCheckBox(QStringLiteral("Sin descuento"));
            box->setChecked(checked);
            box->setEnabled(!disabled);
            layout->addWidget(box);
            boxes[disabled][checked] = box;
        }
    layout->addStretch(1);
    window->setFocus();
    const QImage shot = picture();
    const auto indicator = [&](QCheckBox* box) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect r = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        return r.translated(box->mapTo(window.get(), QPoint()));
    };
    const QRect on = indicator(boxes[0][1]);
    // Inside the frame: the fill, and the tick on it.
    const Reading tick = readingOf(shot, on.adjusted(3, 3, -3, -3));
    EXPECT_GE(tick.ratio, 3.0) << "the tick on its fill: " << describe(tick);
    EXPECT_GE(contrast(tick.ground, Qt::white), 3.0) << "the checked fill on white: " << describe(tick);
    const Reading frame = readingOf(shot, indicator(boxes[0][0]).adjusted(-2, -2, 2, 2));
    EXPECT_GE(frame.ratio, 3.0) << "an unchecked box's frame: " << describe(frame);
    // Disabled, both states look apart from the enabled ones.
    for (int checked = 0; checked < 2; ++checked) {
        const QImage enabled = shot.copy(indicator(boxes[0][checked]));
        const QImage disabled = shot.copy(indicator(boxes[1][checked]));
        EXPECT_NE(enabled, disabled) << (checked ? "checked" : "unchecked") << " box looks the same disabled";
    }
}

TEST_F(PaintedContrast, SwitchesAndFieldsLookDisabledWhenDisabled) {
    // On and off, enabled and disabled, on the white page; a field with
    // text, enabled and disabled.
    ToggleSwitch* switches[2][2];
    for (int disabled = 0; disabled < 2; ++disabled)
        for (int on = 0; on < 2; ++on) {
            auto* s = new ToggleSwitch;
            s->setChecked(on);
            s->setEnabled(!disabled);
            layout->addWidget(s);
            switches[disabled][on] = s;
        }
    QLineEdit* fields[2];
    for (int disabled = 0; disabled < 2; ++disabled) {
        fields[disabled] = new QLineEdit(QStringLiteral("$20.000"));
        fields[disabled]->setEnabled(!disabled);
        layout->addWidget(fields[disabled]);
    }
    layout->addStretch(1);
    window->setFocus();
    const QImage shot = picture();

    // The track of an on switch, left of its knob.
    const QRect box = areaOf(switches[0][1]);
    const Reading on = readingOf(shot, QRect(box.left() + 6, box.top() + 8, 12, box.height() - 16));
    EXPECT_GE(contrast(on.ground, Qt::white), 3.0) << "an on switch on white: " << describe(on);
    for (int state = 0; state < 2; ++state)
        EXPECT_NE(shot.copy(areaOf(switches[0][state])), shot.copy(areaOf(switches[1][state])))
            << (state ? "on" : "off") << " switch looks the same disabled";
    const QRect field = areaOf(fields[0], 3);
    const QRect locked = areaOf(fields[1], 3);
    EXPECT_NE(readingOf(shot, field).ground, readingOf(shot, locked).ground) << "a field looks the same disabled";
    // What a locked field holds still reads.
    const Reading held = readingOf(shot, locked);
    EXPECT_GE(held.ratio, 4.5) << "a disabled field's text: " << describe(held);
}

TEST_F(PaintedContrast, ALockedDateRowReadsAsLocked) {
    // The instalment's "Fecha" row, open and locked: locked, its date goes
    // the locked fields' grey and still reads.
    AbonoFechaTile* tiles[2];
    for (int locked = 0; locked < 2; ++locked) {
        tiles[locked] = new AbonoFechaTile;
        tiles[locked]->setFecha(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
        tiles[locked]->setEnabled(!locked);
        layout->addWidget(tiles[locked]);
    }
    layout->addStretch(1);
    window->setFocus();
    const QImage shot = picture();
    Reading fecha[2];
    for (int locked = 0; locked < 2; ++locked) {
        auto* texto = tiles[locked]->findChild<QLabel*>(QStringLiteral("abonoFechaTexto"));
        ASSERT_NE(texto, nullptr);
        fecha[locked] = readingOf(shot, areaOf(texto));
    }
    EXPECT_GT(fecha[1].ink.lightness(), fecha[0].ink.lightness() + 40)
        << "open: " << describe(fecha[0]) << "; locked: " << describe(fecha[1]);
    EXPECT_GE(fecha[1].ratio, 4.5) << "a locked date: " << describe(fecha[1]);
}

TEST_F(PaintedContrast, MarksSheNeedsStandOutAsPainted) {
    // The "%" after the margin, which she cannot edit: Qt paints a disabled
    // field's icons in their disabled mode.
    CostoLoteForm* costos = new CostoLoteForm(
        QStringLiteral("CO"), [] { return 10000.0; }, false, QString());
    costos->registrarBox()->setChecked(true);
    layout->addWidget(costos);
    // The profile's way to the business card (its page shows only with a
    // profile loaded: the button is read on its own), and the home's search
    // card.
    ProfileScreen perfil;
    auto* qr = perfil.findChild<QWidget*>(QStringLiteral("tarjetaButton"));
    ASSERT_NE(qr, nullptr);
    layout->addWidget(qr, 0, Qt::AlignLeft);
    AppContext::instance().preferences().setString(QStringLiteral("home_selected"), QStringLiteral("modern"));
    AppContext::instance().preferences().setBool(QStringLiteral("tutorial_completed"), true);
    auto* home = new HomeScreen;
    layout->addWidget(home, 1);
    const QImage shot = picture();

    QLineEdit* margen = costos->margenField()->edit();
    ASSERT_FALSE(margen->isEnabled());
    const QRect field = areaOf(margen);
    const Reading percent = readingOf(shot, QRect(field.right() - 30, field.top() + 4, 26, field.height() - 8));
    EXPECT_GE(percent.ratio, 3.0) << "\"%\" of the margin: " << describe(percent);

    ASSERT_TRUE(qr->isVisible());
    const Reading tarjeta = readingOf(shot, areaOf(qr, 4));
    EXPECT_GE(tarjeta.ratio, 3.0) << "the business card's button: " << describe(tarjeta);

    const QWidget* search = home->searchCard();
    ASSERT_TRUE(search->isVisible());
    const QRect card = areaOf(search).adjusted(home::CardButton::kShadow, home::CardButton::kShadow - 2,
                                               -home::CardButton::kShadow, -home::CardButton::kShadow - 2);
    // Where the card paints it: 14 into its box, which is 14 into the card.
    const QRect mark(card.left() + 28, card.top() + 14 + 21 - 11, 22, 22);
    const Reading lupa = readingOf(shot, mark);
    EXPECT_GE(lupa.ratio, 3.0) << "the search card's magnifier: " << describe(lupa);
}
