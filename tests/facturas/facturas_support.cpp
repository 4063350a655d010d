#include "facturas_support.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QProcess>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/known_folders.h"
#include "platform/secure_store.h"
#include "services/auth_service.h"
#include "services/cache_service.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "support/await.h"
#include "support/test_env.h"

namespace facturas_test {

namespace {

// Documents and temporary are the same directory here, so a test that has to tell them apart must
// install its own KnownFolders.
class FolderOf : public KnownFolders {
public:
    explicit FolderOf(QString dir) : m_dir(std::move(dir)) {}
    QString documents() const override { return m_dir; }
    QString temporary() const override { return m_dir; }

private:
    QString m_dir;
};

QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // waitForFinished is also false when the program could not start, so a missing tool is
    // reported here by name.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " falló: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

}  // namespace

void FacturasTest::SetUp() {
    testsupport::resetPlatformState();
    Settings::setInstance(testsupport::settingsFor(base()));
    AppContext::instance().setKnownFolders(std::make_unique<FolderOf>(folder.path()));
}

void FacturasTest::TearDown() {
    // Drops the connections the shared network manager keeps open and lets pending events run
    // before the folders and settings change.
    Http::network().clearConnectionCache();
    QCoreApplication::processEvents();
    AppContext::instance().setKnownFolders(std::make_unique<KnownFolders>());
    Settings::setInstance(Settings::defaults());
}

testsupport::DevServerFixture::Account FacturasTest::signIn(const json& fields, bool withId) {
    auto account = dev().addConsultant("ana" + std::to_string(dev().port()) + "@example.com", "Secreta123",
                                       fields.is_object() ? fields : json::object());
    testsupport::storeSession(account, withId);
    return account;
}

long long FacturasTest::seedFactura(const testsupport::DevServerFixture::Account& account, json factura, json items,
                                    json abonos) {
    json base = {{"numero", "00001"},     {"fecha", "2025-03-10T15:00:00.000Z"},
                 {"estado", "Pendiente"}, {"total", 0},
                 {"totalAbonos", 0},      {"borrador", false},
                 {"causa", nullptr},      {"consultora", account.consultoraId}};
    // A caller's {} arrives as a null json, which update() would reject with an exception, so the
    // defaults then stand alone. A key given in factura replaces its default and the others stay.
    if (factura.is_object()) base.update(factura);
    const long long id = dev().seedId("facturas", base);
    // The id exists only once the invoice is stored, so the link is filled in here and overwrites
    // a factura key the caller set.
    for (auto& i : items) i["factura"] = id;
    for (auto& a : abonos) a["factura"] = id;
    if (!items.empty()) dev().seed({{"items", items}});
    if (!abonos.empty()) dev().seed({{"abonos", abonos}});
    return id;
}

std::vector<std::string> FacturasTest::cachedMonths() {
    std::vector<std::string> out;
    for (const auto& m : testsupport::await(CacheService::getVentas())) {
        // Zero padding keeps text order equal to date order: year 2026 and month 3 give "2026-03".
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d", m["anio"].get<int>(), m["mes"].get<int>());
        out.push_back(buf);
    }
    return out;
}

QString messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ServiceException& e) {
        return e.message();
    }
    return QStringLiteral("<sin error>");
}

int pdfPages(const QString& path) {
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return 0;
}

QString pdfText(const QString& path, int page) {
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The final dash sends the text to standard output, where run() picks it up.
    args << path << QStringLiteral("-");
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), args));
}

QStringList pdfFonts(const QString& path) {
    // pdffonts prints two heading lines, then one line per font, its name first.
    QStringList names;
    const QStringList lines =
        QString::fromUtf8(run(QStringLiteral("pdffonts"), {path})).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) names << lines[i].section(u' ', 0, 0, QString::SectionSkipEmpty);
    return names;
}

QImage pdfImage(const QString& path, int page, int dpi) {
    const QByteArray png =
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), path});
    return QImage::fromData(png, "PNG");
}

}  // namespace facturas_test
