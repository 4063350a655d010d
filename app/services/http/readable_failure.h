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

// A failure text as a person reads it, whichever layers built it: a prefix
// that the next layer repeats ("Error al actualizar Cliente: Error al
// actualizar el cliente: …") stands once, and a status with the server's own
// words after an error's prefix ("…: 401 - Internal Server Error") reads in
// Spanish. readableFailure, userMessage and the snack bar's failures use it.
QString legible(const QString& text);
QString readableFailure(const QString& message, const QString& whenEmpty);

// An answer that arrived but could not be read (not JSON, another shape, a
// value no record accepts): the network worked, the data did not. A
// service's failure built from an inner one is judged by the innermost
// form its text carries.
bool esRespuestaIlegible(const std::exception& e);
bool esRespuestaIlegible(const QString& failureText);
