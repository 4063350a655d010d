#pragma once

#include <QCoroTask>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "services/cartera_service.h"
#include "widgets/paged_list_model.h"

class CardListView;
class QListView;
class ListStates;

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
    // The logo at 140 px, faded: the receivables' empty pages show it.
    static QPixmap logoDesvanecido();
    QCoro::Task<> _abrirFacturaDesdeMapa(int row);

    QListView* list() const;
    PagedListModel<CarteraFactura>* model() const { return m_model; }

private:
    Tipo m_tipo;
    std::vector<CarteraFactura> m_facturas;
    PagedListModel<CarteraFactura>* m_model = nullptr;
    CardListView* m_list = nullptr;
    ListStates* m_body = nullptr;
    bool m_abriendo = false;
};
