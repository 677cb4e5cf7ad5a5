#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>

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

  QApplication app(argc, argv);
  TTupfexForm TupfexForm;
  TupfexForm.show();
  return app.exec();
}
