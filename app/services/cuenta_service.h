#pragma once

#include <QCoroTask>
#include <QString>
#include <vector>

#include "models/cuenta.h"

// The consultant's collection bank accounts. Every failure, its own
// included, reaches the caller as ServiceException("Error de conexión: " +
// the inner failure's text form).
class CuentaService {
public:
    CuentaService() = default;

    QCoro::Task<std::vector<Cuenta>> getCuentas(QString token, qint64 consultoraId);
    QCoro::Task<Cuenta> crearCuenta(QString token, Cuenta cuenta);
    QCoro::Task<Cuenta> actualizarCuenta(QString token, qint64 id, Cuenta cuenta);
    QCoro::Task<bool> eliminarCuenta(QString token, qint64 id);
};
