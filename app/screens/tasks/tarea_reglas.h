#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "models/tarea.h"

// What a task's card says about it, the same wherever tasks are listed (the
// client's follow-up tab, the prospect detail).
namespace TareaReglas {

struct Estado {
    QString label;
    QColor color;
    QString icon;  // Material icon name
};

// The state's pill: "lista" reads "Realizada", "insistir" "Volver a Llamar"...
Estado estado(const QString& estado);
QString categoria(const QString& categoria);
// Positive, negative and neutral results in their colours; anything else grey.
QColor resultadoColor(const std::optional<QString>& resultado);
// Done, annulled or cancelled: hidden unless she asks for managed tasks.
bool esGestionada(const Tarea& tarea);

}  // namespace TareaReglas
