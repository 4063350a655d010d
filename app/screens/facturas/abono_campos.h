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

// A money field after a change: the amount written back as money in
// `pais`'s format (a decimal separator just typed kept, so she sees it), an
// amount past the bound grouped alike; a text that does not read (empty, a
// sign, decimals, letters) stays as typed.
QString textoDinero(const QString& text, const QString& pais);
// The value check of a save: "Por favor ingrese el valor" for an empty
// text (or only the symbol), "Por favor ingrese un valor válido" for other
// text, the reader's own reason for a sign, decimals or a figure past the
// bound; else empty.
QString errorValor(const QString& text, const QString& pais);
// The check of an instalment's own value: errorValor's, and "El valor del
// abono debe ser mayor a 0" for $0.
QString errorValorAbono(const QString& text, const QString& pais);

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
