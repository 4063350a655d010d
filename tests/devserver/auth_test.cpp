#include <gtest/gtest.h>

#include "devserver/http_client.h"
#include "support/dev_server_fixture.h"

namespace {

using devtest::Http;
using json = nlohmann::ordered_json;

class AuthTest : public testsupport::DevServerTest {};

json signInError(const std::string& id, const std::string& message) {
    const json m = json::array({{{"messages", json::array({{{"id", id}, {"message", message}}})}}});
    return {{"statusCode", 400}, {"error", "Bad Request"}, {"message", m}, {"data", m}};
}

std::string lastCodeFor(const json& outbox, const std::string& to) {
    std::string code;
    for (const auto& e : outbox)
        if (e["kind"] == "email" && e["to"] == to) code = e["code"];
    return code;
}

TEST_F(AuthTest, SignInAnswersTokenAndUserOrTheBackendErrorBodies) {
    const auto ana = dev().addConsultant("ana@example.com", "Secreta123");
    Http http(dev().port());
    const auto ok = http.post("/auth/local", {{"identifier", "ANA@example.com"}, {"password", "Secreta123"}});
    ASSERT_EQ(ok.status, 200) << ok.body;
    const json body = ok.parsed();
    EXPECT_EQ(body["user"]["id"], ana.userId);
    EXPECT_EQ(body["user"]["consultora"]["id"], ana.consultoraId);  // populated here
    EXPECT_EQ(body["user"]["role"]["type"], "authenticated");

    http.setToken(body["jwt"]);
    const json me = http.get("/users/me").parsed();
    EXPECT_EQ(me["email"], "ana@example.com");
    EXPECT_EQ(me["consultora"], ana.consultoraId);  // a bare id on /users/me

    Http anon(dev().port());
    const auto invalid = signInError("Auth.form.error.invalid", "Identifier or password invalid.");
    struct Case {
        json request;
        json expected;
    } cases[] = {
        {{{"identifier", "ana@example.com"}, {"password", "wrong"}}, invalid},
        {{{"identifier", "nobody@example.com"}, {"password", "Secreta123"}}, invalid},
        {{{"identifier", "ana@example.com"}},
         signInError("Auth.form.error.password.provide", "Please provide your password.")},
    };
    for (const auto& c : cases) {
        const auto r = anon.post("/auth/local", c.request);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.parsed(), c.expected) << c.request.dump();
    }
    dev().seed(
        {{"users", json::array({{{"email", "nueva@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    const auto unconfirmed =
        anon.post("/auth/local", {{"identifier", "nueva@example.com"}, {"password", "Secreta123"}});
    EXPECT_EQ(unconfirmed.parsed()["message"][0]["messages"][0]["id"], "Auth.form.error.confirmed");
}

TEST_F(AuthTest, MissingOrBadTokens) {
    Http anon(dev().port());
    const auto noToken = anon.get("/clientes");
    EXPECT_EQ(noToken.status, 403);
    EXPECT_EQ(noToken.parsed(), json({{"statusCode", 403}, {"error", "Forbidden"}, {"message", "Forbidden"}}));
    EXPECT_EQ(anon.get("/clientes/count").status, 403);
    EXPECT_EQ(anon.post("/clientes", {{"nombres", "X"}}).status, 403);
    const auto me = anon.get("/users/me");
    EXPECT_EQ(me.status, 400);
    EXPECT_EQ(me.parsed()["message"][0]["messages"][0]["id"], "No authorization header was found");

    const json unauthorized = {{"statusCode", 401}, {"error", "Unauthorized"}, {"message", "Invalid token."}};
    Http bad(dev().port(), "not-a-jwt");
    EXPECT_EQ(bad.get("/clientes").status, 401);
    EXPECT_EQ(bad.get("/clientes").parsed(), unauthorized);
    // Well formed, signed with another secret.
    Http foreign(
        dev().port(),
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpZCI6MSwiaWF0IjoxNjAwMDAwMDAwLCJleHAiOjE2MDAwMDAwMDF9.c2lnbmF0dXJl");
    EXPECT_EQ(foreign.get("/clientes").status, 401);
    // Cities and parameters are open.
    EXPECT_EQ(anon.get("/ciudads").status, 200);
    EXPECT_EQ(anon.get("/parametros?codigo=BANNER&_limit=1").status, 200);
}

TEST_F(AuthTest, RegistrationIsConfirmedWithTheSixDigitCodeFromTheOutbox) {
    dev().server().setAccountErrorForm(devserver::AccountErrorForm::Object);  // this deployment's own wording
    Http http(dev().port());
    const std::string email = "eva+demo@example.com";
    const auto reg =
        http.post("/auth/local/register", {{"email", email}, {"password", "Secreta123"}, {"username", email}});
    ASSERT_EQ(reg.status, 200) << reg.body;
    EXPECT_EQ(reg.parsed()["user"]["confirmed"], false);
    EXPECT_FALSE(reg.parsed().contains("jwt"));  // no token until the e-mail is confirmed

    const std::string code = lastCodeFor(dev().outbox(), email);
    ASSERT_EQ(code.size(), 6u);
    const std::string encoded = "eva%2Bdemo%40example.com";
    const auto wrong = http.get("/auth/email-confirmation?email=" + encoded + "&code=000000");
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.parsed()["message"]["code"], "token.invalid");

    // Signing up again before confirming says so.
    const auto again =
        http.post("/auth/local/register", {{"email", email}, {"password", "Secreta123"}, {"username", email}});
    EXPECT_EQ(again.parsed()["message"]["code"], "ACCOUNT_UNCONFIRMED");
    const auto resent = http.post("/auth/send-email-confirmation", {{"email", email}});
    EXPECT_EQ(resent.parsed(), json({{"email", email}, {"sent", true}}));
    const std::string code2 = lastCodeFor(dev().outbox(), email);
    EXPECT_EQ(http.get("/auth/email-confirmation?email=" + encoded + "&code=" + code2).status, 200);

    EXPECT_EQ(http.post("/auth/local", {{"identifier", email}, {"password", "Secreta123"}}).status, 200);
    const auto taken =
        http.post("/auth/local/register", {{"email", email}, {"password", "Secreta123"}, {"username", email}});
    EXPECT_EQ(taken.status, 400);
    EXPECT_EQ(taken.parsed()["message"]["code"], "Auth.form.error.email.taken");
    EXPECT_EQ(http.post("/auth/send-email-confirmation", {{"email", email}}).parsed()["message"]["code"],
              "already.confirmed");
}

TEST_F(AuthTest, PasswordResetUsesASingleUseCode) {
    dev().server().setAccountErrorForm(devserver::AccountErrorForm::Object);
    dev().addConsultant("ana@example.com", "Secreta123");
    Http http(dev().port());
    EXPECT_EQ(http.post("/auth/forgot-password", {{"email", "nadie@example.com"}}).parsed()["message"]["code"],
              "Auth.form.error.user.not-exist");
    ASSERT_EQ(http.post("/auth/forgot-password", {{"email", "ana@example.com"}}).parsed(), json({{"ok", true}}));
    const std::string code = lastCodeFor(dev().outbox(), "ana@example.com");
    ASSERT_EQ(code.size(), 6u);

    const json reset = {{"email", "ana@example.com"},
                        {"code", code},
                        {"password", "Nueva12345"},
                        {"passwordConfirmation", "Nueva12345"}};
    json mismatch = reset;
    mismatch["passwordConfirmation"] = "Otra12345";
    EXPECT_EQ(http.post("/auth/reset-password", mismatch).parsed()["message"]["code"],
              "Auth.form.error.password.matching");
    json badCode = reset;
    badCode["code"] = code == "111111" ? "222222" : "111111";
    EXPECT_EQ(http.post("/auth/reset-password", badCode).parsed()["message"]["code"], "Auth.form.error.code.provide");

    const auto ok = http.post("/auth/reset-password", reset);
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_TRUE(ok.parsed()["jwt"].is_string());
    EXPECT_EQ(http.post("/auth/reset-password", reset).status, 400);  // used up
    EXPECT_EQ(http.post("/auth/local", {{"identifier", "ana@example.com"}, {"password", "Secreta123"}}).status, 400);
    EXPECT_EQ(http.post("/auth/local", {{"identifier", "ana@example.com"}, {"password", "Nueva12345"}}).status, 200);
}

// By default the account routes refuse as a stock server does: the
// users-permissions list, or a bare id text.
TEST_F(AuthTest, AccountRefusalsInTheStockServersForm) {
    dev().addConsultant("ana@example.com", "Secreta123");
    dev().seed(
        {{"users", json::array({{{"email", "eva@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    Http http(dev().port());
    auto firstId = [](const devtest::Reply& r) {
        return r.parsed()["message"][0]["messages"][0]["id"].get<std::string>();
    };
    const auto taken = http.post("/auth/local/register", {{"email", "ana@example.com"}, {"password", "Secreta123"}});
    EXPECT_EQ(taken.status, 400);
    EXPECT_EQ(firstId(taken), "Auth.form.error.email.taken");
    EXPECT_EQ(taken.parsed()["data"], taken.parsed()["message"]);
    const auto unconfirmed =
        http.post("/auth/local/register", {{"email", "eva@example.com"}, {"password", "Secreta123"}});
    EXPECT_EQ(firstId(unconfirmed), "Auth.form.error.email.taken");
    EXPECT_EQ(firstId(http.post("/auth/forgot-password", {{"email", "nadie@example.com"}})),
              "Auth.form.error.user.not-exist");
    const json reset = {{"email", "ana@example.com"},
                        {"code", "123456"},
                        {"password", "Nueva12345"},
                        {"passwordConfirmation", "Nueva12345"}};
    EXPECT_EQ(firstId(http.post("/auth/reset-password", reset)), "Auth.form.error.code.provide");
    EXPECT_EQ(http.post("/auth/send-email-confirmation", {{"email", "ana@example.com"}}).parsed(),
              json({{"statusCode", 400}, {"error", "Bad Request"}, {"message", "already.confirmed"}}));
    EXPECT_EQ(http.get("/auth/email-confirmation?email=eva%40example.com&code=000000").parsed()["message"],
              "token.invalid");
}

TEST_F(AuthTest, AccountRoutesAreRateLimitedPerMinuteWhenAsked) {
    dev().addConsultant("ana@example.com", "Secreta123");
    dev().server().setAuthRateLimit(2);
    Http http(dev().port());
    const json good = {{"identifier", "ana@example.com"}, {"password", "Secreta123"}};
    EXPECT_EQ(http.post("/auth/local", good).status, 200);
    EXPECT_EQ(http.post("/auth/local", good).status, 200);
    const auto limited = http.post("/auth/local", good);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(
        limited.parsed(),
        json::parse(
            R"({"message":[{"messages":[{"id":"Auth.form.error.ratelimit","message":"Too many attempts, please try again in a minute."}]}]})"));
    // Each route counts for itself.
    EXPECT_EQ(http.post("/auth/forgot-password", {{"email", "ana@example.com"}}).status, 200);
    dev().server().setAuthRateLimit(0);
    EXPECT_EQ(http.post("/auth/local", good).status, 200);
}

TEST_F(AuthTest, UserUpdateChangesPasswordAndLinksOnlyOwnRecords) {
    const auto ana = dev().addConsultant("ana@example.com");
    const auto beto = dev().addConsultant("beto@example.com");
    Http http(dev().port(), ana.jwt);
    const std::string me = "/users/" + std::to_string(ana.userId);
    EXPECT_EQ(http.get(me).parsed()["consultora"]["id"], ana.consultoraId);
    ASSERT_EQ(http.put(me, {{"password", "Cambiada1"}}).status, 200);
    Http anon(dev().port());
    EXPECT_EQ(anon.post("/auth/local", {{"identifier", "ana@example.com"}, {"password", "Cambiada1"}}).status, 200);

    const auto other = http.put("/users/" + std::to_string(beto.userId), {{"confirmed", false}});
    EXPECT_EQ(other.status, 403);
    EXPECT_TRUE(other.parsed()["error"].is_object());  // the error-object form
    EXPECT_EQ(http.get("/users/" + std::to_string(beto.userId)).status, 403);
    EXPECT_EQ(http.put(me, {{"consultora", beto.consultoraId}}).status, 403);
    const auto taken = http.put(me, {{"email", "beto@example.com"}});
    EXPECT_EQ(taken.status, 400);
    EXPECT_EQ(taken.parsed()["error"]["code"], "Auth.form.error.email.taken");
}

// Signs up as the program does: register, confirm, sign in, make her
// consultant record, link it to her user.
struct SignedUp {
    long long userId = 0;
    long long consultoraId = 0;
    std::string jwt;
};

SignedUp signUp(testsupport::DevServerFixture& dev, const std::string& email) {
    Http http(dev.port());
    SignedUp out;
    const auto reg = http.post("/auth/local/register", {{"email", email}, {"password", "Secreta123"}});
    EXPECT_EQ(reg.status, 200) << reg.body;
    out.userId = reg.parsed()["user"]["id"];
    http.get("/auth/email-confirmation?email=" + email + "&code=" + lastCodeFor(dev.outbox(), email));
    out.jwt = http.post("/auth/local", {{"identifier", email}, {"password", "Secreta123"}}).parsed()["jwt"];
    http.setToken(out.jwt);
    const auto cons = http.post("/consultoras", {{"idUsuario", out.userId}, {"nombres", email}, {"celular", "300"}});
    EXPECT_EQ(cons.status, 200) << cons.body;
    out.consultoraId = cons.parsed()["id"];
    EXPECT_EQ(http.put("/users/" + std::to_string(out.userId), {{"consultora", out.consultoraId}}).status, 200);
    EXPECT_EQ(http.get("/users/me").parsed()["consultora"], out.consultoraId);
    return out;
}

// A user's consultant is the record made for her account: naming the record
// the next consultant will get does not hand over that consultant's data.
TEST_F(AuthTest, NoConsultantTakesOverTheNextOneWhoSignsUp) {
    const SignedUp beto = signUp(dev(), "beto@example.com");
    Http b(dev().port(), beto.jwt);
    const std::string betoUser = "/users/" + std::to_string(beto.userId);
    const long long next = beto.consultoraId + 1;
    EXPECT_EQ(b.put(betoUser, {{"consultora", next}}).status, 403);
    EXPECT_EQ(b.put(betoUser, {{"consultora", {{"id", next}}}}).status, 403);
    EXPECT_EQ(b.put(betoUser, {{"consultora", nullptr}}).status, 200);  // leaves the link as it was
    EXPECT_EQ(b.put(betoUser, {{"consultora", beto.consultoraId}}).status, 200);

    const SignedUp carla = signUp(dev(), "carla@example.com");
    ASSERT_EQ(carla.consultoraId, next);
    Http c(dev().port(), carla.jwt);
    const std::string cliente =
        c.post("/clientes", {{"nombres", "Secreta"}, {"celular", "3001112233"}, {"consultora", next}})
            .parsed()["id"]
            .dump();
    const long long factura =
        c.post("/facturas", {{"numero", "C-1"}, {"cliente", std::stoll(cliente)}, {"consultora", next}}).parsed()["id"];
    ASSERT_EQ(c.put("/api/consultora", {{"tokenFMS", "carla-device"}}).status, 200);
    EXPECT_EQ(b.put(betoUser, {{"consultora", next}}).status, 403);  // not even once it exists

    EXPECT_EQ(b.get("/users/me").parsed()["consultora"], beto.consultoraId);
    EXPECT_EQ(b.get(betoUser).parsed()["consultora"]["nombres"], "beto@example.com");
    EXPECT_EQ(b.get("/clientes").parsed(), json::array());
    EXPECT_EQ(b.get("/facturas").parsed(), json::array());
    EXPECT_EQ(b.get("/clientes/" + cliente).status, 403);
    EXPECT_EQ(b.put("/clientes/" + cliente, {{"celular", "3009999999"}}).status, 403);
    EXPECT_EQ(b.post("/abonos", {{"factura", factura}, {"valor", 100}, {"estado", "Pagado"}}).status, 403);
    EXPECT_EQ(b.del("/clientes/" + cliente).status, 403);
    EXPECT_EQ(b.get("/consultoras/" + std::to_string(next)).status, 403);
    const auto token = b.put("/api/consultora", {{"tokenFMS", "beto-device"}});
    EXPECT_EQ(token.parsed()["id"], beto.consultoraId);

    // Carla's data is as she left it.
    const json mine = c.get("/clientes/" + cliente).parsed();
    EXPECT_EQ(mine["celular"], "3001112233");
    EXPECT_TRUE(c.get("/facturas/" + std::to_string(factura)).parsed()["abonos"].empty());
    EXPECT_EQ(c.get("/consultoras/" + std::to_string(next)).parsed()["tokenFMS"], "carla-device");
    EXPECT_EQ(c.get("/users/me").parsed()["consultora"], next);
}

}  // namespace
