// The window of tupfex with the Win32 API: a progress bar and a Start button.
// A click on Start asks for a bitmap, cleans it of one-pixel errors, saves
// bitmap_new.bmp beside it and tells how many pixels were repainted. During a
// run the bar shows the progress and the window's background takes the colour
// of the pixel being tested.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "clean_job.h"
#include "window.h"

namespace {

constexpr int kLeft = 194, kTop = 107;               // where the window opens
constexpr int kOuterWidth = 259, kOuterHeight = 83;  // frame and title bar included
constexpr int kStartId = 1;

struct Window {
  HWND frame = nullptr;
  HWND gauge = nullptr;
  HWND start = nullptr;
  COLORREF colour = 0;
  HBRUSH brush = nullptr;
};

Window g_window;

bool German() { return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_GERMAN; }

std::wstring Wide(const std::string& text) {
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                          nullptr, nullptr);
  return out;
}

void SetColour(COLORREF colour) {
  if (colour == g_window.colour && g_window.brush) return;
  if (g_window.brush) ::DeleteObject(g_window.brush);
  g_window.colour = colour;
  g_window.brush = ::CreateSolidBrush(colour);
  ::InvalidateRect(g_window.frame, nullptr, TRUE);
}

// Lets the window draw itself while a run goes on.
void ProcessEvents() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// The file chosen in the open-file dialog, or an empty string when it was cancelled.
std::wstring ExecOpenDialog() {
  wchar_t file[32768] = L"";
  static const wchar_t kFilter[] = L"*.bmp\0*.bmp\0";
  const std::wstring title = German() ? L"W\u00e4hle Bitmap" : L"Choose a bitmap";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = g_window.frame;
  dialog.lpstrFilter = kFilter;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file / sizeof file[0];
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  return ::GetOpenFileNameW(&dialog) ? std::wstring(file) : std::wstring();
}

void StartClick() {
  const std::wstring chosen = ExecOpenDialog();
  if (chosen.empty()) return;
  tupfex::CleanResult result;
  try {
    // Paths are UTF-8 inside the programs.
    const std::filesystem::path input(Utf8(chosen));
    result = tupfex::CleanBitmapFile(input, [](int percent, std::uint32_t colour) {
      ::SendMessageW(g_window.gauge, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
      SetColour(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
      ProcessEvents();
    });
  } catch (const std::exception& error) {
    ::MessageBoxW(g_window.frame, Wide(error.what()).c_str(), L"Tupfex", MB_OK | MB_ICONERROR);
    return;
  }
  int argc = 0;
  const std::wstring text = Wide(tupfex::CountText(argc, nullptr, result.repainted));
  ::MessageBoxW(g_window.frame, text.c_str(), L"Tupfex", MB_OK);
}

LRESULT CALLBACK WindowProc(HWND frame, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(w) == kStartId && HIWORD(w) == BN_CLICKED) StartClick();
      return 0;
    case WM_ERASEBKGND: {
      RECT area;
      ::GetClientRect(frame, &area);
      ::FillRect(reinterpret_cast<HDC>(w), &area, g_window.brush);
      return 1;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(frame, message, w, l);
  }
}

void CreateControls(HINSTANCE instance) {
  const HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  g_window.gauge = ::CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 8, 8, 233,
                                     18, g_window.frame, nullptr, instance, nullptr);
  ::SendMessageW(g_window.gauge, PBM_SETRANGE32, 0, 100);
  g_window.start = ::CreateWindowExW(
      0, L"BUTTON", L"Start", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 8, 32, 75, 17,
      g_window.frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStartId)), instance, nullptr);
  ::SendMessageW(g_window.start, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  ::SetFocus(g_window.start);
}

}  // namespace

namespace tupfex {

std::string CountText(int&, char**, std::int64_t repainted) {
  const std::string n = std::to_string(repainted);
  return German() ? n + " Ein-Pixel-Fehler bereinigt." : "One-pixel errors repainted: " + n + ".";
}

int RunWindow(int&, char**) {
  // Started on its own (not from a console window), the program got a
  // console of its own, which only the window should show.
  DWORD processes[2];
  if (::GetConsoleProcessList(processes, 2) == 1) ::FreeConsole();

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW type{};
  type.lpfnWndProc = WindowProc;
  type.hInstance = instance;
  type.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  type.lpszClassName = L"TupfexForm";
  ::RegisterClassW(&type);
  SetColour(::GetSysColor(COLOR_BTNFACE));

  g_window.frame = ::CreateWindowExW(
      0, L"TupfexForm", L"Tupfex", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, kLeft,
      kTop, kOuterWidth, kOuterHeight, nullptr, nullptr, instance, nullptr);
  if (!g_window.frame) {
    std::fputs("tupfex: the window could not be opened\n", stderr);
    return 1;
  }
  CreateControls(instance);
  ::ShowWindow(g_window.frame, SW_SHOWNORMAL);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (::IsDialogMessageW(g_window.frame, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace tupfex
