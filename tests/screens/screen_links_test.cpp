// Links between areas: an area whose screen is not built yet opens a
// placeholder named after it; once the screen's file fills the link, the
// real screen opens with the caller's values.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "screens/common/placeholder_screen.h"
#include "screens/common/screen_links.h"

TEST(ScreenLinksTest, PlaceholderUntilFilledThenTheFactoryWithItsValues) {
    ScreenLink<Cliente, int> link(QStringLiteral("ViewClientScreen"));
    std::unique_ptr<QWidget> placeholder(link.create(Cliente{}, 0));
    ASSERT_NE(qobject_cast<PlaceholderScreen*>(placeholder.get()), nullptr);
    EXPECT_EQ(placeholder->objectName(), QStringLiteral("ViewClientScreen"));

    int seenTab = -1;
    link.set([&](Cliente, int tab) {
        seenTab = tab;
        return new QLabel;
    });
    std::unique_ptr<QWidget> screen(link.create(Cliente{}, 2));
    EXPECT_NE(qobject_cast<QLabel*>(screen.get()), nullptr);
    EXPECT_EQ(seenTab, 2);
    EXPECT_EQ(screen->objectName(), QStringLiteral("ViewClientScreen"));
}
