#include "platform/files/OutputRoom.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace palvick {

namespace {

std::optional<std::uint64_t> StatFreeSpace(const std::string& path) {
  struct statvfs status {};
  if (::statvfs(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return std::uint64_t{status.f_bavail} * status.f_frsize;
}

FreeSpaceProbe g_probe = nullptr;

constexpr std::uint64_t kMegabyte = 1000 * 1000;

// True when the file system holding where has room for bytes or cannot tell; otherwise
// tells "Not enough free space for <what>: ..." and returns false.
bool CheckRoom(const std::string& where, const std::string& what, std::uint64_t bytes,
               IMessages& messages);

}  // namespace

FreeSpaceProbe SetFreeSpaceProbe(FreeSpaceProbe probe) {
  const FreeSpaceProbe previous = g_probe;
  g_probe = probe;
  return previous;
}

bool CheckOutputRoom(const std::string& outName, std::uint64_t bytes, IMessages& messages) {
  if (bytes == 0 || outName.empty() || outName == "-") {
    return true;
  }
  // An existing target is asked about itself (through a link, the file it names); a new
  // one about its folder.
  std::string where = outName;
  struct stat status {};
  if (::stat(outName.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      return true;  // a stream or a device: written in place, nothing to replace
    }
  } else {
    const std::size_t slash = outName.rfind('/');
    where = slash == std::string::npos ? "." : (slash == 0 ? "/" : outName.substr(0, slash));
  }
  return CheckRoom(where, outName, bytes, messages);
}

bool CheckScratchRoom(const std::string& folder, std::uint64_t bytes, IMessages& messages) {
  return bytes == 0 ||
         CheckRoom(folder.empty() ? "." : folder, "the scratch file in " + (folder.empty() ? "." : folder), bytes,
                   messages);
}

namespace {

bool CheckRoom(const std::string& where, const std::string& what, std::uint64_t bytes,
               IMessages& messages) {
  const std::optional<std::uint64_t> free =
      g_probe != nullptr ? g_probe(where) : StatFreeSpace(where);
  if (!free || bytes <= *free) {
    return true;
  }
  // Rounded so that the two figures never read the same.
  const std::uint64_t needed = bytes / kMegabyte + (bytes % kMegabyte != 0 ? 1 : 0);
  messages.ShowMessage("Not enough free space for " + what + ": " + std::to_string(needed) +
                       " MB needed, " + std::to_string(*free / kMegabyte) + " MB free");
  return false;
}

}  // namespace

}  // namespace palvick
