/*
 * Forwards HTTP requests to a port on loopback and, where a test asked for it, withholds or
 * replaces the answer. serve() accepts connections on its own thread and starts a worker for each,
 * which runs handle(): read one request, look for a matching drop, forward, collect the whole
 * answer, then reply or stay silent. m_mutex guards the list of drops and the list of workers,
 * which the test's thread, the accept thread and the workers share. Destruction ends the accept
 * thread first and the workers after it.
 */
#include "support/dropping_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testsupport {

namespace {

// send() may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a peer that has
// gone into a false return; otherwise SIGPIPE could end the test process.
bool sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// One request: its head (with "Connection: close" put in), body, method and target.
struct Request {
    std::string head, body, method, target;
};

// Returns false when the peer closes, fails or times out before the request is complete. The
// body's size is taken from Content-Length, so a request with a body needs that header to be read
// in full.
bool readRequest(int fd, Request& r) {
    std::string data;
    char buf[16384];
    size_t end = std::string::npos;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, size_t(n));
    }
    const std::string head = data.substr(0, end);
    // The reads above may have brought in part of the body. With a Content-Length of 10 and 4
    // bytes already here, the last loop waits for the other 6.
    r.body = data.substr(end + 4);
    size_t length = 0;
    r.head.clear();
    size_t pos = 0;
    bool first = true;
    // The last header line has no line break within `head`, so its end is the end of the string;
    // `pos` then lands 2 past it and the loop stops.
    while (pos <= head.size()) {
        size_t eol = head.find("\r\n", pos);
        if (eol == std::string::npos) eol = head.size();
        const std::string line = head.substr(pos, eol - pos);
        pos = eol + 2;
        if (first) {
            first = false;
            const size_t a = line.find(' ');
            // For "POST /clientes?x=1 HTTP/1.1" the blanks are at 4 and 18, which gives the target
            // "/clientes?x=1".
            const size_t b = line.find(' ', a + 1);
            r.method = line.substr(0, a);
            r.target = line.substr(a + 1, b - a - 1);
            r.head += line + "\r\n";
            continue;
        }
        const std::string key = lower(line.substr(0, line.find(':')));
        // The client's own Connection header is left out in favour of the "close" added below.
        // handle() depends on it: it reads the answer until the server closes.
        if (key == "connection") continue;
        if (key == "content-length") length = std::stoul(line.substr(line.find(':') + 1));
        r.head += line + "\r\n";
    }
    r.head += "Connection: close\r\n\r\n";
    while (r.body.size() < length) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        r.body.append(buf, size_t(n));
    }
    return true;
}

}  // namespace

DroppingProxy::DroppingProxy(int upstreamPort) : m_upstream(upstreamPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port; getsockname() below tells which one it was.
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0)
        throw std::runtime_error("proxy: no port");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, since serve() uses the listening socket at once.
    m_thread = std::thread([this] { serve(); });
}

DroppingProxy::~DroppingProxy() {
    m_stop = true;
    // The accept thread notices m_stop within one 50 ms poll. Once it is joined, no new worker can
    // appear.
    m_thread.join();
    ::close(m_listen);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // The workers are moved out and joined without the lock, because takeDrop() needs m_mutex
        // and a join under it could deadlock.
        workers.swap(m_workers);
    }
    for (std::thread& t : workers) t.join();
}

QString DroppingProxy::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void DroppingProxy::dropAnswerTo(const std::string& method, const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_drops.push_back({method, path, -1});
}

void DroppingProxy::answerWith(const std::string& method, const std::string& path, int status) {
    std::lock_guard lock(m_mutex);
    m_drops.push_back({method, path, status});
}

// Takes the oldest matching drop and removes it, so each one serves a single request. The query is
// cut off first, and "/clientes*" compares just the first 9 characters, so it meets both
// "/clientes" and "/clientes/count?x=1".
int DroppingProxy::takeDrop(const std::string& method, const std::string& target) {
    const std::string path = target.substr(0, target.find('?'));
    std::lock_guard lock(m_mutex);
    const auto hit = std::find_if(m_drops.begin(), m_drops.end(), [&](const Drop& d) {
        if (d.method != method) return false;
        if (!d.path.empty() && d.path.back() == '*')
            return path.compare(0, d.path.size() - 1, d.path, 0, d.path.size() - 1) == 0;
        return d.path == path;
    });
    if (hit == m_drops.end()) return 0;
    const int status = hit->status;
    m_drops.erase(hit);
    return status;
}

void DroppingProxy::serve() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The short timeout lets the loop look at m_stop again when nobody connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, client] { handle(client); });
    }
}

void DroppingProxy::handle(int client) {
    // Limits each receive to 10 seconds, so a silent client or server cannot hold a worker, and
    // with it the destructor's join, forever.
    timeval timeout{10, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Request r;
    if (m_refuse || !readRequest(client, r)) {
        ::close(client);
        return;
    }
    const int drop = takeDrop(r.method, r.target);
    const int up = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(up, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(m_upstream));
    std::string answer;
    if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && sendAll(up, r.head + r.body)) {
        ++m_forwarded;
        char buf[16384];
        // Reads until the server closes the connection, so even an answer to be dropped is awaited
        // in full before the client hears anything.
        for (ssize_t n; (n = ::recv(up, buf, sizeof buf, 0)) > 0;) answer.append(buf, size_t(n));
    }
    ::close(up);
    if (drop < 0) {
        ++m_dropped;
    } else if (drop > 0) {
        const std::string text = "Bad Gateway";
        // The body is the same for every status; its Content-Length is computed from the text, 11
        // here.
        sendAll(client, "HTTP/1.1 " + std::to_string(drop) +
                            " Error\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(text.size()) + "\r\n\r\n" + text);
    } else {
        sendAll(client, answer);
    }
    ::close(client);
}

}  // namespace testsupport
