#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "screens/orders/crear_orden_dialog.h"

class FormField;
class OrdenSearchBox;
class QCheckBox;
class QLabel;
class QVBoxLayout;

// "Registrar costos" with what it opens: the order search box, the line
// under it when the order is missing, the unit cost (formatted as money as
// she types) and the margin it gives against the screen's price. The
// product detail and the stock entry both add units with their cost this
// way; each keeps its own checks and save.
class CostoLoteForm : public QWidget {
    Q_OBJECT
public:
    // `precio`: the price the margin is worked out against, read each time.
    CostoLoteForm(QString pais, std::function<double()> precio, bool ordenObligatoria, QString ordenFaltaTexto,
                  QWidget* parent = nullptr);

    QCheckBox* registrarBox() const { return m_registrar; }
    OrdenSearchBox* ordenBox() const { return m_ordenBox; }
    FormField* costoField() const { return m_costo; }
    FormField* margenField() const { return m_margen; }
    // Where a screen adds its own lines under the missing-order line.
    QVBoxLayout* extras() const { return m_extras; }

    bool registrar() const;
    // Shows the order line's error: `texto`, or the form's own text when empty.
    void setOrdenFalta(bool falta, const QString& texto = {});

    // The loaded orders, newest first; the box offers the latest three.
    QCoro::Task<> cargarOrdenes();
    void setOrdenes(std::vector<Orden> ordenes);
    const std::vector<Orden>& ordenes() const { return m_ordenes; }

    std::optional<Orden> ordenSeleccionada() const { return m_seleccionada; }
    void setOrdenSeleccionada(std::optional<Orden> orden) { m_seleccionada = std::move(orden); }
    // A pick in the box: the order of that number with its cost and margin;
    // false when no loaded order has it.
    bool seleccionar(const QString& numero);
    // An order just created: chosen, with its cost and margin, and listed.
    // Answers its margin as the field shows it.
    QString aplicarCreada(const Orden& orden);
    // The number text without running the box's search.
    void setNumero(const QString& numero);

    // The create-order dialog over `host`, on the typed number, the date and
    // margin she last left in it and the margin set here; a created order is
    // applied as above. None when she cancelled or it failed (the number is
    // then cleared).
    QCoro::Task<std::optional<Orden>> crearOrden(QWidget* host, crear_orden::Copia copia);
    void setMargenDialogo(QString margen) { m_margenDialogo = std::move(margen); }

    // The cost typed or set: an empty one shows margin 0. True when the
    // text is an amount, so the screen's listener of costoEditado then runs
    // its margin step (which calls margenDesdeCosto).
    bool onCostoEditado();
    // The margin from the price and the cost; a cost above the price is
    // brought down to it.
    void margenDesdeCosto();
    // A cost text set as is, without formatting or margin.
    void setCostoTexto(const QString& text);

Q_SIGNALS:
    // The cost text changed, but not through setCostoTexto.
    void costoEditado();
    // The cost was emptied (its "missing" mark goes).
    void costoVaciado();

private:
    QString dinero(double value) const;
    void aplicarDescuento(const Orden& orden, double precio);

    QString m_pais;
    std::function<double()> m_precio;
    bool m_formatting = false;
    QString m_fechaDialogo;
    QString m_margenDialogo = QStringLiteral("30");
    std::optional<Orden> m_seleccionada;
    std::vector<Orden> m_ordenes;
    QCheckBox* m_registrar = nullptr;
    QWidget* m_costos = nullptr;
    OrdenSearchBox* m_ordenBox = nullptr;
    QLabel* m_ordenFalta = nullptr;
    QString m_ordenFaltaTexto;
    QVBoxLayout* m_extras = nullptr;
    FormField* m_costo = nullptr;
    FormField* m_margen = nullptr;
};
