#pragma once

#include <QCoroTask>
#include <QWidget>
#include <vector>

#include "models/catalogo.h"

class ListaTarjetas;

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
    QWidget* tarjeta(const Orden& orden);

    bool m_loading = true;
    std::vector<Orden> m_ordenes;
    ListaTarjetas* m_body = nullptr;
};
