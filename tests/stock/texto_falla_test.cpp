// What the stock, cost and order screens show of a failed result.
#include <gtest/gtest.h>

#include "services/stock_lotes.h"

namespace {

TEST(TextoFalla, NoExceptionFormNorBackendWordsReachTheScreen) {
    struct Case {
        const char* code;
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        // The services' own Spanish texts stay.
        {"NO_TOKEN", "No hay sesión activa", "No hay sesión activa"},
        {"NOT_FOUND", "No existe una orden con ese número para tu cuenta.",
         "No existe una orden con ese número para tu cuenta."},
        {"ERROR", "No se encontró el token", "No se encontró el token"},
        // A failure caught on the way, as the maps carry it.
        {"NETWORK_ERROR", "ClientException: Connection refused", "No se pudo conectar con el servidor."},
        {"NETWORK_ERROR", "FormatException: La respuesta de error no es JSON válido",
         "El servidor dio una respuesta inesperada."},
        {"NETWORK_ERROR", "Exception: Error al obtener costos: 500",
         "Error al obtener costos: el servidor respondió con un error (código 500)."},
        {"NETWORK_ERROR", "[json.exception.type_error.302] type must be string", "Ocurrió un error inesperado."},
        {"", "Exception: Error de conexión.", "Error de conexión."},
        // Caught under a prefix, whatever the code: read as every screen reads it.
        {"ERROR", "Error al buscar costo: ClientException: Connection refused",
         "Error al buscar costo: No se pudo conectar con el servidor."},
        // The backend's own words, whatever they are.
        {"UNKNOWN_ERROR", "Forbidden", "El servidor no aceptó la solicitud."},
        {"400", "[{\"messages\":[{\"id\":\"x\",\"message\":\"Bad\"}]}]", "El servidor no aceptó la solicitud."},
        {"PARSE_ERROR", "Error al procesar respuesta del servidor: Not Found", "El servidor no aceptó la solicitud."},
        {"", "Error al actualizar precio (500)", "El servidor no aceptó la solicitud."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stock::textoFalla(QString::fromUtf8(c.code), QString::fromUtf8(c.message)),
                  QString::fromUtf8(c.shown))
            << c.code << " / " << c.message;
}

}  // namespace

TEST(CantidadDisponible, UnitsOfNoOrderAreTheStockLessTheLotsUnsoldUnits) {
    const auto lote = [](qint64 orden, qint64 cantidad, std::optional<qint64> vendidos) {
        Costo c;
        c.cantidad = cantidad;
        c.vendidos = vendidos;
        c.orden = models::Related<Orden>::ofId(orden);
        return c;
    };
    Inventario fila;
    fila.cantidad = 12;
    fila.costos = {lote(1, 8, 3), lote(2, 7, 2)};  // 15 bought into lots, 5 of them sold: 10 unsold
    EXPECT_EQ(stock::getCantidadDisponible(fila, std::nullopt), 2);
    EXPECT_EQ(stock::getCantidadDisponible(fila, 2), 7);
    fila.costos = {lote(1, 14, std::nullopt)};
    EXPECT_EQ(stock::getCantidadDisponible(fila, std::nullopt), 0);
}
