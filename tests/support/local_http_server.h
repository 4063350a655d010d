#pragma once
// A small HTTP server of a test's own on a free loopback port (cpp-httplib),
// for answers the stand-in server does not give:
//
//   testsupport::LocalHttpServer server;
//   server.http().Get("/ciudads", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
//   server.start();
//   CiudadService service(server.base());
//
// Handlers run on the server's threads. It serves one request per
// connection, so stopping never waits out a keep-alive.
#include <QString>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Routes are added here before start().
    httplib::Server& http() { return m_server; }
    // Answers every method and path with `handler`.
    LocalHttpServer& any(httplib::Server::Handler handler);

    // Binds a free port and serves; returns once it accepts connections.
    LocalHttpServer& start();
    // Stops and waits for the server's threads (the destructor does it too).
    void stop();

    int port() const { return m_port; }
    QString base() const;  // "http://127.0.0.1:<port>"

    // Requests that reached a handler given to any().
    std::atomic<int> hits{0};

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A started server that answers every request with `handler` (or with one
// canned reply) and keeps what it received, for answers a test scripts:
//
//   testsupport::ScriptedServer server(500, R"({"message":"caído"})");
//   ... point the service at server.base() ...
//   EXPECT_EQ(server.received().at(0).method, "POST");
class ScriptedServer : public LocalHttpServer {
public:
    struct Received {
        std::string method, path, query, body;  // query: "k=v&k2=v2" in key order, decoded
    };
    explicit ScriptedServer(httplib::Server::Handler handler);
    ScriptedServer(int status, std::string body, std::string type = "application/json");
    // Stops first: a handler still running uses the record below.
    ~ScriptedServer() { stop(); }
    std::vector<Received> received() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
};

// A one-way gate for handlers that must hold their answer until the test
// says so (instead of sleeping). Handlers capture a waiter, which keeps the
// gate's state alive; the gate opens itself when destroyed. A server waits
// for its handlers when it stops: open the gate (or destroy it) first.
//
//   testsupport::Gate gate;
//   server.http().Get("/lenta", [w = gate.waiter()](auto&, auto& res) { w.wait(); ... });
//   ... the request is on its way ...
//   gate.open();
class Gate {
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        std::atomic<int> arrived{0};
    };

public:
    class Waiter {
    public:
        // true when opened, false on time-out.
        bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    private:
        friend class Gate;
        explicit Waiter(std::shared_ptr<State> s) : m_state(std::move(s)) {}
        std::shared_ptr<State> m_state;
    };

    Gate() = default;
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    Waiter waiter() const { return Waiter(m_state); }
    void open();
    // How many waits have begun so far (a request that reached the handler).
    int arrived() const { return m_state->arrived; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace testsupport
