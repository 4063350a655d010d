#pragma once
// Shared pieces of the stock, catalogue and order tests: a consultant with a
// stored session against the in-process stand-in, a loopback server with a
// scripted answer, and readers of what the stand-in recorded.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QString>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/test_env.h"

namespace stocktest {

using json = nlohmann::ordered_json;
using testsupport::await;
using Account = testsupport::DevServerFixture::Account;
using Params = std::vector<std::pair<std::string, std::string>>;

// A loopback server whose answer the test scripts per request; it keeps what
// it received.
class ScriptedServer {
public:
    struct Received {
        std::string method, path, query, body;
    };
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ScriptedServer(Answer answer) : m_answer(std::move(answer)) {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(m_mutex);
                std::string query;
                for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
                m_received.push_back({req.method, req.path, query, req.body});
            }
            m_answer(req, res);
        };
        m_server.Get(".*", handle);
        m_server.Post(".*", handle);
        m_server.Put(".*", handle);
        m_server.Delete(".*", handle);
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Every request gets the same answer.
    ScriptedServer(int status, std::string body, std::string type = "application/json")
        : ScriptedServer([status, body, type](const httplib::Request&, httplib::Response& res) {
              res.status = status;
              res.set_content(body, type);
          }) {}
    ~ScriptedServer() {
        m_server.stop();
        m_thread.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    std::vector<Received> received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    Answer m_answer;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
};

// An address where nothing listens.
inline QString deadAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Runs the event loop until `done` holds or the time is up.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void settle(int ms = 200) {
    waitUntil([] { return false; }, ms);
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
        Http::network().clearConnectionCache();
        QCoreApplication::processEvents();
        Settings::setInstance(Settings::defaults());
    }

    QString base() { return dev().baseQUrl(); }

    void storeSession(const Account& account, bool withConsultora = true) {
        auto& store = testsupport::memorySecureStore();
        await(store.write(QStringLiteral("auth_token"), QString::fromStdString(account.jwt)));
        if (withConsultora)
            await(store.write(QStringLiteral("id_consultora"), QString::number(account.consultoraId)));
    }

    // Stores one record and answers it as stored.
    json seedOne(const std::string& collection, const json& record) {
        return dev().seed({{collection, json::array({record})}})[collection][0];
    }
    long long seedId(const std::string& collection, const json& record) {
        return seedOne(collection, record)["id"].get<long long>();
    }

    json only(const std::string& path) {
        const json found = dev().requestsTo(path);
        EXPECT_EQ(found.size(), 1u) << "peticiones a " << path << ": " << found.dump();
        return found.empty() ? json::object() : found.back();
    }
    static Params params(const json& request) {
        Params out;
        for (const auto& pair : request["params"]) out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        return out;
    }
    static std::string param(const json& request, const std::string& key) {
        for (const auto& [k, v] : params(request))
            if (k == key) return v;
        return {};
    }
    static std::string header(const json& request, std::string name) {
        const auto lower = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        name = lower(name);
        for (auto it = request["headers"].begin(); it != request["headers"].end(); ++it)
            if (lower(it.key()) == name) return it.value().get<std::string>();
        return {};
    }
    static json body(const json& request) { return json::parse(request["body"].get<std::string>()); }

    Account ana;
    Account bea;
    QString token;
};

}  // namespace stocktest
