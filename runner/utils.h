#pragma once

#include <string>
#include <string_view>
#include <vector>

// Gives a program started without a console one of its own, with standard
// output and standard error written to it. Only Windows has the notion; a
// program started from a terminal elsewhere keeps writing to it anyway.
void OpenDebugConsole();

// The process's command-line arguments after the program name, each as
// UTF-8 text.
std::vector<std::string> CommandLineArgumentsUtf8();

// Wide text to UTF-8. Null, empty or invalid input gives the empty text.
// The wide text is UTF-16 on Windows and UTF-32 elsewhere.
std::string WideToUtf8(const wchar_t* wide_string);

#ifdef _WIN32
// The splitting behind CommandLineArgumentsUtf8, for a given command line.
std::vector<std::string> CommandLineArgumentsUtf8(const wchar_t* command_line);
#else
// The splitting behind CommandLineArgumentsUtf8 for the NUL-separated form
// of /proc/self/cmdline.
std::vector<std::string> ArgumentsFromProcCmdline(std::string_view cmdline);
#endif
