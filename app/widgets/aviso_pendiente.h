#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

// A warning strip with its text and a "Reintentar" button, for work left
// half-done that she can finish from here.
QWidget* avisoPendiente(const QString& texto, QObject* receptor, std::function<void()> reintentar);
