#pragma once
// Starts the in-process stand-in server (memory database, control surface on)
// on a free loopback port, for service and screen tests.
//
//   class MyTest : public testsupport::DevServerTest {};
//   TEST_F(MyTest, X) {
//       auto ana = dev().addConsultant("ana@example.com");
//       dev().seed({{"clientes", {{{"nombres", "Eva"}, {"idConsultora", ana.consultoraId}}}}});
//       ... point the service at dev().baseUrl() ...
//       auto sent = dev().requests();
//   }
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/settings.h"
#include "devserver/dev_server.h"

namespace testsupport {

class DevServerFixture {
public:
    using json = nlohmann::ordered_json;

    struct Account {
        long long userId = 0;
        long long consultoraId = 0;
        std::string email;
        std::string password;
        std::string jwt;
    };

    explicit DevServerFixture(devserver::Options options = {});
    ~DevServerFixture();

    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    QString baseQUrl() const;
    int port() const;
    // Settings with every remote address pointing at this server.
    Settings settings() const;

    void reset();
    // Records per collection, as the control surface takes them; answers the
    // stored records (users come with their "jwt").
    json seed(const json& data);
    // One record of `collection`, as stored; its id.
    json seedOne(const std::string& collection, const json& record);
    long long seedId(const std::string& collection, const json& record);
    // Client records of `a` (enciphered as the program writes them unless
    // `plain`; "idConsultora" and "fijo" filled in when missing); their ids.
    std::vector<long long> seedClientes(const Account& a, std::vector<json> rows, bool plain = false);
    json requests() const;  // oldest first
    // The recorded requests whose path is `path` ("/clientes/count"), oldest first.
    json requestsTo(const std::string& path) const;
    // The one request to `path`; a test failure when there are none or more.
    json only(const std::string& path) const;
    json outbox() const;
    void clearRequests();
    void setMaintenance(bool on);
    void setFail(devserver::Service service, devserver::FailMode mode, int status = 500);
    // "This one call fails": requests with `method` ("" any) to `path` (a
    // trailing "*" matches a prefix) answer `status`, `times` times (0: until
    // reset). The mode form makes them hang or, on gateway scripts, refuse.
    void failPath(const std::string& method, const std::string& path, int status = 500, int times = 0);
    void failPath(const std::string& method, const std::string& path, devserver::FailMode mode, int times = 0);

    // A confirmed user with her consultant record, ready to sign in.
    Account addConsultant(const std::string& email, const std::string& password = "Secreta123",
                          const json& consultoraFields = json::object());

    devserver::DevServer& server() { return *server_; }

private:
    std::unique_ptr<devserver::DevServer> server_;
};

// The session sign-in leaves in the (memory) secure store: the token and,
// unless told otherwise, the consultant's id.
void storeSession(const DevServerFixture::Account& account, bool withConsultora = true);
// The session a password sign-in leaves: the above, the saved credentials
// and the logged-in flag.
void storeSignInSession(const DevServerFixture::Account& account);

// GoogleTest base: a fresh server for every test.
class DevServerTest : public ::testing::Test {
protected:
    DevServerFixture& dev() { return dev_; }

private:
    DevServerFixture dev_;
};

}  // namespace testsupport
