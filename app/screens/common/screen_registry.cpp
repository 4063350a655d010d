/*
 * Keeps two separate sources keyed by class name: a fixed table with titles, icons, drawer groups
 * and routes, and a map of factories filled at run time. Lookups of titles and routes read only
 * the table, while create takes the factory from the map and turns to the table for a
 * placeholder's title. A screen can therefore be in one and not in the other.
 */
#include "screens/common/screen_registry.h"

#include <QHash>

#include "screens/common/placeholder_screen.h"

namespace ScreenRegistry {

namespace {

// A local static exists from the first call on, so registerScreen works even from another file's
// static initializer.
QHash<QString, Factory>& factories() {
    static QHash<QString, Factory> map;
    return map;
}

// The pointer stays valid after return because it points into the constant static list, not into a
// copy. Null means the class is not in the table.
const Screen* find(const QString& className) {
    for (const Screen& screen : screens())
        if (screen.className == className) return &screen;
    return nullptr;
}

}  // namespace

const QList<Screen>& screens() {
    using G = DrawerGroup;
    // The drawer's entries first, in its order.
    static const QList<Screen> list = {
        {QStringLiteral("CustomHome"), QStringLiteral("Home"), QStringLiteral("home"), G::Work,
         QStringLiteral("/home")},
        {QStringLiteral("FacturasScreen"), QStringLiteral("Recibos"), QStringLiteral("receipt_long"), G::Work, {}},
        {QStringLiteral("InventariosScreen"), QStringLiteral("Mi Catálogo"), QStringLiteral("inventory"), G::Work, {}},
        {QStringLiteral("OrdenesScreen"), QStringLiteral("Mis Órdenes"), QStringLiteral("shopping_cart"), G::Work, {}},
        {QStringLiteral("VentasMensualesScreen"),
         QStringLiteral("Mis ventas"),
         QStringLiteral("trending_up"),
         G::Work,
         {}},
        {QStringLiteral("EstadisticasCarteraScreen"),
         QStringLiteral("Cartera"),
         QStringLiteral("pie_chart"),
         G::Work,
         {}},
        {QStringLiteral("EmpresasScreen"), QStringLiteral("Empresas"), QStringLiteral("business"), G::People, {}},
        {QStringLiteral("ClientesScreen"), QStringLiteral("Mis Clientes"), QStringLiteral("groups"), G::People, {}},
        {QStringLiteral("ProspectosScreen"),
         QStringLiteral("Prospectos"),
         QStringLiteral("person_search"),
         G::People,
         {}},
        {QStringLiteral("ProfileScreen"), QStringLiteral("Mi Perfil"), QStringLiteral("person"), G::People, {}},
        {QStringLiteral("ConfigScreen"), QStringLiteral("Configuración"), QStringLiteral("settings"), G::Settings, {}},
        {QStringLiteral("HomeScreen"), QStringLiteral("Inicio"), {}, G::None, {}},
        {QStringLiteral("LoginScreen"), QStringLiteral("Iniciar sesión"), {}, G::None, {}},
        {QStringLiteral("RegisterScreen"), QStringLiteral("Registro"), {}, G::None, {}},
        {QStringLiteral("AbonosScreen"), QStringLiteral("Abonos"), {}, G::None, {}},
        {QStringLiteral("TareasScreen"), QStringLiteral("Tareas"), {}, G::None, {}},
        {QStringLiteral("ProductosScreen"), QStringLiteral("Productos"), {}, G::None, {}},
    };
    return list;
}

// Keeps the table's order, so moving a row there moves the drawer entry. The six rows in group
// None are left out, which leaves eleven.
QList<Screen> drawerEntries() {
    QList<Screen> entries;
    for (const Screen& screen : screens())
        if (screen.drawer != DrawerGroup::None) entries.append(screen);
    return entries;
}

// Only a row with its own route differs from its class name: "CustomHome" gives "/home",
// "FacturasScreen" gives "FacturasScreen". An unlisted name also comes back unchanged.
QString routeOf(const QString& className) {
    const Screen* screen = find(className);
    return screen && !screen->route.isEmpty() ? screen->route : className;
}

// Registering the same name again replaces the earlier factory. The constant true gives a static
// variable something to be initialized with, so the call can run at load time.
bool registerScreen(const QString& className, Factory factory) {
    factories()[className] = std::move(factory);
    return true;
}

// Tells whether a factory was registered, not whether the table lists the screen; "TareasScreen"
// is listed but counts only once registered.
bool has(const QString& className) { return factories().contains(className); }

// An unlisted class shows its own name, so a placeholder's title is not blank.
QString titleOf(const QString& className) {
    const Screen* screen = find(className);
    return screen ? screen->title : className;
}

QWidget* create(const QString& className) {
    // Testing the stored factory as well keeps an empty one from being called; it leads to the
    // placeholder like a missing entry.
    if (auto it = factories().constFind(className); it != factories().constEnd() && *it) {
        QWidget* screen = (*it)();
        // A name the screen gave itself is kept, and a null result is passed on to the caller.
        if (screen && screen->objectName().isEmpty()) screen->setObjectName(className);
        return screen;
    }
    // The sign-in and registration placeholders get no back arrow; every other name does,
    // including unlisted ones.
    const bool root = className == QLatin1String("LoginScreen") || className == QLatin1String("RegisterScreen");
    return new PlaceholderScreen(titleOf(className), className, !root);
}

}  // namespace ScreenRegistry
