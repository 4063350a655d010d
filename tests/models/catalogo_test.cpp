// Producto (both readers), Categoria, Subcategoria, Inventario,
// Costo, ItemCosto, Orden.

#include <gtest/gtest.h>

#include "models/catalogo.h"
#include "models/factura.h"
#include "record_table.h"

using namespace modeltest;

namespace {

// Both relations are nested records here. Subcategory 3 appears twice: on its own with its
// category id 2, and inside categoria.subcategorias without one, so the inner copy is later
// written with a null category. Prices come in two forms: precio and mxn are numbers, pen is text.
const char* const kProductoNested = R"({"id": 44, "nombre": "Crema", "descripcion": "d", "precio": 15000,
    "foto": "f.jpg", "esLanzamiento": true, "subcategoria": {"id": 3, "nombre": "Faciales", "categoria": 2},
    "categoria": {"id": 2, "nombre": "Cuidado", "foto": null, "subcategorias": [{"id": 3, "nombre": "Faciales"}]},
    "codigo": 123456, "puntos": 10, "mxn": 250.5, "pen": "45.9"})";

// The same product with bare ids in place of the two records. descripcion, foto, esLanzamiento and
// puntos are absent, so this base also shows that fromJson2 reads a product without them.
const char* const kProductoIds = R"({"id": 44, "nombre": "Crema", "precio": 15000, "subcategoria": 3,
    "categoria": 2, "codigo": 123456, "mxn": 250.5, "pen": 45.9})";

// toJson writes these 12 keys whatever the input held. IdReaderTable expects them even for a
// product read from an empty object, so an absent field still has its key in the output.
const char* const kProductoKeys =
    "id nombre descripcion precio foto esLanzamiento subcategoria categoria codigo puntos mxn pen";

// Prices are lenient: a number, or a text holding one, gives a double, while other text, an empty
// text, a boolean or a missing key gives null without failing the record. The dot is a decimal
// point, so "15.000" is 15.0 and not fifteen thousand, and the comma in "15,000" makes the text
// unreadable. The last rows mark where the leniency ends: id, codigo, esLanzamiento and nombre
// raise TypeError on a wrong type, and 44.0 doesn't pass as an integer id.
TEST(ProductoRecord, PricesViaTextTable) {
    // Both readers read prices alike.
    for (const char* base : {kProductoNested, kProductoIds}) {
        // The rows are the same for both bases, so a failure message has to carry the base to show
        // which reader failed.
        SCOPED_TRACE(base);
        runTable(base,
                 {
                     {R"({"precio": 15000})", Outcome::Ok, R"({"precio": 15000.0})"},
                     {R"({"precio": "15000"})", Outcome::Ok, R"({"precio": 15000.0})"},
                     {R"({"precio": " 15000 "})", Outcome::Ok, R"({"precio": 15000.0})"},
                     {R"({"precio": "15.000"})", Outcome::Ok, R"({"precio": 15.0})"},
                     {R"({"precio": 15.5})", Outcome::Ok, R"({"precio": 15.5})"},
                     {R"({"precio": "15,000"})", Outcome::Ok, R"({"precio": null})"},
                     {R"({"precio": "abc"})", Outcome::Ok, R"({"precio": null})"},
                     {R"({"precio": ""})", Outcome::Ok, R"({"precio": null})"},
                     {R"({"precio": true})", Outcome::Ok, R"({"precio": null})"},
                     {R"({"precio": "$del"})", Outcome::Ok, R"({"precio": null})"},
                     {R"({"mxn": "250.5", "pen": null})", Outcome::Ok, R"({"mxn": 250.5, "pen": null})"},
                     {R"({"id": 44.0})", Outcome::TypeError},
                     {R"({"codigo": "123456"})", Outcome::TypeError},
                     {R"({"esLanzamiento": 1})", Outcome::TypeError},
                     {R"({"nombre": 5})", Outcome::TypeError},
                 },
                 [](const Json& j) {
                     // The shape of subcategoria picks the reader: the object in kProductoNested
                     // goes to fromJson, the bare 3 in kProductoIds to fromJson2. The rows above
                     // leave subcategoria alone, so the base decides. A row added here that
                     // changes its shape would switch readers.
                     return (j["subcategoria"].is_object() ? Producto::fromJson(j) : Producto::fromJson2(j)).toJson();
                 });
    }
}

// The two relations are written differently. A subcategory is cut down to {"id": 3} even when its
// name was read, while a category is written as a full record and becomes null when the input gave
// just an id. An empty object or one without an id counts as no relation, but an id of the wrong
// type, "2" or 2.0, is a TypeError.
TEST(ProductoRecord, NestedReaderTable) {
    // A row replaces a top-level key as a whole and doesn't merge into it: {"nombre": "sin id"}
    // leaves no id 3 behind from the base, hence the null. The expected text names just the keys
    // under test, not the 12 that toJson writes.
    runTable(
        kProductoNested,
        {
            {"{}", Outcome::Ok, R"({"subcategoria": {"id": 3},
                    "categoria": {"id": 2, "nombre": "Cuidado", "foto": null,
                        "subcategorias": [{"id": 3, "nombre": "Faciales", "foto": null, "categoria": null}]}})"},
            // Relations of any shape: an id, or {} for a deleted record.
            {R"({"categoria": 2})", Outcome::Ok, R"({"categoria": null})"},
            {R"({"subcategoria": 3})", Outcome::Ok, R"({"subcategoria": {"id": 3}})"},
            {R"({"categoria": {}, "subcategoria": {}})", Outcome::Ok, R"({"categoria": null, "subcategoria": null})"},
            {R"({"categoria": "2"})", Outcome::TypeError},
            {R"({"subcategoria": {"id": "3"}})", Outcome::TypeError},
            {R"({"categoria": {"id": 2.0}})", Outcome::TypeError},
            {R"({"subcategoria": {"nombre": "sin id"}})", Outcome::Ok, R"({"subcategoria": null})"},
            {R"({"subcategoria": null, "categoria": "$del"})", Outcome::Ok,
             R"({"subcategoria": null, "categoria": null})"},
            {R"({"categoria": {"id": 2, "subcategorias": 5}})", Outcome::TypeError},
        },
        [](const Json& j) { return Producto::fromJson(j).toJson(); });
    const Producto p = Producto::fromJson(Json::parse(kProductoNested));
    // Each id is lifted out of its nested record into a field of its own, so callers can use it
    // without looking into the record.
    EXPECT_EQ(p.categoriaId, 2);
    EXPECT_EQ(p.subcategoriaId, 3);
    // A fatal check, because the lines below dereference this value and it may be empty.
    ASSERT_TRUE(p.subcategoria);
    // The name and the category id stay in memory although toJson drops them, so reading the
    // output back would not restore them.
    EXPECT_EQ(p.subcategoria->nombre, QStringLiteral("Faciales"));
    EXPECT_EQ(p.subcategoria->categoriaId, 2);
    EXPECT_EQ(keysOf(p.toJson()), splitKeys(kProductoKeys));
}

// fromJson2 builds no category record, so the output has a null categoria for the bare 2 and for
// {"id": 2} alike. The subcategory id is taken from either shape, 3 or {"id": 3, ...}, and written
// as {"id": 3}. The text "3" is still a TypeError.
TEST(ProductoRecord, IdReaderTable) {
    runTable(
        kProductoIds,
        {
            // The category id is known but only a category record is written.
            {"{}", Outcome::Ok, R"({"subcategoria": {"id": 3}, "categoria": null})"},
            {R"({"categoria": {"id": 2}})", Outcome::Ok, R"({"categoria": null})"},
            {R"({"subcategoria": {"id": 3, "nombre": "Faciales"}})", Outcome::Ok, R"({"subcategoria": {"id": 3}})"},
            {R"({"subcategoria": {}})", Outcome::Ok, R"({"subcategoria": null})"},
            {R"({"subcategoria": "3"})", Outcome::TypeError},
            {R"({"subcategoria": "$del"})", Outcome::Ok, R"({"subcategoria": null})"},
        },
        [](const Json& j) { return Producto::fromJson2(j).toJson(); });
    const Producto p = Producto::fromJson2(Json::parse(kProductoIds));
    // The null in the written form hides this: the category id was read and is held, and the next
    // line shows that no record came with it.
    EXPECT_EQ(p.categoriaId, 2);
    EXPECT_FALSE(p.categoria.has_value());
    // An empty object is a valid product for this reader: no key is required, and the written form
    // still has the full key set.
    EXPECT_EQ(keysOf(Producto::fromJson2(Json::object()).toJson()), splitKeys(kProductoKeys));
}

// A category tells a missing list from an empty one: no subcategorias gives null, [] gives [].
// Inventario does otherwise and writes [] for a missing or null costos, so the two readers can't
// share one list rule.
TEST(CategoriaRecords, Tables) {
    // The base entry holds just {"id": 3}, yet it is written with four keys, the unknown ones
    // null. An object in place of the list is a TypeError; it doesn't pass for an empty list.
    runTable(
        R"({"id": 2, "nombre": "Cuidado", "foto": "c.jpg", "subcategorias": [{"id": 3}]})",
        {
            {"{}", Outcome::Ok, R"({"subcategorias": [{"id": 3, "nombre": null, "foto": null, "categoria": null}]})"},
            {R"({"subcategorias": "$del"})", Outcome::Ok, R"({"subcategorias": null})"},
            {R"({"subcategorias": []})", Outcome::Ok, R"({"subcategorias": []})"},
            {R"({"subcategorias": {}})", Outcome::TypeError},
            {R"({"id": "2"})", Outcome::TypeError},
        },
        [](const Json& j) { return Categoria::fromJson(j).toJson(); });

    // A subcategory's own id is more tolerant than a category's: 12, "12" and " 12 " all give 12,
    // and "abc", 12.5 or an object give null. The category relation is tolerant just inside an
    // object: {"id": "3"} gives 3, but the bare text "3" is a TypeError, as are true and [3]. The
    // tolerance doesn't extend to products, where NestedReaderTable expects a TypeError for a
    // subcategory with the id "3".
    runTable(R"({"id": 3, "nombre": "Faciales", "foto": "s.jpg", "categoria": 2})",
             {
                 {"{}", Outcome::Ok, R"({"id": 3, "categoria": 2})"},
                 {R"({"id": "12"})", Outcome::Ok, R"({"id": 12})"},
                 {R"({"id": " 12 "})", Outcome::Ok, R"({"id": 12})"},
                 {R"({"id": "$del"})", Outcome::Ok, R"({"id": null})"},
                 {R"({"id": "abc"})", Outcome::Ok, R"({"id": null})"},
                 {R"({"id": 12.5})", Outcome::Ok, R"({"id": null})"},
                 {R"({"id": {"x": 1}})", Outcome::Ok, R"({"id": null})"},
                 {R"({"categoria": {"id": 3}})", Outcome::Ok, R"({"categoria": 3})"},
                 {R"({"categoria": {"id": "3"}})", Outcome::Ok, R"({"categoria": 3})"},
                 {R"({"categoria": {"id": "x"}})", Outcome::Ok, R"({"categoria": null})"},
                 {R"({"categoria": {}})", Outcome::Ok, R"({"categoria": null})"},
                 {R"({"categoria": null})", Outcome::Ok, R"({"categoria": null})"},
                 {R"({"categoria": "3"})", Outcome::TypeError},
                 {R"({"categoria": true})", Outcome::TypeError},
                 {R"({"categoria": [3]})", Outcome::TypeError},
                 {R"({"nombre": 3})", Outcome::TypeError},
             },
             [](const Json& j) { return Subcategoria::fromJson(j).toJson(); });
}

TEST(InventarioRecord, ReadingTable) {
    // Product and consultant come as records here but are written back as the bare ids 44 and 7.
    // created_at is "ayer" to show that the time stamps are carried as text and not parsed; a
    // number there is a TypeError.
    const char* base = R"({"id": 8, "cantidad": 4, "producto": {"id": 44, "nombre": "Crema", "categoria": 2},
        "consultora": {"id": 7, "idUsuario": 3, "nombres": "Ana", "apellidos": "Ruiz"},
        "published_at": "2024-03-01T00:00:00.000Z", "created_at": "ayer", "updated_at": null,
        "costos": [{"id": 1, "fecha": "2024-03-01", "cantidad": 4, "inventario": 8, "orden": 3, "costo": 1000,
                    "precio": 1500.5, "nombreProducto": "Crema"}]})";
    // An unusable product id, "5" or 5.0, gives null instead of an error, unlike the item of an
    // ItemCosto. The consultant is tolerant of wrong text but not of a partial record: {"id": 7}
    // alone is a TypeError, while the base's record with idUsuario and names is read. Rows without
    // an expected text check just that the read succeeds.
    runTable(base,
             {
                 {"{}", Outcome::Ok, R"({"producto": 44, "consultora": 7, "created_at": "ayer", "updated_at": null,
                    "published_at": "2024-03-01T00:00:00.000Z"})"},
                 {R"({"producto": 5})", Outcome::Ok, R"({"producto": 5})"},
                 {R"({"producto": "5"})", Outcome::Ok, R"({"producto": null})"},
                 {R"({"producto": 5.0})", Outcome::Ok, R"({"producto": null})"},
                 {R"({"producto": "$del"})", Outcome::Ok, R"({"producto": null})"},
                 {R"({"producto": {"nombre": "sin id"}})", Outcome::Ok, R"({"producto": null})"},
                 // fromJson2: the product's category of any shape gives its id.
                 {R"({"producto": {"id": 44, "categoria": {"id": 2}}})", Outcome::Ok},
                 {R"({"producto": {"id": 44, "categoria": {}}})", Outcome::Ok},
                 {R"({"consultora": 7})", Outcome::Ok, R"({"consultora": 7})"},
                 {R"({"consultora": "siete"})", Outcome::Ok, R"({"consultora": null})"},
                 {R"({"consultora": {"id": 7}})", Outcome::TypeError},
                 {R"({"created_at": 5})", Outcome::TypeError},
                 {R"({"costos": "$del"})", Outcome::Ok, R"({"costos": []})"},
                 {R"({"costos": null})", Outcome::Ok, R"({"costos": []})"},
                 {R"({"costos": {}})", Outcome::TypeError},
                 {R"({"cantidad": "4"})", Outcome::TypeError},
             },
             [](const Json& j) { return Inventario::fromJson(j).toJson(); });

    const Json full = Inventario::fromJson(Json::parse(base)).toJson();
    EXPECT_EQ(keysOf(full), splitKeys("id cantidad producto consultora published_at created_at updated_at costos"));
    // Inside the list a lot refers back to its inventory by the bare id 8, so writing an inventory
    // doesn't nest it in its own lots.
    EXPECT_EQ(full["costos"][0]["inventario"], 8);
    EXPECT_EQ(full["costos"][0]["precio"], 1500.5);
}

// producto holds either a bare id or a record, and productoId() answers for both, so callers
// needn't know which one arrived. An id given as text counts as absent: "6" gives nullopt, not 6.
TEST(InventarioRecord, ProductoIdAndCopyWith) {
    const Inventario byId = Inventario::fromJson(Json::parse(R"({"producto": 5})"));
    EXPECT_EQ(byId.productoId(), 5);
    const Inventario byRecord = Inventario::fromJson(Json::parse(R"({"producto": {"id": 6, "nombre": "X"}})"));
    EXPECT_EQ(byRecord.productoId(), 6);
    // record() is a pointer and may be null, so it is checked fatally before the name is read
    // through it.
    ASSERT_NE(byRecord.producto.record(), nullptr);
    EXPECT_EQ(byRecord.producto.record()->nombre, QStringLiteral("X"));
    EXPECT_EQ(Inventario::fromJson(Json::parse(R"({"producto": "6"})")).productoId(), std::nullopt);

    // The single lot carries the six fields that Costo needs: id, fecha, cantidad, costo, precio
    // and nombreProducto. Leaving one out would make this setup throw.
    const Inventario base =
        Inventario::fromJson(Json::parse(R"({"id": 8, "cantidad": 4, "producto": 5, "consultora": 7, "created_at": "t",
            "costos": [{"id": 1, "fecha": "2024-03-01", "cantidad": 4, "costo": 1, "precio": 2, "nombreProducto": "C"}]})"));
    // Without arguments copyWith keeps every field; comparing the dumps covers the whole written
    // form at once.
    const Inventario same = base.copyWith();
    EXPECT_EQ(same.toJson().dump(), base.toJson().dump());
    // An empty vector is a real replacement and clears the lots, whereas an omitted argument or
    // nullopt means keep. The fields that copyWith wasn't given, cantidad, consultora and
    // createdAt, must come through unchanged.
    const Inventario changed = base.copyWith(models::Related<Producto>::ofId(9), std::vector<Costo>{});
    EXPECT_EQ(changed.productoId(), 9);
    EXPECT_TRUE(changed.costos.empty());
    EXPECT_EQ(changed.cantidad, 4);
    EXPECT_EQ(changed.consultora.id(), 7);
    EXPECT_EQ(changed.createdAt, QStringLiteral("t"));
    // nullopt in the first place is how a caller replaces the lots alone; the product stays 5.
    const Inventario onlyCostos = base.copyWith(std::nullopt, std::vector<Costo>{});
    EXPECT_EQ(onlyCostos.productoId(), 5);
}

TEST(CostoRecord, ReadingTable) {
    // The order is nested with a numeric numero and a date without a time. It is written back with
    // "123" as text and the date as 2024-02-01T00:00:00.000, without a Z because the input named
    // no zone.
    const char* base = R"({"id": 1, "fecha": "2024-03-01T00:00:00.000Z", "cantidad": 4, "inventario": 8,
        "orden": {"id": 3, "fecha": "2024-02-01", "numero": 123, "consultora": 7}, "costo": 1000,
        "precio": 1500.5, "nombreProducto": "Crema", "descuento": 25, "estado": "agregado", "vendidos": 2,
        "created_at": "c", "updated_at": "u"})";
    // A lot is strict about its own figures: costo "1000" is a TypeError, though a product's
    // precio accepts such text. estado takes the opposite course, turning 3 into "3", true into
    // "true" and a missing key into "". For the relations, unusable text gives null, but a nested
    // record must be complete enough for its own reader, so an order without fecha fails the whole
    // lot.
    runTable(base,
             {
                 {"{}", Outcome::Ok, R"({"inventario": 8, "orden": {"id": 3, "fecha": "2024-02-01T00:00:00.000",
                    "numero": "123", "precioTotalSinIva": null, "descuento": null, "valorDescuento": null,
                    "iva": null, "importeTotal": null, "valorTotalPagado": null, "cargoPedido": null,
                    "consultora": 7}, "costo": 1000.0, "descuento": 25.0})"},
                 {R"({"id": "$del"})", Outcome::TypeError},
                 {R"({"fecha": "$del"})", Outcome::TypeError},
                 {R"({"cantidad": 4.0})", Outcome::TypeError},
                 {R"({"costo": "$del"})", Outcome::TypeError},
                 {R"({"costo": "1000"})", Outcome::TypeError},
                 {R"({"precio": null})", Outcome::TypeError},
                 {R"({"nombreProducto": "$del"})", Outcome::TypeError},
                 {R"({"descuento": "$del"})", Outcome::Ok, R"({"descuento": null})"},
                 {R"({"estado": "$del"})", Outcome::Ok, R"({"estado": ""})"},
                 {R"({"estado": 3})", Outcome::Ok, R"({"estado": "3"})"},
                 {R"({"estado": true})", Outcome::Ok, R"({"estado": "true"})"},
                 {R"({"inventario": "ocho", "orden": "tres"})", Outcome::Ok, R"({"inventario": null, "orden": null})"},
                 {R"({"inventario": {"id": 8, "cantidad": 1}})", Outcome::Ok,
                  R"({"inventario": {"id": 8, "cantidad": 1, "producto": null, "consultora": null,
                      "published_at": null, "created_at": null, "updated_at": null, "costos": []}})"},
                 {R"({"orden": {"id": 3}})", Outcome::TypeError},  // nested Orden without "fecha"
                 {R"({"vendidos": 2.5})", Outcome::TypeError},
                 {R"({"created_at": 5})", Outcome::TypeError},
             },
             [](const Json& j) { return Costo::fromJson(j).toJson(); });
    EXPECT_EQ(keysOf(Costo::fromJson(Json::parse(base)).toJson()),
              splitKeys("id fecha cantidad inventario orden costo precio nombreProducto descuento estado vendidos "
                        "created_at updated_at"));
}

TEST(ItemCostoRecord, ReadingTable) {
    // Item and lot are bare ids in this base, and they are written back as the same bare ids. The
    // rows swap in records to show that the written form follows the form that was read.
    const char* base = R"({"id": 9, "item": 12, "costo": 3, "cantidad": 2, "fecha": "2024-03-01T00:00:00.000Z",
        "numeroOrden": "A-1"})";
    // fecha has two ways to fail: a text that isn't a date is a FormatError, a different outcome
    // from the TypeError for wrong types. A wrongly typed relation fails the record here, so "12"
    // and 12.0 raise errors where Inventario would give null for its product. numeroOrden falls
    // back to "" when missing but isn't converted, so 5 is a TypeError, unlike estado in Costo.
    runTable(base,
             {
                 {"{}", Outcome::Ok, R"({"item": 12, "costo": 3, "numeroOrden": "A-1"})"},
                 {R"({"numeroOrden": "$del"})", Outcome::Ok, R"({"numeroOrden": ""})"},
                 {R"({"numeroOrden": 5})", Outcome::TypeError},
                 {R"({"item": {"id": 12, "producto": "Crema"}})", Outcome::Ok,
                  R"({"item": {"id": 12, "pedido": null, "producto": "Crema", "precio": null, "cantidad": null,
                      "subtotal": null, "notas": null, "idProducto": null, "isObsequio": null, "descuento": null,
                      "foto": null, "factura": null, "costos": null}})"},
                 {R"({"costo": {"id": 3, "fecha": "2024-03-01", "cantidad": 1, "costo": 1, "precio": 2,
                      "nombreProducto": "C"}})",
                  Outcome::Ok, R"({"item": 12})"},
                 // A line or lot that was deleted ({}) or is unset holds nothing.
                 {R"({"item": "$del"})", Outcome::Ok, R"({"item": null})"},
                 {R"({"item": null})", Outcome::Ok, R"({"item": null})"},
                 {R"({"item": {}, "costo": {}})", Outcome::Ok, R"({"item": null, "costo": null})"},
                 {R"({"item": "12"})", Outcome::TypeError},
                 {R"({"item": 12.0})", Outcome::TypeError},
                 {R"({"costo": "$del"})", Outcome::Ok, R"({"costo": null})"},
                 {R"({"costo": [3]})", Outcome::TypeError},
                 {R"({"costo": {"id": 3}})", Outcome::TypeError},
                 {R"({"cantidad": "$del"})", Outcome::TypeError},
                 {R"({"fecha": "x"})", Outcome::FormatError},
                 {R"({"id": "9"})", Outcome::TypeError},
             },
             [](const Json& j) { return ItemCosto::fromJson(j).toJson(); });
    const ItemCosto ic = ItemCosto::fromJson(Json::parse(base));
    EXPECT_EQ(ic.item.id(), 12);
    EXPECT_EQ(keysOf(ic.toJson()), splitKeys("id item costo cantidad fecha numeroOrden"));
}

TEST(OrdenRecord, ReadingTable) {
    const char* base = R"({"id": 3, "fecha": "2024-02-01T00:00:00.000Z", "numero": "P-77", "precioTotalSinIva": 100,
        "descuento": 25, "valorDescuento": 25.5, "iva": 19, "importeTotal": 119, "valorTotalPagado": 119.0,
        "cargoPedido": 5, "consultora": 7})";
    // numero may arrive as text or number and is held as text: 123 gives "123" and 12.5 gives
    // "12.5". The amounts aren't converted the other way, so iva "19" is a TypeError. id and fecha
    // are required.
    runTable(base,
             {
                 {"{}", Outcome::Ok, R"({"numero": "P-77", "precioTotalSinIva": 100.0, "consultora": 7})"},
                 {R"({"numero": 123})", Outcome::Ok, R"({"numero": "123"})"},
                 {R"({"numero": 12.5})", Outcome::Ok, R"({"numero": "12.5"})"},
                 {R"({"numero": "$del"})", Outcome::Ok, R"({"numero": null})"},
                 {R"({"id": "$del"})", Outcome::TypeError},
                 {R"({"fecha": null})", Outcome::TypeError},
                 {R"({"iva": "19"})", Outcome::TypeError},
                 {R"({"consultora": "x"})", Outcome::Ok, R"({"consultora": null})"},
                 {R"({"consultora": {"id": 7, "idUsuario": 3, "nombres": "Ana", "apellidos": "Ruiz"}})", Outcome::Ok,
                  R"({"numero": "P-77"})"},
             },
             [](const Json& j) { return Orden::fromJson(j).toJson(); });
    Json withRecord = Json::parse(base);
    // Four keys go in and 28 come out, because the consultant is written as a full record. An
    // inventory given this same record writes just the id 7, so the two written forms aren't
    // interchangeable.
    withRecord["consultora"] = Json::parse(R"({"id": 7, "idUsuario": 3, "nombres": "Ana", "apellidos": "Ruiz"})");
    const Json out = Orden::fromJson(withRecord).toJson();
    EXPECT_EQ(out["consultora"].size(), 28u);  // as held: the nested record
    EXPECT_EQ(keysOf(out), splitKeys("id fecha numero precioTotalSinIva descuento valorDescuento iva importeTotal "
                                     "valorTotalPagado cargoPedido consultora"));
}

}  // namespace
