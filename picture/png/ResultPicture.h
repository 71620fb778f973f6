// A run's result written as a picture (--png), drawn as the window draws it. The drawing
// needs Qt's GUI module, so it lives in a library of its own that the command line loads
// only when a picture is asked for: a run without one never loads Qt.
#pragma once

#include <string>

#include "request/RunRequest.h"

namespace palvick {

// The size of the picture written, as the window's export writes by default.
inline constexpr int kResultPictureWidth = 1600;
inline constexpr int kResultPictureHeight = 1200;

struct ResultPictures {
  // Reads back request.outName, the result grid the run wrote, and writes it as a PNG of
  // request.pictureName with its title, unit, colour bar, axes and scale bar. False with
  // the reason in failure when the grid cannot be read or the picture cannot be written.
  bool (*write)(const RunRequest& request, std::string& failure);
};

inline constexpr const char* kResultPictureLibrary = "libpalvick_result_picture.so";
inline constexpr const char* kResultPicturesEntry = "palvick_result_pictures";

extern "C" const void* palvick_result_pictures();

// The table of the loaded library, or null with ModuleLoadError's reason (a build without
// Qt has no library).
const ResultPictures* LoadResultPictures();

}  // namespace palvick
