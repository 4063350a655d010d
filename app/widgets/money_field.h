#pragma once

#include <QString>
#include <functional>
#include <optional>

class FormField;

// Money and percentage fields as she types in them: read by her country's
// separators, grouped as she types with the caret kept among the same
// digits, and a refused text (a minus sign, a letter, too many decimals)
// left as typed with the reason at the field.
namespace MoneyField {

// `paisCodigo` is asked at each edit (the country may change while a form
// is open); `alCambiar` runs after each edit that reads, with the amount.
void vigilar(FormField* field, std::function<QString()> paisCodigo, int maxDecimales = 2,
             std::function<void(std::optional<double>)> alCambiar = {});

// The same for a percentage: checked at each edit, never regrouped.
void vigilarPorcentaje(FormField* field, std::function<void(std::optional<double>)> alCambiar = {});

}  // namespace MoneyField
