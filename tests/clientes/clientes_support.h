#pragma once
// Shared pieces of the client, task and company service tests.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QString>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "config/settings.h"
#include "devserver/crypto.h"
#include "platform/secure_store.h"
#include "crypto/cliente_decryption_session.h"
#include "services/cliente_service.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/test_env.h"

namespace clientestest {

using json = nlohmann::ordered_json;
using testsupport::await;
using Account = testsupport::DevServerFixture::Account;

// A loopback server whose answers a test writes itself; counts requests.
class ScriptedServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    explicit ScriptedServer(Handler handler) {
        auto answer = [this, handler](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            handler(req, res);
        };
        server.Get(".*", answer);
        server.Post(".*", answer);
        server.Put(".*", answer);
        server.Delete(".*", answer);
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        server.stop();
        thread.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    std::atomic<int> hits{0};

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

class ClientesTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        Settings::setInstance(testsupport::settingsFor(dev().baseQUrl()));
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
    }
    void TearDown() override {
        Http::network().clearConnectionCache();
        QCoreApplication::processEvents();
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
        Settings::setInstance(Settings::defaults());
    }

    QString base() { return dev().baseQUrl(); }

    // The session as sign-in leaves it: store keys and the cipher context.
    void signIn(const Account& a) {
        auto& store = testsupport::memorySecureStore();
        await(store.write("auth_token", QString::fromStdString(a.jwt)));
        await(store.write("id_consultora", QString::number(a.consultoraId)));
        ClienteDecryptionSession::setSessionConsultoraId(a.consultoraId);
    }
    static QString token(const Account& a) { return QString::fromStdString(a.jwt); }

    devserver::crypto::ClienteCipher cipherFor(const Account& a) {
        const auto& o = dev().server().options();
        return {o.encryptionKeyPrefix, o.encryptionDigitPermutation, a.consultoraId};
    }

    // Seeds client records of `a` (enciphered unless `plain`); answers their ids.
    std::vector<long long> seedClientes(const Account& a, std::vector<json> rows, bool plain = false) {
        json list = json::array();
        for (json& r : rows) {
            if (!r.contains("idConsultora")) r["idConsultora"] = a.consultoraId;
            if (!r.contains("fijo")) r["fijo"] = "";
            if (!plain) cipherFor(a).apply(r);
            list.push_back(r);
        }
        const json saved = dev().seed({{"clientes", list}});
        std::vector<long long> ids;
        for (const json& r : saved["clientes"]) ids.push_back(r["id"].get<long long>());
        return ids;
    }

    static std::string param(const json& request, const std::string& key) {
        for (const auto& pair : request["params"])
            if (pair[0] == key) return pair[1].get<std::string>();
        return {};
    }
};

}  // namespace clientestest
