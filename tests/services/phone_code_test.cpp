#include <QSet>

#include "platform/preferences.h"
#include "service_test_support.h"
#include "services/auth_service.h"

using namespace svctest;

namespace {

class PhoneCodeTest : public ServiceTest {
protected:
    // The base SetUp must run first, since signing up a consultant needs the server and settings
    // it prepares.
    void SetUp() override {
        ServiceTest::SetUp();
        ana = consultant("ana@example.com");
        token = QString::fromStdString(ana.jwt);
        watchSecret(phone);
    }
    // A record as another device would have left it.
    void seedCode(const json& fields) {
        // Keys in `fields` win over these defaults. No "code" is set here, so a case that leaves
        // it out seeds a record without one.
        json record = {{"phone", phone.toStdString()}, {"used", false}};
        record.update(fields);
        dev().seed({{"phone-confirmation-codes", json::array({record})}});
    }
    testsupport::DevServerFixture::Account ana;
    QString token;
    const QString phone = QStringLiteral("+573001112233");
};

TEST_F(PhoneCodeTest, SentCodeIsVerifiedOnceAndMarkedUsed) {
    AuthService auth;
    const QString code = AuthService::generateOtpCode();
    watchSecret(code);
    const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(120);
    // The expiry is handed over in local time but must be sent in UTC: at five hours behind UTC,
    // 05:02 local has to go out as 10:02 with a final Z.
    const ServiceResult sent = await(auth.sendPhoneConfirmationCode(code, expires.toLocalTime(), phone, token));
    ASSERT_TRUE(sent.success) << sent.errorMessage.toStdString();
    const json post = only("/phone-confirmation-codes");
    const json body = json::parse(post["body"].get<std::string>());
    // The json type here keeps insertion order, so this pins "phone" as the first key of the body.
    EXPECT_EQ(body.begin().key(), "phone");
    EXPECT_EQ(body["phone"], phone.toStdString());
    EXPECT_EQ(body["used"], false);
    EXPECT_EQ(body["code"], code.toStdString());
    EXPECT_EQ(body["expiresAt"], expires.toString(Qt::ISODateWithMs).toStdString());
    EXPECT_TRUE(QString::fromStdString(body["expiresAt"]).endsWith('Z'));

    // The typed code is not trimmed. This refusal must also leave the record unused, since the
    // right code has to work next.
    const ServiceResult spaced = await(auth.verifyPhoneConfirmationCode(" " + code, phone, token));
    EXPECT_EQ(spaced.errorCode, "PHONE_CODE_INVALID");

    const ServiceResult ok = await(auth.verifyPhoneConfirmationCode(code, phone, token));
    ASSERT_TRUE(ok.success) << ok.errorMessage.toStdString();
    EXPECT_EQ(ok.data["used"], true);
    // Index 0 is the POST, so index 1 is the lookup made by the spaced attempt.
    const json lookup = dev().requestsTo("/phone-confirmation-codes").at(1);
    EXPECT_EQ(param(lookup, "phone"), phone.toStdString());  // the "+" survives
    EXPECT_EQ(param(lookup, "used"), "false");
    EXPECT_EQ(param(lookup, "_limit"), "1");
    EXPECT_EQ(param(lookup, "_sort"), "created_at:DESC");

    // The record is now marked used and the lookup asks for used=false, so it is not found at all
    // rather than reported as already used.
    EXPECT_EQ(await(auth.verifyPhoneConfirmationCode(code, phone, token)).errorCode, "PHONE_CODE_NOT_FOUND");
}

// The server only filters; code and expiry are judged by the service. A numeric 482913 equals the
// typed "482913", a missing or unreadable expiry does not refuse, and an old created_at alone does
// not expire a code. The last case types nothing against a record with no code: empty must not
// match absent.
TEST_F(PhoneCodeTest, StoredRecordsAreCheckedHere) {
    struct Case {
        const char* name;
        json record;
        const char* typed;
        const char* code;
    } cases[] = {
        {"numeric code", {{"code", 482913}}, "482913", nullptr},
        {"no expiry", {{"code", "482913"}, {"created_at", "2020-01-01T00:00:00.000Z"}}, "482913", nullptr},
        {"expired", {{"code", "482913"}, {"expiresAt", "2020-01-01T00:00:00.000Z"}}, "482913", "PHONE_CODE_EXPIRED"},
        {"expiry under the other key",
         {{"code", "482913"}, {"ExpiresAt", "2020-01-01T00:00:00Z"}},
         "482913",
         "PHONE_CODE_EXPIRED"},
        {"unparsable expiry", {{"code", "482913"}, {"expiresAt", "mañana"}}, "482913", nullptr},
        {"wrong code", {{"code", "482913"}}, "482914", "PHONE_CODE_INVALID"},
        {"no stored code", json::object(), "", "PHONE_CODE_INVALID"},
    };
    AuthService auth;
    for (const Case& c : cases) {
        // Every case starts from an emptied server, so a record left by the case before cannot be
        // the one looked up. The account is signed up again to get a token for it.
        dev().reset();
        ana = consultant("ana@example.com");
        token = QString::fromStdString(ana.jwt);
        seedCode(c.record);
        const ServiceResult r = await(auth.verifyPhoneConfirmationCode(c.typed, phone, token));
        if (!c.code) {
            EXPECT_TRUE(r.success) << c.name << ": " << r.errorMessage.toStdString();
        } else {
            EXPECT_EQ(r.errorCode.toStdString(), c.code) << c.name;
            EXPECT_TRUE(dev().requests().back()["method"] == "GET") << c.name << ": no PUT after a refusal";
        }
    }
}

TEST_F(PhoneCodeTest, ARecordMarkedUsedIsRefusedEvenIfTheLookupReturnsIt) {
    // A canned server ignores the used=false filter, so the service has to notice the mark itself,
    // here under the capitalised key "Used".
    CannedServer used(200, R"([{"id":5,"code":"482913","Used":true}])");
    const ServiceResult r = await(AuthService(used.base(), "").verifyPhoneConfirmationCode("482913", phone, token));
    EXPECT_EQ(r.errorCode, "PHONE_CODE_ALREADY_USED");
    EXPECT_EQ(r.errorMessage, "Este código ya fue utilizado");

    // The code matches, but without an id there is no record to mark used, so the verification is
    // refused.
    CannedServer noId(200, R"([{"code":"482913"}])");
    EXPECT_EQ(await(AuthService(noId.base(), "").verifyPhoneConfirmationCode("482913", phone, token)).errorCode,
              "PHONE_CODE_ENTRY_INVALID");
    CannedServer down(500, "{}");
    EXPECT_EQ(await(AuthService(down.base(), "").verifyPhoneConfirmationCode("482913", phone, token)).errorCode,
              "PHONE_CODE_FETCH_ERROR");
    // Nothing is expected to listen on this port. A request that gets no answer has a different
    // code from one answered with status 500.
    EXPECT_EQ(
        await(AuthService("http://127.0.0.1:1", "").verifyPhoneConfirmationCode("482913", phone, token)).errorCode,
        "PHONE_CODE_VERIFY_EXCEPTION");
}

TEST_F(PhoneCodeTest, SendFailures) {
    CannedServer refused(400, R"({"message":"teléfono inválido"})");
    const ServiceResult r = await(AuthService(refused.base(), "")
                                      .sendPhoneConfirmationCode("111111", QDateTime::currentDateTime(), phone, token));
    EXPECT_EQ(r.errorCode, "PHONE_CODE_SEND_ERROR");
    EXPECT_EQ(r.errorMessage, "teléfono inválido");
    // The status says created, but the body is not JSON; success needs both.
    CannedServer html(201, "<html>", "text/html");
    const ServiceResult bad = await(
        AuthService(html.base(), "").sendPhoneConfirmationCode("111111", QDateTime::currentDateTime(), phone, token));
    EXPECT_EQ(bad.errorCode, "PHONE_CODE_SEND_EXCEPTION");
    EXPECT_FALSE(bad.errorMessage.isEmpty());
}

TEST(OtpCode, SixDigitsFromTheWholeRange) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString code = AuthService::generateOtpCode();
        ASSERT_EQ(code.size(), 6) << code.toStdString();
        const int value = code.toInt();
        EXPECT_GE(value, 100000);
        EXPECT_LE(value, 999999);
        seen.insert(code);
    }
    // 200 draws from 900,000 values should repeat about 0.02 times, so the margin of nine is
    // ample, while a generator with 190 values or fewer can never pass.
    EXPECT_GT(seen.size(), 190);  // not a fixed or narrow sequence
}

}  // namespace
