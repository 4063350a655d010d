#pragma once

#include <QCoroTask>

class ViewInventarioScreen;

// "Asociar a Orden": moves units of the screen's row between orders.
// Answers true after a save, false after "Cancelar".
QCoro::Task<bool> mostrarAsociarOrden(ViewInventarioScreen* screen);
