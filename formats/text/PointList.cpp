#include "formats/text/PointList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/StrToFloat.h"

namespace palvick {

namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr std::uint64_t kProgressStep = std::uint64_t{4} << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What normalisation makes of each byte: separators become spaces, the rest stays.
class SeparatorMap {
 public:
  explicit constexpr SeparatorMap(bool commaSeparates) : map_() {
    for (int c = 0; c < 256; ++c) {
      map_[c] = static_cast<char>(c);
    }
    map_[static_cast<unsigned char>(';')] = ' ';
    map_[static_cast<unsigned char>('\t')] = ' ';
    if (commaSeparates) {
      map_[static_cast<unsigned char>(',')] = ' ';
    }
  }
  char operator()(char c) const { return map_[static_cast<unsigned char>(c)]; }
  // Separators and characters up to code 32 are trimmed from the ends of a line.
  bool IsBlank(char c) const { return static_cast<unsigned char>((*this)(c)) <= ' '; }

 private:
  char map_[256];
};

constexpr SeparatorMap kCommaSeparates(true);
constexpr SeparatorMap kCommaKept(false);

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The point identifier is cut to its place without splitting a UTF-8 character.
std::size_t IdentifierLength(std::string_view id) {
  if (id.size() <= kMaxPointIdBytes) {
    return id.size();
  }
  std::size_t length = kMaxPointIdBytes;
  for (int back = 0; back < 3 && length > 0 && IsUtf8Continuation(id[length]); ++back) {
    --length;
  }
  return length;
}

}  // namespace

TextFile::TextFile(const std::string& name) : name_(name) {
  descriptor_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) {
    throw EFOpenError(name, errno);
  }
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    const int error = errno;
    ::close(descriptor_);
    throw EFOpenError(name, error);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(descriptor_);
    throw EFOpenError(name, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
}

TextFile::~TextFile() { ::close(descriptor_); }

std::size_t TextFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(descriptor_, buffer, size);
    if (count >= 0) {
      return static_cast<std::size_t>(count);
    }
    if (errno != EINTR) {
      throw EFOpenError(name_, errno);
    }
  }
}

LineReader::LineReader(TextFile& file, IMessages& messages)
    : file_(file), messages_(messages), block_(kReadBlock), nextProgress_(kProgressStep) {}

bool LineReader::Next(std::string_view& line) {
  if (carryHanded_) {
    carry_.clear();
    carryHanded_ = false;
  }
  for (;;) {
    if (begin_ == end_) {
      if (atEnd_ || !Refill()) {
        if (!carry_.empty() || carryOpen_) {
          carryOpen_ = false;
          carryHanded_ = true;
          line = Strip(carry_);
          return true;
        }
        return false;
      }
    }
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (*begin_ == '\n' && ++begin_ == end_) {
        continue;
      }
    }
    const char* stop =
        std::min(NextAfterBegin('\n', lineFeed_), NextAfterBegin('\r', carriageReturn_));
    if (stop == end_) {
      // The line goes on in the next block.
      carry_.append(begin_, end_);
      carryOpen_ = true;
      begin_ = end_;
      continue;
    }
    std::string_view found(begin_, static_cast<std::size_t>(stop - begin_));
    begin_ = stop + 1;
    if (*stop == '\r') {
      if (begin_ == end_) {
        skipLineFeed_ = true;
      } else if (*begin_ == '\n') {
        ++begin_;
      }
    }
    if (carryOpen_) {
      carry_.append(found);
      carryOpen_ = false;
      carryHanded_ = true;
      found = carry_;
    }
    line = Strip(found);
    return true;
  }
}

// The next c at or after begin_ (end_ when there is none), searched again only when the
// last one found lies behind: a file with one kind of line end searches the other kind
// once per block.
const char* LineReader::NextAfterBegin(char c, const char*& cached) {
  if (cached == nullptr || cached < begin_) {
    const void* found = std::memchr(begin_, c, static_cast<std::size_t>(end_ - begin_));
    cached = found != nullptr ? static_cast<const char*>(found) : end_;
  }
  return cached;
}

bool LineReader::Refill() {
  if (messages_.CancelRequested()) {
    cancelled_ = true;
    atEnd_ = true;
    carry_.clear();
    carryOpen_ = false;
    return false;
  }
  const std::size_t count = file_.Read(block_.data(), block_.size());
  if (count == 0) {
    atEnd_ = true;
    return false;
  }
  begin_ = block_.data();
  end_ = begin_ + count;
  lineFeed_ = nullptr;
  carriageReturn_ = nullptr;
  bytesRead_ += count;
  if (bytesRead_ >= nextProgress_) {
    messages_.ReportProgress(bytesRead_, file_.Size());
    nextProgress_ = bytesRead_ + kProgressStep;
  }
  return true;
}

std::string_view LineReader::Strip(std::string_view line) {
  if (firstLine_) {
    firstLine_ = false;
    if (line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    }
  }
  return line;
}

void NormaliseDataLine(std::string_view line, const TFormatSettings& settings,
                       std::string& out) {
  const SeparatorMap& map = settings.DecimalSeparator == ',' ? kCommaKept : kCommaSeparates;
  std::size_t first = 0;
  std::size_t last = line.size();
  while (first < last && map.IsBlank(line[first])) {
    ++first;
  }
  while (last > first && map.IsBlank(line[last - 1])) {
    --last;
  }
  out.resize(last - first);
  char* next = out.data();
  // Each byte is stored, and kept only when it is not the second of two spaces; without
  // a branch, as most lines need no change at all.
  bool afterSpace = false;
  for (std::size_t i = first; i < last; ++i) {
    const char c = map(line[i]);
    const bool space = c == ' ';
    *next = c;
    next += !(space && afterSpace);
    afterSpace = space;
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
}

std::string NormaliseDataLine(std::string_view line, const TFormatSettings& settings) {
  std::string out;
  NormaliseDataLine(line, settings, out);
  return out;
}

std::optional<PointRecord> ParseDataLine(std::string_view normalised,
                                         const TFormatSettings& settings) {
  constexpr int kFields = 5;
  std::string_view fields[kFields];
  std::string unquoted[kFields];  // only for quoted fields with doubled quotes inside
  int count = 0;
  std::size_t pos = 0;
  const std::size_t size = normalised.size();
  bool more = size > 0;
  while (more && count < kFields) {
    if (normalised[pos] == '"') {
      // A quoted field runs to the next single double quote, or to the end of the line.
      const std::size_t start = pos + 1;
      std::size_t close = start;
      bool doubled = false;
      while (close < size) {
        if (normalised[close] == '"') {
          if (close + 1 < size && normalised[close + 1] == '"') {
            doubled = true;
            close += 2;
            continue;
          }
          break;
        }
        ++close;
      }
      std::string_view field = normalised.substr(start, close - start);
      if (doubled) {
        std::string& text = unquoted[count];
        for (std::size_t i = 0; i < field.size(); ++i) {
          text += field[i];
          if (field[i] == '"') {
            ++i;
          }
        }
        field = text;
      }
      fields[count++] = field;
      pos = close + 1;
      if (pos >= size) {
        more = false;
      } else if (normalised[pos] == ' ') {
        ++pos;  // the separator; a character right after the quote starts the next field
      }
    } else {
      const std::size_t space = normalised.find(' ', pos);
      if (space == std::string_view::npos) {
        fields[count++] = normalised.substr(pos);
        more = false;
      } else {
        fields[count++] = normalised.substr(pos, space - pos);
        pos = space + 1;
      }
    }
    if (more && pos >= size) {
      // A separator at the very end leaves one empty field after it.
      if (count < 4) {
        fields[count++] = std::string_view();
      }
      more = false;
    }
  }
  if (count < 4) {
    return std::nullopt;
  }

  PointRecord record;
  const std::optional<double> lon = TryStrToFloat(fields[0], settings);
  if (!lon) {
    return std::nullopt;
  }
  const std::optional<double> lat = TryStrToFloat(fields[1], settings);
  if (!lat) {
    return std::nullopt;
  }
  const std::optional<double> h = TryStrToFloat(fields[3], settings);
  if (!h) {
    return std::nullopt;
  }
  record.lon = *lon;
  record.lat = *lat;
  record.h = *h;
  if (count == kFields) {
    record.fifth = TryStrToFloat(fields[4], settings);
  }
  // A NUL ends the identifier, as it ends the text the table writes.
  const std::string_view id = fields[2].substr(0, fields[2].find('\0'));
  record.pointIdLength = IdentifierLength(id);
  std::memcpy(record.pointId, id.data(), record.pointIdLength);
  record.pointId[record.pointIdLength] = '\0';
  return record;
}

std::string NoPointsMessage(const std::string& fileName) {
  return "No points read from " + fileName;
}

}  // namespace palvick
