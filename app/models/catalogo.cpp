/*
 * Converts catalogue, stock and order records between JSON and plain structs. Each fromJson wraps
 * its object in a JsonReader that carries the type's name and pulls the members out, while toJson
 * builds a new object from the fields. Nested records are read by handing one type's fromJson to
 * the reader of another, so a stock row brings its costs and a cost its order. Reading and writing
 * are not mirror images: Producto and Inventario reduce some relations to an id on the way out, so
 * a written record can hold less than the one that was read.
 */
#include "models/catalogo.h"

#include "models/factura.h"

using models::Json;
using models::jsonAsHeld;
using models::jsonOf;
using models::JsonReader;
using models::Related;

// ---------------------------------------------------------------------------
// Subcategoria

Subcategoria Subcategoria::fromJson(const Json& json) {
    const JsonReader r(json, "Subcategoria");
    Subcategoria s;
    s.id = r.intViaText("id");
    s.nombre = r.optText("nombre");
    s.foto = r.optText("foto");
    // Both shapes are reduced to the id: 7 and {"id": 7} leave categoriaId at 7, and the other
    // members of the object are dropped. A text or a list throws.
    if (const Json* cat = r.get("categoria")) {
        if (cat->is_number_integer()) {
            s.categoriaId = r.toInt64("categoria", *cat);
        } else if (cat->is_object()) {
            const JsonReader nested(*cat, "Subcategoria.categoria");
            s.categoriaId = nested.intViaText("id");
        } else {
            throw r.typeError("categoria", "integer or object", *cat);
        }
    }
    return s;
}

Json Subcategoria::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["nombre"] = jsonOf(nombre);
    j["foto"] = jsonOf(foto);
    // Goes out as a bare id even when it was read from an object; fromJson accepts that form too.
    j["categoria"] = jsonOf(categoriaId);
    return j;
}

// ---------------------------------------------------------------------------
// Categoria

Categoria Categoria::fromJson(const Json& json) {
    const JsonReader r(json, "Categoria");
    Categoria c;
    c.id = r.optInt("id");
    c.nombre = r.optText("nombre");
    c.foto = r.optText("foto");
    c.subcategorias = r.optList<Subcategoria>("subcategorias", Subcategoria::fromJson);
    return c;
}

Json Categoria::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["nombre"] = jsonOf(nombre);
    j["foto"] = jsonOf(foto);
    j["subcategorias"] = models::jsonList(subcategorias);
    return j;
}

// ---------------------------------------------------------------------------
// Producto

namespace {

// Shared by fromJson and fromJson2, which differ only in how they read the two relations. A new
// plain member belongs here so that both readers pick it up.
Producto readProductoScalars(const JsonReader& r) {
    Producto p;
    p.id = r.optInt("id");
    p.nombre = r.optText("nombre");
    p.descripcion = r.optText("descripcion");
    p.precio = r.numberViaText("precio");
    p.foto = r.optText("foto");
    p.esLanzamiento = r.optBool("esLanzamiento");
    p.codigo = r.optInt("codigo");
    p.puntos = r.optInt("puntos");
    p.mxn = r.numberViaText("mxn");
    p.pen = r.numberViaText("pen");
    return p;
}

// The "id" member of a nested category or subcategory: an integer or missing.
std::optional<qint64> nestedId(const JsonReader& r, const char* key, const Json& object) {
    const auto it = object.find("id");
    // A nested record without an id still loads; only the id next to it on the product stays
    // empty.
    if (it == object.end() || it->is_null()) return std::nullopt;
    // Stricter than Subcategoria::fromJson, which reads its id via text: {"id": "12"} throws here,
    // before the nested record is looked at. The error carries the relation's key, not "id".
    if (!it->is_number_integer()) throw r.typeError(key, "object whose \"id\" is an integer", *it);
    return r.toInt64(key, *it);
}

}  // namespace

Producto Producto::fromJson(const Json& json) {
    const JsonReader r(json, "Producto");
    Producto p = readProductoScalars(r);
    // A relation of any shape: the record, its id, null or {} (deleted).
    if (const Json* sub = r.get("subcategoria"); sub && !models::isDeletedRelation(*sub)) {
        // A bare id fills only subcategoriaId and leaves the record empty, so code that needs the
        // name must test the record and not the id.
        if (sub->is_number_integer()) {
            p.subcategoriaId = r.toInt64("subcategoria", *sub);
        } else {
            if (!sub->is_object()) throw r.typeError("subcategoria", "object or integer", *sub);
            // The id ends up in two places, here and inside the nested record. Code that changes
            // one of them must change the other as well.
            p.subcategoriaId = nestedId(r, "subcategoria", *sub);
            p.subcategoria = Subcategoria::fromJson(*sub);
        }
    }
    if (const Json* cat = r.get("categoria"); cat && !models::isDeletedRelation(*cat)) {
        if (cat->is_number_integer()) {
            p.categoriaId = r.toInt64("categoria", *cat);
        } else {
            if (!cat->is_object()) throw r.typeError("categoria", "object or integer", *cat);
            p.categoriaId = nestedId(r, "categoria", *cat);
            p.categoria = Categoria::fromJson(*cat);
        }
    }
    return p;
}

// Whatever shape the relations arrive in, only their ids are kept, and the subcategoria and
// categoria records stay empty.
Producto Producto::fromJson2(const Json& json) {
    const JsonReader r(json, "Producto");
    Producto p = readProductoScalars(r);
    p.subcategoriaId = r.idOrObjectId("subcategoria");
    p.categoriaId = r.idOrObjectId("categoria");
    return p;
}

Json Producto::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["nombre"] = jsonOf(nombre);
    j["descripcion"] = jsonOf(descripcion);
    j["precio"] = jsonOf(precio);
    j["foto"] = jsonOf(foto);
    j["esLanzamiento"] = jsonOf(esLanzamiento);
    // Built from the id alone, as {"id": 5}, even when the full record is held. Reading that back
    // with fromJson gives a subcategory with an id and no name or photo.
    if (subcategoriaId) {
        Json sub = Json::object();
        sub["id"] = *subcategoriaId;
        j["subcategoria"] = std::move(sub);
    } else {
        j["subcategoria"] = nullptr;
    }
    // Built from the record alone. A category known only by categoriaId, as after fromJson2, is
    // written as null.
    j["categoria"] = categoria ? categoria->toJson() : Json(nullptr);
    j["codigo"] = jsonOf(codigo);
    j["puntos"] = jsonOf(puntos);
    j["mxn"] = jsonOf(mxn);
    j["pen"] = jsonOf(pen);
    return j;
}

// ---------------------------------------------------------------------------
// Orden

Orden Orden::fromJson(const Json& json) {
    const JsonReader r(json, "Orden");
    Orden o;
    o.id = r.reqInt("id");
    o.fecha = r.reqDate("fecha");
    o.numero = r.asText("numero");
    o.precioTotalSinIva = r.optNumber("precioTotalSinIva");
    o.descuento = r.optNumber("descuento");
    o.valorDescuento = r.optNumber("valorDescuento");
    o.iva = r.optNumber("iva");
    o.importeTotal = r.optNumber("importeTotal");
    o.valorTotalPagado = r.optNumber("valorTotalPagado");
    o.cargoPedido = r.optNumber("cargoPedido");
    // The function passed in reads the record form; an id is held as it is, without a consultant
    // record behind it.
    o.consultora = r.recordOrId<Consultora>("consultora", Consultora::fromJson);
    return o;
}

Json Orden::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["fecha"] = jsonOf(fecha);
    j["numero"] = jsonOf(numero);
    j["precioTotalSinIva"] = jsonOf(precioTotalSinIva);
    j["descuento"] = jsonOf(descuento);
    j["valorDescuento"] = jsonOf(valorDescuento);
    j["iva"] = jsonOf(iva);
    j["importeTotal"] = jsonOf(importeTotal);
    j["valorTotalPagado"] = jsonOf(valorTotalPagado);
    j["cargoPedido"] = jsonOf(cargoPedido);
    j["consultora"] = jsonAsHeld(consultora, [](const Consultora& c) { return c.toJson(); });
    return j;
}

// ---------------------------------------------------------------------------
// Costo

Costo Costo::fromJson(const Json& json) {
    const JsonReader r(json, "Costo");
    Costo c;
    c.id = r.reqInt("id");
    c.fecha = r.reqDate("fecha");
    c.cantidad = r.reqInt("cantidad");
    // Costo and Inventario read each other: a cost may hold its stock row, which may hold its own
    // list of costs. The recursion ends only where the JSON stops nesting, so its depth follows
    // the input.
    c.inventario = r.recordOrId<Inventario>("inventario", Inventario::fromJson);
    c.orden = r.recordOrId<Orden>("orden", Orden::fromJson);
    c.costo = r.reqNumber("costo");
    c.precio = r.reqNumber("precio");
    c.nombreProducto = r.reqText("nombreProducto");
    c.descuento = r.optNumber("descuento");
    // After this, a missing state and an empty text can't be told apart.
    c.estado = r.asText("estado").value_or(QString());
    c.vendidos = r.optInt("vendidos");
    // Kept as text, unlike fecha, which is held as a QDateTime.
    c.createdAt = r.optDateText("created_at");
    c.updatedAt = r.optDateText("updated_at");
    return c;
}

Json Costo::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["fecha"] = jsonOf(fecha);
    j["cantidad"] = cantidad;
    j["inventario"] = jsonAsHeld(inventario, [](const Inventario& i) { return i.toJson(); });
    j["orden"] = jsonAsHeld(orden, [](const Orden& o) { return o.toJson(); });
    j["costo"] = costo;
    j["precio"] = precio;
    j["nombreProducto"] = jsonOf(nombreProducto);
    j["descuento"] = jsonOf(descuento);
    j["estado"] = jsonOf(estado);
    j["vendidos"] = jsonOf(vendidos);
    j["created_at"] = jsonOf(createdAt);
    j["updated_at"] = jsonOf(updatedAt);
    return j;
}

// ---------------------------------------------------------------------------
// Inventario

Inventario Inventario::fromJson(const Json& json) {
    const JsonReader r(json, "Inventario");
    Inventario i;
    i.id = r.optInt("id");
    i.cantidad = r.optInt("cantidad");
    // The product inside a stock row goes through fromJson2, so its category and subcategory are
    // ids and their records are empty.
    i.producto = r.recordOrId<Producto>("producto", Producto::fromJson2);
    i.consultora = r.recordOrId<Consultora>("consultora", Consultora::fromJson);
    i.publishedAt = r.optDateText("published_at");
    i.createdAt = r.optDateText("created_at");
    i.updatedAt = r.optDateText("updated_at");
    // The list is plain here, so a missing one and an empty one look the same, while Categoria
    // keeps that difference for its subcategories.
    i.costos = r.optList<Costo>("costos", Costo::fromJson).value_or(std::vector<Costo>{});
    return i;
}

Json Inventario::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["cantidad"] = jsonOf(cantidad);
    // A held product record is cut down to its id, and everything else in it is left out. The
    // consultant is treated the same way, so the row read back holds ids where it held records.
    j["producto"] = jsonAsHeld(producto, [](const Producto& p) { return jsonOf(p.id); });
    j["consultora"] = jsonAsHeld(consultora, [](const Consultora& c) { return Json(c.id); });
    j["published_at"] = jsonOf(publishedAt);
    j["created_at"] = jsonOf(createdAt);
    j["updated_at"] = jsonOf(updatedAt);
    j["costos"] = models::jsonList(costos);
    return j;
}

// The outer optional says whether to replace and the inner value says with what. Passing an empty
// Related clears the product and passing an empty vector clears the costs, while std::nullopt
// keeps the old value. The changes are made on a copy, so this row stays as it was.
Inventario Inventario::copyWith(std::optional<Related<Producto>> newProducto,
                                std::optional<std::vector<Costo>> newCostos) const {
    Inventario i = *this;
    if (newProducto) i.producto = std::move(*newProducto);
    if (newCostos) i.costos = std::move(*newCostos);
    return i;
}

std::optional<qint64> Inventario::productoId() const {
    // The held id is asked for first and the record's own id is the fallback, which may itself be
    // empty. A product read as 12 and one read as {"id": 12} both give 12.
    if (auto id = producto.id()) return id;
    if (const Producto* p = producto.record()) return p->id;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// ItemCosto

namespace {

// An unset relation is no error here and gives an empty Related; a value of another kind, such as
// a text or a list, throws. So 9 is held as an id, {"id": 9} as a record built by read, and {} as
// nothing.
template <typename T, typename F>
Related<T> requiredRecordOrId(const JsonReader& r, const char* key, F&& read) {
    const Json* v = r.get(key);
    // Unset, or pointing at a deleted record ({}): nothing held.
    if (!v || models::isDeletedRelation(*v)) return {};
    if (v->is_number_integer()) return Related<T>::ofId(r.toInt64(key, *v));
    if (!v->is_object()) throw r.typeError(key, "integer or object", *v);
    return Related<T>::ofRecord(read(*v));
}

}  // namespace

ItemCosto ItemCosto::fromJson(const Json& json) {
    const JsonReader r(json, "ItemCosto");
    ItemCosto ic;
    ic.id = r.reqInt("id");
    // Either relation can come out empty, so code that uses an ItemCosto must check what is held
    // before following it.
    ic.item = requiredRecordOrId<ItemFactura>(r, "item", ItemFactura::fromJson);
    ic.costo = requiredRecordOrId<Costo>(r, "costo", Costo::fromJson);
    ic.cantidad = r.reqInt("cantidad");
    ic.fecha = r.reqDate("fecha");
    ic.numeroOrden = r.optText("numeroOrden").value_or(QString());
    return ic;
}

Json ItemCosto::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["item"] = jsonAsHeld(item, [](const ItemFactura& i) { return i.toJson(); });
    // A held cost is written whole, together with the order or stock row it holds itself, so the
    // output grows with the nesting.
    j["costo"] = jsonAsHeld(costo, [](const Costo& c) { return c.toJson(); });
    j["cantidad"] = cantidad;
    j["fecha"] = jsonOf(fecha);
    j["numeroOrden"] = jsonOf(numeroOrden);
    return j;
}
