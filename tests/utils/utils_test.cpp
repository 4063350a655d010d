/*
 * Exercises text formatting, the support-chat link and the category look-ups. The formatting tests
 * are mostly tables of input and expected text. The link tests install a recording opener and
 * snack bar presenter, set the chat address through the settings and undo this in TearDown, so a
 * case can read what was opened, copied or shown. The look-up tests seed a development server or
 * tell it to fail, then check results and exceptions.
 */
#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "providers/pais_provider.h"
#include "services/categoria_service.h"
#include "services/http/service_exception.h"
#include "services/subcategoria_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/platform_fakes.h"
#include "support/test_env.h"
#include "utils/utils.h"

using testsupport::await;

TEST(UtilsFormat, FormatCurrencyPerCountry) {
    struct Case {
        double amount;
        int decimals;
        const char* pais;
        QString expected;
    };
    // Among these cases the minus sign goes after the $ for CO alone: -45000 gives $-45.000 there,
    // but -$45,000 for MX and -$45.000 for AR. Rounding comes before grouping, so 999.5 without
    // decimals becomes $1.000.
    const Case cases[] = {
        {1234567, 0, "CO", "$1.234.567"},
        {1234567, 0, "MX", "$1,234,567"},
        {1234567, 0, "PE", "S/. 1,234,567"},
        {1234567.5, 2, "CO", "$1.234.567,50"},
        {1234567.5, 2, "MX", "$1,234,567.50"},
        {1234567.456, 2, "PE", "S/. 1,234,567.46"},
        {1234, 0, "CO", "$1.234"},  // grouped from four digits on, unlike es's CLDR minimum
        {999.5, 0, "CO", "$1.000"},
        {0, 0, "PE", "S/. 0"},
        {45000, 1, "CO", "$45.000,0"},
        {1234567, 0, "co", "$1.234.567"},  // not exactly "CO": currency branch, es_CO separators
        {1234567, 0, "AR", "$1.234.567"},
        {-45000, 0, "CO", "$-45.000"},
        {-45000, 0, "MX", "-$45,000"},
        {-45000, 0, "AR", "-$45.000"},  // an unknown code: Colombia's look, the sign first
        // Halves that binary doubles hold a few ulps low still round up.
        {1.005, 2, "CO", "$1,01"},
        {2.675, 2, "MX", "$2.68"},
        {0.15 * 3 * 100 + 0.05 * 10, 0, "CO", "$46"},  // 45.5 as a sum of products
        {1234.4999, 0, "CO", "$1.234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::formatCurrency(c.amount, c.decimals, c.pais), c.expected) << c.amount << " " << c.pais;
}

TEST(UtilsFormat, FormatCurrencyFollowsTheCountryState) {
    // The country lives in a singleton, so the test starts from a state that was never loaded,
    // where the default look is Colombia's. The second reset at the end keeps PE from reaching the
    // tests that run after it.
    testsupport::resetPlatformState();
    EXPECT_EQ(Utils::formatCurrency(2500), "$2.500");
    await(PaisProvider::instance().setPais("PE", false));
    EXPECT_EQ(Utils::formatCurrency(2500), "S/. 2,500");
    testsupport::resetPlatformState();
}

TEST(UtilsFormat, FormatNumberStripsMoneySigns) {
    // Separators are dropped without regard to what they mean: $1.234.567,50 becomes 123456750,
    // cents included, so the result suits whole amounts only.
    const std::pair<QString, QString> cases[] = {
        {"S/. 1,234,567", "1234567"},   {"S/.", "0"}, {" S/ 45", "45"},      {"$1.234.567", "1234567"},
        {"$1.234.567,50", "123456750"}, {"-$5", "5"}, {"+57 300", "57 300"}, {"", "0"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Utils::formatNumber(in), out) << in.toStdString();
}

TEST(UtilsFormat, IsValidEmail) {
    // An address with a trailing line break must fail; a pattern closed with $ alone could accept
    // it, since in many regex engines $ also matches before a final newline.
    const std::pair<QString, bool> cases[] = {
        {"ana.ruiz+ventas@correo.com.co", true},
        {"a@b.info", true},
        {"a@b.store", true},  // any ending of two or more letters
        {"ana@correo.example", true},
        {"a@b.online", true},
        {"a@b.c0m", false},
        {"a b@c.com", false},
        {"a@b.c", false},
        {"@b.com", false},
        {"a@b.com\n", false},
        {"", false},
    };
    for (const auto& [in, ok] : cases) EXPECT_EQ(Utils::isValidEmail(in), ok) << in.toStdString();
}

TEST(UtilsFormat, Capitalize) {
    EXPECT_EQ(Utils::capitalize("MARÍA"), "María");
    EXPECT_EQ(Utils::capitalize("éxito total"), "Éxito total");
    EXPECT_EQ(Utils::capitalize(""), "");
}

namespace {

using testsupport::FakeLinkOpener;

// AppContext owns the fake opener while fake keeps a plain pointer to it, for use until TearDown
// installs the real one. Tests change fake->can and fake->result to steer the outcome and read
// opened and snacks afterwards.
class AbrirLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opener = std::make_unique<FakeLinkOpener>(&opened);
        fake = opener.get();
        AppContext::instance().setLinkOpener(std::move(opener));
        Utils::setSnackBarPresenter([this](QWidget*, const SnackBarRequest& r) { snacks.push_back(r); });
        // The clipboard outlives each test; without this, text copied earlier could satisfy a
        // later check.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // The presenter captured this fixture, so it has to go before the fixture is destroyed.
        Utils::setSnackBarPresenter({});
        AppContext::instance().setLinkOpener(std::make_unique<LinkOpener>());
        Settings::setInstance(Settings::defaults());
    }
    // Every call starts from the default settings, so a form replaces the one before it; {phone}
    // in it becomes 573001112233.
    void useChatLink(const QString& form) {
        Settings s = Settings::defaults();
        s.supportChatLinkForm = form;
        s.supportPhone = "573001112233";
        Settings::setInstance(s);
    }
    std::vector<QUrl> opened;
    FakeLinkOpener* fake = nullptr;
    std::vector<SnackBarRequest> snacks;
    QWidget screen;
};

}  // namespace

TEST_F(AbrirLinkTest, OpensTheSupportChatWhenItCan) {
    useChatLink("https://wa.me/{phone}");
    await(Utils::abrirLink(&screen));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://wa.me/573001112233");
    EXPECT_TRUE(snacks.empty());
}

TEST_F(AbrirLinkTest, CopiesTheAddressWhenItCannotOpen) {
    useChatLink("https://wa.me/{phone}");
    fake->can = false;
    await(Utils::abrirLink(&screen));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://wa.me/573001112233");
    ASSERT_EQ(snacks.size(), 1u);
    EXPECT_EQ(snacks[0].text, "URL copiada al portapapeles: https://wa.me/573001112233");
    EXPECT_EQ(snacks[0].background, Utils::kWarningColor);
    EXPECT_EQ(snacks[0].durationMs, 3000);
    EXPECT_EQ(snacks[0].actionLabel, "Abrir");
    // fake->can is still false here: the button is expected to hand over the address without that
    // check holding it back.
    snacks[0].action();  // "Abrir" opens it after all
    ASSERT_EQ(opened.size(), 1u);
}

TEST_F(AbrirLinkTest, NeverHandsOtherSchemesToTheSystem) {
    for (const QString form : {"file:///usr/bin/{phone}", "smb://host/{phone}", "javascript:alert({phone})"}) {
        useChatLink(form);
        // snacks starts empty in every round because the counts below are per form; opened is left
        // alone and has to stay empty through all three.
        snacks.clear();
        await(Utils::abrirLink(&screen));
        EXPECT_TRUE(opened.empty()) << form.toStdString();
        ASSERT_EQ(snacks.size(), 1u);
        EXPECT_TRUE(snacks[0].text.startsWith("URL copiada al portapapeles: "));
        // Pressing the button is a second way in, so it must refuse the scheme as well; it answers
        // with another snack bar that stays 10 seconds.
        snacks[0].action();
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(snacks.size(), 2u);
        EXPECT_EQ(snacks[1].text, "No se pudo abrir el enlace. Copia la URL y ábrela manualmente.");
        EXPECT_EQ(snacks[1].durationMs, 10000);
    }
    useChatLink("whatsapp://send?phone={phone}");  // the configured messaging scheme
    await(Utils::abrirLink(&screen));
    EXPECT_EQ(opened.size(), 1u);
}

// A browser that does not start leaves her without the chat: the link is
// copied and she is told so.
TEST_F(AbrirLinkTest, AFailedOpenCopiesTheLinkAndSaysSo) {
    useChatLink("https://wa.me/{phone}");
    fake->result = false;
    await(Utils::abrirLink(&screen));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://wa.me/573001112233");
    ASSERT_EQ(snacks.size(), 1u);
}

TEST_F(AbrirLinkTest, NoSnackBarWhenTheScreenIsGone) {
    useChatLink("https://wa.me/{phone}");
    fake->can = false;
    // An empty QPointer stands for a screen destroyed meanwhile: the address is still copied, but
    // there is nowhere to show a message.
    await(Utils::abrirLink(QPointer<QWidget>()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://wa.me/573001112233");
    EXPECT_TRUE(snacks.empty());
}

// ---- Category look-ups ----

namespace {

template <typename F>
QString failureOf(F&& run) {
    // Other exception types pass through and fail the test; the closing text matches none of the
    // expected messages, so a call that throws nothing fails too.
    try {
        run();
    } catch (const ServiceException& e) {
        return e.message();
    }
    return "sin fallo";
}

}  // namespace

class CategoriasTest : public testsupport::DevServerTest {};

TEST_F(CategoriasTest, ReadsCategoriesAndSubcategoriesOfOne) {
    const auto a = dev().addConsultant("ana@example.com");
    dev().seed({{"categorias", {{{"id", 1}, {"nombre", "Rostro"}}, {{"id", 2}, {"nombre", "Cuerpo"}}}},
                {"subcategorias",
                 {{{"id", 10}, {"nombre", "Cremas"}, {"categoria", 1}},
                  {{"id", 11}, {"nombre", "Geles"}, {"categoria", 2}}}}});
    const QString token = QString::fromStdString(a.jwt);

    // The temporary service lives until the end of the full expression, and await finishes inside
    // it; a task awaited in a later statement would outlive its service.
    const auto categorias = await(CategoriaService(dev().baseQUrl()).getCategorias(token));
    ASSERT_EQ(categorias.size(), 2u);
    EXPECT_EQ(categorias[0].nombre, "Rostro");

    const auto subs = await(SubcategoriaService(dev().baseQUrl()).getSubcategoriasByCategoria("1", token));
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].nombre, "Cremas");
    const auto sent = dev().requestsTo("/subcategorias");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["query"], "categoria.id=1&_sort=id%3AASC&_start=0&_limit=100");  // every page, in a fixed order
    EXPECT_EQ(sent[0]["headers"]["Authorization"], "Bearer " + a.jwt);
}

TEST_F(CategoriasTest, StatusFailuresCarryTheirMessages) {
    dev().failPath("GET", "/categorias");
    dev().failPath("GET", "/subcategorias");
    const QString base = dev().baseQUrl();
    EXPECT_EQ(failureOf([&] { await(CategoriaService(base).getCategorias("t")); }),
              "Error al conectar con el servidor::Categorias.");
    EXPECT_EQ(failureOf([&] { await(SubcategoriaService(base).getSubcategoriasByCategoria("3", "t")); }),
              "Error al cargar las subcategorías: 500");
    // The category look-up hides a refused connection behind the same message;
    // the subcategory look-up lets it through.
    const QString closed = "http://127.0.0.1:1";
    // Nothing is expected to listen on port 1 of this machine, so the request fails before any
    // HTTP status exists.
    EXPECT_EQ(failureOf([&] { await(CategoriaService(closed).getCategorias("t")); }),
              "Error al conectar con el servidor::Categorias.");
    EXPECT_THROW(await(SubcategoriaService(closed).getSubcategoriasByCategoria("3", "t")), TransportException);
}
