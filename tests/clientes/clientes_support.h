/*
 * Gives each service test a development server and a clean start: stored session, settings, cipher
 * session and client cache are shared by the whole process and would otherwise carry over. A test
 * adds an account, seeds rows, calls signIn, then hands base() to a service and token() to its
 * calls.
 */
#pragma once
// Shared pieces of the client, task and company service tests.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QString>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/settings.h"
#include "devserver/crypto.h"
#include "platform/secure_store.h"
#include "crypto/cliente_decryption_session.h"
#include "services/cliente_service.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/local_http_server.h"
#include "support/recorded_requests.h"
#include "support/test_env.h"

namespace clientestest {

using json = nlohmann::ordered_json;
using testsupport::await;
using Account = testsupport::DevServerFixture::Account;
using testsupport::param;
using testsupport::ScriptedServer;

class ClientesTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        Settings::setInstance(testsupport::settingsFor(dev().baseQUrl()));
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
    }
    void TearDown() override {
        // Open connections and pending events are dealt with first, while the test's settings are
        // still in place; the defaults return last.
        Http::network().clearConnectionCache();
        QCoreApplication::processEvents();
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
        Settings::setInstance(Settings::defaults());
    }

    QString base() { return dev().baseQUrl(); }

    // The session as sign-in leaves it: store keys and the cipher context.
    void signIn(const Account& a) {
        // Both steps are needed: the store identifies the consultant, the session deciphers her
        // rows.
        testsupport::storeSession(a);
        ClienteDecryptionSession::setSessionConsultoraId(a.consultoraId);
    }
    static QString token(const Account& a) { return QString::fromStdString(a.jwt); }

    // Uses the server's own options, so tests can check bodies independently of the service.
    devserver::crypto::ClienteCipher cipherFor(const Account& a) {
        const auto& o = dev().server().options();
        return {o.encryptionKeyPrefix, o.encryptionDigitPermutation, a.consultoraId};
    }

    // With plain set, rows are stored unenciphered.
    std::vector<long long> seedClientes(const Account& a, std::vector<json> rows, bool plain = false) {
        return dev().seedClientes(a, std::move(rows), plain);
    }
};

}  // namespace clientestest
