#pragma once

#include <QWidget>

#include "models/json_read.h"

class VentasChart;

// "Ventas Mensuales": the sales chart filling the window, on a card. Keeps
// the list it was opened with; back closes it.
class FullscreenChartScreen : public QWidget {
    Q_OBJECT
public:
    explicit FullscreenChartScreen(models::Json ventas, QWidget* parent = nullptr);

    VentasChart* chart() const { return m_chart; }

private:
    VentasChart* m_chart = nullptr;
};
