#pragma once
// A thin httplib client for the stand-in server's tests: sends paths and
// queries exactly as written (no re-encoding) and decodes JSON answers.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace devtest {

using json = nlohmann::ordered_json;

struct Reply {
    int status = 0;
    std::string body;
    std::string contentType;
    // Throws if the body isn't JSON, as with the error text of a failed call.
    json parsed() const { return json::parse(body); }
};

class Http {
public:
    explicit Http(int port, std::string jwt = {}) : cli_("127.0.0.1", port), jwt_(std::move(jwt)) {
        // Callers must therefore escape reserved characters in paths themselves.
        cli_.set_url_encode(false);
        cli_.set_read_timeout(10, 0);
    }
    void setToken(std::string jwt) { jwt_ = std::move(jwt); }
    void setReadTimeout(int seconds) { cli_.set_read_timeout(seconds, 0); }

    Reply get(const std::string& path) { return wrap(cli_.Get(path, headers())); }
    Reply del(const std::string& path) { return wrap(cli_.Delete(path, headers())); }
    Reply post(const std::string& path, const json& body) {
        return wrap(cli_.Post(path, headers(), body.dump(), "application/json"));
    }
    Reply put(const std::string& path, const json& body) {
        return wrap(cli_.Put(path, headers(), body.dump(), "application/json"));
    }
    Reply postRaw(const std::string& path, const std::string& body, const std::string& type) {
        return wrap(cli_.Post(path, headers(), body, type));
    }
    Reply postMultipart(const std::string& path, const httplib::MultipartFormDataItems& items) {
        return wrap(cli_.Post(path, headers(), items));
    }
    httplib::Client& raw() { return cli_; }

private:
    httplib::Headers headers() const {
        return jwt_.empty() ? httplib::Headers{} : httplib::Headers{{"Authorization", "Bearer " + jwt_}};
    }
    static Reply wrap(const httplib::Result& r) {
        // The result is empty when no response came, for instance on a timeout; the body then
        // holds httplib's error name.
        if (!r) return Reply{-1, httplib::to_string(r.error()), {}};
        return Reply{r->status, r->body, r->get_header_value("Content-Type")};
    }
    httplib::Client cli_;
    std::string jwt_;
};

// Keeps the list's order and duplicates, so tests can check sorting; a record without an id
// throws.
inline std::vector<long long> ids(const json& list) {
    std::vector<long long> out;
    for (const auto& r : list) out.push_back(r.at("id").get<long long>());
    return out;
}

}  // namespace devtest
