#pragma once
// A loopback proxy in front of a server that can let the server store a
// request and then close the connection without passing the answer on, as a
// mobile hotspot or a proxy timing out does:
//
//   testsupport::DroppingProxy proxy(dev().port());
//   proxy.dropAnswerTo("POST", "/clientes");   // the next one only
//   proxy.answerWith("POST", "/empresas", 502);  // stored, and she reads a 502
//   ClienteService service(proxy.base());
//
// Requests are passed on as they came; each answer goes back with
// "Connection: close" and every request comes on a connection of its own.
#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class DroppingProxy {
public:
    explicit DroppingProxy(int upstreamPort);
    ~DroppingProxy();
    DroppingProxy(const DroppingProxy&) = delete;
    DroppingProxy& operator=(const DroppingProxy&) = delete;

    // The next request with this method whose path (without the query) is
    // `path`, or begins with it when `path` ends in "*", reaches the server
    // and its answer is dropped. Each call drops one more.
    void dropAnswerTo(const std::string& method, const std::string& path);
    // The same, but the server's answer is put in place of `status` with a
    // short text body, as a gateway answers when the server was too slow.
    void answerWith(const std::string& method, const std::string& path, int status);

    QString base() const;
    int dropped() const { return m_dropped; }
    // Drops asked for that no request has met yet.
    int armed() {
        std::lock_guard lock(m_mutex);
        return int(m_drops.size());
    }

private:
    void serve();
    void handle(int client);
    // The drop this request meets: 0 none, -1 the answer dropped, else the status put in its place.
    int takeDrop(const std::string& method, const std::string& target);

    int m_upstream;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refuse{false};
    std::atomic<int> m_forwarded{0};
    std::atomic<int> m_dropped{0};
    std::mutex m_mutex;
    struct Drop {
        std::string method, path;
        int status;  // -1: dropped
    };
    std::vector<Drop> m_drops;
    std::vector<std::thread> m_workers;  // under m_mutex
    std::thread m_thread;
};

}  // namespace testsupport
