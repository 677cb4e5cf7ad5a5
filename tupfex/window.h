#pragma once

// What tupfex's program asks of its window toolkit, in one small interface:
// window_qt.cpp gives it with Qt 6 Widgets (Linux), window_win32.cpp with the
// Win32 API (Windows, where no Qt is at hand for the cross build).

#include <cstdint>
#include <string>

namespace tupfex {

// "One-pixel errors repainted: N." in the user's language (German or English).
std::string CountText(int& argc, char** argv, std::int64_t repainted);

// Opens the window and runs it until it is closed; the program's exit status.
int RunWindow(int& argc, char** argv);

}  // namespace tupfex
