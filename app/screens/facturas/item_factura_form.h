#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/facturas/item_factura_precios.h"

class BusyButton;
class FormField;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class SnackBar;
class ToggleSwitch;
class UnsavedChanges;

// The fields of a receipt line, shared by the new-line and edit-line forms:
// the quantity with its minus and plus, "Es Obsequio", "Subtotal", "%
// Descuento" ("Sin descuento" on a new line), "Notas" and the save button.
// Every edit goes through the price rules and the fields then show what the
// rules hold.
class ItemFacturaForm : public QWidget {
    Q_OBJECT
public:
    ItemFacturaForm(ItemFacturaPrecios::Modo modo, QString pais, QString textoGuardar, QWidget* parent = nullptr);

    ItemFacturaPrecios& precios() { return m_precios; }
    const ItemFacturaPrecios& precios() const { return m_precios; }

    // The units the plus button stops at; beyond them it answers with the
    // stock snack bar.
    void setLimite(std::function<qint64()> limite) { m_limite = std::move(limite); }
    qint64 limite() const { return m_limite ? m_limite() : 0; }

    // Writes what the rules hold into the fields.
    void sync();
    // Runs the field checks; each failing field shows its text.
    bool validar();
    // What `pantalla` says when a save did not finish: the lost answer; a
    // line stored whose receipt total is owed (the save button finishes it,
    // and leaving loses nothing, so `cambios` are clean); else the refusal,
    // or `fallo`. A warning is returned, to be dismissed with the screen.
    SnackBar* avisarSinTerminar(QWidget* pantalla, UnsavedChanges* cambios, bool perdida, bool lineaGuardada,
                                const std::optional<QString>& rechazo, const QString& fallo) const;
    // The notes, or none when empty.
    std::optional<QString> notas() const;
    void setNotas(const QString& notas);
    void setBusy(bool busy);

    // Plus: one more unit while the stock allows it.
    void incrementar();
    void decrementar();

    // What she can change, for watching unsaved changes.
    QList<QWidget*> entradas() const;

    QLineEdit* cantidadEdit() const;
    QLineEdit* subtotalEdit() const;
    QLineEdit* descuentoEdit() const;
    FormField* cantidadField() const { return m_cantidad; }
    ToggleSwitch* obsequioSwitch() const { return m_obsequio; }
    QPlainTextEdit* notasEdit() const { return m_notas; }
    QToolButton* masButton() const { return m_mas; }

Q_SIGNALS:
    void guardarPedido();

private:
    ItemFacturaPrecios m_precios;
    std::function<qint64()> m_limite;
    FormField* m_cantidad = nullptr;
    FormField* m_subtotal = nullptr;
    FormField* m_descuento = nullptr;
    QCheckBox* m_sinDescuento = nullptr;
    ToggleSwitch* m_obsequio = nullptr;
    QPlainTextEdit* m_notas = nullptr;
    QToolButton* m_mas = nullptr;
    QToolButton* m_menos = nullptr;
    BusyButton* m_guardar = nullptr;
    QString m_textoGuardar;
};
