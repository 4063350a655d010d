#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/cliente.h"
#include "services/http/service_result.h"

// What the instalment forms share: the money field, its check, the date as
// shown, the client's name in a notice and the reminder control an
// instalment offers.
namespace AbonoCampos {

// A money field after a change: the cleaned text written back as money in
// `pais`'s format; a text that is no number once cleaned stays as typed.
QString textoDinero(const QString& text, const QString& pais);
// The value check of a save: "Por favor ingrese el valor" for a text that
// is empty or only signs and separators, "Por favor ingrese un valor
// válido" for one that is no whole number once cleaned; else empty.
QString errorValor(const QString& text);
// The check of an instalment's own value: errorValor's, and "El valor del
// abono debe ser mayor a 0" for $0.
QString errorValorAbono(const QString& text);

// Her calendar day as day/month/year without leading zeros (5/3/2025).
QString fechaCorta(const QDateTime& fecha);

// The client's names joined by a blank and trimmed; "Cliente" when empty.
QString nombreCliente(const std::optional<Cliente>& cliente);

bool esPagado(const QString& estado);

// What an instalment offers under its state: nothing once paid, the
// reminder switch while it is not yet due, "Enviar recordatorio" once due.
enum class Recordatorio { Ninguno, Interruptor, Enviar };
// `fecha` is her wall-clock date as stored; `ahora` any instant, taken as
// her local time.
Recordatorio controlRecordatorio(const QString& estado, const QDateTime& fecha, const QDateTime& ahora);

// "WhatsApp" when the notice went by WhatsApp, else "SMS".
QString medioUsado(const ServiceResult& result);

}  // namespace AbonoCampos
