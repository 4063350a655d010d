/*
 * Swaps the application's file picker and opener for doubles before each test and removes them
 * afterwards, so no system dialog or outside program is involved. A test sets an answer on the
 * picker or an outcome on the opener, runs the screen, and reads the paths that reached the
 * opener.
 */
#pragma once
// The client screen tests: the common screen fixture with doubles of the
// file picker and the file opener, and folders of the test's own.
#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/secure_store.h"
#include "services/cliente_service.h"
#include "support/await.h"
#include "support/platform_fakes.h"
#include "support/screen_test.h"
#include "support/temp_folder.h"
#include "widgets/modal_overlay.h"

namespace clientscreens {

using json = nlohmann::ordered_json;
using testsupport::await;
using Account = testsupport::DevServerFixture::Account;

using testsupport::waitFor;

using StubPicker = testsupport::FakeFilePicker;

using StubOpener = testsupport::FakeFileOpener;

class ClientScreensTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        folders.useAsKnownFolders();
        auto picker = std::make_unique<StubPicker>();
        // The application context takes ownership on the next line, so this plain pointer is valid
        // only until TearDown replaces the picker.
        this->picker = picker.get();
        AppContext::instance().setFilePicker(std::move(picker));
        auto opener = std::make_unique<StubOpener>(&opened);
        this->opener = opener.get();
        AppContext::instance().setFileOpener(std::move(opener));
    }
    void TearDown() override {
        // The base fixture is torn down while the doubles are still installed; they are removed
        // only afterwards.
        ScreenTest::TearDown();
        AppContext::instance().setFilePicker(nullptr);
        AppContext::instance().setFileOpener(nullptr);
        AppContext::instance().setKnownFolders(nullptr);
    }

    // `n` clients named "Cliente 001" … in name order.
    std::vector<long long> seedNumbered(const Account& a, int n, json extra = json::object()) {
        std::vector<json> rows;
        for (int i = 1; i <= n; ++i) {
            char name[32];
            // Padding to three digits makes text order match number order: "Cliente 002" sorts
            // before "Cliente 010".
            std::snprintf(name, sizeof name, "Cliente %03d", i);
            json r = {{"nombres", name}, {"apellidos", "Prueba"}, {"celular", "3001234567"}};
            // Keys in `extra` replace the defaults above.
            r.update(extra);
            rows.push_back(r);
        }
        return seedClientes(a, rows);
    }

    testsupport::TempFolder folders;
    StubPicker* picker = nullptr;
    StubOpener* opener = nullptr;
    std::vector<QString> opened;
};

}  // namespace clientscreens
