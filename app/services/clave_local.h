#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <optional>

// A random secret of this installation, kept in the secure store and held in
// memory once loaded. What the program keeps in her preferences about work
// not yet finished (the notes of creates whose answer was lost, the owed
// steps of receipts) is keyed or enciphered with keys made from it, so it
// is found again after a restart or a new sign-in and reads as noise to
// anyone who reads the file. It outlives a sign-out, as that work does.
namespace ClaveLocal {

extern const QString kClave;  // "clave_local", the secure store's key

// Loads the secret, or makes and stores it the first time; at once when it
// is loaded already. Calls made while one load runs wait for that load.
// Answers whether the secret is held; a store that fails is logged and
// tried again at the next call.
QCoro::Task<bool> preparar();

// A key of 32 bytes for one use (`uso` tells the uses apart), made from the
// secret; none while the secret is not loaded.
std::optional<QByteArray> para(QByteArrayView uso);

// Drops the secret held in memory (the store keeps it), as a new run of the
// program starts without it.
void olvidar();

}  // namespace ClaveLocal
