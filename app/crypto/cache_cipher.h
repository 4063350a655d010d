#pragma once

// The cipher of what the program keeps on disk of her clients (the sales
// caches in the preferences): AES-256-GCM under a random key of the
// installation's session, so a copied preferences file or a backup reads as
// noise, and a damaged value is told apart from a good one.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace cache_cipher {

// A new random key (32 bytes), as Base64 text for the secure store.
QString nuevaClave();
// The 32 key bytes of a stored key; none when the text is no such key.
std::optional<QByteArray> claveDe(const QString& stored);

// "vc2:" + Base64(nonce ‖ ciphertext ‖ tag), the plain bytes compressed
// (Zstandard) before they are enciphered: her months are JSON that repeats
// itself, and writing an eighth of it is most of what a sign-in saves.
QString cifrar(const QByteArray& clave, const QByteArray& plano);
// The same text as Latin-1 bytes, written in one pass into one buffer: a
// cache of tens of megabytes is not copied on the way.
QByteArray cifrarTexto(const QByteArray& clave, QByteArrayView plano);
// The plain bytes of a "vc2:" text or of an older "vc1:" one (not
// compressed); none when the text is of neither form, was written under
// another key or was changed.
std::optional<QByteArray> descifrar(const QByteArray& clave, const QString& cifrado);
std::optional<QByteArray> descifrarTexto(const QByteArray& clave, QByteArrayView cifrado);
// Whether a stored value has this cipher's form (else it is an older plain one).
bool esCifrado(const QString& stored);
bool esCifrado(QByteArrayView stored);

}  // namespace cache_cipher
