#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <optional>
#include <vector>

#include "services/cartera_service.h"

class QChartView;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class NoConnectionWidget;

// "Estadísticas de Cartera": her receivables for a period she chooses, the
// split of what she sold into overdue, due soon, current and collected, and
// the invoices behind the first two.
class EstadisticasCarteraScreen : public QWidget {
    Q_OBJECT
public:
    // One slice of the ring and its legend row.
    struct Seccion {
        QString clave;  // "carteraVencida", ...
        double valor = 0;
        QColor color;
        QString texto;  // the share on the slice, or empty
    };

    explicit EstadisticasCarteraScreen(QWidget* parent = nullptr);

    QCoro::Task<> _cargarPrimeraFechaYEstadisticas();
    QCoro::Task<> _cargarEstadisticas();
    // A tap on a period chip.
    QCoro::Task<> _buildQuickFilterChip(QString label);
    QCoro::Task<> elegirDesde();
    QCoro::Task<> elegirHasta();
    void _mostrarFacturasVencidas();
    void _mostrarFacturasProximasAVencer();

    static std::vector<Seccion> _getSections(const std::optional<EstadisticasCartera>& stats);
    // "$ 300 (15.0%)" for one legend value.
    static QString _legendText(double valor, double suma);
    // The picker bounds: first day never after the last, initial in between.
    struct RangoFechas {
        QDate primera;
        QDate ultima;
        QDate inicial;
    };
    static RangoFechas rangoDesde(std::optional<QDateTime> primeraVenta, std::optional<QDateTime> desde,
                                  std::optional<QDateTime> hasta, QDate hoy);
    static RangoFechas rangoHasta(std::optional<QDateTime> primeraVenta, std::optional<QDateTime> desde,
                                  std::optional<QDateTime> hasta, QDate hoy);

    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    // Why the period was not read (it ends before it starts), or none.
    std::optional<QString> aviso() const { return m_aviso; }
    const std::optional<EstadisticasCartera>& estadisticas() const { return m_stats; }
    const std::vector<CarteraFactura>& facturasVencidas() const { return m_vencidas; }
    const std::vector<CarteraFactura>& facturasProximas() const { return m_proximas; }
    std::optional<QDateTime> hasta() const { return m_hasta; }
    std::optional<QString> selectedChip() const { return m_chip; }
    QList<int> anos() const { return m_anos; }
    void setService(CarteraService service) { m_service = std::move(service); }

Q_SIGNALS:
    void stateChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The overdue and due-soon lists from the period's pending invoices.
    void separarListas(const std::vector<CarteraFactura>& pendientes);
    // Drops the figures and lists read for an earlier period.
    void olvidarPeriodo();
    void render();
    void renderChips();
    void renderChart();
    void renderLegend();
    QCoro::Task<> cambiarPeriodo(QDateTime desde, QDateTime hasta);

    CarteraService m_service;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_loadingMessage;
    std::optional<QString> m_aviso;
    std::optional<EstadisticasCartera> m_stats;
    std::vector<CarteraFactura> m_vencidas;
    std::vector<CarteraFactura> m_proximas;
    std::optional<QDateTime> m_desde;
    std::optional<QDateTime> m_hasta;
    std::optional<QDateTime> m_primeraVenta;
    QList<int> m_anos;
    std::optional<QString> m_chip;
    std::optional<QDateTime> m_defaultDesde;
    std::optional<QDateTime> m_defaultHasta;
    // Only the latest load may land: each start takes a new number.
    quint64 m_generation = 0;

    QStackedWidget* m_body = nullptr;
    QLabel* m_loadingLabel = nullptr;
    NoConnectionWidget* m_noConnection = nullptr;
    QPushButton* m_desdeBox = nullptr;
    QPushButton* m_hastaBox = nullptr;
    QLabel* m_avisoLabel = nullptr;
    QLabel* m_omitidasLabel = nullptr;
    QWidget* m_cifras = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QList<QPushButton*> m_chips;
    QLabel* m_totalVentas = nullptr;
    QLabel* m_totalCartera = nullptr;
    QStackedWidget* m_chartArea = nullptr;
    QChartView* m_chart = nullptr;
    QVBoxLayout* m_legend = nullptr;
    QList<QPushButton*> m_legendRows;
};
