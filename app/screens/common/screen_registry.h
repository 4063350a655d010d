#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

// The feature screens that the shell opens by name ("FacturasScreen", ...),
// each created with no arguments. A feature registers its factory; until it
// does, a placeholder with the screen's title stands in.
//
// Every named screen has one row in `screens()` (screen_registry.cpp): its
// title, and for a drawer entry its icon and group. The drawer draws its
// entries from that table in its order, so adding an entry is one row there
// plus the screen's own registration:
//
//   [[maybe_unused]] const bool kFooScreenRegistered =
//       ScreenRegistry::registerScreen(QStringLiteral("FooScreen"), [] { return new FooScreen; });
namespace ScreenRegistry {

using Factory = std::function<QWidget*()>;

// Drawer groups, drawn top to bottom with a divider between two groups.
enum class DrawerGroup { None, Work, People, Settings };

struct Screen {
    QString className;
    QString title;  // the drawer's label, and the placeholder's title
    QString icon;   // Theme icon name, for a drawer entry
    DrawerGroup drawer = DrawerGroup::None;
    QString route;  // the navigator's route name when it is not the class name
};

const QList<Screen>& screens();
QList<Screen> drawerEntries();
QString routeOf(const QString& className);

// Returns true so a screen's file registers with one constant.
bool registerScreen(const QString& className, Factory factory);
QWidget* create(const QString& className);
bool has(const QString& className);
QString titleOf(const QString& className);

}  // namespace ScreenRegistry
