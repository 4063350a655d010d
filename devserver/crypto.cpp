/*
 * Wraps OpenSSL into string-based helpers for encoding, password hashing, signed tokens and
 * client-field enciphering. Binary data travels in std::string, and Base64 turns it into text
 * wherever it has to be stored or sent. The password and token functions come in pairs that must
 * agree on a text layout: the writer joins its parts with a separator, and the checker splits at
 * the same separator, decodes, recomputes and compares. ClienteCipher derives one key per
 * consultoraId and uses it for both its AES fields and its email masking. Malformed input is
 * reported through nullopt, false or the unchanged text, while a failing random source throws.
 */
#include "devserver/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace devserver::crypto {

namespace {
// Written into every new password string, and read back from there when checking, so changing this
// number leaves existing hashes valid.
constexpr int kPbkdf2Iterations = 20000;
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the 32 raw digest bytes, not hex text; key() depends on that length.
std::string sha256(const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string hmacSha256(const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &len);
    return std::string(reinterpret_cast<char*>(out), len);
}
}  // namespace

// Packs three bytes into 24 bits and writes them as four 6-bit indexes into kB64. One or two bytes
// left at the end are padded with '=': "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
// Empty input gives empty text.
std::string base64(const std::string& in) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (i + 1 == in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Collects 6 bits per character in acc and emits a byte whenever at least 8 are waiting. Both the
// standard and the URL alphabet are accepted, and padding may be absent: "TQ" brings 12 bits,
// gives the byte 'M' and drops the 4 bits left over.
std::optional<std::string> base64Decode(const std::string& text) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : text) {
        if (c == '=') {
            ++pad;
            continue;
        }
        // Padding may only stand at the end, so a data character after '=' rejects the text.
        if (pad) return std::nullopt;
        const char* p = std::strchr(kB64, c);
        if (c == '-') p = kB64 + 62;
        if (c == '_') p = kB64 + 63;
        // strchr also finds the terminating zero of kB64, so a zero byte in the text would pass as
        // index 64 without the check on c.
        if (!p || !c) return std::nullopt;
        acc = (acc << 6) | uint32_t(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xff);
        }
    }
    return out;
}

std::string base64Url(const std::string& bytes) {
    std::string s = base64(bytes);
    while (!s.empty() && s.back() == '=') s.pop_back();
    for (char& c : s) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return s;
}

// base64Decode takes both alphabets, so the characters that base64Url never writes are refused
// here first.
std::optional<std::string> base64UrlDecode(const std::string& text) {
    if (text.find_first_of("+/=") != std::string::npos) return std::nullopt;
    return base64Decode(text);
}

std::string randomBytes(size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return out;
}

std::string randomHex(size_t bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : randomBytes(bytes)) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// The four bytes form one 32-bit number, which is reduced to the range 100000 to 999999. The code
// therefore never starts with a zero: bytes 0, 0, 0, 5 give "100005".
std::string randomSixDigits() {
    const std::string b = randomBytes(4);
    uint32_t v = 0;
    for (unsigned char c : b) v = (v << 8) | c;
    return std::to_string(100000 + v % 900000);
}

// A fresh salt makes two hashes of the same password differ, so stored strings can't be compared
// directly; verifyPassword has to repeat the derivation with the stored salt.
std::string hashPassword(const std::string& password) {
    const std::string salt = randomBytes(16);
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      kPbkdf2Iterations, EVP_sha256(), sizeof out, out);
    return "pbkdf2-sha256$" + std::to_string(kPbkdf2Iterations) + "$" + base64(salt) + "$" +
           base64(std::string(reinterpret_cast<char*>(out), sizeof out));
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    const auto a = stored.find('$');
    const auto b = stored.find('$', a + 1);
    const auto c = stored.find('$', b + 1);
    // Checked only after all three searches, because npos + 1 wraps to 0 and a later search may
    // then find an earlier '$' again.
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
    if (stored.substr(0, a) != "pbkdf2-sha256") return false;
    const int iterations = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
    const auto salt = base64Decode(stored.substr(b + 1, c - b - 1));
    const auto hash = base64Decode(stored.substr(c + 1));
    // atoi gives 0 for text that isn't a number, which is refused here. An empty hash must be
    // refused too, since comparing zero bytes would count as equal for any password.
    if (iterations <= 0 || !salt || !hash || hash->empty()) return false;
    std::string out(hash->size(), '\0');
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt->data()), static_cast<int>(salt->size()), iterations,
                      EVP_sha256(), static_cast<int>(out.size()), reinterpret_cast<unsigned char*>(out.data()));
    return CRYPTO_memcmp(out.data(), hash->data(), out.size()) == 0;
}

// The signature covers the encoded text "head.body", not the JSON, so the checker can verify the
// exact characters it received without serializing again.
std::string signJwt(const nlohmann::json& payload, const std::string& secret) {
    const std::string head = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const std::string body = base64Url(payload.dump());
    return head + "." + body + "." + base64Url(hmacSha256(secret, head + "." + body));
}

std::optional<nlohmann::json> verifyJwt(const std::string& token, const std::string& secret) {
    const auto d1 = token.find('.');
    // Passing npos on as the start makes the second search fail too, instead of wrapping round to
    // 0. A third dot would land in the signature part, where base64UrlDecode rejects it.
    const auto d2 = token.find('.', d1 == std::string::npos ? d1 : d1 + 1);
    if (d1 == std::string::npos || d2 == std::string::npos) return std::nullopt;
    const auto header = base64UrlDecode(token.substr(0, d1));
    const auto payload = base64UrlDecode(token.substr(d1 + 1, d2 - d1 - 1));
    const auto sig = base64UrlDecode(token.substr(d2 + 1));
    if (!header || !payload || !sig) return std::nullopt;
    const std::string expected = hmacSha256(secret, token.substr(0, d2));
    // The lengths must match first, because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Nothing is parsed as JSON until the signature has matched.
    if (sig->size() != expected.size() || CRYPTO_memcmp(sig->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    try {
        const auto h = nlohmann::json::parse(*header);
        if (h.value("alg", "") != "HS256") return std::nullopt;
        auto p = nlohmann::json::parse(*payload);
        if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer()) return std::nullopt;
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // A token whose exp equals the current second still passes.
        if (p.contains("exp") && p["exp"].is_number() && p["exp"].get<long long>() < now) return std::nullopt;
        return p;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string ClienteCipher::key() const { return sha256(keyPrefix + std::to_string(consultoraId)); }

// The result is Base64 of a random 16-byte IV followed by the ciphertext, so the same text
// enciphers differently each time. Empty text stays empty.
std::string ClienteCipher::encrypt(const std::string& plain) const {
    if (plain.empty()) return plain;
    const std::string k = key();
    const std::string iv = randomBytes(16);
    // CBC padding adds 1 to 16 bytes, so 16 bytes of text become 32; the extra room covers that
    // before resize trims it.
    std::string out(plain.size() + 32, '\0');
    int len1 = 0, len2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(k.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len1,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len1, &len2);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(len1 + len2);
    return base64(iv + out);
}

std::string ClienteCipher::decrypt(const std::string& stored) const {
    std::string text = stored.rfind("ZQENC1:", 0) == 0 ? stored.substr(7) : stored;
    const auto raw = base64Decode(text);
    // Needs the IV and at least one whole 16-byte block, so 32 bytes is the shortest accepted
    // length. Anything else is taken as plain text and handed back.
    if (!raw || raw->size() < 17 || (raw->size() - 16) % 16 != 0) return stored;
    const std::string k = key();
    std::string out(raw->size(), '\0');
    int len1 = 0, len2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(k.data()),
                       reinterpret_cast<const unsigned char*>(raw->data()));
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len1,
                      reinterpret_cast<const unsigned char*>(raw->data()) + 16, static_cast<int>(raw->size() - 16));
    const bool ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len1, &len2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return stored;
    out.resize(len1 + len2);
    return out;
}

std::string ClienteCipher::obfuscateEmail(const std::string& email) const {
    const auto first = email.find_first_not_of(" \t\r\n");
    const auto last = email.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return email;
    const std::string t = email.substr(first, last - first + 1);
    const auto at = t.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == t.size()) return email;
    static const char hex[] = "0123456789abcdef";
    const std::string k = key();
    std::string out = "zqx-";
    for (size_t i = 0; i < at; ++i) {
        const unsigned char b = static_cast<unsigned char>(t[i]) ^ static_cast<unsigned char>(k[i % 32]);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out + t.substr(at);
}

// Replaces each digit through digitPermutation, which must hold ten characters, and drops
// everything else. With "1234567890", the phone "300-1" becomes "994112".
std::string ClienteCipher::obfuscatePhone(const std::string& phone) const {
    std::string digits;
    for (char c : phone)
        if (c >= '0' && c <= '9') digits += digitPermutation[c - '0'];
    return digits.empty() ? phone : "99" + digits;
}

// Changes the record in place and doesn't look at isEncrypted first, so call it once per record: a
// second call would encipher the enciphered text again. Missing, empty or non-string fields are
// left alone, yet the flag is set regardless.
void ClienteCipher::apply(nlohmann::ordered_json& c) const {
    for (const char* f : {"nombres", "apellidos", "direccion", "barrio"})
        if (c.contains(f) && c[f].is_string() && !c[f].get<std::string>().empty())
            c[f] = encrypt(c[f].get<std::string>());
    if (c.contains("email") && c["email"].is_string() && c["email"].get<std::string>().find('@') != std::string::npos)
        c["email"] = obfuscateEmail(c["email"].get<std::string>());
    if (c.contains("celular") && c["celular"].is_string() && !c["celular"].get<std::string>().empty())
        c["celular"] = obfuscatePhone(c["celular"].get<std::string>());
    c["isEncrypted"] = true;
}

}  // namespace devserver::crypto
