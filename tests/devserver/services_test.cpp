/*
 * Exercises the services around the record store: message scripts, the stock queue and its
 * webhook, image hosting, client import and static pages. A test sends a request as an app would,
 * then looks at the server's side of it through the request log, the outbox or the stored records.
 * Failures are switched on per service with setFail and last until they are switched off or the
 * server is reset, so the order of the calls within a test matters. The import test also builds
 * its own workbook in memory with makeXlsx.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <zlib.h>

#include "devserver/crypto.h"
#include "devserver/http_client.h"
#include "support/dev_server_fixture.h"
#include "support/wait.h"

namespace {

using devserver::FailMode;
using devserver::Service;
using devtest::Http;
using json = nlohmann::ordered_json;

// A workbook as spreadsheet programs write it: a ZIP of deflated XML parts.
std::string makeXlsx(const std::vector<std::pair<std::string, std::string>>& parts) {
    // Appends the lowest `bytes` bytes of v, low byte first as ZIP requires. 0x04034b50 in 4 bytes
    // becomes 50 4b 03 04, which starts with "PK"; 20 in 2 bytes becomes 14 00.
    const auto le = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
    };
    // One pass fills both: `zip` takes each part's header and data, `central` gathers the
    // directory entries that must follow the last part.
    std::string zip, central;
    for (const auto& [name, xml] : parts) {
        // compressBound gives an upper limit for the packed size, so a single deflate call with
        // Z_FINISH has room to complete.
        std::string packed(compressBound(xml.size()) + 16, '\0');
        z_stream zs{};
        // Negative window bits give raw deflate, without zlib's own header and checksum. ZIP
        // entries need this form, since they carry their checksum in the headers.
        deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
        zs.avail_in = xml.size();
        zs.next_out = reinterpret_cast<Bytef*>(packed.data());
        zs.avail_out = packed.size();
        deflate(&zs, Z_FINISH);
        // Cuts the buffer to what was really written; the headers below take the packed size from
        // it.
        packed.resize(zs.total_out);
        deflateEnd(&zs);
        // The checksum covers the XML before packing, not the packed bytes.
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(xml.data()), xml.size());
        // Must be read before the header is appended: the directory entry points at the start of
        // this part's header, 0 for the first part.
        const uint32_t offset = zip.size();
        // Local header: signature, version needed, flags, method 8 for deflate, time and date left
        // at zero, checksum; then the packed size, the plain size, the name's length and no extra
        // field.
        le(zip, 0x04034b50, 4), le(zip, 20, 2), le(zip, 0, 2), le(zip, 8, 2), le(zip, 0, 4), le(zip, crc, 4);
        le(zip, packed.size(), 4), le(zip, xml.size(), 4), le(zip, name.size(), 2), le(zip, 0, 2);
        zip += name + packed;
        // The directory entry repeats the local header's values and adds the writer's version, the
        // comment length, disk number and attributes, all zero, and last the offset of the local
        // header.
        le(central, 0x02014b50, 4), le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 8, 2);
        le(central, 0, 4), le(central, crc, 4), le(central, packed.size(), 4), le(central, xml.size(), 4);
        le(central, name.size(), 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2);
        le(central, 0, 4), le(central, offset, 4);
        central += name;
    }
    // Taken before the directory is appended, because the closing record needs the position where
    // it starts.
    const uint32_t at = zip.size();
    zip += central;
    // The closing record, from which readers find the directory. The number of parts is written
    // twice, for this disk and in total; the final zero is the length of an absent comment.
    le(zip, 0x06054b50, 4), le(zip, 0, 2), le(zip, 0, 2), le(zip, parts.size(), 2), le(zip, parts.size(), 2);
    le(zip, central.size(), 4), le(zip, at, 4), le(zip, 0, 2);
    return zip;
}

class ServicesTest : public testsupport::DevServerTest {
protected:
    void SetUp() override { a = dev().addConsultant("ana@example.com"); }
    // Goes through the whole log and lets later matches overwrite earlier ones, so the newest
    // request of that service remains. The result is null when there was none.
    json lastRequest(const std::string& service) {
        json last;
        for (const auto& r : dev().requests())
            if (r["service"] == service) last = r;
        return last;
    }
    testsupport::DevServerFixture::Account a;
};

TEST_F(ServicesTest, SmsScriptRecordsTheDecodedQueryAndFailsOnDemand) {
    Http http(dev().port());
    // Mixes the escapes that matter: %2B is a plus sign, a bare + is a space, %26 and %23 would
    // otherwise end the value or the query, and %C3%B1 is ñ in UTF-8.
    const std::string path = "/gateway/send-sms-ondemand.php?celular=%2B573001112233&mensaje=Pago+%26+saldo+%23%C3%B1";
    ASSERT_EQ(http.postRaw(path, "", "text/plain").status, 200);
    const json rec = dev().requestsTo("/gateway/send-sms-ondemand.php").back();
    EXPECT_EQ(rec["service"], "sms");
    EXPECT_EQ(rec["method"], "POST");
    EXPECT_EQ(rec["path"], "/gateway/send-sms-ondemand.php");
    // The log keeps the query as it was sent, still escaped, while the outbox below holds the
    // decoded number and text.
    EXPECT_EQ(rec["query"], "celular=%2B573001112233&mensaje=Pago+%26+saldo+%23%C3%B1");
    const json sms = dev().outbox().back();
    EXPECT_EQ(sms["kind"], "sms");
    EXPECT_EQ(sms["to"], "+573001112233");
    EXPECT_EQ(sms["text"], "Pago & saldo #ñ");

    // The third argument is the status to answer with, so a caller can be tested against a
    // particular error.
    dev().setFail(Service::Sms, FailMode::Error, 502);
    EXPECT_EQ(http.postRaw(path, "", "text/plain").status, 502);
    dev().setFail(Service::Sms, FailMode::Off);
    EXPECT_EQ(http.postRaw(path, "", "text/plain").status, 200);
}

TEST_F(ServicesTest, WhatsAppScriptTakesTemplatesAndTextAndCanRefuseOrHang) {
    Http http(dev().port());
    const json plantilla = {
        {"celular", "+51987654321"}, {"tipo", "plantilla"},      {"nombrePlantilla", "number_verificacion_valdora"},
        {"idioma", "es_CO"},         {"parametros", {"123456"}}, {"usarPlantilla", true}};
    const auto ok = http.post("/gateway/send-whatsapp-twillio.php", plantilla);
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.parsed()["success"], true);
    // The log holds the body as text. Parsing it again compares the content and not the spacing.
    EXPECT_EQ(json::parse(lastRequest("whatsapp")["body"].get<std::string>()), plantilla);
    EXPECT_EQ(dev().outbox().back()["template"], "number_verificacion_valdora");
    EXPECT_EQ(dev().outbox().back()["parametros"], json({"123456"}));
    ASSERT_EQ(
        http.post("/gateway/send-whatsapp-twillio.php", {{"celular", "+57300"}, {"mensaje", "hola"}, {"tipo", "texto"}})
            .status,
        200);
    EXPECT_EQ(dev().outbox().back()["text"], "hola");

    // A refusal arrives as status 200 with "success" false, so a caller that checks only the
    // status would take it for a sent message.
    dev().setFail(Service::WhatsApp, FailMode::Refuse);
    const auto refused = http.post("/gateway/send-whatsapp-twillio.php", plantilla);
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.parsed()["success"], false);

    // The service now holds requests open. The one-second limit keeps the test short, and the
    // client reports -1 when no answer came.
    dev().setFail(Service::WhatsApp, FailMode::Hang);
    Http slow(dev().port());
    slow.setReadTimeout(1);
    EXPECT_EQ(slow.post("/gateway/send-whatsapp-twillio.php", plantilla).status, -1);  // no answer in time
    // A reset lets a hanging request go.
    const size_t before = dev().requestsTo("/gateway/send-whatsapp-twillio.php").size();
    // The call blocks until the server lets go, so it runs on a thread with a client of its own.
    // Without launch::async it might be put off until get() and never reach the server.
    auto pending = std::async(std::launch::async, [&] {
        Http h(dev().port());
        return h.post("/gateway/send-whatsapp-twillio.php", plantilla).status;
    });
    // Waits until the log grows past `before`. Resetting earlier could come ahead of the request,
    // which would then not be hanging when the reset happens.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dev().requestsTo("/gateway/send-whatsapp-twillio.php").size() > before; }, 5000));
    // Still unfinished after 100 ms, so it is being held and was not simply answered with an
    // error.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);  // it hangs
    dev().reset();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The released request does get an answer, a 504, and not a dropped connection.
    EXPECT_EQ(pending.get(), 504);
}

// Follows one stock figure through every call: 10 at the start, 8 after a sale of 2, and 13 once 5
// are returned through the webhook.
TEST_F(ServicesTest, StockQueueAndContingencyWebhookApplyTheSale) {
    // The ids are fixed here because the message names product 7 and the checks read stock row 3.
    dev().seed({{"productos", json::array({{{"id", 7}, {"nombre", "Crema"}, {"precio", 1000}}})},
                {"inventarios",
                 json::array({{{"id", 3}, {"producto", 7}, {"consultora", a.consultoraId}, {"cantidad", 10}}})}});
    Http http(dev().port(), a.jwt);
    const json msg = {
        {"token", a.jwt},    {"idProducto", 7}, {"cantidad", 2}, {"idItem", 11}, {"idConsultora", a.consultoraId},
        {"isEdicion", false}};
    ASSERT_EQ(http.post("/api/inventarios/enqueue-update", msg).status, 200);
    EXPECT_EQ(http.get("/inventarios/3").parsed()["cantidad"], 8);
    EXPECT_EQ(lastRequest("queue")["headers"]["Authorization"], "Bearer " + a.jwt);

    Http anon(dev().port());
    // The message still carries a token in its body, but without the Authorization header the
    // queue refuses it.
    EXPECT_EQ(anon.post("/api/inventarios/enqueue-update", msg).status, 403);
    json foreign = msg;
    // Any id other than her own will do: a valid token must not move another consultant's stock.
    foreign["idConsultora"] = a.consultoraId + 100;
    EXPECT_EQ(http.post("/api/inventarios/enqueue-update", foreign).status, 403);

    dev().setFail(Service::Queue, FailMode::Error);
    EXPECT_EQ(http.post("/api/inventarios/enqueue-update", msg).status, 500);
    json returned = msg;
    // A negative quantity is a return: 8 - (-5) = 13.
    returned["cantidad"] = -5;
    ASSERT_EQ(anon.post("/webhook/trigger-contingencia-colas", returned).status, 200);
    // 13 also proves that the queue call answered with 500 took nothing; had it been applied, this
    // would read 11.
    EXPECT_EQ(http.get("/inventarios/3").parsed()["cantidad"], 13);
    // An empty body is accepted as well and is logged as an empty string.
    ASSERT_EQ(anon.postRaw("/webhook/trigger-contingencia-colas", "", "application/json").status,
              200);  // the audit call
    EXPECT_EQ(lastRequest("webhook")["body"], "");
    // Each service has a failure mode of its own, so the webhook keeps answering while the queue
    // fails, until it is set here.
    dev().setFail(Service::Webhook, FailMode::Error, 503);
    EXPECT_EQ(anon.post("/webhook/trigger-contingencia-colas", returned).status, 503);
}

TEST_F(ServicesTest, ImageUploadIsServedFromTheDeliveryPath) {
    Http http(dev().port());
    // 1x1 PNG
    const std::string png =
        devserver::crypto::base64Decode(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")
            .value();
    const std::string b64 = devserver::crypto::base64(png);
    std::string encoded;
    // In a form body a plus would be read as a space, and the = padding is a separator, so these
    // characters of base64 are escaped; the rest pass unchanged.
    for (char c : b64) encoded += c == '+' ? "%2B" : (c == '/' ? "%2F" : (c == '=' ? "%3D" : std::string(1, c)));
    // Unescaped, the file field starts with "data:png;base64,".
    const std::string form =
        "file=data%3Apng%3Bbase64%2C" + encoded + "&upload_preset=consultoras&public_id=3_7_ana_perez_20261214_101010";
    const auto up = http.postRaw("/v1_1/valdora-demo/image/upload", form, "application/x-www-form-urlencoded");
    ASSERT_EQ(up.status, 200) << up.body;
    const json r = up.parsed();
    // The host puts its folder in front of the id that was asked for; the delivery path below has
    // to include it.
    EXPECT_EQ(r["public_id"], "profile_pictures/3_7_ana_perez_20261214_101010");
    EXPECT_EQ(r["format"], "png");
    // The form says nothing about size, so the width has to be read from the image itself.
    EXPECT_EQ(r["width"], 1);
    const std::string secure = r["secure_url"];
    EXPECT_NE(secure.find("/profile_pictures/3_7_ana_perez_20261214_101010.png"), std::string::npos);

    // The version segment is made up here and not taken from the upload's answer, so delivery must
    // not depend on it.
    const auto img =
        http.get("/res/valdora-demo/image/upload/v1753805809/profile_pictures/3_7_ana_perez_20261214_101010.png");
    EXPECT_EQ(img.status, 200);
    EXPECT_EQ(img.contentType, "image/png");
    // Byte equality covers the whole way: unescaping, base64 decoding, storing and serving.
    EXPECT_EQ(img.body, png);
    EXPECT_EQ(http.get("/res/valdora-demo/image/upload/v1/profile_pictures/nada.png").status, 404);
    // This form has neither a preset nor an id, and AAAA decodes to three zero bytes, which are no
    // PNG.
    EXPECT_EQ(http.postRaw("/v1_1/valdora-demo/image/upload", "file=data%3Apng%3Bbase64%2CAAAA",
                           "application/x-www-form-urlencoded")
                  .status,
              400);
    dev().setFail(Service::ImageUpload, FailMode::Error);
    EXPECT_EQ(http.postRaw("/v1_1/valdora-demo/image/upload", form, "application/x-www-form-urlencoded").status, 500);
}

TEST_F(ServicesTest, ImportCreatesEncipheredClientsAndReportsRows) {
    // Document 111 exists before the import, which turns the last row of the sheet into a
    // duplicate.
    dev().seed({{"clientes", json::array({{{"nombres", "Ya"},
                                           {"tipoDocumento", "CC"},
                                           {"documento", "111"},
                                           {"idConsultora", a.consultoraId}}})}});
    // Of the three rows, the first is complete, the second has no name and the third repeats
    // document 111: one created, one failed, one skipped.
    const std::string csv =
        "nombres,apellidos,celular,email,tipoDocumento,documento,direccion,barrio,ciudad,genero,cumple,esProspecto\n"
        "Mariana,Gómez,300 123 4567,mariana@example.com,CC,222,Calle 1,Centro,Bogotá,Dama,1990-05-14,false\n"
        ",SinNombre,3000000000,,CC,333,,,,,,false\n"
        "Repetida,Otra,3000000001,,CC,111,,,,,,false\n";
    Http http(dev().port(), a.jwt);
    const httplib::MultipartFormDataItems form = {{"idConsultora", std::to_string(a.consultoraId), "", ""},
                                                  {"tipoRegistro", "prospecto", "", ""},
                                                  {"strategy", "skip", "", ""},
                                                  {"file", csv, "clientes.csv", "application/octet-stream"}};
    const auto r = http.postMultipart("/api/import/clientes", form);
    ASSERT_EQ(r.status, 200) << r.body;
    const json out = r.parsed();
    EXPECT_EQ(out["summary"], json({{"totalRows", 3}, {"created", 1}, {"skipped", 1}, {"failed", 1}}));
    // Rows are numbered as in a spreadsheet, with the header as row 1, so the nameless row is 3.
    // Column A is "nombres", the first one.
    EXPECT_EQ(out["errors"][0]["row"], 3);
    EXPECT_EQ(out["errors"][0]["column"], "A");
    EXPECT_EQ(out["skippedDuplicates"][0]["documento"], "111");
    EXPECT_EQ(lastRequest("import")["multipart"]["file"]["filename"], "clientes.csv");

    // The document number stays searchable as plain text although other fields are enciphered.
    // at(0) throws if nothing was found.
    const json created = http.get("/clientes?documento=222").parsed().at(0);
    EXPECT_EQ(created["isEncrypted"], true);
    // The row says false, but the form's "tipoRegistro" of "prospecto" takes precedence.
    EXPECT_EQ(created["esProspecto"], true);
    // Built from the server's default key material and her consultant id, so the test can undo or
    // repeat what the import did.
    const devserver::crypto::ClienteCipher cipher{devserver::kDefaultEncryptionKeyPrefix,
                                                  devserver::kDefaultDigitPermutation, a.consultoraId};
    EXPECT_EQ(cipher.decrypt(created["nombres"]), "Mariana");
    // The sheet had "300 123 4567": the spaces are dropped before the number is transformed.
    // Repeating the transformation works as a check only because equal input gives equal output.
    EXPECT_EQ(created["celular"], cipher.obfuscatePhone("3001234567"));
    EXPECT_EQ(created["email"], cipher.obfuscateEmail("mariana@example.com"));

    // Covers the ways a cell can hold its value: shared strings by index, one of them split into
    // two runs, plain numbers and an inline string. Row 3 is absent and row 4 has no name.
    const std::string workbook = makeXlsx(
        {{"xl/workbook.xml",
          R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Clientes" r:id="rId1"/></sheets></workbook>)"},
         {"xl/_rels/workbook.xml.rels",
          R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
         {"xl/sharedStrings.xml",
          R"(<sst><si><t>nombres</t></si><si><t>documento</t></si><si><t>cumple</t></si><si><r><t>Lu</t></r><r><t>cía &amp; Co</t></r></si></sst>)"},
         {"xl/worksheets/sheet1.xml",
          R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)"
          R"(<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2"><v>444</v></c><c r="C2"><v>32874</v></c></row>)"
          R"(<row r="4"><c r="B4" t="inlineStr"><is><t>555</t></is></c></row></sheetData></worksheet>)"}});
    // The upper-case extension must still be recognised as a workbook.
    const httplib::MultipartFormDataItems xlsx = {{"idConsultora", std::to_string(a.consultoraId), "", ""},
                                                  {"tipoRegistro", "cliente", "", ""},
                                                  {"strategy", "skip", "", ""},
                                                  {"file", workbook, "Clientes.XLSX", "application/octet-stream"}};
    const json fromXlsx = http.postMultipart("/api/import/clientes", xlsx).parsed();
    // The gap at row 3 is not counted, so there are two rows: Lucía's is created and the nameless
    // one fails.
    EXPECT_EQ(fromXlsx["summary"], json({{"totalRows", 2}, {"created", 1}, {"skipped", 0}, {"failed", 1}}));
    // This is the row's own number in the sheet, not its position among the rows present, which
    // would give 3.
    EXPECT_EQ(fromXlsx["errors"][0]["row"], 4);
    const json lucia = http.get("/clientes?documento=444").parsed().at(0);
    // The two runs "Lu" and "cía &amp; Co" are joined and the entity is decoded.
    EXPECT_EQ(cipher.decrypt(lucia["nombres"]), "Lucía & Co");
    // Spreadsheets store dates as day numbers. 25569 is 1970-01-01, and 32874 lies 7305 days
    // later: twenty years with five leap days, so 1990-01-01.
    EXPECT_EQ(lucia["cumple"], "1990-01-01T00:00:00.000Z");
    EXPECT_EQ(lucia["esProspecto"], false);
    // Two bytes that begin like a ZIP with nothing behind them: an unreadable workbook is the
    // caller's error, 400 and not 500.
    const httplib::MultipartFormDataItems broken = {{"idConsultora", std::to_string(a.consultoraId), "", ""},
                                                    {"tipoRegistro", "cliente", "", ""},
                                                    {"file", "PK", "c.xlsx", "application/octet-stream"}};
    EXPECT_EQ(http.postMultipart("/api/import/clientes", broken).status, 400);
    // Fetched without a token, so the template needs no session. Its first line must match the
    // header of the CSV imported above.
    const auto tpl = Http(dev().port()).get("/api/import/template");
    EXPECT_EQ(tpl.status, 200);
    EXPECT_EQ(
        tpl.body.substr(0, tpl.body.find('\n')),
        "nombres,apellidos,celular,email,tipoDocumento,documento,direccion,barrio,ciudad,genero,cumple,esProspecto");
}

// These pages, too, are served without a token; the content type must name the charset.
TEST_F(ServicesTest, MakerSitePages) {
    Http http(dev().port());
    for (const char* p : {"/site/valdora/tyc.html", "/site/valdora/politicas.html"}) {
        const auto r = http.get(p);
        EXPECT_EQ(r.status, 200) << p;
        EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
    }
}

}  // namespace
