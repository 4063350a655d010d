#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "models/catalogo.h"
#include "models/factura.h"
#include "navigator.h"
#include "screens/facturas/item_factura_lineas.h"

class ItemFacturaForm;
class QLabel;
class SnackBar;

// Changes one line of a draft receipt: quantity, amount charged, discount,
// gift and notes. The quantity may grow up to her stock on hand plus the
// line's own units; a save moves only the difference through the stock.
class EditItemFacturaScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    // Leaving with changes asks "Tienes cambios sin guardar" first.
    bool handleBack() override;
    EditItemFacturaScreen(Factura factura, ItemFactura item, QWidget* parent = nullptr);
    ~EditItemFacturaScreen() override;

    // Her stock row of the line's product; the subtotal follows the
    // quantity once it is known.
    QCoro::Task<> cargarInventario();
    // The "Guardar Cambios" button.
    QCoro::Task<> guardarItem();

    // What the quantity may reach: the stock on hand plus the line's units.
    qint64 disponible() const;

    ItemFacturaForm* form() const { return m_form; }
    const std::optional<Inventario>& inventario() const { return m_inventario; }
    bool isGuardado() const { return m_guardado; }
    // The refusal under the product name; empty while there is none.
    QString productoError() const;

private:
    void buildLayout();

    Factura m_factura;
    ItemFactura m_item;
    QString m_pais;
    std::optional<Inventario> m_inventario;
    bool m_busy = false;
    bool m_guardado = false;
    // The line once stored: a later failure left only the receipt's total owed.
    std::shared_ptr<ItemFacturaLineas::Progreso> m_progreso = std::make_shared<ItemFacturaLineas::Progreso>();
    ItemFacturaForm* m_form = nullptr;
    class UnsavedChanges* m_changes = nullptr;
    QLabel* m_productoError = nullptr;
    // What a save told her: it names this screen's button, so it goes with it.
    QPointer<SnackBar> m_aviso;
};
