#pragma once
// Shared pieces of the route handlers (internal to the server).
#include <httplib.h>

#include <functional>
#include <optional>

#include "devserver/dev_server.h"
#include "devserver/query.h"
#include "devserver/schema.h"
#include "devserver/store.h"

namespace devserver {

struct Caller {
    json user;
    std::optional<long long> consultoraId;
};

struct Routes {
    using Fn = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Wraps a handler: records the request, answers 503 in maintenance for
    // backend paths, serialises data access, turns exceptions into 500.
    static httplib::Server::Handler wrap(DevServer& s, std::string service, bool backend, Fn fn);

    static void installAuth(DevServer& s);
    static void installCollections(DevServer& s);
    // The services beside the backend, one function each.
    static void installServices(DevServer& s);
    static void installGateway(DevServer& s);
    static void installStockQueue(DevServer& s);
    static void installImportMiddleware(DevServer& s);
    static void installImageHost(DevServer& s);
    static void installMakerSite(DevServer& s);
    static void installControl(DevServer& s);

    static Store& store(DevServer& s) { return *s.store_; }
    static const Options& options(DevServer& s) { return s.options_; }
    static const std::string& secret(DevServer& s) { return s.jwtSecret_; }
    static void addOutbox(DevServer& s, json e) { s.addOutbox(std::move(e)); }
    static bool applyFail(DevServer& s, Service sv, httplib::Response& res) { return s.applyFail(sv, res); }
    static std::mutex& dataMutex(DevServer& s) { return s.dataMutex_; }
    // The per-route limit of the sign-in and account routes; answers the
    // stock server's 429 and returns true when it is reached. Call under the
    // data mutex.
    static bool rateLimited(DevServer& s, const httplib::Request& req, httplib::Response& res);
    // A refusal of the account routes in the form the server is set to:
    // `id`/`english` in the list form, `code`/`spanish` in the object form.
    static void accountError(DevServer& s, httplib::Response& res, const std::string& id, const std::string& english,
                             const std::string& code, const std::string& spanish);
    // The same for the refusals a stock server words as a bare id text.
    static void accountTextError(DevServer& s, httplib::Response& res, const std::string& id,
                                 const std::string& spanish);
    // Sets the canned import answer on `res` when one is on; true then.
    static bool applyImportAnswer(DevServer& s, httplib::Response& res) {
        std::lock_guard lock(s.dataMutex_);
        if (!s.importAnswer_) return false;
        res.status = s.importAnswer_->status;
        res.set_content(s.importAnswer_->body, s.importAnswer_->contentType);
        return true;
    }

    // Bearer token check. Sets the answer and returns nullopt when it fails:
    // no header 403 (or the /users/me 400), a bad token 401.
    static std::optional<Caller> authenticate(DevServer& s, const httplib::Request& req, httplib::Response& res,
                                              bool usersMe = false);
    static std::optional<long long> consultoraOfUser(const Store& store, const json& user);
    static json renderUser(const Store& store, const json& user, bool consultoraAsId);
    static json authAnswer(DevServer& s, const json& user);
};

void sendJson(httplib::Response& res, int status, const json& body);
void sendNotFound(httplib::Response& res);
void sendForbidden(httplib::Response& res);
void sendServerError(httplib::Response& res);
// A write whose body is not a JSON object: 400, as a real server refuses it.
void sendBadBody(httplib::Response& res);
// {"statusCode":400,"error":"Bad Request","message":[{"messages":[{id,message}]}],"data":[...]}
void sendAuthFormError(httplib::Response& res, const std::string& id, const std::string& message);
// {"statusCode":400,"error":"Bad Request","message":{"code","message"}}
void sendMessageObjectError(httplib::Response& res, int status, const std::string& code, const std::string& message);
// {"statusCode":400,"error":{"code","message"},"message":message}
void sendErrorObjectError(httplib::Response& res, int status, const std::string& code, const std::string& message);
std::string rawQuery(const httplib::Request& req);
// A decimal record id from a path segment.
std::optional<long long> idParam(const std::string& text);
// The record with "updated_at" set to now.
json touch(json record);
// The JSON body; nullopt when it is not JSON. Throws BodyTooDeep when it is
// nested deeper than any real request (the wrapped routes answer 400).
struct BodyTooDeep {};
std::optional<json> parseBody(const httplib::Request& req);

}  // namespace devserver
