// The window of tupfex with Qt 6 Widgets.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tupfex_form.h"
#include "window.h"

namespace {

constexpr char kNoDisplay[] =
    "tupfex: no display to open the window on; to clean a bitmap without a window, run "
    "`tupfex FILE`\n";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// What the toolkit says while it looks for a display is held back: when it
// finds none, our one line replaces its messages and its abort.
std::string* g_startup_messages = nullptr;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    std::_Exit(1);
  }
  if (g_startup_messages) *g_startup_messages += message.toStdString() + "\n";
}

}  // namespace

namespace tupfex {

std::string CountText(int& argc, char** argv, std::int64_t repainted) {
  QCoreApplication app(argc, argv);  // for the translation of the count
  return TTupfexForm::CountText(repainted).toStdString();
}

int RunWindow(int& argc, char** argv) {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  std::string startup_messages;
  g_startup_messages = &startup_messages;
  qInstallMessageHandler(HoldStartupMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  g_startup_messages = nullptr;
  std::fputs(startup_messages.c_str(), stderr);
  TTupfexForm TupfexForm;
  TupfexForm.show();
  return app.exec();
}

}  // namespace tupfex
