#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "models/catalogo.h"

// What "Asociar a Orden" needs of the stock row's screen, so the dialog does
// not depend on the screen that opens it.
class AsociarOrdenHost {
public:
    virtual ~AsociarOrdenHost() = default;
    virtual QWidget* asWidget() = 0;
    virtual const Inventario& inventario() const = 0;
    virtual QString pais() const = 0;
    virtual const std::vector<Orden>& ordenes() const = 0;
    virtual QCoro::Task<> _mostrarDialogoCrearOrden() = 0;
    virtual void reloadOrdenes(std::vector<Orden> ordenes) = 0;
    virtual void markChanged() = 0;

    // Flags the dialog shows; they live as long as the screen.
    bool mismaOrdenFlag = false;
    bool ventasFlag = false;
};

// "Asociar a Orden": moves units of the host's row between orders.
// Answers true after a save, false after "Cancelar".
QCoro::Task<bool> mostrarAsociarOrden(AsociarOrdenHost* screen);
