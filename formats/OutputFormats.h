// The output formats of a run, in one table: the command line's names, the window's
// captions, the extensions of derived names and of names that choose a format, and
// whether a format can be written to a stream.
//
// The command line, the derived names and the window read this table only; a new output
// format is one row here and one writer (GridWriters.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "formats/GridWriter.h"

namespace palvick {

// What a run writes: a text table of its points or nodes, or a result grid.
enum class OutputType { kTable, kGrid };

struct OutputFormat {
  std::string_view name;       // the command line's --format value
  std::string_view caption;    // the window's choice of grid format
  std::string_view extension;  // of derived names (".dat", ".grd", ".tif", ".nc")
  // Extensions, separated by spaces, by which an output name chooses this format when
  // none is given (compared without regard to case); empty when only chosen by name.
  std::string_view chosenBy;
  OutputType outputType;  // the request's outputType
  GridFormat gridFormat;  // the request's gridFormat, for a result grid
  bool streamable;        // can be written to a stream (--out -)
  // Put before the extension of derived names, so that the formats sharing ".grd" never
  // derive one another's name ("_surfer6"); empty for the 16-bit grid, which keeps its.
  std::string_view nameTag = "";
  TableStyle tableStyle = TableStyle::kFixedWidth;  // of a text table
};

// Every format this build writes: the text tables first (fixed-width, then CSV), then the
// result grids, the 16-bit Geosoft grid first (the window's default).
std::span<const OutputFormat> OutputFormats();

// The result grid formats only, in the table's order (the window's choice).
std::span<const OutputFormat> ResultGridFormats();

// The format of a --format name; null when there is none of that name in this build.
const OutputFormat* FindOutputFormat(std::string_view name);

// The format of a request's output type and grid format (or table style).
const OutputFormat& OutputFormatOf(OutputType outputType, GridFormat gridFormat,
                                   TableStyle tableStyle = TableStyle::kFixedWidth);

// The format an output name's extension chooses; null when it chooses none.
const OutputFormat* OutputFormatChosenBy(std::string_view fileName);

// The --format names of the table, separated by "|" (for usage texts).
std::string OutputFormatNames();

}  // namespace palvick
