// Client-field encryption, and its use by the client reader, including the
// monthly-sales cache read.

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <openssl/evp.h>

#include "config/settings.h"
#include "record_table.h"
#include "models/cliente.h"
#include "crypto/cliente_decryption_session.h"

using models::Json;

namespace {

// The tests compare these texts with what() byte by byte, so a change of wording or accent has to
// be made on both sides. The e-mail path has a message of its own, which tells a caller which
// operation lacked the session.
const char kNoSession[] = "Sesión de cifrado no disponible. Vuelva a iniciar sesión.";
const char kNoSessionEmail[] = "Sesión de cifrado no disponible para ofuscar email.";

// The key as defined for stored data, computed independently of the code under test.
QByteArray expectedKey(qint64 id) {
    // For consultant 42 the hash covers the prefix followed by the two characters "42". SHA-256
    // gives 32 bytes, exactly the key length of AES-256. The prefix is read from Settings at each
    // call, so a test that swaps the settings also changes what this returns.
    return QCryptographicHash::hash(Settings::instance().encryptionKeyPrefix.toUtf8() + QByteArray::number(id),
                                    QCryptographicHash::Sha256);
}

// AES-256-CBC/PKCS#7 with a fixed IV, Base64(IV + ciphertext): a known vector.
QString encipherWithIv(const QString& plain, qint64 id, const QByteArray& iv) {
    // iv must hold 16 bytes, the block size, because EVP reads that many through the raw pointer.
    // Unlike encryptClientePlaintext, which picks a fresh IV, this gives the same stored text for
    // the same arguments, so a test can rely on one exact value.
    const QByteArray key = expectedKey(id);
    const QByteArray in = plain.toUtf8();
    // PKCS #7 adds between 1 and 16 bytes, so 32 spare bytes are enough for any input length.
    QByteArray out(in.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    // Update writes the complete blocks and reports them in n1; Final adds the padded last block
    // behind them, so it must start at n1. "Bogotá" is 7 bytes in UTF-8: Update gives 0 bytes,
    // Final gives 16.
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(in.constData()), static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    // The buffer is larger than the result, and leftover zero bytes would be read as further
    // ciphertext, so it is cut to the bytes actually written.
    out.truncate(n1 + n2);
    return QString::fromLatin1((iv + out).toBase64());
}

// Raw AES-256-CBC of whole blocks, no padding added: to build values whose
// PKCS #7 padding is wrong on purpose.
QString encipherRawBlocks(const QByteArray& blocks, qint64 id, const QByteArray& iv) {
    // The size of blocks must be a multiple of 16. With padding switched off, Final has nothing to
    // add and fails if a partial block is left over.
    const QByteArray key = expectedKey(id);
    QByteArray out(blocks.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    // Padding is switched off after the context has been initialised and before any data goes in.
    // Otherwise EVP would append a correct padding block and the wrong one under test would be
    // taken for text.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(blocks.constData()), static_cast<int>(blocks.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n1 + n2);
    return QString::fromLatin1((iv + out).toBase64());
}

QByteArray fixedIv() {
    QByteArray iv(16, '\0');
    // The bytes run 3, 20, 37 and so on. The last is 15 * 17 + 3 = 258, which the cast wraps to 2.
    // The 16 values differ from each other, so a mix-up in the byte order of the IV would show.
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<char>(i * 17 + 3);
    return iv;
}

// Settings and the session are shared by the whole process, and many tests below change them.
// SetUp puts back the default settings and signs in consultant 42, which is why the helpers are
// called with the id 42. TearDown undoes both, so nothing reaches tests outside this fixture.
class ClienteEncryption : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::setInstance(Settings::defaults());
        ClienteDecryptionSession::setSessionConsultoraId(42);
    }
    void TearDown() override {
        ClienteDecryptionSession::clear();
        Settings::setInstance(Settings::defaults());
    }
};

TEST_F(ClienteEncryption, SessionValue) {
    EXPECT_EQ(ClienteDecryptionSession::sessionConsultoraId(), 42);
    ClienteDecryptionSession::clear();
    EXPECT_EQ(ClienteDecryptionSession::sessionConsultoraId(), std::nullopt);
    // Without a session there is no id to derive from, so the call throws instead of returning a
    // key for some default id.
    EXPECT_THROW(ClienteDecryptionSession::deriveKeyBytes(), ClienteEncryptionStateError);
}

TEST_F(ClienteEncryption, KeyIsSha256OfPrefixAndDecimalId) {
    const auto key = ClienteDecryptionSession::deriveKeyBytes();
    // The length 32 is passed explicitly because a key is binary and may contain a zero byte,
    // which would end a C string early.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.data()), 32), expectedKey(42));
    // A second, longer id shows that the key follows the session and that the id enters the hash
    // as plain decimal digits, without separators.
    ClienteDecryptionSession::setSessionConsultoraId(1234567);
    const auto other = ClienteDecryptionSession::deriveKeyBytes();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(other.data()), 32), expectedKey(1234567));
}

TEST_F(ClienteEncryption, RoundTripWithAndWithoutMarker) {
    // The samples cover a short text, accented letters that take two bytes each, a text of exactly
    // 16 bytes, which needs a whole extra block of padding, and one longer than a block.
    for (const QString& plain :
         {QStringLiteral("Ana"), QStringLiteral("María José Ñúñez"), QStringLiteral("exactly16bytes!!"),
          QStringLiteral("Calle 45 # 12-30, apto 501 torre B")}) {
        SCOPED_TRACE(plain.toStdString());
        const QString enc = encryptClientePlaintext(plain);
        EXPECT_NE(enc, plain);
        EXPECT_EQ(maybeDecryptClienteField(enc), plain);
        // The marker is optional on reading. maybeDecryptClienteField accepts the value with or
        // without it, while the strict function on the next line is given the bare Base64.
        EXPECT_EQ(maybeDecryptClienteField(QStringLiteral("ZQENC1:") + enc), plain);
        EXPECT_EQ(ClienteDecryptionSession::decryptAesCbcCombinedBase64(enc), plain);
        // A fresh IV each time.
        EXPECT_NE(encryptClientePlaintext(plain), enc);
    }
}

TEST_F(ClienteEncryption, KnownVectorDecipheredAndOtherKeyLeavesItAsStored) {
    // The fixed IV makes the wrong-key check below repeatable. With a random IV, roughly one value
    // in 256 would end in valid padding by chance under the other key and come back as garbage
    // text instead of as stored.
    const QString stored = encipherWithIv(QStringLiteral("Bogotá"), 42, fixedIv());
    EXPECT_EQ(maybeDecryptClienteField(stored), QStringLiteral("Bogotá"));
    ClienteDecryptionSession::setSessionConsultoraId(43);
    EXPECT_EQ(maybeDecryptClienteField(stored), stored);
    // When deciphering fails, the marker must come back too; a stripped value would no longer be
    // the stored one.
    EXPECT_EQ(maybeDecryptClienteField(QStringLiteral("ZQENC1:") + stored), QStringLiteral("ZQENC1:") + stored);
    // Back to the right consultant: the cached key follows the session.
    ClienteDecryptionSession::setSessionConsultoraId(42);
    EXPECT_EQ(maybeDecryptClienteField(stored), QStringLiteral("Bogotá"));
}

// Deciphering follows EVP's AES-256-CBC with PKCS #7 for every length: no
// padding block, partial blocks, several blocks, multi-byte text.
TEST_F(ClienteEncryption, DeciphersEvpCbcValuesOfEveryLength) {
    // The pieces take 1, 2, 4, 1, 2, 1 and 1 bytes in UTF-8, so len below counts pieces and not
    // bytes.
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral("é"), QStringLiteral("😀"), QStringLiteral("Z"),
                              QStringLiteral("ñ"), QStringLiteral("0"), QStringLiteral(" ")};
    for (int len = 0; len <= 70; ++len) {
        QString plain;
        // The index comes to len % 7, so a string repeats one piece. For len 16 that is piece 2,
        // the emoji, and the text is 64 bytes: four full blocks plus a block of padding. For len 0
        // the plain text is empty and the ciphertext is the padding block alone.
        for (int i = 0; i < len; ++i) plain += pieces[(i * 7 + len) % 7];
        QByteArray iv = fixedIv();
        // Varying the IV with the length keeps the values different yet repeatable.
        iv[0] = static_cast<char>(len);
        const QString stored = encipherWithIv(plain, 42, iv);
        SCOPED_TRACE(len);
        EXPECT_EQ(maybeDecryptClienteField(stored), plain);
        EXPECT_EQ(ClienteDecryptionSession::decryptAesCbcCombinedBase64(stored), plain);
        QString viaBytes;
        // This variant takes UTF-8 bytes and reports success in its return value, with the text in
        // the second argument. The check is fatal because viaBytes holds a result just when the
        // call succeeded.
        ASSERT_TRUE(tryDecryptClienteFieldUtf8(stored.toStdString(), viaBytes));
        EXPECT_EQ(viaBytes, plain);
    }
}

TEST_F(ClienteEncryption, WrongPaddingStaysAsStored) {
    const QByteArray iv = fixedIv();
    // Twelve letters and four bytes of value 4 are correct padding. Checking this value and the
    // next first proves that encipherRawBlocks builds readable values, so the failures below come
    // from the padding and not from the helper.
    const QByteArray good = QByteArray(12, 'a') + QByteArray(4, '\x04');
    ASSERT_EQ(maybeDecryptClienteField(encipherRawBlocks(good, 42, iv)), QStringLiteral("aaaaaaaaaaaa"));
    // A text that fills its block is followed by a whole block of 16 bytes with the value 16,
    // which must be removed completely.
    const QByteArray full = QByteArray(16, 'a') + QByteArray(16, '\x10');
    ASSERT_EQ(maybeDecryptClienteField(encipherRawBlocks(full, 42, iv)), QString(16, u'a'));
    // The last byte states how many bytes to drop, and that many bytes must all carry the same
    // value. In the third row it says 3, but the bytes are 2, 3, 3. The fourth row has two blocks,
    // so the check must look at the end of the text and not at the first block.
    const QByteArray bad[] = {
        QByteArray(15, 'a') + QByteArray(1, '\x00'),                        // zero
        QByteArray(15, 'a') + QByteArray(1, '\x11'),                        // above 16
        QByteArray(13, 'a') + QByteArray("\x02\x03\x03"),                   // inconsistent
        QByteArray(16, 'a') + QByteArray(15, 'a') + QByteArray(1, '\x02'),  // last two bytes differ
    };
    for (const QByteArray& blocks : bad) {
        const QString stored = encipherRawBlocks(blocks, 42, iv);
        EXPECT_EQ(maybeDecryptClienteField(stored), stored);
        EXPECT_EQ(maybeDecryptClienteField(QStringLiteral("ZQENC1:") + stored), QStringLiteral("ZQENC1:") + stored);
        // The strict function reports what the lenient one hides: the same value throws here and
        // is returned unchanged above.
        EXPECT_THROW(ClienteDecryptionSession::decryptAesCbcCombinedBase64(stored), ClienteDecryptError);
    }
    // A good value still deciphers after failures (the reused AES context is sound).
    EXPECT_EQ(maybeDecryptClienteField(encipherRawBlocks(good, 42, iv)), QStringLiteral("aaaaaaaaaaaa"));
}

TEST_F(ClienteEncryption, ChangedKeyPrefixIsNotServedFromTheCache) {
    // The session stays at 42 throughout, so just the prefix changes. A key cached by consultant
    // id alone would still decipher the value after the settings are replaced, and the second
    // check would fail.
    const QString stored = encipherWithIv(QStringLiteral("Bogotá"), 42, fixedIv());
    EXPECT_EQ(maybeDecryptClienteField(stored), QStringLiteral("Bogotá"));
    Settings other = Settings::defaults();
    other.encryptionKeyPrefix = QStringLiteral("AnotherPrefixOf22Chars");
    Settings::setInstance(other);
    EXPECT_EQ(maybeDecryptClienteField(stored), stored);
    Settings::setInstance(Settings::defaults());
    EXPECT_EQ(maybeDecryptClienteField(stored), QStringLiteral("Bogotá"));
}

TEST_F(ClienteEncryption, FiveAsciiLettersGive44Base64Characters) {
    // Five bytes are padded to one block of 16, and with the IV that makes 32 bytes. Base64 turns
    // them into 11 groups of 4 characters, 44 in all, and the last group holds two bytes, hence
    // one "=".
    const QString enc = encryptClientePlaintext(QStringLiteral("Laura"));
    EXPECT_EQ(enc.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(enc.toLatin1()).size(), 32);
    EXPECT_TRUE(enc.endsWith(u'='));
}

TEST_F(ClienteEncryption, UndecipherableValuesStayAsStored) {
    // A readable value needs at least 32 bytes, the IV and one block. The IV alone is too short,
    // and 17 bytes leave a single byte that can't be a block.
    const QByteArray iv = fixedIv();
    const QString exactly16 = QString::fromLatin1(iv.toBase64());                         // 16 bytes: too short
    const QString seventeen = QString::fromLatin1((iv + QByteArray(1, 'x')).toBase64());  // not a block
    const QString badPadding = QString::fromLatin1((iv + QByteArray(16, '\x07')).toBase64());
    const QString rows[] = {
        QStringLiteral("Ana María"),  // not Base64
        QStringLiteral("ZQENC1:notbase64!!"),
        QStringLiteral("QUJD"),  // Base64 of 3 bytes
        exactly16,
        QStringLiteral("ZQENC1:") + exactly16,
        seventeen,
        QStringLiteral("ZQENC1:"),
        QStringLiteral("Sm9zZQ"),                                              // unpadded
        QStringLiteral(" ") + encryptClientePlaintext(QStringLiteral("Ana")),  // blank in front
    };
    // Deciphering does no trimming: the last row is a good value behind one blank and still comes
    // back unchanged, whereas the e-mail and phone readers drop outer blanks. Plain text such as
    // "Ana María" passes through the same way, so old plain fields remain readable.
    for (const QString& v : rows) {
        SCOPED_TRACE(v.toStdString());
        EXPECT_EQ(maybeDecryptClienteField(v), v);
    }
    (void)badPadding;  // may or may not check out by chance under this key; the call must not throw
    EXPECT_NO_THROW(maybeDecryptClienteField(badPadding));

    // An absent value stays absent here. The e-mail and phone readers differ: they turn nullopt
    // into an empty text.
    EXPECT_EQ(maybeDecryptClienteField(std::nullopt), std::nullopt);
    EXPECT_EQ(maybeDecryptClienteField(QString()), QString());

    try {
        ClienteDecryptionSession::decryptAesCbcCombinedBase64(exactly16);
        FAIL();
    } catch (const ClienteDecryptError& e) {
        // The message tells a payload that is too short from one that isn't Base64, although the
        // lenient reader treats both alike.
        EXPECT_STREQ(e.what(), "payload demasiado corto");
    }
    EXPECT_THROW(ClienteDecryptionSession::decryptAesCbcCombinedBase64(QStringLiteral("Ana María")),
                 ClienteDecryptError);
    EXPECT_THROW(ClienteDecryptionSession::decryptAesCbcCombinedBase64(seventeen), ClienteDecryptError);
}

// The strict Base64 reading: what fails as Base64 and what fails as too short.
TEST_F(ClienteEncryption, Base64Strictness) {
    const QString good = encipherWithIv(QStringLiteral("Ana"), 42, fixedIv());  // 44 chars, one "="
    ASSERT_EQ(ClienteDecryptionSession::decryptAesCbcCombinedBase64(good), QStringLiteral("Ana"));
    // Base64 is checked before length. "QUJ" is both malformed and short and is reported as
    // malformed, while "QUJD" is well formed and fails for its 3 bytes. The rows built from good
    // keep enough length and break one rule: an "=" at position 20, a letter outside the alphabet
    // in place of the last character, or extra "=" after the end.
    const std::pair<QString, const char*> rows[] = {
        {QStringLiteral("QUJD"), "payload demasiado corto"},
        {QStringLiteral("QUI="), "payload demasiado corto"},
        {QStringLiteral("QQ=="), "payload demasiado corto"},
        {QString(), "payload demasiado corto"},
        {QStringLiteral("QQ=A"), "base64 inválido"},
        {QStringLiteral("Q==="), "base64 inválido"},
        {QStringLiteral("=QQQ"), "base64 inválido"},
        {QStringLiteral("QUJD\n"), "base64 inválido"},
        {QStringLiteral("QUJ"), "base64 inválido"},
        {QStringLiteral("QU-_"), "base64 inválido"},  // URL-safe alphabet is not the stored form
        {good.left(20) + QStringLiteral("=") + good.mid(21), "base64 inválido"},
        {good.left(43) + QStringLiteral("é"), "base64 inválido"},
        {good + QStringLiteral("===="), "base64 inválido"},
    };
    for (const auto& [value, message] : rows) {
        SCOPED_TRACE(value.toStdString());
        try {
            ClienteDecryptionSession::decryptAesCbcCombinedBase64(value);
            ADD_FAILURE() << "no failure";
        } catch (const ClienteDecryptError& e) {
            EXPECT_STREQ(e.what(), message);
        }
        // Whatever the strict function objects to, the lenient reader hands back the input,
        // including the empty text.
        EXPECT_EQ(maybeDecryptClienteField(value), value);
    }
}

TEST_F(ClienteEncryption, MalformedUtf8PlainTextIsReplacedNotFailed) {
    // Encipher raw bytes that are no UTF-8 (0xff) with the session key.
    const QByteArray key = expectedKey(42);
    const QByteArray iv = fixedIv();
    // encipherWithIv takes a QString and could produce just valid UTF-8, so the cipher is called
    // directly here. The three bytes fit in one padded block, well within the 32 bytes of out.
    const unsigned char in[] = {'A', 0xff, 'B'};
    unsigned char out[32];
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(ctx, out, &n1, in, 3);
    EVP_EncryptFinal_ex(ctx, out + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    const QString stored =
        QString::fromLatin1((iv + QByteArray(reinterpret_cast<const char*>(out), n1 + n2)).toBase64());
    // A value with good padding counts as deciphered even if its bytes aren't valid UTF-8: the bad
    // byte becomes U+FFFD and its neighbours survive. The e-mail reader decides the other way and
    // leaves such an address as stored.
    EXPECT_EQ(maybeDecryptClienteField(stored), QStringView(u"A\uFFFDB").toString());
}

TEST_F(ClienteEncryption, NoSession) {
    // Both values have to be made while the session is still open, since these two writers throw
    // without one.
    const QString enc = encryptClientePlaintext(QStringLiteral("Ana"));
    const QString email = obfuscateEmailLocalKeepDomain(QStringLiteral("ana@x.co"));
    ClienteDecryptionSession::clear();

    EXPECT_EQ(maybeDecryptClienteField(enc), enc);
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(email), email);
    // Phones are recoded digit by digit with a table from the settings and use no session key, so
    // both directions work after clear().
    EXPECT_EQ(deobfuscateCelularDigits(QStringLiteral("99542339120574")), QStringLiteral("573001234567"));
    EXPECT_EQ(obfuscateCelularDigits(QStringLiteral("573001234567")), QStringLiteral("99542339120574"));

    // Checks the exception type and its text. A call that doesn't throw is recorded as a failure
    // without ending the test, so the later checks still run.
    auto expectStateError = [](auto&& f, const char* message) {
        try {
            f();
            ADD_FAILURE() << "no failure";
        } catch (const ClienteEncryptionStateError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    // The session is checked before the fields: an empty map, with nothing to encrypt, throws as
    // well.
    Json empty = Json::object();
    expectStateError([&] { encryptClienteSensitiveRequestFields(empty); }, kNoSession);
    Json withNames = {{"nombres", "Ana"}};
    expectStateError([&] { encryptClienteSensitiveRequestFields(withNames); }, kNoSession);
    // The failed call must leave the map as it was, so a caller isn't left with a half-encrypted
    // request.
    EXPECT_EQ(withNames["nombres"], "Ana");
    expectStateError([] { encryptClientePlaintext(QStringLiteral("Ana")); }, kNoSession);
    // An empty text is returned before the session is looked at, so optional fields left blank
    // need no session.
    EXPECT_EQ(encryptClientePlaintext(QString()), QString());
    expectStateError([] { obfuscateEmailLocalKeepDomain(QStringLiteral("ana@x.co")); }, kNoSessionEmail);
    Json contact = {{"email", "ana@x.co"}};
    expectStateError([&] { applyContactObfuscationToRequestMap(contact); }, kNoSessionEmail);
    // Addresses the operation doesn't touch need no session.
    for (const QString& v :
         {QStringLiteral("anax.co"), QStringLiteral("@x.co"), QStringLiteral("ana@"), QStringLiteral(" ana@ ")})
        EXPECT_EQ(obfuscateEmailLocalKeepDomain(v), v);
}

TEST_F(ClienteEncryption, EmailObfuscation) {
    const QByteArray key = expectedKey(42);
    // Blanks are trimmed, the domain keeps its case, bytes are XORed with the key.
    const QString obf = obfuscateEmailLocalKeepDomain(QStringLiteral("  Ana.Ruiz@Mail.COM  "));
    // Despite its name this holds the raw XORed bytes; they become hexadecimal in the comparison
    // below. "Ana.Ruiz" has 8 bytes, so 16 hex digits stand between "zqx-" and "@Mail.COM".
    QByteArray expectedHex;
    const QByteArray local = "Ana.Ruiz";
    for (int i = 0; i < local.size(); ++i) expectedHex += static_cast<char>(local[i] ^ key[i % 32]);
    EXPECT_EQ(obf, QStringLiteral("zqx-") + QString::fromLatin1(expectedHex.toHex()) + QStringLiteral("@Mail.COM"));
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(obf), QStringLiteral("Ana.Ruiz@Mail.COM"));
    // Upper-case hexadecimal is read too.
    const qsizetype at = obf.indexOf(u'@');
    // Just the hex digits are changed to upper case. The marker has to stay in lower case, since
    // "ZQX-" isn't recognised, as a row further down shows.
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(QStringLiteral("zqx-") + obf.mid(4, at - 4).toUpper() + obf.mid(at)),
              QStringLiteral("Ana.Ruiz@Mail.COM"));

    // A local part longer than 32 bytes reuses the key from its first byte.
    const QString longLocal = QString(40, u'a');
    const QString longObf = obfuscateEmailLocalKeepDomain(longLocal + QStringLiteral("@x.co"));
    const QString hex = longObf.mid(4, 80);
    // 40 letters give 80 hex digits. Digits 0 to 15 are bytes 0 to 7 and digits 64 to 79 are bytes
    // 32 to 39. The letters are equal and the key starts again at byte 32, so the two parts match.
    EXPECT_EQ(hex.mid(0, 16), hex.mid(64, 16));
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(longObf), longLocal + QStringLiteral("@x.co"));

    // Non-ASCII local part: UTF-8 bytes.
    const QString accented = QStringLiteral("josé.ñ@correo.co");
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(obfuscateEmailLocalKeepDomain(accented)), accented);

    // Values left unchanged.
    QByteArray notUtf8Hex;
    // XOR with the first key byte turns this back into 0xff, which can't occur in UTF-8, so the
    // row has valid hex and still must not be decoded.
    notUtf8Hex += static_cast<char>(0xff ^ static_cast<unsigned char>(key[0]));
    // The rows break one condition at a time: no marker, no digits, an odd number of digits,
    // letters that aren't hex, an empty local part, no "@", the marker in upper case, and decoded
    // bytes that aren't UTF-8.
    const QString rows[] = {
        QStringLiteral("ana@x.co"),      QStringLiteral("zqx-@x.co"),
        QStringLiteral("zqx-abc@x.co"),  QStringLiteral("zqx-zz@x.co"),
        QStringLiteral("@zqx-00"),       QStringLiteral("zqx-0a0b"),
        QStringLiteral("ZQX-0a0b@x.co"), QStringLiteral("zqx-") + QString::fromLatin1(notUtf8Hex.toHex()) + "@x.co",
    };
    for (const QString& v : rows) {
        SCOPED_TRACE(v.toStdString());
        EXPECT_EQ(deobfuscateEmailLocalKeepDomain(v), v);
    }
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(std::nullopt), QString());
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(QString()), QString());
    // Blanks around an obfuscated address are dropped on reading.
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(QStringLiteral(" ") + obf + QStringLiteral(" ")),
              QStringLiteral("Ana.Ruiz@Mail.COM"));
}

TEST_F(ClienteEncryption, PhoneObfuscation) {
    // Default permutation "3912057468": 0->3 1->9 2->1 3->2 4->0 5->5 6->7 7->4 8->6 9->8.
    EXPECT_EQ(obfuscateCelularDigits(QStringLiteral("+57 300-123 4567")), QStringLiteral("99542339120574"));
    // A text without a digit 0-9 is returned as it is, without the marker.
    EXPECT_EQ(obfuscateCelularDigits(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(obfuscateCelularDigits(QString()), QString());
    EXPECT_EQ(obfuscateCelularDigits(QStringLiteral("٣٤٥")), QStringLiteral("٣٤٥"));  // only 0-9 count

    // Reading needs "99" followed by at least one digit and nothing but digits once outer blanks
    // are trimmed. "993" gives "0" because 0 is written as 3, the bare marker "99" stays, and an
    // inner blank or a leading plus makes the value count as plain.
    const std::pair<std::optional<QString>, QString> reads[] = {
        {QStringLiteral("99542339120574"), QStringLiteral("573001234567")},
        {QStringLiteral(" 99542339120574 "), QStringLiteral("573001234567")},
        {QStringLiteral("99"), QStringLiteral("99")},
        {QStringLiteral("993"), QStringLiteral("0")},
        {QStringLiteral("3001234567"), QStringLiteral("3001234567")},
        {QStringLiteral("99 542"), QStringLiteral("99 542")},
        {QStringLiteral("+99542"), QStringLiteral("+99542")},
        {QString(), QString()},
        {std::nullopt, QString()},
    };
    for (const auto& [in, out] : reads) {
        SCOPED_TRACE(in.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(deobfuscateCelularDigits(in), out);
    }
    // Every digit survives the round trip.
    EXPECT_EQ(deobfuscateCelularDigits(obfuscateCelularDigits(QStringLiteral("0123456789"))),
              QStringLiteral("0123456789"));
}

TEST_F(ClienteEncryption, RequestMapOperations) {
    // The map mixes text, an empty text, a number and null, since a request may hold any of them.
    // Just non-empty text is transformed; the other values must come through with their type
    // intact.
    Json map = Json::parse(R"({"nombres": "Ana", "apellidos": "", "direccion": 5, "barrio": null,
        "documento": "123", "email": "  ana@x.co ", "celular": "300 123 4567", "isEncrypted": false})");
    encryptClienteSensitiveRequestFields(map);
    applyContactObfuscationToRequestMap(map);
    applyClienteIsEncryptedFlagIfConfigured(map);
    // The ciphertext differs on each run because of the fresh IV, so the check deciphers it
    // instead of comparing it with a fixed text.
    EXPECT_EQ(maybeDecryptClienteField(QString::fromStdString(map["nombres"].get<std::string>())),
              QStringLiteral("Ana"));
    EXPECT_EQ(map["apellidos"], "");
    EXPECT_EQ(map["direccion"], 5);
    EXPECT_TRUE(map["barrio"].is_null());
    // documento isn't among the fields this step encrypts, so it leaves in plain form, though the
    // client reader can decipher it when it arrives encrypted.
    EXPECT_EQ(map["documento"], "123");
    EXPECT_TRUE(map["email"].get<std::string>().rfind("zqx-", 0) == 0);
    // The ten digits 3001234567 become 2339120574, with "99" in front.
    EXPECT_EQ(map["celular"], "992339120574");
    EXPECT_EQ(deobfuscateCelularDigits(QString::fromStdString(map["celular"].get<std::string>())),
              QStringLiteral("3001234567"));
    EXPECT_EQ(map["isEncrypted"], true);

    Json untouched = Json::parse(R"({"email": "sin-arroba", "celular": "", "isEncrypted": "x"})");
    applyContactObfuscationToRequestMap(untouched);
    applyClienteIsEncryptedFlagIfConfigured(untouched);
    EXPECT_EQ(untouched["email"], "sin-arroba");
    EXPECT_EQ(untouched["celular"], "");
    EXPECT_EQ(untouched["isEncrypted"], true);
    Json other = Json::parse(R"({"email": 5, "celular": 300})");
    applyContactObfuscationToRequestMap(other);
    EXPECT_EQ(other["email"], 5);
    EXPECT_EQ(other["celular"], 300);
    // The helpers must accept a plain nlohmann::json map too, and the flag is added when the key
    // was absent.
    nlohmann::json plainMap = {{"nombres", "Ana"}};
    encryptClienteSensitiveRequestFields(plainMap);
    applyClienteIsEncryptedFlagIfConfigured(plainMap);
    EXPECT_NE(plainMap["nombres"], "Ana");
    EXPECT_EQ(plainMap["isEncrypted"], true);
}

// What the client service sends is read back by Cliente::fromJson to the
// original plain values.
TEST_F(ClienteEncryption, WriteSideThenClientReaderGivesPlainValues) {
    Json map = Json::parse(R"({"id": 5, "nombres": "María", "apellidos": "Gómez", "email": "maria.gomez@correo.com",
        "celular": "+51 987 654 321", "fijo": "", "direccion": "Av. Siempre Viva 742", "barrio": "Miraflores",
        "documento": "45678912", "tipoDocumento": "DNI", "ciudad": "Lima", "genero": "F", "idConsultora": 42,
        "tipoPiel": "seca", "necesidad": "manchas"})");
    encryptClienteSensitiveRequestFields(map);
    applyContactObfuscationToRequestMap(map);
    applyClienteIsEncryptedFlagIfConfigured(map);
    // Fields the service sends plain may also arrive enciphered, with the marker.
    map["ciudad"] = "ZQENC1:" + encryptClientePlaintext(QStringLiteral("Lima")).toStdString();
    map["documento"] = encryptClientePlaintext(QStringLiteral("45678912")).toStdString();
    map["email"] = encryptClientePlaintext(QString::fromStdString(map["email"].get<std::string>())).toStdString();

    const Cliente c = Cliente::fromJson(map);
    EXPECT_EQ(c.nombres, QStringLiteral("María"));
    EXPECT_EQ(c.apellidos, QStringLiteral("Gómez"));
    EXPECT_EQ(c.email, QStringLiteral("maria.gomez@correo.com"));
    // The number returns as bare digits: the plus sign and blanks were lost when it was written.
    EXPECT_EQ(c.celular, QStringLiteral("51987654321"));
    EXPECT_EQ(c.fijo, QString());
    EXPECT_EQ(c.direccion, QStringLiteral("Av. Siempre Viva 742"));
    EXPECT_EQ(c.barrio, QStringLiteral("Miraflores"));
    EXPECT_EQ(c.documento, QStringLiteral("45678912"));
    EXPECT_EQ(c.tipoDocumento, QStringLiteral("DNI"));
    EXPECT_EQ(c.ciudad, QStringLiteral("Lima"));
    EXPECT_EQ(c.genero, QStringLiteral("F"));
    EXPECT_EQ(c.tipoPiel, QStringLiteral("seca"));
    EXPECT_EQ(c.necesidad, QStringLiteral("manchas"));
    EXPECT_EQ(c.idConsultora, 42);
    EXPECT_EQ(c.isEncrypted, true);

    // Without a session: texts and e-mail stay as stored, the phone is still decoded.
    ClienteDecryptionSession::clear();
    const Cliente raw = Cliente::fromJson(map);
    EXPECT_EQ(raw.nombres, QString::fromStdString(map["nombres"].get<std::string>()));
    // Without the key the outer layer can't be opened, so the e-mail keeps its Base64 form, not
    // the "zqx-" text inside it.
    EXPECT_EQ(raw.email, QString::fromStdString(map["email"].get<std::string>()));
    EXPECT_EQ(raw.celular, QStringLiteral("51987654321"));
}

// The monthly-sales cache keeps buyers as Cliente::toJson output (plain values, flag true).
// Read back through the backend reader, a plain Peruvian mobile that begins
// with "99" is de-obfuscated a second time; the cache reader leaves it alone.
TEST_F(ClienteEncryption, CacheReadKeepsPlainValues) {
    Json stored = Json::parse(R"({"id": 9, "email": "", "celular": "", "isEncrypted": true})");
    stored["nombres"] = encryptClientePlaintext(QStringLiteral("Rosa")).toStdString();
    stored["email"] = obfuscateEmailLocalKeepDomain(QStringLiteral("rosa@x.pe")).toStdString();
    // Written once, 991234567 becomes 99889120574. The plain number itself starts with the marker
    // digits, which makes it the case where one read and two reads differ.
    stored["celular"] = obfuscateCelularDigits(QStringLiteral("991234567")).toStdString();
    const Cliente fromBackend = Cliente::fromJson(stored);
    ASSERT_EQ(fromBackend.celular, QStringLiteral("991234567"));

    const Json cached = fromBackend.toJson();
    EXPECT_EQ(cached["celular"], "991234567");
    EXPECT_EQ(cached["nombres"], "Rosa");
    // The flag stays true although the values are now plain, so it can't tell a reader which form
    // it has been given. The caller must choose the reader by where the data came from.
    EXPECT_EQ(cached["isEncrypted"], true);

    // The fault: the client reader treats the plain phone as obfuscated.
    EXPECT_NE(Cliente::fromJson(cached).celular, QStringLiteral("991234567"));

    const Cliente fromCache = Cliente::fromPlainJson(cached);
    EXPECT_EQ(fromCache.celular, QStringLiteral("991234567"));
    EXPECT_EQ(fromCache.nombres, QStringLiteral("Rosa"));
    EXPECT_EQ(fromCache.email, QStringLiteral("rosa@x.pe"));
    EXPECT_EQ(fromCache.isEncrypted, true);
    // Equal dumps mean that the cached form is stable: reading and writing it again changes no key
    // and no value, however often it is done.
    EXPECT_EQ(fromCache.toJson().dump(), cached.dump());
    // Also without a session, and for a value that would decipher.
    ClienteDecryptionSession::clear();
    EXPECT_EQ(Cliente::fromPlainJson(cached).toJson().dump(), cached.dump());
}

}  // namespace
