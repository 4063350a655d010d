#include "crypto/cliente_decryption_session.h"

#include <QVarLengthArray>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "config/settings.h"

namespace {

const char kNoSessionMessage[] = "Sesión de cifrado no disponible. Vuelva a iniciar sesión.";
const char kNoSessionEmailMessage[] = "Sesión de cifrado no disponible para ofuscar email.";
const char kShortPayloadMessage[] = "payload demasiado corto";

constexpr size_t kIvSize = 16;
constexpr size_t kBlockSize = 16;
constexpr size_t kKeySize = 32;
constexpr size_t kMarkerLen = 7;
using Key = std::array<unsigned char, kKeySize>;

// ---------------------------------------------------------------------------
// Session

// Written on the window's thread, read by any thread that reads clients (a
// page of receipts is read on a worker): one atomic word, no id torn.
class SessionId {
public:
    std::optional<qint64> get() const {
        const qint64 v = m_value.load(std::memory_order_acquire);
        return v == kNone ? std::nullopt : std::optional<qint64>(v);
    }
    void set(std::optional<qint64> id) { m_value.store(id.value_or(kNone), std::memory_order_release); }
    explicit operator bool() const { return get().has_value(); }

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    std::atomic<qint64> m_value{kNone};
};
SessionId g_sessionId;
// Bumped whenever the session changes, so that every thread's cached key is
// dropped on its next use.
std::atomic<quint64> g_sessionGeneration{1};

// ---------------------------------------------------------------------------
// Per-thread state: the derived key cache, the EVP contexts and scratch
// buffers, in one place (one thread-local look-up per operation).
//
// The derived key is kept in memory only (never written, never logged) so
// that a batch of records derives it once. It is valid for one session
// generation and one key prefix; it is wiped when replaced, when the session
// changes and at thread exit.
//
// Enciphering runs EVP's AES-256-CBC with PKCS #7 padding, initialised with
// the key and a fresh IV for every value.
//
// Deciphering is the hot path (every flagged client read deciphers eleven
// fields), and re-initialising an EVP CBC context for each value's IV costs
// about ten times the AES work itself. So the AES block decryption comes from
// an EVP AES-256-ECB context keyed once per derived key (padding off), and the
// CBC chaining and the PKCS #7 check are done here:
//   P[0] = D(C[0]) xor IV,  P[i] = D(C[i]) xor C[i-1],
//   then the last byte n must be 1..16 and the last n bytes must all be n.
// That is exactly AES-256-CBC decryption with PKCS #7; the tests check it
// against EVP's own CBC.
struct ThreadState {
    // Key cache.
    bool keyValid = false;
    quint64 keyGeneration = 0;
    quint64 keyVersion = 0;  // bumped at every derivation (the ECB context follows it)
    QString keyPrefix;
    Key key{};

    // EVP.
    EVP_CIPHER* cbc = nullptr;
    EVP_CIPHER* ecb = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;  // ECB, keyed once per derived key
    EVP_CIPHER_CTX* encrypt = nullptr;  // CBC, initialised per value
    quint64 decryptKeyVersion = 0;      // keyVersion the ECB context holds; 0: none

    // Scratch.
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> plain;

    ThreadState() {
        cbc = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
        ecb = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
        decrypt = EVP_CIPHER_CTX_new();
        encrypt = EVP_CIPHER_CTX_new();
    }
    ~ThreadState() {
        wipeKey();
        EVP_CIPHER_CTX_free(decrypt);
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_free(cbc);
        EVP_CIPHER_free(ecb);
    }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    void wipeKey() {
        OPENSSL_cleanse(key.data(), key.size());
        keyValid = false;
        keyPrefix.clear();
        // Drop the key schedules held by the contexts too.
        if (decrypt) EVP_CIPHER_CTX_reset(decrypt);
        if (encrypt) EVP_CIPHER_CTX_reset(encrypt);
        decryptKeyVersion = 0;
    }

    void requireEvp() const {
        if (!cbc || !ecb || !decrypt || !encrypt) throw std::runtime_error("AES-256 no disponible");
    }
};

thread_local ThreadState t_state;

void deriveKey(const QString& prefix, qint64 id, Key& out) {
    QByteArray material = prefix.toUtf8();
    material += QByteArray::number(id);
    unsigned int len = 0;
    const bool ok = EVP_Digest(material.constData(), static_cast<size_t>(material.size()), out.data(), &len,
                               EVP_sha256(), nullptr) == 1;
    OPENSSL_cleanse(material.data(), static_cast<size_t>(material.size()));
    if (!ok || len != kKeySize) throw std::runtime_error("SHA-256 no disponible");
}

// The session key in `st`, derived when the cache doesn't hold it; false
// without a session.
bool haveSessionKey(ThreadState& st) {
    // The generation before the id: a key derived from an id set meanwhile
    // carries the older generation and is derived again at its next use.
    const quint64 generation = g_sessionGeneration.load(std::memory_order_acquire);
    const std::optional<qint64> id = g_sessionId.get();
    if (!id) return false;
    const QString& prefix = Settings::instance().encryptionKeyPrefix;
    // The cached prefix shares its text with the settings' one unless the
    // settings were replaced: compare the pointers first.
    if (st.keyValid && st.keyGeneration == generation &&
        (st.keyPrefix.constData() == prefix.constData() || st.keyPrefix == prefix))
        return true;
    st.wipeKey();
    deriveKey(prefix, *id, st.key);
    st.keyGeneration = generation;
    st.keyPrefix = prefix;
    st.keyValid = true;
    ++st.keyVersion;
    return true;
}

// ---------------------------------------------------------------------------
// Digit permutation

struct Permutation {
    char forward[10];
    char inverse[10];
};

std::optional<Permutation> digitPermutation() {
    const QString& p = Settings::instance().encryptionDigitPermutation;
    if (p.size() != 10) return std::nullopt;
    Permutation out{};
    bool seen[10] = {};
    for (int d = 0; d < 10; ++d) {
        const char16_t c = p[d].unicode();
        if (c < u'0' || c > u'9' || seen[c - u'0']) return std::nullopt;
        seen[c - u'0'] = true;
        out.forward[d] = static_cast<char>(c);
        out.inverse[c - u'0'] = static_cast<char>('0' + d);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Character helpers for text given as UTF-16 (QString) or as ASCII bytes

template <typename Char>
unsigned code(Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c);
}

// QString::trimmed's notion of a blank (QChar::isSpace); the byte variant is
// only used on ASCII text, where it is the same set.
template <typename Char>
bool isBlank(Char c) {
    return QChar::isSpace(static_cast<char32_t>(code(c)));
}

template <typename Char>
void trim(const Char*& b, const Char*& e) {
    while (b < e && isBlank(*b)) ++b;
    while (e > b && isBlank(e[-1])) --e;
}

template <typename Char>
bool isAsciiDigit(Char c) {
    return code(c) >= '0' && code(c) <= '9';
}

template <typename Char>
int hexValue(Char ch) {
    const unsigned c = code(ch);
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool isValidUtf8(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned c0 = s[i];
        if (c0 < 0x80) {
            ++i;
            continue;
        }
        auto in = [&](size_t k, unsigned lo, unsigned hi) { return i + k < n && s[i + k] >= lo && s[i + k] <= hi; };
        if (c0 >= 0xC2 && c0 <= 0xDF) {
            if (!in(1, 0x80, 0xBF)) return false;
            i += 2;
        } else if (c0 == 0xE0) {
            if (!in(1, 0xA0, 0xBF) || !in(2, 0x80, 0xBF)) return false;
            i += 3;
        } else if ((c0 >= 0xE1 && c0 <= 0xEC) || c0 == 0xEE || c0 == 0xEF) {
            if (!in(1, 0x80, 0xBF) || !in(2, 0x80, 0xBF)) return false;
            i += 3;
        } else if (c0 == 0xED) {
            if (!in(1, 0x80, 0x9F) || !in(2, 0x80, 0xBF)) return false;
            i += 3;
        } else if (c0 == 0xF0) {
            if (!in(1, 0x90, 0xBF) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF)) return false;
            i += 4;
        } else if (c0 >= 0xF1 && c0 <= 0xF3) {
            if (!in(1, 0x80, 0xBF) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF)) return false;
            i += 4;
        } else if (c0 == 0xF4) {
            if (!in(1, 0x80, 0x8F) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF)) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Base64 (standard alphabet, "=" padding, length a multiple of 4)

// Four lookup tables, one per position in a quantum, holding each
// character's 6 bits already shifted into place; an invalid character sets
// bit 24 so that a whole quantum is checked with one test.
struct Base64Tables {
    std::uint32_t d[4][256];
    constexpr Base64Tables() : d{} {
        constexpr std::uint32_t kBad = 1u << 24;
        for (auto& table : d)
            for (auto& v : table) v = kBad;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::uint32_t i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(alphabet[i]);
            d[0][c] = i << 18;
            d[1][c] = i << 12;
            d[2][c] = i << 6;
            d[3][c] = i;
        }
    }
};
constexpr Base64Tables kBase64;
constexpr std::uint32_t kBase64Bad = 1u << 24;

// Decodes Base64 text to `start`, which has room for n / 4 * 3 bytes; `len`
// is the decoded length. False when the text is not valid Base64.
template <typename Char>
bool decodeBase64To(const Char* s, size_t n, unsigned char* const start, size_t& len) {
    if (n % 4 != 0) return false;
    unsigned char* o = start;
    if (n == 0) {
        len = 0;
        return true;
    }
    // Every quantum but the last has no padding.
    const size_t full = n - 4;
    for (size_t i = 0; i < full; i += 4) {
        const unsigned c0 = code(s[i]), c1 = code(s[i + 1]), c2 = code(s[i + 2]), c3 = code(s[i + 3]);
        if ((c0 | c1 | c2 | c3) > 0xff) return false;
        const std::uint32_t v = kBase64.d[0][c0] | kBase64.d[1][c1] | kBase64.d[2][c2] | kBase64.d[3][c3];
        if (v & kBase64Bad) return false;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
        o += 3;
    }
    // The last quantum: "=" only in its last two places.
    const unsigned c0 = code(s[full]), c1 = code(s[full + 1]), c2 = code(s[full + 2]), c3 = code(s[full + 3]);
    if ((c0 | c1 | c2 | c3) > 0xff) return false;
    int pad = 0;
    std::uint32_t v = kBase64.d[0][c0] | kBase64.d[1][c1];
    if (c3 == '=') {
        pad = c2 == '=' ? 2 : 1;
        if (pad == 1) v |= kBase64.d[2][c2];
    } else {
        v |= kBase64.d[2][c2] | kBase64.d[3][c3];
    }
    if (v & kBase64Bad) return false;
    *o++ = static_cast<unsigned char>(v >> 16);
    if (pad < 2) *o++ = static_cast<unsigned char>(v >> 8);
    if (pad < 1) *o++ = static_cast<unsigned char>(v);
    len = static_cast<size_t>(o - start);
    return true;
}

// The same into `buf` (grown as needed, never shrunk).
template <typename Char>
bool decodeBase64(const Char* s, size_t n, std::vector<unsigned char>& buf, size_t& len) {
    if (n % 4 != 0) return false;
    if (buf.size() < n / 4 * 3) buf.resize(n / 4 * 3);
    return decodeBase64To(s, n, buf.data(), len);
}

// ---------------------------------------------------------------------------
// Deciphering

enum class DecryptStatus { Ok, NotBase64, TooShort, BadCiphertext };

// The ECB context keyed with the session key held in `st`; false when EVP
// refuses.
bool keyDecryptContext(ThreadState& st) {
    st.requireEvp();
    if (st.decryptKeyVersion == st.keyVersion) return true;
    st.decryptKeyVersion = 0;
    if (EVP_DecryptInit_ex2(st.decrypt, st.ecb, st.key.data(), nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(st.decrypt, 0) != 1)
        return false;
    st.decryptKeyVersion = st.keyVersion;
    return true;
}

// The last `pad` bytes of a deciphered value are its PKCS #7 padding.
bool pkcs7Padding(const unsigned char* plain, size_t size, size_t& pad) {
    pad = plain[size - 1];
    bool ok = pad >= 1 && pad <= kBlockSize;
    for (size_t i = size - (ok ? pad : 0); ok && i < size; ++i) ok = plain[i] == pad;
    return ok;
}

// Base64 (IV + ciphertext) under the session key held in `st`; the plain
// UTF-8 bytes are handed to `sink(data, size)` before they are wiped.
template <typename Char, typename Sink>
DecryptStatus decryptCombinedTo(ThreadState& st, const Char* text, size_t n, Sink&& sink) {
    size_t len = 0;
    if (!decodeBase64(text, n, st.bytes, len)) return DecryptStatus::NotBase64;
    if (len < kIvSize + 1) return DecryptStatus::TooShort;
    const size_t ctLen = len - kIvSize;
    if (ctLen % kBlockSize != 0 || ctLen > static_cast<size_t>(INT_MAX)) return DecryptStatus::BadCiphertext;
    const unsigned char* iv = st.bytes.data();
    const unsigned char* ct = st.bytes.data() + kIvSize;

    if (!keyDecryptContext(st)) return DecryptStatus::BadCiphertext;
    if (st.plain.size() < ctLen) st.plain.resize(ctLen);
    unsigned char* plain = st.plain.data();
    int outLen = 0;
    if (EVP_DecryptUpdate(st.decrypt, plain, &outLen, ct, static_cast<int>(ctLen)) != 1 ||
        static_cast<size_t>(outLen) != ctLen) {
        st.decryptKeyVersion = 0;  // re-key on the next value
        return DecryptStatus::BadCiphertext;
    }
    // CBC chaining.
    for (size_t i = 0; i < kBlockSize; ++i) plain[i] ^= iv[i];
    for (size_t i = kBlockSize; i < ctLen; ++i) plain[i] ^= ct[i - kBlockSize];
    size_t pad = 0;
    const bool ok = pkcs7Padding(plain, ctLen, pad);
    if (ok) sink(reinterpret_cast<const char*>(plain), ctLen - pad);
    OPENSSL_cleanse(plain, ctLen);
    return ok ? DecryptStatus::Ok : DecryptStatus::BadCiphertext;
}

// The same into `out`: UTF-8 with malformed sequences replaced (this step
// doesn't fail).
template <typename Char>
DecryptStatus decryptCombined(ThreadState& st, const Char* text, size_t n, QString& out) {
    return decryptCombinedTo(st, text, n, [&out](const char* data, size_t size) {
        out = QString::fromUtf8(data, static_cast<qsizetype>(size));
    });
}

// maybeDecryptClienteField on a non-empty text: true when deciphered, the
// plain UTF-8 bytes handed to `sink`.
template <typename Char, typename Sink>
bool tryDecryptTo(const Char* s, size_t n, Sink&& sink) {
    if (n == 0 || !g_sessionId) return false;
    try {
        ThreadState& st = t_state;
        if (!haveSessionKey(st)) return false;
        static constexpr char kMarker[] = "ZQENC1:";
        bool marked = n >= kMarkerLen;
        for (size_t i = 0; marked && i < kMarkerLen; ++i) marked = code(s[i]) == static_cast<unsigned>(kMarker[i]);
        if (marked) {
            s += kMarkerLen;
            n -= kMarkerLen;
        }
        return decryptCombinedTo(st, s, n, sink) == DecryptStatus::Ok;
    } catch (...) {
        // Reading never fails: the value stays as stored.
        return false;
    }
}

// tryDecryptTo for several values at once (the fields of one record): the
// session key is checked once, and the blocks of every value go through one
// AES call (ECB deciphers each block alone; the IV blocks are deciphered too
// and ignored). `sink(i, data, size)` for each value that is deciphered.
template <typename Sink>
void tryDecryptBatchTo(const std::string_view* stored, size_t count, Sink&& sink) {
    if (count == 0 || !g_sessionId) return;
    struct Span {
        size_t index;
        size_t offset;  // of the IV in st.bytes
        size_t size;    // IV + ciphertext
    };
    QVarLengthArray<Span, 16> spans;
    ThreadState* state = nullptr;
    size_t total = 0;
    try {
        ThreadState& st = t_state;
        if (!haveSessionKey(st)) return;
        state = &st;
        size_t room = 0;
        for (size_t i = 0; i < count; ++i) room += stored[i].size() / 4 * 3;
        if (room > static_cast<size_t>(INT_MAX)) return;
        if (st.bytes.size() < room) st.bytes.resize(room);
        for (size_t i = 0; i < count; ++i) {
            const char* s = stored[i].data();
            size_t n = stored[i].size();
            if (n == 0) continue;
            if (n >= kMarkerLen && std::memcmp(s, "ZQENC1:", kMarkerLen) == 0) {
                s += kMarkerLen;
                n -= kMarkerLen;
            }
            size_t len = 0;
            if (!decodeBase64To(s, n, st.bytes.data() + total, len)) continue;
            if (len < kIvSize + 1 || (len - kIvSize) % kBlockSize != 0) continue;
            spans.append(Span{i, total, len});
            total += len;
        }
        if (total == 0 || !keyDecryptContext(st)) return;
        if (st.plain.size() < total) st.plain.resize(total);
        int outLen = 0;
        if (EVP_DecryptUpdate(st.decrypt, st.plain.data(), &outLen, st.bytes.data(), static_cast<int>(total)) != 1 ||
            static_cast<size_t>(outLen) != total) {
            st.decryptKeyVersion = 0;  // re-key on the next value
            OPENSSL_cleanse(st.plain.data(), total);
            return;
        }
    } catch (...) {
        // Reading never fails: the values stay as stored.
        if (state && total != 0 && state->plain.size() >= total) OPENSSL_cleanse(state->plain.data(), total);
        return;
    }
    ThreadState& st = *state;
    struct Wipe {
        ThreadState& st;
        size_t total;
        ~Wipe() { OPENSSL_cleanse(st.plain.data(), total); }
    } wipe{st, total};
    for (const Span& span : spans) {
        // P[0] = D(C[0]) xor IV, P[i] = D(C[i]) xor C[i-1].
        unsigned char* plain = st.plain.data() + span.offset + kIvSize;
        const unsigned char* previous = st.bytes.data() + span.offset;
        const size_t ctLen = span.size - kIvSize;
        for (size_t k = 0; k < ctLen; ++k) plain[k] ^= previous[k];
        size_t pad = 0;
        if (pkcs7Padding(plain, ctLen, pad)) sink(span.index, reinterpret_cast<const char*>(plain), ctLen - pad);
    }
}

// The same, true with the plain text.
template <typename Char>
bool tryDecrypt(const Char* s, size_t n, QString& out) {
    return tryDecryptTo(
        s, n, [&out](const char* data, size_t size) { out = QString::fromUtf8(data, static_cast<qsizetype>(size)); });
}

// ---------------------------------------------------------------------------
// De-obfuscation

// deobfuscateEmailLocalKeepDomain on a non-empty text (UTF-16, or ASCII
// bytes): true with the plain address.
template <typename Char>
bool deobfuscateEmail(const Char* s, size_t n, QString& out) {
    const Char* b = s;
    const Char* e = s + n;
    trim(b, e);
    const Char* at = b;
    while (at < e && code(*at) != '@') ++at;
    if (at == e || at == b) return false;
    const Char* hex = b + 4;
    if (at - b < 4 || code(b[0]) != 'z' || code(b[1]) != 'q' || code(b[2]) != 'x' || code(b[3]) != '-') return false;
    const size_t hexLen = static_cast<size_t>(at - hex);
    if (hexLen == 0 || hexLen % 2 != 0) return false;
    QVarLengthArray<unsigned char, 128> bytes(static_cast<qsizetype>(hexLen / 2));
    for (size_t i = 0; i < hexLen / 2; ++i) {
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[static_cast<qsizetype>(i)] = static_cast<unsigned char>((hi << 4) | lo);
    }
    if (!g_sessionId) return false;
    try {
        ThreadState& st = t_state;
        if (!haveSessionKey(st)) return false;
        for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] ^= st.key[static_cast<size_t>(i) % kKeySize];
    } catch (...) {
        return false;
    }
    const bool valid = isValidUtf8(bytes.data(), static_cast<size_t>(bytes.size()));
    if (valid) {
        if constexpr (std::is_same_v<Char, char>) {
            // ASCII domain: one conversion for the whole address.
            QVarLengthArray<char, 192> all(bytes.size() + (e - at));
            std::memcpy(all.data(), bytes.data(), static_cast<size_t>(bytes.size()));
            std::memcpy(all.data() + bytes.size(), at, static_cast<size_t>(e - at));
            out = QString::fromUtf8(all.data(), all.size());
        } else {
            out = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            out.append(QStringView(at, e - at));
        }
    }
    OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    return valid;
}

// deobfuscateCelularDigits on a non-empty text: true with the plain digits.
template <typename Char>
bool deobfuscatePhone(const Char* s, size_t n, QString& out) {
    const Char* b = s;
    const Char* e = s + n;
    trim(b, e);
    if (e - b <= 2 || code(b[0]) != '9' || code(b[1]) != '9') return false;
    for (const Char* c = b; c < e; ++c)
        if (!isAsciiDigit(*c)) return false;
    const auto perm = digitPermutation();
    if (!perm) return false;
    out.resize(e - b - 2);
    QChar* o = out.data();
    for (const Char* c = b + 2; c < e; ++c) *o++ = QLatin1Char(perm->inverse[code(*c) - '0']);
    return true;
}

const char16_t* utf16(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

// ---------------------------------------------------------------------------
// Write side helpers

template <typename Map>
void encryptSensitiveFieldsImpl(Map& map) {
    if (!g_sessionId) throw ClienteEncryptionStateError(kNoSessionMessage);
    if (!map.is_object()) return;
    for (const char* key : {"nombres", "apellidos", "direccion", "barrio"}) {
        const auto it = map.find(key);
        if (it == map.end() || !it->is_string()) continue;
        const std::string& text = it->template get_ref<const std::string&>();
        if (text.empty()) continue;
        const QString enciphered = encryptClientePlaintext(QString::fromStdString(text));
        *it = enciphered.toStdString();
    }
}

template <typename Map>
void applyContactObfuscationImpl(Map& map) {
    if (!map.is_object()) return;
    if (const auto it = map.find("email"); it != map.end() && it->is_string()) {
        const std::string& text = it->template get_ref<const std::string&>();
        if (text.find('@') != std::string::npos)
            *it = obfuscateEmailLocalKeepDomain(QString::fromStdString(text)).toStdString();
    }
    if (const auto it = map.find("celular"); it != map.end() && it->is_string()) {
        const std::string& text = it->template get_ref<const std::string&>();
        if (!text.empty()) *it = obfuscateCelularDigits(QString::fromStdString(text)).toStdString();
    }
}

template <typename Map>
void applyFlagImpl(Map& map) {
    if (map.is_null()) map = Map::object();
    if (map.is_object()) map["isEncrypted"] = true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Session

const char* const ClienteDecryptionSession::kMarker = "ZQENC1:";

std::optional<qint64> ClienteDecryptionSession::sessionConsultoraId() { return g_sessionId.get(); }

void ClienteDecryptionSession::setSessionConsultoraId(std::optional<qint64> id) {
    g_sessionId.set(id);
    g_sessionGeneration.fetch_add(1, std::memory_order_acq_rel);
    t_state.wipeKey();
}

void ClienteDecryptionSession::clear() { setSessionConsultoraId(std::nullopt); }

std::array<unsigned char, 32> ClienteDecryptionSession::deriveKeyBytes() {
    ThreadState& st = t_state;
    if (!haveSessionKey(st)) throw ClienteEncryptionStateError(kNoSessionMessage);
    return st.key;
}

QString ClienteDecryptionSession::decryptAesCbcCombinedBase64(const QString& text) {
    ThreadState& st = t_state;
    if (!haveSessionKey(st)) throw ClienteEncryptionStateError(kNoSessionMessage);
    QString out;
    switch (decryptCombined(st, utf16(text), static_cast<size_t>(text.size()), out)) {
        case DecryptStatus::Ok:
            return out;
        case DecryptStatus::NotBase64:
            throw ClienteDecryptError("base64 inválido");
        case DecryptStatus::TooShort:
            throw ClienteDecryptError(kShortPayloadMessage);
        case DecryptStatus::BadCiphertext:
            break;
    }
    throw ClienteDecryptError("no se pudo descifrar");
}

// ---------------------------------------------------------------------------
// Read side

std::optional<QString> maybeDecryptClienteField(const std::optional<QString>& value) {
    if (!value) return value;
    QString plain;
    if (tryDecrypt(utf16(*value), static_cast<size_t>(value->size()), plain)) return plain;
    return value;
}

bool tryDecryptClienteFieldUtf8(std::string_view stored, QString& out) {
    return tryDecrypt(stored.data(), stored.size(), out);
}

void tryDecryptClienteFieldsBytes(const std::string_view* stored, size_t count, ClientePlainBytesBatchSink use,
                                  void* context) {
    tryDecryptBatchTo(stored, count, [use, context](size_t index, const char* data, size_t size) {
        use(context, index, std::string_view(data, size));
    });
}

QString deobfuscateEmailLocalKeepDomain(const std::optional<QString>& value) {
    if (!value) return QString();
    QString plain;
    if (!value->isEmpty() && deobfuscateEmail(utf16(*value), static_cast<size_t>(value->size()), plain)) return plain;
    return *value;
}

QString deobfuscateEmailLocalKeepDomainUtf8(std::string_view stored) {
    if (!isAscii(stored))
        return deobfuscateEmailLocalKeepDomain(QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())));
    QString plain;
    if (!stored.empty() && deobfuscateEmail(stored.data(), stored.size(), plain)) return plain;
    return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
}

QString deobfuscateCelularDigits(const std::optional<QString>& value) {
    if (!value) return QString();
    QString plain;
    if (!value->isEmpty() && deobfuscatePhone(utf16(*value), static_cast<size_t>(value->size()), plain)) return plain;
    return *value;
}

QString deobfuscateCelularDigitsUtf8(std::string_view stored) {
    if (!isAscii(stored))
        return deobfuscateCelularDigits(QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())));
    QString plain;
    if (!stored.empty() && deobfuscatePhone(stored.data(), stored.size(), plain)) return plain;
    return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
}

// ---------------------------------------------------------------------------
// Write side

QString encryptClientePlaintext(const QString& plain) {
    if (plain.isEmpty()) return plain;
    ThreadState& st = t_state;
    if (!haveSessionKey(st)) throw ClienteEncryptionStateError(kNoSessionMessage);
    st.requireEvp();

    const QByteArray utf8 = plain.toUtf8();
    std::vector<unsigned char> buf(kIvSize + static_cast<size_t>(utf8.size()) + kBlockSize);
    if (RAND_bytes(buf.data(), static_cast<int>(kIvSize)) != 1)
        throw std::runtime_error("no se pudo generar el vector de inicialización");
    int outLen = 0, finalLen = 0;
    if (EVP_EncryptInit_ex2(st.encrypt, st.cbc, st.key.data(), buf.data(), nullptr) != 1 ||
        EVP_EncryptUpdate(st.encrypt, buf.data() + kIvSize, &outLen,
                          reinterpret_cast<const unsigned char*>(utf8.constData()),
                          static_cast<int>(utf8.size())) != 1 ||
        EVP_EncryptFinal_ex(st.encrypt, buf.data() + kIvSize + outLen, &finalLen) != 1)
        throw std::runtime_error("no se pudo cifrar");
    const QByteArray combined(reinterpret_cast<const char*>(buf.data()),
                              static_cast<qsizetype>(kIvSize + static_cast<size_t>(outLen + finalLen)));
    return QString::fromLatin1(combined.toBase64());
}

void encryptClienteSensitiveRequestFields(nlohmann::ordered_json& requestMap) {
    encryptSensitiveFieldsImpl(requestMap);
}
void encryptClienteSensitiveRequestFields(nlohmann::json& requestMap) { encryptSensitiveFieldsImpl(requestMap); }

void applyContactObfuscationToRequestMap(nlohmann::ordered_json& requestMap) {
    applyContactObfuscationImpl(requestMap);
}
void applyContactObfuscationToRequestMap(nlohmann::json& requestMap) { applyContactObfuscationImpl(requestMap); }

void applyClienteIsEncryptedFlagIfConfigured(nlohmann::ordered_json& requestMap) { applyFlagImpl(requestMap); }
void applyClienteIsEncryptedFlagIfConfigured(nlohmann::json& requestMap) { applyFlagImpl(requestMap); }

QString obfuscateEmailLocalKeepDomain(const QString& email) {
    const QString trimmed = email.trimmed();
    const qsizetype at = trimmed.indexOf(u'@');
    if (at <= 0 || at == trimmed.size() - 1) return email;
    ThreadState& st = t_state;
    if (!haveSessionKey(st)) throw ClienteEncryptionStateError(kNoSessionEmailMessage);
    QByteArray local = trimmed.left(at).toUtf8();
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(4 + local.size() * 2 + (trimmed.size() - at));
    out += u"zqx-";
    for (qsizetype i = 0; i < local.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(local[i]) ^ st.key[static_cast<size_t>(i) % kKeySize];
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0xf]);
    }
    OPENSSL_cleanse(local.data(), static_cast<size_t>(local.size()));
    out += QStringView(trimmed).mid(at);
    return out;
}

QString obfuscateCelularDigits(const QString& phone) {
    QString digits;
    for (QChar c : phone)
        if (isAsciiDigit(c.unicode())) digits += c;
    if (digits.isEmpty()) return phone;
    const auto perm = digitPermutation();
    if (!perm) throw std::logic_error("permutación de dígitos inválida en la configuración");
    QString out;
    out.reserve(digits.size() + 2);
    out += u"99";
    for (QChar c : digits) out += QLatin1Char(perm->forward[c.unicode() - u'0']);
    return out;
}
