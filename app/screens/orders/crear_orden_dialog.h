#pragma once

// The create-order dialog, one component for its three hosts: the orders
// list (the dialog owns its inputs and stays open while the order is
// created), and the stock entry and product detail screens (the dialog
// edits the host's number, date and margin texts, closes, and the order is
// created behind a progress layer).

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "services/http/service_result.h"

class QWidget;

namespace crear_orden {

enum class Copia { Lista, Inventario, Producto };

// The creation steps: token, consultant id, consultant record, then the
// order (number trimmed, date at local midnight, margin read as a number or
// left empty). A failure carries its Spanish message.
QCoro::Task<ServiceResultOf<Orden>> crear(QString numero, QString fecha, QString margen);

// The margin text read as the dialog reads it: a decimal number with "." and
// an optional exponent, blanks around ignored; none otherwise.
std::optional<double> leerMargen(const QString& text);

// Orders-list copy: true when an order was created (the host reloads).
QCoro::Task<bool> mostrarDialogoLista(QWidget* context);

// The host's three inputs, edited in place by the dialog.
struct Textos {
    QString numero;
    QString fecha;  // "yyyy-MM-dd"
    QString margen;
};

// Host copies: answers the created order, or none (cancelled or failed; the
// host then clears its number). `textos` holds what the dialog left in the
// host's inputs.
QCoro::Task<std::optional<Orden>> mostrarDialogoHost(QWidget* context, Copia copia, Textos* textos);

// The host's order lists after a new order: same-number orders replaced, the
// new one in, newest date first; the latest are the first three.
void insertarOrden(std::vector<Orden>& todas, std::vector<Orden>& ultimas, const Orden& nueva);
std::vector<Orden> ultimasTres(const std::vector<Orden>& todas);
void ordenarPorFecha(std::vector<Orden>& ordenes);

}  // namespace crear_orden
