/*
 * Holds one slot per platform facility behind a single process-wide object. A getter fills its
 * empty slot with the default implementation and answers a reference to what the slot owns; a
 * setter puts another object in the slot, which later getter calls then answer. Since slots start
 * empty and are filled on demand, no facility is built merely because the context exists.
 */
#include "platform/app_context.h"

#include "platform/deep_links.h"
#include "platform/file_opener.h"
#include "platform/firebase.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"
#include "platform/known_folders.h"
#include "platform/link_opener.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "platform/share_service.h"
#include "utils/clock.h"

// Members are destroyed in reverse order, so the file picker goes first and the secure store last.
// Each slot is null until its getter or setter first runs.
struct AppContext::Impl {
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LinkOpener> linkOpener;
    std::unique_ptr<KnownFolders> knownFolders;
    std::unique_ptr<FileOpener> fileOpener;
    std::unique_ptr<FirebaseCore> firebase;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<PushMessaging> pushMessaging;
    std::unique_ptr<DeepLinks> deepLinks;
    std::unique_ptr<ShareService> shareService;
    std::unique_ptr<ImagePicker> imagePicker;
    std::unique_ptr<FilePicker> filePicker;
};

AppContext::AppContext() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete: std::unique_ptr cannot delete a type that is only
// declared.
AppContext::~AppContext() = default;

AppContext& AppContext::instance() {
    // Built on the first call, once even when threads race to it, and destroyed at program exit.
    static AppContext context;
    return context;
}

// Each facility is made on first use, so a test that installs a double
// before that never touches the real one.
template <typename T, typename Make>
static T& lazy(std::unique_ptr<T>& slot, Make make) {
    // A filled slot is answered as it is and `make` is not called. The check takes no lock, so the
    // first use of a facility must not run on two threads at once.
    if (!slot) slot = make();
    return *slot;
}

SecureStore& AppContext::secureStore() {
    return lazy(d->secureStore, [] { return std::make_unique<KeychainSecureStore>(); });
}
Preferences& AppContext::preferences() {
    return lazy(d->preferences, [] { return std::make_unique<Preferences>(); });
}
LinkOpener& AppContext::linkOpener() {
    return lazy(d->linkOpener, [] { return std::make_unique<LinkOpener>(); });
}
KnownFolders& AppContext::knownFolders() {
    return lazy(d->knownFolders, [] { return std::make_unique<KnownFolders>(); });
}
FileOpener& AppContext::fileOpener() {
    return lazy(d->fileOpener, [] { return std::make_unique<FileOpener>(); });
}
FirebaseCore& AppContext::firebase() {
    return lazy(d->firebase, [] { return std::make_unique<FirebaseCore>(); });
}
Clock& AppContext::clock() {
    return lazy(d->clock, [] { return std::make_unique<Clock>(); });
}
PushMessaging& AppContext::pushMessaging() {
    // The slot is typed by the base class, so callers never depend on the concrete class named
    // here.
    return lazy(d->pushMessaging, [] { return std::make_unique<DesktopPushMessaging>(); });
}
DeepLinks& AppContext::deepLinks() {
    return lazy(d->deepLinks, [] { return std::make_unique<DesktopDeepLinks>(); });
}
ShareService& AppContext::shareService() {
    return lazy(d->shareService, [] { return std::make_unique<ShareService>(); });
}
ImagePicker& AppContext::imagePicker() {
    return lazy(d->imagePicker, [] { return std::make_unique<ImagePicker>(); });
}
FilePicker& AppContext::filePicker() {
    return lazy(d->filePicker, [] { return std::make_unique<FilePicker>(); });
}

// Replacing destroys the object held before, so a reference a getter answered earlier dangles:
// install before anyone keeps one. Passing null empties the slot, and the next getter call builds
// the default again.
void AppContext::setSecureStore(std::unique_ptr<SecureStore> v) { d->secureStore = std::move(v); }
void AppContext::setPreferences(std::unique_ptr<Preferences> v) { d->preferences = std::move(v); }
void AppContext::setLinkOpener(std::unique_ptr<LinkOpener> v) { d->linkOpener = std::move(v); }
void AppContext::setKnownFolders(std::unique_ptr<KnownFolders> v) { d->knownFolders = std::move(v); }
void AppContext::setFileOpener(std::unique_ptr<FileOpener> v) { d->fileOpener = std::move(v); }
void AppContext::setFirebase(std::unique_ptr<FirebaseCore> v) { d->firebase = std::move(v); }
void AppContext::setClock(std::unique_ptr<Clock> v) { d->clock = std::move(v); }
void AppContext::setPushMessaging(std::unique_ptr<PushMessaging> v) { d->pushMessaging = std::move(v); }
void AppContext::setDeepLinks(std::unique_ptr<DeepLinks> v) { d->deepLinks = std::move(v); }
void AppContext::setShareService(std::unique_ptr<ShareService> v) { d->shareService = std::move(v); }
void AppContext::setImagePicker(std::unique_ptr<ImagePicker> v) { d->imagePicker = std::move(v); }
void AppContext::setFilePicker(std::unique_ptr<FilePicker> v) { d->filePicker = std::move(v); }
