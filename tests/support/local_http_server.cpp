/*
 * Small HTTP servers for tests, running on a thread of their own on loopback. LocalHttpServer
 * sends every path of five methods to one handler and counts the hits; ScriptedServer adds a
 * record of each request and starts itself. Handlers run on the server's threads, so that record
 * is kept under a mutex. A Gate lets code on one thread, such as a handler, wait until another
 * opens it.
 */
#include "support/local_http_server.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <memory>

#include "services/http/http_client.h"
#include "widgets/network_image.h"

namespace testsupport {

LocalHttpServer::LocalHttpServer() {
    // One request per connection, so none stays open waiting for the next.
    m_server.set_keep_alive_max_count(1);
    // Head and body of a short answer go out at once, not 40 ms apart.
    m_server.set_tcp_nodelay(true);
}

LocalHttpServer::~LocalHttpServer() { stop(); }

// Call this before start(). Each method is registered with its own copy of the handler, so state
// the handler holds by value is not shared between GET and POST.
LocalHttpServer& LocalHttpServer::any(httplib::Server::Handler handler) {
    auto counted = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        ++hits;
        handler(req, res);
    };
    m_server.Get(".*", counted);
    m_server.Post(".*", counted);
    m_server.Put(".*", counted);
    m_server.Patch(".*", counted);
    m_server.Delete(".*", counted);
    return *this;
}

LocalHttpServer& LocalHttpServer::start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on; what is left is the accept loop,
    // which must be running before stop() can end it.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::yield();
    return *this;
}

void LocalHttpServer::stop() {
    // Makes a second stop(), or one without start(), do nothing; the destructor calls it in any
    // case.
    if (!m_thread.joinable()) return;
    // Qt's idle keep-alive connections would hold the stop for seconds.
    Http::network().clearConnectionCache();
    NetworkImage::network().clearConnectionCache();
    QCoreApplication::processEvents();
    m_server.stop();
    m_thread.join();
}

QString LocalHttpServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

ScriptedServer::ScriptedServer(httplib::Server::Handler handler) {
    any([this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        {
            // Recorded before the handler runs, so a request shows up even while its handler is
            // blocked. The lock ends with this block, which keeps received() usable meanwhile.
            std::lock_guard lock(m_mutex);
            std::string query;
            // Rebuilt from the parsed parameters, as in "a=1&b=2", so order and escaping may
            // differ from what was sent.
            for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
            m_received.push_back({req.method, req.path, query, req.body});
        }
        handler(req, res);
    });
    start();
}

ScriptedServer::ScriptedServer(int status, std::string body, std::string type)
    : ScriptedServer(
          [status, body = std::move(body), type = std::move(type)](const httplib::Request&, httplib::Response& res) {
              res.status = status;
              res.set_content(body, type);
          }) {}

std::vector<ScriptedServer::Received> ScriptedServer::received() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can walk it while more requests come in.
    return m_received;
}

void Gate::open() {
    {
        std::lock_guard lock(m_state->mutex);
        // Changed under the mutex, so a waiter about to sleep cannot miss it. Nothing here closes
        // the gate again, so later waits return at once.
        m_state->open = true;
    }
    m_state->cv.notify_all();
}

bool Gate::Waiter::wait(std::chrono::milliseconds timeout) const {
    // Counted before blocking, so an arrival is visible while the gate is still shut. The result
    // is false if the time runs out first.
    ++m_state->arrived;
    std::unique_lock lock(m_state->mutex);
    return m_state->cv.wait_for(lock, timeout, [this] { return m_state->open; });
}

}  // namespace testsupport
