#include "crypto/cache_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace cache_cipher {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
const QString kPrefix = QStringLiteral("vc1:");

using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw std::runtime_error("sin fuente de azar segura");
    return out;
}

}  // namespace

QString nuevaClave() { return QString::fromLatin1(randomBytes(kKeyBytes).toBase64()); }

std::optional<QByteArray> claveDe(const QString& stored) {
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeyBytes) return std::nullopt;
    return decoded.decoded;
}

bool esCifrado(const QString& stored) { return stored.startsWith(kPrefix); }

QString cifrar(const QByteArray& clave, const QByteArray& plano) {
    if (clave.size() != kKeyBytes) throw std::invalid_argument("clave de caché inválida");
    const QByteArray nonce = randomBytes(kNonceBytes);
    CtxPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out = nonce;
    out.resize(kNonceBytes + plano.size() + kTagBytes);
    auto* cipher = reinterpret_cast<unsigned char*>(out.data()) + kNonceBytes;
    int len = 0;
    int total = 0;
    const bool ok =
        ctx &&
        EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), reinterpret_cast<const unsigned char*>(clave.constData()),
                            reinterpret_cast<const unsigned char*>(nonce.constData()), nullptr) == 1 &&
        EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(plano.constData()),
                          int(plano.size())) == 1 &&
        (total = len, EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) == 1) &&
        (total += len, EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher + total) == 1);
    if (!ok || total != plano.size()) throw std::runtime_error("no se pudo cifrar la caché");
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QByteArray> descifrar(const QByteArray& clave, const QString& cifrado) {
    if (clave.size() != kKeyBytes || !esCifrado(cifrado)) return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(cifrado.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes) return std::nullopt;
    const QByteArray& data = decoded.decoded;
    const qsizetype cipherBytes = data.size() - kNonceBytes - kTagBytes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    QByteArray plano(cipherBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plano.data());
    CtxPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    QByteArray tag = data.right(kTagBytes);
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), reinterpret_cast<const unsigned char*>(clave.constData()),
                            bytes, nullptr) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out, &len, bytes + kNonceBytes, int(cipherBytes)) == 1 &&
        (total = len, EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1) &&
        EVP_DecryptFinal_ex(ctx.get(), out + total, &len) == 1;
    if (!ok) return std::nullopt;
    plano.resize(total + len);
    return plano;
}

}  // namespace cache_cipher
