#pragma once
// The local stand-in for the remote backend, the message gateway, the import
// and stock-update middleware, the automation webhook and the image host.
// Start it in-process (port 0 picks a free loopback port) or run `devserver`.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devserver/business_seed.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace devserver {

using json = nlohmann::ordered_json;
class Store;
struct CollectionDef;

// Same values as the program's default encryption settings, so demo clients
// read back in a default installation.
inline constexpr const char* kDefaultEncryptionKeyPrefix = "VldDemoKeyPrefix-2026!";
inline constexpr const char* kDefaultDigitPermutation = "3912057468";

// How the account routes (sign-up, e-mail code, forgotten password, reset)
// word a refusal: the users-permissions list form of a stock server
// ({"message":[{"messages":[{"id","message"}]}]}, or a bare id text), or the
// object form {"message":{"code","message"}} that a customised server gives;
// the program reads both.
enum class AccountErrorForm { List, Object };

struct Options {
    std::string host = "127.0.0.1";  // loopback only
    int port = 1337;                 // 0: any free port
    std::string dbPath = ":memory:";
    std::string seed = "empty";  // "empty", "demo", or "business": the demo and her business at `business` size
    BusinessSize business;
    bool control = false;   // the /__dev/ surface
    std::string jwtSecret;  // empty: the database's own, made on its first start
    std::string cloudName = "valdora-demo";
    std::string encryptionKeyPrefix = kDefaultEncryptionKeyPrefix;
    std::string encryptionDigitPermutation = kDefaultDigitPermutation;
    std::string demoPassword;       // empty: random per start
    bool emailConfirmation = true;  // new accounts must confirm their e-mail
    AccountErrorForm accountErrors = AccountErrorForm::List;
    // Requests per minute to each sign-in and account route before a 429, as
    // a stock server limits them (10 there); 0: no limit.
    int authRateLimitPerMinute = 0;
    int hangSeconds = 60;  // upper bound of a "hang" switch
    // Limits that keep clients from holding the server: the largest request
    // body (room for the image host's 10 MB uploads, Base64 in a form), the
    // longest wait for the next bytes of a request, and the connections
    // served at once (each on its own worker, so slow clients do not hold
    // up the others).
    size_t maxBodyBytes = 16u << 20;
    int requestReadSeconds = 5;
    int maxWorkers = 256;
    // What one account may keep in records (a consultant's, with what hangs
    // from them: her whole two-year business is about 40 MB of text), and what
    // the image host keeps in all; writes beyond answer 507. Seeds are not
    // bound.
    long long accountStoreBytes = 256LL << 20;
    long long imageStoreBytes = 256LL << 20;
    // The request log (--control only) keeps the latest requests up to these
    // bounds. Secrets are masked unless asked for (in-process tests compare
    // what the program sent): the "Authorization" header, and passwords,
    // tokens and codes in bodies and queries.
    size_t requestLogEntries = 2000;
    size_t requestLogBytes = 64u << 20;
    bool recordSecrets = false;
};

// Remote-service stand-ins that can be switched to fail or hang.
enum class Service { Sms, WhatsApp, Webhook, Queue, Import, ImageUpload };
enum class FailMode {
    Off,
    Error,   // HTTP error status (500 unless given)
    Refuse,  // gateway scripts: 200 with "success" false
    Hang     // no answer until reset, switched off, or the hang bound
};

std::optional<Service> serviceFromName(const std::string& name);
std::optional<FailMode> failModeFromName(const std::string& name);

class DevServer {
public:
    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds and serves on a background thread; throws std::runtime_error.
    void start();
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const;
    const Options& options() const { return options_; }

    // Empties the data, the recordings and the outbox; switches off
    // maintenance and failures and wakes hanging requests.
    void reset();
    // Records per collection ({"users":[...], "consultoras":[...], ...}) or
    // {"name":"demo"}; answers the stored records per collection.
    // {"name":"business","consultora":id, …sizes} seeds a business as seedBusiness.
    json seed(const json& data);
    // A consultant's business at its real size (see business_seed.h) for her
    // record `consultoraId`, after the ids the store holds, clients
    // enciphered as the program writes them; answers the counts per collection.
    json seedBusiness(long long consultoraId, BusinessSize size = {});
    // Each recorded request: service, method, path, query, params, headers, body.
    json requests() const;
    void clearRequests();
    // E-mails and messages: {"kind":"email"|"sms"|"whatsapp", "to", ...}.
    json outbox() const;
    void setMaintenance(bool on);
    void setAccountErrorForm(AccountErrorForm form) { accountErrors_ = form; }
    // 0 switches the limit off; a new limit starts with no requests counted.
    void setAuthRateLimit(int perMinute);
    void setFail(Service service, FailMode mode, int status = 500);
    // Makes one route fail: requests whose method is `method` ("" or "*":
    // any) and whose path is `path` (a trailing "*" matches a prefix) get
    // `mode`, `times` times (0: until reset or switched off with Off).
    void failPath(const std::string& method, const std::string& path, FailMode mode, int status = 500, int times = 0);
    // The import middleware's answer to every upload until cleared (none):
    // any status, body and content type, so that each answer shape the
    // program must read (empty, HTML, not JSON, a bare "true", an error
    // status) can be produced on request. Cleared by reset().
    struct CannedAnswer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };
    void setImportAnswer(std::optional<CannedAnswer> answer);
    // For tests of writes that race: the next request with `method` to
    // `path` first runs `action` (once, outside the data lock), so another
    // writer's change lands right before it. Cleared by reset().
    void beforeNext(const std::string& method, const std::string& path, std::function<void()> action);
    // Merges `fields` into a stored record as another writer would (its
    // "updated_at" set, the record last in write order); false when absent.
    bool patchRecord(const std::string& collection, long long id, const json& fields);
    // The next request with `method` to `path` is carried out, but its
    // answer keeps only its status and comes with a body no program can
    // read (an answer lost on the way). Cleared by reset().
    void garbleNextAnswer(const std::string& method, const std::string& path);
    // The password of the demo user, when the demo data is loaded.
    std::string demoPassword() const;
    // A signed token for a user id, as sign-in would give it.
    std::string tokenFor(long long userId) const;

private:
    friend struct Routes;
    struct FailSwitch {
        FailMode mode = FailMode::Off;
        int status = 500;
    };
    void install();
    void record(const std::string& service, const httplib::Request& req);
    void addOutbox(json entry);
    struct PathFail {
        std::string method;
        std::string path;
        FailSwitch sw;
        int remaining = 0;  // 0: no limit
    };
    // Applies the fail switch of a service; true when the answer is set.
    bool applyFail(Service service, httplib::Response& res);
    // Applies the first per-path switch that matches; true when the answer is set.
    bool applyPathFail(const httplib::Request& req, httplib::Response& res);
    void runBeforeHooks(const httplib::Request& req);
    void garbleIfAsked(const httplib::Request& req, httplib::Response& res);
    struct BeforeHook {
        std::string method;
        std::string path;
        std::function<void()> action;
    };
    bool answerFailing(const FailSwitch& sw, httplib::Response& res);
    json seedLocked(const json& data, bool answer = true);
    json seedBusinessLocked(long long consultoraId, BusinessSize size);

    Options options_;
    std::string jwtSecret_;
    std::string demoPassword_;
    std::unique_ptr<httplib::Server> http_;
    std::unique_ptr<Store> store_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex dataMutex_;                  // store and the switches
    mutable std::mutex logMutex_;                   // recordings and outbox
    std::deque<std::pair<json, size_t>> requests_;  // entry and its size in bytes
    size_t requestBytes_ = 0;
    json outbox_ = json::array();
    std::atomic<bool> maintenance_{false};
    std::atomic<AccountErrorForm> accountErrors_{AccountErrorForm::List};
    int authRateLimit_ = 0;                                      // under dataMutex_
    std::map<std::string, std::deque<long long>> authRateHits_;  // path -> request times (ms), under dataMutex_
    std::map<Service, FailSwitch> fail_;
    std::vector<PathFail> pathFails_;
    std::vector<BeforeHook> beforeHooks_;                       // under dataMutex_
    std::vector<std::pair<std::string, std::string>> garbled_;  // method, path; under dataMutex_
    std::optional<CannedAnswer> importAnswer_;
    std::condition_variable hangCv_;
    std::mutex hangMutex_;
    unsigned long hangEpoch_ = 0;
};

}  // namespace devserver
