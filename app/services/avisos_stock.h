#pragma once

// What she must hear about a sale whose stock change neither the queue nor
// the contingency webhook took: the sale stands, her stock figure of that
// product does not move, and only she can set it right.

#include <QObject>
#include <QString>
#include <vector>

struct AvisoStockVenta {
    qint64 idProducto = 0;
    QString producto;     // the product's name, or a stand-in naming its id
    qint64 cantidad = 0;  // as sent: units that leave the stock, negative when they return
    // The Spanish notice shown to her.
    QString texto() const;
};

// Process-wide: the stock queue publishes, the shell shows each notice as a
// warning. A notice published while nobody listens waits for the first
// listener to take it.
class AvisosStock : public QObject {
    Q_OBJECT
public:
    static AvisosStock& instance();

    void publicar(const AvisoStockVenta& aviso);
    // The notices nobody was listening for, oldest first; taking them empties the list.
    std::vector<AvisoStockVenta> tomarPendientes();

Q_SIGNALS:
    void ventaSinStock(const AvisoStockVenta& aviso);

private:
    std::vector<AvisoStockVenta> m_pendientes;
};
