/*
 * Drives an OrdenSearchBox with simulated Qt mouse and key events and checks the rows of its
 * suggestion card, whether the card is open, which signals fire and where the focus lands. The
 * helpers build order lists, read the card's rows as text through its model, and click a row
 * through the list's viewport. Tests on the fixture share one box, already shown in a window,
 * because clicks and focus need a real one. Tests about late data, a surrounding screen or
 * validation build their own boxes.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/form_field.h"
#include "widgets/orden_search_box.h"
#include "stock_test_support.h"

namespace {

// A null entry gives an Orden whose numero is left as constructed, which is how the fixture gets
// an order without a number among the searchable ones.
std::vector<Orden> ordenes(std::initializer_list<const char*> numeros) {
    std::vector<Orden> out;
    for (const char* n : numeros) {
        Orden o;
        if (n) o.numero = QString::fromUtf8(n);
        out.push_back(o);
    }
    return out;
}

QStringList rows(const OrdenSearchBox& box) {
    QStringList out;
    const auto& model = box.suggestions();
    for (int r = 0; r < model.rowCount(); ++r) out << model.data(model.index(r)).toString();
    return out;
}

// The click goes to the viewport because visualRect() answers in viewport coordinates. The list
// must already be showing the row, or the centre of its rectangle means nothing.
void clickRow(OrdenSearchBox& box, int row) {
    QListView* list = box.suggestionList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
}

class OrdenSearchBoxTest : public ::testing::Test {
protected:
    // The two lists differ on purpose in order and content. Blank text must show the second one
    // (9999 first), while typed text searches the first, the only one that holds AB-7.
    OrdenSearchBoxTest() : box(ordenes({"2412", "120", "AB-7", nullptr, "9999"}), ordenes({"9999", "2412", "120"})) {
        box.resize(300, 400);
        box.show();
        box.activateWindow();
        // EXPECT is used because the fatal ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    }
    OrdenSearchBox box;
};

TEST_F(OrdenSearchBoxTest, SuggestionsFollowTheTypedText) {
    struct Case {
        const char* text;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {"12", {"2412", "120", "Crear Orden"}},
        {"  12 ", {"2412", "120", "Crear Orden"}},
        {"ab", {"No hay registros", "Crear Orden"}},  // case-sensitive
        {"AB", {"AB-7", "Crear Orden"}},
        {"   ", {"9999", "2412", "120", "Crear Orden"}},
        {"", {"9999", "2412", "120", "Crear Orden"}},
    };
    // Matching is by substring after trimming: "12" finds both 2412 and 120, and "  12 " gives the
    // same rows. Text of spaces alone counts as blank and brings back the latest orders.
    for (const Case& k : cases) {
        // Going through "x" makes each case a real change of text. Without it the last case would
        // start from rows that already match, left by the blank text before it.
        box.setText(QStringLiteral("x"));
        box.setText(QString::fromUtf8(k.text));
        EXPECT_TRUE(box.suggestionsShown()) << k.text;
        EXPECT_EQ(rows(box), k.shown) << k.text;
    }
    const auto& model = box.suggestions();
    box.setText(QStringLiteral("zz"));
    EXPECT_EQ(model.flags(model.index(0)), Qt::NoItemFlags);  // "No hay registros" cannot be picked
}

TEST_F(OrdenSearchBoxTest, ListsLoadedLaterReachTheCardAtOnce) {
    // The box is built before her orders arrive: it never says she has none.
    OrdenSearchBox fresh({}, {});
    EXPECT_EQ(rows(fresh), (QStringList{"No hay registros", "Crear Orden"}));
    // Both setters are needed here: the blank box reads the latest orders, and the search for "30"
    // below reads the full list. Neither check needs the box to be shown.
    fresh.setOrdenes(ordenes({"3001"}));
    fresh.setUltimasOrdenes(ordenes({"3001"}));
    EXPECT_EQ(rows(fresh), (QStringList{"3001", "Crear Orden"}));
    fresh.setText(QStringLiteral("30"));
    EXPECT_EQ(rows(fresh), (QStringList{"3001", "Crear Orden"}));
}

TEST(OrdenSearchBoxCard, EscAndAPressElsewhereCloseOnlyTheCard) {
    // The screen around the box: Esc there would close it.
    struct Pantalla : QWidget {
        int escapes = 0;
        void keyPressEvent(QKeyEvent* e) override {
            if (e->key() == Qt::Key_Escape) ++escapes;
        }
    } pantalla;
    // The layout gives box and costo to pantalla as their parent, so they are destroyed with it
    // and need no delete.
    auto* layout = new QVBoxLayout(&pantalla);
    auto* box = new OrdenSearchBox(ordenes({"2412"}), ordenes({"2412"}));
    auto* costo = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(costo);
    pantalla.resize(300, 400);
    pantalla.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pantalla));

    QTest::mouseClick(box->edit(), Qt::LeftButton);  // opens the card, focus elsewhere
    ASSERT_TRUE(box->suggestionsShown());
    // The key is sent to the screen itself, not to the box, yet it has to close the card before
    // keyPressEvent can count it.
    QTest::keyClick(&pantalla, Qt::Key_Escape);
    EXPECT_FALSE(box->suggestionsShown());
    EXPECT_EQ(pantalla.escapes, 0);
    QTest::keyClick(&pantalla, Qt::Key_Escape);  // with the card closed, Esc is the screen's again
    EXPECT_EQ(pantalla.escapes, 1);

    QTest::mouseClick(box->edit(), Qt::LeftButton);
    ASSERT_TRUE(box->suggestionsShown());
    // A press without a release is enough: the card must not wait for the whole click.
    QTest::mousePress(costo, Qt::LeftButton);
    EXPECT_FALSE(box->suggestionsShown());

    // Typing opens it; leaving the field by the keyboard closes it, and the
    // cost she then types stays hers.
    pantalla.activateWindow();
    // hasFocus() is true only in the active window, so the focus checks below would fail without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pantalla));
    box->edit()->setFocus();
    QTest::keyClicks(box->edit(), QStringLiteral("24"));
    ASSERT_TRUE(box->suggestionsShown());
    QTest::keyClick(box->edit(), Qt::Key_Tab);
    EXPECT_TRUE(costo->hasFocus());
    EXPECT_FALSE(box->suggestionsShown());
}

TEST_F(OrdenSearchBoxTest, PickingAnOrderHandsItsNumberAndClosesTheCard) {
    // A spy records only what is emitted after it is built, so it comes before the click.
    QSignalSpy picked(&box, &OrdenSearchBox::ordenSeleccionada);
    box.setText(QStringLiteral("12"));
    ASSERT_TRUE(box.suggestionList()->isVisible());
    // The rows for "12" are 2412, 120 and Crear Orden, so row 1 is 120.
    clickRow(box, 1);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].toString(), "120");
    EXPECT_EQ(box.text(), "120");
    EXPECT_FALSE(box.suggestionsShown());
    EXPECT_FALSE(box.suggestionList()->isVisible());
    EXPECT_FALSE(box.edit()->hasFocus());
}

TEST_F(OrdenSearchBoxTest, CrearOrdenClosesTheCardBeforeTellingTheOwner) {
    // Starts as true so that the last check also fails if the signal never arrives.
    bool shownWhenCalled = true;
    // The lambda runs during the emission, so it sees the card as an owner would at that moment,
    // for example one that opens another screen.
    QObject::connect(&box, &OrdenSearchBox::onCrearOrden, [&] { shownWhenCalled = box.suggestionsShown(); });
    QSignalSpy crear(&box, &OrdenSearchBox::onCrearOrden);
    QSignalSpy picked(&box, &OrdenSearchBox::ordenSeleccionada);
    box.setText(QStringLiteral("zz"));
    clickRow(box, 0);  // "No hay registros": nothing happens
    EXPECT_TRUE(box.suggestionsShown());
    clickRow(box, 1);
    EXPECT_EQ(crear.size(), 1);
    EXPECT_EQ(picked.size(), 0);
    EXPECT_FALSE(shownWhenCalled);
}

TEST_F(OrdenSearchBoxTest, FirstTapOpensWithoutFocusAndTheSecondFocuses) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    EXPECT_FALSE(box.suggestionsShown());
    QTest::mouseClick(box.edit(), Qt::LeftButton);
    EXPECT_TRUE(box.suggestionsShown());
    EXPECT_EQ(rows(box), (QStringList{"9999", "2412", "120", "Crear Orden"}));
    EXPECT_FALSE(box.edit()->hasFocus());
    QTest::mouseClick(box.edit(), Qt::LeftButton);
    EXPECT_TRUE(box.edit()->hasFocus());
    box.closeSuggestions();
    EXPECT_FALSE(box.suggestionList()->isVisible());
}

TEST_F(OrdenSearchBoxTest, TheCardShowsEveryRowWhole) {
    // The first tap opens it unpolished; typing refills it.
    QTest::mouseClick(box.edit(), Qt::LeftButton);
    // The empty entry sets no text and checks the card just as the click opened it. The row count
    // then goes 4, 3, 2 and back to 4, so the card has to shrink and grow again.
    for (const char* text : {"", "12", "zz", "   "}) {
        if (*text) box.setText(QString::fromUtf8(text));
        QListView* list = box.suggestionList();
        ASSERT_TRUE(list->isVisible()) << text;
        const int last = list->model()->rowCount() - 1;
        // The last row is the lowest, so it is the first to be cut off when the card is too short.
        const QRect row = list->visualRect(list->model()->index(last, 0));
        EXPECT_TRUE(list->viewport()->rect().contains(row))
            << text << ": row " << row.top() << "-" << row.bottom() << " in " << list->viewport()->height();
    }
}

TEST_F(OrdenSearchBoxTest, TheKeyboardWalksPicksAndClosesTheCard) {
    QSignalSpy picked(&box, &OrdenSearchBox::ordenSeleccionada);
    QSignalSpy crear(&box, &OrdenSearchBox::onCrearOrden);
    box.edit()->setFocus();
    // Down opens the card on the latest orders and walks it.
    QTest::keyClick(box.edit(), Qt::Key_Down);
    ASSERT_TRUE(box.suggestionList()->isVisible());
    QTest::keyClick(box.edit(), Qt::Key_Down);
    QTest::keyClick(box.edit(), Qt::Key_Down);
    QTest::keyClick(box.edit(), Qt::Key_Up);
    // The Down that opened the card also selected row 0. The next two reach row 2 and Up returns
    // to row 1, which is 2412 in the latest orders.
    EXPECT_EQ(box.suggestionList()->currentIndex().row(), 1);
    QTest::keyClick(box.edit(), Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].toString(), "2412");
    EXPECT_FALSE(box.suggestionsShown());

    // "No hay registros" is stepped over; the last row creates; Esc closes.
    box.setText(QStringLiteral("zz"));
    box.edit()->setFocus();
    QTest::keyClick(box.edit(), Qt::Key_Down);
    EXPECT_EQ(box.suggestionList()->currentIndex().row(), 1);
    // Key_Enter is the keypad key, while Key_Return was used above; both must act on the current
    // row.
    QTest::keyClick(box.edit(), Qt::Key_Enter);
    EXPECT_EQ(crear.size(), 1);
    box.setText(QStringLiteral("9"));
    ASSERT_TRUE(box.suggestionsShown());
    QTest::keyClick(box.edit(), Qt::Key_Escape);
    EXPECT_FALSE(box.suggestionsShown());
}

TEST(OrdenSearchBoxValidation, RequiredOnlyWhenAsked) {
    OrdenSearchBox required({}, {}, true);
    EXPECT_FALSE(required.validate());
    EXPECT_EQ(required.field()->errorText(), "La orden es obligatoria");
    // Two spaces count as filled in for validate(), although the search treats such text as blank.
    required.setText(QStringLiteral("  "));
    EXPECT_TRUE(required.validate());

    OrdenSearchBox optional({}, {});
    EXPECT_TRUE(optional.validate());
}

}  // namespace
