#pragma once

// tupfex's command line as data: `tupfex --help` and the man page tupfex(1) are
// both made from it, so they cannot tell different stories.
namespace tupfex {

struct OptionHelp {
  const char* names;  // "-o", "-h, --help"
  const char* value;  // the value's name, or "" for none
  const char* text;
};

inline constexpr char kSynopsis[] = "tupfex [-o OUTPUT] [FILE]";
inline constexpr char kAbout[] =
    "Without a file, opens the window. With one (a BMP, or a PNG), cleans it of\n"
    "one-pixel errors, writes bitmap_new.bmp into the same folder, prints how many\n"
    "pixels were repainted and, on standard error, the whole path of the file written.";
inline constexpr OptionHelp kOptions[] = {
    {"-o", "OUTPUT", "write the cleaned bitmap to OUTPUT instead of bitmap_new.bmp"},
    {"-h, --help", "", "this help"},
    {"--version", "", "the version and the commit it was built from"},
};

}  // namespace tupfex
