#pragma once

#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "navigator.h"
#include "screens/common/screen_links.h"
#include "services/stock_lotes.h"

#include "widgets/paged_list_model.h"

class CardListView;
class CurrencyText;
class ListStates;

// One purchase order with its cost lots and the totals worked out from them,
// written back onto the order at every load.
class OrdenDetalleScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    struct Mes {
        int mes = 0;
        int anio = 0;
        ScreenLinks::VentasItems items;
        std::optional<int> page;
    };
    OrdenDetalleScreen(Orden orden, std::optional<Inventario> inventario = std::nullopt,
                       std::optional<Mes> mes = std::nullopt, QWidget* parent = nullptr);

    QCoro::Task<> _cargarCostos();
    QCoro::Task<> editarLote(int index);
    // The edit with the dialog's three texts (the dialog's "Guardar").
    QCoro::Task<> guardarLote(Costo lote, QString precio, QString costo, QString cantidad, QString pais);
    QCoro::Task<> eliminarLote(int index);
    QCoro::Task<> eliminarOrden();
    QCoro::Task<> editarOrden();
    // The order edit with the dialog's texts.
    QCoro::Task<> guardarOrden(QString numero, QString fecha);
    bool handleBack() override;

    CardListView* lotesList() const { return m_list; }
    const stock::TotalesOrden& totales() const { return m_totales; }
    bool isLoading() const { return m_loading; }
    bool cargaValida() const { return m_cargaValida; }
    const Orden& orden() const { return m_orden; }

    static QString margenTexto(const Orden& orden);

Q_SIGNALS:
    void stateChanged();

private:
    void showState();

    Orden m_orden;
    std::optional<Inventario> m_inventario;
    std::optional<Mes> m_mes;
    bool m_loading = true;
    bool m_cargaValida = false;  // the last load of the lots succeeded
    std::vector<Costo> m_lotes;
    stock::TotalesOrden m_totales;
    stock::TotalesOrden m_totalesCargados;  // of the last good load

    CurrencyText* m_valor = nullptr;
    CurrencyText* m_invertido = nullptr;
    CurrencyText* m_ganancia = nullptr;
    PagedListModel<Costo>* m_model = nullptr;
    CardListView* m_list = nullptr;
    ListStates* m_body = nullptr;
};
