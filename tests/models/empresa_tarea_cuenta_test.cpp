// Empresa, Tarea, Cuenta, Ciudad, Parametro.

#include <gtest/gtest.h>

#include <unordered_set>

#include "models/ciudad.h"
#include "models/cuenta.h"
#include "models/empresa.h"
#include "models/parametro.h"
#include "models/tarea.h"
#include "record_table.h"
#include "crypto/cliente_decryption_session.h"

using namespace modeltest;

namespace {

// Checks five record types that differ in how much they tolerate, each by passing patched JSON
// through its reader and writer. Company, task, account and city readers refuse wrong types, while
// the parameter reader and the task's list reader replace bad values with defaults. Companies,
// tasks and accounts embed consultants or clients, so nested reading, bare ids and empty objects
// are tested with them. Further tests cover equality and copying, where a task compares its client
// by identity and an account compares only its id.
const char* const kConsultoraRuiz = R"({"id": 7, "idUsuario": 3, "nombres": "Ana", "apellidos": "Ruiz"})";

// A consultant may come as an object or a bare id, but a list entry may not: [11] under clientes
// fails. A missing or null list becomes an empty one, so a caller can loop over it without a null
// check; an object in its place is a type error.
TEST(EmpresaRecord, ReadingTable) {
    const std::string base = std::string(R"({"id": 4, "nombre": "Acme", "direccion": "Cl 1", "ciudad": "Cali",
        "telefono": "602", "pais": "CO", "published_at": "2024-01-01T00:00:00.000Z", "created_at": null,
        "updated_at": "2024-01-02", "nit": "900.1", "consultora": )") +
                             kConsultoraRuiz + R"(, "clientes": [{"id": 11, "nombres": "Rosa"}]})";
    runTable(base.c_str(),
             {
                 {"{}", Outcome::Ok, R"({"id": 4, "published_at": "2024-01-01T00:00:00.000Z", "created_at": null,
                    "updated_at": "2024-01-02T00:00:00.000", "nit": "900.1"})"},
                 {R"({"clientes": "$del"})", Outcome::Ok, R"({"clientes": []})"},
                 {R"({"clientes": null})", Outcome::Ok, R"({"clientes": []})"},
                 {R"({"clientes": {}})", Outcome::TypeError},
                 {R"({"clientes": [11]})", Outcome::TypeError},
                 {R"({"consultora": 7})", Outcome::Ok, R"({"consultora": {"id": 7}})"},
                 {R"({"consultora": {}})", Outcome::Ok, R"({"consultora": null})"},
                 {R"({"consultora": "$del"})", Outcome::Ok, R"({"consultora": null})"},
                 {R"({"published_at": "x"})", Outcome::FormatError},
                 {R"({"id": "4"})", Outcome::TypeError},
                 {R"({"nit": 900})", Outcome::TypeError},
             },
             [](const Json& j) { return relationsById(Empresa::fromJson(j).toJson(), {"consultora"}); });
    const Json out = Empresa::fromJson(Json::parse(base)).toJson();
    EXPECT_EQ(keysOf(out), splitKeys("id nombre direccion ciudad telefono pais published_at created_at updated_at "
                                     "nit consultora clientes"));
    EXPECT_EQ(out["clientes"][0]["nombres"], "Rosa");
    // The client was given two keys and is written with all 23, so the list goes through the
    // client's own writer.
    EXPECT_EQ(out["clientes"][0].size(), 23u);
    // A company that was not read from JSON must also write an empty array, not null.
    EXPECT_EQ(Empresa{}.toJson()["clientes"], Json::array());
}

TEST(EmpresaRecord, ClientsAreDecipheredWhenFlagged) {
    // This test has no fixture, so it sets the session itself. The id must be in place before the
    // name is enciphered and stay the same until fromJson has deciphered it.
    ClienteDecryptionSession::setSessionConsultoraId(7);
    Json j = Json::object();
    // The outer braces are the list of entries, the inner ones a single object made of three key
    // and value pairs.
    j["clientes"] = Json::array({{{"nombres", encryptClientePlaintext(QStringLiteral("Rosa")).toStdString()},
                                  {"celular", "99542"},
                                  {"isEncrypted", true}}});
    const Empresa e = Empresa::fromJson(j);
    // Cleared before the checks: ASSERT_EQ leaves the test on failure and would otherwise leave
    // the session set. The checks do not need it, as the values were deciphered during reading.
    ClienteDecryptionSession::clear();
    ASSERT_EQ(e.clientes.size(), 1u);
    // The two fields are stored in different forms, an enciphered text and a string of digits; the
    // one flag makes the reader turn both back.
    EXPECT_EQ(e.clientes[0].nombres, QStringLiteral("Rosa"));
    EXPECT_EQ(e.clientes[0].celular, QStringLiteral("573"));
}

// Returns a complete task in which idPedido is 0 and numeroPedido is empty. Both are real values,
// and the tables check that they are not mistaken for missing ones.
std::string tarea() {
    return std::string(R"({"id": 21, "fecha": "2024-03-05T09:00:00.000Z", "nombre": "Llamar", "tipo": "llamada",
        "estado": "pendiente", "cliente": {"id": 11, "nombres": "Rosa"}, "consultora": )") +
           kConsultoraRuiz + R"(, "categoria": "seguimiento", "resultado": null, "descripcion": "d",
        "idPedido": 0, "numeroPedido": ""})";
}

TEST(TareaRecord, ReadingTable) {
    // The temporary string lives until the end of the whole call, so the pointer from c_str()
    // stays valid while the table runs. Of the task's own fields, resultado, idPedido and
    // numeroPedido may be missing. A missing client gives null, while a missing consultant gives
    // one with id 0, since the task holds the consultant by value and cannot be without it. The
    // number 0.0 is refused for idPedido although it equals 0.
    runTable(tarea().c_str(),
             {
                 {"{}", Outcome::Ok, R"({"id": 21, "resultado": null, "idPedido": 0, "numeroPedido": ""})"},
                 {R"({"id": "$del"})", Outcome::TypeError},
                 {R"({"fecha": "$del"})", Outcome::TypeError},
                 {R"({"nombre": null})", Outcome::TypeError},
                 {R"({"tipo": "$del"})", Outcome::TypeError},
                 {R"({"estado": 1})", Outcome::TypeError},
                 // A client that was deleted ({}) or never set leaves none.
                 {R"({"cliente": "$del"})", Outcome::Ok, R"({"cliente": null})"},
                 {R"({"cliente": {}})", Outcome::Ok, R"({"cliente": null})"},
                 {R"({"cliente": 11})", Outcome::Ok, R"({"cliente": {"id": 11}})"},
                 {R"({"cliente": "11"})", Outcome::TypeError},
                 {R"({"consultora": "$del"})", Outcome::Ok, R"({"consultora": {"id": 0}})"},
                 {R"({"consultora": 7})", Outcome::Ok, R"({"consultora": {"id": 7}})"},
                 {R"({"categoria": "$del"})", Outcome::TypeError},
                 {R"({"descripcion": null})", Outcome::TypeError},
                 {R"({"resultado": "ok"})", Outcome::Ok, R"({"resultado": "ok"})"},
                 {R"({"idPedido": "$del", "numeroPedido": "$del"})", Outcome::Ok,
                  R"({"idPedido": null, "numeroPedido": null})"},
                 {R"({"idPedido": 0.0})", Outcome::TypeError},
                 {R"({"fecha": "x"})", Outcome::FormatError},
             },
             [](const Json& j) {
                 // Both relations are cut down to their ids here; their full content is checked on
                 // the unpatched task below.
                 return relationsById(Tarea::fromJson(j).toJson(), {"cliente", "consultora"});
             });
    const Json out = Tarea::fromJson(Json::parse(tarea())).toJson();
    EXPECT_EQ(keysOf(out), splitKeys("id fecha nombre tipo estado cliente consultora categoria resultado "
                                     "descripcion idPedido numeroPedido"));
    EXPECT_EQ(out["cliente"]["nombres"], "Rosa");
    EXPECT_EQ(out["consultora"].size(), 28u);
}

// The pending list's reading takes every record the strict reader refuses,
// and keeps the date as written.
TEST(TareaRecord, ListReadingNeverFails) {
    // Wrong or missing values become 0, an empty text or null instead of a failure. The date
    // differs from strict reading most of all: 02:00 at +09:00 stays 02:00 and is only marked as
    // UTC, where a conversion would give 17:00 of the day before. Blanks around the date are
    // trimmed, and a form it does not know, or a day such as 30 February, gives null.
    runTable(
        tarea().c_str(),
        {
            {"{}", Outcome::Ok, R"({"id": 21, "fecha": "2024-03-05T09:00:00.000Z", "descripcion": "d"})"},
            {R"({"id": "$del"})", Outcome::Ok, R"({"id": 0})"},
            {R"({"descripcion": "$del", "nombre": null, "estado": 1})", Outcome::Ok,
             R"({"descripcion": "", "nombre": "", "estado": ""})"},
            // Her digits, whatever offset follows; a bare date is midnight.
            {R"({"fecha": "2025-03-02T02:00:00+09:00"})", Outcome::Ok, R"({"fecha": "2025-03-02T02:00:00.000Z"})"},
            {R"({"fecha": "  2025-03-01  "})", Outcome::Ok, R"({"fecha": "2025-03-01T00:00:00.000Z"})"},
            {R"({"fecha": "01/03/2025"})", Outcome::Ok, R"({"fecha": null})"},
            {R"({"fecha": "2025-02-30T10:00:00Z"})", Outcome::Ok, R"({"fecha": null})"},
            {R"({"cliente": 11})", Outcome::Ok, R"({"cliente": {"id": 11}})"},
            {R"({"cliente": {}})", Outcome::Ok, R"({"cliente": null})"},
            {R"({"consultora": "x", "idPedido": 0.5})", Outcome::Ok, R"({"consultora": {"id": 0}, "idPedido": null})"},
        },
        [](const Json& j) {
            return relationsById(Tarea::fromListJson(j).toJson(), {"cliente", "consultora"});
        });
    // A client object the client reader refuses keeps the names it came with.
    Json j = Json::parse(tarea());
    // The client reader refuses this object because celular is a number; the null id alone would
    // be accepted. The task must then save the names rather than drop the client.
    j["cliente"] =
        Json{{"id", nullptr}, {"nombres", "Cliente no disponible"}, {"apellidos", "(Prospecto)"}, {"celular", 12}};
    const Tarea t = Tarea::fromListJson(j);
    // Stops here if there is no client, as the next lines dereference it.
    ASSERT_TRUE(t.cliente);
    EXPECT_EQ(t.cliente->nombres, QStringLiteral("Cliente no disponible"));
    EXPECT_EQ(t.cliente->apellidos, QStringLiteral("(Prospecto)"));
}

TEST(TareaRecord, EqualityUsesClientIdentity) {
    const Json j = Json::parse(tarea());
    const Tarea a = Tarea::fromJson(j);
    const Tarea b = Tarea::fromJson(j);
    // Each reading makes its own client object, and the task compares which object it points to,
    // not what the object holds. Two tasks read from the same JSON are therefore unequal.
    EXPECT_FALSE(a == b);  // two different client records
    // Copying with its own values changes nothing, and the copy shares the client object, so this
    // pair is equal.
    const Tarea copy = a.copyWith(a.categoria, a.descripcion, a.estado, a.nombre, a.resultado, a.tipo);
    EXPECT_TRUE(a == copy);
    EXPECT_EQ(a.hashValue(), copy.hashValue());
    EXPECT_EQ(qHash(a), qHash(copy));
    // Needs the equal hash from above as well as equality to keep a single entry.
    std::unordered_set<Tarea> set{a, copy};
    EXPECT_EQ(set.size(), 1u);

    // Six texts of the same type are passed by position. Each gets its own new value, so two
    // swapped arguments would show up in the checks below.
    const Tarea edited = a.copyWith(QStringLiteral("c2"), QStringLiteral("d2"), QStringLiteral("hecha"),
                                    QStringLiteral("n2"), QStringLiteral("r2"), QStringLiteral("visita"));
    EXPECT_FALSE(a == edited);
    EXPECT_EQ(edited.categoria, QStringLiteral("c2"));
    EXPECT_EQ(edited.descripcion, QStringLiteral("d2"));
    EXPECT_EQ(edited.estado, QStringLiteral("hecha"));
    EXPECT_EQ(edited.nombre, QStringLiteral("n2"));
    EXPECT_EQ(edited.resultado, QStringLiteral("r2"));
    EXPECT_EQ(edited.tipo, QStringLiteral("visita"));
    // The fields copyWith does not take must come over unchanged.
    EXPECT_EQ(edited.id, a.id);
    EXPECT_EQ(edited.cliente, a.cliente);  // the very same record
    EXPECT_TRUE(edited.consultora == a.consultora);
    EXPECT_EQ(edited.idPedido, a.idPedido);
    EXPECT_EQ(edited.numeroPedido, a.numeroPedido);
    EXPECT_TRUE(models::sameDate(edited.fecha, a.fecha));

    // Any other differing field breaks equality.
    Tarea other = a;
    other.numeroPedido = QStringLiteral("00001");
    EXPECT_FALSE(a == other);
    other = a;
    // QDateTime's own == compares instants and would see no difference here, so the task's
    // equality must look at the time basis too.
    other.fecha = a.fecha.toLocalTime();  // same instant, other basis
    EXPECT_FALSE(a == other);
    other = a;
    // A change inside the nested consultant must count: unlike the client, it is compared by its
    // content.
    other.consultora.so = QStringLiteral("windows");
    EXPECT_FALSE(a == other);
}

// Nothing is required in an account, not even the id. The dates use the camel-case keys createdAt
// and updatedAt; a created_at in the input is ignored and not written.
TEST(CuentaRecord, ReadingTable) {
    const std::string base = std::string(R"({"id": 4, "banco": "Banco Cordillera", "numero": "123", "tipo": "Ahorros",
        "nota": "n", "consultora": )") +
                             kConsultoraRuiz +
                             R"(, "createdAt": "2024-01-01T00:00:00.000Z", "updatedAt": null,
        "created_at": "ignored"})";
    runTable(base.c_str(),
             {
                 {"{}", Outcome::Ok, R"({"id": 4, "createdAt": "2024-01-01T00:00:00.000Z", "updatedAt": null,
                    "created_at": "$absent"})"},
                 {R"({"id": "$del"})", Outcome::Ok, R"({"id": null})"},
                 {R"({"banco": 5})", Outcome::TypeError},
                 {R"({"consultora": 7})", Outcome::Ok, R"({"consultora": {"id": 7}})"},
                 {R"({"consultora": null})", Outcome::Ok, R"({"consultora": null})"},
                 {R"({"createdAt": "x"})", Outcome::FormatError},
             },
             [](const Json& j) { return relationsById(Cuenta::fromJson(j).toJson(), {"consultora"}); });
    // A default account must still write all eight keys.
    EXPECT_EQ(keysOf(Cuenta{}.toJson()), splitKeys("id banco numero tipo nota consultora createdAt updatedAt"));
}

TEST(CuentaRecord, EqualityCopyWithAndText) {
    // The same id with different banks: equality looks at the id alone, so edited copies of an
    // account still count as the same one. The hash must then leave the bank out as well, or equal
    // accounts could land in different buckets.
    Cuenta a;
    a.id = 4;
    a.banco = QStringLiteral("A");
    Cuenta b;
    b.id = 4;
    b.banco = QStringLiteral("B");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Two accounts without an id are equal to each other, but not to one that has an id.
    EXPECT_TRUE(Cuenta{} == Cuenta{});
    Cuenta c;
    c.id = 5;
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == Cuenta{});

    Cuenta full = Cuenta::fromJson(Json::parse(std::string(R"({"id": 4, "banco": "A", "numero": "1", "tipo": "T",
        "nota": "old", "createdAt": "2024-01-01T00:00:00.000Z", "consultora": )") +
                                               kConsultoraRuiz + "}"));
    // The note is left out of the call and stays "old", while the first three values are replaced.
    const Cuenta kept = full.copyWith(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("Corriente"));
    EXPECT_EQ(kept.banco, QStringLiteral("B"));
    EXPECT_EQ(kept.numero, QStringLiteral("2"));
    EXPECT_EQ(kept.tipo, QStringLiteral("Corriente"));
    EXPECT_EQ(kept.nota, QStringLiteral("old"));
    EXPECT_EQ(kept.id, 4);
    EXPECT_TRUE(kept.consultora == full.consultora);
    EXPECT_TRUE(models::sameDate(kept.createdAt, full.createdAt));
    // Given as the fourth argument, the note is replaced.
    EXPECT_EQ(full.copyWith(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("new")).nota,
              QStringLiteral("new"));
    // An empty value for the first three arguments clears the field rather than keeping it: the
    // bank goes from "A" to nothing. A caller who wants to change only the number must pass the
    // current bank and type again.
    EXPECT_EQ(full.copyWith(std::nullopt, std::nullopt, std::nullopt).banco, std::nullopt);

    Cuenta onlyId;
    onlyId.id = 4;
    // Empty fields are printed as null. The consultant is shortened to its id in the second text,
    // and the dates of full do not appear there.
    EXPECT_EQ(onlyId.toString(),
              QStringLiteral("Cuenta(id: 4, banco: null, numero: null, tipo: null, nota: null, consultora: null)"));
    EXPECT_EQ(full.toString(),
              QStringLiteral("Cuenta(id: 4, banco: A, numero: 1, tipo: T, nota: old, consultora: Consultora(id: 7))"));
}

TEST(CiudadRecord, ReadingTable) {
    // The country alone is optional. It may be missing, but the number 57 is still a type error,
    // and 1.0 is no valid id.
    runTable(R"({"id": 1, "nombre": "Cali", "pais": "CO"})",
             {
                 {"{}", Outcome::Ok, R"({"id": 1, "nombre": "Cali", "pais": "CO"})"},
                 {R"({"pais": "$del"})", Outcome::Ok, R"({"pais": null})"},
                 {R"({"id": "$del"})", Outcome::TypeError},
                 {R"({"id": 1.0})", Outcome::TypeError},
                 {R"({"nombre": null})", Outcome::TypeError},
                 {R"({"pais": 57})", Outcome::TypeError},
             },
             [](const Json& j) { return Ciudad::fromJson(j).toJson(); });
    // A missing country is written as null in its usual place, not left out.
    EXPECT_EQ(Ciudad::fromJson(Json::parse(R"({"id": 1, "nombre": "Cali"})")).toJson().dump(),
              R"({"id":1,"nombre":"Cali","pais":null})");
}

TEST(ParametroRecord, ReadingTable) {
    // No row fails here: an unusable value falls back to a default. "12" is accepted as an id, but
    // 3.5 becomes 0 and is not cut to 3. Only true and a number equal to 1 make isRequerida true;
    // 2 and the texts "1", "true" and "yes" give false. Texts take other values as they are
    // printed, so 42 becomes "42" and 4.0 keeps its decimal as "4.0", while null stays null.
    runTable(R"({"id": 1, "versionAndroid": 44, "versioniOS": 45, "mensaje": "Hola", "imagen": "i.png",
        "isRequerida": true, "nombreVersionAndroid": "1.0.44", "nombreVersioniOS": "1.0.45", "codigo": "BANNER"})",
             {
                 {"{}", Outcome::Ok, R"({"id": 1, "versionAndroid": 44, "isRequerida": true, "codigo": "BANNER"})"},
                 {R"({"id": "12"})", Outcome::Ok, R"({"id": 12})"},
                 {R"({"id": "$del"})", Outcome::Ok, R"({"id": 0})"},
                 {R"({"id": "abc"})", Outcome::Ok, R"({"id": 0})"},
                 {R"({"versionAndroid": "$del"})", Outcome::Ok, R"({"versionAndroid": 0})"},
                 {R"({"versionAndroid": "abc"})", Outcome::Ok, R"({"versionAndroid": 0})"},
                 {R"({"versionAndroid": 3.5})", Outcome::Ok, R"({"versionAndroid": 0})"},
                 {R"({"versioniOS": {"v": 1}})", Outcome::Ok, R"({"versioniOS": 0})"},
                 {R"({"isRequerida": 1})", Outcome::Ok, R"({"isRequerida": true})"},
                 {R"({"isRequerida": 1.0})", Outcome::Ok, R"({"isRequerida": true})"},
                 {R"({"isRequerida": 2})", Outcome::Ok, R"({"isRequerida": false})"},
                 {R"({"isRequerida": "1"})", Outcome::Ok, R"({"isRequerida": false})"},
                 {R"({"isRequerida": "true"})", Outcome::Ok, R"({"isRequerida": false})"},
                 {R"({"isRequerida": "yes"})", Outcome::Ok, R"({"isRequerida": false})"},
                 {R"({"isRequerida": false})", Outcome::Ok, R"({"isRequerida": false})"},
                 {R"({"isRequerida": "$del"})", Outcome::Ok, R"({"isRequerida": false})"},
                 {R"({"mensaje": 42})", Outcome::Ok, R"({"mensaje": "42"})"},
                 {R"({"mensaje": 4.0})", Outcome::Ok, R"({"mensaje": "4.0"})"},
                 {R"({"mensaje": null})", Outcome::Ok, R"({"mensaje": null})"},
                 {R"({"codigo": true})", Outcome::Ok, R"({"codigo": "true"})"},
             },
             [](const Json& j) { return Parametro::fromJson(j).toJson(); });
    // Shows all the defaults at once: numbers are 0, the flag is false, and texts are null rather
    // than empty.
    EXPECT_EQ(Parametro::fromJson(Json::object()).toJson().dump(),
              R"({"id":0,"versionAndroid":0,"versioniOS":0,"mensaje":null,"imagen":null,"isRequerida":false,)"
              R"("nombreVersionAndroid":null,"nombreVersioniOS":null,"codigo":null})");
}

}  // namespace
