#include "widgets/top_productos_chart.h"

TopProductosChart::TopProductosChart(models::Json ventas, QWidget* parent) : QWidget(parent), m_ventas(std::move(ventas)) {
    setObjectName(QStringLiteral("TopProductosChart"));
}

void TopProductosChart::setVentas(models::Json ventas) { m_ventas = std::move(ventas); }
