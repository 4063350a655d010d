// The failure texts of result maps as the company and task screens show
// them: no exception form and no transport (English) description.
#include <gtest/gtest.h>

#include "services/http/service_exception.h"
#include "widgets/readable_failure.h"

namespace agendatest {
namespace {

TEST(ReadableFailureTest, KeepsThePrefixAndDropsTheExceptionText) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"Error de conexión: ClientException: Connection refused",
         "Error de conexión: No se pudo conectar con el servidor."},
        {"Error de conexión: FormatException: Unexpected character at 3",
         "Error de conexión: El servidor dio una respuesta inesperada."},
        {"Error al crear tarea: Exception: Error al crear tarea: 500",
         "Error al crear tarea: el servidor respondió con un error (código 500)."},
        // A prefix the next layer repeats stands once; the server's English
        // after a status does not reach her.
        {"Error al actualizar Cliente: Error al actualizar el cliente: Error al actualizar el cliente: 401 - "
         "Internal Server Error",
         "Error al actualizar Cliente: el servidor respondió con un error (código 401)."},
        {"Error al guardar: 404 - Not Found\nmore",
         "Error al guardar: el servidor respondió con un error (código 404)."},
        // A request that went out and got no answer may have been done.
        {"Error al crear tarea: ClientException: SinRespuesta: La conexión se cerró antes de la respuesta del servidor",
         "Error al crear tarea: No llegó la respuesta del servidor: puede que se haya guardado. Si lo intentas de "
         "nuevo, primero se revisa, sin repetirlo."},
        // A create whose earlier try could not be looked for sent nothing.
        {"Error de conexión: ClientException: SinRespuesta: SinRevisar: la búsqueda respondió 502",
         "Error de conexión: No se pudo consultar al servidor si el intento anterior quedó guardado, así que no se "
         "envió de nuevo. Si lo intentas otra vez, primero se revisa, sin repetirlo."},
        {"No hay stock suficiente: 400", "No hay stock suficiente: 400"},  // a quantity, not a status
        {"El nombre ya existe", "El nombre ya existe"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readableFailure(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown)) << c.given;
}

// A thrown failure built from an inner one reads the same way: no form of
// it, and the transport's words in Spanish.
TEST(ReadableFailureTest, AThrownFailureCarryingAnInnerOneReadsInSpanish) {
    const struct {
        QString given;
        QString shown;
    } cases[] = {
        {QStringLiteral("Error de conexión: ClientException: SinRespuesta: Connection closed"),
         QStringLiteral("Error de conexión: ") + kTextoSinRespuesta},
        {QStringLiteral("Error de conexión: ClientException: Connection refused"),
         QStringLiteral("Error de conexión: No se pudo conectar con el servidor.")},
        {QStringLiteral("Error al leer: FormatException: Se esperaba una lista de cuentas"),
         QStringLiteral("Error al leer: Se esperaba una lista de cuentas")},
    };
    for (const auto& c : cases) EXPECT_EQ(userMessage(ServiceException(c.given)), c.shown) << c.given.toStdString();
    EXPECT_EQ(userMessage(SinRevisar(QStringLiteral("la búsqueda respondió 401"))), kTextoSinRevisar);
}

}  // namespace
}  // namespace agendatest
