/*
 * Prepares each test with clean platform state, settings that point at the dev server and two
 * accounts, then drops connections and restores the default settings afterwards. It stores no
 * session: a test that needs one calls storeSession after this SetUp.
 */
#pragma once
// Shared pieces of the stock, catalogue and order tests: a consultant with a
// stored session against the in-process stand-in, and the common readers of
// what it recorded and scripted servers.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QString>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/local_http_server.h"
#include "support/recorded_requests.h"
#include "support/test_env.h"
#include "support/wait.h"

namespace stocktest {

using json = nlohmann::ordered_json;
using testsupport::await;
using Account = testsupport::DevServerFixture::Account;
using Params = testsupport::RecordedParams;
using testsupport::header;
using testsupport::param;
using testsupport::params;
using testsupport::ScriptedServer;
using testsupport::spin;
using testsupport::storeSession;
using testsupport::waitUntil;

// An address where nothing listens.
inline QString deadAddress() {
    // Listening without naming a port lets the system pick a free one. The number must be read
    // before close(), since a closed server reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

class StockTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        Settings::setInstance(dev().settings());
        ana = dev().addConsultant("ana@example.com");
        bea = dev().addConsultant("bea@example.com");
        token = QString::fromStdString(ana.jwt);
    }
    void TearDown() override {
        // Kept-alive connections are dropped so that a later test cannot pick up a socket opened
        // during this one.
        Http::network().clearConnectionCache();
        QCoreApplication::processEvents();
        Settings::setInstance(Settings::defaults());
    }

    QString base() { return dev().baseQUrl(); }

    json seedOne(const std::string& collection, const json& record) { return dev().seedOne(collection, record); }
    long long seedId(const std::string& collection, const json& record) { return dev().seedId(collection, record); }

    json only(const std::string& path) { return dev().only(path); }
    // The recorded body is a string, so it is parsed here; an empty body would throw.
    static json body(const json& request) { return json::parse(request["body"].get<std::string>()); }

    Account ana;
    Account bea;
    // A copy of ana's token, so a test that replaces ana must set it again.
    QString token;
};

}  // namespace stocktest
