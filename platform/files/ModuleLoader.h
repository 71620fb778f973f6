// Parts of the program that pull in large libraries (GDAL's hundred-odd) live in shared
// libraries of their own beside the core's, loaded when a run first needs them.
#pragma once

#include <string>

namespace palvick {

// The table `entry` of the shared library `library` in the folder of this library: the
// entry is an extern "C" function without arguments that returns the table's address.
// Null when the library cannot be loaded or has no such entry (a build without it, a
// missing file); ModuleLoadError then says why. Thread-safe; each library is loaded once.
const void* ModuleTable(const char* library, const char* entry);
std::string ModuleLoadError();

}  // namespace palvick
