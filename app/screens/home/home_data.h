#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/json_read.h"
#include "services/factura_service.h"

class QWidget;

// What both home designs load and decide the same way.
namespace home {

// The month list: the cache's, or fetched and saved when the cache is empty
// (saving drops the rankings built from older months). Throws what the
// services throw.
// The list is shared with the cache, which keeps it parsed. `soloFiguras`: each
// stored month's figures only (`CacheService::resumenVentas`), for a home
// that shows no more of them.
QCoro::Task<std::shared_ptr<const models::Json>> mesesGuardadosOFrescos(FacturaService facturas, QString token,
                                                                        bool soloFiguras = false);

// True on her first visit: the tour is stored as seen at once, so it is
// offered once even if she leaves it unfinished.
bool primeraVisita();

// A failure that means the backend is down for maintenance ("503" or
// "service unavailable", any case).
bool esMantenimiento(const QString& failure);
// When it is, `screen` (still shown) is replaced by the maintenance page.
void verificarErrorMantenimiento(QWidget* screen, const QString& failure);

// Pushes `screen` on `home`'s navigator (dropped when there is none).
void abrir(QWidget* home, QWidget* screen, const QString& routeName);
// Stores where the receipts are opened from, then, if `home` still stands,
// runs `abrirPantalla`.
QCoro::Task<> abrirConOrigen(QWidget* home, QString origen, std::function<void()> abrirPantalla);

// A record id as the month lists carry it: a number or a numeric text.
std::optional<qint64> idDe(const models::Json& value);

// The title's flag for her country as an "assets/..." path: Colombia's
// home shows none.
QString flagPath(const QString& pais);
// "Valdora", followed by `flag` (a flagPath) when there is one.
QString tituloConBandera(const QString& flag);

}  // namespace home
