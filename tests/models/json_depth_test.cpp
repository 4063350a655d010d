// Text nested deeper than any real answer is refused as malformed text, by
// every reader of outside JSON, before anything walks the tree.

#include <gtest/gtest.h>

#include <string>

#include "models/cliente.h"
#include "models/json_depth.h"
#include "models/parametro.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"

using models::Json;

namespace {

std::string nested(size_t levels, const std::string& inner = "1") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(JsonDepth, CountsOnlyStructureOutsideStrings) {
    struct Row {
        std::string text;
        bool within;
    };
    const Row rows[] = {
        {nested(64), true},
        {nested(65), false},
        {"{\"a\":" + nested(63) + "}", true},
        {"{\"a\":" + nested(64) + "}", false},
        {"[\"" + std::string(500, '[') + "\"]", true},      // brackets inside a text
        {"[\"\\\"" + std::string(500, '{') + "\"]", true},  // after an escaped quote
        {std::string(100000, ']') + nested(10), true},      // stray closers do not go below zero
    };
    for (const Row& r : rows) EXPECT_EQ(models::jsonDepthWithin(r.text), r.within) << r.text.substr(0, 80);
}

TEST(JsonDepth, DeepTextIsAFormatErrorForEveryReader) {
    const std::string deep = nested(100000);  // about 200 KB, as a hostile answer
    EXPECT_THROW(models::parseJsonLimited(deep), nlohmann::json::parse_error);
    EXPECT_THROW(Cliente::listFromJsonText(deep), nlohmann::json::parse_error);
    const std::string deepInList = "[{\"id\":1,\"nombres\":" + nested(100000) + "}]";
    EXPECT_THROW(Cliente::listFromJsonText(deepInList), nlohmann::json::parse_error);

    HttpResponse answer;
    answer.status = 200;
    answer.body = QByteArray::fromStdString("{\"data\":" + deep + "}");
    EXPECT_THROW(answer.json(), FormatException);
    answer.body = QByteArray::fromStdString("{\"data\":" + nested(60) + "}");
    EXPECT_NO_THROW(answer.json());
}

TEST(JsonDepth, TextFormOfADeepValueNeedsNoDeepStack) {
    // A value built by other means than a limited parse is still read
    // without recursion.
    Json record = Json::object();
    record["id"] = 3;
    record["mensaje"] = Json::parse(nested(50000));
    const Parametro p = Parametro::fromJson(record);
    ASSERT_TRUE(p.mensaje.has_value());
    EXPECT_EQ(p.mensaje->size(), 100001);
    EXPECT_TRUE(p.mensaje->startsWith("[[[["));

    Json mixed = Json::parse(R"({"a":[1,{"b":true}],"c":null})");
    EXPECT_EQ(models::jsonTextForm(mixed), "{a: [1, {b: true}], c: null}");
}

}  // namespace
