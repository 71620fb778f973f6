// The options of palvick-cli, turned into the same run request the window builds.
//
// palvick-cli (--points FILE | --grid FILE) [options]
// palvick-cli --info FILE [--band N] [--variable NAME]
// (FILE?NAME, as GMT names one grid of a file, is FILE with --variable NAME.)
// palvick-cli --help | --version
//
// The options are the rows of the option table (request/Options.h): each is read by its
// row, refused where it does not apply, and a value that looks like a slip of units is
// refused unless --force is given. Without --format a grid run's --out extension chooses
// (OutputFormats.h). The three settings stay texts: the run reads them with the window's
// rules and messages. Region bounds are numbers under the environment's decimal separator.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "request/Options.h"
#include "runs/Calc.h"
#include "platform/FormatSettings.h"

namespace palvick::cli {

struct CliOptions {
  RunRequest request;  // the window's defaults where an option is not given
  std::string info;    // --info: the grid file to describe instead of a run
  bool quiet = false;     // no final message, no notes
  bool verbose = false;   // the phases and their times besides
  bool progress = false;  // progress as lines of a log, terminal or not
  bool help = false;
  bool version = false;
};

// A usage error is told in three parts: the reason on a line of its own ("--terms must be a
// whole number from 1 to 10"), the words it refused ("--terms 11") and a hint ("did you
// mean --te?", where to read the rest).
struct ParsedOptions {
  CliOptions options;
  std::string error;  // empty when the arguments were usable
  std::string word;   // the argument refused, as typed; empty when no one word is at fault
  std::string hint;
  bool Ok() const { return error.empty(); }
};

// args are the arguments after the program name.
ParsedOptions ParseCliOptions(std::span<const std::string_view> args,
                              const TFormatSettings& settings);

// The text of --help, made from the option table.
std::string_view UsageText();

// The heading of a group of options in --help and the manual page: "Output:".
std::string_view GroupTitle(OptionGroup group);

}  // namespace palvick::cli
