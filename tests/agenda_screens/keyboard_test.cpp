// The task list with the keyboard alone: the arrows stop on cards only (not
// on the day headings) and Enter opens the card under the cursor.
#include <QLineEdit>
#include <QTest>

#include "agenda_test_support.h"
#include "screens/tasks/tareas_screen.h"

namespace agendatest {
namespace {

class AgendaKeyboardTest : public AgendaTest {};

TEST_F(AgendaKeyboardTest, ArrowsWalkTheCardsAndEnterOpensOne) {
    Account ana = signIn();
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva"}, {"apellidos", "Ríos"}}});
    dev().seed({{"tareas", json::array({tarea(ids[0], ana, "2025-03-01T15:00:00.000Z", "pendiente", "Primera"),
                                        tarea(ids[0], ana, "2025-03-02T15:00:00.000Z", "pendiente", "Segunda")})}});
    QApplication::setActiveWindow(window.get());
    auto* s = open(new TareasScreen);
    ASSERT_TRUE(waitFor([s] { return !s->isLoading() && !s->isLoadingMore() && s->visibles().size() == 2u; }));
    EXPECT_EQ(window->focusWidget(), static_cast<QWidget*>(s->searchField()));  // the first field

    AgendaListView* list = s->list();
    list->setFocus(Qt::TabFocusReason);
    // Heading, card, heading, card: focus lands on the first card and Down
    // passes over the second heading.
    std::vector<int> stops;
    for (int i = 0; i < 3; ++i) {
        const AgendaRow* row = s->model()->rowAt(list->currentIndex().row());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, AgendaRow::Kind::Card);
        if (stops.empty() || stops.back() != list->currentIndex().row()) stops.push_back(list->currentIndex().row());
        QTest::keyClick(list, Qt::Key_Down);
    }
    EXPECT_EQ(stops, (std::vector<int>{1, 3}));

    QTest::keyClick(list, Qt::Key_Up);
    const int depth = nav->depth();
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav->depth() == depth + 1; }));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav->currentScreen(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return nav->depth() == depth && nav->currentScreen() == s; }));
}

}  // namespace
}  // namespace agendatest
