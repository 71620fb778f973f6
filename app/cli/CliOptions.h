// The options of palvick-cli, turned into the same run request the window builds.
//
// palvick-cli (--points FILE | --grid FILE) [--out FILE] [--format FORMAT]
//             [--depth-type m|mas] [--depth NUMBER] [--rho NUMBER] [--delrho NUMBER]
//             [--region XMIN/XMAX/YMIN/YMAX [--border N]] [--band N] [--variable NAME]
//             [--north-up] [--quiet]
// palvick-cli --info FILE [--band N] [--variable NAME]
// (FILE?NAME, as GMT names one grid of a file, is FILE with --variable NAME.)
// palvick-cli --help | --version
//
// FORMAT is a name of the output format table (OutputFormats.h); without it a grid
// run's --out extension chooses. The three settings stay texts: the run reads them with the window's rules and
// messages. Region bounds are numbers under the environment's decimal separator.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runs/Calc.h"
#include "platform/FormatSettings.h"

namespace palvick::cli {

struct CliOptions {
  RunRequest request;  // the window's defaults where an option is not given
  std::string info;    // --info: the grid file to describe instead of a run
  bool quiet = false;  // no final message
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  CliOptions options;
  std::string error;  // empty when the arguments were usable
  bool Ok() const { return error.empty(); }
};

// args are the arguments after the program name.
ParsedOptions ParseCliOptions(std::span<const std::string_view> args,
                              const TFormatSettings& settings);

// The text of --help.
std::string_view UsageText();

}  // namespace palvick::cli
