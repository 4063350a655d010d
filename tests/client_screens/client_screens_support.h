#pragma once
// Shared set-up of the client screen tests: the stand-in server, settings
// pointed at it, a signed-in consultant, a window with the navigator, and
// doubles of the file picker and the file opener.
#include <QApplication>
#include <QFile>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/settings.h"
#include "crypto/cliente_decryption_session.h"
#include "devserver/crypto.h"
#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/secure_store.h"
#include "services/cliente_service.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/temp_folder.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"

namespace clientscreens {

using json = nlohmann::ordered_json;
using testsupport::await;
using Account = testsupport::DevServerFixture::Account;

template <typename Predicate>
inline bool waitFor(Predicate done, int ms = 8000) {
    return testsupport::waitUntil(std::move(done), ms);
}

class StubPicker : public FilePicker {
public:
    std::optional<PickedFile> answer;
    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget*, QString, QStringList) override {
        // A copy: QCoro moves from a non-const lvalue given to co_return.
        std::optional<PickedFile> copy = answer;
        co_return copy;
    }
};

class StubOpener : public FileOpener {
public:
    FileOpenOutcome outcome = FileOpenOutcome::Opened;
    std::vector<QString>* opened;
    explicit StubOpener(std::vector<QString>* sink) : opened(sink) {}
    QCoro::Task<FileOpenOutcome> open(QString path) override {
        opened->push_back(path);
        co_return outcome;
    }
};

class ClientScreensTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        Settings::setInstance(dev().settings());
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
        folders.useAsKnownFolders();
        auto picker = std::make_unique<StubPicker>();
        this->picker = picker.get();
        AppContext::instance().setFilePicker(std::move(picker));
        auto opener = std::make_unique<StubOpener>(&opened);
        this->opener = opener.get();
        AppContext::instance().setFileOpener(std::move(opener));
        MyApp::applyLocaleAndTheme();
        window = std::make_unique<QWidget>();
        window->resize(800, 900);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        QHash<QString, Navigator::RouteFactory> routes;
        routes.insert(QStringLiteral("/home"), [] { return new QWidget; });
        nav->setRoutes(routes);
        nav->pushReplacementNamed(QStringLiteral("/home"));
        window->show();
    }
    void TearDown() override {
        window.reset();
        AppContext::instance().setFilePicker(nullptr);
        AppContext::instance().setFileOpener(nullptr);
        AppContext::instance().setKnownFolders(nullptr);
        Http::network().clearConnectionCache();
        QCoreApplication::processEvents();
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
        Settings::setInstance(Settings::defaults());
    }

    Account signIn() {
        Account a = dev().addConsultant("ana@example.com");
        auto& store = testsupport::memorySecureStore();
        await(store.write("auth_token", QString::fromStdString(a.jwt)));
        await(store.write("id_consultora", QString::number(a.consultoraId)));
        ClienteDecryptionSession::setSessionConsultoraId(a.consultoraId);
        return a;
    }

    // Client records of `a`, enciphered as the program writes them; their ids.
    std::vector<long long> seedClientes(const Account& a, std::vector<json> rows) {
        const auto& o = dev().server().options();
        const devserver::crypto::ClienteCipher cipher{o.encryptionKeyPrefix, o.encryptionDigitPermutation, a.consultoraId};
        json list = json::array();
        for (json& r : rows) {
            if (!r.contains("idConsultora")) r["idConsultora"] = a.consultoraId;
            if (!r.contains("fijo")) r["fijo"] = "";
            cipher.apply(r);
            list.push_back(r);
        }
        const json saved = dev().seed({{"clientes", list}});
        std::vector<long long> ids;
        for (const json& r : saved["clientes"]) ids.push_back(r["id"].get<long long>());
        return ids;
    }
    // `n` clients named "Cliente 001" … in name order.
    std::vector<long long> seedNumbered(const Account& a, int n, json extra = json::object()) {
        std::vector<json> rows;
        for (int i = 1; i <= n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Cliente %03d", i);
            json r = {{"nombres", name}, {"apellidos", "Prueba"}, {"celular", "3001234567"}};
            r.update(extra);
            rows.push_back(r);
        }
        return seedClientes(a, rows);
    }

    json requestsTo(const std::string& method, const std::string& path) {
        json out = json::array();
        for (const auto& r : dev().requests())
            if (r.value("method", "") == method && r.value("path", "") == path) out.push_back(r);
        return out;
    }
    static json bodyOf(const json& request) {
        const auto& b = request["body"];
        return b.is_string() && !b.get<std::string>().empty() ? json::parse(b.get<std::string>()) : b;
    }

    template <class T>
    T* open(T* screen) {
        nav->push(screen);
        testsupport::spin(5);
        return screen;
    }
    template <class T>
    T* topDialog() {
        return waitFor([&] { return dynamic_cast<T*>(ModalOverlay::topmost(window.get())) != nullptr; }, 4000)
                   ? dynamic_cast<T*>(ModalOverlay::topmost(window.get()))
                   : nullptr;
    }
    QString snack() const {
        SnackBar* s = SnackBar::current(window.get());
        return s ? s->text() : QString();
    }
    // With VALDORA_SHOTS set: the window at three sizes, as name_<width>.png.
    void shot(const QString& name) {
        if (!qEnvironmentVariableIsSet("VALDORA_SHOTS")) return;
        const QSize before = window->size();
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
            window->resize(size);
            testsupport::spin(60);
            window->grab().save(QStringLiteral("/tmp/h10/%1_%2.png").arg(name).arg(size.width()));
        }
        window->resize(before);
        testsupport::spin(20);
    }

    testsupport::TempFolder folders;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    StubPicker* picker = nullptr;
    StubOpener* opener = nullptr;
    std::vector<QString> opened;
};

}  // namespace clientscreens
