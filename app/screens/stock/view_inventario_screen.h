#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "navigator.h"
#include "screens/stock/asociar_orden_dialog.h"

class BusyButton;
class CostoLoteForm;
class FormField;
class OrdenSearchBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QGridLayout;
class QFrame;

// One row of "Mi Catálogo": the product, its stock with + and −, the cost
// of added units in an order, and the row's lots by order. Closes with true
// after a save or a deletion; its back arrow answers whether an
// association changed the lots.
class ViewInventarioScreen : public QWidget, public BackHandler, public AsociarOrdenHost {
    Q_OBJECT
public:
    explicit ViewInventarioScreen(Inventario inventario, QWidget* parent = nullptr);

    QCoro::Task<> _cargarUltimasOrdenes();
    QCoro::Task<> _cargarCategoriaSubcategoria();
    void _handleCostoChange();
    void calcularDescuento();
    void onOrdenSeleccionada(const QString& numero);
    QCoro::Task<> crearOrdenDesdeBuscador();
    QCoro::Task<> _mostrarDialogoCrearOrden() override;
    // The save button: checks, the reminder and warning dialogs, the save.
    QCoro::Task<> actualizarStock();
    QCoro::Task<> _actualizarInventario();
    QCoro::Task<> _eliminarInventario();
    QCoro::Task<> _asociarInventario();
    void incrementar();
    void decrementar();
    QString _getOrdenNumero(std::optional<qint64> ordenId) const;
    bool handleBack() override;
    void markChanged() override;
    void reloadOrdenes(std::vector<Orden> ordenes) override;
    QWidget* asWidget() override { return this; }

    const Inventario& inventario() const override { return m_inventario; }
    bool registrarCostos() const;
    void setRegistrarCostos(bool on);
    FormField* costoField() const;
    FormField* margenField() const;
    OrdenSearchBox* ordenBox() const;
    const std::vector<Orden>& ordenes() const override;
    QString pais() const override { return m_pais; }

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void refreshStock();
    void refreshLotes();
    void setSaving(bool saving);
    double precio() const;

    Inventario m_inventario;
    qint64 m_nuevoStock = 0;
    bool m_saving = false;
    bool m_changed = false;
    bool m_preguntandoSalida = false;
    bool m_ordenesLoading = false;
    bool m_wide = false;
    QString m_pais;

    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    QGridLayout* m_columns = nullptr;
    QLabel* m_categoria = nullptr;
    QLabel* m_subcategoria = nullptr;
    QWidget* m_namesSpinner = nullptr;
    QLineEdit* m_stock = nullptr;
    QToolButton* m_minus = nullptr;
    QToolButton* m_plus = nullptr;
    CostoLoteForm* m_costos = nullptr;
    BusyButton* m_guardar = nullptr;
    QFrame* m_lotes = nullptr;
    QVBoxLayout* m_lotesLayout = nullptr;
};
