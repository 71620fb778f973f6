// Writes the manual page (palvick-cli.1) and the bash completion (palvick-cli.bash) of the
// command line from the option table, at build time: the folder to write them in is the
// one argument. What --help says, the page says; every name the table has, the shell
// completes.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "app/cli/CliOptions.h"
#include "request/Options.h"

#ifndef PALVICK_VERSION
// Used when the build defines no version. Any value given must be a string literal, since
// ManualPage joins it to the literals beside it.
#define PALVICK_VERSION "unknown"
#endif

namespace palvick::cli {
namespace {

// Text as roff reads it: backslashes doubled, a leading point or quote escaped, and the
// minus signs of option names kept as minus signs.
std::string Roff(std::string_view text) {
  std::string out;
  // At the start of a line roff takes a point or a quote for a request, and the zero-width \&
  // prevents that. Only the first character is looked at, so the text should be a single line.
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) {
    out = "\\&";
  }
  // One pass over the input, so the backslashes added here are not escaped again: "--te" becomes
  // "\-\-te".
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Fixed sections stand around one loop over the option table. Text from the table goes through
// Roff, while the literals are already written as roff.
std::string ManualPage() {
  std::string page = ".TH PALVICK\\-CLI 1 \"\" \"Palvick " PALVICK_VERSION "\" \"User Commands\"\n";
  page += ".SH NAME\npalvick\\-cli \\- isostatic compensation and the gravity of its masses\n";
  page += ".SH SYNOPSIS\n.B palvick\\-cli\n(\\fB\\-\\-points\\fR \\fIFILE\\fR | \\fB\\-\\-grid\\fR "
          "\\fIFILE\\fR) [\\fIoptions\\fR]\n.br\n.B palvick\\-cli\n\\fB\\-\\-info\\fR \\fIFILE\\fR "
          "[\\fB\\-\\-band\\fR \\fIN\\fR] [\\fB\\-\\-variable\\fR \\fINAME\\fR]\n";
  page += ".SH DESCRIPTION\nComputes the isostatic compensation (Airy, Pratt, an elastic plate) "
          "and the gravity of its masses at every point of a point data file or every node of "
          "a grid: Surfer 6 and 7, Geosoft, netCDF (GMT and CF grids), GeoTIFF and the other "
          "rasters GDAL reads, recognised by their content. It runs the same core as the "
          "window, palvick(1), and writes the same files.\n";
  page += ".SH OPTIONS\n";
  // Empty at first, so it differs from any group and the first option opens a heading. Later
  // headings come only where the group changes, so the table must keep a group's options together
  // or its heading is repeated.
  std::optional<OptionGroup> group;
  for (const Option& option : Options()) {
    if (option.group != group) {
      group = option.group;
      page.append(".SS ").append(Roff(GroupTitle(*group))).append("\n");
    }
    page.append(".TP\n.B ").append(Roff(option.name));
    // The quotes keep the leading space inside the macro's argument, as in .B \-\-band " \fIN\fR".
    if (option.TakesValue()) {
      page.append(" \" \\fI").append(Roff(option.valueForm)).append("\\fR\"");
    }
    // Help, unit and default form one sentence, and the closing point is added below, so the
    // table's help texts should not end with one.
    page.append("\n").append(Roff(option.help));
    if (!option.unit.empty()) {
      page.append(", ").append(Roff(option.unit));
    }
    if (!option.defaultText.empty()) {
      page.append(" (default ").append(Roff(option.defaultText)).append(")");
    }
    page += ".\n";
  }
  page += ".SH \"EXIT STATUS\"\n0 completed cleanly (a note is no failure); 1 the run ended "
          "with a message or error, or completed after one; 2 usage error; 128 + the signal's "
          "number when a signal stopped it.\n";
  page += ".SH \"SEE ALSO\"\npalvick(1), gmt(1), gdalinfo(1)\n";
  return page;
}

// Completes option names; FILE values as files, the values a form lists ("m|mas") as those.
std::string BashCompletion() {
  // names becomes the word list offered after a dash; cases collects the shell's case rows, chosen
  // by the previous word.
  std::string names;
  std::string cases;
  for (const Option& option : Options()) {
    if (!names.empty()) {
      names += ' ';
    }
    names.append(option.name);
    const std::string_view form = option.valueForm;
    // Tested before the list, so a form that mentions FILE completes files even if it also holds a
    // bar.
    if (form.find("FILE") != std::string_view::npos) {
      cases.append("    ").append(option.name).append(") _filedir; return ;;\n");
    } else if (form.find('|') != std::string_view::npos &&
               form.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos) {
      std::string words(form);
      for (char& c : words) {
        c = c == '|' ? ' ' : c;
      }
      cases.append("    ").append(option.name).append(") COMPREPLY=($(compgen -W \"");
      // A free value gets a row that returns at once; without it the script would go on to offer
      // option names or files. Options without a value get no row, so the word after them is
      // completed as usual.
      cases.append(words).append("\" -- \"$cur\")); return ;;\n");
    } else if (option.TakesValue()) {
      cases.append("    ").append(option.name).append(") return ;;\n");
    }
  }
  // The case on the previous word comes first and its rows return, so the test for a dash is
  // reached only when no value is expected. Where _filedir fails or is not defined, compgen -f
  // lists the files.
  return "# bash completion of palvick-cli, made from its option table\n"
         "_palvick_cli() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
         "  case \"$prev\" in\n" +
         cases +
         "  esac\n"
         "  if [[ \"$cur\" == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         names +
         "\" -- \"$cur\"))\n"
         "  else\n"
         "    _filedir 2>/dev/null || COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -F _palvick_cli palvick-cli\n";
}

// The flush comes before the test, so a failure in writing buffered text is seen too. A file that
// did not open leaves the stream failed and also gives false.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace
}  // namespace palvick::cli

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "palvick_cli_docs");
    return 2;
  }
  const std::string folder = argv[1];
  // The folder must exist, since ofstream creates none. If the page fails the completion is not
  // tried; if the completion fails the page stays.
  if (!palvick::cli::WriteText(folder + "/palvick-cli.1", palvick::cli::ManualPage()) ||
      !palvick::cli::WriteText(folder + "/palvick-cli.bash", palvick::cli::BashCompletion())) {
    std::perror(folder.c_str());
    return 1;
  }
  return 0;
}
