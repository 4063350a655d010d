#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

class AbonoFechaTile;
class BusyButton;
class Card;
class FormField;
class QComboBox;
class QPlainTextEdit;
class QVBoxLayout;
class ToggleSwitch;
class UnsavedChanges;

// The card of an instalment form, shared by the new and the edit screens:
// "Valor", the date, "Notas", "Estado", the reminder switch and the save
// button, in that order for Tab. A screen adds its own rows with
// `agregarTrasValor` / `agregarAntesDeGuardar` and keeps its own save.
class AbonoForm : public QObject {
    Q_OBJECT
public:
    struct Aspecto {
        QString notasPlaceholder;
        QString guardarTexto;
        bool valorConIcono = false;  // a "payments" icon in the value, else a bold value
        int anchoMinimo = 300;
        int anchoMaximo = 520;
    };

    AbonoForm(QWidget* screen, QString pais, const QString& estado, const Aspecto& aspecto);

    Card* card() const { return m_card; }
    FormField* valor() const { return m_valor; }
    AbonoFechaTile* fechaTile() const { return m_fechaTile; }
    QPlainTextEdit* notas() const { return m_notas; }
    QComboBox* estado() const { return m_estado; }
    ToggleSwitch* recordatorio() const { return m_recordatorio; }
    QWidget* recordatorioRow() const { return m_recordatorioRow; }
    BusyButton* guardar() const { return m_guardar; }

    void agregarTrasValor(QWidget* row);
    void agregarAntesDeGuardar(QWidget* row, Qt::Alignment alignment = {});

    // The click on the date, and a save by the button or Enter in the card
    // (not while one runs); a failure that escapes shows `prefijo` + why.
    void alElegirFecha(std::function<QCoro::Task<>()> elegir);
    void alGuardar(QString prefijo, std::function<QCoro::Task<>()> guardar);

    // Leaving with changes asks first: the fields, and the picked date
    // through `fecha` (the tile is no input).
    UnsavedChanges* seguirCambios(std::function<QVariant()> fecha);

    // A paid instalment has no reminder: the switch goes off and locked.
    void aplicarEstado(const QString& estado);
    // The value's error under the field; false, with the caret there, when
    // it has one.
    bool valorValido();

    bool isSaving() const { return m_saving; }
    void setSaving(bool saving);

Q_SIGNALS:
    // She picked a state in the list (after aplicarEstado).
    void estadoElegido(const QString& estado);

private:
    QWidget* m_screen;
    QString m_pais;
    bool m_saving = false;
    Card* m_card = nullptr;
    QVBoxLayout* m_form = nullptr;
    FormField* m_valor = nullptr;
    AbonoFechaTile* m_fechaTile = nullptr;
    QPlainTextEdit* m_notas = nullptr;
    QComboBox* m_estado = nullptr;
    ToggleSwitch* m_recordatorio = nullptr;
    QWidget* m_recordatorioRow = nullptr;
    BusyButton* m_guardar = nullptr;
};
