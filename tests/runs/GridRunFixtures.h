// Fixtures of the grid run tests: a grid described once and written in any input
// encoding, a grid run through the run frame, a message log that keeps progress reports
// in order with the messages, and a reading of written result grids independent of the
// code under test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "models/local/AiryModel.h"
#include "runs/Calc.h"
#include "formats/GridDetection.h"
#include "formats/GridValues.h"
#include "formats/LittleEndian.h"
#include "tests/support/GridFiles.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {

inline const TFormatSettings kFullStop{'.'};

// A grid as the run sees it: node (i, j) at x = xmin + i dx, y = ymin + j dy.
struct GridSpec {
  std::uint32_t ncol = 0;
  std::uint32_t nrow = 0;
  double xmin = 0.0;
  double ymin = 0.0;
  double dx = 1.0;
  double dy = 1.0;
  std::vector<float> values;  // row by row from ymin, each row from xmin

  float At(std::uint32_t i, std::uint32_t j) const { return values[std::size_t{j} * ncol + i]; }
};

// The input encodings a grid run takes. The Geosoft DOS ones store value * 4 (ZMULT 4),
// so a grid given in quarters reads back exactly; kBlankValue becomes the blank element.
enum class Encoding { kSurfer6, kGeosoftRows, kGeosoftColumns };

inline const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kSurfer6:
      return "Surfer 6 binary";
    case Encoding::kGeosoftRows:
      return "Geosoft DOS, vectors are rows";
    case Encoding::kGeosoftColumns:
      return "Geosoft DOS, vectors are columns";
  }
  return "";
}

inline std::int16_t GeosoftElement(float value) {
  return value == kBlankValue ? std::int16_t{-32767}
                              : static_cast<std::int16_t>(std::lround(value * 4.0));
}

inline void WriteInputGrid(const std::string& path, const GridSpec& grid, Encoding encoding) {
  if (encoding == Encoding::kSurfer6) {
    Surfer6Grid surfer;
    surfer.nx = static_cast<std::int16_t>(grid.ncol);
    surfer.ny = static_cast<std::int16_t>(grid.nrow);
    surfer.xlo = grid.xmin;
    surfer.xhi = grid.xmin + (grid.ncol - 1) * grid.dx;
    surfer.ylo = grid.ymin;
    surfer.yhi = grid.ymin + (grid.nrow - 1) * grid.dy;
    surfer.values = grid.values;
    WriteSurfer6Grid(path, surfer);
    return;
  }
  GeosoftDosGrid geosoft;
  geosoft.X0 = grid.xmin;
  geosoft.Y0 = grid.ymin;
  geosoft.ZMULT = 4.0;
  if (encoding == Encoding::kGeosoftRows) {
    geosoft.KX = 1;
    geosoft.NE = static_cast<std::int32_t>(grid.ncol);
    geosoft.NV = static_cast<std::int32_t>(grid.nrow);
    geosoft.DE = grid.dx;
    geosoft.DV = grid.dy;
    for (std::uint32_t j = 0; j < grid.nrow; ++j) {
      for (std::uint32_t i = 0; i < grid.ncol; ++i) {
        geosoft.elements.push_back(GeosoftElement(grid.At(i, j)));
      }
    }
  } else {
    geosoft.KX = -1;
    geosoft.NE = static_cast<std::int32_t>(grid.nrow);
    geosoft.NV = static_cast<std::int32_t>(grid.ncol);
    geosoft.DE = grid.dy;
    geosoft.DV = grid.dx;
    for (std::uint32_t i = 0; i < grid.ncol; ++i) {
      for (std::uint32_t j = 0; j < grid.nrow; ++j) {
        geosoft.elements.push_back(GeosoftElement(grid.At(i, j)));
      }
    }
  }
  WriteGeosoftDosGrid(path, geosoft);
}

// Messages and progress reports, in the order they came.
class EventLog : public IMessages {
 public:
  void ShowMessage(const std::string& text) override {
    texts.push_back(text);
    events.push_back("message:" + text);
  }
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    progress.push_back(done);
    events.push_back("progress:" + std::to_string(done) + "/" + std::to_string(total));
  }
  std::vector<std::string> texts;
  std::vector<std::uint64_t> progress;
  std::vector<std::string> events;
};

inline RunRequest GridRequest(const std::string& gridName, const std::string& outName,
                              int outputType, int depthType = 1) {
  RunRequest request;
  request.inputType = InputType::kGrid;
  request.gridName = gridName;
  request.outName = outName;
  request.outputType = outputType == 0 ? OutputType::kTable : OutputType::kGrid;
  request.depthType = depthType == 0 ? DepthType::kDepth : DepthType::kRoot;
  return request;
}

inline bool RunGridCalc(const RunRequest& request, IMessages& messages) {
  return RunCalc(request, messages, kFullStop);
}

// One node line as printf writes it under the C locale.
inline std::string ReferenceNodeLine(double x, double y, double h, double airyDepth,
                                     double airyRoot) {
  char line[1024];
  std::snprintf(line, sizeof line, "%12.6lf %12.6lf %13.3lf %13.3lf %13.3lf\r\n", x, y, h,
                airyDepth, airyRoot);
  return line;
}

inline constexpr char kNodeHeader[] =
    " Lambda[deg]     Phi[deg]    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n";

// The table a run with settings must give for grid, computed node by node in the
// documented order with printf's formats; a blank node shows the blank value in all
// three value columns.
inline std::string ExpectedNodeTable(const GridSpec& grid, const AirySettings& settings) {
  std::string table = kNodeHeader;
  for (std::uint32_t j = 0; j < grid.nrow; ++j) {
    for (std::uint32_t i = 0; i < grid.ncol; ++i) {
      const double x = grid.xmin + i * grid.dx;
      const double y = grid.ymin + j * grid.dy;
      const double h = grid.At(i, j);
      if (IsBlankValue(grid.At(i, j))) {
        table += ReferenceNodeLine(x, y, kBlankValue, kBlankValue, kBlankValue);
      } else {
        const AiryResult result = ComputeAiry(h, settings);
        table += ReferenceNodeLine(x, y, h, result.airyDepth, result.airyRoot);
      }
    }
  }
  return table;
}

// Heights in quarters (exact in every encoding), land and sea.
inline GridSpec Relief(std::uint32_t ncol, std::uint32_t nrow) {
  GridSpec grid{ncol, nrow, -20.0, 35.5, 0.125, 0.25, {}};
  for (std::uint32_t j = 0; j < nrow; ++j) {
    for (std::uint32_t i = 0; i < ncol; ++i) {
      const double h = 6000.0 * std::sin(i * 0.9 + j * 1.3) - 1500.0;
      grid.values.push_back(static_cast<float>(std::round(h * 4.0) / 4.0));
    }
  }
  return grid;
}

// A written result grid, decoded field by field at the offsets of the format.
struct WrittenGrid {
  std::int32_t ES = 0, SF = 0, NE = 0, NV = 0, KX = 0;
  double DE = 0, DV = 0, X0 = 0, Y0 = 0, ROT = 0, ZBASE = 0, ZMULT = 0;
  std::int32_t PROJ = 0, UNITX = 0, UNITY = 0, UNITZ = 0;
  std::int32_t NVPTS = 0, IZMIN = 0, IZMAX = 0, IZMED = 0, IZMEA = 0;
  double ZVAR = 0;
  std::int32_t PRCS = 0;
  bool textAreasZero = false;  // LABEL, MAPNO and USER
  std::vector<std::int16_t> elements;
  std::size_t size = 0;

  std::int16_t At(std::uint32_t i, std::uint32_t j) const {
    return elements[std::size_t{j} * static_cast<std::size_t>(NE) + i];
  }
};

inline WrittenGrid ReadWrittenGrid(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  WrittenGrid grid;
  grid.size = bytes.size();
  if (bytes.size() < 512) {
    ADD_FAILURE() << path << " holds " << bytes.size() << " bytes, less than a header";
    return grid;
  }
  const std::span<const std::uint8_t> b(bytes);
  grid.ES = LoadLE<std::int32_t>(b, 0);
  grid.SF = LoadLE<std::int32_t>(b, 4);
  grid.NE = LoadLE<std::int32_t>(b, 8);
  grid.NV = LoadLE<std::int32_t>(b, 12);
  grid.KX = LoadLE<std::int32_t>(b, 16);
  grid.DE = LoadLE<double>(b, 20);
  grid.DV = LoadLE<double>(b, 28);
  grid.X0 = LoadLE<double>(b, 36);
  grid.Y0 = LoadLE<double>(b, 44);
  grid.ROT = LoadLE<double>(b, 52);
  grid.ZBASE = LoadLE<double>(b, 60);
  grid.ZMULT = LoadLE<double>(b, 68);
  grid.PROJ = LoadLE<std::int32_t>(b, 140);
  grid.UNITX = LoadLE<std::int32_t>(b, 144);
  grid.UNITY = LoadLE<std::int32_t>(b, 148);
  grid.UNITZ = LoadLE<std::int32_t>(b, 152);
  grid.NVPTS = LoadLE<std::int32_t>(b, 156);
  grid.IZMIN = LoadLE<std::int32_t>(b, 160);
  grid.IZMAX = LoadLE<std::int32_t>(b, 164);
  grid.IZMED = LoadLE<std::int32_t>(b, 168);
  grid.IZMEA = LoadLE<std::int32_t>(b, 172);
  grid.ZVAR = LoadLE<double>(b, 176);
  grid.PRCS = LoadLE<std::int32_t>(b, 184);
  grid.textAreasZero = true;
  for (std::size_t k = 76; k < 140; ++k) {
    grid.textAreasZero = grid.textAreasZero && bytes[k] == 0;
  }
  for (std::size_t k = 188; k < 512; ++k) {
    grid.textAreasZero = grid.textAreasZero && bytes[k] == 0;
  }
  for (std::size_t k = 512; k + 1 < bytes.size(); k += 2) {
    grid.elements.push_back(LoadLE<std::int16_t>(b, k));
  }
  return grid;
}

// Every value of a grid file, read by our own readers; blanks as kBlankValue. The file's
// geometry into geometry when given.
inline std::vector<float> ReadValues(const std::string& path, GridGeometry* geometry = nullptr) {
  RecordedMessages messages;
  const std::unique_ptr<IGridSource> source = OpenGridSource(path, messages);
  if (source == nullptr) {
    ADD_FAILURE() << path << " not read";
    return {};
  }
  const GridGeometry& g = source->Geometry();
  if (geometry != nullptr) {
    *geometry = g;
  }
  std::vector<float> values(g.Nodes());
  EXPECT_EQ(source->ReadRows(0, g.nrow, ColumnSpan{}, values, nullptr), BandRead::kComplete);
  return values;
}

}  // namespace palvick::testing
