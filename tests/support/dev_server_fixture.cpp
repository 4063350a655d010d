/*
 * Runs a devserver::DevServer inside the test process and gives tests short ways to fill it, make
 * it fail and read back what it recorded. The constructor forces the options tests need and starts
 * the server, and the destructor stops it. The seeding helpers all go through the server's own
 * seed() and read ids out of its answer. An Account filled by addConsultant() can then be handed
 * to storeSession() or storeSignInSession(), which write it where the program looks for a session.
 */
#include "support/dev_server_fixture.h"

#include <QNetworkAccessManager>

#include "devserver/crypto.h"
#include "services/http/http_client.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/await.h"
#include "support/test_env.h"

namespace testsupport {

namespace {
// Overrides whatever the caller set for address, port, database, control and recording; other
// options pass through. Port 0 lets the system pick a free port, so test processes running side by
// side do not collide. hangSeconds is only capped: 300 becomes 60, while 5 stays 5.
devserver::Options forTests(devserver::Options o) {
    o.host = "127.0.0.1";
    o.port = 0;
    o.dbPath = ":memory:";
    o.control = true;
    o.recordSecrets = true;  // tests compare what the program sent
    o.hangSeconds = std::min(o.hangSeconds, 60);
    return o;
}
}  // namespace

DevServerFixture::DevServerFixture(devserver::Options options)
    : server_(std::make_unique<devserver::DevServer>(forTests(std::move(options)))) {
    server_->start();
}

DevServerFixture::~DevServerFixture() {
    // Qt keeps idle keep-alive connections, which would hold the stop for seconds.
    Http::network().clearConnectionCache();
    server_->stop();
}

std::string DevServerFixture::baseUrl() const { return server_->baseUrl(); }
QString DevServerFixture::baseQUrl() const { return QString::fromStdString(server_->baseUrl()); }
int DevServerFixture::port() const { return server_->port(); }

Settings DevServerFixture::settings() const {
    // The cloud name is taken from the server's own options, so the program and the server agree
    // on it even when a test passes other options.
    Settings s = settingsFor(baseQUrl());
    s.cloudinaryCloudName = QString::fromStdString(server_->options().cloudName);
    return s;
}
void DevServerFixture::reset() { server_->reset(); }
DevServerFixture::json DevServerFixture::seed(const json& data) { return server_->seed(data); }
DevServerFixture::json DevServerFixture::requests() const { return server_->requests(); }
DevServerFixture::json DevServerFixture::requestsTo(const std::string& path) const {
    json out = json::array();
    // The match is exact: asking for "/clientes" leaves out "/clientes/count". No match gives an
    // empty array.
    for (const auto& r : server_->requests())
        if (r["path"] == path) out.push_back(r);
    return out;
}
DevServerFixture::json DevServerFixture::outbox() const { return server_->outbox(); }
void DevServerFixture::clearRequests() { server_->clearRequests(); }
void DevServerFixture::setMaintenance(bool on) { server_->setMaintenance(on); }
void DevServerFixture::setFail(devserver::Service service, devserver::FailMode mode, int status) {
    server_->setFail(service, mode, status);
}
void DevServerFixture::failPath(const std::string& method, const std::string& path, int status, int times) {
    server_->failPath(method, path, devserver::FailMode::Error, status, times);
}
void DevServerFixture::failPath(const std::string& method, const std::string& path, devserver::FailMode mode,
                                int times) {
    // This form takes no status, so 500 fills the parameter the server's call requires.
    server_->failPath(method, path, mode, 500, times);
}

DevServerFixture::json DevServerFixture::only(const std::string& path) const {
    const json found = requestsTo(path);
    // EXPECT_EQ records the failure but lets the test run on, so a value is still needed: an empty
    // object for no request, the latest one for several.
    EXPECT_EQ(found.size(), 1u) << "peticiones a " << path << ": " << found.dump();
    return found.empty() ? json::object() : found.back();
}

DevServerFixture::json DevServerFixture::seedOne(const std::string& collection, const json& record) {
    // json::array is spelled out because bare braces around a single json value may be read as a
    // copy of that value instead of a list of one.
    return seed({{collection, json::array({record})}})[collection][0];
}

long long DevServerFixture::seedId(const std::string& collection, const json& record) {
    return seedOne(collection, record)["id"].get<long long>();
}

// The rows come by value, so filling in and enciphering them leaves the caller's records
// untouched. The cipher is built from the server's key options and the id of `a`, even for a row
// that brings another "idConsultora".
std::vector<long long> DevServerFixture::seedClientes(const Account& a, std::vector<json> rows, bool plain) {
    const auto& o = server_->options();
    const devserver::crypto::ClienteCipher cipher{o.encryptionKeyPrefix, o.encryptionDigitPermutation, a.consultoraId};
    json list = json::array();
    for (json& r : rows) {
        // Defaults go in before the cipher runs, so it sees the complete record.
        if (!r.contains("idConsultora")) r["idConsultora"] = a.consultoraId;
        if (!r.contains("fijo")) r["fijo"] = "";
        if (!plain) cipher.apply(r);
        list.push_back(r);
    }
    const json saved = seed({{"clientes", list}});
    std::vector<long long> ids;
    for (const json& r : saved["clientes"]) ids.push_back(r["id"].get<long long>());
    return ids;
}

// Each write is awaited, so the session is in place on return and a failed write throws here.
// Without `withConsultora` an "id_consultora" stored earlier is left as it was.
void storeSession(const DevServerFixture::Account& account, bool withConsultora) {
    auto& store = memorySecureStore();
    await(store.write(QStringLiteral("auth_token"), QString::fromStdString(account.jwt)));
    if (withConsultora) await(store.write(QStringLiteral("id_consultora"), QString::number(account.consultoraId)));
}

void storeSignInSession(const DevServerFixture::Account& account) {
    storeSession(account);
    auto& store = memorySecureStore();
    await(store.write(QStringLiteral("username"), QString::fromStdString(account.email)));
    await(store.write(QStringLiteral("password"), QString::fromStdString(account.password)));
    // Set last: if one of the writes above throws, the flag is not raised over half a session.
    AppContext::instance().preferences().setBool("is_logged_in", true);
}

DevServerFixture::Account DevServerFixture::addConsultant(const std::string& email, const std::string& password,
                                                          const json& consultoraFields) {
    // The user is stored first because the consultant record has to carry its id in "idUsuario".
    const json users = server_->seed({{"users", json::array({{{"email", email}, {"password", password}}})}});
    Account a;
    a.userId = users["users"][0]["id"].get<long long>();
    a.email = email;
    a.password = password;
    json c = {{"idUsuario", a.userId},
              {"nombres", "Consultora"},
              {"apellidos", email},
              {"pais", "CO"},
              {"telefonoConfirmado", true}};
    // The caller's fields win over the defaults and may add new ones: {"pais": "MX"} replaces "CO"
    // and keeps the rest.
    c.update(consultoraFields);
    const json cons = server_->seed({{"consultoras", json::array({c})}});
    a.consultoraId = cons["consultoras"][0]["id"].get<long long>();
    a.jwt = server_->tokenFor(a.userId);
    return a;
}

}  // namespace testsupport
