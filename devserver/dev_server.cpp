/*
 * Runs an HTTP server on a loopback address that plays a backend and the outside services it talks
 * to, and can be told to misbehave. A route built with Routes::wrap logs the request with its
 * secrets masked, runs a one-shot hook, applies a forced failure or maintenance, parses the body,
 * then calls its handler and may spoil the answer. Data and failure switches are guarded by
 * dataMutex_, the request log and outbox by logMutex_, and hanging answers wait on hangMutex_ with
 * an epoch counter. The constructor prepares the password, store and signing secret; start() then
 * installs routes, seeds, binds and listens, in that order, and stop() undoes it. Methods ending
 * in Locked expect the caller to hold dataMutex_.
 */
#include "devserver/dev_server.h"

#include <httplib.h>

#ifdef __linux__
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "devserver/business_seed.h"
#include "devserver/crypto.h"
#include "devserver/demo_seed.h"
#include "devserver/routes.h"
#include "devserver/worker_queue.h"
#include "models/json_depth.h"

namespace devserver {

namespace {

// "Thu, 17 Dec 2026 13:50:54 GMT", as every answer of a real backend dates
// itself; spelled by hand, whatever the process's locale.
std::string httpDate() {
    // Indexed by tm_wday, which counts from Sunday as 0; the months below by tm_mon, which counts
    // from January as 0. Reordering either list shifts the dates.
    static const char* const kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // The reentrant form fills our own tm; plain gmtime shares one static buffer, which worker
    // threads answering at once would overwrite for each other.
    gmtime_r(&t, &tm);
    // The finished text is 29 characters plus the terminator, so 40 leaves room.
    char texto[40];
    std::snprintf(texto, sizeof texto, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDias[tm.tm_wday], tm.tm_mday,
                  kMeses[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return texto;
}
const std::map<std::string, Service> kServiceNames = {{"sms", Service::Sms},         {"whatsapp", Service::WhatsApp},
                                                      {"webhook", Service::Webhook}, {"queue", Service::Queue},
                                                      {"import", Service::Import},   {"image", Service::ImageUpload}};

// The recorded form of a secret header: the scheme of an "Authorization"
// ("Bearer ***"), nothing of the others.
std::string masked(const std::string& name, const std::string& value) {
    // For "Bearer abc" the space is at 6, so the first 7 characters, "Bearer ", are kept and "***"
    // follows. An authorization value without a space has no scheme to show and is masked whole.
    const auto space = value.find(' ');
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (lower.find("authorization") == std::string::npos || space == std::string::npos) return "***";
    return value.substr(0, space + 1) + "***";
}

constexpr const char* kMaskedValue = "***";

// Names whose values are secrets: passwords, tokens (session, push), one-time
// and reset codes, the image host's key and request signature.
bool secretName(std::string name) {
    // Folds case and turns '-' into '_', so that the header "X-Api-Key" and the field "x_api_key"
    // meet the same test. The name is taken by value because it is rewritten here.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return ch == '-' ? '_' : static_cast<char>(std::tolower(ch)); });
    // Matched anywhere in the name, so "resetPasswordToken" and "Set-Cookie" both count as secret.
    for (const char* part : {"password", "token", "secret", "signature", "authorization", "cookie"})
        if (name.find(part) != std::string::npos) return true;
    // These must be the whole name: as substrings, "code" would also hide "postcode" and
    // "barcode".
    return name == "jwt" || name == "code" || name == "otp" || name == "confirmation" || name == "api_key" ||
           name == "apikey" || name == "x_api_key";
}

// A key is secret by any of its bracketed parts, as form readers take them:
// "code[]", "api_key[0]", "user[password]".
bool secretKey(const std::string& key) {
    // Walks the stretches between brackets. In "user[password]" the first stretch is 0 to 4,
    // "user", which passes; the next starts at 5 and ends at 13, "password", which makes the key
    // secret.
    size_t from = 0;
    while (from <= key.size()) {
        const size_t end = std::min(key.find_first_of("[]", from), key.size());
        // Empty stretches, as between the brackets of "code[]", are skipped.
        if (end > from && secretName(key.substr(from, end - from))) return true;
        from = end + 1;
    }
    return false;
}

// A secret sent as a list or an object is still a secret.
void maskSecrets(json& value) {
    // Edits the value in place, one call per nesting level, so the caller must have bounded the
    // depth first, as maskedBody does.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Under a secret key the whole subtree is replaced by one "***". A null stays null, so
            // the log still shows that no value was sent.
            if (secretKey(it.key()) && !it->is_null())
                *it = kMaskedValue;
            else
                maskSecrets(*it);
        }
    } else if (value.is_array()) {
        for (json& element : value) maskSecrets(element);
    }
}

// "a=1&password=x" with the secret values masked, the rest as sent. A part
// without "=" is a key to the reader, and may be anything: masked whole.
std::string maskedForm(const std::string& raw) {
    std::string out;
    size_t from = 0;
    // The bound is <= so that the last part is handled when from equals the size; amp is then the
    // size, and from = amp + 1 ends the loop. For "a=1&password=x" the parts are 0 to 3 and 4 to
    // 14, giving "a=1&password=***".
    while (from <= raw.size()) {
        const size_t amp = std::min(raw.find('&', from), raw.size());
        std::string part = raw.substr(from, amp - from);
        const size_t eq = part.find('=');
        if (eq == std::string::npos) {
            // Empty parts stay empty, so "a=1&&b=2" keeps both of its ampersands in the log.
            if (!part.empty()) part = kMaskedValue;
        } else if (secretKey(percentDecode(part.substr(0, eq), true))) {
            part = part.substr(0, eq + 1) + kMaskedValue;
        }
        if (from > 0) out += '&';
        out += part;
        from = amp + 1;
    }
    return out;
}

// The decoded pairs of a query, secrets masked (a bare key as a whole).
json maskedParams(const std::string& raw) {
    // Masking comes before decoding, so parseQueryString never sees a secret value. Each entry is
    // a two-element array [key, value] in a list, so one name can appear in several entries.
    json params = json::array();
    for (const auto& [k, v] : parseQueryString(maskedForm(raw))) params.push_back({k, v});
    return params;
}

// What the log keeps of a body it cannot read: nothing in it can be told
// apart from a secret, so only its size.
std::string sizeOnly(size_t bytes) { return "[" + std::to_string(bytes) + " bytes]"; }

// The body as the route will read it, whatever type it claims: the image
// host reads a form, every other route JSON (an object or a list).
std::string maskedBody(const httplib::Request& req, bool readsForm) {
    if (req.body.empty()) return req.body;
    if (req.is_multipart_form_data()) return sizeOnly(req.body.size());  // its parts are kept apart
    if (readsForm) return maskedForm(req.body);
    // Checked before parsing because maskSecrets recurses once per level, and a deeply nested body
    // could exhaust the stack.
    if (!models::jsonDepthWithin(req.body)) return sizeOnly(req.body.size());
    try {
        json body = json::parse(req.body);
        // A bare string or number is valid JSON but has no key that could tell whether it is a
        // secret, so only its size is kept.
        if (!body.is_object() && !body.is_array()) return sizeOnly(req.body.size());
        maskSecrets(body);
        // The replace handler swaps bytes that are not UTF-8 for a substitute character; the
        // default handler would throw. The log holds this compact form, not the spacing the client
        // sent.
        return body.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception&) {
        return sizeOnly(req.body.size());  // not JSON, or cut short
    }
}

// The HTTP library listens with a queue of 5 connections: clients that
// connect at once (64 of them) find theirs dropped, retried a second later
// or lost. The queue of the socket it bound on `port` is made as long as the
// system allows.
void widenListenQueue(int port) {
#ifdef __linux__
    // The socket is found by going through the process's own open descriptors, each listed here
    // under its number. If the directory cannot be opened, the queue simply keeps its length.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        int listening = 0;
        socklen_t size = sizeof listening;
        // The entries "." and ".." become 0 through atoi and are skipped with the standard
        // streams. getsockopt fails on descriptors that are not sockets, and SO_ACCEPTCONN is zero
        // for sockets that do not listen, such as accepted connections.
        if (fd <= 2 || ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        int bound = -1;
        // The port is stored in network byte order, hence ntohs before comparing. A family other
        // than IPv4 or IPv6 leaves bound at -1, which matches no port.
        if (address.ss_family == AF_INET) bound = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        if (address.ss_family == AF_INET6) bound = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        // On Linux, a second listen on a listening socket only changes its backlog; the kernel
        // caps SOMAXCONN at its own configured limit.
        if (bound == port) ::listen(fd, SOMAXCONN);
    }
    ::closedir(dir);
#else
    (void)port;
#endif
}

bool isLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}
}  // namespace

std::optional<Service> serviceFromName(const std::string& name) {
    // The match is exact, case included; an unknown name yields nullopt, which the control surface
    // turns into a 400.
    const auto it = kServiceNames.find(name);
    return it == kServiceNames.end() ? std::nullopt : std::optional<Service>(it->second);
}

std::optional<FailMode> failModeFromName(const std::string& name) {
    if (name == "off") return FailMode::Off;
    // Two spellings of the same mode. Anything not listed yields nullopt rather than Off, so a
    // typing mistake is reported instead of silently switching a failure off.
    if (name == "error" || name == "fail") return FailMode::Error;
    if (name == "refuse") return FailMode::Refuse;
    if (name == "hang") return FailMode::Hang;
    return std::nullopt;
}

// ---- response helpers -------------------------------------------------------

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Recorded uploads may hold bytes that are not UTF-8.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendNotFound(httplib::Response& res) {
    res.status = 404;
    res.set_content("Not Found", "text/plain; charset=utf-8");
}

void sendForbidden(httplib::Response& res) {
    sendJson(res, 403, {{"statusCode", 403}, {"error", "Forbidden"}, {"message", "Forbidden"}});
}

void sendServerError(httplib::Response& res) {
    sendJson(
        res, 500,
        {{"statusCode", 500}, {"error", "Internal Server Error"}, {"message", "An internal server error occurred"}});
}

void sendBadBody(httplib::Response& res) {
    sendJson(res, 400, {{"statusCode", 400}, {"error", "Bad Request"}, {"message", "Invalid JSON body"}});
}

void sendAuthFormError(httplib::Response& res, const std::string& id, const std::string& message) {
    // The same nested list, one group holding one message with its id, goes out under both
    // "message" and "data".
    const json messages = json::array({{{"messages", json::array({{{"id", id}, {"message", message}}})}}});
    sendJson(res, 400, {{"statusCode", 400}, {"error", "Bad Request"}, {"message", messages}, {"data", messages}});
}

void sendMessageObjectError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    // Here the code and text sit in an object under "message"; sendErrorObjectError puts them
    // under "error" and repeats the text as a plain "message". A client reading one shape will not
    // find its fields in the other, so the two are not interchangeable.
    sendJson(res, status,
             {{"statusCode", status},
              {"error", status == 404 ? "Not Found" : "Bad Request"},
              {"message", {{"code", code}, {"message", message}}}});
}

void sendErrorObjectError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    sendJson(res, status,
             {{"statusCode", status}, {"error", {{"code", code}, {"message", message}}}, {"message", message}});
}

std::string rawQuery(const httplib::Request& req) {
    // Cut from the raw target, so percent escapes are still in place, as maskedForm and
    // parseQueryString expect. "/cuentas?a=1" gives "a=1"; no '?' and a '?' at the very end both
    // give an empty string.
    const auto q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

std::optional<long long> idParam(const std::string& text) {
    // Digits only, so signs, spaces and decimals are refused. Eighteen digits reach at most
    // 999999999999999999, which fits a long long, so stoll below cannot overflow.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

// Works on its own copy: the caller must still put the result back in the store, as patchRecord
// does.
json touch(json record) {
    record["updated_at"] = nowIso();
    return record;
}

namespace {
std::optional<json> readBody(const std::string& body) {
    // No body reads as an empty object, so routes can look up fields without a special case. The
    // other outcomes stay distinct: nullopt means the text is not JSON, and BodyTooDeep means it
    // was refused before parsing.
    if (body.empty()) return json::object();
    if (!models::jsonDepthWithin(body)) throw BodyTooDeep{};
    try {
        return json::parse(body);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// The body of the request this thread is serving, read before the route
// takes the data lock (see Routes::wrap).
struct ReadAhead {
    // Compared by address with the request being read, so a parsed body is handed only to the
    // request it came from.
    const httplib::Request* req = nullptr;
    std::optional<json> body;
    // Kept as a flag and thrown only when the route asks for its body, so a route that ignores the
    // body is not stopped by one nested too deep.
    bool tooDeep = false;
};
// One slot per worker thread, needing no lock. It points at an object on the stack of
// Routes::wrap, which clears it before that object goes away.
thread_local ReadAhead* readAhead = nullptr;
}  // namespace

std::optional<json> parseBody(const httplib::Request& req) {
    // Takes the body that Routes::wrap parsed for this request, if it is still there; otherwise,
    // as for a multipart request, parses req.body now. Throws BodyTooDeep in both cases, which
    // wrap answers with a 400.
    if (readAhead && readAhead->req == &req) {
        ReadAhead& ahead = *readAhead;
        readAhead = nullptr;  // taken once; a second read parses again
        if (ahead.tooDeep) throw BodyTooDeep{};
        return std::move(ahead.body);
    }
    return readBody(req.body);
}

// ---- server -----------------------------------------------------------------

DevServer::DevServer(Options options) : options_(std::move(options)) {
    // Checked before the store is opened, so a refused host leaves no database touched.
    if (!isLoopback(options_.host))
        throw std::runtime_error("devserver listens on loopback only, not on " + options_.host);
    // Chosen once per DevServer: reset() leaves it alone, and start() writes its hash into a demo
    // user kept from an earlier run.
    demoPassword_ = options_.demoPassword.empty() ? "Demo-" + crypto::randomHex(4) : options_.demoPassword;
    store_ = std::make_unique<Store>(options_.dbPath);
    store_->setAccountLimit(options_.accountStoreBytes);
    // The signing secret lives in the database, so a restart on the same
    // file keeps every session it signed.
    jwtSecret_ = options_.jwtSecret;
    // A secret given in the options wins and is not written to the store. Otherwise the stored one
    // is used, and one is generated and saved the first time.
    if (jwtSecret_.empty()) {
        jwtSecret_ = store_->setting("jwt_secret").value_or(std::string());
        if (jwtSecret_.empty()) {
            jwtSecret_ = crypto::randomHex(32);
            store_->setSetting("jwt_secret", jwtSecret_);
        }
    }
    // Working copies of two options that can change at run time; reset() puts the configured
    // values back.
    accountErrors_ = options_.accountErrors;
    authRateLimit_ = options_.authRateLimitPerMinute;
}

// stop() joins the listening thread; destroying a thread that is still joinable would end the
// process through std::terminate.
DevServer::~DevServer() { stop(); }

// With port 0 in the options the real port is known only after start() has bound, so call this
// afterwards.
std::string DevServer::baseUrl() const { return "http://" + options_.host + ":" + std::to_string(port_); }

void DevServer::start() {
    // http_ doubles as the "started" mark. stop() empties it, so a stopped server can be started
    // again.
    if (http_) throw std::runtime_error("devserver already started");
    http_ = std::make_unique<httplib::Server>();
    // Hanging stand-ins and slow clients hold a worker each; the rest get their own.
    http_->new_task_queue = [n = options_.maxWorkers] { return new WorkerQueue(n); };
    http_->set_payload_max_length(options_.maxBodyBytes);
    http_->set_read_timeout(options_.requestReadSeconds, 0);
    http_->set_keep_alive_timeout(options_.requestReadSeconds);
    // The server library writes a short answer's head and body apart; with
    // Nagle's algorithm on, the body waits for the client's delayed
    // acknowledgement (40 ms on Linux). Real backends send at once.
    http_->set_tcp_nodelay(true);
    // Refusals of the HTTP layer itself (a body over the limit) in the form of
    // the service asked.
    http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                     httplib::Response& res) {
        // Leaves alone other statuses and a 413 that already has a body, so only the library's own
        // bare refusal is rewritten.
        if (!res.body.empty() || res.status != 413) return httplib::Server::HandlerResponse::Unhandled;
        if (req.path.rfind("/v1_1/", 0) == 0)
            sendJson(res, 413, {{"error", {{"message", "File size too large. Maximum is 10485760."}}}});
        else
            sendJson(res, 413, {{"statusCode", 413}, {"error", "Payload Too Large"}, {"message", "Payload Too Large"}});
        return httplib::Server::HandlerResponse::Handled;
    }));
    http_->set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& res) { res.set_header("Date", httpDate()); });
    // Routes and settings are all in place before the port is bound and the accept loop runs, so
    // no request meets a half-built server.
    install();
    {
        std::lock_guard lock(dataMutex_);
        const bool demo = options_.seed == "demo" || options_.seed == "business";
        // Seeds only a store with no records, so restarting on the same database file does not add
        // the demo data a second time. The business seed needs consultant 1, which must come from
        // the demo seed just stored.
        if (demo && store_->empty()) {
            seedLocked(demoSeed(*this), false);
            // Her business at its real size, on the demo consultant.
            if (options_.seed == "business") seedBusinessLocked(1, options_.business);
        } else if (demo) {
            // Data kept from an earlier run: the demo user takes this run's password.
            for (const json* u : store_->all("users")) {
                if (u->value("email", "") != "demo@valdora.test") continue;
                // put() is given a whole record, so the password hash is changed on a full copy.
                json user = *u;
                user["__password"] = crypto::hashPassword(demoPassword_);
                store_->put("users", std::move(user));
            }
        } else if (options_.seed != "empty")
            throw std::runtime_error("unknown seed " + options_.seed);
    }
    // Binds the IPv4 address directly instead of whatever "localhost" resolves to; baseUrl() still
    // shows the configured name.
    const std::string host = options_.host == "localhost" ? "127.0.0.1" : options_.host;
    if (options_.port == 0) {
        // Port 0 lets the system pick a free port. The library returns that port, or a negative
        // number on failure.
        port_ = http_->bind_to_any_port(host);
        if (port_ <= 0) throw std::runtime_error("cannot bind " + host);
    } else {
        if (!http_->bind_to_port(host, options_.port))
            throw std::runtime_error("cannot bind " + host + ":" + std::to_string(options_.port));
        port_ = options_.port;
    }
    widenListenQueue(port_);
    // listen_after_bind blocks until http_->stop(), hence a thread of its own.
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // Bound already, so connections queue; wait for the accept loop anyway.
    for (int i = 0; i < 500 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void DevServer::stop() {
    // Makes a second call harmless, including the one from the destructor after an explicit
    // stop().
    if (!http_) return;
    {
        std::lock_guard lock(hangMutex_);
        // Changed under hangMutex_ so that a request between testing the epoch and going to sleep
        // cannot miss the wake-up. This comes before http_->stop(): a worker still hanging would
        // hold up the join below for as long as hangSeconds.
        ++hangEpoch_;
    }
    hangCv_.notify_all();
    http_->stop();
    if (thread_.joinable()) thread_.join();
    // Only after the join, because the listening thread uses http_ until it ends.
    http_.reset();
}

void DevServer::setImportAnswer(std::optional<CannedAnswer> answer) {
    std::lock_guard lock(dataMutex_);
    importAnswer_ = std::move(answer);
}

// Empties the store without seeding it again and returns the switches to their configured values.
// The demo password and the signing secret in memory stay. The three locks are taken one after
// another, never nested, so this cannot deadlock against a request holding one of them.
void DevServer::reset() {
    {
        std::lock_guard lock(dataMutex_);
        store_->clear();
        fail_.clear();
        pathFails_.clear();
        beforeHooks_.clear();
        garbled_.clear();
        authRateLimit_ = options_.authRateLimitPerMinute;
        authRateHits_.clear();
        importAnswer_.reset();
    }
    maintenance_ = false;
    accountErrors_ = options_.accountErrors;
    {
        std::lock_guard lock(logMutex_);
        requests_.clear();
        requestBytes_ = 0;
        outbox_ = json::array();
    }
    {
        std::lock_guard lock(hangMutex_);
        // Requests hanging at this moment are let go and answer 504 at once.
        ++hangEpoch_;
    }
    hangCv_.notify_all();
}

json DevServer::seed(const json& data) {
    // The lock is taken in these public entry points because seedLocked and seedBusinessLocked
    // call each other; taking it inside them would lock it twice.
    std::lock_guard lock(dataMutex_);
    return seedLocked(data);
}

json DevServer::seedBusiness(long long consultoraId, BusinessSize size) {
    std::lock_guard lock(dataMutex_);
    return seedBusinessLocked(consultoraId, std::move(size));
}

json DevServer::seedBusinessLocked(long long consultoraId, BusinessSize size) {
    if (!store_->get("consultoras", consultoraId)) throw std::invalid_argument("no consultant record to seed for");
    // After every id taken, so that it joins what the store holds.
    for (const char* c : {"categorias", "subcategorias", "productos", "clientes", "facturas", "items", "abonos"})
        size.idBase = std::max(size.idBase, store_->lastId(c));
    // Recounted from the store, whatever the caller passed: the base is the number of facturas
    // this consultant already has, those of others not included.
    size.numeroBase = 0;
    if (const Store::Records* facturas = store_->records("facturas"))
        for (const auto& [_, f] : *facturas) {
            const auto c = f.find("consultora");
            if (c == f.end()) continue;
            // The relation may be stored as a bare id or as an object carrying one. Either way,
            // only an integer equal to consultoraId counts.
            const json& propietaria = c->is_object() ? c->value("id", json()) : *c;
            if (propietaria.is_number_integer() && propietaria.get<long long>() == consultoraId) ++size.numeroBase;
        }
    json data = businessRecords(consultoraId, size);
    data["options"] = {{"encipherClientes", true}};  // as the program writes them
    // No per-record answer is asked for, as the set can be large; the caller gets the number of
    // records per collection instead.
    seedLocked(data, false);
    json counts = json::object();
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != "options") counts[it.key()] = it->size();
    return counts;
}

// Takes either a named seed, "business" or "demo", or an object whose keys are collection names
// and whose values are lists of records. With answer false the records are stored all the same,
// but each returned list is empty.
json DevServer::seedLocked(const json& data, bool answer) {
    if (!data.is_object()) throw std::invalid_argument("seed must be a JSON object");
    if (data.contains("name")) {
        if (data["name"] == "business") {
            // {"name":"business","consultora":1,"clientes":…,"productos":…,"facturas":…,"meses":…,"hasta":…}
            BusinessSize size;
            // Each size left out of the request keeps the default that BusinessSize gives it.
            size.clientes = data.value("clientes", size.clientes);
            size.productos = data.value("productos", size.productos);
            size.facturas = data.value("facturas", size.facturas);
            size.meses = data.value("meses", size.meses);
            size.hasta = data.value("hasta", size.hasta);
            size.semilla = data.value("semilla", size.semilla);
            return seedBusinessLocked(data.value("consultora", 0LL), std::move(size));
        }
        if (data["name"] != "demo") throw std::invalid_argument("unknown seed name");
        return seedLocked(demoSeed(*this));
    }
    // Seeds arrange data at any size: the accounts' bound is for requests.
    struct Unbound {
        Store& store;
        // Read before the constructor body sets the limit to 0, because member initialisers run
        // first; store must stay declared above it. The destructor restores the limit even when a
        // bad record makes seedLocked throw.
        long long limit = store.accountLimit();
        explicit Unbound(Store& s) : store(s) { store.setAccountLimit(0); }
        ~Unbound() { store.setAccountLimit(limit); }
        Unbound(const Unbound&) = delete;
        Unbound& operator=(const Unbound&) = delete;
    } unbound(*store_);
    // Declared after unbound, so it is destroyed first and the batch ends while the limit is still
    // lifted. commit() is reached only if every record was accepted.
    Store::Batch batch(*store_);
    const bool encipher = data.contains("options") && data["options"].value("encipherClientes", false);
    json out = json::object();
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.key() == "options") continue;
        const CollectionDef* def = collectionDef(it.key());
        if (!def) throw std::invalid_argument("unknown collection " + it.key());
        if (!it->is_array()) throw std::invalid_argument(it.key() + " must be a list");
        json stored = json::array();
        for (const json& entry : *it) {
            if (!entry.is_object()) throw std::invalid_argument("records must be objects");
            json rec;
            if (def->name == "users") {
                // Account records are built field by field, so unlisted fields are dropped. The
                // username falls back to the email, and the password is kept only as a hash under
                // "__password".
                rec = {{"username", entry.value("username", entry.value("email", ""))},
                       {"email", entry.value("email", "")},
                       {"provider", entry.value("provider", "local")},
                       {"confirmed", entry.value("confirmed", true)},
                       {"blocked", entry.contains("blocked") ? entry["blocked"] : json(nullptr)},
                       {"consultora", entry.contains("consultora") && relationId(entry["consultora"])
                                          ? json(*relationId(entry["consultora"]))
                                          : json(nullptr)},
                       {"__password", crypto::hashPassword(entry.value("password", ""))}};
            } else {
                rec = normalizeBody(*def, entry);
                applyDefaults(*def, rec);  // as a create would store it
                // A client already marked isEncrypted is left as given, otherwise it would be
                // enciphered twice.
                if (encipher && def->name == "clientes" && !rec.value("isEncrypted", false)) {
                    crypto::ClienteCipher cipher{options_.encryptionKeyPrefix, options_.encryptionDigitPermutation,
                                                 ownerOf(*store_, *def, rec).value_or(0)};
                    cipher.apply(rec);
                }
            }
            if (entry.contains("id")) rec["id"] = entry["id"];
            // Taken once per record, so created_at and updated_at come out equal when both are
            // missing or unreadable.
            const std::string now = nowIso();
            for (const char* k : {"created_at", "updated_at"}) {
                const auto d = entry.contains(k) && entry[k].is_string()
                                   ? normalizeDateTime(entry[k].get<std::string>())
                                   : std::nullopt;
                rec[k] = d ? *d : now;
            }
            if (def->camelTimestamps) {
                rec["createdAt"] = rec["created_at"];
                rec["updatedAt"] = rec["updated_at"];
            }
            // After the timestamps, because it copies created_at; a published_at already in the
            // record wins.
            if (def->publishedAt && !rec.contains("published_at")) rec["published_at"] = rec["created_at"];
            const json& saved = store_->put(def->name, std::move(rec));
            // A seeded consultant record is linked to its account, as sign-up does.
            if (def->name == "consultoras" && saved.contains("idUsuario")) {
                const auto uid = relationId(saved["idUsuario"]);
                const json* u = uid ? store_->get("users", *uid) : nullptr;
                // Linked only if the account is in the store by now and has no consultant yet; an
                // existing link is not replaced.
                if (u && !relationId(u->value("consultora", json(nullptr)))) {
                    json user = *u;
                    user["consultora"] = saved["id"];
                    store_->put("users", std::move(user));
                }
            }
            json shown =
                def->name == "users" ? Routes::renderUser(*store_, saved, false) : json(saved);  // ids as stored
            // Each seeded account comes back with a session token, so a caller can act as that
            // user without signing in.
            if (def->name == "users") shown["jwt"] = tokenFor(saved["id"].get<long long>());
            if (answer) stored.push_back(std::move(shown));
        }
        out[it.key()] = std::move(stored);
    }
    batch.commit();
    return out;
}

json DevServer::requests() const {
    std::lock_guard lock(logMutex_);
    json out = json::array();
    // Returns copies of the entries; the byte count kept beside each is only for trimming the log.
    for (const auto& [entry, _] : requests_) out.push_back(entry);
    return out;
}

void DevServer::clearRequests() {
    std::lock_guard lock(logMutex_);
    requests_.clear();
    requestBytes_ = 0;
}

json DevServer::outbox() const {
    std::lock_guard lock(logMutex_);
    return outbox_;
}

void DevServer::setMaintenance(bool on) { maintenance_ = on; }

void DevServer::setAuthRateLimit(int perMinute) {
    std::lock_guard lock(dataMutex_);
    // A negative limit becomes 0. The recorded hits are dropped, so earlier attempts do not count
    // against the new limit.
    authRateLimit_ = std::max(0, perMinute);
    authRateHits_.clear();
}

void DevServer::setFail(Service service, FailMode mode, int status) {
    {
        std::lock_guard lock(dataMutex_);
        fail_[service] = {mode, status};
    }
    // Moving to any mode but Hang frees the requests already waiting. The epoch is shared, so
    // requests hanging for other services or paths are released too. In Hang mode the notify below
    // wakes the waiters, but they see the same epoch and go on waiting.
    if (mode != FailMode::Hang) {
        std::lock_guard lock(hangMutex_);
        ++hangEpoch_;
    }
    hangCv_.notify_all();
}

std::string DevServer::demoPassword() const { return demoPassword_; }

std::string DevServer::tokenFor(long long userId) const {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Times are in seconds: the token runs for 30 * 24 * 3600 = 2592000 seconds from now. The user
    // is not looked up, so an id without a record gets a token as well.
    return crypto::signJwt({{"id", userId}, {"iat", now}, {"exp", now + 30LL * 24 * 3600}}, jwtSecret_);
}

void DevServer::record(const std::string& service, const httplib::Request& req) {
    // Only the control surface reads the log; without it nothing is kept.
    if (!options_.control) return;
    // Counts what the client sent, before masking, and so only approximates the memory the entry
    // takes. It is the weight used for trimming at the end.
    size_t bytes = req.body.size() + req.target.size();
    json headers = json::object();
    for (const auto& [k, v] : req.headers) {
        // The HTTP library adds these four to the headers itself; the client did not send them.
        if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
        // Header names match without case: "AUTHORIZATION" is read as well.
        const bool secret = !options_.recordSecrets && secretName(k);
        // Stored by name in an object, so when a header is repeated under the same spelling the
        // last value is the one kept.
        headers[k] = secret ? masked(k, v) : v;
        bytes += k.size() + v.size();
    }
    const bool clear = options_.recordSecrets;
    json params = json::array();
    if (clear)
        for (const auto& [k, v] : parseQueryString(rawQuery(req))) params.push_back({k, v});
    else
        params = maskedParams(rawQuery(req));
    json entry = {{"service", service},
                  {"method", req.method},
                  {"path", req.path},
                  {"query", clear ? rawQuery(req) : maskedForm(rawQuery(req))},
                  {"params", params},
                  {"headers", headers},
                  {"body", clear ? req.body : maskedBody(req, service == "image")}};
    if (!req.files.empty()) {
        json files = json::object();
        size_t partBytes = 0;
        for (const auto& [name, f] : req.files) {
            files[name] = {{"filename", f.filename}, {"content_type", f.content_type}, {"content", f.content}};
            partBytes += f.content.size();
        }
        bytes += partBytes;
        // Its parts may carry keys and signatures: unless asked for, only its size.
        entry["multipart"] = clear ? files : json(sizeOnly(partBytes));
    }
    // Taken only once the entry is complete, so masking a large body does not hold up other
    // threads that log.
    std::lock_guard lock(logMutex_);
    requests_.emplace_back(std::move(entry), bytes);
    requestBytes_ += bytes;
    // The oldest go first; the newest always stays, whatever its size.
    while (requests_.size() > 1 &&
           (requests_.size() > options_.requestLogEntries || requestBytes_ > options_.requestLogBytes)) {
        requestBytes_ -= requests_.front().second;
        requests_.pop_front();
    }
}

void DevServer::addOutbox(json entry) {
    // Overwrites any "date" the caller put in the entry.
    entry["date"] = nowIso();
    std::lock_guard lock(logMutex_);
    outbox_.push_back(std::move(entry));
}

void DevServer::failPath(const std::string& method, const std::string& path, FailMode mode, int status, int times) {
    // An empty method stands for any method from here on; "*" is just its spelling for callers.
    const std::string m = method == "*" ? "" : method;
    {
        std::lock_guard lock(dataMutex_);
        // An earlier rule with the same method and path text is replaced, so rules do not pile up,
        // and Off amounts to removal. "/cuentas" and "/cuentas*" are different texts and so
        // separate rules.
        std::erase_if(pathFails_, [&](const PathFail& f) { return f.method == m && f.path == path; });
        if (mode != FailMode::Off) pathFails_.push_back({m, path, {mode, status}, std::max(times, 0)});
    }
    if (mode != FailMode::Hang) {
        std::lock_guard lock(hangMutex_);
        ++hangEpoch_;
    }
    hangCv_.notify_all();
}

void DevServer::beforeNext(const std::string& method, const std::string& path, std::function<void()> action) {
    std::lock_guard lock(dataMutex_);
    // Served in the order added, each for one request only; runBeforeHooks treats an empty method
    // as any and compares the path exactly.
    beforeHooks_.push_back({method, path, std::move(action)});
}

bool DevServer::patchRecord(const std::string& collection, long long id, const json& fields) {
    std::lock_guard lock(dataMutex_);
    const json* found = store_->get(collection, id);
    if (!found) return false;
    // updated_at is set before the fields are copied over, so a caller can still give its own
    // value. Fields replace whole top-level values, and a null is stored as null rather than
    // removing the key.
    json rec = touch(*found);
    for (auto it = fields.begin(); it != fields.end(); ++it) rec[it.key()] = *it;
    store_->put(collection, std::move(rec));
    return true;
}

void DevServer::garbleNextAnswer(const std::string& method, const std::string& path) {
    std::lock_guard lock(dataMutex_);
    // One entry spoils one answer: two calls for the same path spoil its next two.
    garbled_.emplace_back(method, path);
}

void DevServer::garbleIfAsked(const httplib::Request& req, httplib::Response& res) {
    {
        // Runs after the route has finished, so its changes to the data stand and its status is
        // kept; only the body becomes unreadable to the client.
        std::lock_guard lock(dataMutex_);
        const auto hit = std::find_if(garbled_.begin(), garbled_.end(), [&](const auto& g) {
            return (g.first.empty() || g.first == req.method) && g.second == req.path;
        });
        if (hit == garbled_.end()) return;
        garbled_.erase(hit);
    }
    res.set_content("<html><body>upstream reset</body></html>", "text/html");
}

void DevServer::runBeforeHooks(const httplib::Request& req) {
    std::function<void()> action;
    {
        std::lock_guard lock(dataMutex_);
        const auto hit = std::find_if(beforeHooks_.begin(), beforeHooks_.end(), [&](const BeforeHook& h) {
            return (h.method.empty() || h.method == req.method) && h.path == req.path;
        });
        if (hit == beforeHooks_.end()) return;
        // The action is moved out and its entry erased before it runs. Running it without the lock
        // lets it call methods such as patchRecord or failPath that lock dataMutex_ themselves,
        // and a request it makes to the same path does not set it off again.
        action = std::move(hit->action);
        beforeHooks_.erase(hit);
    }
    action();
}

bool DevServer::applyPathFail(const httplib::Request& req, httplib::Response& res) {
    FailSwitch sw;
    {
        std::lock_guard lock(dataMutex_);
        const auto hit = std::find_if(pathFails_.begin(), pathFails_.end(), [&](const PathFail& f) {
            if (!f.method.empty() && f.method != req.method) return false;
            if (!f.path.empty() && f.path.back() == '*')
                return req.path.compare(0, f.path.size() - 1, f.path, 0, f.path.size() - 1) == 0;
            return req.path == f.path;
        });
        if (hit == pathFails_.end()) return false;
        // Copied, because the rule may be erased on the next line and the answer is produced
        // without the lock, which matters when it hangs.
        sw = hit->sw;
        // With 2 remaining, the first request leaves 1 and the second reaches 0 and removes the
        // rule, yet still fails itself. A count that starts at 0 is never decremented, so the rule
        // stays until replaced or reset.
        if (hit->remaining > 0 && --hit->remaining == 0) pathFails_.erase(hit);
    }
    return answerFailing(sw, res);
}

bool DevServer::applyFail(Service service, httplib::Response& res) {
    FailSwitch sw;
    {
        std::lock_guard lock(dataMutex_);
        const auto it = fail_.find(service);
        if (it != fail_.end()) sw = it->second;
    }
    return answerFailing(sw, res);
}

// Returns true when it has written the answer, and the caller must then stop. Call it without
// dataMutex_: a hang would otherwise block every route that needs the data.
bool DevServer::answerFailing(const FailSwitch& sw, httplib::Response& res) {
    switch (sw.mode) {
        case FailMode::Off:
            return false;
        case FailMode::Error:
            res.status = sw.status;
            res.set_content("Internal Server Error", "text/plain; charset=utf-8");
            return true;
        case FailMode::Refuse:
            // The refusal travels with status 200, so a client that checks only the status takes
            // it for a success; "success" in the body tells the difference.
            sendJson(res, 200,
                     {{"success", false},
                      {"errorCode", "GATEWAY_REFUSED"},
                      {"errorMessage", "El proveedor rechazó el mensaje"}});
            return true;
        case FailMode::Hang: {
            std::unique_lock lock(hangMutex_);
            // Remembers the epoch on arrival and waits for a different one, so spurious wake-ups
            // are ignored. A release and the hangSeconds timeout both end in the same 504.
            const unsigned long epoch = hangEpoch_;
            hangCv_.wait_for(lock, std::chrono::seconds(options_.hangSeconds), [&] { return hangEpoch_ != epoch; });
            res.status = 504;
            res.set_content("Gateway Timeout", "text/plain; charset=utf-8");
            return true;
        }
    }
    return false;
}

void DevServer::install() {
    // The library tries handlers in the order they were registered and takes the first match, so
    // the ".*" routes must come last or they would swallow the rest.
    Routes::installControl(*this);
    Routes::installServices(*this);
    Routes::installAuth(*this);
    Routes::installCollections(*this);
    // Anything else: the backend's plain-text 404.
    const auto unknown = Routes::wrap(*this, "backend", true,
                                      [](const httplib::Request&, httplib::Response& res) { sendNotFound(res); });
    http_->Get(".*", unknown);
    http_->Post(".*", unknown);
    http_->Put(".*", unknown);
    http_->Delete(".*", unknown);
    http_->Patch(".*", unknown);
}

httplib::Server::Handler Routes::wrap(DevServer& s, std::string service, bool backend, Fn fn) {
    return [&s, service = std::move(service), backend, fn = std::move(fn)](const httplib::Request& req,
                                                                           httplib::Response& res) {
        // Logged before anything can answer early, so requests that fail by rule or meet
        // maintenance show up in the log too.
        s.record(service, req);
        // Ahead of the failure check, so a hook may arrange a failure for the very request that
        // triggered it.
        s.runBeforeHooks(req);
        if (s.applyPathFail(req, res)) return;
        // Maintenance concerns the backend routes only; those wrapped with backend false go on
        // answering.
        if (backend && s.maintenance_) {
            sendJson(res, 503,
                     {{"statusCode", 503}, {"error", "Service Unavailable"}, {"message", "Service Unavailable"}});
            return;
        }
        // Read while no lock is held: a large body holds up only its client.
        ReadAhead ahead;
        ahead.req = &req;
        // The parts of a multipart request are in req.files, so there is no JSON to read ahead,
        // and the thread's slot stays empty.
        if (!req.is_multipart_form_data()) {
            try {
                ahead.body = readBody(req.body);
            } catch (const BodyTooDeep&) {
                ahead.tooDeep = true;
            }
            readAhead = &ahead;
        }
        // Clears the slot on every way out, exceptions included. Being declared after ahead, it is
        // destroyed first, so the pointer never outlives the object it refers to.
        struct Forget {
            ~Forget() { readAhead = nullptr; }
        } forget;
        try {
            fn(req, res);
            s.garbleIfAsked(req, res);
        } catch (const BodyTooDeep&) {
            // A body nested too deep gets the same 400 that sendBadBody writes for unreadable
            // JSON.
            sendBadBody(res);
        } catch (const AccountFull& e) {
            // Shifting by 20 divides by 1048576 and rounds down: 5242880 bytes is reported as 5
            // MB.
            sendJson(res, 507,
                     {{"statusCode", 507},
                      {"error", "Insufficient Storage"},
                      {"message", "Storage limit reached: an account keeps at most " +
                                      std::to_string(e.limitBytes >> 20) + " MB of records"}});
        } catch (const InvalidField& f) {
            // The validation form of a real server (a wrong type for a field).
            sendJson(res, 400,
                     {{"statusCode", 400},
                      {"error", "Bad Request"},
                      {"message", "ValidationError"},
                      {"data", {{"errors", {{f.field, json::array({f.field + " must be a valid record id."})}}}}}});
        } catch (const std::exception& e) {
            // The detail goes to stderr only; the client gets the generic 500.
            std::cerr << "devserver: " << req.method << " " << req.path << ": " << e.what() << std::endl;
            sendServerError(res);
        }
    };
}

// ---- control surface ----------------------------------------------------------

void Routes::installControl(DevServer& s) {
    // Without the control option these paths are not registered and end in the catch-all 404. The
    // routes below bypass Routes::wrap, so they are not logged and neither maintenance nor a
    // failing path can shut them off.
    if (!s.options_.control) return;
    auto& http = *s.http_;
    http.Post("/__dev/reset", [&s](const httplib::Request&, httplib::Response& res) {
        s.reset();
        sendJson(res, 200, {{"ok", true}});
    });
    http.Post("/__dev/seed", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto body = parseBody(req);
        if (!body || !body->is_object()) return sendJson(res, 400, {{"error", "seed must be a JSON object"}});
        // Whatever seedLocked rejects, such as an unknown collection or a record that is not an
        // object, comes back as a 400 with its message.
        try {
            sendJson(res, 200, s.seed(*body));
        } catch (const std::exception& e) {
            sendJson(res, 400, {{"error", e.what()}});
        }
    });
    http.Get("/__dev/requests",
             [&s](const httplib::Request&, httplib::Response& res) { sendJson(res, 200, s.requests()); });
    http.Delete("/__dev/requests", [&s](const httplib::Request&, httplib::Response& res) {
        s.clearRequests();
        sendJson(res, 200, {{"ok", true}});
    });
    http.Get("/__dev/outbox",
             [&s](const httplib::Request&, httplib::Response& res) { sendJson(res, 200, s.outbox()); });
    http.Post("/__dev/maintenance", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto body = parseBody(req);
        // contains() is false for JSON that is not an object, so a list or a bare value is refused
        // here as well.
        if (!body || !body->contains("on") || !(*body)["on"].is_boolean())
            return sendJson(res, 400, {{"error", "expected {\"on\": true|false}"}});
        s.setMaintenance((*body)["on"].get<bool>());
        sendJson(res, 200, {{"ok", true}});
    });
    // {"status":502,"body":"<html>…","contentType":"text/html"} or {"off":true}
    http.Post("/__dev/import-answer", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto body = parseBody(req);
        if (!body || !body->is_object()) return sendJson(res, 400, {{"error", "expected a JSON object"}});
        if (body->value("off", false) == true) {
            s.setImportAnswer(std::nullopt);
            return sendJson(res, 200, {{"ok", true}});
        }
        // Fetched as json rather than as int or string, so that a value of the wrong type can be
        // seen by the check below and answered with a 400 instead of throwing.
        const json status = body->value("status", json(200));
        const json text = body->value("body", json(""));
        const json type = body->value("contentType", json("application/json"));
        if (!status.is_number_integer() || status.get<long long>() < 100 || status.get<long long>() > 599 ||
            !text.is_string() || !type.is_string())
            return sendJson(res, 400, {{"error", "expected {\"status\":..., \"body\":..., \"contentType\":...}"}});
        s.setImportAnswer(DevServer::CannedAnswer{status.get<int>(), text.get<std::string>(), type.get<std::string>()});
        sendJson(res, 200, {{"ok", true}});
    });
    // {"service":"sms|whatsapp|webhook|queue|import|image","mode":"off|error|refuse|hang","status":500}
    http.Post("/__dev/fail", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto body = parseBody(req);
        const auto service = body && body->is_object() ? serviceFromName(body->value("service", "")) : std::nullopt;
        const auto mode = body && body->is_object() ? failModeFromName(body->value("mode", "")) : std::nullopt;
        // A body that is missing, not an object or holds an unknown name leaves one of the two
        // empty, so past this point body is known to be an object.
        if (!service || !mode) return sendJson(res, 400, {{"error", "expected {\"service\":..., \"mode\":...}"}});
        s.setFail(*service, *mode, body->value("status", 500));
        sendJson(res, 200, {{"ok", true}});
    });
    // {"method":"GET","path":"/cuentas","mode":"error|refuse|hang|off","status":500,"times":1}
    // "method" may be left out (any); "mode" defaults to "error"; "times" 0 or
    // left out: until reset.
    http.Post("/__dev/fail-path", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto body = parseBody(req);
        // Copies, read without inserting: a missing key must not grow the object.
        auto field = [&](const char* key, json fallback) {
            return body && body->is_object() && body->contains(key) ? body->at(key) : fallback;
        };
        // The fallback is null, which fails the is_string test below: path is the one field that
        // must be given.
        const json path = field("path", nullptr);
        const json method = field("method", "");
        const json status = field("status", 500);
        const json times = field("times", 0);
        const json modeName = field("mode", "error");
        const auto mode = modeName.is_string() ? failModeFromName(modeName.get<std::string>()) : std::nullopt;
        if (!path.is_string() || !mode || !method.is_string() || !status.is_number_integer() ||
            !times.is_number_integer() || times.get<long long>() < 0 || status.get<long long>() < 100 ||
            status.get<long long>() > 599)
            return sendJson(res, 400, {{"error", "expected {\"path\":..., \"mode\":...}"}});
        s.failPath(method.get<std::string>(), path.get<std::string>(), *mode, status.get<int>(),
                   int(std::min<long long>(times.get<long long>(), 1000000)));
        sendJson(res, 200, {{"ok", true}});
    });
    http.Get("/__dev/token/(\\d+)", [&s](const httplib::Request& req, httplib::Response& res) {
        sendJson(res, 200, {{"jwt", s.tokenFor(std::stoll(req.matches[1]))}});
    });
}

}  // namespace devserver
