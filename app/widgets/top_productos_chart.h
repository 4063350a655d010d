#pragma once

#include <QCoroTask>
#include <QWidget>

#include "models/json_read.h"

// The classic home's table of the ten best sellers over the month list, with
// a button to the whole product history.
class TopProductosChart : public QWidget {
    Q_OBJECT
public:
    explicit TopProductosChart(models::Json ventas = models::Json::array(), QWidget* parent = nullptr);

    // Starts a fresh ranking of the new list; the rows shown stay until it arrives.
    void setVentas(models::Json ventas);
    const models::Json& ventas() const { return m_ventas; }

private:
    models::Json m_ventas;
};
