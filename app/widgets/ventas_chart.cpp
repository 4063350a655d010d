#include "widgets/ventas_chart.h"

VentasChart::VentasChart(models::Json ventas, bool fullscreen, QWidget* parent)
    : QWidget(parent), m_ventas(std::move(ventas)), m_fullscreen(fullscreen) {
    setObjectName(QStringLiteral("VentasChart"));
}

void VentasChart::setVentas(models::Json ventas) { m_ventas = std::move(ventas); }
