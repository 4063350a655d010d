#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "models/factura.h"
#include "navigator.h"

class BusyButton;
class QToolButton;
class CostoLoteForm;
class FormField;
class OrdenSearchBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QGridLayout;

// One catalogue product, and adding a quantity of it to the stock with the
// cost of those units in an order. With an invoice it returns to the
// invoice's stock picker, with an order to that order's detail, else it asks
// where to go.
class UnsavedChanges;

class ProductoDetailScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    enum class Eleccion { SinElegir, Si, No };

    ProductoDetailScreen(Producto producto, std::optional<Factura> factura = std::nullopt,
                         std::optional<Orden> orden = std::nullopt, std::optional<QString> heroTag = std::nullopt,
                         QWidget* parent = nullptr);

    double _getPrecio() const;
    QCoro::Task<> _cargarUltimasOrdenes();
    void _handleCostoChange();
    void calcularDescuento();
    void _incrementarCantidad();
    void _decrementarCantidad();
    void onCantidadEditada(const QString& text);
    void onOrdenSeleccionada(const QString& numero);
    void togglePrecio();
    void onPrecioEditado(const QString& text);
    QCoro::Task<> _validarOrden();
    QCoro::Task<> _mostrarDialogoCrearOrden();
    // The add button.
    QCoro::Task<> agregar();
    QCoro::Task<> _agregarInventario();
    void elegirCrear(Eleccion eleccion);

    qint64 cantidad() const { return m_cantidad; }
    QLineEdit* cantidadField() const { return m_cantidadText; }
    QCheckBox* costosBox() const;
    FormField* costoField() const;
    FormField* margenField() const;
    OrdenSearchBox* ordenBox() const;
    bool isBusy() const { return m_busy; }
    const std::vector<Orden>& ordenes() const;

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // With a quantity, cost or order typed and not added, asks before leaving.
    bool handleBack() override;

private:
    void refresh();

    Producto m_producto;
    std::optional<Factura> m_factura;
    std::optional<Orden> m_orden;
    QString m_heroTag;
    QString m_pais;
    double m_precioPais = 0;
    qint64 m_cantidad = 1;
    bool m_busy = false;
    UnsavedChanges* m_cambios = nullptr;
    bool m_noEncontrada = false;
    Eleccion m_crear = Eleccion::SinElegir;
    bool m_costoFalta = false, m_margenFalta = false, m_numeroFalta = false;
    bool m_editandoPrecio = false;

    QGridLayout* m_columns = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    QLineEdit* m_cantidadText = nullptr;
    QLineEdit* m_precioText = nullptr;
    QLabel* m_precioLabel = nullptr;
    CostoLoteForm* m_costos = nullptr;
    QWidget* m_noEncontradaBox = nullptr;
    QRadioButton* m_si = nullptr;
    QRadioButton* m_no = nullptr;
    BusyButton* m_agregar = nullptr;
    bool m_wide = false;
    bool m_descripcionDecidida = false;
    QToolButton* m_descripcionToggle = nullptr;
};
