#include "utils.h"

#ifdef _WIN32

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

void OpenDebugConsole() {
    if (!::AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    // The C++ streams keep their own view of the C streams.
    std::ios::sync_with_stdio();
    // The engine writes through the same standard streams, so there is
    // nothing further of its own to resynchronise.
}

std::string WideToUtf8(const wchar_t* wide_string) {
    if (wide_string == nullptr) return {};
    // -1: the whole text with its terminator, so the size includes it.
    const int size =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide_string, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};  // 1: empty input; 0: invalid UTF-16 or failure
    std::string utf8(static_cast<size_t>(size - 1), '\0');
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide_string, size - 1, utf8.data(),
                                                size - 1, nullptr, nullptr);
    if (converted == 0) return {};
    return utf8;
}

std::vector<std::string> CommandLineArgumentsUtf8(const wchar_t* command_line) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(command_line, &argc);
    if (argv == nullptr) return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(WideToUtf8(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

std::vector<std::string> CommandLineArgumentsUtf8() { return CommandLineArgumentsUtf8(::GetCommandLineW()); }

#else  // Linux

#include <fstream>
#include <iterator>

void OpenDebugConsole() {}

std::string WideToUtf8(const wchar_t* wide_string) {
    if (wide_string == nullptr) return {};
    std::string utf8;
    for (const wchar_t* p = wide_string; *p != 0; ++p) {
        const auto c = static_cast<char32_t>(*p);
        // Surrogates and values past the last code point are not text.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {};
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::vector<std::string> ArgumentsFromProcCmdline(std::string_view cmdline) {
    std::vector<std::string> arguments;
    bool program = true;
    while (!cmdline.empty()) {
        const size_t end = cmdline.find('\0');
        const std::string_view argument = cmdline.substr(0, end);
        if (!program) arguments.emplace_back(argument);
        program = false;
        if (end == std::string_view::npos) break;
        cmdline.remove_prefix(end + 1);
    }
    return arguments;
}

// The arguments as the shell passed them: already split, and UTF-8 bytes
// on any desktop that is not decades old.
std::vector<std::string> CommandLineArgumentsUtf8() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file) return {};
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ArgumentsFromProcCmdline(raw);
}

#endif
