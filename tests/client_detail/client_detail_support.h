#pragma once
// The client detail against the stand-in: a signed-in consultant, a window
// with the application's navigator and a recording link opener.
#include <QApplication>
#include <QNetworkAccessManager>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/settings.h"
#include "crypto/cliente_decryption_session.h"
#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/clients/cliente_recibos_tab.h"
#include "screens/clients/cliente_referidos_tab.h"
#include "screens/clients/cliente_seguimiento_tab.h"
#include "screens/clients/view_client_screen.h"
#include "services/cliente_service.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"
#include "widgets/controls.h"
#include "widgets/theme.h"

namespace clientdetail {

using json = nlohmann::ordered_json;
using testsupport::await;
using Account = testsupport::DevServerFixture::Account;

inline void spin(int ms = 10) { testsupport::spin(ms); }
template <typename Predicate>
inline bool waitFor(Predicate done, int ms = 5000) {
    return testsupport::waitUntil(std::move(done), ms);
}

class RecordingLinks : public LinkOpener {
public:
    explicit RecordingLinks(std::vector<QUrl>* sink) : m_sink(sink) {}
    bool canOpen(const QUrl&) const override { return true; }
    bool open(const QUrl& url) override {
        m_sink->push_back(url);
        return true;
    }

private:
    std::vector<QUrl>* m_sink;
};

class ClientDetailTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        Settings::setInstance(dev().settings());
        ClienteService::clearClientesCache();
        AppContext::instance().setLinkOpener(std::make_unique<RecordingLinks>(&links));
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
        ana = dev().addConsultant("ana@example.com");
        auto& store = testsupport::memorySecureStore();
        await(store.write("auth_token", QString::fromStdString(ana.jwt)));
        await(store.write("id_consultora", QString::number(ana.consultoraId)));
        ClienteDecryptionSession::setSessionConsultoraId(ana.consultoraId);
    }
    void TearDown() override {
        window.reset();
        Http::network().clearConnectionCache();
        NetworkImage::network().clearConnectionCache();
        QCoreApplication::processEvents();
        AppContext::instance().setLinkOpener(nullptr);
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
        Settings::setInstance(Settings::defaults());
    }

    // A plain client record of Ana's, as the detail is given it.
    Cliente seedCliente(json fields) {
        json row = {{"nombres", "Eva"}, {"apellidos", "Núñez"}, {"celular", "300 123 4567"}, {"fijo", ""},
                    {"idConsultora", ana.consultoraId}, {"esProspecto", false}};
        if (fields.is_object()) row.update(fields);
        const json saved = dev().seed({{"clientes", json::array({row})}})["clientes"][0];
        return Cliente::fromPlainJson(saved);
    }
    long long seedFactura(const Cliente& c, json fields) {
        json row = {{"numero", "00001"}, {"fecha", "2025-03-10T15:00:00.000Z"}, {"estado", "Pendiente"},
                    {"total", 0}, {"totalAbonos", 0}, {"borrador", false}, {"causa", nullptr},
                    {"consultora", ana.consultoraId}, {"cliente", *c.id}};
        if (fields.is_object()) row.update(fields);
        return dev().seed({{"facturas", json::array({row})}})["facturas"][0]["id"].get<long long>();
    }
    long long seedTarea(const Cliente& c, json fields) {
        json row = {{"fecha", "2025-01-10T15:00:00.000Z"}, {"nombre", "Seguimiento"}, {"tipo", "llamada"},
                    {"estado", "agendar"}, {"cliente", *c.id}, {"consultora", ana.consultoraId},
                    {"categoria", "postventa"}, {"resultado", nullptr}, {"descripcion", ""}, {"idPedido", 0},
                    {"numeroPedido", ""}};
        if (fields.is_object()) row.update(fields);
        return dev().seed({{"tareas", json::array({row})}})["tareas"][0]["id"].get<long long>();
    }

    ViewClientScreen* open(const Cliente& c) {
        auto* screen = new ViewClientScreen(c, 0);
        nav->push(screen);
        EXPECT_TRUE(waitFor([screen] {
            return !screen->recibosTab()->isLoading() && !screen->seguimientoTab()->isLoading() &&
                   !screen->referidosTab()->isLoading() && !screen->isCargandoEmpresa() &&
                   !screen->isCargandoReferidor();
        }));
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
    json requests(const std::string& method, const std::string& pathPrefix) {
        json out = json::array();
        for (const auto& r : dev().requests())
            if (r.value("method", "") == method && r.value("path", "").rfind(pathPrefix, 0) == 0) out.push_back(r);
        return out;
    }
    void screenshot(QWidget* w, const QString& name) {
        spin(30);
        if (qEnvironmentVariableIsSet("VALDORA_SHOTS")) w->grab().save(QStringLiteral("/tmp/h13/") + name + ".png");
    }

    Account ana;
    std::vector<QUrl> links;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

}  // namespace clientdetail
