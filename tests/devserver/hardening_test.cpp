// Hostile requests to the stand-in server: each is refused cleanly and the
// server answers the next request as before.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <thread>

#include "devserver/crypto.h"
#include "devserver/http_client.h"
#include "support/dev_server_fixture.h"

namespace {

using devtest::Http;
using json = nlohmann::ordered_json;

// Builds balanced brackets, so nested(2) is [[]]. The result is valid JSON, which means a refusal
// is about its depth and not its syntax.
std::string nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

class HardeningTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        a = dev().addConsultant("ana@example.com");
        b = dev().addConsultant("bea@example.com");
    }
    // The server still works: a signed-in read answers.
    void expectStillAnswering() { EXPECT_EQ(Http(dev().port(), a.jwt).get("/users/me").status, 200); }
    // Filled again for each test, since gtest builds a new fixture object per TEST_F. Tests mostly
    // send as a and use b as the other account whose data or email must stay out of reach.
    testsupport::DevServerFixture::Account a, b;
};

TEST_F(HardeningTest, DeepOrLongInputIsABadRequest) {
    dev().seed({{"categorias", json::array({{{"id", 1}, {"nombre", "Rostro"}}})}});
    json subs = json::array();
    // All 1500 rows point to category 1, so a path that goes from subcategorias to categoria and
    // back fans out: 1 category gives 1500 rows, each leading to the same 1500 again, or 2,250,000
    // visits.
    for (int i = 0; i < 1500; ++i) subs.push_back({{"nombre", "S" + std::to_string(i)}, {"categoria", 1}});
    dev().seed({{"subcategorias", subs}});

    Http anon(dev().port());
    Http ana(dev().port(), a.jwt);
    const std::string deep = "{\"identifier\":" + nested(100000) + "}";
    struct Row {
        const char* what;
        std::function<devtest::Reply()> send;
    };
    // The lambdas hold anon, ana and deep by reference and run only in the loop below, so those
    // locals must be declared before the table and outlive it.
    const Row rows[] = {
        {"deep sign-in", [&] { return anon.postRaw("/auth/local", deep, "application/json"); }},
        {"deep gateway", [&] { return anon.postRaw("/gateway/send-whatsapp-twillio.php", deep, "application/json"); }},
        {"deep webhook", [&] { return anon.postRaw("/webhook/trigger-contingencia-colas", deep, "application/json"); }},
        {"deep record", [&] { return ana.postRaw("/clientes", deep, "application/json"); }},
        {"path of four segments",
         [&] { return ana.get("/subcategorias?categoria.subcategorias.categoria.nombre=Rostro"); }},
        {"sort of four segments",
         [&] { return ana.get("/subcategorias?_sort=categoria.subcategorias.categoria.nombre"); }},
        {"path that multiplies", [&] { return ana.get("/categorias?subcategorias.categoria.subcategorias=1"); }},
        {"multiplying alternative",
         [&] { return ana.get("/subcategorias?_where[_or][0][categoria.subcategorias]=1"); }},
    };
    for (const Row& r : rows) {
        const auto reply = r.send();
        EXPECT_EQ(reply.status, 400) << r.what << ": " << reply.body.substr(0, 200);
        // Checked after each row, not once at the end, so that harm done by one request shows
        // before the next is sent.
        expectStillAnswering();
    }
    // Paths within the bounds still work.
    EXPECT_EQ(ana.get("/subcategorias/count?categoria.nombre=Rostro").body, "1500");
}

TEST_F(HardeningTest, BodiesOverTheLimitsAre413) {
    Http anon(dev().port());
    // 17u << 20 is 17,825,792 bytes. They are all spaces, which is no JSON document either, so 413
    // instead of 400 shows that the size decides.
    const auto big = anon.postRaw("/auth/local", std::string(17u << 20, ' '), "application/json");
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.parsed()["statusCode"], 413);
    expectStillAnswering();

    // The image host takes 10 MB files and answers larger ones in its own form.
    const std::string image(10485761, '\x7f');
    // The image is one byte over 10 MiB (10,485,760 + 1). Base64 turns it into 13,981,016
    // characters, still well below the 17 MiB bodies used here for the general limit. Bytes of
    // 0x7f encode to "f39/" in the standard alphabet, with no plus sign that form decoding would
    // turn into a space. The prefix is escaped by hand because postRaw sends the body as given.
    const std::string form =
        "upload_preset=consultoras&public_id=grande&file=data%3Apng%3Bbase64%2C" + devserver::crypto::base64(image);
    const auto up = anon.postRaw("/v1_1/valdora-demo/image/upload", form, "application/x-www-form-urlencoded");
    EXPECT_EQ(up.status, 413);
    EXPECT_NE(up.parsed()["error"]["message"].get<std::string>().find("File size too large"), std::string::npos);
    // This body has no form fields at all and is refused for its length, yet the answer must still
    // carry the image host's error object and not the statusCode form seen at sign-in.
    const auto over = anon.postRaw("/v1_1/valdora-demo/image/upload", std::string(17u << 20, 'A'),
                                   "application/x-www-form-urlencoded");
    EXPECT_EQ(over.status, 413);
    EXPECT_TRUE(over.parsed()["error"].contains("message"));
    expectStillAnswering();
}

TEST_F(HardeningTest, SharedCollectionsAreReadOnlyButForTheCountryPrice) {
    dev().seed({{"productos", json::array({{{"id", 1}, {"nombre", "Crema"}, {"precio", 1000}}})},
                {"ciudads", json::array({{{"id", 1}, {"nombre", "Cali"}, {"pais", "CO"}}})},
                {"parametros", json::array({{{"id", 1}, {"codigo", "BANNER"}}})},
                {"categorias", json::array({{{"id", 1}, {"nombre", "Rostro"}}})}});
    Http ana(dev().port(), a.jwt);
    struct Row {
        const char* what;
        std::function<devtest::Reply()> send;
        int status;
    };
    // The rows run in order against the same records. The one accepted write comes last and
    // touches only mxn, so the reads after the loop can tell whether a refused row changed
    // something anyway.
    const Row rows[] = {
        {"rename a product",
         [&] {
             return ana.put("/productos/1", {{"nombre", "Otra"}});
         },
         403},
        {"price and more",
         [&] {
             return ana.put("/productos/1", {{"precio", 5}, {"nombre", "Otra"}});
         },
         403},
        {"price as text",
         [&] {
             return ana.put("/productos/1", {{"precio", "5"}});
         },
         403},
        {"new product",
         [&] {
             return ana.post("/productos", {{"nombre", "Nueva"}});
         },
         403},
        {"delete a product", [&] { return ana.del("/productos/1"); }, 403},
        {"delete a city", [&] { return ana.del("/ciudads/1"); }, 403},
        {"change a parameter",
         [&] {
             return ana.put("/parametros/1", {{"codigo", "X"}});
         },
         403},
        {"new category",
         [&] {
             return ana.post("/categorias", {{"nombre", "X"}});
         },
         403},
        {"country price",
         [&] {
             return ana.put("/productos/1", {{"mxn", 250.5}});
         },
         200},
    };
    for (const Row& r : rows) EXPECT_EQ(r.send().status, r.status) << r.what;
    const json producto = ana.get("/productos/1").parsed();
    // Still the seeded name, although two refused updates tried to set "Otra": the one that mixed
    // it with a price must not be applied in part.
    EXPECT_EQ(producto["nombre"], "Crema");
    // 250.5 has an exact binary form, so comparing with plain equality holds.
    EXPECT_EQ(producto["mxn"], 250.5);
    EXPECT_EQ(Http(dev().port()).get("/ciudads").parsed().size(), 1u);
}

TEST_F(HardeningTest, WebhookMovesOnlyTheTokenOwnersStock) {
    dev().seed({{"productos", json::array({{{"id", 7}, {"nombre", "Crema"}}})},
                {"inventarios",
                 json::array({{{"id", 3}, {"producto", 7}, {"consultora", b.consultoraId}, {"cantidad", 10}}})}});
    Http anon(dev().port());
    // A valid sale of 2 units from b's stock of 10. The rows below change one key of it each, so a
    // refusal can be put down to that key.
    const json sale = {
        {"token", b.jwt},    {"idProducto", 7}, {"cantidad", 2}, {"idItem", 1}, {"idConsultora", b.consultoraId},
        {"isEdicion", false}};
    // Copies the sale and sets one key; a null value removes the key instead. Passing nullptr
    // therefore means "missing", and an explicit JSON null can't be sent through this helper.
    const auto with = [&](const char* key, const json& value) {
        json m = sale;
        if (value.is_null())
            m.erase(key);
        else
            m[key] = value;
        return m;
    };
    struct Row {
        const char* what;
        json message;
        int status;
    };
    // A missing or altered token gives 401; a genuine token gives 403 when the consultant named in
    // the message is not its owner, tried from both sides. The last three quantities are answered
    // with 200 but must move nothing: LLONG_MIN has no positive counterpart in its type,
    // ULLONG_MAX doesn't fit a signed 64-bit integer, and 1.5 is not whole.
    const Row rows[] = {
        {"no token", with("token", nullptr), 401},
        {"forged token", with("token", b.jwt.substr(0, b.jwt.size() - 2) + "xx"), 401},
        {"another's stock", with("token", a.jwt), 403},
        {"another's id", with("idConsultora", a.consultoraId), 403},
        {"lowest quantity", with("cantidad", LLONG_MIN), 200},
        {"highest quantity", with("cantidad", ULLONG_MAX), 200},
        {"fractional quantity", with("cantidad", 1.5), 200},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(anon.post("/webhook/trigger-contingencia-colas", r.message).status, r.status) << r.what;
        // Read after each row, because a 200 alone doesn't tell whether stock moved.
        EXPECT_EQ(Http(dev().port(), b.jwt).get("/inventarios/3").parsed()["cantidad"], 10) << r.what;
    }
    // The unchanged sale goes last and takes 10 to 8, which shows that the message itself was
    // sound and the rows failed to move stock because of their changed key.
    EXPECT_EQ(anon.post("/webhook/trigger-contingencia-colas", sale).status, 200);
    EXPECT_EQ(Http(dev().port(), b.jwt).get("/inventarios/3").parsed()["cantidad"], 8);
}

TEST_F(HardeningTest, AnUploadNeverReplacesAnImage) {
    Http anon(dev().port());
    // The public_id is fixed, so each call aims at the same stored image and only the bytes
    // differ.
    const auto upload = [&](const std::string& bytes) {
        return anon.postRaw("/v1_1/valdora-demo/image/upload",
                            "upload_preset=consultoras&public_id=3_7_ana&file=data%3Apng%3Bbase64%2C" +
                                devserver::crypto::base64(bytes),
                            "application/x-www-form-urlencoded");
    };
    ASSERT_EQ(upload("primera").status, 200);
    const auto again = upload("segunda");
    ASSERT_EQ(again.status, 200);
    // The second upload is answered as a success that points to the existing image, so the status
    // can't tell the two cases apart; this flag and the stored bytes do.
    EXPECT_EQ(again.parsed()["existing"], true);
    EXPECT_EQ(anon.get("/res/valdora-demo/image/upload/v1/profile_pictures/3_7_ana.png").body, "primera");
}

TEST_F(HardeningTest, ResetNeedsTheEmailAndSpendsTheCodeAfterFiveGuesses) {
    Http anon(dev().port());
    ASSERT_EQ(anon.post("/auth/forgot-password", {{"email", "ana@example.com"}}).status, 200);
    std::string code;
    // There is no break, so if the outbox holds several codes for this address the last one listed
    // is used.
    for (const auto& m : dev().outbox())
        if (m["to"] == "ana@example.com" && m.contains("code")) code = m["code"];
    // Stops here if no code was found; with an empty one the refusals below would pass for the
    // wrong reason.
    ASSERT_EQ(code.size(), 6u);
    const json reset = {{"email", "ana@example.com"},
                        {"code", code},
                        {"password", "Nueva12345"},
                        {"passwordConfirmation", "Nueva12345"}};
    json noEmail = reset;
    noEmail.erase("email");
    EXPECT_EQ(anon.post("/auth/reset-password", noEmail).parsed()["message"][0]["messages"][0]["id"],
              "Auth.form.error.email.provide");
    json otherAccount = reset;
    otherAccount["email"] = "bea@example.com";
    // The code was issued to ana, so it must not open bea's account even though it is correct.
    EXPECT_EQ(anon.post("/auth/reset-password", otherAccount).status, 400);

    json wrong = reset;
    // Picks a guess that is sure to differ from the real code, even when that happens to be
    // 000000.
    wrong["code"] = code == "000000" ? "000001" : "000000";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(anon.post("/auth/reset-password", wrong).status, 400);
    EXPECT_EQ(anon.post("/auth/reset-password", reset).status, 400);  // spent
    // The old password still signs in, so none of the attempts above changed it.
    EXPECT_EQ(anon.post("/auth/local", {{"identifier", "ana@example.com"}, {"password", "Secreta123"}}).status, 200);
}

TEST_F(HardeningTest, HostileImportsAreRefused) {
    Http ana(dev().port(), a.jwt);
    // Sends the same form for each case; only the file's content and name vary. The name's
    // extension is what sets the CSV cases apart from the xlsx one, as the content type is the
    // same.
    const auto import = [&](const std::string& content, const std::string& name) {
        const httplib::MultipartFormDataItems form = {{"idConsultora", std::to_string(a.consultoraId), "", ""},
                                                      {"tipoRegistro", "cliente", "", ""},
                                                      {"file", content, name, "application/octet-stream"}};
        return ana.postMultipart("/api/import/clientes", form);
    };
    std::string manyRows = "nombres\n";
    // The bound is inclusive, giving 10,001 data rows, N0 to N10000, below the heading.
    for (int i = 0; i <= 10000; ++i) manyRows += "N" + std::to_string(i) + "\n";
    // A zip whose directory points near 4 GB.
    std::string farOffset = "PK\x05\x06" + std::string(6, '\0');
    // The length 12 is given because the bytes include zeros; without it the string would end
    // after the first byte. The whole file is just 22 bytes (4 + 6 + 12), so the offset lies far
    // outside it.
    farOffset += std::string("\x01\x00\x2e\x00\x00\x00\xf0\xff\xff\xff\x00\x00", 12);
    EXPECT_EQ(import(manyRows, "c.csv").status, 400);
    EXPECT_EQ(import(farOffset, "c.xlsx").status, 400);
    // Each line splits into 60,001 empty cells, which makes the file very wide as well as without
    // the needed heading.
    EXPECT_EQ(import(std::string(60000, ',') + "\n" + std::string(60000, ','), "c.csv").status, 400);  // no "nombres"
    expectStillAnswering();
    // No client was stored, so a refused file leaves no partial import, not even from the long one
    // with good rows.
    EXPECT_EQ(ana.get("/clientes/count").body, "0");
}

TEST(DevServerLog, KeptOnlyWithControlBoundedAndMasked) {
    devserver::Options quiet;
    // Port 0 asks the system for a free port, so the real one is read with port() after start.
    quiet.port = 0;
    devserver::DevServer plain(quiet);
    plain.start();
    const std::string jwt = plain.tokenFor(1);
    // Carries a token and a password, the kind of content that must not be kept when control is
    // off.
    Http(plain.port(), jwt).post("/auth/local", {{"identifier", "x"}, {"password", "y"}});
    EXPECT_TRUE(plain.requests().empty());
    plain.stop();

    devserver::Options control = quiet;
    control.control = true;
    control.requestLogEntries = 3;
    devserver::DevServer logged(control);
    logged.start();
    // Sends n=0 to n=4. With room for 3 entries the first two drop out, leaving n=2, 3 and 4,
    // oldest first.
    for (int i = 0; i < 5; ++i) Http(logged.port(), jwt).get("/ciudads?n=" + std::to_string(i));
    const json kept = logged.requests();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0]["query"], "n=2");  // the latest ones
    EXPECT_EQ(kept[2]["headers"]["Authorization"], "Bearer ***");
    logged.stop();
}

// A long list goes out after the data lock is let go, from the text kept
// per record: writes while a slow client reads it (each drops its record's
// kept text, a reset drops all) change neither what that client gets nor
// miss in the answers after them.
TEST_F(HardeningTest, AListBeingReadKeepsItsTextWhileTheRecordsChange) {
    devserver::BusinessSize size;
    size.clientes = 40;
    size.productos = 20;
    size.facturas = 1500;  // megabytes: more than the sockets hold
    size.hasta = "2026-06-30";
    dev().server().seedBusiness(a.consultoraId, size);
    // The limit of -1 returns all 1500 records. Sorting by id fixes the order, so two answers can
    // be compared byte by byte and the last record listed is also the last one sent.
    const std::string path = "/facturas?_limit=-1&_sort=id:ASC";
    Http http(dev().port(), a.jwt);
    const std::string before = http.get(path).body;
    const json listed = json::parse(before);
    ASSERT_EQ(listed.size(), 1500u);

    // A reader that takes a few bytes at a time, so the server is still
    // sending when the records change.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connecting, since the receive buffer shapes the TCP window agreed at that point.
    // A small window keeps most of the answer on the server's side.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(dev().port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Connection: close makes the server end the connection after the answer, which is how the
    // reading loop further down knows it is complete.
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a.jwt + "\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
    std::string answer;
    char buffer[4096];
    // Once the headers are in, the answer has been started and the changes below fall in the
    // middle of it. Body bytes that arrive along with them are kept.
    while (answer.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        answer.append(buffer, size_t(n));
    }

    // The end of the list is the part the slow client is furthest from receiving. Changing the
    // invoice, its client and its payments covers the record's own text and the text of records
    // nested in it.
    const json& last = listed.back();
    ASSERT_TRUE(dev().server().patchRecord("facturas", last["id"].get<long long>(), {{"estado", "Anulado"}}));
    ASSERT_TRUE(
        dev().server().patchRecord("clientes", last["cliente"]["id"].get<long long>(), {{"celular", "3001234567"}}));
    for (const json& abono : last["abonos"])
        ASSERT_TRUE(dev().server().patchRecord("abonos", abono["id"].get<long long>(), {{"valor", 1}}));
    // A new read during the slow one must show the changes, so kept text may not outlive a write
    // to a nested record either.
    const json now = http.get("/facturas/" + last["id"].dump()).parsed();
    EXPECT_EQ(now["estado"], "Anulado");
    EXPECT_EQ(now["cliente"]["celular"], "3001234567");
    // Must come before the rest is read: the records are now gone while the slow client is still
    // owed their text.
    dev().reset();

    // Ends at 0 when the server closes, or below 0 on an error; a cut-off answer then shows as a
    // size difference.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
    ::close(fd);
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    EXPECT_EQ(body.size(), before.size());
    // Uses EXPECT_TRUE so that a failure prints an offset and not megabytes of text. The
    // four-iterator mismatch stays within both strings when their lengths differ.
    EXPECT_TRUE(body == before) << "first difference at byte "
                                << std::mismatch(body.begin(), body.end(), before.begin(), before.end()).first -
                                       body.begin();
}

TEST(DevServerLoad, SlowClientsDoNotHoldUpOthers) {
    testsupport::DevServerFixture dev;
    // Forty connections that send half a request and then wait.
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(dev.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // The blank line that ends the headers is left out, so the server has to keep waiting for
        // more. The - 1 drops the literal's closing zero byte.
        const char part[] = "GET /ciudads HTTP/1.1\r\nHost: x\r\n";
        ASSERT_GT(::send(fd, part, sizeof part - 1, 0), 0);
        slow.push_back(fd);
    }
    // Gives the server time to take up the forty connections before the normal request arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Http http(dev.port());
    // A server held up by the waiting clients would run into this limit, and the reply's status
    // would be -1 instead of 200.
    http.setReadTimeout(3);
    EXPECT_EQ(http.get("/ciudads").status, 200);
    // Closed only after the check, because closing earlier would free whatever the server holds
    // for them.
    for (int fd : slow) ::close(fd);
}

}  // namespace
