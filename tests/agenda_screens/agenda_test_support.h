#pragma once
// Shared set-up of the agenda screen tests (prospects, tasks, companies):
// the stand-in server, a signed-in consultant with her cipher context, a
// window with a navigator, and a clock fixed on a known day.
#include <QApplication>
#include <QNetworkAccessManager>
#include <QUrl>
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
#include "platform/link_opener.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "providers/pais_provider.h"
#include "services/cliente_service.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/test_clock.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"

namespace agendatest {

using json = nlohmann::ordered_json;
using Account = testsupport::DevServerFixture::Account;
using testsupport::await;

template <typename Predicate>
inline bool waitFor(Predicate done, int ms = 8000) {
    return testsupport::waitUntil(std::move(done), ms);
}
inline void spin(int ms = 10) { testsupport::spin(ms); }

class RecordingLinks : public LinkOpener {
public:
    std::shared_ptr<std::vector<QUrl>> opened = std::make_shared<std::vector<QUrl>>();
    bool canOpen(const QUrl&) const override { return true; }
    bool open(const QUrl& url) override {
        opened->push_back(url);
        return true;
    }
};

class AgendaTest : public testsupport::DevServerTest {
protected:
    // 15 June 2025, noon in Bogotá.
    static QDateTime hoy() { return QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::LocalTime); }

    void SetUp() override {
        testsupport::resetPlatformState();
        Settings::setInstance(dev().settings());
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
        // Short waits (the search pause) end at once; snack bars stay up.
        testsupport::TestClock::instant(hoy()).realAbove(std::chrono::milliseconds(1000)).install();
        auto links = std::make_unique<RecordingLinks>();
        opened = links->opened;
        AppContext::instance().setLinkOpener(std::move(links));
        MyApp::applyLocaleAndTheme();
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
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
        Http::network().clearConnectionCache();
        NetworkImage::network().clearConnectionCache();
        QCoreApplication::processEvents();
        AppContext::instance().setLinkOpener(nullptr);
        testsupport::TestClock::uninstall();
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
        Settings::setInstance(Settings::defaults());
    }

    Account signIn() {
        Account a = dev().addConsultant("ana@example.com", "Secreta123",
                                        {{"nombres", "Ana"}, {"apellidos", "Mora"}});
        auto& store = testsupport::memorySecureStore();
        await(store.write("auth_token", QString::fromStdString(a.jwt)));
        await(store.write("id_consultora", QString::number(a.consultoraId)));
        ClienteDecryptionSession::setSessionConsultoraId(a.consultoraId);
        return a;
    }

    // Client records of `a` (enciphered unless `plain`); answers their ids.
    std::vector<long long> seedClientes(const Account& a, std::vector<json> rows, bool plain = false) {
        const auto& o = dev().server().options();
        devserver::crypto::ClienteCipher cipher{o.encryptionKeyPrefix, o.encryptionDigitPermutation, a.consultoraId};
        json list = json::array();
        for (json& r : rows) {
            if (!r.contains("idConsultora")) r["idConsultora"] = a.consultoraId;
            if (!r.contains("fijo")) r["fijo"] = "";
            if (!plain) cipher.apply(r);
            list.push_back(r);
        }
        std::vector<long long> ids;
        const json saved = dev().seed({{"clientes", list}});
        for (const json& r : saved["clientes"]) ids.push_back(r["id"].get<long long>());
        return ids;
    }

    json tarea(long long cliente, const Account& a, const std::string& fecha, const json& estado,
               const std::string& nombre = "Seguimiento") {
        return {{"fecha", fecha},      {"nombre", nombre},      {"tipo", "llamada"}, {"estado", estado},
                {"cliente", cliente},  {"consultora", a.consultoraId}, {"categoria", "postventa"},
                {"resultado", nullptr}, {"descripcion", ""},     {"idPedido", 0},     {"numeroPedido", ""}};
    }

    template <class T>
    T* open(T* screen) {
        nav->push(screen);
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
    SnackKind snackKind() const {
        SnackBar* s = SnackBar::current(window.get());
        return s ? s->kind() : SnackKind::Standard;
    }

    json requests(const std::string& method, const std::string& pathPrefix) {
        json out = json::array();
        for (const auto& r : dev().requests())
            if (r.value("method", "") == method && r.value("path", "").rfind(pathPrefix, 0) == 0) out.push_back(r);
        return out;
    }
    static json bodyOf(const json& request) {
        const auto& b = request["body"];
        return b.is_string() ? json::parse(b.get<std::string>()) : b;
    }
    static std::string param(const json& request, const std::string& key) {
        for (const auto& pair : request["params"])
            if (pair[0] == key) return pair[1].get<std::string>();
        return {};
    }

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    std::shared_ptr<std::vector<QUrl>> opened;
};

}  // namespace agendatest
