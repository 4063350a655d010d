/*
 * Keeps amount and percentage inputs read and checked while their text changes. Each watcher hooks
 * the line edit's textChanged, hands the text to Money, shows the resulting error on the field and
 * passes the value on. The amount watcher also rewrites accepted text in grouped form, and two
 * helpers carry the caret across that rewrite by counting digits instead of characters.
 */
#include "widgets/money_field.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include "utils/money.h"
#include "utils/pais.h"
#include "widgets/form_field.h"

namespace MoneyField {

namespace {

int digitosAntes(const QString& text, int pos) {
    int n = 0;
    for (int i = 0; i < pos && i < text.size(); ++i)
        if (text[i].isDigit()) ++n;
    return n;
}

// For "$1,234" and 2 digits the answer is 4, just after the '2'. Asking for more digits than the
// text has gives its end.
int posicionTrasDigitos(const QString& text, int digitos) {
    if (digitos <= 0) {
        // Before the first digit, after the symbol.
        for (int i = 0; i < text.size(); ++i)
            if (text[i].isDigit()) return i;
        return int(text.size());
    }
    for (int i = 0; i < text.size(); ++i)
        if (text[i].isDigit() && --digitos == 0) return i + 1;
    return int(text.size());
}

}  // namespace

void vigilar(FormField* field, std::function<QString()> paisCodigo, int maxDecimales,
             std::function<void(std::optional<double>)> alCambiar) {
    QLineEdit* edit = field->edit();
    if (!edit) return;
    // textChanged: a text set by the program is read and said the same way.
    QObject::connect(edit, &QLineEdit::textChanged, field, [=](const QString& text) {
        const Pais& pais = Pais::de(paisCodigo ? paisCodigo() : QString());
        const Money::Lectura lectura = Money::leer(text, pais, maxDecimales);
        field->setError(lectura.error);
        if (lectura.error.isEmpty()) {
            const QString grouped = Money::agrupar(text, pais, maxDecimales);
            if (!grouped.isEmpty() && grouped != text) {
                const int digitos = digitosAntes(text, edit->cursorPosition());
                // Without the block, setText would emit textChanged and re-enter this lambda. The
                // digits are counted beforehand because setText moves the caret to the end.
                const QSignalBlocker block(edit);
                edit->setText(grouped);
                edit->setCursorPosition(posicionTrasDigitos(grouped, digitos));
            }
        }
        // Reached for refused text as well; the error itself is not passed on.
        if (alCambiar) alCambiar(lectura.valor);
    });
}

void vigilarPorcentaje(FormField* field, std::function<void(std::optional<double>)> alCambiar) {
    QLineEdit* edit = field->edit();
    if (!edit) return;
    QObject::connect(edit, &QLineEdit::textChanged, field, [=](const QString& text) {
        const Money::Lectura lectura = Money::leerPorcentaje(text);
        field->setError(lectura.error);
        if (alCambiar) alCambiar(lectura.valor);
    });
}

}  // namespace MoneyField
