#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The feature screens that the shell opens by name ("FacturasScreen", ...),
// each created with no arguments. A feature registers its factory; until it
// does, a placeholder with the screen's title stands in.
namespace ScreenRegistry {

using Factory = std::function<QWidget*()>;

void registerScreen(const QString& className, Factory factory);
QWidget* create(const QString& className);
bool has(const QString& className);
QString titleOf(const QString& className);

}  // namespace ScreenRegistry
