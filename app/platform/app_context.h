/*
 * Gives the rest of the program one shared access point to its platform facilities: getters lend
 * references, setters take ownership of a replacement. The facility types are only declared here,
 * so including this does not pull in their headers.
 */
#pragma once

#include <memory>

class Clock;
class FileOpener;
class FilePicker;
class DeepLinks;
class FirebaseCore;
class ImagePicker;
class KnownFolders;
class LinkOpener;
class Preferences;
class PushMessaging;
class SecureStore;
class ShareService;

// The one place screens and services reach the platform through. The
// program installs the real implementations at start; tests install doubles.
class AppContext {
public:
    static AppContext& instance();

    // The context keeps ownership; the reference lasts until the matching setter runs or the
    // program exits.
    SecureStore& secureStore();
    Preferences& preferences();
    LinkOpener& linkOpener();
    KnownFolders& knownFolders();
    FileOpener& fileOpener();
    FirebaseCore& firebase();
    Clock& clock();
    PushMessaging& pushMessaging();
    DeepLinks& deepLinks();
    ShareService& shareService();
    ImagePicker& imagePicker();
    FilePicker& filePicker();

    // The caller needs the facility's full header, since destroying the unique_ptr argument
    // requires the complete type.
    void setSecureStore(std::unique_ptr<SecureStore> store);
    void setPreferences(std::unique_ptr<Preferences> preferences);
    void setLinkOpener(std::unique_ptr<LinkOpener> opener);
    void setKnownFolders(std::unique_ptr<KnownFolders> folders);
    void setFileOpener(std::unique_ptr<FileOpener> opener);
    void setFirebase(std::unique_ptr<FirebaseCore> firebase);
    void setClock(std::unique_ptr<Clock> clock);
    void setPushMessaging(std::unique_ptr<PushMessaging> messaging);
    void setDeepLinks(std::unique_ptr<DeepLinks> links);
    void setShareService(std::unique_ptr<ShareService> service);
    void setImagePicker(std::unique_ptr<ImagePicker> picker);
    void setFilePicker(std::unique_ptr<FilePicker> picker);

    ~AppContext();

private:
    // Private, so outside code obtains the context through instance().
    AppContext();
    struct Impl;
    std::unique_ptr<Impl> d;
};
