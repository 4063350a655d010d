/*
 * Checks the host's pure helpers, which need no window: scaling a rectangle by DPI, choosing the
 * title bar theme, converting wide text to UTF-8 and splitting a NUL-separated command line. Each
 * test feeds literal values and compares whole results, so the tables double as the list of
 * supported edge cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils.h"
#include "window_metrics.h"

namespace {

TEST(WindowMetricsTest, WindowRectFollowsTheMonitorDpi) {
    struct Case {
        unsigned dpi;
        host::PhysicalRect expected;
    };
    // The factor is dpi / 96. At 120 it is 1.25, so 10 gives 12.5 and is cut to 12, while 1280
    // gives 1600 and 720 gives 900.
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},   {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}}, {168, {17, 17, 2240, 1260}},  // 17.5 truncated toward zero
        {192, {20, 20, 2560, 1440}},
    };
    for (const Case& c : cases) EXPECT_EQ(host::ScaledWindowRect(10, 10, 1280, 720, c.dpi), c.expected) << c.dpi;
}

TEST(WindowMetricsTest, TitleBarIsDarkOnlyWhenLightThemeIsOff) {
    EXPECT_EQ(host::DarkTitleBarFor(0u), std::optional<bool>(true));
    EXPECT_EQ(host::DarkTitleBarFor(1u), std::optional<bool>(false));
    EXPECT_EQ(host::DarkTitleBarFor(2u), std::optional<bool>(false));
    // An absent setting stays absent instead of becoming false, so callers can tell "light" from
    // "not known".
    EXPECT_EQ(host::DarkTitleBarFor(std::nullopt), std::nullopt);
}

TEST(WideToUtf8Test, ConvertsValidTextAndEmptiesInvalidText) {
    const wchar_t lone_surrogate[] = {L'a', wchar_t(0xD800), L'b', 0};
    // One above U+10FFFF, the last code point. It fits a single element only where wchar_t is 32
    // bits wide.
    const wchar_t past_last[] = {L'a', wchar_t(0x110000), 0};
    struct Case {
        const wchar_t* input;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"Valdora 2.0", "Valdora 2.0"},
        {L"\u00f1and\u00fa",
         "\xc3\xb1"
         "and"
         "\xc3\xba"},
        {L"\u20ac", "\xe2\x82\xac"},
        {L"\U0001F484", "\xf0\x9f\x92\x84"},
        {lone_surrogate, ""},
        {past_last, ""},
    };
    // One bad element empties the whole result; the valid "a" before it is not kept.
    for (const Case& c : cases) EXPECT_EQ(WideToUtf8(c.input), c.expected);
}

TEST(CommandLineTest, ArgumentsAfterTheProgramNameAsGiven) {
    using Args = std::vector<std::string>;
    using namespace std::string_view_literals;
    // The sv suffix keeps the NULs inside the literal; a plain const char* would end at the first
    // one.
    EXPECT_EQ(ArgumentsFromProcCmdline("valdora\0"sv), Args{});
    EXPECT_EQ(ArgumentsFromProcCmdline(""sv), Args{});
    EXPECT_EQ(ArgumentsFromProcCmdline("valdora\0con espacio\0b\0"sv), (Args{"con espacio", "b"}));
    EXPECT_EQ(ArgumentsFromProcCmdline("valdora\0\xc3\xb1"
                                       "and\xc3\xba\0"sv),
              Args{"\xc3\xb1"
                   "and\xc3\xba"});
    // Two NULs in a row enclose an empty argument, which must survive as "".
    EXPECT_EQ(ArgumentsFromProcCmdline("valdora\0\0x\0"sv), (Args{"", "x"}));
}

}  // namespace
