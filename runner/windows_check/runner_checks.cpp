// Checks of the host's pure Windows functions, run under Wine. Plain
// checks rather than a test framework: nothing else is built for Windows.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utils.h"
#include "window_metrics.h"

namespace {

// Failed checks add up here instead of ending the run, so one run reports every failure; main
// turns the total into the exit status.
int g_failures = 0;

// Returns whether or not the check held, so it guards nothing: a caller that needs a condition
// before using a value has to test that itself.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++g_failures;
    }
}

using Args = std::vector<std::string>;

void CheckWideToUtf8() {
    Check(WideToUtf8(nullptr).empty(), "null text gives empty");
    Check(WideToUtf8(L"").empty(), "empty text gives empty");
    Check(WideToUtf8(L"abc") == "abc", "ASCII passes through");
    // The literal is split because a hex escape swallows every hex digit after it: "\xb1and" would
    // read the a as part of the escape.
    Check(WideToUtf8(L"\u00f1and\u00fa") ==
              "\xc3\xb1"
              "and"
              "\xc3\xba",
          "non-ASCII becomes its UTF-8 bytes");
    // Outside the 16-bit range, so Windows stores it as two wchar_t units; the expected result is
    // one four-byte sequence.
    Check(WideToUtf8(L"\U0001F484") == "\xf0\x9f\x92\x84", "a surrogate pair is one code point");
    // 0xD800 opens a surrogate pair, but b follows instead of the second half. The closing 0 is
    // needed because a braced array gets no terminator.
    const wchar_t lone_surrogate[] = {L'a', 0xD800, L'b', 0};
    Check(WideToUtf8(lone_surrogate).empty(), "invalid UTF-16 gives empty");
}

void CheckCommandLine() {
    Check(CommandLineArgumentsUtf8(L"app.exe").empty(), "no arguments");
    Check(CommandLineArgumentsUtf8(L"\"C:\\Program Files\\app.exe\" \"con espacio\" b") == Args{"con espacio", "b"},
          "quoted argument with spaces arrives whole, without quotes");
    Check(CommandLineArgumentsUtf8(L"app.exe \u00f1and\u00fa") == Args{"\xc3\xb1"
                                                                       "and"
                                                                       "\xc3\xba"},
          "non-ASCII argument arrives as UTF-8");
}

void CheckMetrics() {
    Check(host::ScaledWindowRect(10, 10, 1280, 720, 96) == host::PhysicalRect{10, 10, 1280, 720}, "96 DPI");
    // 144 / 96 = 1.5, and the origin scales with the size: 10 becomes 15, 1280 becomes 1920, 720
    // becomes 1080.
    Check(host::ScaledWindowRect(10, 10, 1280, 720, 144) == host::PhysicalRect{15, 15, 1920, 1080}, "144 DPI");
    // The last term tests for an absent answer, not for false.
    Check(
        host::DarkTitleBarFor(0u) == true && host::DarkTitleBarFor(1u) == false && !host::DarkTitleBarFor(std::nullopt),
        "theme value rule");
}

void CheckVersionResource() {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD handle = 0;
    // Zero means the resource could not be sized; the buffer is then empty and the chain below
    // stops at its first test.
    const DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
    std::vector<char> data(size);
    wchar_t* value = nullptr;
    UINT length = 0;
    // On success value points into data, so the buffer must outlive it.
    const bool read = size > 0 && ::GetFileVersionInfoW(path, 0, size, data.data()) &&
                      ::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904e4\\ProductVersion",
                                       reinterpret_cast<void**>(&value), &length);
    // read comes first because value is still null when the lookup failed.
    Check(read && std::wstring(value) == L"1.0.44+44", "product version resource");
    Check(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)) != nullptr, "icon 101");
}

}  // namespace

int main() {
    CheckWideToUtf8();
    CheckCommandLine();
    CheckMetrics();
    CheckVersionResource();
    if (g_failures == 0) std::puts("runner checks: all passed");
    return g_failures == 0 ? 0 : 1;
}
