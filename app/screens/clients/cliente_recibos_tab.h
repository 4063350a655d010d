#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDate>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/factura.h"
#include "screens/clients/cliente_detail_parts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class QAbstractButton;

// The filters of a client's receipts. Dates are days: a receipt passes the
// start day when the day it shows (local time) is that day or later, and
// the end day when it shows that day or earlier.
struct FiltrosRecibos {
    QString numero;                 // as typed: case and blanks count
    std::optional<QString> estado;  // compared lower-cased
    std::optional<QDate> inicio;
    std::optional<QDate> fin;
};

struct TotalesRecibos {
    double ventas = 0;
    double abonos = 0;
    double saldo = 0;
};

// Shown receipts and, after them, one row with the totals.
class RecibosModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { FacturaRole = Qt::UserRole + 1, TotalesRole };
    using QAbstractListModel::QAbstractListModel;

    void setRecibos(std::vector<Factura> recibos, TotalesRecibos totales);
    const std::vector<Factura>& recibos() const { return m_recibos; }
    bool isTotalesRow(int row) const { return row == int(m_recibos.size()) && !m_recibos.empty(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Factura> m_recibos;
    TotalesRecibos m_totales;
};

class ReciboCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Recibos": the client's receipts, newest first, with the filter panel, the
// cards and the totals of the receipts shown.
class ClienteRecibosTab : public QWidget {
    Q_OBJECT
public:
    explicit ClienteRecibosTab(Cliente cliente, QWidget* parent = nullptr);

    // Loaded once, when the detail opens.
    QCoro::Task<> cargarFacturas();
    void aplicarFiltros();
    void limpiarFiltros();
    void setEstadoFiltro(std::optional<QString> estado);
    void setFechaInicio(std::optional<QDate> dia);
    void setFechaFin(std::optional<QDate> dia);
    void setNumeroFiltro(const QString& texto);
    QCoro::Task<> elegirFechaInicio();
    QCoro::Task<> elegirFechaFin();
    void abrirFactura(int row);
    void nuevaFactura();

    // An annulled receipt counts in none of the three; a paid one counts its
    // whole total as paid; any other its instalments.
    static TotalesRecibos calcularTotales(const std::vector<Factura>& facturas);
    static bool pasaFiltros(const Factura& factura, const FiltrosRecibos& filtros);
    // The date a card shows: the stored day, "dd/MM/yyyy".
    static QString textoFecha(const Factura& factura);

    bool isLoading() const { return m_load.loading; }
    const std::optional<QString>& errorText() const { return m_load.error; }
    const std::vector<Factura>& facturas() const { return m_facturas; }
    const std::vector<Factura>& mostradas() const { return m_model->recibos(); }
    const TotalesRecibos& totales() const { return m_totales; }
    const FiltrosRecibos& filtros() const { return m_filtros; }
    QString emptyText() const;
    void setFiltrosOpen(bool open);
    QListView* list() const { return m_list; }
    // The tab's one scrolling column: filters, cards and totals.
    QScrollArea* scrollArea() const { return m_scroll; }
    QLineEdit* numeroField() const { return m_numero; }

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void redrawFechas();

    Cliente m_cliente;
    std::vector<Factura> m_facturas;
    ClienteDetailParts::TabLoad m_load;
    FiltrosRecibos m_filtros;
    TotalesRecibos m_totales;

    RecibosModel* m_model = nullptr;
    QWidget* m_filtrosBody = nullptr;
    QAbstractButton* m_filtrosHeader = nullptr;
    QLineEdit* m_numero = nullptr;
    QComboBox* m_estado = nullptr;
    QAbstractButton* m_inicio = nullptr;
    QAbstractButton* m_fin = nullptr;
    ListStates* m_body = nullptr;
    QLabel* m_empty = nullptr;
    QListView* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
    void fitList();
    QWidget* m_fab = nullptr;
};
