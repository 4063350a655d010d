#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "services/http/service_result.h"

// Whether the product has a price above 0 in the country: "MX" looks at
// `mxn`, "PE" at `pen`, any other code at `precio` (the code upper-cased).
bool productoTienePrecioRegionalParaPais(const Producto& producto, const QString& pais);

// The brand's catalogue ("/productos"), shared by every consultant. The
// caller passes the session token to every operation. Reads throw
// ServiceException with their Spanish text; transport failures and
// unreadable answers reach the caller unchanged.
class ProductoService {
public:
    ProductoService();  // the backend address from the settings
    explicit ProductoService(QString baseUrl);

    struct NombresCategoria {
        std::optional<QString> categoria;
        std::optional<QString> subcategoria;
    };

    // One page of available products by name. Filters are sent only when
    // given and not empty; "MX" and "PE" (exactly) ask for products with
    // that country's price.
    QCoro::Task<std::vector<Producto>> getProductos(QString token, int pageSize, int page, std::optional<QString> pais,
                                                    std::optional<QString> categoriaId = std::nullopt,
                                                    std::optional<QString> nombre = std::nullopt,
                                                    std::optional<QString> subcategoriaId = std::nullopt);
    // Every available product, in pages of 250.
    QCoro::Task<std::vector<Producto>> getAllProductosDisponibles(QString token, std::optional<QString> pais);
    // At most 60 launch products with a price in the country.
    QCoro::Task<std::vector<Producto>> getLanzamientos(QString token, std::optional<QString> pais);
    // None on 404.
    QCoro::Task<std::optional<Producto>> getProductoById(QString token, QString id);
    QCoro::Task<std::optional<Producto>> getProductoById(QString token, qint64 id);
    // The products with these ids, in one request (the server's order; an
    // id it does not know is left out).
    QCoro::Task<std::vector<Producto>> getProductosByIds(QString token, std::vector<qint64> ids);
    QCoro::Task<NombresCategoria> getCategoriaYSubcategoriaNombres(QString token, qint64 id);
    // Writes one country's price; never throws (only "errorMessage" on failure).
    QCoro::Task<ServiceResultOf<Producto>> actualizarProductoPrecioPorPais(QString token, qint64 id, QString pais,
                                                                           double precio);

    static constexpr int kPaginaCompleta = 250;
    static constexpr int kMaxLanzamientos = 60;

private:
    QString m_baseUrl;
};
