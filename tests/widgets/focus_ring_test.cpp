// The theme's focus ring: every button and chip of every screen and dialog
// (the round "+" buttons, the app bar's, the dialogs', the text and outlined
// looks, the chips) shows it while it holds the keyboard focus, and only
// then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "my_app.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_bar.h"
#include "widgets/controls.h"
#include "widgets/theme.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

namespace {

// Whether the left edge, half-way down, wears the ring's colour.
bool wearsFocusRing(QWidget* button) {
    const QImage image = button->grab().toImage();
    const QColor ring = Theme::focusRing();
    const int y = image.height() / 2;
    // Four columns are tried because a rounded or inset border need not start at the first one,
    // and each channel may be off by up to 29, since an antialiased edge blends the ring with its
    // background.
    for (int x = 0; x < 4; ++x) {
        const QColor c = image.pixelColor(int(x * image.devicePixelRatio()), int(y * image.devicePixelRatio()));
        if (std::abs(c.red() - ring.red()) < 30 && std::abs(c.green() - ring.green()) < 30 &&
            std::abs(c.blue() - ring.blue()) < 30)
            return true;
    }
    return false;
}

TEST(FocusRingTest, RoundAndBarButtonsWearTheRingWhileFocused) {
    testsupport::resetPlatformState();
    // The ring is part of the theme, so the theme is applied before any widget is built or
    // painted.
    MyApp::applyLocaleAndTheme();
    auto window = makeWindow(700, 200);
    auto* row = new QHBoxLayout(window.get());
    auto* bar = new AppBar(QStringLiteral("Inicio"), AppBar::Leading::Menu);
    QToolButton* barAction = bar->addAction(QStringLiteral("checklist"), QStringLiteral("Tareas por gestionar"));
    row->addWidget(bar, 1);
    auto* tile = new QToolButton;  // the stock screens' "+"
    tile->setIcon(Theme::icon(QStringLiteral("add"), Theme::purple(), 30));
    tile->setFixedSize(56, 56);
    Theme::setRole(tile, "tile");
    row->addWidget(tile);
    auto* fab = new QPushButton;  // the lists' "+"
    fab->setProperty("fab", true);
    fab->setFixedSize(56, 56);
    Theme::setVariant(fab, QStringLiteral("filled"));
    // This button has a style sheet of its own on top of the theme's, so it also shows that the
    // ring survives local rules.
    fab->setStyleSheet(QStringLiteral("border-radius: 28px; padding: 0;"));
    row->addWidget(fab);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));  // a question's safe choice
    cancelar->setFixedHeight(48);
    Theme::setVariant(cancelar, QStringLiteral("dialogOutlined"));
    row->addWidget(cancelar);
    auto* textLook = new QPushButton(QStringLiteral("Ver más"));  // a screen's own button
    Theme::setVariant(textLook, QStringLiteral("text"));
    row->addWidget(textLook);
    auto* outlined = new QPushButton(QStringLiteral("Filtrar"));
    Theme::setVariant(outlined, QStringLiteral("outlined"));
    row->addWidget(outlined);
    auto* chip = new ChoiceChip(QStringLiteral("Hoy"));
    row->addWidget(chip);
    // Holds the focus in turn, so that each button is also seen without it.
    auto* elsewhere = new QPushButton(QStringLiteral("Otro"));
    row->addWidget(elsewhere);
    // hasFocus() is true only in the active window, so the window is activated before the loop
    // asks for it.
    QApplication::setActiveWindow(window.get());
    processEvents();

    const std::vector<std::pair<const char*, QWidget*>> buttons = {
        {"menu", bar->leadingButton()}, {"bar action", barAction},   {"tile", tile}, {"fab", fab}, {"dialog", cancelar},
        {"text look", textLook},        {"outlined look", outlined}, {"chip", chip}};
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        // Each button is first seen without the focus: if its own edge were close to the ring's
        // colour, the second check would prove nothing. The Tab reason marks the focus as coming
        // from the keyboard.
        elsewhere->setFocus();
        EXPECT_FALSE(wearsFocusRing(button));
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_TRUE(wearsFocusRing(button));
    }
    // A tool button takes no focus from a click, so a click leaves no ring.
    elsewhere->setFocus();
    QTest::mouseClick(barAction, Qt::LeftButton);
    EXPECT_FALSE(barAction->hasFocus());
}

TEST(FocusRingTest, AFocusedCheckBoxWearsOneMarkByItsLabel) {
    // As a form lays it out: across the whole width.
    testsupport::resetPlatformState();
    MyApp::applyLocaleAndTheme();
    auto window = makeWindow(700, 120);
    auto* column = new QVBoxLayout(window.get());
    auto* box = new QCheckBox(QStringLiteral("Sin descuento"));
    // The layout stretches the box over the window's width, so a mark around the whole widget
    // would run far past its short label.
    column->addWidget(box);
    auto* elsewhere = new QPushButton(QStringLiteral("Otro"));
    column->addWidget(elsewhere);
    QApplication::setActiveWindow(window.get());
    processEvents();

    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        box->setChecked(checked);
        elsewhere->setFocus();
        processEvents();
        // The check state is set before both pictures, so what differs between them comes from the
        // focus.
        const QImage plain = box->grab().toImage();
        box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(box->hasFocus());
        processEvents();
        const QImage focused = box->grab().toImage();
        if (!testsupport::screenshotDir().isEmpty())
            focused.save(testsupport::screenshotPath(QStringLiteral("checkbox_focused_%1.png").arg(checked)));
        ASSERT_EQ(plain.size(), focused.size());
        // Grows to the smallest rectangle around the changed pixels; it starts null, and uniting a
        // null rectangle with a pixel gives that pixel. At least one changed pixel must also be
        // near the ring's colour, so a mere shift in shade is not taken for a mark.
        QRect changed;
        bool ring = false;
        const QColor ink = Theme::focusRing();
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QColor c = focused.pixelColor(x, y);
                if (c == plain.pixelColor(x, y)) continue;
                changed |= QRect(x, y, 1, 1);
                ring = ring || (std::abs(c.red() - ink.red()) < 30 && std::abs(c.green() - ink.green()) < 30 &&
                                std::abs(c.blue() - ink.blue()) < 30);
            }
        EXPECT_TRUE(ring) << "no focus mark";
        // The box and its label, not the row it stands in.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        // The style and the font measure in logical pixels and the pictures in device pixels,
        // hence the ratio. A label starting at 24 and 90 wide, with 12 to spare, allows the mark
        // up to x 126 at ratio 1 and 252 at ratio 2.
        const int labelEnd = int((contents.left() + box->fontMetrics().horizontalAdvance(box->text()) + 12) *
                                 focused.devicePixelRatio());
        EXPECT_LE(changed.right(), labelEnd) << "the mark reaches x " << changed.right() << " of " << plain.width();
        // A frame drawn round the full row would already change column 0.
        EXPECT_GT(changed.left(), 0) << "a frame round the whole row";
    }
}

}  // namespace
