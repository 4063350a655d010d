#pragma once

#include <QCoroTask>
#include <QWidget>
#include <vector>

#include "services/cartera_service.h"

class QListView;
class QStandardItemModel;

// The invoices behind a legend row ("Facturas Vencidas", "Facturas
// Próximas a Vencerse"): a card per invoice with its balance; Enter or a
// click opens the invoice.
class CarteraFacturasPage : public QWidget {
    Q_OBJECT
public:
    enum class Tipo { Vencidas, Proximas };

    CarteraFacturasPage(Tipo tipo, std::vector<CarteraFactura> facturas, QWidget* parent = nullptr);

    // The client's name as the card shows it ("Sin cliente" when empty).
    static QString nombreCliente(const CarteraFactura& factura, Tipo tipo);
    QCoro::Task<> _abrirFacturaDesdeMapa(int row);

    QListView* list() const { return m_list; }
    QStandardItemModel* model() const { return m_model; }

private:
    Tipo m_tipo;
    std::vector<CarteraFactura> m_facturas;
    QListView* m_list = nullptr;
    QStandardItemModel* m_model = nullptr;
    bool m_abriendo = false;
};
