/*
 * Reads, writes and removes strings by key through coroutines, either in the system keychain or in
 * a hash held in memory. The keychain methods share one course: build a job for m_service, await
 * run(), take ownership of the job, then turn its error into a result or a SecureStoreError. A
 * missing key reads as nullopt in both stores, and removing one is no error.
 */
#include "platform/secure_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

template <typename Job>
QCoro::Task<Job*> run(Job* job) {
    // With auto-delete on, qtkeychain would schedule the job's deletion once it finished; the
    // callers still read error() and textData() after that, so they own and free it.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job;
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    co_await run(job);
    // Takes the job over before the first throw, so the error path frees it as well as the value
    // path.
    std::unique_ptr<QKeychain::ReadPasswordJob> owner(job);
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError("No se pudo leer del almacén seguro: " + job->errorString().toStdString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await run(job);
    std::unique_ptr<QKeychain::WritePasswordJob> owner(job);
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError("No se pudo escribir en el almacén seguro: " + job->errorString().toStdString());
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_await run(job);
    std::unique_ptr<QKeychain::DeletePasswordJob> owner(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError("No se pudo borrar del almacén seguro: " + job->errorString().toStdString());
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value) {
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key) {
    m_values.remove(key);
    co_return;
}
