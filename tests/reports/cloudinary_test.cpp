/*
 * Runs the image upload service against a local development server that plays both the upload API
 * and the delivery host. The fixture points the process-wide settings at that server and writes a
 * small photo, and the tests then compare the service's JSON results with the requests the server
 * recorded. The settings go back to their defaults after each of these tests. The helpers that
 * build and parse file names are called directly, without a server.
 */
#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "config/settings.h"
#include "reports_support.h"
#include "services/cloudinary_service.h"
#include "services/http/http_client.h"
#include "support/dev_server_fixture.h"

using models::Json;
using testsupport::await;

namespace {

// The form fields of a recorded upload, in the order sent.
std::vector<std::pair<QString, QString>> formOf(const Json& request) {
    QUrlQuery q(QString::fromStdString(request["body"].get<std::string>()));
    std::vector<std::pair<QString, QString>> out;
    // Full decoding turns percent escapes back into characters but leaves a plus sign alone, so
    // base64 text compares byte for byte.
    for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded)) out.emplace_back(k, v);
    return out;
}

}  // namespace

class CloudinaryTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        Settings s = Settings::defaults();
        s.cloudinaryApiBase = dev().baseQUrl();
        s.cloudinaryDeliveryBase = dev().baseQUrl() + "/res";
        s.cloudinaryCloudName = QString::fromStdString(dev().server().options().cloudName);
        Settings::setInstance(s);
        photo = env.dir.filePath("foto.jpeg");
        QFile f(photo);
        f.open(QIODevice::WriteOnly);
        // The length 20 is 4 header bytes plus 16 of text. The space after \xE0 ends the hex
        // escape, which would otherwise swallow the d of "datos".
        f.write(QByteArray("\xFF\xD8\xFF\xE0 datos de imagen", 20));
    }
    void TearDown() override { Settings::setInstance(Settings::defaults()); }
    reports::Environment env;
    QString photo;
    CloudinaryService& service = CloudinaryService::instance();
};

TEST_F(CloudinaryTest, ProfileUploadSendsTheDataUriAndGivesAReachableFileName) {
    const Json r = await(service.uploadProfileImage(photo, 3, 7, "María José", "Núñez Peña"));
    ASSERT_EQ(r["success"], true) << r.dump();
    // Both ids come first, then the names in lower case without accents or spaces, then the time,
    // so the match needs a clock fixed at 2026-03-05 09:07:03.
    const QString expectedId = "3_7_mariajose_nunezpena_20260305_090703";
    EXPECT_EQ(r["filename"], (expectedId + ".jpg").toStdString());
    for (const char* key : {"public_id", "secure_url", "url", "width", "height", "format"})
        EXPECT_TRUE(r.contains(key));

    const Json uploads = dev().requestsTo("/v1_1/" + dev().server().options().cloudName + "/image/upload");
    ASSERT_EQ(uploads.size(), 1u);
    const auto form = formOf(uploads[0]);
    ASSERT_EQ(form.size(), 3u);
    EXPECT_EQ(form[0].first, "file");
    QFile sent(photo);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(form[0].second, "data:jpeg;base64," + QString::fromLatin1(sent.readAll().toBase64()));
    EXPECT_EQ(form[1], std::make_pair(QString("upload_preset"), QString("consultoras")));
    EXPECT_EQ(form[2], std::make_pair(QString("public_id"), expectedId));

    // The fixed-version address serves the stored photo.
    const QString url = service.buildProfileImageUrl(QString::fromStdString(r["filename"]));
    EXPECT_EQ(url, Settings::instance().cloudinaryDeliveryBase + "/" + Settings::instance().cloudinaryCloudName +
                       "/image/upload/v1753805809/profile_pictures/" + expectedId + ".jpg");
    EXPECT_EQ(await(Http::get(QUrl(url))).status, 200);
}

TEST_F(CloudinaryTest, FailuresAreResultsNotExceptions) {
    const Json sinId = await(service.uploadImage(photo, ""));
    EXPECT_EQ(sinId["success"], true);
    // This reads the latest request, so it has to run before another call reaches the server.
    const auto form = formOf(dev().requests().back());
    EXPECT_EQ(form.back(), std::make_pair(QString("folder"), QString("profile_pictures")));

    dev().setFail(devserver::Service::ImageUpload, devserver::FailMode::Error, 400);
    // Comparing the dumped text also pins the order of the keys, not just their values.
    EXPECT_EQ(await(service.uploadProfileImage(photo, 1, 2, "a", "b")).dump(),
              R"({"success":false,"error":"Failed to upload image","status_code":400})");

    const Json missing = await(service.uploadImage(env.dir.filePath("no-existe.png"), "x"));
    EXPECT_EQ(missing["success"], false);
    EXPECT_TRUE(missing["error"].is_string());
}

TEST(CloudinaryNames, CleanedNamesAndFileNamesFromAddresses) {
    EXPECT_EQ(CloudinaryService::_cleanString("  Ñandú Ülla-Mäe 2 "), "nanduullamae2");
    EXPECT_EQ(CloudinaryService::_cleanString("@#$%"), "");
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    // A name with nothing usable cleans to empty but keeps its separators, hence the two
    // underscores after 1_2.
    EXPECT_EQ(CloudinaryService::_generateProfileFileName(1, 2, "***", "Ríos", t), "1_2__rios_20260102_030405");
    EXPECT_EQ(CloudinaryService::_extractFileNameFromUrl("https://h/c/image/upload/v1/profile_pictures/a_b.png"),
              "a_b.png");
    EXPECT_EQ(CloudinaryService::_extractFileNameFromUrl("https://h/c/image/upload/v1/otra/foto.webp"), "foto.webp");
    // An address without a path gives no value rather than an empty name.
    EXPECT_EQ(CloudinaryService::_extractFileNameFromUrl("https://h"), std::nullopt);
}
