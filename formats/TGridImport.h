// TGridImport: one grid read from a file and held in memory.
//
// Holds the geometry of the loaded window of nodes, a few statistics of their values and
// the value matrix z (z[column][row], single precision, blank nodes hold kBlankValue).
// ReadGrid opens the file through the detection (GridDetection.h), selects the window
// (GridWindow.h), admits the values to memory (AllocateValues) and reads them from the
// grid source in bands. All messages go to the IMessages given at construction.
//
// Runs stream from a grid source and do not need this holder; it is for whoever wants a
// grid's values in memory, and the tested model of a grid. Owns z and, after a
// header-only load (loaded == 0), the open grid source.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/GridSource.h"
#include "formats/GridValues.h"
#include "platform/Messages.h"

namespace palvick {

class TGridImport {
 public:
  explicit TGridImport(IMessages& messages);
  ~TGridImport();
  TGridImport(const TGridImport&) = delete;
  TGridImport& operator=(const TGridImport&) = delete;

  // True: the file is of a known format and was taken; test loaded, which is 0 after a
  // header-only load. False: the file was refused and the user told. All four bounds 0
  // (or -0.0) select the whole file, and border is then not used. Throws the platform's
  // floating-point errors of the header and the values.
  bool ReadGrid(const std::string& fileName, double wxmin, double wxmax, double wymin,
                double wymax, std::int32_t border);

  // Memory admission of ncol x nrow values, then allocation of z filled with the blank
  // value. False: loaded is 0 and nothing is held.
  bool AllocateValues();

  // Fields, in the order of the grid model.
  std::int32_t handle = -1;   // the grid file while open (after a header-only load)
  double zbase = 0.0;         // Geosoft DOS ZBASE
  double zmult = 1.0;         // Geosoft DOS ZMULT
  std::int32_t fileNx = 0;    // Surfer nx, Geosoft NV
  std::int32_t fileNy = 0;    // Surfer ny, Geosoft NE
  std::int32_t kx = 0;        // Geosoft KX
  std::uint8_t loaded = 0;    // 1 when z holds the window's values
  std::uint8_t format = 0;    // 1 Surfer 6 binary, 2 Geosoft DOS, 3 none, 4 GDAL
  ValueMatrix z;              // z[column][row]
  double blank = 0.0;         // blank threshold, set by the Surfer 6 binary reader
  std::int32_t nblank = 0;    // blank nodes met in the values read
  std::uint32_t ncol = 0;     // columns loaded (header-only load: of the file)
  std::uint32_t nrow = 0;     // rows loaded (header-only load: of the file)
  double xmin = 0.0;
  double xmax = 0.0;
  double xrange = 0.0;
  double dx = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
  double yrange = 0.0;
  double dy = 0.0;
  double zmin = 0.0;
  double zmax = 0.0;
  double zrange = 0.0;
  double memReserve = 104857600.0;  // bytes of physical memory kept free by the admission
  // After a header-only load: the whole file, to be read in bands by whoever can.
  std::unique_ptr<IGridSource> source;

 private:
  // Forgets a previous load, so that the object can read again.
  void Reset();
  // The admission and the allocation of AllocateValues; the blank fill only when asked.
  bool AdmitAndAllocate(bool fillBlank);
  // Reads every value of the window from windowSource into z, through band: bandRows
  // rows of at most bandCols columns at a time.
  void LoadValues(IGridSource& windowSource, std::span<float> band, std::uint32_t bandRows,
                  std::uint32_t bandCols);

  IMessages& messages_;
};

}  // namespace palvick
