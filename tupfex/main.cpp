#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "clean_job.h"
#include "tupfex_form.h"

namespace {

constexpr char kUsage[] =
    "Usage: tupfex [FILE.bmp]\n"
    "Without a file, opens the window. With one, cleans it of one-pixel errors, writes\n"
    "bitmap_new.bmp into the same folder and prints how many pixels were repainted.\n";

// Cleaning from a script: no window, so no display is needed.
int CleanFromCommandLine(const char* input) {
  try {
    const tupfex::CleanResult result = tupfex::CleanBitmapFile(input);
    std::printf("%s\n", tupfex::CountMessage(result.repainted).c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tupfex: %s\n", error.what());
    return 1;
  }
}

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

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2) return CleanFromCommandLine(argv[1]);
  if (argc > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }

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
