/*
 * Reads, writes, copies and prints a bank account record that may carry its consultant. Each field
 * is optional, and the nested consultant is handed to Consultora's own conversions in both
 * directions.
 */
#include "models/cuenta.h"

using models::Json;
using models::jsonOf;
using models::JsonReader;

Cuenta Cuenta::fromJson(const Json& json) {
    const JsonReader r(json, "Cuenta");
    Cuenta c;
    c.id = r.optInt("id");
    c.banco = r.optText("banco");
    c.numero = r.optText("numero");
    c.tipo = r.optText("tipo");
    c.nota = r.optText("nota");
    // The relation may arrive as a full object, built by fromJson, or as a bare id, built by
    // soloId.
    c.consultora = r.optRelation<Consultora>("consultora", Consultora::fromJson, Consultora::soloId);
    c.createdAt = r.optDate("createdAt");
    c.updatedAt = r.optDate("updatedAt");
    return c;
}

Json Cuenta::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["banco"] = jsonOf(banco);
    j["numero"] = jsonOf(numero);
    j["tipo"] = jsonOf(tipo);
    j["nota"] = jsonOf(nota);
    // Goes out as a full object even if it came in as a bare id: 5 becomes an object with id 5 and
    // idUsuario 0.
    j["consultora"] = consultora ? consultora->toJson() : Json(nullptr);
    j["createdAt"] = jsonOf(createdAt);
    j["updatedAt"] = jsonOf(updatedAt);
    return j;
}

Cuenta Cuenta::copyWith(std::optional<QString> newBanco, std::optional<QString> newNumero,
                        std::optional<QString> newTipo, std::optional<QString> newNota) const {
    Cuenta c = *this;
    c.banco = std::move(newBanco);
    c.numero = std::move(newNumero);
    c.tipo = std::move(newTipo);
    // Unlike the three fields above, an empty argument here does not clear. With nota "x", passing
    // nullopt for both banco and nota empties banco and leaves "x".
    if (newNota) c.nota = std::move(newNota);
    return c;
}

QString Cuenta::toString() const {
    auto text = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
    // Only the consultant's id is printed, and the two dates are left out.
    const QString consultoraText =
        consultora ? QStringLiteral("Consultora(id: %1)").arg(consultora->id) : QStringLiteral("null");
    return QStringLiteral("Cuenta(id: ") + (id ? QString::number(*id) : QStringLiteral("null")) +
           QStringLiteral(", banco: ") + text(banco) + QStringLiteral(", numero: ") + text(numero) +
           QStringLiteral(", tipo: ") + text(tipo) + QStringLiteral(", nota: ") + text(nota) +
           QStringLiteral(", consultora: ") + consultoraText + QStringLiteral(")");
}
