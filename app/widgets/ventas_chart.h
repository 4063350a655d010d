#pragma once

#include <QWidget>

#include "models/json_read.h"

// The month list as a grouped bar chart: per month what was sold, what was
// paid and what is still owed, newest month first. A pure view of the list
// it is given; only its horizontal scroll position survives a new list.
class VentasChart : public QWidget {
    Q_OBJECT
public:
    explicit VentasChart(models::Json ventas = models::Json::array(), bool fullscreen = false,
                         QWidget* parent = nullptr);

    // Draws the new list, keeping the scroll position.
    void setVentas(models::Json ventas);
    const models::Json& ventas() const { return m_ventas; }
    bool fullscreen() const { return m_fullscreen; }

private:
    models::Json m_ventas;
    bool m_fullscreen = false;
};
