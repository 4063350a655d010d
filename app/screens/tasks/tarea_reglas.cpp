/*
 * Turns the stored state, category and result words of a task into the labels, colours and icon
 * names its card shows, and tells finished tasks from open ones. The functions keep no state of
 * their own: each compares its argument with literal stored words, and those that return a look
 * fall back to a general one for a word they don't know.
 */
#include "screens/tasks/tarea_reglas.h"

#include "utils/utils.h"
#include "widgets/theme.h"

namespace TareaReglas {

Estado estado(const QString& estado) {
    // Matching ignores case and outer spaces, so " LISTA " still reads as "Realizada".
    const QString key = estado.toLower().trimmed();
    const QString own = Utils::capitalize(estado);
    const QString clock = QStringLiteral("schedule");
    if (key == QLatin1String("agendar")) return {QStringLiteral("Agendar"), Theme::purple(), clock};
    if (key == QLatin1String("insistir"))
        return {QStringLiteral("Volver a Llamar"), Theme::purple(), QStringLiteral("phone_in_talk")};
    if (key == QLatin1String("reagendar"))
        return {QStringLiteral("Reagendar Cita"), Theme::warning(), QStringLiteral("event_repeat")};
    if (key == QLatin1String("lista"))
        return {QStringLiteral("Realizada"), Theme::paidGreen(), QStringLiteral("check_circle")};
    // Both words share the look but keep their own capitalised label, so the card still tells them
    // apart.
    if (key == QLatin1String("cancelada") || key == QLatin1String("anulada"))
        return {own, Theme::error(), QStringLiteral("cancel")};
    return {own, Theme::purple(), clock};
}

QString categoria(const QString& categoria) {
    // The case must match here: "citafacial" becomes "Cita Facial", while a differently cased word
    // goes to the plain capitalising below.
    if (categoria == QLatin1String("citafacial")) return QStringLiteral("Cita Facial");
    if (categoria == QLatin1String("citasesionbelleza")) return QStringLiteral("Cita Sesión de Belleza");
    if (categoria == QLatin1String("sesioninformativa")) return QStringLiteral("Sesión informativa");
    return Utils::capitalize(categoria);
}

QColor resultadoColor(const std::optional<QString>& resultado) {
    // A missing result becomes an empty string, matches no word and ends up grey.
    const QString r = resultado.value_or(QString()).toLower();
    if (r == QLatin1String("positivo")) return Theme::resultPositive();
    if (r == QLatin1String("negativo")) return Theme::resultNegative();
    if (r == QLatin1String("neutro")) return Theme::resultNeutral();
    return Theme::grey();
}

bool esGestionada(const Tarea& tarea) {
    const QString e = tarea.estado.toLower();
    return e == QLatin1String("lista") || e == QLatin1String("anulada") || e == QLatin1String("cancelada");
}

}  // namespace TareaReglas
