#pragma once

#include <QString>

// What a person may read of a result map's failure text. Such texts are
// built as prefix + failureText(e), so they may carry an inner failure's
// form and, after "ClientException: ", the transport's own (English)
// description: that part becomes the fixed Spanish text userMessage gives.
//   "Error de conexión: ClientException: Connection refused"
//     -> "Error de conexión: No se pudo conectar con el servidor."
QString readableFailure(const QString& message);
