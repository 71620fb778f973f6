// The bytes of one grid file: a regular file opened read-only, or a span in tests.
//
// Sources read their format's bytes through this one primitive (a positioned read into a
// buffer the caller owns), so that a corruption table can run in memory and the file
// handling (regular files only, 64-bit offsets, EINTR) lives in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files/FileOutcome.h"

namespace palvick {

class IByteSource {
 public:
  virtual ~IByteSource() = default;
  // Size in bytes when opened.
  virtual std::uint64_t Size() const = 0;
  // Reads up to bytes.size() bytes at offset; fewer only at the end of the file or after
  // a read error. Returns the count read.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const = 0;
  // The device and inode of the file, when it is one (0, 0 otherwise): a run refuses an
  // output that is its input.
  virtual std::uint64_t Device() const { return 0; }
  virtual std::uint64_t Inode() const { return 0; }
  // The open file's descriptor while the source lives, -1 when not a file.
  virtual int Descriptor() const { return -1; }
};

// Opens fileName read-only; null when it cannot be opened or is not a regular file (a
// folder, a pipe or a device). A FIFO never blocks the open.
// outcome, when given, says why it could not (a missing file, a folder, a device).
std::unique_ptr<IByteSource> OpenGridFile(const std::string& fileName,
                                          FileOutcome* outcome = nullptr);

// Reads an open regular file (a temporary file written before), which the source then
// owns and closes. Null, the descriptor closed, when it is no regular file.
std::unique_ptr<IByteSource> AdoptOpenFile(int fd);

// The bytes of a span the caller keeps alive (tests, fuzzing).
std::unique_ptr<IByteSource> MakeSpanSource(std::span<const std::uint8_t> bytes);

}  // namespace palvick
