// GDAL's failures kept instead of printed, and GDAL datasets closed as they go out of
// scope: what reading and writing through GDAL share.
#pragma once

#include <gdal_priv.h>

#include <memory>
#include <string>

namespace palvick {

// GDAL's failures during one sequence of calls (warnings are let pass). The first failure
// is the reason told to the user: later ones tend to repeat it in general terms
// ("TIFFReadEncodedTile() failed.").
class GdalErrors {
 public:
  GdalErrors();
  ~GdalErrors();
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;

  bool Failed() const { return failed_; }
  // The first failure's text, without the file name GDAL often puts in front of it;
  // fallback when GDAL gave none.
  std::string Reason(const std::string& fileName = {},
                     const char* fallback = "no reason given") const;

 private:
  static void CPL_STDCALL Record(CPLErr kind, CPLErrorNum number, const char* text);

  bool failed_ = false;
  std::string failure_;
};

// Closes a dataset whose failures at closing are no longer anyone's concern (an error
// path); a writer closes its dataset itself to hear them.
struct DatasetCloser {
  void operator()(GDALDataset* dataset) const {
    GdalErrors ignored;
    GDALClose(GDALDataset::ToHandle(dataset));
  }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

}  // namespace palvick
