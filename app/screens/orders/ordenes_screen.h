#pragma once

#include <QCoroTask>
#include <QWidget>
#include <vector>

#include "models/catalogo.h"
#include "widgets/paged_list_model.h"

class CardListView;
class ListStates;

// "Mis Órdenes": the consultant's purchase orders, newest first, each with
// the totals its detail last wrote.
class OrdenesScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrdenesScreen(QWidget* parent = nullptr);

    QCoro::Task<> _cargarOrdenes();
    QCoro::Task<> _mostrarDialogoCrearOrden();
    void abrir(const Orden& orden);

    const std::vector<Orden>& ordenes() const { return m_ordenes; }
    const PagedListModel<Orden>* model() const { return m_model; }
    bool isLoading() const { return m_loading; }

    // Card texts.
    static QString tituloTarjeta(const Orden& orden);
    static QString margenTexto(const Orden& orden);
    // A total shown as money only when above 0.
    static bool mostrarMonto(std::optional<double> value);

Q_SIGNALS:
    void stateChanged();

private:
    void showState();

    bool m_loading = true;
    bool m_failed = false;
    std::vector<Orden> m_ordenes;
    PagedListModel<Orden>* m_model = nullptr;
    CardListView* m_list = nullptr;
    ListStates* m_body = nullptr;
};
