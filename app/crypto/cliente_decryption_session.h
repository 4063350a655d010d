#pragma once

// Client-field encryption.
//
// The backend keeps a client's personal texts enciphered (AES-256-CBC, PKCS #7,
// random 16-byte IV, Base64 of IV + ciphertext) and her e-mail and phone
// obfuscated, under a key derived from the signed-in consultant's id:
// SHA-256(UTF-8(key prefix) + decimal id). The key prefix and the digit
// permutation come from Settings (key material: never logged); the derived
// key is never written anywhere.
//
// Read side never fails: whatever can't be deciphered stays as stored.
// Write side refuses to run without a session (ClienteEncryptionStateError).
//
// The session is set on the window's thread and read on any thread (a page
// of receipts is read on a worker); the derived key is cached per thread. A
// value read while the session changes is deciphered under one of the two:
// a sign-out or sign-in drops what was being read for the other.

#include <QString>

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

// The write side's "state error": no consultant is signed in. what() is the
// exact Spanish message (UTF-8).
class ClienteEncryptionStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A stored value that can't be deciphered (thrown by
// decryptAesCbcCombinedBase64 only; the read-side operations catch it).
class ClienteDecryptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ClienteDecryptionSession {
public:
    // The process-wide session value: the signed-in consultant's id, or empty.
    static std::optional<qint64> sessionConsultoraId();
    // Set by AuthService.syncClienteDecryptionSession; empty
    // clears it. Drops any cached key.
    static void setSessionConsultoraId(std::optional<qint64> id);
    // Sign-out.
    static void clear();

    // Base64 (IV + ciphertext) -> plain text under the session key. Throws
    // ClienteDecryptError: not Base64, "payload demasiado corto" (fewer than
    // 17 bytes), wrong ciphertext length or padding; without a session,
    // ClienteEncryptionStateError.
    static QString decryptAesCbcCombinedBase64(const QString& text);

    // The 32 key bytes for the current session (a session must be present:
    // otherwise ClienteEncryptionStateError). Callers must not keep or log
    // them. (`_deriveKeyBytes`.)
    static std::array<unsigned char, 32> deriveKeyBytes();

    static const char* const kMarker;  // "ZQENC1:"
};

// --- Read side (used by the client reader) ---------------------------------

// The deciphered text, or the argument unchanged (empty value, no session,
// or anything that fails). A leading "ZQENC1:" is removed before decoding.
std::optional<QString> maybeDecryptClienteField(const std::optional<QString>& value);

// maybeDecryptClienteField for a stored value given as UTF-8 bytes (the batch
// readers use it straight on the JSON text): true with the deciphered text in
// `out`, or false when the value stays as stored.
bool tryDecryptClienteFieldUtf8(std::string_view stored, QString& out);

// maybeDecryptClienteField for several stored values at once, given as
// UTF-8 bytes (the fields of one record, read straight from the JSON text):
// `use(context, i, bytes)` for every value i that is deciphered, with its
// plain UTF-8 bytes (valid during the call only: they are wiped afterwards);
// the others stay as stored. One session check and one AES call for all.
using ClientePlainBytesBatchSink = void (*)(void* context, size_t index, std::string_view plain);
void tryDecryptClienteFieldsBytes(const std::string_view* stored, size_t count, ClientePlainBytesBatchSink use,
                                  void* context);

// "zqx-<hex>@domain" -> plain address; the argument unchanged otherwise or
// without a session; no value gives an empty text.
QString deobfuscateEmailLocalKeepDomain(const std::optional<QString>& value);

// "99" + permuted digits -> plain digits; the argument unchanged otherwise;
// no value gives an empty text. Needs no session.
QString deobfuscateCelularDigits(const std::optional<QString>& value);

// The two above for a stored value given as UTF-8 bytes (the batch readers
// use them straight on the JSON text): the same result as on
// QString::fromUtf8(stored).
QString deobfuscateEmailLocalKeepDomainUtf8(std::string_view stored);
QString deobfuscateCelularDigitsUtf8(std::string_view stored);

// --- Write side (used by the client service) -------------------------------

// Enciphers "nombres", "apellidos", "direccion" and "barrio" in place (only
// non-empty texts). Throws ClienteEncryptionStateError without a session,
// before looking at any field.
void encryptClienteSensitiveRequestFields(nlohmann::ordered_json& requestMap);
void encryptClienteSensitiveRequestFields(nlohmann::json& requestMap);

// Base64 of a fresh random IV + AES-256-CBC ciphertext; an empty text is
// returned unchanged; ClienteEncryptionStateError without a session.
QString encryptClientePlaintext(const QString& plain);

// Obfuscates "email" (a text with an at sign) and "celular" (a non-empty
// text) in place.
void applyContactObfuscationToRequestMap(nlohmann::ordered_json& requestMap);
void applyContactObfuscationToRequestMap(nlohmann::json& requestMap);

// "zqx-" + hex(local XOR key) + "@domain". An address without an at sign, or
// with it first or last, is returned unchanged (no session needed); otherwise
// ClienteEncryptionStateError without a session.
QString obfuscateEmailLocalKeepDomain(const QString& email);

// "99" + each digit's image under the permutation; non-digits dropped; a
// text without digits is returned unchanged. Needs no session.
QString obfuscateCelularDigits(const QString& phone);

// Sets "isEncrypted" to true, always.
void applyClienteIsEncryptedFlagIfConfigured(nlohmann::ordered_json& requestMap);
void applyClienteIsEncryptedFlagIfConfigured(nlohmann::json& requestMap);
