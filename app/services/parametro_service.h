#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "models/parametro.h"

// The start-up banner parameter. Thrown failures (ServiceException and the
// transport/format failures of the request layer, unwrapped).
class ParametroService {
public:
    ParametroService();
    explicit ParametroService(QString baseUrl);

    // GET /parametros?codigo=BANNER&_limit=1, no headers. None when the
    // backend has no such parameter; "Error al obtener el parámetro" on any
    // status other than 200.
    QCoro::Task<std::optional<Parametro>> getParametroByName();

private:
    QString m_baseUrl;
};
