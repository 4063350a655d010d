#pragma once

#include "models/factura.h"
#include "widgets/modal_overlay.h"

class QPushButton;
class QScrollArea;

// A receipt's overview, read-only, as a dialog: number, client, date, the
// lines with their subtotals and the total; "Cerrar" closes it.
class ViewFacturaWidget : public ModalOverlay {
    Q_OBJECT
public:
    ViewFacturaWidget(QWidget* context, Factura factura);

    QPushButton* cerrarButton() const { return m_cerrar; }
    // The texts shown, top to bottom (for tests).
    QStringList textos() const;

protected:
    void relayout() override;

private:
    Factura m_factura;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_cerrar = nullptr;
};
