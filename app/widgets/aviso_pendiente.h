#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

// A warning strip with its text and a "Reintentar" button, for work left
// half-done that she can finish from here.
QWidget* avisoPendiente(const QString& texto, QObject* receptor, std::function<void()> reintentar);

// The strip for every receipt change left half-done, shown while any is
// owed. Its "Reintentar" finishes them (saying so when some remain) and
// then calls `despues`, which reloads what `pantalla` shows.
QWidget* avisoRecibosPendientes(QWidget* pantalla, std::function<void()> despues);
