/*
 * Tests the guided tour's overlay on two levels. The sums that place the bubble and its arrow come
 * first, as static functions over plain numbers, without a window. The widget is then laid over a
 * window with one target, and clicks or setInitialStep move it between steps. The fixture's
 * callbacks record what it reports, completions in a counter and step changes in a list, for the
 * tests to compare with what is on show.
 */
#include <QLabel>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "support/test_env.h"
#include "widgets/tutorial_overlay.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

namespace {

TEST(TutorialPlacement, BubbleGoesBelowAboveOrCentredAndStaysInside) {
    struct Case {
        const char* name;
        QRectF target;
        QSizeF area;
        QPointF expected;
    };
    // The expected points fit a bubble 240 by 90, a gap of 16 and a margin of 8. Below: centre 250
    // less 120 is 130, bottom 140 plus 16 is 156. Centred: (600 - 90) / 2 is 255. Far right: 800 -
    // 240 - 8 is 552. In the narrow area that same right limit is 200 - 248 = -48 and beats the
    // left margin of 8.
    const std::vector<Case> cases = {
        {"below", QRectF(200, 100, 100, 40), QSizeF(800, 600), QPointF(130, 156)},
        // bottom + 106 reaches H, top above 106: above, at top - 106
        {"above", QRectF(200, 450, 100, 60), QSizeF(800, 600), QPointF(130, 344)},
        {"neither fits: centred", QRectF(200, 50, 100, 500), QSizeF(800, 600), QPointF(130, 255)},
        {"far left", QRectF(0, 100, 40, 40), QSizeF(800, 600), QPointF(8, 156)},
        {"far right", QRectF(780, 100, 20, 40), QSizeF(800, 600), QPointF(552, 156)},
        {"narrow area: right limit wins", QRectF(10, 10, 20, 20), QSizeF(200, 600), QPointF(-48, 46)},
        {"target above the area", QRectF(10, -50, 40, 40), QSizeF(800, 600), QPointF(8, 6)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TutorialOverlay::bubblePosition(c.target, c.area), c.expected) << c.name;
    }
    // The target's centre less the bubble's left edge, kept between 16 and 224: 100 - 8 is 92, 0 -
    // 8 rises to 16 and 500 - 8 drops to 224.
    EXPECT_EQ(TutorialOverlay::arrowX(0, 8), 16);
    EXPECT_EQ(TutorialOverlay::arrowX(500, 8), 224);
    EXPECT_EQ(TutorialOverlay::arrowX(100, 8), 92);
}

class TutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        window = makeWindow(800, 600);
        target = new QWidget(window.get());
        target->setGeometry(100, 100, 80, 40);
        target->show();
    }
    // initial counts from 0, and the steps share one target, so moving between them leaves the
    // hole where it is.
    TutorialOverlay* overlay(int steps, int initial) {
        QList<TutorialStep> list;
        for (int i = 0; i < steps; ++i) list.append(TutorialStep{QStringLiteral("Paso %1").arg(i + 1), target});
        auto* o = new TutorialOverlay(
            list, [this] { ++completed; }, initial, [this](int step) { changes.push_back(step); }, window.get());
        o->setGeometry(window->rect());
        o->show();
        return o;
    }
    // isVisible() is false for a child of a window not shown; this asks whether the widget would
    // show along with its parent.
    bool shown(QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

    std::unique_ptr<QWidget> window;
    QWidget* target = nullptr;
    int completed = 0;
    std::vector<int> changes;
};

TEST_F(TutorialTest, ButtonsOfTheFirstMiddleLastAndOnlyStep) {
    auto* one = overlay(1, 0);
    EXPECT_EQ(one->mainButton()->text(), QStringLiteral("Finalizar"));
    EXPECT_FALSE(shown(one->previousButton()));
    EXPECT_FALSE(shown(one->skipButton()));
    delete one;

    auto* tour = overlay(3, 0);
    EXPECT_EQ(tour->mainButton()->text(), QStringLiteral("Siguiente"));
    EXPECT_FALSE(shown(tour->previousButton()));
    QTest::mouseClick(tour->mainButton(), Qt::LeftButton);
    EXPECT_TRUE(shown(tour->previousButton()));
    EXPECT_TRUE(shown(tour->skipButton()));
    QTest::mouseClick(tour->mainButton(), Qt::LeftButton);
    EXPECT_EQ(tour->mainButton()->text(), QStringLiteral("Finalizar"));
    EXPECT_TRUE(shown(tour->previousButton()));
    EXPECT_FALSE(shown(tour->skipButton()));
    QTest::mouseClick(tour->previousButton(), Qt::LeftButton);
    // Next, next, previous: from 0 to 1, 2 and back to 1. Finalizar comes into view but is not
    // pressed, so nothing completes.
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(completed, 0);
}

TEST_F(TutorialTest, HoleFollowsTheTargetAndArrowOnlyOnSixthAndSeventhSteps) {
    auto* tour = overlay(7, 0);
    ASSERT_TRUE(tour->targetRect().has_value());
    EXPECT_EQ(*tour->targetRect(), QRectF(100, 100, 80, 40));
    // Target centre 140 less 120 gives 20, and its bottom at 140 plus the gap of 16 gives 156.
    EXPECT_EQ(tour->bubble()->pos(), QPoint(20, 156));
    for (int step = 0; step < 7; ++step) {
        tour->setInitialStep(step);
        EXPECT_EQ(tour->showsArrow(), step == 5 || step == 6) << step;
    }
}

// A text that wraps over several lines is shown whole: the bubble is as
// tall as the text needs at its fixed width.
TEST_F(TutorialTest, AWrappedTextFitsTheBubble) {
    QList<TutorialStep> list{
        TutorialStep{QStringLiteral("Busca productos por nombre, categoría o subcategoría"), target}};
    auto* tour = new TutorialOverlay(
        list, [] {}, 0, [](int) {}, window.get());
    tour->setGeometry(window->rect());
    tour->show();
    processEvents();
    auto* text = tour->bubble()->findChild<QLabel*>(QStringLiteral("tutorialText"));
    ASSERT_NE(text, nullptr);
    // A label lower than heightForWidth would cut off the last lines.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
}

TEST_F(TutorialTest, WithoutALaidOutTargetTheWholeAreaIsDimmedAndATapCompletes) {
    // A hidden target gives no rectangle, so the bubble and its buttons stay away and a tap is the
    // way out.
    target->hide();
    auto* tour = overlay(3, 1);
    EXPECT_FALSE(tour->targetRect().has_value());
    EXPECT_FALSE(shown(tour->bubble()));
    QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(400, 500));
    processEvents();
    EXPECT_EQ(completed, 1);
    // Completing also stores the flag, beyond calling the host back.
    EXPECT_EQ(AppContext::instance().preferences().getBool("tutorial_completed"), true);
}

TEST_F(TutorialTest, HostRebuildKeepsOrJumpsAndTapsAnywhereComplete) {
    auto* tour = overlay(4, 2);
    // Giving the current step again keeps it; a different one jumps there.
    tour->setInitialStep(2);
    EXPECT_EQ(tour->currentStep(), 2);
    tour->setInitialStep(0);
    EXPECT_EQ(tour->currentStep(), 0);
    QTest::mouseClick(tour->skipButton(), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(completed, 1);
    // Until the host removes it, the overlay completes again.
    QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(140, 120));  // on the hole
    // (140, 120) is the centre of the target. A second completion is not held back, so a host has
    // to cope with the callback coming twice.
    processEvents();
    EXPECT_EQ(completed, 2);
}

}  // namespace
