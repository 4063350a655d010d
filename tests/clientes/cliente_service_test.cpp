// The client service against the stand-in server: the cached list and its
// pages, the local searches, the write bodies and the referral reads.
#include "clientes_support.h"

#include "services/auth_service.h"
#include "services/http/service_exception.h"
#include "utils/busqueda.h"

namespace clientestest {
namespace {

// Fields in extra are merged last, so a key given there would replace one of the two names. The
// json alias is an ordered type: the names come first and the extra keys follow in the order
// given.
json persona(const std::string& nombres, const std::string& apellidos, json extra = json::object()) {
    json p = {{"nombres", nombres}, {"apellidos", apellidos}};
    p.update(extra);
    return p;
}

// Reduces each client to its nombreKey, the lower-cased "first last" text, so persona("Cliente
// 00", "Pérez") reads "cliente 00 pérez". The incoming order is kept, which makes an equality
// check on the result a check of the order as well.
std::vector<std::string> nombresDe(const std::vector<Cliente>& clientes) {
    std::vector<std::string> out;
    for (const Cliente& c : clientes) out.push_back(ClienteService::nombreKey(c).toStdString());
    return out;
}

// Runs the task to its end and turns its failure into text. A task that succeeds gives "(sin
// error)", so a comparison with an expected failure text then fails instead of passing unnoticed.
// What doesn't derive from std::exception goes on to the test runner.
template <typename T>
std::string thrown(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return failureText(e).toStdString();
    }
    return "(sin error)";
}

// Adds nothing to ClientesTest but the suite's name; the resets before and after each test come
// from there.
class ClienteServiceTest : public ClientesTest {};

TEST_F(ClienteServiceTest, PagesOfTheCachedListAndWhatNeverReachesIt) {
    const Account ana = dev().addConsultant("ana@example.com");
    std::vector<json> rows;
    // The names run from "Cliente 44" down to "Cliente 00", so an ascending result has to come
    // from a sort. Two padded digits make text order equal number order, and ten characters plus
    // the terminator fit in the 16 bytes.
    for (int i = 0; i < 45; ++i) {
        char nombre[16];
        std::snprintf(nombre, sizeof nombre, "Cliente %02d", 44 - i);  // seeded out of order
        rows.push_back(persona(nombre, "Pérez"));
    }
    // These two rows bring the seeded total to 47, while the pages below must add up to 45:
    // neither the prospect nor the row with fijo "500" may show up.
    rows.push_back(persona("Prospecta", "Uno", {{"esProspecto", true}}));
    rows.push_back(persona("Borrada", "Dos", {{"fijo", "500"}}));
    seedClientes(ana, rows);
    signIn(ana);
    ClienteService service(base(), AuthService());

    // Page number and expected size at 20 a page: 45 rows split into 20, 20 and 5. Page 4 would
    // start at row 60, past the end, and must come back empty instead of failing.
    const std::vector<std::pair<int, int>> pages = {{1, 20}, {2, 20}, {3, 5}, {4, 0}};
    std::vector<std::string> all;
    for (const auto& [page, expected] : pages) {
        const ClientesPage p = await(service.getClientes(token(ana), 20, page));
        EXPECT_EQ(p.totalRecibidosAPI, expected) << "página " << page;
        ASSERT_EQ(p.clientes.size(), size_t(expected));
        // Joined across pages so that the checks below also catch a row repeated or skipped at a
        // page border, which the sizes alone would not show.
        for (const auto& n : nombresDe(p.clientes)) all.push_back(n);
    }
    ASSERT_EQ(all.size(), 45u);
    EXPECT_EQ(all.front(), "cliente 00 pérez");
    EXPECT_EQ(all.back(), "cliente 44 pérez");
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

    // One count and one list for all four pages, the list as long as the count.
    EXPECT_EQ(dev().requestsTo("/clientes/count").size(), 1u);
    const json lists = dev().requestsTo("/clientes");
    ASSERT_EQ(lists.size(), 1u);
    // Of the 47 seeded rows one is already out of the count, yet 45 are listed, so one more row is
    // dropped after the count is taken.
    EXPECT_EQ(param(lists[0], "_limit"), "46");  // the server's own filter hides the deleted row
    EXPECT_EQ(param(lists[0], "idConsultora"), std::to_string(ana.consultoraId));

    // A consultant without clients: count 0, no list request, an empty page.
    const Account bea = dev().addConsultant("bea@example.com");
    // Ana's list is still cached here, since no sign-out took place. An empty page for Bea
    // therefore also shows that the cached rows are not handed to her.
    signIn(bea);
    // Clears the record of Ana's traffic, so the request counts below belong to Bea's read alone.
    dev().clearRequests();
    const ClientesPage none = await(service.getClientes(token(bea), 20, 1));
    EXPECT_TRUE(none.clientes.empty());
    EXPECT_EQ(none.totalRecibidosAPI, 0);
    EXPECT_EQ(dev().requestsTo("/clientes/count").size(), 1u);
    EXPECT_TRUE(dev().requestsTo("/clientes").empty());
}

TEST_F(ClienteServiceTest, AClientWithoutALandlineIsListed) {
    // A "<>" filter on the backend drops nulls: a client the import wrote
    // without "fijo" is asked for by name.
    const Account ana = dev().addConsultant("ana@example.com");
    // The nullptr makes "fijo" an explicit null, next to a row with a number and a row with "500".
    // The first two must be listed and the third must not, so leaving out the deleted row may not
    // cost the null one.
    seedClientes(ana, {persona("Sin", "Fijo", {{"fijo", nullptr}}), persona("Con", "Fijo", {{"fijo", "6041234"}}),
                       persona("Borrada", "Dos", {{"fijo", "500"}})});
    signIn(ana);
    ClienteService service(base(), AuthService());
    EXPECT_EQ(nombresDe(await(service.getAllClientes(token(ana)))), (std::vector<std::string>{"con fijo", "sin fijo"}));
}

TEST_F(ClienteServiceTest, ACreateWhoseAnswerIsLostFindsTheClientItWrote) {
    const Account ana = dev().addConsultant("ana@example.com");
    // A row that was there before, so that the service can't pass by returning whichever client it
    // finds: the result must be Eva.
    seedClientes(ana, {persona("Ya", "Estaba")});
    signIn(ana);
    ClienteService service(base(), AuthService());
    ClienteDatos datos;
    datos.nombres = "Eva";
    datos.apellidos = "Núñez";
    datos.celular = "3001234567";
    // The row is still written and just its answer is spoiled, as the final list shows. The
    // service can't take the new id from that answer and has to find the client some other way.
    dev().server().garbleNextAnswer("POST", "/clientes");
    const Cliente creado = await(service.createCliente(datos, token(ana)));
    EXPECT_EQ(creado.nombres, "Eva");
    // The id is what callers need for later updates, so a recovered client without one would not
    // be enough.
    ASSERT_TRUE(creado.id);
    // Written once: a retry after a failure would have made two.
    EXPECT_EQ(nombresDe(await(service.getAllClientes(token(ana)))),
              (std::vector<std::string>{"eva núñez", "ya estaba"}));
}

TEST_F(ClienteServiceTest, RowsTheServerLetsThroughAreFilteredAgain) {
    // A stand-in that ignores the filters: the deleted row and the prospect
    // must still not reach the list, whose order is by code unit.
    const json rows =
        json::array({persona("zoe", "Z"), persona("Ángela", "A"), persona("ana", "B"), persona("Ana", "A"),
                     persona("Borrada", "X", {{"fijo", "500"}}), persona("Prospecta", "Y", {{"esProspecto", true}})});
    // The handler ignores the query and sends all six rows, or 6 for the count. It holds rows by
    // reference, so rows has to be declared before the server and outlive it.
    ScriptedServer server([&rows](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.path == "/clientes/count" ? std::to_string(rows.size()) : rows.dump(), "application/json");
    });
    // No full sign-in is needed: the scripted server doesn't check the token "t", and the
    // consultant's id is written straight to the store. The rows are plain text, and the names
    // must come out readable without a cipher session.
    await(testsupport::memorySecureStore().write("id_consultora", "7"));
    ClienteService service(server.base(), AuthService());
    const std::vector<Cliente> todos = await(service.getAllClientes("t"));
    // "ángela a" comes after "zoe z" because á is U+00E1 and z is U+007A. A sort by locale would
    // put her among the first. The two Anas are ordered by surname, since the key holds the whole
    // name.
    EXPECT_EQ(nombresDe(todos), (std::vector<std::string>{"ana a", "ana b", "zoe z", "ángela a"}));
}

TEST_F(ClienteServiceTest, SearchMatchesDecipheredFieldsWhateverTheCaseAndAccents) {
    const Account ana = dev().addConsultant("ana@example.com");
    // Stored enciphered, unlike the row seeded after them, so the expected matches on names can't
    // come from comparing the stored texts.
    seedClientes(ana, {persona("Ana María", "Gómez",
                               {{"celular", "3001234567"},
                                {"ciudad", "Medellín"},
                                {"email", "anita@correo.example"},
                                {"documento", "52111222"}}),
                       persona("Luz", "Mariana Ruiz", {{"celular", "3159876543"}, {"ciudad", "Medellin"}}),
                       persona("Rosa", "Díaz", {{"celular", "3209990000"}, {"ciudad", "Cali"}})});
    // A row stored in clear among enciphered ones: reading has to cope with both kinds in one
    // list, and "ana" must find this "Diana".
    seedClientes(ana, {persona("Diana", "Legado", {{"ciudad", "Cali"}})}, /*plain=*/true);
    signIn(ana);
    ClienteService service(base(), AuthService());

    // The expected names are given in list order, because the comparison covers order too.
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // Three characters are the shortest text searched for here: "xyz" matches nothing and gives an
    // empty result, while "zz" and the trimmed "l" give the unfiltered list. "ana" matches inside
    // words, as in "diana" and "mariana", and "98765" inside 3159876543.
    const std::vector<Case> cases = {
        {"ana", {"ana maría gómez", "diana legado", "luz mariana ruiz"}},  // name parts, plain row too
        {"ANA MARÍA G", {"ana maría gómez"}},                              // full name, any case
        {"98765", {"luz mariana ruiz"}},                                   // phone fragment
        {"medellín", {"ana maría gómez", "luz mariana ruiz"}},             // accents either way
        {"medellin", {"ana maría gómez", "luz mariana ruiz"}},
        {"DIAZ", {"rosa díaz"}},
        {"ana maria gom", {"ana maría gómez"}},
        {"5211", {"ana maría gómez"}},                                                    // document
        {"anita@", {"ana maría gómez"}},                                                  // e-mail, de-obfuscated
        {"zz", {"ana maría gómez", "diana legado", "luz mariana ruiz", "rosa díaz"}},     // too short: a page
        {"  l  ", {"ana maría gómez", "diana legado", "luz mariana ruiz", "rosa díaz"}},  // trims to one letter
        {"xyz", {}},
    };
    // A limit of 20 is above the four seeded clients, so no expected match is cut off by paging.
    for (const Case& c : cases)
        EXPECT_EQ(nombresDe(await(service.buscarClientes(QString::fromUtf8(c.query), token(ana), 20))), c.expected)
            << c.query;
    // Matches are paged too.
    EXPECT_EQ(nombresDe(await(service.buscarClientes("ana", token(ana), 2, 2))),
              (std::vector<std::string>{"luz mariana ruiz"}));
    // Twelve table cases and the paged search, thirteen in all, were answered from one list read.
    EXPECT_EQ(dev().requestsTo("/clientes").size(), 1u);
}

// The search's precomputed texts find exactly what the field-by-field match
// finds, on values that make joining and lower-casing tricky, and follow the
// kept list when it is replaced.
TEST_F(ClienteServiceTest, PrecomputedSearchFindsWhatTheFieldMatchFinds) {
    const Account ana = dev().addConsultant("ana@example.com");
    seedClientes(ana, {persona("Eva", "Sola")});
    signIn(ana);
    ClienteService service(base(), AuthService());
    // This read fills the cache under Ana's id. The lists assigned below then stand in for hers,
    // and searches use them without asking the server again.
    ASSERT_EQ(await(service.getClientes(token(ana), 20, 1)).clientes.size(), 1u);

    const auto cliente = [](qint64 id, std::optional<QString> nombres, std::optional<QString> apellidos,
                            std::optional<QString> ciudad = std::nullopt) {
        Cliente c;
        c.id = id;
        c.nombres = std::move(nombres);
        c.apellidos = std::move(apellidos);
        c.ciudad = std::move(ciudad);
        c.celular = QStringLiteral("300%1").arg(id);
        c.email = QStringLiteral("c%1@Correo.CO").arg(id);
        return c;
    };
    // Each row is an awkward case: spaces around the names, a missing first name, a missing
    // surname, no name at all. "İ" may become two code units when lower-cased, and the city of row
    // 4 holds the control character U+0001, which could be confused with a separator between
    // joined fields.
    std::vector<Cliente> list = {
        cliente(1, QStringLiteral("  Ana  "), QStringLiteral("  Ruiz ")),
        cliente(2, std::nullopt, QStringLiteral("Gómez")),
        cliente(3, QStringLiteral("İlkay"), std::nullopt, QStringLiteral("BOGOTÁ")),
        cliente(4, QStringLiteral("Luz"), QStringLiteral("Dary"), QStringLiteral("ana\u0001ruiz")),
        cliente(5, std::nullopt, std::nullopt),
    };
    // Trimmed and folded, as buscarClientes passes them on.
    const char16_t* const queries[] = {u"ana",       u"ana  ruiz", u"ana ruiz",   u"z dar", u"ómez",
                                       u"i\u0307lk", u"bogotá",    u"@correo.co", u"3004",  u"a\u0001r",
                                       u"uiz",       u"ruiz b",    u"xyz"};
    // The second round runs on a list without its first row. Search texts kept from the first
    // round would still find id 1, or would be matched to the wrong clients.
    for (int round = 0; round < 2; ++round) {
        // Set directly, past the service, so the precomputed texts have to notice by themselves
        // that the list was replaced.
        ClienteService::s_cachedClientes = list;
        for (const char16_t* text : queries) {
            const QString q = QString::fromUtf16(text);
            // The expected ids come from matching each client field by field, the found ones from
            // the service. A limit of 100 keeps paging out of it, and comparing the vectors
            // requires the search to keep the order of the list.
            std::vector<qint64> expected, found;
            for (const Cliente& c : list)
                if (ClienteService::clienteCoincideBusqueda(c, Busqueda::plegar(q))) expected.push_back(*c.id);
            // The text goes in unfolded, whereas the field match above gets it through
            // Busqueda::plegar; the service has to do that folding itself.
            for (const Cliente& c : await(service.buscarClientes(q, token(ana), 100))) found.push_back(*c.id);
            EXPECT_EQ(found, expected) << q.toStdString() << " (round " << round << ")";
        }
        list.erase(list.begin());  // another list of another size
    }
    // Still the one read from the start: replacing the list in place must not send the service
    // back to the server, or the searches would run on Eva's row instead.
    EXPECT_EQ(dev().requestsTo("/clientes").size(), 1u);
}

TEST_F(ClienteServiceTest, CreateAndUpdateSendEncipheredBodiesWithTheExactKeys) {
    const Account ana = dev().addConsultant("ana@example.com");
    signIn(ana);
    ClienteDecryptionSession::clear();  // the write itself sets the key from the session
    ClienteService service(base(), AuthService());
    // Caching an empty list matters for the end of the create: if it were kept, the next read
    // would show no clients at all. It also accounts for the first of the two count requests
    // checked below.
    await(service.getAllClientes(token(ana)));  // the cache holds the empty list

    ClienteDatos datos;
    datos.nombres = "Eva";
    datos.apellidos = "Núñez";
    datos.celular = "3001234567";
    datos.email = "eva@correo.example";
    datos.tipoDocumento = "CC";
    datos.documento = "123";
    datos.direccion = "";
    datos.barrio = "Laureles";
    datos.ciudad = "Medellín";
    datos.genero = "Dama";
    datos.tipoPiel = "Grasa";
    datos.necesidad = "";
    const Cliente creado = await(service.createCliente(datos, token(ana)));
    EXPECT_EQ(creado.nombres, "Eva");  // the answer comes back deciphered
    EXPECT_EQ(creado.celular, "3001234567");
    ASSERT_TRUE(creado.id);

    // The last request recorded for this path is the create's POST; the single-client and count
    // paths are recorded under their own names.
    const json sent = json::parse(dev().requestsTo("/clientes").back()["body"].get<std::string>());
    // An ordered json yields its keys in the order of the body, so both the set of keys and their
    // sequence are compared. "necesidad" is filled in above yet absent from a create, while "fijo"
    // is sent though it was not set.
    std::vector<std::string> keys;
    for (auto it = sent.begin(); it != sent.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"nombres", "apellidos", "celular", "email", "tipoDocumento", "documento",
                                              "direccion", "barrio", "ciudad", "genero", "fijo", "idConsultora",
                                              "cumple", "activo", "empresa", "tipoPiel", "isEncrypted"}));
    // Built from the server's options and Ana's id, independently of the service. The checks would
    // not hold if the service enciphered with another consultant's key.
    const auto cipher = cipherFor(ana);
    EXPECT_NE(sent["nombres"], "Eva");
    EXPECT_EQ(cipher.decrypt(sent["nombres"]), "Eva");
    EXPECT_EQ(cipher.decrypt(sent["barrio"]), "Laureles");
    EXPECT_EQ(sent["direccion"], "");  // empty texts are not enciphered
    EXPECT_EQ(sent["email"], cipher.obfuscateEmail("eva@correo.example"));
    EXPECT_EQ(sent["celular"], cipher.obfuscatePhone("3001234567"));
    EXPECT_EQ(sent["ciudad"], "Medellín");
    // "Grasa" was given: the skin type goes out in lower case.
    EXPECT_EQ(sent["tipoPiel"], "grasa");
    // A value that isn't set is sent as an explicit null; the key stays in the body.
    EXPECT_TRUE(sent["cumple"].is_null());
    EXPECT_TRUE(sent["empresa"].is_null());
    EXPECT_EQ(sent["idConsultora"], ana.consultoraId);

    // The create dropped the cache: the next read fetches again and sees Eva.
    EXPECT_EQ(await(service.getAllClientes(token(ana))).size(), 1u);
    // One count for the empty list read at the start and one for the read after the create. A kept
    // cache would leave this at 1.
    EXPECT_EQ(dev().requestsTo("/clientes/count").size(), 2u);

    datos.nombres = "Eva Lucía";
    datos.skinAnalizer = true;
    datos.esProspecto = true;  // never sent by an update
    // Given in UTC, so the expected text below doesn't depend on the time zone of the machine. It
    // is sent with milliseconds and a final Z.
    datos.cumple = QDateTime(QDate(1990, 5, 17), QTime(0, 0), Qt::UTC);
    await(service.updateCliente(*creado.id, datos, token(ana)));
    const json put =
        json::parse(dev().requestsTo("/clientes/" + std::to_string(*creado.id)).back()["body"].get<std::string>());
    // An update has its own set of keys: "activo" is gone, while "necesidad", "skinAnalizer" and
    // "hizoFacial" appear. "esProspecto" is set above and must be missing here.
    keys.clear();
    for (auto it = put.begin(); it != put.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"nombres", "apellidos", "celular", "email", "tipoDocumento", "documento",
                                              "direccion", "barrio", "ciudad", "genero", "fijo", "idConsultora",
                                              "cumple", "empresa", "tipoPiel", "necesidad", "skinAnalizer",
                                              "hizoFacial", "isEncrypted"}));
    EXPECT_EQ(cipher.decrypt(put["nombres"]), "Eva Lucía");
    EXPECT_EQ(put["necesidad"], "");
    EXPECT_EQ(put["skinAnalizer"], true);
    // Not set in datos and therefore null, while the flag set to true travels as a boolean.
    EXPECT_TRUE(put["hizoFacial"].is_null());
    EXPECT_EQ(put["cumple"], "1990-05-17T00:00:00.000Z");

    // A referral state write leaves the cache alone.
    await(service.getAllClientes(token(ana)));
    // Taken after a read has filled the cache again, so an unchanged number at the end means that
    // the last read was served from it.
    const size_t counts = dev().requestsTo("/clientes/count").size();
    EXPECT_TRUE(await(service.actualizarEstadoReferido("indeciso", *creado.id, token(ana))));
    // An id that doesn't exist gives false instead of an exception.
    EXPECT_FALSE(await(service.actualizarEstadoReferido("indeciso", 987654, token(ana))));
    await(service.getAllClientes(token(ana)));
    EXPECT_EQ(dev().requestsTo("/clientes/count").size(), counts);
}

TEST_F(ClienteServiceTest, FailuresCarryTheOperationsTexts) {
    // Nobody is signed in at this point: the fixture has emptied the store, so the service finds
    // no consultant id.
    ClienteService service(base(), AuthService());
    ClienteDatos datos;
    datos.nombres = "Eva";
    // Each operation wraps the cause in its own text, and the create also appends it, which is why
    // "Exception: " appears twice there.
    EXPECT_EQ(thrown(service.getClientes("t", 20, 1)), "Exception: Error al conectar con el servidor Clientes.");
    EXPECT_EQ(thrown(service.buscarClientes("eva", "t", 20)), "Exception: Error al conectar con el servidor.");
    EXPECT_EQ(
        thrown(service.createCliente(datos, "t")),
        "Exception: Error al conectar con el servidor Clientes: Exception: No se encontró el ID de la consultora");
    // The three failures happen before anything is sent, since the missing id is noticed first.
    EXPECT_TRUE(dev().requests().empty());

    const Account ana = dev().addConsultant("ana@example.com");
    signIn(ana);
    // Just the start is compared, through rfind at position 0, because what follows "404 - " is
    // the server's own answer.
    const std::string update = thrown(service.updateCliente(987654, datos, token(ana)));
    EXPECT_EQ(
        update.rfind("Exception: Error al actualizar el cliente: Exception: Error al actualizar el cliente: 404 - ", 0),
        0u)
        << update;
    // The update has already left requests on this path, so the deletion is measured as a
    // difference: one more request, hence no retry after the failure.
    const size_t writes = dev().requestsTo("/clientes/987654").size();
    EXPECT_EQ(thrown(service.eliminarCliente(987654, token(ana))), "Exception: Error al conectar con el servidor.");
    EXPECT_EQ(dev().requestsTo("/clientes/987654").size(), writes + 1);
    // A client that isn't found is an empty optional for this read, unlike the update and the
    // deletion, which throw.
    EXPECT_FALSE(await(service.getClienteById(987654, token(ana))));
}

TEST_F(ClienteServiceTest, CacheNeverServesAnotherConsultantsClients) {
    const Account ana = dev().addConsultant("ana@example.com");
    const Account bea = dev().addConsultant("bea@example.com");
    // Both clients share a first name and differ in surname, so a list served to the wrong
    // consultant is visible in the key.
    seedClientes(ana, {persona("Clienta", "De Ana")});
    seedClientes(bea, {persona("Clienta", "De Bea")});
    ClienteService service(base(), AuthService());

    signIn(ana);
    EXPECT_EQ(nombresDe(await(service.getAllClientes(token(ana)))), std::vector<std::string>{"clienta de ana"});
    // Another consultant's session without a sign-out in between.
    signIn(bea);
    EXPECT_EQ(nombresDe(await(service.getAllClientes(token(bea)))), std::vector<std::string>{"clienta de bea"});

    signIn(ana);
    await(service.getAllClientes(token(ana)));
    // Makes sure there is something to lose; without this, the checks after the logout would pass
    // on a cache that was never filled.
    ASSERT_TRUE(ClienteService::s_cachedClientes);
    EXPECT_TRUE(await(AuthService().logout()).success);
    // The list and the id of its owner must go together: an id left behind could vouch for a list
    // that isn't hers.
    EXPECT_FALSE(ClienteService::s_cachedClientes);
    EXPECT_FALSE(ClienteService::s_cachedClientesConsultoraId);
    signIn(bea);
    EXPECT_EQ(nombresDe(await(service.getAllClientes(token(bea)))), std::vector<std::string>{"clienta de bea"});

    // A list read while the cipher session is gone (signed out meanwhile)
    // is answered but not kept for later.
    ClienteDecryptionSession::clear();
    // The cached list must be dropped as well, or the read below would be answered from it and
    // would not reach the case being tested.
    ClienteService::clearClientesCache();
    await(service.getAllClientes(token(bea)));
    EXPECT_FALSE(ClienteService::s_cachedClientes);
}

TEST_F(ClienteServiceTest, ProspectSearchAndReferrerChoiceUseDecipheredNames) {
    const Account ana = dev().addConsultant("ana@example.com");
    std::vector<json> rows;
    // Counts down from "Mar y" to "Mar a", so the ascending result has to come from the service's
    // sort.
    for (int i = 0; i < 25; ++i)
        rows.push_back(persona("Mar " + std::string(1, char('y' - i)), "Prospecta", {{"esProspecto", true}}));
    // Not flagged as a prospect, but her referral state is "concretado": the search is expected to
    // include such converted ones. Marcela has neither mark and must stay out, and so must Mario,
    // whose fijo is "500".
    rows.push_back(persona("Marta", "Convertida", {{"estadoReferido", "concretado"}}));
    rows.push_back(persona("Marcela", "Clienta"));
    rows.push_back(persona("Mario", "Borrado", {{"esProspecto", true}, {"fijo", "500"}}));
    seedClientes(ana, rows);
    // Stored in clear, and "mar" stands in the middle of the name: the match isn't limited to the
    // beginning. She sorts before the "mar ..." names and leads the first page.
    seedClientes(ana, {persona("Amaranta", "Legado", {{"esProspecto", true}})}, /*plain=*/true);
    signIn(ana);
    ClienteService service(base(), AuthService());

    const std::vector<Cliente> first = await(service.buscarProspectos("MAR", token(ana), 1));
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(ClienteService::nombreKey(first[0]).toStdString(), "amaranta legado");
    EXPECT_EQ(ClienteService::nombreKey(first[1]).toStdString(), "mar a prospecta");
    // There are 27 matches at 20 a page, which leaves 7 for the second.
    const std::vector<Cliente> second = await(service.buscarProspectos("MAR", token(ana), 2));
    ASSERT_EQ(second.size(), 7u);  // 25 + the converted one + the plain one
    EXPECT_EQ(ClienteService::nombreKey(second.back()).toStdString(), "marta convertida");
    // The search text travels nowhere: no name filter in any query.
    for (const json& r : dev().requestsTo("/clientes"))
        EXPECT_EQ(r["query"].get<std::string>().find("contains"), std::string::npos);

    const std::vector<Cliente> candidatos = await(service.getClientesConProspectosLimitados(token(ana)));
    // The 27 matches of the search plus Marcela: the choice of a referrer takes in ordinary
    // clients too, but still not the deleted Mario.
    ASSERT_EQ(candidatos.size(), 28u);
    std::vector<std::string> keys = nombresDe(candidatos);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front(), "amaranta legado");
}

TEST_F(ClienteServiceTest, ProspectPagesFollowTheDecipheredNames) {
    const Account ana = dev().addConsultant("ana@example.com");
    std::vector<json> rows;
    // The names run from "P1000" down to "P896". Compared as text, "p1000" comes before "p896" and
    // "p999" is last, so an order by number or by seeding would be noticed.
    for (int i = 0; i < 105; ++i)  // more than one page of the backend
        rows.push_back(persona("P" + std::to_string(1000 - i), "Prospecta", {{"esProspecto", true}}));
    // An ordinary client who would sort after every prospect; if she got in, the last page would
    // have six entries and end with her.
    rows.push_back(persona("Zulma", "Clienta"));
    seedClientes(ana, rows);
    signIn(ana);
    ClienteService service(base(), AuthService());
    const std::vector<Cliente> first = await(service.getProspectos(token(ana), 1));
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(ClienteService::nombreKey(first[0]).toStdString(), "p1000 prospecta");
    std::vector<std::string> keys = nombresDe(first);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // 105 prospects at 20 a page make five full pages and a sixth with 5, "p995" to "p999".
    // Reaching it requires reading past the backend's first page before sorting.
    const std::vector<Cliente> last = await(service.getProspectos(token(ana), 6));
    ASSERT_EQ(last.size(), 5u);
    EXPECT_EQ(ClienteService::nombreKey(last.back()).toStdString(), "p999 prospecta");
}

TEST_F(ClienteServiceTest, ReferralsAreReadOncePerProspectAndWrittenInOrder) {
    const Account ana = dev().addConsultant("ana@example.com");
    const auto ids = seedClientes(ana, {persona("Referidora", "Uno"), persona("Zulma", "P", {{"esProspecto", true}}),
                                        persona("Beatriz", "P", {{"esProspecto", true}})});
    signIn(ana);
    ClienteService service(base(), AuthService());
    // Just the ids are set, as the referral body is made of the two ids and the date.
    Cliente referidora, zulma, beatriz;
    referidora.id = ids[0];
    zulma.id = ids[1];
    beatriz.id = ids[2];
    const QDateTime fecha(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    // Three referrals for two prospects, Zulma being referred twice; the reads below treat that
    // repetition differently in each direction.
    await(service.crearReferido(fecha, zulma, referidora, token(ana)));
    await(service.crearReferido(fecha.addDays(1), beatriz, referidora, token(ana)));
    await(service.crearReferido(fecha.addDays(2), zulma, referidora, token(ana)));
    // The third referral is two days after 1 March, hence 3 March. Comparing with the dumped text
    // also fixes the order of the keys.
    EXPECT_EQ(dev().requestsTo("/referidos").back()["body"],
              json({{"refiere", ids[0]}, {"prospecto", ids[1]}, {"fecha", "2024-03-03T10:00:00.000Z"}}).dump());
    // A referral to another consultant's prospect: the stand-in answers that
    // link as {} (as a link to a record that is gone), so it is not looked up.
    const Account bea = dev().addConsultant("bea@example.com");
    const long long ajena = seedClientes(bea, {persona("Ajena", "P", {{"esProspecto", true}})})[0];
    // Seeded straight into the server's data, since it links Ana's client to a prospect that
    // belongs to Bea.
    dev().seed({{"referidos", json::array({{{"refiere", ids[0]}, {"prospecto", ajena}, {"fecha", "2024-01-01"}}})}});

    dev().clearRequests();
    const std::vector<Cliente> referidos = await(service.getReferidosPorCliente(ids[0], token(ana)));
    EXPECT_EQ(nombresDe(referidos), (std::vector<std::string>{"beatriz p", "zulma p"}));
    // Zulma appears in two referrals, yet her record is fetched once and she is listed once.
    EXPECT_EQ(dev().requestsTo("/clientes/" + std::to_string(ids[1])).size(), 1u);
    EXPECT_TRUE(dev().requestsTo("/clientes/" + std::to_string(ajena)).empty());

    const std::vector<Cliente> referidores = await(service.getReferidoresDeProspecto(ids[1], token(ana)));
    // Seen from the prospect, the two referrals are not merged: the same referrer is returned for
    // each of them.
    ASSERT_EQ(referidores.size(), 2u);
    EXPECT_EQ(referidores[0].nombres, "Referidora");  // nested and deciphered

    // The one referrer a detail shows: read whole by its id; none for a
    // prospect nobody referred, or when the server refuses.
    const std::optional<Cliente> referidor = await(service.getClienteReferidor(ids[1], token(ana)));
    ASSERT_TRUE(referidor.has_value());
    EXPECT_EQ(referidor->id, ids[0]);
    EXPECT_EQ(referidor->nombres, "Referidora");
    // The referrer herself was referred by nobody, so the optional is empty.
    EXPECT_FALSE(await(service.getClienteReferidor(ids[0], token(ana))).has_value());
    dev().failPath("GET", "/referidos", 500, 1);
    EXPECT_FALSE(await(service.getClienteReferidor(ids[1], token(ana))).has_value());
}

TEST_F(ClienteServiceTest, ConversionDeletionAndCountDropOrSkipTheCache) {
    const Account ana = dev().addConsultant("ana@example.com");
    const auto ids =
        seedClientes(ana, {persona("Clienta", "Uno"), persona("Prospecta", "Dos", {{"esProspecto", true}})});
    signIn(ana);
    ClienteService service(base(), AuthService());
    // A client without the prospect flag counts; her list is not read to count it.
    const auto sinMarca = seedClientes(ana, {persona("Clienta", "Sin marca")});
    dev().clearRequests();
    // "Uno" and "Sin marca" make 2; the prospect is not counted. Two count requests go out for
    // this one total and no list is read.
    EXPECT_EQ(await(service.getTotalClientes(token(ana))), 2);
    EXPECT_FALSE(ClienteService::s_cachedClientes);  // counting keeps nothing
    EXPECT_TRUE(dev().requestsTo("/clientes").empty());
    EXPECT_EQ(dev().requestsTo("/clientes/count").size(), 2u);
    // Removes the extra client again, so the list sizes below start from one client and one
    // prospect.
    await(service.deleteCliente(sinMarca[0], token(ana)));

    EXPECT_EQ(await(service.getAllClientes(token(ana))).size(), 1u);
    const Cliente convertida = await(service.convertirProspectoEnCliente(ids[1], token(ana)));
    EXPECT_EQ(convertida.estadoReferido, "concretado");
    // The conversion moves a row into the client list, so a cached list would lack her. The next
    // read has to fetch and find two.
    EXPECT_FALSE(ClienteService::s_cachedClientes);
    EXPECT_EQ(await(service.getAllClientes(token(ana))).size(), 2u);
    // Just these two fields are sent, so a conversion leaves the rest of the record, enciphered
    // names included, untouched.
    EXPECT_EQ(json::parse(dev().requestsTo("/clientes/" + std::to_string(ids[1])).back()["body"].get<std::string>()),
              json({{"esProspecto", false}, {"estadoReferido", "concretado"}}));

    // Each of the two ways to remove a client is followed by a read, which would still show her if
    // the cache had survived the removal.
    await(service.eliminarCliente(ids[0], token(ana)));
    EXPECT_EQ(await(service.getAllClientes(token(ana))).size(), 1u);
    await(service.deleteCliente(ids[1], token(ana)));
    EXPECT_TRUE(await(service.getAllClientes(token(ana))).empty());
    EXPECT_EQ(await(service.getTotalClientes(token(ana))), 0);
}

}  // namespace
}  // namespace clientestest
