#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "models/json_read.h"
#include "services/cliente_service.h"
#include "services/factura_service.h"
#include "services/inventario_service.h"
#include "services/producto_service.h"

// What both home designs load, and how: her session and country, the month
// list (the cache's, or fetched; refreshed behind the screen when due), the
// three counts (each with its own answer and failure) and, for a design
// that shows them, the best sellers, the launches and the best sellers'
// products (one request for all). A view draws from it and redraws on its
// signals; it keeps no loading of its own. Each request reads the session's
// token as it goes out: a home kept open across a sign-in in place sends
// the new one.
//
//     m_model = new HomeModel(HomeModel::ConProductos, this);  // `this`: the view
//     connect(m_model, &HomeModel::mesesChanged, this, [this] { refreshMeses(); });
//     connect(m_model, &HomeModel::falloDeServidor, this, [this](const QString& f) { verificarErrorMantenimiento(f); });
//     runAction(this, QString(), m_model->cargarDatos());
class HomeModel : public QObject {
    Q_OBJECT
public:
    using Json = models::Json;
    enum Alcance { SoloCifras, ConProductos };
    enum ConteoId { Inventario, Clientes, Recibos };

    // One count: loading, its value, or why it could not be read.
    struct Conteo {
        bool loading = true;
        qint64 total = 0;
        std::optional<QString> error;
    };
    // A best seller's product as its photo look-up found it.
    struct ProductoLookup {
        bool done = false;
        std::optional<Producto> producto;
    };

    // A child of `view`; its loads end quietly once the view is no longer shown.
    HomeModel(Alcance alcance, QWidget* view);

    // Whether the last load found a session (a token) to load with.
    bool conSesion() const { return m_conSesion; }
    const std::optional<QString>& pais() const { return m_pais; }

    bool mesesLoading() const { return m_mesesLoading; }
    const std::optional<QString>& mesesError() const { return m_mesesError; }
    const Json& meses() const { return *m_meses; }
    const std::shared_ptr<const Json>& mesesCompartidos() const { return m_meses; }
    // The whole list, each month with its items and buyers: the one held,
    // or the cache's when the home holds only the months' figures.
    QCoro::Task<std::shared_ptr<const Json>> mesesEnteros() const;
    // True while the background refresh of the months is under way.
    bool refrescandoMeses() const { return m_refrescando; }

    // Her sales over the months held: each month's total read as a
    // receipt's amount (whole, neither negative nor beyond the bound); none
    // when one cannot be read, so a damaged month never counts as 0.
    std::optional<qint64> totalVentas() const { return sumarVentas(*m_meses); }
    static std::optional<qint64> sumarVentas(const Json& meses);

    const Conteo& conteo(ConteoId id) const { return m_conteos[id]; }
    bool conteosLoading() const;

    bool rankingLoading() const { return m_rankingLoading; }
    const std::optional<QString>& rankingError() const { return m_rankingError; }
    const Json& ranking() const { return m_ranking; }
    bool lanzamientosLoading() const { return m_lanzamientosLoading; }
    const std::optional<QString>& lanzamientosError() const { return m_lanzamientosError; }
    const std::vector<Producto>& lanzamientos() const { return m_lanzamientos; }
    // The product of a best seller once its look-up ended (null before, or
    // when it was not found).
    const Producto* producto(qint64 id) const;

    // Token, counts and months; then (ConProductos) the best sellers and
    // the launches; the months' refresh when due.
    QCoro::Task<> cargarDatos();
    // Her country ("CO" when none is set).
    void cargarPais();
    // The three counts, started together; each lands and fails on its own.
    void cargarTotalesResumenHome();
    // The ranking shown, through getTopProductosHistoricos.
    QCoro::Task<> recomputeTopVendidos();
    // At most ten best sellers over the months now held (the cached ranking
    // when it holds buyers or receipts); throws what the ranking throws.
    QCoro::Task<Json> getTopProductosHistoricos();
    // Reads the token again first (the retry of a home opened without one).
    QCoro::Task<> reintentarRanking();
    QCoro::Task<> cargarLanzamientos();

Q_SIGNALS:
    void paisChanged();
    void mesesChanged();
    void conteosChanged();
    void rankingChanged();
    void lanzamientosChanged();
    // Looked-up products of the best sellers arrived.
    void productosChanged();
    // A failure of the clients count or of the months' refresh, as logged:
    // the view may take her to maintenance on it.
    void falloDeServidor(const QString& failure);

private:
    void setAllFailed(const QString& text, bool conteos);
    QCoro::Task<> contar(ConteoId id);
    QCoro::Task<> refrescarVentasEnFondo();
    // The months of receipts the program read changed (CacheService::reciboLeido).
    QCoro::Task<> refrescarMesesVistos();
    QCoro::Task<> buscarProductosDelRanking();

    Alcance m_alcance;
    QWidget* m_view;
    ClienteService m_clienteService;
    FacturaService m_facturaService;
    InventarioService m_inventarioService;
    ProductoService m_productoService;

    bool m_conSesion = false;
    std::optional<QString> m_pais;
    bool m_mesesLoading = true;
    std::optional<QString> m_mesesError;
    // Shared with the cache, which keeps the month list parsed.
    std::shared_ptr<const Json> m_meses = std::make_shared<const Json>(Json::array());
    // m_meses holds each stored month's figures only (a home with products
    // shows no more of them): the start reads no month whole.
    bool m_mesesResumen = false;
    bool m_refrescando = false;
    bool m_refrescandoVistos = false;  // refrescarMesesVistos under way
    bool m_vistosOtraVez = false;      // a month was marked meanwhile
    Conteo m_conteos[3];
    bool m_rankingLoading;
    std::optional<QString> m_rankingError;
    Json m_ranking = Json::array();
    bool m_lanzamientosLoading;
    std::optional<QString> m_lanzamientosError;
    std::vector<Producto> m_lanzamientos;
    QHash<qint64, std::shared_ptr<ProductoLookup>> m_productos;
};
