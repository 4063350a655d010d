#include "screens/common/screen_registry.h"

#include <QHash>

#include "screens/common/placeholder_screen.h"

namespace ScreenRegistry {

namespace {

QHash<QString, Factory>& factories() {
    static QHash<QString, Factory> map;
    return map;
}

const QHash<QString, QString>& titles() {
    static const QHash<QString, QString> map = {
        {QStringLiteral("HomeScreen"), QStringLiteral("Inicio")},
        {QStringLiteral("LoginScreen"), QStringLiteral("Iniciar sesión")},
        {QStringLiteral("RegisterScreen"), QStringLiteral("Registro")},
        {QStringLiteral("FacturasScreen"), QStringLiteral("Recibos")},
        {QStringLiteral("InventariosScreen"), QStringLiteral("Mi Catálogo")},
        {QStringLiteral("OrdenesScreen"), QStringLiteral("Mis Órdenes")},
        {QStringLiteral("VentasMensualesScreen"), QStringLiteral("Mis ventas")},
        {QStringLiteral("EstadisticasCarteraScreen"), QStringLiteral("Cartera")},
        {QStringLiteral("EmpresasScreen"), QStringLiteral("Empresas")},
        {QStringLiteral("ClientesScreen"), QStringLiteral("Mis Clientes")},
        {QStringLiteral("ProspectosScreen"), QStringLiteral("Prospectos")},
        {QStringLiteral("ProfileScreen"), QStringLiteral("Mi Perfil")},
        {QStringLiteral("AbonosScreen"), QStringLiteral("Abonos")},
        {QStringLiteral("TareasScreen"), QStringLiteral("Tareas")},
        {QStringLiteral("ProductosScreen"), QStringLiteral("Productos")},
    };
    return map;
}

}  // namespace

void registerScreen(const QString& className, Factory factory) { factories()[className] = std::move(factory); }

bool has(const QString& className) { return factories().contains(className); }

QString titleOf(const QString& className) { return titles().value(className, className); }

QWidget* create(const QString& className) {
    if (auto it = factories().constFind(className); it != factories().constEnd() && *it) {
        QWidget* screen = (*it)();
        if (screen && screen->objectName().isEmpty()) screen->setObjectName(className);
        return screen;
    }
    const bool root = className == QLatin1String("LoginScreen") || className == QLatin1String("RegisterScreen");
    return new PlaceholderScreen(titleOf(className), className, !root);
}

}  // namespace ScreenRegistry
