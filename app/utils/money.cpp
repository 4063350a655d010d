#include "utils/money.h"
#include "models/monto.h"
#include "utils/pais.h"
#include "utils/utils.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Money {

namespace {

constexpr int kMoneyMaxDecimals = 6;
constexpr std::int64_t kMoneyScale = 1000000;  // 10^kMoneyMaxDecimals

std::int64_t pow10i(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// A double as a whole number of millionths, when it fits.
bool toMillionths(double v, std::int64_t& out) {
    if (!std::isfinite(v)) return false;
    const double scaled = std::round(v * double(kMoneyScale));
    if (std::fabs(scaled) > 9.0e15) return false;  // beyond exact doubles
    out = static_cast<std::int64_t>(scaled);
    return true;
}

// num / den rounded half away from zero; den > 0.
__int128 divideRounded(__int128 num, __int128 den) {
    const bool negative = num < 0;
    const __int128 a = negative ? -num : num;
    __int128 q = a / den;
    if ((a % den) * 2 >= den) ++q;
    return negative ? -q : q;
}

}  // namespace

int decimales(const QString& pais) { return Pais::de(pais.trimmed().toUpper()).decimalesDinero; }

double redondear(double amount, int decimales) {
    if (!std::isfinite(amount)) return amount;
    if (decimales < 0) decimales = 0;
    if (decimales > kMoneyMaxDecimals) decimales = kMoneyMaxDecimals;
    const double scale = std::pow(10.0, decimales);
    const double rounded = redondearEscalado(std::fabs(amount) * scale) / scale;
    return amount < 0 ? -rounded : rounded;
}

double redondearEscalado(double magnitude) {
    // A product of decimal prices sits a few ulps below its half; a value
    // really below the half is far more than that below it.
    return std::round(magnitude + magnitude * 8 * std::numeric_limits<double>::epsilon());
}

double costoConMargen(double precio, double margen, int decimales) {
    if (decimales < 0) decimales = 0;
    if (decimales > kMoneyMaxDecimals) decimales = kMoneyMaxDecimals;
    std::int64_t p = 0;
    std::int64_t m = 0;
    if (!toMillionths(precio, p) || !toMillionths(margen, m)) return redondear(precio * (1 - margen / 100), decimales);
    // precio × (100 − margen) / 100, all in millionths: exact in 128 bits.
    const __int128 num = __int128(p) * (__int128(100) * kMoneyScale - m);
    const __int128 den = __int128(100) * kMoneyScale * kMoneyScale / pow10i(decimales);
    const __int128 units = divideRounded(num, den);
    return double(units) / double(pow10i(decimales));
}

namespace {

const QString kMoneyNegativo = QStringLiteral("El valor no puede ser negativo");
const QString kMoneyInvalido = QStringLiteral("Ingresa un valor válido");

struct MoneyPartes {
    QString entero, decimales;
    bool separador = false;  // a decimal separator was typed
    QString error;
    Lectura::Rechazo rechazo = Lectura::Rechazo::Ninguno;
};

// Digits of a whole part without its leading zeros.
qsizetype cifrasSignificativas(const QString& entero) {
    qsizetype ceros = 0;
    while (ceros < entero.size() && entero[ceros] == u'0') ++ceros;
    return entero.size() - ceros;
}

// The text split at the decimal separator, with every character checked.
MoneyPartes moneyPartes(const QString& text, const Pais& pais, int maxDecimales, bool ambosSeparadores) {
    MoneyPartes p;
    QString t = text.trimmed();
    const QString simbolo = pais.simboloMoneda.trimmed();
    if (!simbolo.isEmpty() && t.startsWith(simbolo)) t = t.mid(simbolo.size());
    // Soles are also written "S/" without the dot.
    else if (simbolo.startsWith(QLatin1String("S/")) && t.startsWith(QLatin1String("S/")))
        t = t.mid(2);
    for (const QChar c : std::as_const(t)) {
        if (c == u'-' || c == u'\u2212') {
            p.error = kMoneyNegativo;
            p.rechazo = Lectura::Rechazo::Negativo;
            return p;
        }
        if (c.isSpace()) continue;
        const bool esDecimal = c == pais.separadorDecimal || (ambosSeparadores && (c == u'.' || c == u','));
        if (c >= u'0' && c <= u'9') {
            (p.separador ? p.decimales : p.entero) += c;
        } else if (esDecimal && !p.separador) {
            p.separador = true;
        } else if (c == pais.separadorMiles && !p.separador && !ambosSeparadores) {
            continue;
        } else {
            p.error = kMoneyInvalido;
            p.rechazo = Lectura::Rechazo::Texto;
            return p;
        }
    }
    if (p.decimales.size() > maxDecimales) {
        p.error = maxDecimales == 0 ? QStringLiteral("Ingresa un valor sin decimales")
                                    : QStringLiteral("Ingresa como máximo %1 decimales").arg(maxDecimales);
        p.rechazo = Lectura::Rechazo::Decimales;
    } else if (cifrasSignificativas(p.entero) > 13) {
        // A whole part of more digits than the bound has is past it, however long.
        p.error = errorMaximo();
        p.rechazo = Lectura::Rechazo::Maximo;
    } else if (p.entero.size() + p.decimales.size() > 15) {
        // Beyond about fifteen digits a double no longer holds the amount exactly.
        p.error = kMoneyInvalido;
        p.rechazo = Lectura::Rechazo::Texto;
    }
    return p;
}

Lectura moneyLectura(const MoneyPartes& p) {
    Lectura l;
    if (!p.error.isEmpty()) {
        l.error = p.error;
        l.rechazo = p.rechazo;
        return l;
    }
    if (p.entero.isEmpty() && p.decimales.isEmpty()) {
        if (p.separador) {
            l.error = kMoneyInvalido;
            l.rechazo = Lectura::Rechazo::Texto;
        }
        return l;
    }
    const QString numero = (p.entero.isEmpty() ? QStringLiteral("0") : p.entero) +
                           (p.decimales.isEmpty() ? QString() : u'.' + p.decimales);
    bool ok = false;
    const double v = numero.toDouble(&ok);
    if (ok && v > double(models::kMontoMaximo)) {
        // No sale comes near it: a slip of the keyboard, refused at the field.
        l.error = errorMaximo();
        l.rechazo = Lectura::Rechazo::Maximo;
    } else if (ok) {
        l.valor = v;
    } else {
        l.error = kMoneyInvalido;
        l.rechazo = Lectura::Rechazo::Texto;
    }
    return l;
}

}  // namespace

QString errorMaximo() { return QStringLiteral("El valor no puede ser mayor a $1.000.000.000.000"); }

Lectura leer(const QString& text, const Pais& pais, int maxDecimales) {
    return moneyLectura(moneyPartes(text, pais, maxDecimales, false));
}

Lectura leerPorcentaje(const QString& text) {
    Pais sinMiles = Pais::colombia();
    sinMiles.simboloMoneda.clear();
    return moneyLectura(moneyPartes(QString(text).remove(u'%'), sinMiles, 2, true));
}

namespace {
QString agruparPartes(const MoneyPartes& p, const Pais& pais) {
    // Leading zeros go ("007" is 7), one stays before a decimal separator.
    QString entero = p.entero;
    while (entero.size() > 1 && entero.startsWith(u'0')) entero.remove(0, 1);
    if (entero.isEmpty()) entero = QStringLiteral("0");
    QString grouped;
    for (int i = 0; i < entero.size(); ++i) {
        if (i > 0 && (entero.size() - i) % 3 == 0) grouped += pais.separadorMiles;
        grouped += entero[i];
    }
    QString out = pais.simboloMoneda + grouped;
    if (p.separador) out += pais.separadorDecimal + p.decimales;
    return out;
}
}  // namespace

QString agrupar(const QString& text, const Pais& pais, int maxDecimales) {
    const MoneyPartes p = moneyPartes(text, pais, maxDecimales, false);
    if (!p.error.isEmpty() || (p.entero.isEmpty() && !p.separador)) return {};
    return agruparPartes(p, pais);
}

QString agruparAunPasado(const QString& text, const Pais& pais, int maxDecimales) {
    const MoneyPartes p = moneyPartes(text, pais, maxDecimales, false);
    if (p.rechazo == Lectura::Rechazo::Maximo) return agruparPartes(p, pais);
    return agrupar(text, pais, maxDecimales);
}

QString paraEditar(double amount, const Pais& pais) {
    const double cents = redondear(amount, 2);
    const bool entero = std::fabs(cents - std::round(cents)) < 1e-9;
    return Utils::formatCurrency(cents, entero ? 0 : 2, pais.codigo);
}

}  // namespace Money
