#include "formats/gdal/NetcdfClassic.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <limits>
#include <vector>

namespace palvick {

namespace {

constexpr std::uint64_t kTooLarge = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kTooLarge : sum;
}

std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kTooLarge : product;
}

// Fields of the header in order, big-endian as the format defines them; any read past the
// end of the file leaves the reader failed.
class HeaderReader {
 public:
  explicit HeaderReader(const IByteSource& bytes) : bytes_(bytes) {}

  bool Failed() const { return failed_; }

  std::uint64_t Unsigned(std::size_t width) {
    std::array<std::uint8_t, 8> field{};
    if (failed_ || bytes_.ReadAt(offset_, std::span(field.data(), width)) != width) {
      failed_ = true;
      return 0;
    }
    offset_ += width;
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      value = (value << 8) | field[k];
    }
    return value;
  }

  // count bytes padded to a multiple of 4 (names, attribute values).
  void SkipPadded(std::uint64_t count) {
    const std::uint64_t padded = Add(count, 3) & ~std::uint64_t{3};
    if (padded == kTooLarge || padded > bytes_.Size() || offset_ + padded > bytes_.Size()) {
      failed_ = true;
      return;
    }
    offset_ += padded;
  }

 private:
  const IByteSource& bytes_;
  std::uint64_t offset_ = 0;
  bool failed_ = false;
};

// Bytes of one value of each external type (NC_BYTE = 1 .. NC_UINT64 = 11); 0 unknown.
std::uint64_t TypeSize(std::uint64_t type) {
  constexpr std::array<std::uint64_t, 12> kSizes = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
  return type < kSizes.size() ? kSizes[type] : 0;
}

constexpr std::uint64_t kDimensionTag = 0x0A;
constexpr std::uint64_t kVariableTag = 0x0B;
constexpr std::uint64_t kAttributeTag = 0x0C;

struct Variable {
  bool record = false;      // the first dimension is the record dimension
  std::uint64_t begin = 0;  // offset of the first value
  std::uint64_t slab = 0;   // bytes of the values (of one record, for a record variable)
};

}  // namespace

NetcdfClassicHeader CheckNetcdfClassicHeader(const IByteSource& bytes) {
  using Verdict = NetcdfClassicHeader::Verdict;
  NetcdfClassicHeader result;
  HeaderReader header(bytes);
  const std::uint64_t magic = header.Unsigned(4);
  const std::uint64_t version = magic & 0xFF;
  if (header.Failed() || (magic >> 8) != 0x434446 ||  // "CDF"
      (version != 1 && version != 2 && version != 5)) {
    return result;
  }
  // CDF-5 widens every count to 64 bits; CDF-2 and CDF-5 widen the variables' offsets.
  const std::size_t countWidth = version == 5 ? 8 : 4;
  const std::size_t offsetWidth = version == 1 ? 4 : 8;
  const std::uint64_t streaming = version == 5 ? kTooLarge : 0xFFFFFFFFu;
  // CDF-1 and CDF-2 define the six types up to NC_DOUBLE and CDF-5 five more up to
  // NC_UINT64, which the library reads in any classic file; NC_STRING and beyond have no
  // classic encoding, so no size to follow the header by.
  constexpr std::uint64_t kLastType = 11;
  // Each element of a list takes at least 4 bytes: no list is longer than the file.
  const std::uint64_t maxElements = bytes.Size() / 4;

  // A header whose fields claim more than the file holds (a name, an attribute's values,
  // a list longer than the file) is told here: the library would allocate what they claim
  // before it finds the file too short, gigabytes for a file of a few hundred bytes.
  bool beyondFile = false;
  const auto claimsBeyond = [&] {
    result.verdict = Verdict::kClaimsBeyond;
    return result;
  };
  const auto malformed = [&](std::string problem) {
    if (header.Failed() || beyondFile) {
      return claimsBeyond();
    }
    result.verdict = Verdict::kMalformed;
    result.problem = std::move(problem);
    return result;
  };
  const auto typeSize = [&](std::uint64_t type) {
    return type <= kLastType ? TypeSize(type) : 0;
  };
  const auto typeProblem = [&](const char* what, std::uint64_t type) {
    return std::string(what) + " of type " + std::to_string(type) +
           ", which no classic file has";
  };

  const std::uint64_t numrecs = header.Unsigned(countWidth);
  std::string problem;
  auto list = [&](std::uint64_t tag, const char* what) -> std::optional<std::uint64_t> {
    const std::uint64_t found = header.Unsigned(4);
    const std::uint64_t count = header.Unsigned(countWidth);
    beyondFile = beyondFile || count > maxElements;
    if (header.Failed() || count > maxElements) {
      return std::nullopt;
    }
    if (found != tag && !(found == 0 && count == 0)) {
      problem = std::string("no list of ") + what + " where the header needs one";
      return std::nullopt;
    }
    return count;
  };
  auto skipAttributes = [&]() -> bool {
    const std::optional<std::uint64_t> count = list(kAttributeTag, "attributes");
    for (std::uint64_t k = 0; count && k < *count && !header.Failed(); ++k) {
      header.SkipPadded(header.Unsigned(countWidth));  // name
      const std::uint64_t type = header.Unsigned(4);
      const std::uint64_t values = header.Unsigned(countWidth);
      if (header.Failed()) {
        return false;
      }
      if (typeSize(type) == 0) {
        problem = typeProblem("an attribute", type);
        return false;
      }
      header.SkipPadded(Multiply(values, typeSize(type)));
    }
    return count.has_value() && !header.Failed();
  };

  const std::optional<std::uint64_t> dimensionCount = list(kDimensionTag, "dimensions");
  if (!dimensionCount) {
    return malformed(problem);
  }
  std::vector<std::uint64_t> dimensions;
  for (std::uint64_t k = 0; k < *dimensionCount && !header.Failed(); ++k) {
    header.SkipPadded(header.Unsigned(countWidth));
    dimensions.push_back(header.Unsigned(countWidth));
  }
  if (header.Failed() || !skipAttributes()) {
    return malformed(problem);
  }
  const std::optional<std::uint64_t> variableCount = list(kVariableTag, "variables");
  if (!variableCount) {
    return malformed(problem);
  }
  std::vector<Variable> variables;
  for (std::uint64_t k = 0; k < *variableCount && !header.Failed(); ++k) {
    header.SkipPadded(header.Unsigned(countWidth));
    const std::uint64_t rank = header.Unsigned(countWidth);
    if (rank > maxElements) {
      return claimsBeyond();
    }
    Variable variable;
    std::uint64_t values = 1;
    for (std::uint64_t d = 0; d < rank && !header.Failed(); ++d) {
      const std::uint64_t id = header.Unsigned(countWidth);
      if (header.Failed()) {
        break;
      }
      if (id >= dimensions.size()) {
        return malformed("a variable of dimension " + std::to_string(id) + " of " +
                         std::to_string(dimensions.size()));
      }
      if (dimensions[id] == 0) {
        if (d != 0) {
          return malformed("a variable whose record dimension is not its first");
        }
        variable.record = true;
      } else {
        values = Multiply(values, dimensions[id]);
      }
    }
    if (!skipAttributes()) {
      return malformed(problem);
    }
    const std::uint64_t type = header.Unsigned(4);
    header.Unsigned(countWidth);  // vsize: computed here, since it is capped for huge variables
    variable.begin = header.Unsigned(offsetWidth);
    if (header.Failed()) {
      break;
    }
    if (typeSize(type) == 0) {
      return malformed(typeProblem("a variable", type));
    }
    variable.slab = Multiply(values, typeSize(type));
    variables.push_back(variable);
  }
  if (header.Failed()) {
    return claimsBeyond();
  }

  // One record holds a slab of every record variable, each padded to 4 bytes unless it
  // is the only one.
  std::uint64_t recordSize = 0;
  std::uint64_t recordVariables = 0;
  for (const Variable& variable : variables) {
    if (variable.record) {
      ++recordVariables;
      recordSize = Add(recordSize, Add(variable.slab, 3) & ~std::uint64_t{3});
    }
  }
  for (const Variable& variable : variables) {
    if (variable.record && recordVariables == 1) {
      recordSize = variable.slab;
    }
  }
  std::uint64_t required = 0;
  for (const Variable& variable : variables) {
    std::uint64_t end = variable.begin;
    if (!variable.record) {
      end = Add(end, variable.slab);
    } else if (numrecs != streaming && numrecs > 0) {
      end = Add(Add(end, Multiply(numrecs - 1, recordSize)), variable.slab);
    }
    required = std::max(required, end);
  }
  result.verdict = Verdict::kSized;
  result.requiredSize = required;
  return result;
}

}  // namespace palvick
