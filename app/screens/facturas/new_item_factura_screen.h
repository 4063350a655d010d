#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "models/catalogo.h"
#include "models/factura.h"
#include "navigator.h"
#include "screens/facturas/item_factura_lineas.h"

class ItemFacturaForm;
class NetworkImage;
class QBoxLayout;
class QLabel;
class SnackBar;
class QLineEdit;
class QToolButton;

// The form that adds one line, for one row of her stock, to a receipt:
// quantity, the amount to charge, a discount, a gift switch and notes. A
// save writes the line (its units leave the stock once), puts the receipt's
// total right and opens the receipt on its lines.
class NewItemFacturaScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    // Leaving with changes asks "Tienes cambios sin guardar" first.
    bool handleBack() override;
    NewItemFacturaScreen(Factura factura, Inventario inventario, QWidget* parent = nullptr);
    ~NewItemFacturaScreen() override;

    // The "Agregar Item" button.
    QCoro::Task<> guardarItem();
    // The product field: a new stock picker for the same receipt.
    void cambiarProducto();
    void verFoto();

    ItemFacturaForm* form() const { return m_form; }
    QLineEdit* productoField() const { return m_producto; }
    // A save went through: the form takes no second one.
    bool isGuardado() const { return m_guardado; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void updateWide();

    Factura m_factura;
    Inventario m_inventario;
    QString m_pais;
    std::shared_ptr<ItemFacturaLineas::Progreso> m_progreso = std::make_shared<ItemFacturaLineas::Progreso>();
    bool m_busy = false;
    bool m_guardado = false;
    bool m_wide = false;

    QBoxLayout* m_columns = nullptr;
    QWidget* m_card = nullptr;
    NetworkImage* m_foto = nullptr;
    QLabel* m_sinFoto = nullptr;
    QLineEdit* m_producto = nullptr;
    ItemFacturaForm* m_form = nullptr;
    class UnsavedChanges* m_changes = nullptr;
    // What a save told her: it names this screen's button, so it goes with it.
    QPointer<SnackBar> m_aviso;
};
