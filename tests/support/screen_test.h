#pragma once
// The screen tests' common ground: the stand-in server with settings pointed
// at it, a shown window holding the application's navigator over blank
// "/home" and "/login" routes, a signed-in consultant, and readers of what a
// screen shows (dialogs, snack bars) and what it sent.
//
//   class MyScreenTest : public testsupport::ScreenTest {};
//   TEST_F(MyScreenTest, X) {
//       auto ana = signIn();
//       auto* screen = open(new MyScreen);
//       ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
//       screen->guardarButton()->click();
//       EXPECT_EQ(snack(), "Guardado");
//   }
//
// Folder fixtures derive from it and keep their own doubles and seeds.
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "navigator.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/recorded_requests.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"

namespace testsupport {

// Runs the event loop until `done` holds; false after `ms`.
template <typename Predicate>
bool waitFor(Predicate done, int ms = 8000) {
    return waitUntil(std::move(done), ms);
}

// The text of the snack bar `window` shows ("" when none).
inline QString snackText(QWidget* window) {
    SnackBar* s = SnackBar::current(window);
    return s ? s->text() : QString();
}

class ScreenTest : public DevServerTest {
public:
    using json = nlohmann::ordered_json;
    using Account = DevServerFixture::Account;

protected:
    explicit ScreenTest(QSize windowSize = QSize(800, 900)) : m_windowSize(windowSize) {}

    void SetUp() override;
    void TearDown() override;

    // Ana, with the session sign-in leaves (token, id, cipher context).
    Account signIn(const json& fields = json::object());
    virtual void storeSession(const Account& a);
    std::vector<long long> seedClientes(const Account& a, std::vector<json> rows, bool plain = false) {
        return dev().seedClientes(a, std::move(rows), plain);
    }

    template <class T>
    T* open(T* screen, const QString& route = {}) {
        nav->push(screen, route);
        spin(5);
        return screen;
    }
    // The topmost dialog once it is a T (nullptr if none comes).
    template <class T>
    T* topDialog(int ms = 4000) {
        return waitFor([&] { return dynamic_cast<T*>(ModalOverlay::topmost(window.get())) != nullptr; }, ms)
                   ? dynamic_cast<T*>(ModalOverlay::topmost(window.get()))
                   : nullptr;
    }
    QString snack() const;
    SnackKind snackKind() const;
    // Every snack bar's text as it showed, gone or not: a bar of a second or
    // two may have closed before a loaded machine reads it.
    const QStringList& shownSnacks() const { return m_shownSnacks; }
    QString lastSnack() const { return m_shownSnacks.isEmpty() ? QString() : m_shownSnacks.last(); }

    // Recorded requests: `requests` by path prefix, `requestsTo` by whole path.
    json requests(const std::string& method, const std::string& pathPrefix);
    json requestsTo(const std::string& method, const std::string& path);
    static json bodyOf(const json& request) { return testsupport::bodyOf(request); }
    static std::string param(const json& request, const std::string& key) { return testsupport::param(request, key); }

    // Pictures to look at, taken only when VALDORA_SCREENSHOT_DIR names a
    // folder (support/screenshots.h): `w` as <folder>/<name>.png, or the
    // window at 1280×720, 800×600 and 1600×1000 as <folder>/<name>_<width>.png.
    void screenshot(QWidget* w, const QString& name);
    void shot(const QString& name);

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;

private:
    QSize m_windowSize;
    QStringList m_shownSnacks;
    std::unique_ptr<QObject> m_snackWatch;
};

}  // namespace testsupport
