#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

#include "models/factura.h"
#include "navigator.h"
#include "widgets/paged_list_loader.h"
#include "widgets/paged_list_model.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class ListStates;
class QToolButton;

// Paints one receipt of the list: initials badge, number, state chip, client,
// date, and the amounts (the paid total, or total, paid and balance).
class FacturaCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 150;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The filters of the list. Dates are her days: the end day counts whole.
struct FiltrosFacturas {
    std::optional<QString> estado;
    std::optional<QDate> inicio;
    std::optional<QDate> fin;
    std::optional<QString> numero;
};

// "Recibos": the consultant's receipts, newest first, 20 a page, filtered by
// state, number and days; opens one, starts a new one and exports the
// filtered issued receipts to a workbook.
class FacturasScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    static constexpr int kFacturasPorPagina = 20;

    explicit FacturasScreen(std::optional<QDateTime> fechaInicio = std::nullopt,
                            std::optional<QDateTime> fechaFin = std::nullopt,
                            std::optional<QString> estado = std::nullopt, std::optional<QString> origen = std::nullopt,
                            QWidget* parent = nullptr);

    QCoro::Task<> cargarFacturas();
    QCoro::Task<> cargarMasFacturas();
    QCoro::Task<> exportar();
    QCoro::Task<> limpiarFiltros();
    QCoro::Task<> selectDate(bool inicio);
    QCoro::Task<> abrirFactura(int row);
    void nuevaFactura();
    QCoro::Task<> volver();
    // The strip of receipt changes left half-done; its "Reintentar" finishes them and loads again.
    // Esc and the other back gestures go where the back arrow goes.
    bool handleBack() override;

    // Filter changes, as the controls make them; each loads page 1 again.
    void setEstado(std::optional<QString> estado);
    void setNumero(const QString& texto);
    void setFechaInicio(std::optional<QDate> dia);
    void setFechaFin(std::optional<QDate> dia);

    // The bounds sent for the days: the start day from 00:00, the end day
    // up to its last millisecond.
    static std::optional<QDateTime> desde(std::optional<QDate> dia);
    static std::optional<QDateTime> hasta(std::optional<QDate> dia);

    // State, for tests and the benchmark.
    const QList<Factura>& facturas() const { return m_model->items(); }
    const FiltrosFacturas& filtros() const { return m_filtros; }
    bool isLoading() const { return m_loader->isLoading(); }
    bool isLoadingMore() const { return m_model->isLoadingMore(); }
    bool hasMore() const { return m_model->hasMore(); }
    bool isExporting() const { return m_exportando; }
    std::optional<QString> errorText() const { return m_loader->error(); }
    QListView* list() const { return m_list; }
    QComboBox* estadoBox() const { return m_estado; }
    QLineEdit* numeroField() const { return m_numero; }
    QAbstractButton* inicioButton() const { return m_inicio; }
    QAbstractButton* finButton() const { return m_fin; }
    QToolButton* exportButton() const { return m_exportButton; }
    QToolButton* limpiarButton() const { return m_limpiarButton; }
    QAbstractButton* filtrosHeader() const { return m_filtrosHeader; }
    ListStates* body() const { return m_body; }
    // Puts rows in place as a load would (benchmark).
    void mostrarFacturas(QList<Factura> rows, bool more);

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    void redrawFiltros();
    void filtrosCambiados();
    QCoro::Task<QList<Factura>> pagina(FiltrosFacturas filtros, int page);

    FiltrosFacturas m_filtros;
    bool m_exportando = false;

    PagedListModel<Factura>* m_model = nullptr;
    PagedListLoader<Factura>* m_loader = nullptr;
    QListView* m_list = nullptr;
    ListStates* m_body = nullptr;
    QComboBox* m_estado = nullptr;
    QLineEdit* m_numero = nullptr;
    QAbstractButton* m_inicio = nullptr;
    QAbstractButton* m_fin = nullptr;
    QAbstractButton* m_filtrosHeader = nullptr;
    QWidget* m_filtrosBody = nullptr;
    QToolButton* m_exportButton = nullptr;
    QToolButton* m_limpiarButton = nullptr;
    QWidget* m_pendientes = nullptr;
    QPushButton* m_nuevo = nullptr;
    QWidget* m_exportCover = nullptr;
};
