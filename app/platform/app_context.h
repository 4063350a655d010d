#pragma once

#include <memory>

class Clock;
class FileOpener;
class FirebaseCore;
class KnownFolders;
class LinkOpener;
class Preferences;
class SecureStore;

// The one place screens and services reach the platform through. The
// program installs the real implementations at start; tests install doubles.
class AppContext {
public:
    static AppContext& instance();

    SecureStore& secureStore();
    Preferences& preferences();
    LinkOpener& linkOpener();
    KnownFolders& knownFolders();
    FileOpener& fileOpener();
    FirebaseCore& firebase();
    Clock& clock();

    void setSecureStore(std::unique_ptr<SecureStore> store);
    void setPreferences(std::unique_ptr<Preferences> preferences);
    void setLinkOpener(std::unique_ptr<LinkOpener> opener);
    void setKnownFolders(std::unique_ptr<KnownFolders> folders);
    void setFileOpener(std::unique_ptr<FileOpener> opener);
    void setFirebase(std::unique_ptr<FirebaseCore> firebase);
    void setClock(std::unique_ptr<Clock> clock);

    ~AppContext();

private:
    AppContext();
    struct Impl;
    std::unique_ptr<Impl> d;
};
