/*
 * Builds fixed receipt and account data in memory, with constant dates in UTC so that repeated
 * calls give equal content. The number of item lines is the one thing a caller varies, and the
 * receipt's total grows with it. The instalments stay the same whatever that total is.
 */
#include "support/recibo_de_prueba.h"

#include <QDateTime>

namespace testsupport {

Factura recibo(int lineas) {
    Factura f;
    f.id = 7;
    f.numero = QStringLiteral("7");
    f.fecha = QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);
    f.estado = QStringLiteral("Pendiente");
    f.consultora.id = 1;
    f.consultora.nombres = QStringLiteral("Valentina");
    f.consultora.apellidos = QStringLiteral("Ríos 💅");
    f.consultora.celular = QStringLiteral("300 123 4567");
    f.consultora.pais = QStringLiteral("CO");
    f.consultora.instagram = QStringLiteral("@valdora");
    Cliente c;
    c.nombres = QStringLiteral("Eva 🌸");
    c.apellidos = QStringLiteral("Pérez");
    c.email = QStringLiteral("eva@correo.example");
    c.celular = QStringLiteral("3109876543");
    c.direccion = QStringLiteral("Calle 12 # 3-45 🏠");
    c.ciudad = QStringLiteral("Bogotá");
    f.cliente = c;
    // A count of zero or less leaves the receipt without items.
    for (int i = 1; i <= lineas; ++i) {
        ItemFactura item;
        item.id = i;
        item.producto = QStringLiteral("Producto %1").arg(i, 3, 10, QChar(u'0'));
        // Quantities cycle through 2, 3 and 1 as the line number grows.
        item.cantidad = 1 + i % 3;
        item.precio = 10000 * i;
        item.descuento = i == 1 ? 25 : (i == 2 ? 0 : std::optional<qint64>());
        item.subtotal = *item.precio * *item.cantidad;
        item.notas = i == 1 ? QStringLiteral("Entregar 🎁👍🏽 hoy") : QString();
        f.total += *item.subtotal;
        f.items.push_back(item);
    }
    const auto abono = [](qint64 valor, const char* estado, const char* notas, int dia) {
        Abono a;
        a.valor = valor;
        a.estado = QString::fromUtf8(estado);
        a.notas = QString::fromUtf8(notas);
        a.fecha = QDateTime(QDate(2025, 3, dia), QTime(16, 0), Qt::UTC);
        return a;
    };
    f.abonos = {abono(15000, "Pagado", "Primer pago ✅", 11), abono(9999, "CANCELADO", "NO DEBE SALIR", 12),
                abono(16000, "Pendiente", "Cuota 2 💰", 25)};
    // Just the paid instalment counts; the pending 16,000 and the cancelled 9,999 stay out.
    f.totalAbonos = 15000;
    return f;
}

std::vector<Cuenta> cuentas() {
    Cuenta a;
    a.banco = QStringLiteral("Banco Cordillera");
    a.tipo = QStringLiteral("Ahorros");
    a.numero = QStringLiteral("123-456789-01");
    a.nota = QStringLiteral("Principal ⭐");
    Cuenta b;
    b.banco = QStringLiteral("Monedero Turpial");
    b.tipo = QStringLiteral("Billetera");
    b.numero = QStringLiteral("3001234567");
    return {a, b};
}

}  // namespace testsupport
