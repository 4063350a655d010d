// Demo clientele big enough to page through: a few hundred enciphered
// clients (and a handful of plain legacy ones), prospects in every referral
// state with the clients who referred them, deleted rows the lists must
// hide, more companies, and a year of follow-up tasks in the task
// vocabulary. Appended after the base seed's first twenty people, whose ids
// the invoices use.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "devserver/crypto.h"
#include "devserver/demo_seed.h"
#include "devserver/dev_server.h"

namespace devserver {

namespace {

using json = nlohmann::ordered_json;

// Builds randomised but repeatable rows and appends them to the lists in the seed object.
// Companies come first, because the people loop links some clients to them by id. That loop also
// gathers the ids of live clients and prospects in two vectors, and the referral and task loops
// draw from these, so their links point only at people who are not deleted. Random choices go
// through one generator, so adding, removing or moving a draw changes the values that follow it.
// Dates count from the moment of the run, with the hour set by the caller.
std::string isoAt(double daysFromNow, int hour) {
    const auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now) + static_cast<std::time_t>(daysFromNow * 86400);
    std::tm tm{};
    // Her wall-clock day and hour with "Z", as her programs store a date.
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00.000Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  hour, 0);
    return buf;
}

// The genero field is decided by comparing with three of these names exactly, so a further man's
// name added here must also be added to that test or it comes out as "Dama".
const char* const kNombres[] = {
    "Ana",      "Ana María", "Adriana",  "Alejandra", "Beatriz",    "Claudia", "Catalina", "Diana Marcela",
    "Elena",    "Esperanza", "Fernanda", "Gloria",    "Helena",     "Inés",    "Isabel",   "Jimena",
    "Karen",    "Liliana",   "Luz Dary", "Manuela",   "María José", "Mónica",  "Nohemí",   "Olga",
    "Patricia", "Raquel",    "Rosa",     "Sandra",    "Sara",       "Ximena",  "Yolanda",  "Zoraida",
    "Álvaro",   "Jorge",     "Óscar",    "Úrsula",    "ana lucía",  "Émilie",
};
const char* const kApellidos[] = {
    "Acosta",   "Aguilar",  "Bermúdez",  "Cabrera", "Cárdenas", "Duarte",   "Escobar", "Franco", "Gaitán",  "Guzmán",
    "Henao",    "Ibáñez",   "Jaramillo", "Londoño", "Mejía",    "Montoya",  "Navarro", "Núñez",  "Ospina",  "Patiño",
    "Quintero", "Restrepo", "Salazar",   "Tobón",   "Uribe",    "Valencia", "Zapata",  "Ángel",  "Zuluaga", "Ochoa",
};
const char* const kBarrios[] = {"Chapinero", "Usaquén", "Cedritos", "Laureles", "El Poblado", "Ciudad Jardín",
                                "Suba",      "Kennedy", "Salitre",  "Envigado", "Belén",      "San Fernando"};
// The company loop draws from this list with the fixed bound 0 to 5, while the people loop uses
// the array's size. A seventh city would reach clients but not companies, and a shorter list would
// put the company draw out of range.
const char* const kCiudades[] = {"Bogotá", "Medellín", "Cali", "Barranquilla", "Bucaramanga", "Pereira"};
const char* const kEstadosReferido[] = {"pendiente", "indeciso", "perdido", "concretado", "activo", "inactivo", ""};
const char* const kPieles[] = {"mixta", "seca", "grasa", "normal", "sensible"};

// Skips the bytes of UTF-8 accented letters entirely instead of replacing them with a plain
// letter: "Ana María" gives "ana.mara" and "Álvaro" gives "lvaro". Different names can therefore
// end up alike; the caller adds the id to keep addresses distinct.
std::string asciiLower(const std::string& s) {
    std::string out;
    for (unsigned char ch : s) {
        if (ch >= 0x80) continue;  // accents dropped from the e-mail
        out += ch == ' ' ? '.' : static_cast<char>(std::tolower(ch));
    }
    return out;
}

}  // namespace

// Expects the base seed to be in place already: company ids 3 to 10 and people ids 21 to 400 are
// fixed here, not worked out from the lists, so a second call on the same seed would repeat them.
void addDemoClientes(json& seed, const DevServer& server) {
    const Options& o = server.options();
    // The key settings come from the server's own options, so that the records match the settings
    // it runs with.
    const crypto::ClienteCipher cipher{o.encryptionKeyPrefix, o.encryptionDigitPermutation, 1};
    // The fixed seed gives the same draws on each run with the same standard library. The dates
    // still move with the clock.
    std::mt19937 rng(20240917);
    // Both bounds are inclusive, which is why array draws end at size minus one. lo must not
    // exceed hi, so a list drawn from must not be empty.
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    // Companies 3..10 (the base seed has 1 and 2).
    const char* const empresas[] = {"Hospital San Rafael", "Colegio Los Andes",   "Banco Cafetero Sede Norte",
                                    "Almacenes La 14",     "Call Center Conecta", "Universidad del Valle",
                                    "Peluquería Glamour",  "Notaría 23"};
    // Counts up before each insert and ends at 10, which the people loop then uses as the upper
    // bound when it gives a client a company.
    int empresaId = 2;
    for (const char* nombre : empresas) {
        ++empresaId;
        seed["empresas"].push_back(
            {{"id", empresaId},
             {"nombre", nombre},
             {"direccion", "Calle " + std::to_string(pick(1, 150)) + " # " + std::to_string(pick(1, 99)) + "-" +
                               std::to_string(pick(1, 99))},
             {"ciudad", kCiudades[pick(0, 5)]},
             {"telefono", "60" + std::to_string(pick(10000000, 99999999))},
             {"pais", "CO"},
             {"nit", std::to_string(pick(800000000, 999999999)) + "-" + std::to_string(pick(0, 9))},
             {"consultora", 1}});
    }

    // People 21..400: mostly clients, one in six a prospect, a few deleted,
    // every twenty-fifth a plain legacy record written before enciphering.
    constexpr int kFirst = 21, kLast = 400;
    // Ids that referrals and tasks may point to. Base ids 17 to 20 go in neither list.
    std::vector<int> clientes, prospectos;
    for (int i = 1; i <= 16; ++i) clientes.push_back(i);  // the base seed's clients
    for (int id = kFirst; id <= kLast; ++id) {
        const std::string nombres = kNombres[pick(0, std::size(kNombres) - 1)];
        const std::string apellidos = std::string(kApellidos[pick(0, std::size(kApellidos) - 1)]) + " " +
                                      kApellidos[pick(0, std::size(kApellidos) - 1)];
        const bool prospecto = id % 6 == 0;
        // A deleted person is marked only by "500" in fijo. The test is independent of the others,
        // so id 222 is both a prospect and deleted.
        const bool borrado = id % 37 == 0;
        const bool legado = id % 25 == 0;
        // Only prospects use up a draw here. An empty estado is stored as null, the same as for a
        // client.
        const std::string estado = prospecto ? kEstadosReferido[pick(0, std::size(kEstadosReferido) - 1)] : "";
        // created_at rises with the id, from about 381 days ago for id 21 to 40 days ago for id
        // 400, so id order and creation order agree. The birthday keeps just the date part of
        // isoAt and puts midnight after it.
        json c = {{"id", id},
                  {"nombres", nombres},
                  {"apellidos", apellidos},
                  {"email", asciiLower(nombres) + "." + std::to_string(id) + "@correo.example"},
                  {"celular", "3" + std::to_string(pick(100000000, 249999999))},
                  {"fijo", borrado ? "500" : ""},
                  {"direccion", "Carrera " + std::to_string(pick(1, 120)) + " # " + std::to_string(pick(1, 99)) + "-" +
                                    std::to_string(pick(1, 99))},
                  {"barrio", kBarrios[pick(0, std::size(kBarrios) - 1)]},
                  {"documento", std::to_string(pick(10000000, 1099999999))},
                  {"tipoDocumento", "CC"},
                  {"ciudad", kCiudades[pick(0, std::size(kCiudades) - 1)]},
                  {"genero", nombres == "Álvaro" || nombres == "Jorge" || nombres == "Óscar" ? "Caballero" : "Dama"},
                  {"idConsultora", 1},
                  {"cumple", isoAt(-365.0 * pick(20, 60) - pick(0, 364), 0).substr(0, 10) + "T00:00:00.000Z"},
                  {"empresa", !prospecto && id % 4 == 0 ? json(pick(1, empresaId)) : json(nullptr)},
                  {"esProspecto", prospecto},
                  {"estadoReferido", estado.empty() ? json(nullptr) : json(estado)},
                  {"tipoPiel", kPieles[pick(0, 4)]},
                  {"necesidad", id % 2 ? "Hidratación" : "Manchas"},
                  {"skinAnalizer", id % 5 == 0},
                  {"hizoFacial", id % 7 == 0},
                  {"created_at", isoAt(-400 + id * 0.9, 14)}};
        // Runs once the record is complete and before it is copied into the seed, so the stored
        // copy is the enciphered one.
        if (!legado) cipher.apply(c);
        seed["clientes"].push_back(c);
        // The deleted row is already in the seed; skipping here keeps its id out of referrals and
        // tasks.
        if (borrado) continue;
        (prospecto ? prospectos : clientes).push_back(id);
    }

    // Each new prospect was referred by a client; a few by two.
    for (const int p : prospectos) {
        // Prospect ids are multiples of 6, so this picks multiples of 30, such as 30, 60 and 90.
        const int referidos = p % 5 == 0 ? 2 : 1;
        for (int k = 0; k < referidos; ++k)
            seed["referidos"].push_back({{"refiere", clientes[pick(0, static_cast<int>(clientes.size()) - 1)]},
                                         {"prospecto", p},
                                         {"fecha", isoAt(-pick(1, 300), 16)},
                                         {"consultora", 1}});
    }

    // A year of tasks, from six months back to six months ahead; the past
    // ones mostly done, the coming ones open.
    const char* const tipos[] = {"llamada", "chat", "correo", "visita", "evento", "otro"};
    const char* const categoriasCliente[] = {"fidelizacion", "postventa", "preventa",
                                             "retencion",    "venta",     "recuperacion"};
    const char* const categoriasProspecto[] = {"citafacial", "citasesionbelleza", "sesioninformativa"};
    const char* const resultados[] = {"positivo", "neutro", "negativo", "desatendida", "postergada"};
    json tareas = json::array();
    for (int t = 0; t < 365; ++t) {
        // Runs from -182 to 182, one task a day. At t = 182 it is 0, so today's task counts as a
        // coming one.
        const double when = -182.0 + t;
        const bool prospecto = t % 5 == 0;
        const int cliente = prospecto ? prospectos[pick(0, static_cast<int>(prospectos.size()) - 1)]
                                      : clientes[pick(0, static_cast<int>(clientes.size()) - 1)];
        std::string estado;
        if (prospecto) {
            const char* const e[] = {"agendar", "insistir", "reagendar", "lista"};
            // Three in four past prospect tasks are "lista". The rest, and the coming ones, take
            // one of the first three states, as the draw stops at index 2.
            estado = when < 0 && pick(0, 3) > 0 ? "lista" : e[pick(0, 2)];
        } else if (when < 0) {
            // Repeating "lista" weights the draw: three in seven are done, and five in seven are
            // closed once cancelled and annulled ones are counted.
            const char* const e[] = {"lista", "lista", "lista", "cancelada", "anulada", "pendiente", "tramite"};
            estado = e[pick(0, 6)];
        } else {
            estado = pick(0, 3) == 0 ? "tramite" : "pendiente";
        }
        // Closed tasks get a resultado and "Hecho"; open ones get null and "Por hacer".
        const bool cerrada = estado == "lista" || estado == "anulada" || estado == "cancelada";
        tareas.push_back(
            {{"fecha", isoAt(when, pick(13, 23))},
             {"nombre", prospecto ? "Seguimiento Prospecto 👥" : (t % 11 == 0 ? "Cumpleaños 🎈🎂🍷" : "Seguimiento")},
             {"tipo", prospecto ? "llamada" : tipos[pick(0, 5)]},
             {"estado", estado},
             {"cliente", cliente},
             {"consultora", 1},
             {"categoria", prospecto ? categoriasProspecto[pick(0, 2)] : categoriasCliente[pick(0, 5)]},
             {"resultado", cerrada ? json(resultados[pick(0, 4)]) : json(nullptr)},
             {"descripcion", cerrada ? "Hecho" : "Por hacer"},
             {"idPedido", 0},
             {"numeroPedido", ""}});
    }
    // Unlike the other lists, this one is replaced, not appended to, so tasks already in the seed
    // are dropped and others must be added after this call.
    seed["tareas"] = tareas;
}

}  // namespace devserver
