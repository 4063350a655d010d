#pragma once
// Small crypto helpers of the stand-in server: tokens, password hashes, random
// codes, and the write side of the client-field enciphering (demo data and
// imports must be stored the way the program writes them).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devserver::crypto {

std::string base64(const std::string& bytes);
std::optional<std::string> base64Decode(const std::string& text);
std::string base64Url(const std::string& bytes);
std::optional<std::string> base64UrlDecode(const std::string& text);
std::string randomBytes(size_t n);
std::string randomHex(size_t bytes);
// Six decimal digits from a secure source.
std::string randomSixDigits();

// "pbkdf2-sha256$iterations$salt$hash", salt and hash in Base64.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);

// HS256 JSON web tokens with "id", "iat" and "exp" claims.
std::string signJwt(const nlohmann::json& payload, const std::string& secret);
// The payload when the signature and the expiry hold.
std::optional<nlohmann::json> verifyJwt(const std::string& token, const std::string& secret);

// Client-field enciphering, as the program writes client records.
struct ClienteCipher {
    std::string keyPrefix;         // 22 ASCII characters
    std::string digitPermutation;  // permutation of "0123456789"
    long long consultoraId = 0;

    std::string encrypt(const std::string& plain) const;   // Base64(IV + AES-256-CBC)
    std::string decrypt(const std::string& stored) const;  // stored text on failure
    std::string obfuscateEmail(const std::string& email) const;
    std::string obfuscatePhone(const std::string& phone) const;
    // Enciphers the request map of a client the way the program sends it.
    void apply(nlohmann::ordered_json& cliente) const;

private:
    std::string key() const;
};

}  // namespace devserver::crypto
