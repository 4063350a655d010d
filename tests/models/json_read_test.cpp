// Shared reading helpers: ISO 8601 dates, text forms, related records.

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>

#include "record_table.h"
#include "models/json_read.h"

using models::Json;
using models::JsonReader;
using models::JsonReadError;

namespace {

struct DateRow {
    const char* text;
    const char* written;  // nullptr: the text is no date
    bool utc = false;
};

// A zone in the text moves the time to UTC; without one the time stays local and is written with
// no suffix. So 15:04:05,5+01:30 loses an hour and a half and becomes 13:34:05.500Z, and 01:00 at
// +05 on 1 March 2024 falls back to 20:00 on 29 February, a leap day.
TEST(IsoDate, ReadsAndWritesThePartsForms) {
    const DateRow rows[] = {
        {"2024-03-01T15:04:05.123Z", "2024-03-01T15:04:05.123Z", true},
        {"1990-05-12", "1990-05-12T00:00:00.000"},
        {"19900512", "1990-05-12T00:00:00.000"},
        {"2024-03-01T15:04:05", "2024-03-01T15:04:05.000"},
        {"2024-03-01 15:04", "2024-03-01T15:04:00.000"},
        {"2024-03-01T15", "2024-03-01T15:00:00.000"},
        {"20240301T150405Z", "2024-03-01T15:04:05.000Z", true},
        {"2024-03-01T15:04:05z", "2024-03-01T15:04:05.000Z", true},
        {"2024-03-01T15:04:05,5+01:30", "2024-03-01T13:34:05.500Z", true},
        {"2024-03-01T15:04:05-0300", "2024-03-01T18:04:05.000Z", true},
        {"2024-03-01T01:00:00+05", "2024-02-29T20:00:00.000Z", true},
        {"2024-03-01T15:04:05.1Z", "2024-03-01T15:04:05.100Z", true},
        // QDateTime holds milliseconds: finer fractions are cut.
        {"2024-03-01T15:04:05.123456Z", "2024-03-01T15:04:05.123Z", true},
        {"2024-03-01T15:04:05.000Z", "2024-03-01T15:04:05.000Z", true},
        {"hello", nullptr},
        {"", nullptr},
        {"plain words", nullptr},
        {"24-03-01", nullptr},
        {"2024-3-1", nullptr},
        {"2024-13-01", nullptr},
        {"2024-02-30", nullptr},
        {"2024-03-01T", nullptr},
        {"2024-03-01T25:00", nullptr},
        {"2024-03-01T15:60", nullptr},
        {"2024-03-01T15:04:05.Z", nullptr},
        {"2024-03-01T15:04:05Zjunk", nullptr},
        {"2024-03-01Z", nullptr},
        {"2024-03-01T15:04:05+5", nullptr},
        {" 2024-03-01", nullptr},
    };
    for (const DateRow& row : rows) {
        SCOPED_TRACE(row.text);
        const auto parsed = models::parseIsoDate(std::string_view(row.text));
        // A refused text has nothing to write, and going on would dereference an empty optional.
        if (!row.written) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->timeSpec() == Qt::UTC, row.utc);
        EXPECT_EQ(models::formatIsoDate(*parsed), row.written);
        // What is written reads back to the same instant and basis.
        const auto again = models::parseIsoDate(std::string_view(models::formatIsoDate(*parsed)));
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(models::sameDate(*parsed, *again));
    }
}

// Read as UTC midnight, a plain date would show as the evening before in zones west of Greenwich;
// local midnight keeps the calendar day of the text.
TEST(IsoDate, DateAloneIsLocalMidnight) {
    const auto d = models::parseIsoDate(QStringLiteral("1990-05-12"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(d->date(), QDate(1990, 5, 12));
    EXPECT_EQ(d->time(), QTime(0, 0));
}

TEST(IsoDate, OtherTimeBasesAreWrittenAsUtc) {
    // The zone lies 3600 seconds east of UTC, so 10:00 there is 09:00 in UTC; the offset itself is
    // not kept in the text.
    const QDateTime offset(QDate(2024, 3, 1), QTime(10, 0), QTimeZone(3600));
    EXPECT_EQ(models::formatIsoDate(offset), "2024-03-01T09:00:00.000Z");
    // A default QDateTime is invalid and has no text form, so it becomes a JSON null, not an empty
    // string.
    EXPECT_EQ(models::jsonOf(QDateTime()).dump(), "null");
}

TEST(IsoDate, EqualityWantsSameInstantAndSameBasis) {
    const QDateTime utc(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // toLocalTime changes the basis and not the instant, so the pair still differs on a machine
    // whose own zone is UTC.
    const QDateTime local = utc.toLocalTime();
    EXPECT_TRUE(models::sameDate(utc, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC)));
    EXPECT_FALSE(models::sameDate(utc, local));  // same instant, other basis
    EXPECT_TRUE(models::sameDate(std::optional<QDateTime>{}, std::optional<QDateTime>{}));
    EXPECT_FALSE(models::sameDate(std::optional<QDateTime>{utc}, std::optional<QDateTime>{}));
}

// Values keep the kind they had in the JSON: 3.0 does not shrink to 3, and -0.0 keeps its sign.
// 12345678901234567890 is above the signed 64-bit range but fits the unsigned one, so no digit is
// lost. Text inside lists and objects appears without quotes.
TEST(TextForms, MatchTheBackendReaders) {
    const std::pair<const char*, const char*> rows[] = {
        {"3", "3"},
        {"3.0", "3.0"},
        {"3.5", "3.5"},
        {"-0.0", "-0.0"},
        {"1e21", "1e+21"},
        {"1e-7", "1e-7"},
        {"1.5e-7", "1.5e-7"},
        {"0.000123", "0.000123"},
        {"true", "true"},
        {"\"x y\"", "x y"},
        {"12345678901234567890", "12345678901234567890"},
        {"[1,\"a\"]", "[1, a]"},
        {"{\"a\":1}", "{a: 1}"},
    };
    for (const auto& [json, text] : rows) {
        SCOPED_TRACE(json);
        EXPECT_EQ(models::jsonTextForm(Json::parse(json)), QString::fromUtf8(text));
    }
}

TEST(TextForms, DecimalAndIntegerTexts) {
    // The dot is a decimal point, so 15.000 is fifteen, and a comma refuses the text instead of
    // being skipped as a thousands mark. Spaces around the number are ignored; one inside it is
    // not.
    const std::pair<const char*, std::optional<double>> decimals[] = {
        {"15000", 15000.0},
        {" 15000 ", 15000.0},
        {"15.000", 15.0},
        {"15,000", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1e3", 1000.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-2.5", -2.5},
        {"+3", 3.0},
        {"1e", std::nullopt},
        {"0x10", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const auto& [text, value] : decimals) {
        SCOPED_TRACE(text);
        EXPECT_EQ(models::parseDecimalText(QString::fromUtf8(text)), value);
    }
    // Unlike abc, the word Infinity is read as a number, so a caller can get a non-finite double
    // from text.
    EXPECT_TRUE(std::isinf(*models::parseDecimalText(QStringLiteral("-Infinity"))));

    // 12.0 is refused here, though the decimal reader takes such a text. 9223372036854775807 is
    // the largest qint64 and still fits; the longer row of nines gives no value instead of
    // wrapping or being clamped.
    const std::pair<const char*, std::optional<qint64>> integers[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-7", -7},
        {"+7", 7},
        {"12.0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"1 2", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
    };
    for (const auto& [text, value] : integers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(models::parseIntegerText(QString::fromUtf8(text)), value);
    }
}

// Per-kind readers: good, missing, null and wrong-kind values.
TEST(JsonReaderKinds, OneTable) {
    // No member is called absent, so that key stands for a missing one in the checks below. The
    // value of big is the largest unsigned 64-bit number, which no qint64 can hold.
    const Json obj = Json::parse(R"({
        "int": 5, "float5": 5.0, "text5": "5", "big": 18446744073709551615, "neg": -3,
        "num": 5.5, "txt": "hola", "t": true, "nul": null, "obj": {"id": 3}, "list": [1],
        "date": "2024-03-01T15:04:05.123Z", "baddate": "ayer"
    })");
    const JsonReader r(obj, "Prueba");
    using K = JsonReadError::Kind;
    // True only when f throws a JsonReadError of the wanted kind. No throw gives false, and an
    // exception of another type passes through and fails the test.
    auto fails = [](auto&& f, K kind) {
        try {
            f();
            return false;
        } catch (const JsonReadError& e) {
            return e.kind() == kind;
        }
    };
    EXPECT_EQ(r.optInt("int"), 5);
    EXPECT_EQ(r.optInt("neg"), -3);
    EXPECT_EQ(r.optInt("absent"), std::nullopt);
    EXPECT_EQ(r.optInt("nul"), std::nullopt);
    // 5.0 is stored as a floating number, so the integer reader refuses it even though it is
    // whole.
    EXPECT_TRUE(fails([&] { r.optInt("float5"); }, K::Type));
    EXPECT_TRUE(fails([&] { r.optInt("text5"); }, K::Type));
    EXPECT_TRUE(fails([&] { r.optInt("big"); }, K::Type));
    // optInt turns a missing key and a null into nullopt; reqInt makes both a type error.
    EXPECT_TRUE(fails([&] { r.reqInt("absent"); }, K::Type));
    EXPECT_TRUE(fails([&] { r.reqInt("nul"); }, K::Type));

    EXPECT_EQ(r.optNumber("int"), 5.0);
    EXPECT_EQ(r.optNumber("num"), 5.5);
    EXPECT_TRUE(fails([&] { r.optNumber("text5"); }, K::Type));
    EXPECT_TRUE(fails([&] { r.reqNumber("nul"); }, K::Type));

    EXPECT_EQ(r.optText("txt"), QStringLiteral("hola"));
    EXPECT_TRUE(fails([&] { r.optText("int"); }, K::Type));
    EXPECT_TRUE(fails([&] { r.reqText("absent"); }, K::Type));

    EXPECT_EQ(r.optBool("t"), true);
    EXPECT_TRUE(fails([&] { r.optBool("int"); }, K::Type));
    EXPECT_TRUE(fails([&] { r.optBool("txt"); }, K::Type));

    EXPECT_TRUE(r.optDate("date").has_value());
    EXPECT_TRUE(fails([&] { r.optDate("baddate"); }, K::Format));
    EXPECT_TRUE(fails([&] { r.optDate("int"); }, K::Type));
    EXPECT_EQ(r.optDateText("baddate"), QStringLiteral("ayer"));  // date text is not parsed
    EXPECT_TRUE(fails([&] { r.optDateText("int"); }, K::Type));

    // id or {id}
    EXPECT_EQ(r.idOrObjectId("int"), 5);
    EXPECT_EQ(r.idOrObjectId("obj"), 3);
    EXPECT_EQ(r.idOrObjectId("absent"), std::nullopt);
    // Where an id is expected, text is an error; recordOrId below gives an empty field for text
    // instead.
    EXPECT_TRUE(fails([&] { r.idOrObjectId("text5"); }, K::Type));

    // record or id: anything else gives an empty field without failing.
    auto readId = [](const Json& j) { return j.at("id").get<qint64>(); };
    EXPECT_TRUE(r.recordOrId<qint64>("obj", readId).isRecord());
    EXPECT_EQ(*r.recordOrId<qint64>("obj", readId).record(), 3);
    EXPECT_EQ(r.recordOrId<qint64>("int", readId).id(), 5);
    EXPECT_TRUE(r.recordOrId<qint64>("txt", readId).isEmpty());
    EXPECT_TRUE(r.recordOrId<qint64>("absent", readId).isEmpty());
    EXPECT_TRUE(r.recordOrId<qint64>("float5", readId).isEmpty());

    // nested
    EXPECT_EQ(r.optNested<qint64>("obj", readId), 3);
    EXPECT_EQ(r.optNested<qint64>("nul", readId), std::nullopt);
    // readId would throw the JSON library's own exception on a number, which the fails helper does
    // not catch. A type error here means the reader checks for an object before it calls readId.
    EXPECT_TRUE(fails([&] { r.optNested<qint64>("int", readId); }, K::Type));
    EXPECT_TRUE(fails([&] { r.reqNested<qint64>("absent", readId); }, K::Type));

    // lists
    EXPECT_TRUE(fails([&] { r.optList<qint64>("list", readId); }, K::Type));  // elements must be objects
    EXPECT_TRUE(fails([&] { r.optList<qint64>("obj", readId); }, K::Type));
    // A missing list stays apart from an empty one: the result is nullopt, not a list without
    // elements.
    EXPECT_EQ(r.optList<qint64>("absent", readId), std::nullopt);

    // a reader takes objects only
    EXPECT_TRUE(fails([] { JsonReader bad(Json::array(), "Prueba"); }, K::Type));
}

TEST(JsonReaderKinds, ErrorNamesRecordKeyAndKindButNotTheValue) {
    const Json obj = Json::parse(R"({"celular": 3001234567})");
    try {
        JsonReader(obj, "Cliente").optText("celular");
        // Reached only when nothing was thrown; without it a reader that accepts the number would
        // pass the test.
        FAIL();
    } catch (const JsonReadError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Cliente"), std::string::npos);
        EXPECT_NE(what.find("celular"), std::string::npos);
        EXPECT_NE(what.find("text"), std::string::npos);
        EXPECT_EQ(what.find("3001234567"), std::string::npos);
        EXPECT_EQ(e.key(), "celular");
    }
}

}  // namespace
