#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QPushButton>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QBoxLayout;
class ModalOverlay;
class ToggleSwitch;

// Controls the instalment screens share.
namespace AbonoWidgets {

// A money field: every edit is written back as money with the caret at the
// end (AbonoCampos::textoDinero).
void conectarDinero(QLineEdit* edit, QString pais);

// The notes box of an instalment form, three lines high; Tab leaves it.
QPlainTextEdit* notasEdit(const QString& placeholder);

// The "Estado" list: "Pendiente", "Pagado".
QComboBox* estadoCombo(const QString& estado);

// A switch with its title and subtitle beside it; the switch is the
// keyboard's stop.
QWidget* filaInterruptor(ToggleSwitch* interruptor, const QString& titulo, const QString& subtitulo);

// The shared date picker from 1 January 2000 to 1 January 2100 at `actual`;
// the picked day at her local midnight, or none when cancelled.
QCoro::Task<std::optional<QDateTime>> elegirFecha(QWidget* context, QDateTime actual);

// `w` centred in a row, as wide as its maximum width allows.
QWidget* centrada(QWidget* w);

// The page of a receipt form on `screen`: `bar` on top, below it a
// frameless scroll area; the column inside it (margins 20/16/20/20, its
// spacing `spacing`, or the style's at -1) takes the page's content, and
// may turn into a row (setDirection) on a wide window.
QBoxLayout* paginaDeFormulario(QWidget* screen, QWidget* bar, int spacing = -1);

// "Abonos completos": the instalments already cover the receipt's total.
QCoro::Task<> avisarAbonosCompletos(QWidget* context);

// A spinner and a short text over the window, not closed by a tap outside.
ModalOverlay* abrirProgreso(QWidget* context, const QString& texto = {});

}  // namespace AbonoWidgets

// The title of a section that opens and closes `detalle` on a click, Enter
// or Space; its arrow tells which.
class SeccionDesplegable : public QPushButton {
    Q_OBJECT
public:
    SeccionDesplegable(const QString& titulo, QWidget* detalle, QWidget* parent = nullptr);
    void setAbierta(bool abierta);

private:
    QWidget* m_detalle;
    bool m_abierta = false;
};

// The date row of an instalment form: "Fecha" over the date, a calendar
// icon, opened by a click, Enter or Space.
class AbonoFechaTile : public QPushButton {
    Q_OBJECT
public:
    explicit AbonoFechaTile(QWidget* parent = nullptr);
    void setFecha(const QDateTime& fecha);

private:
    QLabel* m_fecha;
};
