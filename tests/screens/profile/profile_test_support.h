#pragma once
// The profile screen tests: the common screen fixture with recording doubles
// of the image picker and share facility, and a consultant signed in as the
// sign-in screen leaves her (credentials kept, logged-in flag set).
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/image_picker.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "platform/share_service.h"
#include "support/await.h"
#include "support/local_http_server.h"
#include "support/screen_test.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"
#include "support/test_env.h"

#include "consultora_fixture.h"

namespace profiletest {

using json = nlohmann::ordered_json;
using testsupport::await;

using testsupport::spin;
using testsupport::waitFor;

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
    FailingProxy(std::string target, std::string failPrefix)
        : m_target(std::move(target)), m_fail(std::move(failPrefix)) {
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
            httplib::Result r =
                req.method == "GET"    ? client.Get(path, headers)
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

class ProfileTest : public testsupport::ScreenTest {
protected:
    ProfileTest() : ScreenTest(QSize(480, 860)) {}

    void SetUp() override {
        ScreenTest::SetUp();
        AppContext::instance().setClock(nullptr);  // snack bars stay up for their real time
        folders.useAsKnownFolders();
        auto picker = std::make_unique<RecordingPicker>();
        this->picker = picker.get();
        AppContext::instance().setImagePicker(std::move(picker));
        AppContext::instance().setShareService(std::make_unique<RecordingShare>(&shared));
    }
    void TearDown() override {
        ScreenTest::TearDown();
        AppContext::instance().setImagePicker(nullptr);
        AppContext::instance().setShareService(nullptr);
        AppContext::instance().setClock(nullptr);
        AppContext::instance().setKnownFolders(nullptr);
    }

    // The session with the sign-in's saved credentials and flag.
    void storeSession(const Account& a) override {
        ScreenTest::storeSession(a);
        testsupport::storeSignInSession(a);
    }

    testsupport::TempFolder folders;
    RecordingPicker* picker = nullptr;
    std::vector<RecordingShare::Call> shared;
};

}  // namespace profiletest
