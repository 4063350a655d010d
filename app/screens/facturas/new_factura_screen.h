#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <optional>

#include "models/cliente.h"
#include "models/factura.h"
#include "navigator.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// "Nuevo Recibo": she chooses the client and the date and presses
// "Siguiente"; an empty receipt in "Borrador" is created with the next number
// of her numbering, the month's figures are refreshed and the receipt's detail
// opens on top.
class NewFacturaScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    // Leaving with changes asks "Tienes cambios sin guardar" first.
    bool handleBack() override;
    explicit NewFacturaScreen(std::optional<Cliente> cliente = std::nullopt, QWidget* parent = nullptr);

    QCoro::Task<> buscarCliente();
    QCoro::Task<> seleccionarFecha();
    QCoro::Task<> guardarFactura();

    void setCliente(Cliente cliente);
    // A picked day: its midnight.
    void setDia(QDate dia);

    const QDateTime& fecha() const { return m_fecha; }
    bool isBusy() const { return m_busy; }
    // The receipt created by a press whose later steps failed: the next press
    // resumes with it instead of creating another.
    const std::optional<Factura>& creada() const { return m_creada; }
    QPushButton* siguienteButton() const { return m_siguiente; }
    QString clienteTexto() const;
    QString fechaTexto() const;

private:
    void redraw();

    std::optional<Cliente> m_cliente;
    QDateTime m_fecha;
    bool m_busy = false;
    std::optional<Factura> m_creada;

    QStackedWidget* m_stack = nullptr;
    QAbstractButton* m_clienteCard = nullptr;
    QLabel* m_clienteNombre = nullptr;
    QLabel* m_clienteCelular = nullptr;
    QToolButton* m_fechaButton = nullptr;
    QLabel* m_fechaTexto = nullptr;
    QPushButton* m_siguiente = nullptr;
    class UnsavedChanges* m_changes = nullptr;
};
