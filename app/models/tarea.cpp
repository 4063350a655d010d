#include "models/tarea.h"

#include <QHash>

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
    t.consultora =
        r.optRelation<Consultora>("consultora", Consultora::fromJson, Consultora::soloId).value_or(Consultora{});
    t.categoria = r.reqText("categoria");
    t.resultado = r.optText("resultado");
    t.descripcion = r.reqText("descripcion");
    t.idPedido = r.optInt("idPedido");
    t.numeroPedido = r.optText("numeroPedido");
    return t;
}

Json Tarea::toJson() const {
    Json j = Json::object();
    j["id"] = id;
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
    const size_t fechaHash =
        fecha.isValid() ? (qHash(fecha.toMSecsSinceEpoch()) ^ (fecha.timeSpec() == Qt::LocalTime ? 0x51 : 0xa3)) : 1;
    size_t s = 0;
    for (size_t v :
         {qHash(id), fechaHash, qHash(nombre), qHash(tipo), qHash(estado), std::hash<const Cliente*>{}(cliente.get()),
          consultora.hashValue(), qHash(categoria), optText(resultado), qHash(descripcion),
          idPedido ? qHash(*idPedido) + 1 : 0, optText(numeroPedido)})
        s = models::hashCombine(s, v);
    return s;
}
