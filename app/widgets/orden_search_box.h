#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QWidget>
#include <vector>

#include "models/catalogo.h"

class FormField;
class QKeyEvent;
class QLineEdit;
class QListView;

// The rows of the order suggestions: "No hay registros" when nothing
// matches, one row per order number, and "Crear Orden" last.
class OrdenSuggestionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { SinRegistros, Orden, CrearOrden };
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit OrdenSuggestionModel(QObject* parent = nullptr);

    void setOrdenes(const std::vector<Orden>& ordenes);
    Kind kindAt(int row) const;
    // The number of an order row ("" when the order has none).
    QString numeroAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<QString> m_numeros;
};

// The "Orden" field with its card of suggestions right under it: the orders
// whose number holds the typed text (case-sensitive), the recent orders
// while the text is empty, and always "Crear Orden". The box neither loads
// orders nor looks a number up: picks go to the owner through its signals.
// From the keyboard: Down and Up walk the card, Enter picks, Esc closes it.
class OrdenSearchBox : public QWidget {
    Q_OBJECT
public:
    // `ultimasOrdenes` are what the card shows until the text first changes.
    OrdenSearchBox(std::vector<Orden> ordenes, std::vector<Orden> ultimasOrdenes, bool obligatoria = false,
                   QWidget* parent = nullptr);
    ~OrdenSearchBox() override;

    // The owner's current lists; they reach the card at the next text change.
    // Orders that arrive after the box was built replace its suggestions.
    void setOrdenes(std::vector<Orden> ordenes);
    void setUltimasOrdenes(std::vector<Orden> ultimasOrdenes);

    QString text() const;
    // Runs the text-change steps (shows the card with the matching orders).
    void setText(const QString& text);

    // With `obligatoria`, an empty text fails with "La orden es obligatoria"
    // (a text of blanks passes).
    bool validate();
    FormField* field() const { return m_field; }
    QLineEdit* edit() const;

    void closeSuggestions();
    bool suggestionsShown() const { return m_showSuggestions; }
    QListView* suggestionList() const { return m_list; }
    const OrdenSuggestionModel& suggestions() const { return *m_model; }

Q_SIGNALS:
    void ordenSeleccionada(const QString& numero);
    void onCrearOrden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged();
    void refiltrar();
    bool onKey(QKeyEvent* key);
    void onRowActivated(int row);
    void setFiltered(std::vector<Orden> filtered);
    void setShowSuggestions(bool show);
    void fitList();

    std::vector<Orden> m_ordenes;
    std::vector<Orden> m_ultimasOrdenes;
    QObject* m_watcher = nullptr;         // on the application while the card is open
    QMetaObject::Connection m_focoFuera;  // the focus leaving the box closes the card
    std::vector<Orden> m_filtered;
    bool m_showSuggestions = false;
    int m_tapCount = 0;
    FormField* m_field = nullptr;
    QListView* m_list = nullptr;
    OrdenSuggestionModel* m_model = nullptr;
};
