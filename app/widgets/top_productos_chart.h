#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "models/json_read.h"
#include "widgets/modal_overlay.h"

class QLabel;
class QStackedWidget;
class QTableWidget;
class QToolButton;

// The classic home's table of the ten best sellers over the month list, with
// a button to the whole product history.
class TopProductosChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLargoNombre = 40;

    explicit TopProductosChart(models::Json ventas = models::Json::array(), QWidget* parent = nullptr);

    // Starts a fresh ranking of the new list; the rows shown stay until it arrives.
    void setVentas(models::Json ventas);

    // Ranks the current list and shows the result (the newest ranking wins).
    QCoro::Task<> cargar();
    // The table's ten: any cached ranking's first ten, else ranked from this
    // list; throws when a month cannot be read.
    QCoro::Task<models::Json> getTopProductosHistoricos();
    // The expand button: a short wait under a loading layer, then the whole
    // product history with this list.
    QCoro::Task<> expandir();

    // The width the columns are fractions of: half a window wider than
    // 850 px, the whole window otherwise.
    static int anchoBase(int anchoVentana);
    // A name longer than 40 characters: its first 40 and "...".
    static QString nombreCorto(const QString& nombre);
    static QString cantidadTexto(double cantidad);

    // State, for tests.
    const models::Json& filas() const { return m_filas; }
    bool mostrandoTabla() const;
    bool isLoading() const { return m_cargando > 0; }
    QTableWidget* tabla() const { return m_tabla; }
    QToolButton* expandButton() const { return m_expandir; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void mostrar();
    void ajustarColumnas();

    models::Json m_ventas;
    models::Json m_filas;
    bool m_hayRanking = false;
    int m_generacion = 0;
    int m_cargando = 0;
    QPointer<QWidget> m_ventanaVigilada;

    QStackedWidget* m_pila = nullptr;
    QTableWidget* m_tabla = nullptr;
    QToolButton* m_expandir = nullptr;
    QPointer<ModalOverlay> m_espera;
};
