/*
 * Turns cache contents into a prefixed text and back. Writing compresses, enciphers with
 * AES-256-GCM and encodes to Base64 block by block into a buffer sized beforehand; reading undoes
 * these steps and decompresses only after the tag has matched. The QString functions are thin
 * wrappers over the byte versions. Failures while writing throw, whereas a value that cannot be
 * read gives an empty optional, which differs from an empty but valid content.
 */
#include "crypto/cache_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zstd.h>

#include <QByteArrayView>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace cache_cipher {

namespace {

constexpr int kKeyBytes = 32;
// Twelve bytes is the nonce length EVP assumes for GCM, so no call sets it; another size here
// would need one.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Compressed before enciphering; "vc1:" values, written before, were not.
const QString kPrefix = QStringLiteral("vc2:");
constexpr QByteArrayView kPrefixBytes("vc2:");
const QString kPrefixSinComprimir = QStringLiteral("vc1:");
constexpr QByteArrayView kPrefixSinComprimirBytes("vc1:");
// descifrarTexto cuts off the length of the newer prefix whichever of the two it found, which
// holds only while both are equally long.
static_assert(kPrefixBytes.size() == kPrefixSinComprimirBytes.size());
// Zstandard's fastest levels: this one writes her months about eight times
// smaller at several hundred megabytes a second.
constexpr int kNivelCompresion = 1;
// No cache comes near it; a frame that says it holds more is not read.
constexpr qsizetype kMayorPlano = qsizetype(1) << 30;
// Bytes enciphered or deciphered per call: a multiple of 3, so each
// block's Base64 has no padding.
constexpr int kBloque = 3 * 4 * 1024;

const unsigned char* bytesDe(const char* p) { return reinterpret_cast<const unsigned char*>(p); }
unsigned char* bytesEn(char* p) { return reinterpret_cast<unsigned char*>(p); }

// Base64 written straight into a buffer of the final size, three bytes
// at a time as they come.
class Base64Escritor {
public:
    explicit Base64Escritor(unsigned char* destino) : m_destino(destino) {}

    // Collects input until a full block is waiting, because pieces arrive in lengths that are no
    // multiple of 3: after the 12 nonce bytes and 100 of ciphertext, 112 wait. Encoding each piece
    // alone would put "=" in the middle of the text.
    void agregar(const unsigned char* datos, int n) {
        while (n > 0) {
            const int toma = std::min(n, int(sizeof m_espera) - m_enEspera);
            std::memcpy(m_espera + m_enEspera, datos, size_t(toma));
            m_enEspera += toma;
            datos += toma;
            n -= toma;
            if (m_enEspera == int(sizeof m_espera)) vaciar();
        }
    }
    // Must follow the last agregar(), or up to one block stays unwritten. Only this final block
    // may carry padding.
    void terminar() { vaciar(); }

private:
    void vaciar() {
        if (m_enEspera == 0) return;
        // EVP_EncodeBlock also writes a NUL after its characters, which its return value leaves
        // out. The next block overwrites it, and the last one lands on the terminator QByteArray
        // keeps past its end.
        m_destino += EVP_EncodeBlock(m_destino, m_espera, m_enEspera);
        m_enEspera = 0;
    }

    unsigned char* m_destino;
    unsigned char m_espera[kBloque];
    int m_enEspera = 0;
};

using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    // Throws instead of going on with the zero-filled buffer, which would make a predictable key
    // or a repeated nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw std::runtime_error("sin fuente de azar segura");
    return out;
}

}  // namespace

QString nuevaClave() { return QString::fromLatin1(randomBytes(kKeyBytes).toBase64()); }

std::optional<QByteArray> claveDe(const QString& stored) {
    // Strict decoding: a foreign character makes the key invalid instead of being skipped.
    // Characters outside Latin-1 become "?" and so fail as well.
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeyBytes) return std::nullopt;
    return decoded.decoded;
}

bool esCifrado(const QString& stored) { return stored.startsWith(kPrefix) || stored.startsWith(kPrefixSinComprimir); }
bool esCifrado(QByteArrayView stored) {
    return stored.startsWith(kPrefixBytes) || stored.startsWith(kPrefixSinComprimirBytes);
}

QString cifrar(const QByteArray& clave, const QByteArray& plano) {
    return QString::fromLatin1(cifrarTexto(clave, plano));
}

QByteArray cifrarTexto(const QByteArray& clave, QByteArrayView texto) {
    if (clave.size() != kKeyBytes) throw std::invalid_argument("clave de caché inválida");
    // The same limit descomprimir applies, so nothing is written that would be refused when read
    // back.
    if (texto.size() > kMayorPlano) throw std::runtime_error("caché demasiado grande");
    // compressBound gives the worst case, slightly more than the input, so data that does not
    // compress still fits.
    QByteArray comprimido(qsizetype(ZSTD_compressBound(size_t(texto.size()))), Qt::Uninitialized);
    const size_t tamano = ZSTD_compress(comprimido.data(), size_t(comprimido.size()), texto.data(),
                                        size_t(texto.size()), kNivelCompresion);
    if (ZSTD_isError(tamano)) throw std::runtime_error("no se pudo comprimir la caché");
    const QByteArrayView plano(comprimido.constData(), qsizetype(tamano));
    // A fresh nonce for each value: GCM loses its protection when one is repeated under the same
    // key. It is not secret and travels in front of the ciphertext.
    const QByteArray nonce = randomBytes(kNonceBytes);
    CtxPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), bytesDe(clave.constData()),
                                    bytesDe(nonce.constData()), nullptr) != 1)
        throw std::runtime_error("no se pudo cifrar la caché");
    const qsizetype binario = kNonceBytes + plano.size() + kTagBytes;
    // Base64 takes 4 characters for each 3 bytes, rounded up. For 100 compressed bytes, binario is
    // 12 + 100 + 16 = 128, giving 4 * 43 = 172 characters and 176 with the prefix.
    QByteArray out(kPrefixBytes.size() + 4 * ((binario + 2) / 3), Qt::Uninitialized);
    std::memcpy(out.data(), kPrefixBytes.data(), size_t(kPrefixBytes.size()));
    Base64Escritor b64(bytesEn(out.data()) + kPrefixBytes.size());
    b64.agregar(bytesDe(nonce.constData()), kNonceBytes);
    // GCM gives as many bytes as it takes: enciphered a block at a time
    // straight into the Base64 writer.
    unsigned char bloque[kBloque + 16];
    for (qsizetype hecho = 0; hecho < plano.size(); hecho += kBloque) {
        const int n = int(std::min<qsizetype>(kBloque, plano.size() - hecho));
        int len = 0;
        if (EVP_EncryptUpdate(ctx.get(), bloque, &len, bytesDe(plano.data()) + hecho, n) != 1)
            throw std::runtime_error("no se pudo cifrar la caché");
        b64.agregar(bloque, len);
    }
    int len = 0;
    unsigned char tag[kTagBytes];
    // The tag exists only once the final call has run, so these two cannot change places.
    if (EVP_EncryptFinal_ex(ctx.get(), bloque, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        throw std::runtime_error("no se pudo cifrar la caché");
    b64.agregar(bloque, len);
    b64.agregar(tag, kTagBytes);
    b64.terminar();
    return out;
}

std::optional<QByteArray> descifrar(const QByteArray& clave, const QString& cifrado) {
    if (!esCifrado(cifrado)) return std::nullopt;
    return descifrarTexto(clave, cifrado.toLatin1());
}

namespace {

// The bytes a frame written by `cifrarTexto` holds; none when they are not
// one whole frame of a size a value may have.
std::optional<QByteArray> descomprimir(QByteArrayView comprimido) {
    // cifrarTexto compresses in a single call, which records the plain size in the frame. It is
    // checked before the buffer is allocated, so a huge figure costs no memory.
    const unsigned long long tamano = ZSTD_getFrameContentSize(comprimido.data(), size_t(comprimido.size()));
    if (tamano == ZSTD_CONTENTSIZE_UNKNOWN || tamano == ZSTD_CONTENTSIZE_ERROR ||
        tamano > static_cast<unsigned long long>(kMayorPlano))
        return std::nullopt;
    QByteArray plano(qsizetype(tamano), Qt::Uninitialized);
    const size_t hecho =
        ZSTD_decompress(plano.data(), size_t(plano.size()), comprimido.data(), size_t(comprimido.size()));
    if (ZSTD_isError(hecho) || hecho != tamano) return std::nullopt;
    return plano;
}

}  // namespace

std::optional<QByteArray> descifrarTexto(const QByteArray& clave, QByteArrayView cifrado) {
    if (clave.size() != kKeyBytes || !esCifrado(cifrado)) return std::nullopt;
    const bool comprimido = cifrado.startsWith(kPrefixBytes);
    // Decoded a block at a time into the one buffer the plain text ends in.
    const QByteArrayView b64 = cifrado.sliced(kPrefixBytes.size());
    // The minimum is 40 characters, which decode to 30 bytes, or 28 after two "=": exactly nonce
    // and tag. cipherBytes below therefore cannot be negative.
    if (b64.size() % 4 != 0 || b64.size() < 4 * ((kNonceBytes + kTagBytes + 2) / 3)) return std::nullopt;
    const qsizetype relleno = b64.endsWith("==") ? 2 : b64.endsWith('=') ? 1 : 0;
    QByteArray data(b64.size() / 4 * 3, Qt::Uninitialized);
    constexpr qsizetype kTrozo = 4 * 4096;
    // Each full step turns 16384 characters into 12288 bytes, so the output offset is three
    // quarters of the input offset. That needs kTrozo to stay a multiple of 4.
    for (qsizetype hecho = 0; hecho < b64.size(); hecho += kTrozo) {
        const int n = int(std::min(kTrozo, b64.size() - hecho));
        if (EVP_DecodeBlock(bytesEn(data.data()) + hecho / 4 * 3, bytesDe(b64.data()) + hecho, n) != n / 4 * 3)
            return std::nullopt;
    }
    // EVP_DecodeBlock counts padding as zero bytes. They must go before the tag is located, since
    // the tag is taken from the end.
    data.truncate(data.size() - relleno);
    const qsizetype cipherBytes = data.size() - kNonceBytes - kTagBytes;
    // `total` and the lengths EVP reports are int.
    if (cipherBytes > std::numeric_limits<int>::max()) return std::nullopt;
    unsigned char tag[kTagBytes];
    std::memcpy(tag, data.constData() + kNonceBytes + cipherBytes, kTagBytes);
    unsigned char nonce[kNonceBytes];
    std::memcpy(nonce, data.constData(), kNonceBytes);
    CtxPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    // Deciphered in place; the nonce in front is then dropped.
    unsigned char* texto = bytesEn(data.data()) + kNonceBytes;
    bool ok = ctx && EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), bytesDe(clave.constData()), nonce, nullptr) == 1;
    for (qsizetype hecho = 0; ok && hecho < cipherBytes; hecho += kBloque) {
        const int n = int(std::min<qsizetype>(kBloque, cipherBytes - hecho));
        // The output lies exactly over the input, which works because GCM yields one byte for each
        // byte taken.
        ok = EVP_DecryptUpdate(ctx.get(), texto + hecho, &len, texto + hecho, n) == 1 && len == n;
        total += len;
    }
    // The tag has to be set before the final call, which compares it. Until that succeeds the
    // deciphered bytes are unproven, so a failure returns none of them.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), texto + total, &len) == 1;
    if (!ok) return std::nullopt;
    if (comprimido) return descomprimir(QByteArrayView(data.constData() + kNonceBytes, total + len));
    // For "vc1:" values the plain text already lies in `data`: the tag is cut from the end and the
    // nonce from the front.
    data.truncate(kNonceBytes + total + len);
    data.remove(0, kNonceBytes);
    return data;
}

}  // namespace cache_cipher
