#pragma once
// Shared set-up of the profile screen tests: the stand-in server, settings
// pointed at it, a signed-in consultant, a window with the application's
// navigator, and recording doubles of the image picker and share facility.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/settings.h"
#include <QVBoxLayout>
#include "my_app.h"
#include <QFile>
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/known_folders.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include <QNetworkAccessManager>
#include "platform/image_picker.h"
#include "platform/share_service.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/test_env.h"
#include "support/local_http_server.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"
#include "support/wait.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"

namespace profiletest {

using json = nlohmann::ordered_json;
using testsupport::await;

inline void spin(int ms = 10) { testsupport::spin(ms); }

// Runs the event loop until `done` holds (or a few seconds pass).
template <typename Predicate>
inline bool waitFor(Predicate done, int ms = 5000) {
    return testsupport::waitUntil(std::move(done), ms);
}

// Waits end on the next turn of the event loop.
class FastClock : public testsupport::TestClock {
public:
    FastClock() : TestClock(instant()) {}
};

// Folders of this test alone (parallel test processes share the user's).
using TempFolders = testsupport::KnownFoldersAt;

class RecordingPicker : public ImagePicker {
public:
    std::optional<QString> answer;
    int calls = 0;
    QCoro::Task<std::optional<QString>> pickImage(QWidget*, int quality) override {
        ++calls;
        lastQuality = quality;
        co_return answer;
    }
    int lastQuality = 0;
};

class RecordingShare : public ShareService {
public:
    struct Call {
        QString file;
        QString text;
        QByteArray bytes;
    };
    std::vector<Call>* calls;
    explicit RecordingShare(std::vector<Call>* sink) : calls(sink) {}
    QCoro::Task<> shareFile(QWidget*, QString filePath, QString text) override {
        QFile f(filePath);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        calls->push_back({filePath, text, bytes});
        co_return;
    }
};

// Forwards to the stand-in server, answering 500 for paths that start with
// `failPrefix` (one backend call failing while the others work). The
// stand-in's own dev().failPath() does the same without a second address.
class FailingProxy {
public:
    FailingProxy(std::string target, std::string failPrefix) : m_target(std::move(target)), m_fail(std::move(failPrefix)) {
        m_server.any([this](const httplib::Request& req, httplib::Response& res) {
            if (req.path.rfind(m_fail, 0) == 0) {
                res.status = 500;
                res.set_content(R"({"error":"falla simulada"})", "application/json");
                return;
            }
            httplib::Client client(m_target);
            httplib::Headers headers;
            for (const auto& [k, v] : req.headers)
                if (k == "Authorization" || k == "Content-Type") headers.emplace(k, v);
            std::string path = req.path;
            if (!req.params.empty()) path += "?" + httplib::detail::params_to_query_str(req.params);
            httplib::Result r = req.method == "GET"    ? client.Get(path, headers)
                                : req.method == "POST" ? client.Post(path, headers, req.body, req.get_header_value("Content-Type"))
                                : req.method == "PUT"  ? client.Put(path, headers, req.body, req.get_header_value("Content-Type"))
                                                       : client.Delete(path, headers);
            if (!r) {
                res.status = 502;
                return;
            }
            res.status = r->status;
            res.set_content(r->body, r->get_header_value("Content-Type"));
        });
        m_server.start();
    }
    QString base() const { return m_server.base(); }

private:
    std::string m_target;
    std::string m_fail;
    testsupport::LocalHttpServer m_server;
};

class ProfileTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        Settings::setInstance(dev().settings());
        AppContext::instance().setClock(nullptr);  // snack bars stay up for their real time
        folders.useAsKnownFolders();
        auto picker = std::make_unique<RecordingPicker>();
        this->picker = picker.get();
        AppContext::instance().setImagePicker(std::move(picker));
        AppContext::instance().setShareService(std::make_unique<RecordingShare>(&shared));
        MyApp::applyLocaleAndTheme();
        window = std::make_unique<QWidget>();
        window->resize(480, 860);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        QHash<QString, Navigator::RouteFactory> routes;
        routes.insert(QStringLiteral("/login"), [] { return new QWidget; });
        routes.insert(QStringLiteral("/home"), [] { return new QWidget; });
        nav->setRoutes(routes);
        nav->pushReplacementNamed(QStringLiteral("/home"));
        window->show();
    }
    void TearDown() override {
        window.reset();
        AppContext::instance().setImagePicker(nullptr);
        AppContext::instance().setShareService(nullptr);
        Http::network().clearConnectionCache();
        NetworkImage::network().clearConnectionCache();
        QCoreApplication::processEvents();
        AppContext::instance().setClock(nullptr);
        AppContext::instance().setKnownFolders(nullptr);
        Settings::setInstance(Settings::defaults());
    }

    // A consultant and her stored session.
    testsupport::DevServerFixture::Account signIn(const json& fields = json::object()) {
        auto a = dev().addConsultant("ana@example.com", "Secreta123", fields);
        storeSession(a);
        return a;
    }
    void storeSession(const testsupport::DevServerFixture::Account& a) {
        auto& store = testsupport::memorySecureStore();
        await(store.write("auth_token", QString::fromStdString(a.jwt)));
        await(store.write("username", QString::fromStdString(a.email)));
        await(store.write("password", QString::fromStdString(a.password)));
        await(store.write("id_consultora", QString::number(a.consultoraId)));
        AppContext::instance().preferences().setBool("is_logged_in", true);
    }

    template <class T>
    T* open(T* screen, const QString& route = {}) {
        nav->push(screen, route);
        spin(5);
        return screen;
    }

    template <class T>
    T* topDialog() {
        return waitFor([&] { return dynamic_cast<T*>(ModalOverlay::topmost(window.get())) != nullptr; }, 3000)
                   ? dynamic_cast<T*>(ModalOverlay::topmost(window.get()))
                   : nullptr;
    }

    QString snack() const {
        SnackBar* s = SnackBar::current(window.get());
        return s ? s->text() : QString();
    }

    json bodyOf(const json& request) const {
        const auto& b = request["body"];
        return b.is_string() ? json::parse(b.get<std::string>()) : b;
    }
    json requestsTo(const std::string& method, const std::string& pathPrefix) {
        json out = json::array();
        for (const auto& r : dev().requests())
            if (r.value("method", "") == method && r.value("path", "").rfind(pathPrefix, 0) == 0) out.push_back(r);
        return out;
    }

    void screenshot(QWidget* w, const QString& name) {
        spin(30);
        if (qEnvironmentVariableIsSet("VALDORA_SHOTS")) w->grab().save(QStringLiteral("/tmp/") + name + ".png");
    }

    testsupport::TempFolder folders;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    RecordingPicker* picker = nullptr;
    std::vector<RecordingShare::Call> shared;
};

}  // namespace profiletest
