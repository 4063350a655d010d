// Stand-ins for the remote services around the backend: the message gateway,
// the stock-update queue and contingency webhook, the import middleware, the
// image host and the maker's web pages. Each one records what it received.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "devserver/crypto.h"
#include "devserver/routes.h"
#include "devserver/spreadsheet.h"

namespace devserver {

namespace {

// A form value with everything but the unreserved characters percent-encoded.
std::string formEncode(const std::string& value) {
    // The loop takes bytes as unsigned char, so a byte of 0x80 or above gives two indexes from 0
    // to 15 and a valid argument for isalnum. "ñ" in UTF-8 (C3 B1) becomes "%C3%B1", a blank "%20"
    // and "+" "%2B". The image route relies on this to rebuild a form body that parseQueryString
    // can split and decode again.
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The first pair with the key wins when a key is repeated. A missing key and an empty value both
// give an empty string, so callers test with empty() and cannot tell the two apart.
std::string paramOf(const QueryParams& params, const std::string& key) {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return {};
}

// The queue applies a sale to the consultant's stock row of the product.
json applyStockChange(Store& store, const json& msg) {
    // Both callers hold the data mutex, which this needs: the row is read, changed and written
    // back in separate steps. Each refusal returns before the put, so stock is either moved once
    // or left as it was. The same message sent twice is applied twice.
    const auto producto = msg.contains("idProducto") ? relationId(msg["idProducto"]) : std::nullopt;
    const auto consultora = msg.contains("idConsultora") ? relationId(msg["idConsultora"]) : std::nullopt;
    if (!producto || !consultora || !msg.contains("cantidad") || !msg["cantidad"].is_number_integer())
        return {{"applied", false}, {"reason", "mensaje incompleto"}};
    // Values above the signed range have to be caught before the conversion to long long:
    // 18446744073709551615 would come out as -1 and pass the later range test as a small return.
    // Negative numbers are not stored as unsigned and reach that later test.
    if (msg["cantidad"].is_number_unsigned() && msg["cantidad"].get<unsigned long long>() > 1000000000ULL)
        return {{"applied", false}, {"reason", "cantidad fuera de rango"}};
    const long long delta = msg["cantidad"].get<long long>();
    // The first row matching both product and consultant is changed and the search ends there.
    // Both ids are known to hold a value here, so a row whose relation yields no id cannot compare
    // equal.
    for (const json* inv : store.all("inventarios")) {
        if (!inv->contains("producto") || relationId((*inv)["producto"]) != producto) continue;
        if (!inv->contains("consultora") || relationId((*inv)["consultora"]) != consultora) continue;
        // The store hands out pointers to const records, so the change is made on a copy and takes
        // effect through put.
        json rec = *inv;
        long long stock = 0;
        // A row whose cantidad is absent or not an integer counts as zero stock, and the put below
        // then gives it a number.
        if (rec.contains("cantidad") && rec["cantidad"].is_number_integer()) stock = rec["cantidad"].get<long long>();
        // The amount is subtracted: with 10 in stock, cantidad 3 leaves 7 and cantidad -2 leaves
        // 12. There is no floor at zero, so 0 in stock and a sale of 3 gives -3. The builtin
        // returns true when the subtraction does not fit in a long long, which an extreme stored
        // stock could cause.
        long long after = 0;
        // A sale or a return moves stock by at most a billion units either way.
        if (delta < -1000000000LL || delta > 1000000000LL || __builtin_sub_overflow(stock, delta, &after))
            return {{"applied", false}, {"reason", "cantidad fuera de rango"}};
        rec["cantidad"] = after;
        rec["updated_at"] = nowIso();
        // rec is moved from here, so the answer reads the id and the new amount from the stored
        // record.
        const json& saved = store.put("inventarios", std::move(rec));
        return {{"applied", true}, {"inventario", saved["id"]}, {"cantidad", saved["cantidad"]}};
    }
    return {{"applied", false}, {"reason", "sin inventario para el producto"}};
}

// The header names are those the import route looks up, so a change on one side must be made on
// the other. esProspecto is the exception: the import takes the kind from the form's tipoRegistro
// and does not read that column.
const char kTemplateCsv[] =
    "nombres,apellidos,celular,email,tipoDocumento,documento,direccion,barrio,ciudad,genero,cumple,esProspecto\n"
    "Mariana,Gómez,3001234567,mariana@example.com,CC,52345678,Calle 10 # 20-30,Chapinero,Bogotá,Dama,1990-05-14,false\n"
    "Andrés,Rojas,3109876543,andres@example.com,CC,80123456,Carrera 7 # "
    "45-12,Teusaquillo,Bogotá,Caballero,1985-11-02,true\n";

// Reads the pixel size straight from the file header without decoding the picture. The lambda
// makes bytes unsigned, since a plain char above 0x7F could turn negative and spoil the shifts.
// PNG keeps width and then height as big-endian numbers at offsets 16 and 20, hence the minimum of
// 24 bytes.
std::pair<int, int> imageSize(const std::string& b) {
    const auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() >= 24 && b.compare(1, 3, "PNG") == 0)
        return {(u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19),
                (u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23)};
    if (b.size() > 4 && u(0) == 0xFF && u(1) == 0xD8) {
        size_t i = 2;
        // Walks the JPEG segments from just after the two-byte start marker. The bound keeps the
        // furthest read, at i + 8, inside the data.
        while (i + 9 < b.size() && u(i) == 0xFF) {
            const int marker = u(i + 1);
            const size_t len = (u(i + 2) << 8) | u(i + 3);
            // Markers C0 to CF are frame headers, which carry the size, except C4, C8 and CC. The
            // frame stores height before width, so the two are swapped to return width first.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                return {(u(i + 7) << 8) | u(i + 8), (u(i + 5) << 8) | u(i + 6)};
            // The segment length counts its own two bytes but not the marker's two. An APP0
            // segment of length 16 at offset 2 therefore leads to offset 20. Even a length of 0
            // moves forward by 2, so the walk ends.
            i += 2 + len;
        }
    }
    // Another format, or a file cut short, reports 0 by 0; the upload is still accepted.
    return {0, 0};
}

// The format is the subtype kept from the upload's data URI, so it can be text outside this list.
// "svg+xml", for example, is served as plain binary data.
std::string mimeOf(const std::string& format) {
    if (format == "png") return "image/png";
    if (format == "jpg" || format == "jpeg") return "image/jpeg";
    if (format == "gif") return "image/gif";
    if (format == "webp") return "image/webp";
    return "application/octet-stream";
}

}  // namespace

// The message gateway.
void Routes::installGateway(DevServer& s) {
    // The handlers capture s by reference and run long after this returns, so the server object
    // must outlive them. This holds for the other install methods that capture it too.
    auto& http = *s.http_;
    http.Post("/gateway/send-sms-ondemand.php",
              wrap(s, "sms", false, [&s](const httplib::Request& req, httplib::Response& res) {
                  // The simulated failure is tried before the request is read. When it returns
                  // true the handler adds nothing more, so the response is left to applyFail and
                  // no message enters the outbox.
                  if (applyFail(s, Service::Sms, res)) return;
                  // Although the call is a POST, its fields are taken from the query string and
                  // not from the body.
                  const auto params = parseQueryString(rawQuery(req));
                  const std::string celular = paramOf(params, "celular"), mensaje = paramOf(params, "mensaje");
                  if (celular.empty() || mensaje.empty()) {
                      res.status = 400;
                      res.set_content("Faltan parámetros celular o mensaje", "text/plain; charset=utf-8");
                      return;
                  }
                  addOutbox(s, {{"kind", "sms"}, {"to", celular}, {"text", mensaje}});
                  sendJson(res, 200, {{"success", true}, {"data", {{"id", "SM" + crypto::randomHex(8)}}}});
              }));

    http.Post(
        "/gateway/send-whatsapp-twillio.php",
        wrap(s, "whatsapp", false, [&s](const httplib::Request& req, httplib::Response& res) {
            if (applyFail(s, Service::WhatsApp, res)) return;
            const auto body = parseBody(req);
            if (!body || !body->is_object() || !(*body)["celular"].is_string())
                return sendJson(res, 400,
                                {{"success", false},
                                 {"errorCode", "INVALID_REQUEST"},
                                 {"errorMessage", "Cuerpo inválido: se espera JSON con \"celular\""}});
            // A message without tipo counts as a text. A tipo other than "plantilla" also takes
            // the text branch, and the outbox entry keeps the value that was sent.
            const std::string tipo = body->value("tipo", "texto");
            json entry = {{"kind", "whatsapp"}, {"to", (*body)["celular"]}, {"tipo", tipo}};
            if (tipo == "plantilla") {
                if (!(*body)["nombrePlantilla"].is_string())
                    return sendJson(res, 400,
                                    {{"success", false},
                                     {"errorCode", "INVALID_REQUEST"},
                                     {"errorMessage", "Falta \"nombrePlantilla\""}});
                entry["template"] = (*body)["nombrePlantilla"];
                // The defaults give a template's outbox entry both keys even when the caller
                // leaves them out: an empty list and an empty language.
                entry["parametros"] = body->value("parametros", json::array());
                entry["idioma"] = body->value("idioma", "");
            } else {
                if (!(*body)["mensaje"].is_string())
                    return sendJson(
                        res, 400,
                        {{"success", false}, {"errorCode", "INVALID_REQUEST"}, {"errorMessage", "Falta \"mensaje\""}});
                entry["text"] = (*body)["mensaje"];
            }
            // Reached once the fields of the chosen kind have been checked, so a refused message
            // leaves no outbox entry.
            addOutbox(s, entry);
            sendJson(res, 200,
                     {{"success", true}, {"data", {{"sid", "WA" + crypto::randomHex(8)}, {"status", "queued"}}}});
        }));
}

// The stock-update queue and contingency webhook.
void Routes::installStockQueue(DevServer& s) {
    auto& http = *s.http_;
    http.Post("/api/inventarios/enqueue-update",
              wrap(s, "queue", false, [&s](const httplib::Request& req, httplib::Response& res) {
                  if (applyFail(s, Service::Queue, res)) return;
                  // Held until the handler returns, so no other holder of this mutex can change
                  // the stock between its reading and its writing.
                  std::lock_guard lock(dataMutex(s));
                  // An empty result ends the handler without a response of its own; authenticate
                  // gets res for that purpose.
                  const auto c = authenticate(s, req, res);
                  if (!c) return;
                  const auto body = parseBody(req);
                  if (!body || !body->is_object())
                      return sendJson(res, 400, {{"success", false}, {"message", "JSON inválido"}});
                  // The consultant named in the message has to be the one of the session. Checking
                  // contains first matters because indexing a const JSON object by a missing key
                  // is undefined.
                  if (!body->contains("idConsultora") || relationId((*body)["idConsultora"]) != c->consultoraId)
                      return sendForbidden(res);
                  // success means that the message was taken, not that stock moved. A product
                  // without a stock row answers 200 with success true, applied false and a reason,
                  // so a reader has to look at applied.
                  json out = applyStockChange(store(s), *body);
                  out["success"] = true;
                  out["message"] = "Actualización encolada";
                  sendJson(res, 200, out);
              }));

    http.Post("/webhook/trigger-contingencia-colas",
              wrap(s, "webhook", false, [&s](const httplib::Request& req, httplib::Response& res) {
                  if (applyFail(s, Service::Webhook, res)) return;
                  const auto body = parseBody(req);
                  // An empty object passes the check below and gets just this success flag,
                  // without the lock being taken or the store touched.
                  json out = {{"success", true}};
                  // Two calls reach the webhook: the audit's trigger, without a body,
                  // and the stock change itself. Anything else is refused as the
                  // gateway refuses a message it cannot take.
                  if (!body || !body->is_object() || (!body->empty() && !body->contains("idProducto")))
                      return sendJson(res, 400,
                                      {{"success", false},
                                       {"errorCode", "INVALID_REQUEST"},
                                       {"errorMessage", "Mensaje inválido: falta \"idProducto\""}});
                  // The stock change carries the consultant's token in the message (the
                  // call has no Authorization header); only her own stock moves.
                  if (body->contains("idProducto")) {
                      std::lock_guard lock(dataMutex(s));
                      // Reading the token as JSON with a null default lets a missing or non-string
                      // token fall through to the 401 below, where asking for a string directly
                      // would throw on a number.
                      const json token = body->value("token", json(nullptr));
                      const auto payload =
                          token.is_string() ? crypto::verifyJwt(token.get<std::string>(), secret(s)) : std::nullopt;
                      const json* user = payload ? store(s).get("users", (*payload)["id"].get<long long>()) : nullptr;
                      // A token that verifies is not enough: its user must still exist and not be
                      // blocked. Comparing JSON values means that a null or other non-boolean
                      // blocked counts as not blocked and does not throw.
                      if (!user || user->value("blocked", json(false)) == json(true))
                          return sendJson(res, 401, {{"success", false}, {"message", "Token inválido"}});
                      // The owner is derived from the user's record and then compared with the
                      // message, so the message cannot choose whose stock moves. A user without a
                      // consultant gets 403, while an unknown user got 401 above.
                      const auto owner = consultoraOfUser(store(s), *user);
                      if (!owner || !body->contains("idConsultora") || relationId((*body)["idConsultora"]) != owner)
                          return sendJson(res, 403, {{"success", false}, {"message", "Forbidden"}});
                      // update adds applied and its details next to success, so a change that was
                      // not applied still answers 200 with success true.
                      out.update(applyStockChange(store(s), *body));
                  }
                  sendJson(res, 200, out);
              }));
}

// The import middleware.
void Routes::installImportMiddleware(DevServer& s) {
    auto& http = *s.http_;
    // The template is fixed text, so this handler needs neither the server nor the lock, and it
    // does not consult the simulated failures.
    http.Get("/api/import/template", wrap(s, "import", false, [](const httplib::Request&, httplib::Response& res) {
                 res.status = 200;
                 res.set_header("Content-Disposition",
                                "attachment; filename=\"plantilla_import_clientes_prospectos.csv\"");
                 res.set_content(kTemplateCsv, "text/csv; charset=utf-8");
             }));

    http.Post(
        "/api/import/clientes", wrap(s, "import", false, [&s](const httplib::Request& req, httplib::Response& res) {
            if (applyFail(s, Service::Import, res)) return;
            // A prepared answer ends the request before login and before the file is looked at, so
            // nothing is imported in that case.
            if (applyImportAnswer(s, res)) return;
            // One lock covers the whole import: the set of known documents built below has to stay
            // true until the last row is stored.
            std::lock_guard lock(dataMutex(s));
            const auto c = authenticate(s, req, res);
            if (!c) return;
            const auto fail = [&](int status, const std::string& message) {
                sendJson(res, status, {{"success", false}, {"message", message}});
            };
            if (!req.has_file("file")) return fail(400, "Falta el archivo (campo \"file\").");
            // A form field that was not sent reads as empty text, which the check of tipoRegistro
            // then refuses.
            const auto field = [&](const char* name) {
                return req.has_file(name) ? req.get_file_value(name).content : std::string();
            };
            const std::string tipo = field("tipoRegistro");
            if (tipo != "cliente" && tipo != "prospecto") return fail(400, "tipoRegistro inválido: " + tipo);
            // The form sends the id as text, and it is wrapped in JSON because relationId takes a
            // JSON value. Text that yields no id is refused in the same way as another
            // consultant's id, so the code below may dereference idConsultora freely.
            const auto idConsultora = relationId(json(field("idConsultora")));
            if (!idConsultora || idConsultora != c->consultoraId) return sendForbidden(res);
            const auto file = req.get_file_value("file");
            std::string name = file.filename;
            // Lower-casing the name lets "Clientes.XLSX" pass. The type is chosen by this
            // extension and not by the content or the declared media type.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
            const auto endsWith = [&](const std::string& ext) {
                // The name has to be longer than the extension, so a file called just ".csv" is
                // refused.
                return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
            };
            Sheet sheet;
            if (endsWith(".xlsx")) {
                auto parsed = parseXlsx(file.content);
                if (!parsed) return fail(400, "No se pudo leer el archivo XLSX.");
                sheet = std::move(*parsed);
            } else if (endsWith(".csv")) {
                // Unlike parseXlsx, this returns no failure; a file without a header is caught by
                // the check that follows.
                sheet = parseCsv(file.content);
            } else {
                return fail(400, "Formato inválido. Solo se permite CSV o XLSX.");
            }
            if (sheet.header.empty()) return fail(400, "El archivo está vacío.");
            // Blank rows present in the sheet count towards this limit, although the loop below
            // skips them.
            if (sheet.rows.size() > kMaxImportRows)
                return fail(400, "El archivo tiene más de " + std::to_string(kMaxImportRows) + " filas.");
            std::map<std::string, long> columns;  // first column of each header name
            // emplace keeps the earlier entry when a name repeats: the header
            // "nombres,celular,celular" maps celular to 1, and the third column is ignored.
            for (size_t i = 0; i < sheet.header.size(); ++i) columns.emplace(sheet.header[i], long(i));
            const auto col = [&](const std::string& n) -> long {
                const auto it = columns.find(n);
                return it == columns.end() ? -1 : it->second;
            };
            // This is the one column that must exist. The others may be missing and then read as
            // empty cells.
            if (col("nombres") < 0) return fail(400, "Falta la columna \"nombres\" en el encabezado.");
            // The cipher depends on the consultant and the server's options, not on the row, so
            // one object serves the whole file.
            const crypto::ClienteCipher cipher{options(s).encryptionKeyPrefix, options(s).encryptionDigitPermutation,
                                               *idConsultora};
            // Documents already on file for this consultant (stored in the clear).
            std::set<std::pair<std::string, std::string>> known;
            for (const json* r : store(s).all("clientes"))
                if (ownerOf(store(s), *collectionDef("clientes"), *r) == idConsultora)
                    known.emplace(r->value("tipoDocumento", ""), r->value("documento", ""));
            json errors = json::array(), warnings = json::array(), duplicates = json::array();
            // A row that is not blank adds one to total and one to exactly one of the other three,
            // so total equals their sum. A warning does not count as a failure.
            int total = 0, created = 0, skipped = 0, failed = 0;
            // All rows or none: a row the store cannot take (a full disk, the
            // account's bound) must not leave the rows before it, or importing
            // the file again makes them twice.
            Store::Batch whole(store(s));
            for (const SheetRow& sr : sheet.rows) {
                const auto get = [&](const std::string& n) {
                    const long i = col(n);
                    // Covers both a column missing from the header and a row with fewer cells than
                    // the header; either reads as empty text.
                    return i >= 0 && static_cast<size_t>(i) < sr.cells.size() ? sr.cells[i] : std::string();
                };
                // A row with no cells at all also satisfies all_of, so it is passed over and left
                // out of totalRows.
                if (std::all_of(sr.cells.begin(), sr.cells.end(), [](const std::string& c) { return c.empty(); }))
                    continue;
                ++total;
                const int row = sr.number;
                if (get("nombres").empty()) {
                    ++failed;
                    errors.push_back({{"row", row},
                                      {"field", "nombres"},
                                      {"column", columnLetter(col("nombres"))},
                                      {"message", "El campo nombres es obligatorio"}});
                    continue;
                }
                const std::string tipoDoc = get("tipoDocumento"), doc = get("documento");
                // The type and number together form the key, so the same number under another
                // document type is a different client. Rows without a document are not compared,
                // so several of them can be imported from one file.
                if (!doc.empty() && known.count(std::make_pair(tipoDoc, doc))) {
                    ++skipped;
                    duplicates.push_back({{"row", row}, {"tipoDocumento", tipoDoc}, {"documento", doc}});
                    continue;
                }
                // Ownership comes from the checked consultant and the session's user. No column of
                // the file can set it, nor whether the row is a client or a prospect.
                json rec = {{"fijo", ""},
                            {"idConsultora", *idConsultora},
                            {"esProspecto", tipo == "prospecto"},
                            {"__owner", *idConsultora},
                            {"__writer", c->user["id"]}};
                // These keys are written even when the cell is empty, so an imported record has
                // them all as text. cumple differs: it is left out unless it holds a usable date.
                for (const char* k : {"nombres", "apellidos", "celular", "email", "tipoDocumento", "documento",
                                      "direccion", "barrio", "ciudad", "genero"})
                    rec[k] = get(k);
                if (std::string cumple = get("cumple"); !cumple.empty()) {
                    // Workbooks keep dates as day counts from 1899-12-30.
                    if (cumple.find_first_not_of("0123456789") == std::string::npos && cumple.size() <= 6) {
                        // 25569 is the number of days from 1899-12-30 to 1970-01-01. The cell
                        // 33007 gives 7438 days, or 642643200 seconds, which is 1990-05-14. The
                        // limit of six digits keeps stol in range and leaves a value such as
                        // 19900514 to comparableDate.
                        const std::time_t t = (std::stol(cumple) - 25569L) * 86400L;
                        std::tm tm{};
                        // The conversion uses UTC because local time could move midnight to the
                        // day before.
                        gmtime_r(&t, &tm);
                        char buf[40];  // room for any int in every field
                        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
                        cumple = buf;
                    }
                    // A date that cannot be read costs the row just this field: the client is
                    // still created and the answer carries a warning.
                    if (const auto d = comparableDate(cumple))
                        rec["cumple"] = *d;
                    else
                        warnings.push_back({{"row", row},
                                            {"field", "cumple"},
                                            {"column", columnLetter(std::max(0L, col("cumple")))},
                                            {"message", "Fecha de cumpleaños inválida; se omitió"}});
                }
                // Changes rec in place, so it has to come after the fields are filled and before
                // the put. The time stamps added below do not pass through it.
                cipher.apply(rec);
                const auto [creado, cambiado] = creationStamps();
                rec["created_at"] = creado;
                rec["updated_at"] = cambiado;
                store(s).put("clientes", std::move(rec));
                // Adding the row's own document makes a second row with it in the same file count
                // as a duplicate. The local strings are used because rec has been through the
                // cipher and moved into the store. An empty document may enter the set, but the
                // test above ignores it.
                known.emplace(tipoDoc, doc);
                ++created;
            }
            // Rows refused in the loop do not hold back the others. Ten rows, one of them without
            // nombres and none a duplicate, store nine and answer 200 with success false. An
            // exception from put skips this line, and with it the whole import.
            whole.commit();
            sendJson(
                res, 200,
                {{"success", failed == 0},
                 {"message", failed == 0 ? "Importación completada." : "Importación completada con errores."},
                 {"summary", {{"totalRows", total}, {"created", created}, {"skipped", skipped}, {"failed", failed}}},
                 {"errors", errors},
                 {"warnings", warnings},
                 {"skippedDuplicates", duplicates}});
        }));
}

// The image host.
void Routes::installImageHost(DevServer& s) {
    auto& http = *s.http_;
    // Kept as a handler value because it is not registered directly: the route below first
    // rebuilds the request body and then calls it. The wrapper therefore runs once, with the
    // complete form.
    const httplib::Server::Handler upload =
        wrap(s, "image", false, [&s](const httplib::Request& req, httplib::Response& res) {
            if (applyFail(s, Service::ImageUpload, res)) return;
            const auto err = [&](int status, const std::string& m) {
                sendJson(res, status, {{"error", {{"message", m}}}});
            };
            if (req.matches[1] != options(s).cloudName)
                return err(404, "Invalid cloud_name " + std::string(req.matches[1]));
            const auto params = parseQueryString(req.body);
            const std::string file = paramOf(params, "file"), preset = paramOf(params, "upload_preset");
            if (preset.empty()) return err(400, "Upload preset must be specified when using unsigned upload");
            // Despite its name, this is the position of the semicolon. In
            // "data:image/png;base64,AAAA" it is 14: the media type is the 9 characters from
            // offset 5, and the data starts at 14 + 8 = 22. The "data:" prefix required below
            // means that it cannot be less than 5.
            const auto comma = file.find(";base64,");
            if (file.rfind("data:", 0) != 0 || comma == std::string::npos) return err(400, "Invalid file parameter");
            std::string format = file.substr(5, comma - 5);
            // Keeps the part after the slash, so "image/png" becomes "png"; this serves both as
            // the stored format and as the extension in the URL.
            if (const auto slash = format.find('/'); slash != std::string::npos) format = format.substr(slash + 1);
            std::transform(format.begin(), format.end(), format.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            if (format == "jpeg") format = "jpg";
            // A "+" sent unencoded in a form body arrives as a blank; Base64 has no blanks.
            std::string data = file.substr(comma + 8);
            std::replace(data.begin(), data.end(), ' ', '+');
            const auto bytes = crypto::base64Decode(data);
            if (!bytes || bytes->empty()) return err(400, "Invalid image file");
            constexpr size_t kMaxImage = 10485760;
            // The limit applies to the decoded bytes, not to the Base64 text, which is a third
            // longer. The route below repeats the number in its own 413 message, so the two have
            // to change together.
            if (bytes->size() > kMaxImage)
                return err(413, "File size too large. Got " + std::to_string(bytes->size()) + ". Maximum is " +
                                    std::to_string(kMaxImage) + ".");
            std::string publicId = paramOf(params, "public_id");
            if (publicId.find("..") != std::string::npos || publicId.find_first_of("\\?#") != std::string::npos)
                return err(400, "Invalid public_id");
            // The unsigned preset files uploads under the profile folder.
            const std::string folder =
                paramOf(params, "folder").empty() ? "profile_pictures" : paramOf(params, "folder");
            if (publicId.empty()) publicId = crypto::randomHex(10);
            // A bare id goes under the folder, while one with a slash is kept as sent: "ana"
            // becomes "profile_pictures/ana" by default, and "clientes/ana" stays as it is.
            if (publicId.find('/') == std::string::npos) publicId = folder + "/" + publicId;
            // An unsigned upload never replaces an image: under a public id that
            // is taken the host answers the image already there.
            std::optional<std::pair<std::string, std::string>> existing;
            {
                // Lookup, storage limit and write share one lock. Otherwise two uploads with the
                // same new id could both find it free, or together exceed the limit. The slower
                // Base64 decoding is already done by now.
                std::lock_guard lock(dataMutex(s));
                existing = store(s).image(publicId);
                // Uploads need no session: what they may keep in all is bound.
                if (!existing &&
                    store(s).imageBytes() + static_cast<long long>(bytes->size()) > options(s).imageStoreBytes)
                    return err(507, "Storage limit reached: the image host keeps at most " +
                                        std::to_string(options(s).imageStoreBytes >> 20) + " MB");
                if (!existing) store(s).putImage(publicId, format, *bytes);
            }
            // From here on the answer describes the stored image, not the one just sent. A PNG
            // uploaded under an id that holds a JPEG gets a URL ending in ".jpg" and the JPEG's
            // size.
            if (existing) format = existing->first;
            const std::string& kept = existing ? existing->second : *bytes;
            const auto [w, h] = imageSize(kept);
            // The version is the current time in seconds and is not stored; the download route
            // drops it from the path, so links with different versions lead to the same image.
            const std::string version = std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
            // The link repeats the host name the client itself used, so it works from another
            // device as well; the loopback address serves when the header is absent.
            const std::string host = req.get_header_value("Host").empty() ? "127.0.0.1:" + std::to_string(s.port())
                                                                          : req.get_header_value("Host");
            const std::string url = "http://" + host + "/res/" + options(s).cloudName + "/image/upload/v" + version +
                                    "/" + publicId + "." + format;
            json answer = {
                {"public_id", publicId}, {"version", std::stoll(version)}, {"width", w},           {"height", h},
                {"format", format},      {"resource_type", "image"},       {"bytes", kept.size()}, {"url", url},
                {"secure_url", url},     {"created_at", nowIso()}};
            if (existing) answer["existing"] = true;
            sendJson(res, 200, answer);
        });
    // The HTTP library refuses a form body over 8 KB before any ordinary
    // route sees it; a route that reads its own body is asked first, so real
    // photos get through and only the host's own limit applies.
    http.Post(R"(/v1_1/([^/]+)/image/upload)", [upload](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& reader) {
        // The copy carries the route's matches, which upload reads for the cloud name. They point
        // into the path of req, so req has to stay alive until upload returns, as it does here.
        httplib::Request full = req;
        bool read = false;
        if (req.is_multipart_form_data()) {
            // The same fields as parts: read as the form they stand for, a
            // file part as its data URI.
            httplib::MultipartFormDataMap::iterator current = full.files.end();
            read = reader(
                [&full, &current](const httplib::MultipartFormData& part) {
                    // The first callback runs when a part begins and the second may run several
                    // times for its data. current remembers which part the data belongs to, and
                    // later insertions into the map do not invalidate it.
                    current = full.files.emplace(part.name, part);
                    return true;
                },
                [&current](const char* data, size_t length) {
                    current->second.content.append(data, length);
                    return true;
                });
            for (const auto& [name, part] : full.files) {
                const std::string value = part.filename.empty()
                                              ? part.content
                                              : "data:" + part.content_type + ";base64," + crypto::base64(part.content);
                // The value has to be encoded because upload parses the body again: a raw "&" in a
                // field would split it, and a "+" from Base64 would be read as a blank.
                full.body += (full.body.empty() ? "" : "&") + name + "=" + formEncode(value);
            }
        } else {
            read = reader([&full](const char* data, size_t length) {
                full.body.append(data, length);
                return true;
            });
        }
        // An incomplete body does not reach upload, so nothing is stored. For a 413 the body is
        // replaced by JSON in the image host's error shape; other failures keep the response the
        // library has set.
        if (!read) {
            if (res.status == 413)
                sendJson(res, 413, {{"error", {{"message", "File size too large. Maximum is 10485760."}}}});
            return;
        }
        upload(full, res);
    });

    http.Get(R"(/res/([^/]+)/image/upload/(.+))",
             wrap(s, "image", false, [&s](const httplib::Request& req, httplib::Response& res) {
                 if (req.matches[1] != options(s).cloudName) return sendNotFound(res);
                 std::string path = req.matches[2];
                 // Drop the version segment; the program always asks for a fixed one.
                 if (path.size() > 1 && path[0] == 'v') {
                     const auto slash = path.find('/');
                     // The segment goes only if nothing but digits stands between the "v" and the
                     // slash. "v1712345678/profile_pictures/ana.jpg" loses its first part, while
                     // "valdora/ana.jpg" keeps it.
                     if (slash != std::string::npos && path.find_first_not_of("0123456789", 1) == slash)
                         path = path.substr(slash + 1);
                 }
                 // Cutting at the last dot removes just the extension, so an id such as "ana.2"
                 // still resolves from "ana.2.jpg". The extension asked for does not matter: the
                 // content type comes from the stored format.
                 const auto dot = path.rfind('.');
                 const std::string publicId = dot == std::string::npos ? path : path.substr(0, dot);
                 std::optional<std::pair<std::string, std::string>> img;
                 {
                     // The lock covers just the lookup. img holds its own strings, so the response
                     // can be filled after the lock is released.
                     std::lock_guard lock(dataMutex(s));
                     img = store(s).image(publicId);
                 }
                 if (!img) return sendNotFound(res);
                 res.status = 200;
                 res.set_content(img->second, mimeOf(img->first));
             }));
}

// The maker's web site.
void Routes::installMakerSite(DevServer& s) {
    auto& http = *s.http_;
    // Title and body go into the page unescaped, which lets the index pass links; callers should
    // hand in fixed markup. The handlers capture page by value because they run after this method
    // has returned.
    const auto page = [](const std::string& title, const std::string& body) {
        return "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>" + title +
               "</title></head><body><h1>" + title + "</h1><p>" + body + "</p></body></html>";
    };
    const auto index = [page](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("Valdora",
                             "<a href=\"/site/valdora/tyc.html\">Términos y condiciones</a> · "
                             "<a href=\"/site/valdora/politicas.html\">Política de privacidad</a>"),
                        "text/html; charset=utf-8");
    };
    // These two paths are regular expressions in which the final slash is optional. The links in
    // the index are absolute, so they work from either form.
    http.Get(R"(/site/?)", wrap(s, "site", false, index));
    http.Get(R"(/site/valdora/?)", wrap(s, "site", false, index));
    http.Get(
        "/site/valdora/tyc.html", wrap(s, "site", false, [page](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                page("Términos y condiciones",
                     "Documento de demostración del servidor local. Los términos reales los publica el fabricante."),
                "text/html; charset=utf-8");
        }));
    http.Get("/site/valdora/politicas.html",
             wrap(s, "site", false, [page](const httplib::Request&, httplib::Response& res) {
                 res.set_content(
                     page("Política de privacidad",
                          "Documento de demostración del servidor local. La política real la publica el fabricante."),
                     "text/html; charset=utf-8");
             }));
}

// The groups use separate path prefixes, so no route hides another and the order of these calls is
// free.
void Routes::installServices(DevServer& s) {
    installGateway(s);
    installStockQueue(s);
    installImportMiddleware(s);
    installImageHost(s);
    installMakerSite(s);
}

}  // namespace devserver
