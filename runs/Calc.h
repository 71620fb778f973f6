// The Calc command: one run from its request to its final message.
//
// A request holds what the window's controls hold (or what the command line gives); the
// run branches on the input type, opens its input, prepares its output, reads the
// settings, computes every point or node and writes the results. Failures the run
// detects are shown through IMessages and end it; conversion, floating-point and platform
// errors leave it as exceptions (platform/Exceptions.h) after its closing step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "models/local/AiryModel.h"
#include "models/local/ModelSettings.h"
#include "formats/GridWriter.h"
#include "platform/files/OutputFile.h"
#include "formats/geosoft/GeosoftDosHeader.h"
#include "formats/GridValues.h"
#include "formats/TGridImport.h"
#include "platform/FormatSettings.h"
#include "platform/Messages.h"

namespace palvick {

inline constexpr const char* kFinalMessage = "Airy depth are calculated and saved";

struct RunRequest {
  int inputType = 1;    // rg_in: 0 point data file (dataName), otherwise grid file (gridName)
  std::string dataName;
  std::string gridName;
  std::string outName;
  int outputType = 0;   // rg1: 0 text table, otherwise result grid
  GridFormat gridFormat = GridFormat::kGeosoft16;  // the result grid's format
  int depthType = 1;    // rg2: 0 metres (airyDepth), otherwise metres above sea level (airyRoot)
  std::string depthText = "-30000";
  std::string rhoText = "2.67";
  std::string delrhoText = "0.34";
  // Window of the grid to load; all 0 loads the whole grid (the window never sets them).
  double wxmin = 0.0;
  double wxmax = 0.0;
  double wymin = 0.0;
  double wymax = 0.0;
  std::int32_t border = 0;
  std::int32_t band = 1;  // the band of a multi-band raster, from 1
  std::string variable;   // the grid of a file that holds several (a netCDF variable)
  // The model and its settings beyond the three above; the plain Airy model by default.
  ModelRequest model;
  // A rotated grid's result grid resampled onto a north-up grid (NorthUpWriter.h); the
  // window never sets it.
  bool northUp = false;
};

// What a grid run holds while it runs: its grid holder, the header of its result grid and
// its result matrix. Empty before and after a run, but for outHeader, which keeps the last
// result grid's header.
struct CalcMembers {
  std::unique_ptr<TGridImport> grid;
  GeosoftDosHeader outHeader;
  ColumnMatrix outGrid;
};

// True when the run completed: every point or node written and the final message shown.
// An output that is the input file (the same file through any name) is refused with
// "Output file is the input file <name>" before anything is read.
bool RunCalc(const RunRequest& request, CalcMembers& members, IMessages& messages,
             const TFormatSettings& settings);

// The two paths; true when their work is done and the final message is due.
bool RunPointData(const RunRequest& request, IMessages& messages,
                  const TFormatSettings& settings);
bool RunGrid(const RunRequest& request, CalcMembers& members, IMessages& messages,
             const TFormatSettings& settings);

// Steps both paths share. OpenRunOutput opens the result file, telling the user
// "Error by opening file <name>" when it cannot be opened. CommitRunOutput puts it in
// place of the target when written (every block reached the file) and the flush and
// close succeed; otherwise it tells "Error by writing file <name>" and the target stays
// as it was. A run whose cancel was requested is not committed and tells nothing.
bool OpenRunOutput(OutputFile& file, const std::string& outName, IMessages& messages);
bool CommitRunOutput(bool written, OutputFile& file, const std::string& outName,
                     IMessages& messages);

// The request's three setting texts, read by ReadAirySettings.
AirySettings ReadRunSettings(const RunRequest& request, const TFormatSettings& settings);

}  // namespace palvick
