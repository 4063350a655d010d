/*
 * Words the notice for a stock change that failed, then hands it to the signal's listeners or
 * holds it until someone drains the list.
 */
#include "services/avisos_stock.h"

#include <QMetaMethod>
#include <utility>

namespace {
QString unidadesTexto(qint64 n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" unidad") : QStringLiteral(" unidades"));
}
}  // namespace

QString AvisoStockVenta::texto() const {
    const QString nombre = QStringLiteral("«") + producto + QStringLiteral("»");
    // The sign only picks the wording: -3 reads as 3 units to return.
    if (cantidad < 0)
        return QStringLiteral("No se pudieron devolver ") + unidadesTexto(-cantidad) + QStringLiteral(" de ") + nombre +
               QStringLiteral(" a tu inventario. La venta quedó registrada; corrige el stock de ese producto.");
    return QStringLiteral("No se pudieron descontar ") + unidadesTexto(cantidad) + QStringLiteral(" de ") + nombre +
           QStringLiteral(" de tu inventario. La venta quedó registrada; corrige el stock de ese producto.");
}

AvisosStock& AvisosStock::instance() {
    static AvisosStock avisos;
    return avisos;
}

void AvisosStock::publicar(const AvisoStockVenta& aviso) {
    // A signal emitted with no connection is lost, and connecting later replays nothing, so a new
    // listener must also call tomarPendientes.
    if (!isSignalConnected(QMetaMethod::fromSignal(&AvisosStock::ventaSinStock))) {
        m_pendientes.push_back(aviso);
        return;
    }
    Q_EMIT ventaSinStock(aviso);
}

std::vector<AvisoStockVenta> AvisosStock::tomarPendientes() { return std::exchange(m_pendientes, {}); }
