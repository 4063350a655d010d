#pragma once

#include <QString>

#include "services/http/service_exception.h"

// What a person may read of a result map's failure text. Such texts are
// built as prefix + failureText(e), so they may carry an inner failure's
// form and, after "ClientException: ", the transport's own (English)
// description: that part becomes the fixed Spanish text userMessage gives.
//   "Error de conexión: ClientException: Connection refused"
//     -> "Error de conexión: No se pudo conectar con el servidor."
// The one mapper of failure texts to the screen; `whenEmpty` stands for a
// map that carries no text.
QString readableFailure(const QString& message);
QString readableFailure(const QString& message, const QString& whenEmpty);
