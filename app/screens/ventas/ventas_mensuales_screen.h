#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "models/json_read.h"
#include "navigator.h"
#include "screens/common/screen_links.h"

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class VentasMensualesCard;

// "Ventas mensuales": her months, newest first, each a card that opens to
// what was paid, what is owed, the receipts and the products sold; a year
// filter and the totals of the months shown. The open month is remembered.
class VentasMensualesScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    using Json = models::Json;

    explicit VentasMensualesScreen(QWidget* parent = nullptr);

    // The months from the cache, or fetched (and cached) when it is empty;
    // then the years and the month to open.
    QCoro::Task<> cargarDatos();
    // The stored month when it is loaded, else the first month shown.
    std::optional<QString> resolveInitialExpandedId(std::optional<QString> stored) const;
    // "2025-3": year, "-", month, without leading zeros.
    static QString ventaId(const Json& venta);
    // The months under the year filter, in their stored order.
    std::vector<const Json*> getVentasFiltradas() const;
    QCoro::Task<> mostrarDialogoFiltroAnios();
    // The last day of a month, to its last millisecond (local time), so the
    // month's receipts of that day are in its range.
    static QDateTime getLastDayOfMonth(int anio, int mes);
    // A month card opened or closed.
    QCoro::Task<> cambiarExpansion(QString id, bool abierta);
    // What "Aplicar" of the year filter does.
    void aplicarFiltro(QList<int> anios, bool todos);

    // The tiles' actions.
    void abrirFacturas(const Json& venta, std::optional<QString> estado, std::optional<QString> origen);
    void abrirProductos(const Json& venta);
    // The back arrow: a fresh home on top; this list stays underneath.
    void volver();
    bool handleBack() override;

    // A month with receipts: a summary of zeros (a month refreshed after its
    // last receipt went) is no month of sales.
    static bool tieneVentas(const Json& venta);

    // State, for tests.
    bool isLoading() const { return m_loading; }
    // The saved figures are shown while the months are due for a refresh
    // that has not come: the note that says so, or none.
    std::optional<QString> avisoGuardadas() const { return m_avisoGuardadas; }
    const Json& ventas() const { return *m_ventas; }
    std::optional<QString> expandedId() const { return m_expandedId; }
    const QList<int>& allYears() const { return m_allYears; }
    const QList<int>& selectedYears() const { return m_selectedYears; }
    bool allYearsSelected() const { return m_allYearsFlag; }
    // The items handed to the month detail, kept per month so what it loads stays.
    ScreenLinks::VentasItems itemsDe(const Json& venta);
    QList<VentasMensualesCard*> cards() const { return m_cards; }
    VentasMensualesCard* card(const QString& id) const;
    QWidget* footBar() const { return m_foot; }
    QString footRecibos() const;
    QString footTotal() const;
    QToolButton* filtroButton() const { return m_filtro; }
    QWidget* currentBody() const;

Q_SIGNALS:
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mostrar();
    void reconstruirTarjetas();
    void marcarExpandida();

    bool m_loading = true;
    // Shared with the cache, which keeps the month list parsed.
    std::shared_ptr<const Json> m_ventas = std::make_shared<const Json>(Json::array());
    std::optional<QString> m_expandedId;
    QList<int> m_allYears;
    QList<int> m_selectedYears;
    bool m_allYearsFlag = true;
    QHash<QString, ScreenLinks::VentasItems> m_items;
    std::optional<QString> m_avisoGuardadas;

    QStackedWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_aviso = nullptr;
    QVBoxLayout* m_column = nullptr;
    QList<VentasMensualesCard*> m_cards;
    QWidget* m_foot = nullptr;
    QLabel* m_footRecibos = nullptr;
    QLabel* m_footTotal = nullptr;
    QToolButton* m_filtro = nullptr;
};

// One month: its header opens and closes it (click, Enter or Space); open,
// four tiles, each a button.
class VentasMensualesCard : public QWidget {
    Q_OBJECT
public:
    VentasMensualesCard(const models::Json& venta, bool expandida, QWidget* parent = nullptr);

    QString id() const { return m_id; }
    QString titulo() const { return m_titulo; }
    bool isExpanded() const { return m_expandida; }
    void setExpanded(bool expandida);
    QAbstractButton* header() const { return m_header; }
    // "Total Abonos", "Total Saldo", "Recibos", "Productos".
    QAbstractButton* tile(const QString& label) const;
    QString tileValue(const QString& label) const;
    QList<QAbstractButton*> tiles() const { return m_tiles; }

    // "Marzo 2025".
    static QString tituloDe(const models::Json& venta);

Q_SIGNALS:
    void expansionChanged(bool abierta);
    void tileActivated(const QString& label);

private:
    QString m_id;
    QString m_titulo;
    bool m_expandida = false;
    QAbstractButton* m_header = nullptr;
    QWidget* m_cuerpo = nullptr;
    QList<QAbstractButton*> m_tiles;
};
