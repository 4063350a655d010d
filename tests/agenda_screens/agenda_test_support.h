#pragma once
// The agenda screen tests (prospects, tasks, companies): the common screen
// fixture with a clock fixed on a known day and a recording link opener.
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "providers/pais_provider.h"
#include "services/cliente_service.h"
#include "support/await.h"
#include "support/platform_fakes.h"
#include "support/screen_test.h"
#include "support/test_clock.h"
#include "widgets/confirm_dialog.h"

namespace agendatest {

using json = nlohmann::ordered_json;
using Account = testsupport::DevServerFixture::Account;
using testsupport::await;

using testsupport::spin;
using testsupport::waitFor;

using RecordingLinks = testsupport::FakeLinkOpener;

class AgendaTest : public testsupport::ScreenTest {
protected:
    // 15 June 2025, noon in Bogotá.
    static QDateTime hoy() { return QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::LocalTime); }

    AgendaTest() : ScreenTest(QSize(1000, 800)) {}

    void SetUp() override {
        ScreenTest::SetUp();
        // Short waits (the search pause) end at once; snack bars stay up.
        testsupport::TestClock::instant(hoy()).realAbove(std::chrono::milliseconds(1000)).install();
        auto links = std::make_unique<RecordingLinks>();
        opened = links->opened;
        AppContext::instance().setLinkOpener(std::move(links));
    }
    void TearDown() override {
        ScreenTest::TearDown();
        AppContext::instance().setLinkOpener(nullptr);
        testsupport::TestClock::uninstall();
    }

    Account signIn() { return ScreenTest::signIn({{"nombres", "Ana"}, {"apellidos", "Mora"}}); }

    json tarea(long long cliente, const Account& a, const std::string& fecha, const json& estado,
               const std::string& nombre = "Seguimiento") {
        return {{"fecha", fecha},           {"nombre", nombre},
                {"tipo", "llamada"},        {"estado", estado},
                {"cliente", cliente},       {"consultora", a.consultoraId},
                {"categoria", "postventa"}, {"resultado", nullptr},
                {"descripcion", ""},        {"idPedido", 0},
                {"numeroPedido", ""}};
    }

    std::shared_ptr<std::vector<QUrl>> opened;
};

}  // namespace agendatest
