// The payment plan and the instalment fields, without a screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/json_read.h"
#include "screens/facturas/abono_campos.h"
#include "screens/facturas/abono_plan.h"
#include "support/scoped_time_zone.h"

namespace {

// The parsed result is dereferenced without a test, so a date literal passed here must be one that
// parseIsoDate accepts.
QDateTime planFecha(const char* iso) { return *models::parseIsoDate(QString::fromUtf8(iso)); }

// Builds a pending receipt whose existing instalments are pending too. The plans below show that
// those still reduce what is left to divide: with a total of 100000 and {20000}, a first payment
// of 30000 leaves 50000 for the new rows.
Factura planFactura(qint64 total, const char* fecha, std::vector<qint64> abonos = {}) {
    Factura f;
    f.id = 9;
    f.total = total;
    f.fecha = planFecha(fecha);
    f.estado = QStringLiteral("Pendiente");
    for (qint64 v : abonos) {
        Abono a;
        a.valor = v;
        a.estado = QStringLiteral("Pendiente");
        f.abonos.push_back(a);
    }
    return f;
}

// Prints the digits the date itself holds, with no zone conversion. The hour and minute are kept
// so that a date moved to midnight can be told from one that keeps the receipt's time.
std::string planDia(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString(); }

}  // namespace

// Stored dates carry "Z" but are her wall clock: the digits are the day.
TEST(AbonoPlanFechas, DatesFollowTheReceiptsDigits) {
    // Here i is how many periods lie between the receipt's date and the instalment, so 1 is the
    // first instalment after it.
    struct Caso {
        const char* fecha;
        const char* periodo;
        int i;
        const char* esperada;
    };
    // Monthly dates count from the receipt's own day and are cut to the length of the target
    // month: 31 January gives 28 February for i = 1 but 31 March for i = 2, so a short month does
    // not shorten the ones after it. Monthly results fall at midnight, while the day-based periods
    // keep the time. "quincenal" is 15 days, so 2 of them from 10 March give 9 April. An unknown
    // period returns the date unchanged.
    const Caso casos[] = {
        {"2025-01-31T15:00:00.000Z", "mensual", 1, "2025-02-28 00:00"},
        {"2025-01-31T15:00:00.000Z", "mensual", 2, "2025-03-31 00:00"},
        {"2025-01-31T15:00:00.000Z", "mensual", 3, "2025-04-30 00:00"},
        {"2024-01-31T15:00:00.000Z", "mensual", 1, "2024-02-29 00:00"},
        {"2024-02-29T10:00:00.000Z", "mensual", 12, "2025-02-28 00:00"},
        {"2024-02-29T10:00:00.000Z", "mensual", 48, "2028-02-29 00:00"},
        {"2025-11-30T10:00:00.000Z", "mensual", 3, "2026-02-28 00:00"},
        // Late in her day, which is already the next day in UTC.
        {"2025-01-31T23:30:00.000Z", "mensual", 1, "2025-02-28 00:00"},
        {"2025-01-31T23:30:00.000Z", "diario", 1, "2025-02-01 23:30"},
        {"2025-03-10T08:15:00.000Z", "semanal", 4, "2025-04-07 08:15"},
        {"2025-03-10T08:15:00.000Z", "quincenal", 2, "2025-04-09 08:15"},
        {"2025-03-10T08:15:00.000Z", "otro", 5, "2025-03-10 08:15"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.fecha) + " " + c.periodo + " " + std::to_string(c.i));
        const QDateTime d = AbonoPlan::fechaCuota(planFecha(c.fecha), QString::fromUtf8(c.periodo), c.i);
        EXPECT_EQ(planDia(d), c.esperada);
        // Written back without a zone: the server keeps those digits.
        EXPECT_EQ(d.timeSpec(), Qt::LocalTime);
    }
    // A zone ahead of UTC would expose a conversion: 23:30Z is already 1 February in Tokyo, and a
    // month counted from there would give 1 March instead of 28 February.
    testsupport::ScopedTimeZone tokio("Asia/Tokyo");
    EXPECT_EQ(planDia(AbonoPlan::fechaCuota(planFecha("2025-01-31T23:30:00.000Z"), QStringLiteral("mensual"), 1)),
              "2025-02-28 00:00");
}

// Checks the rows of a generated plan one by one, then that together they add up to the receipt's
// balance.
TEST(AbonoPlanGenerar, RowsValuesAndRemainder) {
    struct Fila {
        qint64 valor;
        const char* fecha;
        const char* estado;
        bool recordatorio;
    };
    // A primero of 0 means there is no first payment, and the plan then starts directly with the
    // instalments.
    struct Caso {
        const char* nombre;
        Factura factura;
        qint64 primero;
        int cuotas;
        const char* periodo;
        std::vector<Fila> filas;
    };
    // The division is whole and the last row takes the remainder: 100000 in 3 gives 33333, 33333
    // and 33334, and 3 in 5 gives four rows of 0 and one of 3. A first payment becomes an extra
    // row, already paid, dated as the receipt and without a reminder. If it covers the balance, as
    // 60000 does after an earlier 40000, no instalments follow. A receipt with nothing left to pay
    // yields no rows.
    const std::vector<Caso> casos = {
        {"mensual desde el 31",
         planFactura(100000, "2025-01-31T10:00:00.000Z"),
         0,
         3,
         "mensual",
         {{33333, "2025-02-28 00:00", "Pendiente", true},
          {33333, "2025-03-31 00:00", "Pendiente", true},
          {33334, "2025-04-30 00:00", "Pendiente", true}}},
        {"primer abono y semanal",
         planFactura(100000, "2025-03-10T09:00:00.000Z", {20000}),
         30000,
         4,
         "semanal",
         {{30000, "2025-03-10 09:00", "Pagado", false},
          {12500, "2025-03-17 09:00", "Pendiente", true},
          {12500, "2025-03-24 09:00", "Pendiente", true},
          {12500, "2025-03-31 09:00", "Pendiente", true},
          {12500, "2025-04-07 09:00", "Pendiente", true}}},
        {"primer abono cubre el saldo",
         planFactura(100000, "2025-03-10T09:00:00.000Z", {40000}),
         60000,
         3,
         "mensual",
         {{60000, "2025-03-10 09:00", "Pagado", false}}},
        {"diario con resto",
         planFactura(1005, "2025-03-10T09:00:00.000Z"),
         0,
         10,
         "diario",
         {{100, "2025-03-11 09:00", "Pendiente", true},
          {100, "2025-03-12 09:00", "Pendiente", true},
          {100, "2025-03-13 09:00", "Pendiente", true},
          {100, "2025-03-14 09:00", "Pendiente", true},
          {100, "2025-03-15 09:00", "Pendiente", true},
          {100, "2025-03-16 09:00", "Pendiente", true},
          {100, "2025-03-17 09:00", "Pendiente", true},
          {100, "2025-03-18 09:00", "Pendiente", true},
          {100, "2025-03-19 09:00", "Pendiente", true},
          {105, "2025-03-20 09:00", "Pendiente", true}}},
        {"mas cuotas que pesos",
         planFactura(3, "2025-03-10T09:00:00.000Z"),
         0,
         5,
         "diario",
         {{0, "2025-03-11 09:00", "Pendiente", true},
          {0, "2025-03-12 09:00", "Pendiente", true},
          {0, "2025-03-13 09:00", "Pendiente", true},
          {0, "2025-03-14 09:00", "Pendiente", true},
          {3, "2025-03-15 09:00", "Pendiente", true}}},
        {"cubierta", planFactura(100000, "2025-03-10T09:00:00.000Z", {60000, 40000}), 0, 3, "mensual", {}},
    };
    // Reminders are requested for each plan, so the false expected on a first payment shows that a
    // paid row ignores the request.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::vector<Abono> plan =
            AbonoPlan::generar(c.factura, c.primero, c.cuotas, QString::fromUtf8(c.periodo), true);
        // This has to stop the test on a mismatch, because the loop below indexes both vectors
        // with the same k.
        ASSERT_EQ(plan.size(), c.filas.size());
        qint64 suma = 0;
        for (size_t k = 0; k < plan.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(plan[k].valor, c.filas[k].valor);
            EXPECT_EQ(planDia(plan[k].fecha), c.filas[k].fecha);
            EXPECT_EQ(plan[k].estado.toStdString(), c.filas[k].estado);
            EXPECT_EQ(plan[k].recordatorio, c.filas[k].recordatorio);
            // Generated rows carry no id, unlike an instalment that has been stored.
            EXPECT_FALSE(plan[k].id.has_value());
            suma += plan[k].valor;
        }
        // For the weekly case, 30000 + 4 × 12500 = 80000, which is 100000 less the 20000 already
        // on the receipt.
        if (!plan.empty()) {
            EXPECT_EQ(suma, AbonoPlan::saldo(c.factura));
        }
    }
}

TEST(AbonoPlanCampos, FieldChecks) {
    struct Cuotas {
        const char* texto;
        const char* error;
    };
    // An empty text has its own message; the others share one. 1000 is the largest count accepted,
    // and 1001 is refused like a word or a negative number.
    for (const Cuotas& c :
         {Cuotas{"", "Por favor ingrese el número de cuotas"}, Cuotas{"0", "Por favor ingrese un número válido"},
          Cuotas{"tres", "Por favor ingrese un número válido"}, Cuotas{"-2", "Por favor ingrese un número válido"},
          Cuotas{"1001", "Por favor ingrese un número válido"}, Cuotas{"36", ""}, Cuotas{"1000", ""}}) {
        EXPECT_EQ(AbonoPlan::errorCuotas(QString::fromUtf8(c.texto)), QString::fromUtf8(c.error)) << c.texto;
    }
    struct Primero {
        const char* texto;
        const char* error;
    };
    // The limit is the receipt's total, 100000. "$." holds no digits and counts as empty, while 0
    // is accepted because a first payment is optional. The point groups thousands in Colombia, so
    // "$100.001" is one peso over and "$100.000" is exactly at the limit.
    for (const Primero& c :
         {Primero{"", "Por favor ingrese el valor"}, Primero{"$.", "Por favor ingrese el valor"}, Primero{"0", ""},
          Primero{"$0", ""}, Primero{"12a", "Por favor ingrese un valor válido"},
          Primero{"$100.001", "El valor no puede ser mayor al total de la factura"}, Primero{"$100.000", ""}}) {
        EXPECT_EQ(AbonoPlan::errorPrimerAbono(QString::fromUtf8(c.texto), 100000, QStringLiteral("CO")),
                  QString::fromUtf8(c.error))
            << c.texto;
    }
    // The balance is checked apart from the total: the amount may equal it but not pass it, and
    // the message quotes the balance in the country's format.
    EXPECT_EQ(AbonoPlan::errorPrimerAbonoSaldo(70001, 70000, QStringLiteral("CO")),
              QStringLiteral("El valor no puede ser mayor al saldo pendiente de abono: $70.000"));
    EXPECT_EQ(AbonoPlan::errorPrimerAbonoSaldo(70000, 70000, QStringLiteral("CO")), QString());
    EXPECT_EQ(AbonoPlan::capitalize(QStringLiteral("quincenal")), QStringLiteral("Quincenal"));
}

// The field's text is regrouped after an edit, so the inputs here include half-grouped texts such
// as a keystroke leaves behind.
TEST(AbonoCamposTest, MoneyFieldAndShortDate) {
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("1500000"), QStringLiteral("CO")), QStringLiteral("$1.500.000"));
    // A 7 typed after "$1.500.000" leaves the old points in the wrong places; the digits are read
    // again as 15000007 and regrouped.
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("$1.500.0007"), QStringLiteral("CO")),
              QStringLiteral("$15.000.007"));
    // In Mexico the comma groups, so "12,5" reads as 125 and not as twelve and a half.
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("12,5"), QStringLiteral("MX")), QStringLiteral("$125"));
    // The point inside the "S/." prefix must not be taken for a decimal separator.
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("S/. 1,200"), QStringLiteral("PE")), QStringLiteral("S/. 1,200"));
    // Emptied, it stays empty: the save asks for the value.
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral(""), QStringLiteral("CO")), QString());
    // A decimal separator just typed is shown; the decimals after it are refused.
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("$1.000,"), QStringLiteral("CO")), QStringLiteral("$1.000,"));
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("$1.000,5"), QStringLiteral("CO")), QStringLiteral("$1.000,5"));
    // A text that cannot be read as money comes back untouched, leaving the mistake visible.
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("$12x"), QStringLiteral("CO")), QStringLiteral("$12x"));
    // Past the bound it is refused, and still grouped as typed.
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("$9.999.999.999.9999"), QStringLiteral("CO")),
              QStringLiteral("$99.999.999.999.999"));
    EXPECT_EQ(AbonoCampos::textoDinero(QStringLiteral("$1,000,000,000,0000"), QStringLiteral("MX")),
              QStringLiteral("$10,000,000,000,000"));
    // Day and month have no leading zeros, and 23:30Z stays on the 5th.
    EXPECT_EQ(AbonoCampos::fechaCorta(planFecha("2025-03-05T23:30:00.000Z")), QStringLiteral("5/3/2025"));
}

// The reminder control compares her stored wall-clock date with her local
// now. At 19:00 in Bogotá (00:00 the next day in UTC) an instalment due at
// 20:00 of her day is not yet due.
TEST(AbonoCamposTest, ReminderControlUsesHerWallClock) {
    using R = AbonoCampos::Recordatorio;
    const QDateTime ahora = QDateTime(QDate(2025, 3, 10), QTime(19, 0), Qt::LocalTime);
    struct Caso {
        const char* estado;
        const char* fecha;
        R esperado;
    };
    // The time counts as well as the day: at 19:00, 18:00 is past and offers sending, while 20:00
    // still shows the switch. A paid instalment gets no control whether its date is past or
    // future, and its state is matched without regard to case.
    const Caso casos[] = {
        {"Pendiente", "2025-03-10T20:00:00.000Z", R::Interruptor},
        {"Pendiente", "2025-03-10T18:00:00.000Z", R::Enviar},
        {"Pendiente", "2025-03-10T00:00:00.000Z", R::Enviar},
        {"Pendiente", "2025-03-11T00:00:00.000Z", R::Interruptor},
        {"Pagado", "2025-03-09T00:00:00.000Z", R::Ninguno},
        {"PAGADO", "2025-03-12T00:00:00.000Z", R::Ninguno},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(AbonoCampos::controlRecordatorio(QString::fromUtf8(c.estado), planFecha(c.fecha), ahora), c.esperado)
            << c.estado << " " << c.fecha;
    // The same instant given in UTC reads the same.
    EXPECT_EQ(AbonoCampos::controlRecordatorio(QStringLiteral("Pendiente"), planFecha("2025-03-10T20:00:00.000Z"),
                                               ahora.toUTC()),
              R::Interruptor);
}
