// TGridImport: one grid read from a file.
//
// Holds the geometry of the loaded window of nodes, a few statistics of their values and
// the value matrix z (z[column][row], single precision, blank nodes hold kBlankValue).
// ReadGrid recognises the format (Surfer 6 binary, then Geosoft DOS with 2-byte
// elements), selects the window, admits the values to memory (AllocateValues) and lets
// the format's reader fill z. All messages go to the IMessages given at construction.
//
// Owns z and, after a header-only load (loaded == 0), the open grid file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gridimport/GridValues.h"
#include "platform/Messages.h"

namespace palvick {

class TGridImport {
 public:
  explicit TGridImport(IMessages& messages);
  ~TGridImport();
  TGridImport(const TGridImport&) = delete;
  TGridImport& operator=(const TGridImport&) = delete;

  // True: the file is a Surfer 6 binary or Geosoft DOS grid and was taken; test loaded,
  // which is 0 after a header-only load. False: the file was refused and the user told.
  // All four bounds 0 (or -0.0) select the whole file, and border is then not used.
  bool ReadGrid(const std::string& fileName, double wxmin, double wxmax, double wymin,
                double wymax, std::int32_t border);

  // Memory admission of ncol x nrow values, then allocation of z filled with the blank
  // value. False: loaded is 0 and nothing is held.
  bool AllocateValues();

  // 0: the file is of the reader's format and was taken; 1: not opened, not of the
  // format, or its header unusable (the file is then closed); 2: of the format, but the
  // requested window reaches outside the file (the file is closed and the user told, and
  // no other reader is tried).
  std::int32_t ReadSurfer6Binary(const std::string& fileName, double wxmin, double wxmax,
                                 double wymin, double wymax, std::int32_t border);
  std::int32_t ReadGeosoftDos(const std::string& fileName, double wxmin, double wxmax,
                              double wymin, double wymax, std::int32_t border);

  // Fields, in the order of the grid model.
  std::int32_t handle = -1;   // the grid file while open (read-only, unbuffered)
  double zbase = 0.0;         // Geosoft DOS ZBASE
  double zmult = 1.0;         // Geosoft DOS ZMULT
  std::int32_t fileNx = 0;    // Surfer nx, Geosoft NV
  std::int32_t fileNy = 0;    // Surfer ny, Geosoft NE
  std::int32_t kx = 0;        // Geosoft KX
  std::uint8_t loaded = 0;    // 1 when z holds the window's values
  std::uint8_t format = 0;    // 1 Surfer 6 binary, 2 Geosoft DOS, 3 neither
  ColumnMatrix z;             // z[column][row]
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

 private:
  // Reads count values of one stored row into buffer (4 bytes each, as stored), from
  // column firstCol of a file whose rows hold rowLength values. False after a failed
  // positioning (silently) or a short read ("Error by reading grid").
  bool ReadFloatRow(std::int32_t file, std::span<std::uint8_t> buffer, std::int32_t count,
                    std::int32_t firstCol, std::int32_t row, std::int32_t rowLength);
  // Reads count elements of one vector into buffer (2 bytes each, as stored), from element
  // firstElement of a file whose vectors hold vectorLength elements. A buffer too small
  // for count elements gets what fits and the read counts as short.
  bool ReadShortRow(std::int32_t file, std::span<std::uint8_t> buffer, std::int32_t count,
                    std::int32_t vectorIndex, std::int32_t firstElement,
                    std::int32_t vectorLength);

  // Opens fileName for the reader into handle; false (and the user told) when it cannot
  // be opened or is not a regular file.
  bool OpenGridFile(const std::string& fileName);
  void CloseFile();
  // Forgets a previous load, so that the object can read again.
  void Reset();
  // The admission and the allocation of AllocateValues; the blank fill only when asked.
  bool AdmitAndAllocate(bool fillBlank);
  // Shows the message of a window outside the file, with the file closed first.
  void RefuseWindow(const std::string& fileName);

  IMessages& messages_;
};

}  // namespace palvick
