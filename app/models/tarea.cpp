/*
 * Reads, writes, copies and compares task records. There are two ways in: fromJson throws at the
 * first bad field, while fromListJson fills what it can through the tareaList helpers, which treat
 * a wrong kind like a missing key. Both hold the client by shared pointer, and copyWith, equality
 * and hash work on that pointer, so two readings of the same JSON with a client are not equal.
 */
#include "models/tarea.h"

#include <QHash>
#include <QRegularExpression>
#include <cstdint>
#include <limits>

using models::Json;
using models::jsonOf;
using models::JsonReader;

Tarea Tarea::fromJson(const Json& json) {
    const JsonReader r(json, "Tarea");
    Tarea t;
    t.id = r.reqInt("id");
    t.fecha = r.reqDate("fecha");
    t.nombre = r.reqText("nombre");
    t.tipo = r.reqText("tipo");
    t.estado = r.reqText("estado");
    // A client that was deleted (or never set) leaves no record: the screens
    // say "Cliente no disponible".
    if (auto cliente = r.optRelation<Cliente>("cliente", Cliente::fromJson, Cliente::soloId))
        t.cliente = std::make_shared<const Cliente>(std::move(*cliente));
    // Missing, null and {} all become a default Consultora, so only another kind, such as text, or
    // a refusal by its own reader throws.
    t.consultora =
        r.optRelation<Consultora>("consultora", Consultora::fromJson, Consultora::soloId).value_or(Consultora{});
    t.categoria = r.reqText("categoria");
    t.resultado = r.optText("resultado");
    t.descripcion = r.reqText("descripcion");
    t.idPedido = r.optInt("idPedido");
    t.numeroPedido = r.optText("numeroPedido");
    return t;
}

namespace {

QString tareaListText(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// Keeps a missing text apart from an empty one, which tareaListText merges.
std::optional<QString> tareaListOptText(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> tareaListInt(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_integer()) return std::nullopt;
    // Above 9223372036854775807 the conversion would wrap to a negative number, so such a value
    // counts as missing.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->get<qint64>();
}

// The date and time as written (held as UTC fields, as the server's "Z"
// form holds her wall clock); a text without a leading date is read as an
// ISO 8601 moment in her zone.
QDateTime tareaListFecha(const Json& json) {
    // Anchored only at the start, so a trailing offset is ignored: "2024-03-05T14:30:00-05:00"
    // keeps 14:30. Static, so the pattern is built once.
    static const QRegularExpression leading(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?"));
    const QString text = tareaListText(json, "fecha").trimmed();
    if (text.isEmpty()) return {};
    const QRegularExpressionMatch m = leading.match(text);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // An impossible day such as 2024-02-30 ends here as an invalid date, without trying the
        // ISO reading below.
        if (!date.isValid()) return {};
        QTime time(0, 0);
        // Absent seconds and fraction convert to 0. The fraction is padded on the right to
        // milliseconds, so ".5" becomes 500, not 5. An impossible time such as 25:00 leaves
        // midnight, and the date survives.
        if (m.hasCaptured(4)) {
            const QTime written(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                                m.captured(7).leftJustified(3, QLatin1Char('0')).toInt());
            if (written.isValid()) time = written;
        }
        return QDateTime(date, time, Qt::UTC);
    }
    // Reached by forms without hyphens, such as 20240305T143000Z. The instant moves to the local
    // zone and its fields are then relabelled as UTC: five hours behind UTC, 14:30 is held as
    // 09:30.
    const std::optional<QDateTime> moment = models::parseIsoDate(text);
    if (!moment) return {};
    const QDateTime local = moment->toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

}  // namespace

Tarea Tarea::fromListJson(const Json& json) {
    Tarea t;
    if (!json.is_object()) return t;
    t.id = tareaListInt(json, "id").value_or(0);
    t.fecha = tareaListFecha(json);
    t.nombre = tareaListText(json, "nombre");
    t.tipo = tareaListText(json, "tipo");
    t.estado = tareaListText(json, "estado");
    const auto cliente = json.find("cliente");
    if (cliente != json.end() && cliente->is_object() && !cliente->empty()) {
        try {
            t.cliente = std::make_shared<const Cliente>(Cliente::fromJson(*cliente));
        } catch (const std::exception&) {
            // The strict client reader gives all or nothing, so after its refusal the id and both
            // names are picked out one by one.
            Cliente names;
            names.id = tareaListInt(*cliente, "id");
            names.nombres = tareaListOptText(*cliente, "nombres");
            names.apellidos = tareaListOptText(*cliente, "apellidos");
            t.cliente = std::make_shared<const Cliente>(std::move(names));
        }
    } else if (const std::optional<qint64> id = tareaListInt(json, "cliente")) {
        t.cliente = std::make_shared<const Cliente>(Cliente::soloId(*id));
    }
    // optRelation still throws on a wrong kind; catching it here costs only the consultant, not
    // the whole task.
    try {
        const JsonReader r(json, "Tarea");
        t.consultora =
            r.optRelation<Consultora>("consultora", Consultora::fromJson, Consultora::soloId).value_or(Consultora{});
    } catch (const std::exception&) {
        t.consultora = Consultora{};
    }
    t.categoria = tareaListText(json, "categoria");
    t.resultado = tareaListOptText(json, "resultado");
    t.descripcion = tareaListText(json, "descripcion");
    t.idPedido = tareaListInt(json, "idPedido");
    t.numeroPedido = tareaListOptText(json, "numeroPedido");
    return t;
}

Json Tarea::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    // An invalid date, which fromListJson can leave, is written as null, and fromJson refuses that
    // on the way back.
    j["fecha"] = jsonOf(fecha);
    j["nombre"] = jsonOf(nombre);
    j["tipo"] = jsonOf(tipo);
    j["estado"] = jsonOf(estado);
    j["cliente"] = cliente ? cliente->toJson() : Json(nullptr);
    j["consultora"] = consultora.toJson();
    j["categoria"] = jsonOf(categoria);
    j["resultado"] = jsonOf(resultado);
    j["descripcion"] = jsonOf(descripcion);
    j["idPedido"] = jsonOf(idPedido);
    j["numeroPedido"] = jsonOf(numeroPedido);
    return j;
}

Tarea Tarea::copyWith(QString newCategoria, QString newDescripcion, QString newEstado, QString newNombre,
                      std::optional<QString> newResultado, QString newTipo) const {
    Tarea t = *this;
    t.categoria = std::move(newCategoria);
    t.descripcion = std::move(newDescripcion);
    t.estado = std::move(newEstado);
    t.nombre = std::move(newNombre);
    t.resultado = std::move(newResultado);
    t.tipo = std::move(newTipo);
    return t;
}

bool Tarea::operator==(const Tarea& o) const {
    return id == o.id && models::sameDate(fecha, o.fecha) && nombre == o.nombre && tipo == o.tipo &&
           estado == o.estado && cliente == o.cliente && consultora == o.consultora && categoria == o.categoria &&
           resultado == o.resultado && descripcion == o.descripcion && idPedido == o.idPedido &&
           numeroPedido == o.numeroPedido;
}

size_t Tarea::hashValue() const {
    auto optText = [](const std::optional<QString>& v) -> size_t { return v ? qHash(*v) + 1 : 0; };
    // sameDate tells UTC from local time at the same instant, so the basis goes into the hash too;
    // an invalid date gets a fixed 1.
    const size_t fechaHash =
        fecha.isValid() ? (qHash(fecha.toMSecsSinceEpoch()) ^ (fecha.timeSpec() == Qt::LocalTime ? 0x51 : 0xa3)) : 1;
    size_t s = 0;
    // Must stay in step with operator==: a field hashed here but not compared there would let
    // equal tasks hash differently. The client therefore goes in by address.
    for (size_t v :
         {qHash(id), fechaHash, qHash(nombre), qHash(tipo), qHash(estado), std::hash<const Cliente*>{}(cliente.get()),
          consultora.hashValue(), qHash(categoria), optText(resultado), qHash(descripcion),
          idPedido ? qHash(*idPedido) + 1 : 0, optText(numeroPedido)})
        s = models::hashCombine(s, v);
    return s;
}
