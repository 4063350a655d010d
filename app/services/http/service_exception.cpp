/*
 * Gives each failure two texts: failureText keeps the form that names its kind, and userMessage
 * gives the Spanish words for a person. Once a failure has been flattened into a longer message
 * its type is gone, so the tests on text look for the marks that the exception constructors wrote.
 */
#include "services/http/service_exception.h"

#include "services/http/readable_failure.h"

const QString kTextoSinConexion = QStringLiteral("No se pudo conectar con el servidor.");
const QString kTextoSinRespuesta = QStringLiteral(
    "No llegó la respuesta del servidor: puede que se haya guardado. Si lo intentas de nuevo, "
    "primero se revisa, sin repetirlo.");
const QString kTextoSinRevisar = QStringLiteral(
    "No se pudo consultar al servidor si el intento anterior quedó guardado, así que no se envió de nuevo. Si lo "
    "intentas otra vez, primero se revisa, sin repetirlo.");

QString failureText(const std::exception& e) {
    if (const auto* service = dynamic_cast<const ServiceException*>(&e)) return service->toString();
    return QString::fromUtf8(e.what());
}

QString userMessage(const std::exception& e) {
    // Goes from the most derived type to the base, because a cast to a base also matches:
    // TransportException asked first would hide both kinds that may have been stored.
    if (dynamic_cast<const SinRevisar*>(&e)) return kTextoSinRevisar;
    if (dynamic_cast<const RespuestaPerdida*>(&e)) return kTextoSinRespuesta;
    if (dynamic_cast<const TransportException*>(&e)) return kTextoSinConexion;
    if (dynamic_cast<const FormatException*>(&e)) return QStringLiteral("El servidor dio una respuesta inesperada.");
    if (const auto* service = dynamic_cast<const ServiceException*>(&e)) {
        // Messages built from an inner failure may still carry its form. A
        // transport's is told in Spanish (a lost answer with its own text).
        QString text = service->message();
        // Must come before the removals below, which would cut "ClientException: " down to
        // "Client" and lose the transport mark. "FormatException: " goes before "Exception: " for
        // the same reason.
        if (text.contains(QLatin1String("ClientException: "))) return readableFailure(text);
        for (const QString& form : {QStringLiteral("FormatException: "), QStringLiteral("Exception: ")})
            text.remove(form);
        return legible(text);
    }
    return QStringLiteral("Ocurrió un error inesperado.");
}

bool esRespuestaPerdida(const std::exception& e) {
    if (dynamic_cast<const RespuestaPerdida*>(&e)) return true;
    if (dynamic_cast<const TransportException*>(&e)) return false;
    // A plain service failure may wrap a lost answer, which only its message still shows.
    if (const auto* service = dynamic_cast<const ServiceException*>(&e)) return esRespuestaPerdida(service->message());
    return false;
}

namespace {
// Whether the innermost transport failure in a text form begins with `marca`.
bool transporteEmpiezaCon(const QString& failureText, const QString& marca) {
    static const QLatin1String kForma("ClientException: ");
    // The last mark is the innermost failure's. `marca` must follow it directly, so
    // "ClientException: SinRespuesta: x" matches, while the same word elsewhere in the text does
    // not.
    const qsizetype transporte = failureText.lastIndexOf(kForma);
    return transporte >= 0 && QStringView(failureText).mid(transporte + kForma.size()).startsWith(marca);
}
}  // namespace

bool esRespuestaPerdida(const QString& failureText) {
    return transporteEmpiezaCon(failureText, QLatin1String(RespuestaPerdida::kMarca));
}

bool esSinRevisar(const QString& failureText) {
    // Both marks, in the order the nested constructors write them; whatever matches here also
    // passes esRespuestaPerdida.
    return transporteEmpiezaCon(failureText,
                                QLatin1String(RespuestaPerdida::kMarca) + QLatin1String(SinRevisar::kMarcaSinRevisar));
}
