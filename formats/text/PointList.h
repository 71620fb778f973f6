// The point data file: one point a line (longitude, latitude, point identifier, height).
//
// UTF-8 text, an optional byte-order mark at the start, lines ended by LF, CR LF or a
// lone CR, of any length. Fields are separated by spaces, tabs and semicolons, and by
// commas when the locale's decimal separator is not a comma; a field that begins with a
// double quote runs to the next single double quote ("" inside stands for one) and may
// hold spaces. A line that does not give four fields, or whose longitude, latitude or
// height is not a number, gives no point and is passed over silently. A fifth field is
// kept when it is a number; further fields are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FormatSettings.h"
#include "platform/Messages.h"

namespace palvick {

// Identifiers longer than this many bytes are cut on a UTF-8 character boundary.
inline constexpr std::size_t kMaxPointIdBytes = 99;

struct PointRecord {
  double lon = 0.0;  // degrees
  double lat = 0.0;  // degrees
  double h = 0.0;    // metres above sea level
  char pointId[kMaxPointIdBytes + 1] = {};  // bytes as read, zero-terminated
  std::size_t pointIdLength = 0;
  // A fifth field that is a number (the Bouguer anomaly of a gravity station, mGal).
  std::optional<double> fifth;

  std::string_view PointId() const { return {pointId, pointIdLength}; }
};

// Separators become single spaces: commas (unless the decimal separator is a comma),
// semicolons and tabs are spaces; characters up to code 32 are trimmed from both ends;
// runs of spaces shrink to one.
std::string NormaliseDataLine(std::string_view line, const TFormatSettings& settings);
// The same into out, reusing its storage.
void NormaliseDataLine(std::string_view line, const TFormatSettings& settings,
                       std::string& out);

// The point of a normalised line, or nothing when the line gives none.
std::optional<PointRecord> ParseDataLine(std::string_view normalised,
                                         const TFormatSettings& settings);

// A point list or table opened for reading front to back. A file that cannot be read
// (missing, unreadable, a folder, a pipe or other special file) throws EFOpenError, and
// so does a failing read: a pipe in its place never blocks the opening.
class TextFile {
 public:
  explicit TextFile(const std::string& name);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Bytes read into buffer (0 at the end).
  std::size_t Read(char* buffer, std::size_t size);
  std::uint64_t Size() const { return size_; }

 private:
  std::string name_;
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

// Splits a file into lines ended by LF, CR LF or a lone CR, reading large blocks; the
// byte-order mark belongs to the file, not to its first line. A line is handed out as a
// view into the block; only a line that crosses the end of a block is gathered in a
// string, which grows as the line needs. Progress goes to messages in bytes; the run's
// cancel is asked before each block.
class LineReader {
 public:
  LineReader(TextFile& file, IMessages& messages);

  // The next line without its line end; false after the last line.
  bool Next(std::string_view& line);

  // True when the run was asked to stop: the lines then ended early.
  bool Cancelled() const { return cancelled_; }

 private:
  const char* NextAfterBegin(char c, const char*& cached);
  bool Refill();
  std::string_view Strip(std::string_view line);

  TextFile& file_;
  IMessages& messages_;
  std::vector<char> block_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  const char* lineFeed_ = nullptr;        // the next LF at or after begin_, or end_
  const char* carriageReturn_ = nullptr;  // the next CR at or after begin_, or end_
  std::string carry_;
  bool carryOpen_ = false;    // carry_ holds the start of a line not yet ended
  bool carryHanded_ = false;  // carry_ was handed out and is cleared on the next call
  bool skipLineFeed_ = false; // a CR ended the last block: an LF next belongs to it
  bool atEnd_ = false;
  bool cancelled_ = false;
  bool firstLine_ = true;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t nextProgress_;
};

// Told when a point run's file gives no point: "No points read from <name>".
std::string NoPointsMessage(const std::string& fileName);

}  // namespace palvick
