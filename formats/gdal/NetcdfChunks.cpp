/*
 * Compresses and decompresses the chunks of a netCDF-4 variable with zlib outside HDF5's own
 * filters, so that several threads share that work while a single thread makes the HDF5 calls.
 * EncodeChunk and DecodeChunk turn one chunk's values into stored bytes and back. On writing,
 * OrderedOnWorkers has rows encoded in parallel and hands them back in order to be stored; on
 * reading, Load reads a batch of stored chunks in order while workers inflate those already read.
 * Both classes must be opened before they move values, and the writer's Close puts the range
 * gathered by Write into the file. Functions that return a string return an empty one for success.
 */
#include "formats/gdal/NetcdfChunks.h"

#include <H5Apublic.h>
#include <H5Dpublic.h>
#include <H5Epublic.h>
#include <H5Fpublic.h>
#include <H5Ppublic.h>
#include <H5Spublic.h>
#include <H5Tpublic.h>
#include <H5Zpublic.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>

#include "formats/GdalModule.h"
#include "platform/UsableCpus.h"

namespace palvick {

namespace {

// Gathers byte b of each element into plane b, so that bytes that vary alike lie together and
// deflate better. Two 4-byte values a0 a1 a2 a3, b0 b1 b2 b3 become a0 b0 a1 b1 a2 b2 a3 b3. The
// output needs as many bytes as the input and must not overlap it.
void Shuffle(std::span<const std::byte> values, std::size_t elementBytes, std::byte* out) {
  const std::size_t count = values.size() / elementBytes;
  for (std::size_t b = 0; b < elementBytes; ++b) {
    std::byte* plane = out + b * count;
    for (std::size_t i = 0; i < count; ++i) {
      plane[i] = values[i * elementBytes + b];
    }
  }
  // Bytes beyond whole elements stay where they are, as HDF5's filter leaves them.
  std::copy(values.begin() + static_cast<std::ptrdiff_t>(count * elementBytes), values.end(),
            out + count * elementBytes);
}

// The inverse of Shuffle: byte i of plane b goes back to byte b of element i, and the tail beyond
// whole elements is copied as it is.
void Unshuffle(std::span<const std::byte> planes, std::size_t elementBytes, std::byte* out) {
  const std::size_t count = planes.size() / elementBytes;
  for (std::size_t b = 0; b < elementBytes; ++b) {
    const std::byte* plane = planes.data() + b * count;
    for (std::size_t i = 0; i < count; ++i) {
      out[i * elementBytes + b] = plane[i];
    }
  }
  std::copy(planes.begin() + static_cast<std::ptrdiff_t>(count * elementBytes), planes.end(),
            out + count * elementBytes);
}

}  // namespace

// Kept on the heap behind a pointer, because zlib's internal state points back to its z_stream:
// the struct must keep its address for as long as the stream lives. The two flags say which
// streams have been started and so have to be ended.
struct ZlibStreams::State {
  z_stream deflater{};
  bool deflating = false;
  int level = 0;
  z_stream inflater{};
  bool inflating = false;
};

ZlibStreams::ZlibStreams() : state_(std::make_unique<State>()) {}

ZlibStreams::~ZlibStreams() {
  if (state_->deflating) {
    deflateEnd(&state_->deflater);
  }
  if (state_->inflating) {
    inflateEnd(&state_->inflater);
  }
}

// Returns a deflate stream ready for a new chunk. At an unchanged level the old stream is reset,
// which keeps zlib's buffers from chunk to chunk; at another level it is ended and started again.
// Null when zlib refuses.
void* ZlibStreams::Deflater(int level) {
  State& s = *state_;
  if (s.deflating && s.level != level) {
    deflateEnd(&s.deflater);
    s.deflating = false;
  }
  if (s.deflating) {
    return deflateReset(&s.deflater) == Z_OK ? &s.deflater : nullptr;
  }
  s.deflater = z_stream{};
  // compress2's parameters, so that the bytes are those HDF5's filter stores.
  if (deflateInit(&s.deflater, level) != Z_OK) {
    return nullptr;
  }
  // Set only once deflateInit has succeeded, so that the destructor never ends a stream that was
  // not started.
  s.deflating = true;
  s.level = level;
  return &s.deflater;
}

// As Deflater, but with no level to compare: a zlib stream carries what is needed to inflate it.
void* ZlibStreams::Inflater() {
  State& s = *state_;
  if (s.inflating) {
    return inflateReset(&s.inflater) == Z_OK ? &s.inflater : nullptr;
  }
  s.inflater = z_stream{};
  if (inflateInit(&s.inflater) != Z_OK) {
    return nullptr;
  }
  s.inflating = true;
  return &s.inflater;
}

// Shuffles into scratch when the pipeline asks for it, then deflates in a single call into stored,
// which ends up exactly as long as the compressed bytes. Deflate is applied whatever
// pipeline.deflate says. One-byte elements skip the shuffle, which would leave them unchanged.
// Both vectors are reused from call to call, so their capacity spares later allocations; without
// streams, a zlib stream is made for this call alone.
bool EncodeChunk(const ChunkPipeline& pipeline, std::span<const std::byte> raw,
                 std::vector<std::byte>& scratch, std::vector<std::byte>& stored,
                 ZlibStreams* streams) {
  std::span<const std::byte> input = raw;
  if (pipeline.shuffle && pipeline.elementBytes > 1) {
    scratch.resize(raw.size());
    Shuffle(raw, pipeline.elementBytes, scratch.data());
    input = scratch;
  }
  if (input.size() > UINT_MAX / 2) {
    return false;  // beyond what one call of deflate takes
  }
  ZlibStreams own;
  auto* stream = static_cast<z_stream*>((streams != nullptr ? *streams : own).Deflater(pipeline.level));
  if (stream == nullptr) {
    return false;
  }
  // Room for the worst case, since the one call with Z_FINISH reaches Z_STREAM_END only if the
  // whole output fits.
  const uLong bound = deflateBound(stream, static_cast<uLong>(input.size()));
  stored.resize(std::max<uLong>(bound, compressBound(static_cast<uLong>(input.size()))));
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data()));
  stream->avail_in = static_cast<uInt>(input.size());
  stream->next_out = reinterpret_cast<Bytef*>(stored.data());
  stream->avail_out = static_cast<uInt>(stored.size());
  if (deflate(stream, Z_FINISH) != Z_STREAM_END) {
    return false;
  }
  stored.resize(stream->total_out);
  return true;
}

// Undoes the filters in reverse order: inflate (or copy) first, unshuffle after. The span raw sets
// the size expected, and a chunk that yields fewer or more bytes is an error rather than a partial
// result. On an error raw may already hold some bytes.
std::string DecodeChunk(const ChunkPipeline& pipeline, std::span<const std::byte> stored,
                        std::span<std::byte> raw, std::vector<std::byte>& scratch,
                        ZlibStreams* streams) {
  const bool shuffled = pipeline.shuffle && pipeline.elementBytes > 1;
  std::span<std::byte> target = raw;
  // Shuffled bytes cannot be put in order in place, so they go to scratch first and reach raw at
  // the end.
  if (shuffled) {
    scratch.resize(raw.size());
    target = scratch;
  }
  // The chunk skipped compression, so its stored size has to equal the size of its values.
  if (!pipeline.deflate) {
    if (stored.size() != raw.size()) {
      return "a chunk stored uncompressed holds " + std::to_string(stored.size()) +
             " bytes, not its " + std::to_string(raw.size());
    }
    std::copy(stored.begin(), stored.end(), target.begin());
  } else {
    ZlibStreams own;
    auto* stream = static_cast<z_stream*>((streams != nullptr ? *streams : own).Inflater());
    if (stream == nullptr) {
      return "zlib cannot start";
    }
    // Fed and drained in pieces zlib's counters hold.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t in = 0;
    std::size_t out = 0;
    int status = Z_OK;
    // Each turn offers what is left of input and output, at most 1 GiB of each, and advances by
    // what zlib took and gave. It ends at the stream's end, on an error, or when the input runs
    // out.
    while (status == Z_OK) {
      const std::size_t inPiece = std::min(kPiece, stored.size() - in);
      const std::size_t outPiece = std::min(kPiece, target.size() - out);
      stream->next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stored.data() + in));
      stream->avail_in = static_cast<uInt>(inPiece);
      stream->next_out = reinterpret_cast<Bytef*>(target.data() + out);
      stream->avail_out = static_cast<uInt>(outPiece);
      status = inflate(stream, Z_NO_FLUSH);
      in += inPiece - stream->avail_in;
      out += outPiece - stream->avail_out;
      if (status == Z_OK && out == target.size()) {
        // Full, yet the stream goes on: it holds more than the chunk.
        unsigned char probe = 0;
        // One spare byte of room tells the two cases apart: if zlib fills it, the stream is too
        // long for the chunk; if not, the status shows whether the stream has ended.
        stream->next_out = &probe;
        stream->avail_out = 1;
        status = inflate(stream, Z_NO_FLUSH);
        if (stream->avail_out == 0) {
          return "a chunk's compressed stream holds more than the chunk's " +
                 std::to_string(raw.size()) + " bytes";
        }
        continue;
      }
      // Room left in the output means zlib holds no more to give, so with no input left it cannot
      // go on. Had the output piece been full, bytes might still be pending and another turn would
      // be needed.
      if (status == Z_OK && in == stored.size() && stream->avail_out != 0) {
        status = Z_BUF_ERROR;  // the input has run out before the stream's end
      }
    }
    const std::string reason = stream->msg != nullptr ? stream->msg : "";
    if (status == Z_BUF_ERROR) {
      return "a chunk's compressed stream is cut short (" + std::to_string(out) + " of its " +
             std::to_string(raw.size()) + " bytes)";
    }
    if (status != Z_STREAM_END) {
      return "a chunk's compressed stream is corrupt" + (reason.empty() ? "" : " (" + reason + ")");
    }
    // The stream ended properly but early; the rest of the chunk would otherwise be passed on with
    // stale contents.
    if (out != target.size()) {
      return "a chunk's compressed stream holds " + std::to_string(out) + " bytes, not its " +
             std::to_string(raw.size());
    }
  }
  if (shuffled) {
    Unshuffle(scratch, pipeline.elementBytes, raw.data());
  }
  return {};
}

// Runs produce on the pool's threads in whatever order they finish, and consume on thread 0
// strictly in item order. An item uses slot item % window, and no more than window items are in
// flight. With window 2, items 0 and 1 take slots 0 and 1, and item 2 may take slot 0 only once
// item 0 is consumed. Returns false as soon as consume refuses an item; items already being
// produced are finished but not consumed.
bool OrderedOnWorkers(std::size_t count, WorkerPool& pool, std::size_t window,
                      const std::function<void(std::size_t item, std::size_t slot, unsigned thread)>& produce,
                      const std::function<bool(std::size_t item, std::size_t slot)>& consume) {
  window = std::max<std::size_t>(window, 1);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t claimed = 0;   // items handed out
  std::size_t consumed = 0;  // items consumed
  bool stop = false;
  bool whole = true;
  std::vector<char> ready(window, 0);
  // The second test keeps slots apart: items from consumed to consumed + window - 1 have different
  // remainders, so no two of them share a slot. Call it with the lock held.
  auto mayClaim = [&] { return claimed < count && claimed < consumed + window; };
  // Claims an item under the lock, produces it without, marks it ready under it.
  auto produceOne = [&](std::unique_lock<std::mutex>& lock, unsigned thread) {
    const std::size_t item = claimed++;
    lock.unlock();
    produce(item, item % window, thread);
    lock.lock();
    ready[item % window] = 1;
    changed.notify_all();
  };
  pool.Run([&](unsigned thread) {
    std::unique_lock lock(mutex);
    if (thread != 0) {
      for (;;) {
        // Workers sleep while the window is full; consuming an item or stopping wakes them.
        changed.wait(lock, [&] { return stop || claimed >= count || mayClaim(); });
        if (stop || claimed >= count) {
          return;
        }
        produceOne(lock, thread);
      }
    }
    for (std::size_t item = 0; item < count; ++item) {
      // Thread 0 helps out instead of idling, which also makes a pool of one thread work. When it
      // may not claim, the item it wants has already been claimed by another thread, so the wait
      // is bound to end with that item's notification.
      while (ready[item % window] == 0) {
        if (mayClaim()) {
          produceOne(lock, 0);
        } else {
          changed.wait(lock);
        }
      }
      // Cleared before consuming, but the slot is not free yet: consumed moves on only after
      // consume returns, so no producer can overwrite the slot while it is being read.
      ready[item % window] = 0;
      lock.unlock();
      const bool done = consume(item, item % window);
      lock.lock();
      consumed = item + 1;
      changed.notify_all();
      if (!done) {
        whole = false;
        break;
      }
    }
    // Reached after the last item and after a refusal alike; it releases workers that wait for
    // room in the window.
    stop = true;
    changed.notify_all();
  });
  return whole;
}

// A small grid stays on one thread, where starting others would cost more than they save.
unsigned ChunkThreads(std::uint64_t bytes) {
  return bytes < kParallelGridBytes ? 1u : UsableCpus();
}

// How many chunks may be in flight: a quarter of the memory limit (of 256 MiB when the limit is 0)
// divided by three buffers a chunk, between 2 and four a thread. For 4,000,000-byte rows, no limit
// and 8 threads: 67,108,864 / 12,000,000 gives 5, within 2 to 32. The lower bound holds even when
// two chunks exceed the room.
std::size_t ChunkWindow(unsigned threads, std::uint64_t chunkBytes, std::uint64_t memoryLimit) {
  const std::uint64_t room = (memoryLimit != 0 ? memoryLimit : std::uint64_t{256} << 20) / 4;
  // A chunk, its shuffled copy and its compressed copy.
  const std::uint64_t perChunk = std::max<std::uint64_t>(3 * chunkBytes, 1);
  const std::uint64_t fits = room / perChunk;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(fits, 2, std::uint64_t{4} * std::max(threads, 1u)));
}

namespace {

// An HDF5 identifier, closed with its own function.
class Id {
 public:
  using Closer = herr_t (*)(hid_t);
  explicit Id(Closer closer) : closer_(closer) {}
  Id(hid_t id, Closer closer) : id_(id), closer_(closer) {}
  ~Id() { (void)Close(); }
  Id(const Id&) = delete;
  Id& operator=(const Id&) = delete;
  // Closes what was held before taking over the new identifier. A negative one, HDF5's sign of
  // failure, may be stored: Valid then says no and nothing is closed.
  void Reset(hid_t id) {
    (void)Close();
    id_ = id;
  }
  bool Valid() const { return id_ >= 0; }
  hid_t get() const { return id_; }
  // False when HDF5 fails to close it (a write it still held failed).
  bool Close() {
    if (id_ < 0) {
      return true;
    }
    const bool closed = closer_(id_) >= 0;
    // Forgotten even when closing failed, so that the destructor does not close it a second time.
    id_ = -1;
    return closed;
  }

 private:
  hid_t id_ = -1;
  Closer closer_;
};

// HDF5's own error stack, printed by default: its reasons are gathered into ours instead.
std::string Hdf5Reason() {
  std::string reason;
  (void)H5Ewalk2(
      H5E_DEFAULT, H5E_WALK_DOWNWARD,
      [](unsigned, const H5E_error2_t* error, void* data) -> herr_t {
        auto& text = *static_cast<std::string*>(data);
        // The walk starts at the API function called and goes inwards, so the first description is
        // that of the call itself; the deeper ones are passed over.
        if (text.empty() && error != nullptr && error->desc != nullptr) {
          text = error->desc;
        }
        return 0;
      },
      &reason);
  return reason;
}

// HDF5 calls made without its printing errors to the terminal; the first reason kept.
class QuietHdf5 {
 public:
  // Declare it before the Ids of a scope: locals are destroyed in reverse order, so the Ids then
  // close while printing is still off. The previous handler is restored at the end, which lets
  // these objects nest.
  QuietHdf5() {
    (void)H5Eget_auto2(H5E_DEFAULT, &function_, &data_);
    (void)H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  }
  ~QuietHdf5() { (void)H5Eset_auto2(H5E_DEFAULT, function_, data_); }
  QuietHdf5(const QuietHdf5&) = delete;
  QuietHdf5& operator=(const QuietHdf5&) = delete;

 private:
  H5E_auto2_t function_ = nullptr;
  void* data_ = nullptr;
};

// Call it straight after the failing call, since a further HDF5 call may clear the error stack the
// reason is taken from.
std::string Failed(const std::string& what) {
  const std::string reason = Hdf5Reason();
  return "HDF5 could not " + what + (reason.empty() ? "" : " (" + reason + ")");
}

// The variable of a file opened with access (H5F_ACC_RDONLY, H5F_ACC_RDWR) into file and
// dataset, and its type, extent and creation properties; empty, or what failed.
struct VariableParts {
  Id type{&H5Tclose};
  Id space{&H5Sclose};
  Id creation{&H5Pclose};
};
// On failure, whatever was opened stays in the caller's Ids and is closed with them.
std::string OpenVariable(const std::string& path, unsigned access, const std::string& variable,
                         const char* opening, Id& file, Id& dataset, VariableParts& parts) {
  file.Reset(H5Fopen(path.c_str(), access, H5P_DEFAULT));
  if (!file.Valid()) {
    return Failed(opening);
  }
  dataset.Reset(H5Dopen2(file.get(), variable.c_str(), H5P_DEFAULT));
  if (!dataset.Valid()) {
    return Failed("open the variable " + variable);
  }
  parts.type.Reset(H5Dget_type(dataset.get()));
  parts.space.Reset(H5Dget_space(dataset.get()));
  parts.creation.Reset(H5Dget_create_plist(dataset.get()));
  if (!parts.type.Valid() || !parts.space.Valid() || !parts.creation.Valid()) {
    return Failed("read the variable's description");
  }
  return {};
}

}  // namespace

// The dataset is declared after the file, so it is closed first when the struct is destroyed.
struct NetcdfChunkWriter::Hdf5 {
  Id file{&H5Fclose};
  Id dataset{&H5Dclose};
  std::uint32_t ncol = 0;
  std::uint32_t nrow = 0;
  bool direct = false;
  ChunkPipeline pipeline;
  // The extremes of the values written, NaN taking no part.
  double zmin = std::numeric_limits<double>::infinity();
  double zmax = -std::numeric_limits<double>::infinity();
  // Per slot: a row blanked, its shuffled copy and its stored bytes.
  struct Slot {
    std::vector<float> row;
    std::vector<std::byte> scratch;
    std::vector<std::byte> stored;
    // Each slot has its own extremes, so workers share none; thread 0 merges them when it consumes
    // the row.
    double zmin = 0.0;
    double zmax = 0.0;
    bool encoded = false;
  };
  std::vector<Slot> slots;
  std::vector<float> blanked;
  std::unique_ptr<WorkerPool> workers;
  std::vector<ZlibStreams> streams;  // one a worker
};

NetcdfChunkWriter::NetcdfChunkWriter() : hdf5_(std::make_unique<Hdf5>()) {}
// The reset is explicit so that the Ids close while quiet is alive. A failure to close cannot be
// reported from here; Close is where it can.
NetcdfChunkWriter::~NetcdfChunkWriter() {
  QuietHdf5 quiet;
  hdf5_.reset();
}

bool NetcdfChunkWriter::Direct() const { return hdf5_->direct; }

namespace {

// The pipeline EncodeChunk reproduces, from the dataset's creation properties: deflate,
// or shuffle then deflate, and nothing else; false for any other.
bool ReproduciblePipeline(hid_t creation, ChunkPipeline& pipeline) {
  const int filters = H5Pget_nfilters(creation);
  if (filters < 1 || filters > 2) {
    return false;
  }
  pipeline = ChunkPipeline{};
  for (int k = 0; k < filters; ++k) {
    unsigned flags = 0;
    std::array<unsigned, 8> values{};
    // On entry the room in values, on return the number of values the filter has; deflate's first
    // is its level.
    std::size_t count = values.size();
    char name[64] = {};
    unsigned config = 0;
    const H5Z_filter_t filter = H5Pget_filter2(creation, static_cast<unsigned>(k), &flags,
                                               &count, values.data(), sizeof name, name, &config);
    // Shuffle counts only as the first of two filters and deflate only as the last. Deflate
    // followed by another filter, or a checksum, is turned down, and Write then leaves the
    // filtering to HDF5.
    if (filter == H5Z_FILTER_SHUFFLE && k == 0 && filters == 2) {
      pipeline.shuffle = true;
    } else if (filter == H5Z_FILTER_DEFLATE && k == filters - 1 && count >= 1 &&
               values[0] <= 9) {
      pipeline.level = static_cast<int>(values[0]);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Checks that the variable is nrow x ncol little-endian float32 and decides how Write will work. A
// layout or filter that cannot be reproduced here is no error: it only leaves direct false.
std::string NetcdfChunkWriter::Open(const std::string& path, const std::string& variable,
                                    std::uint32_t ncol, std::uint32_t nrow) {
  QuietHdf5 quiet;
  Hdf5& h = *hdf5_;
  h.ncol = ncol;
  h.nrow = nrow;
  VariableParts parts;
  if (std::string why = OpenVariable(path, H5F_ACC_RDWR, variable, "open the file GDAL made",
                                     h.file, h.dataset, parts);
      !why.empty()) {
    return why;
  }
  const Id& type = parts.type;
  const Id& space = parts.space;
  const Id& creation = parts.creation;
  std::array<hsize_t, 2> dims{};
  // The rank is tested before the extents are fetched, because dims has room for two.
  if (H5Tequal(type.get(), H5T_IEEE_F32LE) <= 0 ||
      H5Sget_simple_extent_ndims(space.get()) != 2 ||
      H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr) != 2 || dims[0] != nrow ||
      dims[1] != ncol) {
    return "the variable GDAL made is not " + std::to_string(nrow) + " x " +
           std::to_string(ncol) + " float32 values";
  }
  std::array<hsize_t, 2> chunk{};
  // Stored bytes bypass HDF5's conversions, so the machine's floats must already have the file's
  // byte order, and a chunk must be exactly one row for a row to be encoded by itself.
  h.direct = std::endian::native == std::endian::little &&
             H5Pget_layout(creation.get()) == H5D_CHUNKED &&
             H5Pget_chunk(creation.get(), 2, chunk.data()) == 2 && chunk[0] == 1 &&
             chunk[1] == ncol && ReproduciblePipeline(creation.get(), h.pipeline);
  // Set after ReproduciblePipeline, which starts the pipeline afresh.
  h.pipeline.elementBytes = sizeof(float);
  H5Eclear2(H5E_DEFAULT);
  return {};
}

// Writes rows firstRow to firstRow + rows - 1, with infinities turned into NaN, and widens the
// running range that Close stores. The direct way encodes rows on the workers and stores their
// chunks in row order; otherwise HDF5 converts and filters the whole band. On failure failedRow is
// the row being stored on the direct way, and the band's first row on the other.
std::string NetcdfChunkWriter::Write(std::uint32_t firstRow, std::uint32_t rows,
                                     std::span<const float> values, std::uint32_t& failedRow) {
  failedRow = firstRow;
  QuietHdf5 quiet;
  Hdf5& h = *hdf5_;
  if (!h.dataset.Valid()) {
    return "the file is not open";
  }
  const std::size_t ncol = h.ncol;
  if (rows == 0) {
    return {};
  }
  // Compared by subtraction so that firstRow + rows cannot overflow: in a grid of 100 rows, 20
  // rows from row 90 are refused because 20 > 10.
  if (values.size() != std::size_t{rows} * ncol || firstRow > h.nrow || rows > h.nrow - firstRow) {
    return "rows beyond the grid";
  }
  // NaN is the fill value; an infinity is no result either.
  auto blankAndRange = [](const float* from, float* to, std::size_t count, double& low,
                          double& high) {
    float least = std::numeric_limits<float>::infinity();
    float most = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
      const float v = std::isinf(from[i]) ? std::numeric_limits<float>::quiet_NaN() : from[i];
      to[i] = v;
      least = v < least ? v : least;  // NaN compares false: left out
      most = v > most ? v : most;
    }
    // For values that are all NaN this gives plus infinity and minus infinity, which leave the
    // running minimum and maximum as they were.
    low = least;
    high = most;
  };
  if (!h.direct) {
    h.blanked.resize(values.size());
    double low = 0.0;
    double high = 0.0;
    blankAndRange(values.data(), h.blanked.data(), values.size(), low, high);
    h.zmin = std::min(h.zmin, low);
    h.zmax = std::max(h.zmax, high);
    const Id fileSpace(H5Dget_space(h.dataset.get()), &H5Sclose);
    const std::array<hsize_t, 2> start{firstRow, 0};
    const std::array<hsize_t, 2> count{rows, ncol};
    const Id memorySpace(H5Screate_simple(2, count.data(), nullptr), &H5Sclose);
    if (!fileSpace.Valid() || !memorySpace.Valid() ||
        H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start.data(), nullptr, count.data(),
                            nullptr) < 0 ||
        H5Dwrite(h.dataset.get(), H5T_NATIVE_FLOAT, memorySpace.get(), fileSpace.get(),
                 H5P_DEFAULT, h.blanked.data()) < 0) {
      return Failed("write the rows");
    }
    return {};
  }
  // Made at the first direct write and kept for the later ones. The number of threads follows from
  // the whole grid's size, not this band's, so small bands of a large grid are compressed in
  // parallel too.
  if (h.workers == nullptr) {
    h.workers = std::make_unique<WorkerPool>(
        ChunkThreads(std::uint64_t{h.ncol} * h.nrow * sizeof(float)));
    h.streams = std::vector<ZlibStreams>(h.workers->Threads());
  }
  const std::uint64_t rowBytes = std::uint64_t{ncol} * sizeof(float);
  const std::size_t window = ChunkWindow(h.workers->Threads(), rowBytes, GdalCacheLimit());
  if (h.slots.size() != window) {
    h.slots.assign(window, {});
  }
  for (Hdf5::Slot& slot : h.slots) {
    // Sized before the workers start: they allocate nothing.
    slot.row.resize(ncol);
    slot.scratch.resize(h.pipeline.shuffle ? rowBytes : 0);
    slot.stored.reserve(compressBound(static_cast<uLong>(rowBytes)));
  }
  std::string error;
  const bool whole = OrderedOnWorkers(
      rows, *h.workers, window,
      [&](std::size_t item, std::size_t s, unsigned thread) {
        Hdf5::Slot& slot = h.slots[s];
        blankAndRange(values.data() + item * ncol, slot.row.data(), ncol, slot.zmin, slot.zmax);
        const auto* bytes = reinterpret_cast<const std::byte*>(slot.row.data());
        // Each worker uses the zlib streams of its own thread number, so they need no lock.
        slot.encoded = EncodeChunk(h.pipeline, {bytes, rowBytes}, slot.scratch, slot.stored,
                                   &h.streams[thread]);
      },
      [&](std::size_t item, std::size_t s) {
        const Hdf5::Slot& slot = h.slots[s];
        const std::uint32_t row = firstRow + static_cast<std::uint32_t>(item);
        // Noted before the row is tried, so that it names the right row if the row fails.
        failedRow = row;
        if (!slot.encoded) {
          error = "zlib could not compress the row";
          return false;
        }
        h.zmin = std::min(h.zmin, slot.zmin);
        h.zmax = std::max(h.zmax, slot.zmax);
        const std::array<hsize_t, 2> offset{row, 0};
        // The offset is in values, not in chunks; as a chunk is one row high, it is the row
        // itself. The 0 before it is the filter mask: no filter was skipped.
        if (H5Dwrite_chunk(h.dataset.get(), H5P_DEFAULT, 0, offset.data(), slot.stored.size(),
                           slot.stored.data()) < 0) {
          error = Failed("write the row");
          return false;
        }
        return true;
      });
  return whole ? std::string() : error;
}

// Stores the range, then closes the variable, flushes and closes the file, checking each step
// because HDF5 may hold back writes until then. The variable is no longer open afterwards, so a
// later Write or Close says the file is not open.
std::string NetcdfChunkWriter::Close() {
  QuietHdf5 quiet;
  Hdf5& h = *hdf5_;
  if (!h.dataset.Valid()) {
    return "the file is not open";
  }
  // A grid without a single value gets NaN for both ends instead of the infinities it started
  // from.
  const bool any = h.zmin <= h.zmax;
  const std::array<double, 2> range{any ? h.zmin : std::numeric_limits<double>::quiet_NaN(),
                                    any ? h.zmax : std::numeric_limits<double>::quiet_NaN()};
  {
    // The attribute must already exist with two elements; it is filled, not created. The inner
    // block closes it before the variable.
    const Id attribute(H5Aopen(h.dataset.get(), "actual_range", H5P_DEFAULT), &H5Aclose);
    const Id space(attribute.Valid() ? H5Aget_space(attribute.get()) : -1, &H5Sclose);
    if (!attribute.Valid() || !space.Valid() ||
        H5Sget_simple_extent_npoints(space.get()) != 2) {
      return Failed("find the variable's actual_range");
    }
    if (H5Awrite(attribute.get(), H5T_NATIVE_DOUBLE, range.data()) < 0) {
      return Failed("write the variable's actual_range");
    }
  }
  if (!h.dataset.Close()) {
    return Failed("close the variable");
  }
  if (H5Fflush(h.file.get(), H5F_SCOPE_LOCAL) < 0) {
    return Failed("write the file out");
  }
  if (!h.file.Close()) {
    return Failed("close the file");
  }
  return {};
}

}  // namespace palvick

namespace palvick {

struct NetcdfChunkReader::Hdf5 {
  Id file{&H5Fclose};
  Id dataset{&H5Dclose};
  std::uint32_t ncol = 0;
  std::uint32_t nrow = 0;
  std::uint32_t blockWidth = 1;
  std::uint32_t blockHeight = 1;
  std::size_t valueBytes = 4;
  // Set when GDAL's row 0 is the file's last row; ReadBlock maps the rows.
  bool flipRows = false;
  std::uint64_t fileSize = 0;
  ChunkPipeline pipeline;
  unsigned filters = 1;
  std::size_t chunkBytes = 0;
  std::uint32_t chunkRows = 0;
  std::uint32_t chunkColumns = 0;
  std::uint32_t batchRows = 2;  // chunk rows inflated at once
  std::vector<std::byte> fill;  // one chunk of the fill value
  // The chunk rows held, first to last (none while first > last), and per chunk its
  // values, why they could not be read, and its stored bytes.
  std::int64_t first = 0;
  std::int64_t last = -1;
  // The first chunk row of the previous Load, from which the next one tells the direction of
  // reading; -1 before any.
  std::int64_t lastAsked = -1;
  std::vector<std::byte> values;
  // A chunk that cannot be read does not fail its batch: the reason waits here until ReadBlock
  // needs that chunk.
  std::vector<std::string> faults;
  std::vector<std::vector<std::byte>> stored;
  // One a chunk, because HDF5 lets a single chunk skip some of the variable's filters.
  std::vector<ChunkPipeline> pipelines;
  // A char each, not a packed bit, so that thread 0 can mark one chunk while workers look at
  // others.
  std::vector<char> unwritten;
  std::unique_ptr<WorkerPool> workers;
  std::vector<ZlibStreams> streams;  // one a worker

  std::string Load(std::int64_t needFirst, std::int64_t needLast);
};

NetcdfChunkReader::NetcdfChunkReader() : hdf5_(std::make_unique<Hdf5>()) {}
NetcdfChunkReader::~NetcdfChunkReader() {
  QuietHdf5 quiet;
  hdf5_.reset();
}

// Accepts only a variable whose stored chunks can be decoded here into the very bytes GDAL
// expects: same type, same extent, chunks equal to GDAL's blocks, deflate with or without shuffle.
// Otherwise it returns the reason. No chunk is read yet; the first ReadBlock does that.
std::string NetcdfChunkReader::Open(const std::string& path, const std::string& variable,
                                    std::uint32_t ncol, std::uint32_t nrow,
                                    std::uint32_t blockWidth, std::uint32_t blockHeight,
                                    Values values, bool flipRows, std::uint64_t fileSize,
                                    std::uint64_t memoryLimit) {
  QuietHdf5 quiet;
  Hdf5& h = *hdf5_;
  if constexpr (std::endian::native != std::endian::little) {
    return "the values would need their bytes turned round";
  }
  h.ncol = ncol;
  h.nrow = nrow;
  h.blockWidth = blockWidth;
  h.blockHeight = blockHeight;
  h.valueBytes = values.bytes;
  h.flipRows = flipRows;
  h.fileSize = fileSize;
  VariableParts parts;
  if (std::string why = OpenVariable(path, H5F_ACC_RDONLY, variable, "open the file", h.file,
                                     h.dataset, parts);
      !why.empty()) {
    return why;
  }
  const Id& type = parts.type;
  const Id& space = parts.space;
  const Id& creation = parts.creation;
  const H5T_class_t typeClass = H5Tget_class(type.get());
  const bool sameType =
      typeClass == (values.floating ? H5T_FLOAT : H5T_INTEGER) &&
      H5Tget_size(type.get()) == values.bytes &&
      (values.bytes == 1 || H5Tget_order(type.get()) == H5T_ORDER_LE) &&
      (values.floating || values.bytes == 1 ||
       H5Tget_sign(type.get()) == (values.isSigned ? H5T_SGN_2 : H5T_SGN_NONE));
  if (!sameType) {
    return "its values are not of the type GDAL reads them as";
  }
  std::array<hsize_t, 2> dims{};
  if (H5Sget_simple_extent_ndims(space.get()) != 2 ||
      H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr) != 2 || dims[0] != nrow ||
      dims[1] != ncol) {
    return "the variable is not the grid GDAL reads";
  }
  std::array<hsize_t, 2> chunk{};
  if (H5Pget_layout(creation.get()) != H5D_CHUNKED ||
      H5Pget_chunk(creation.get(), 2, chunk.data()) != 2 || chunk[0] != blockHeight ||
      chunk[1] != blockWidth) {
    return "the variable is not stored in chunks of GDAL's blocks";
  }
  const int filters = H5Pget_nfilters(creation.get());
  if (filters < 1 || filters > 2) {
    return "its filters are not deflate, or shuffle and deflate";
  }
  h.filters = static_cast<unsigned>(filters);
  h.pipeline = ChunkPipeline{};
  h.pipeline.elementBytes = values.bytes;
  for (int k = 0; k < filters; ++k) {
    unsigned flags = 0;
    std::array<unsigned, 8> settings{};
    std::size_t count = settings.size();
    char name[64] = {};
    unsigned config = 0;
    const H5Z_filter_t filter = H5Pget_filter2(creation.get(), static_cast<unsigned>(k), &flags,
                                               &count, settings.data(), sizeof name, name,
                                               &config);
    if (filter == H5Z_FILTER_SHUFFLE && k == 0 && filters == 2) {
      h.pipeline.shuffle = true;
    } else if (filter != H5Z_FILTER_DEFLATE || k != filters - 1) {
      return "its filters are not deflate, or shuffle and deflate";
    }
  }
  // The size of a full chunk, which HDF5 also stores at the grid's edges.
  h.chunkBytes = std::size_t{blockWidth} * blockHeight * values.bytes;
  // Rounded up, so a partial chunk counts: 1000 rows in chunks of 256 give 1255 / 256 = 4.
  h.chunkRows = (nrow + blockHeight - 1) / blockHeight;
  h.chunkColumns = (ncol + blockWidth - 1) / blockWidth;
  const std::uint64_t budget = (memoryLimit != 0 ? memoryLimit : std::uint64_t{64} << 20) / 2;
  const std::uint64_t chunkRowBytes = std::uint64_t{h.chunkColumns} * h.chunkBytes;
  // Two chunk rows are the least that works, since with flipped rows one block can lie across two
  // of them.
  if (2 * chunkRowBytes > budget) {
    return "two rows of its chunks take more than the memory allowed";
  }
  // About 8 MiB of values a batch: enough chunks for every thread, inflated while the
  // next are read.
  constexpr std::uint64_t kBatchBytes = std::uint64_t{8} << 20;
  // For 256 x 256 float32 chunks, four across, a chunk row takes 1 MiB, so 8 MiB allow 8 of them;
  // a grid of 1000 rows has only 4, and the batch becomes 4.
  h.batchRows = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
      std::min(kBatchBytes, budget) / chunkRowBytes, 2, std::max(h.chunkRows, 2u)));
  // Chunks never written read as the fill value, as the netCDF library reads them.
  std::vector<std::byte> one(values.bytes);
  H5D_fill_value_t defined = H5D_FILL_VALUE_UNDEFINED;
  if (H5Pfill_value_defined(creation.get(), &defined) < 0) {
    return Failed("read the variable's fill value");
  }
  // With no fill value defined, the zero bytes that one starts with are kept.
  if (defined != H5D_FILL_VALUE_UNDEFINED &&
      H5Pget_fill_value(creation.get(), type.get(), one.data()) < 0) {
    return Failed("read the variable's fill value");
  }
  h.fill.resize(h.chunkBytes);
  for (std::size_t k = 0; k < h.chunkBytes; k += values.bytes) {
    std::memcpy(h.fill.data() + k, one.data(), values.bytes);
  }
  H5Eclear2(H5E_DEFAULT);
  return {};
}

// Replaces the chunks held with a batch that covers needFirst to needLast. Its own result is empty
// even when chunks fail; their reasons go to faults.
std::string NetcdfChunkReader::Hdf5::Load(std::int64_t needFirst, std::int64_t needLast) {
  // A batch of chunk rows from those asked for on, in the direction the reading goes.
  const bool downwards = lastAsked >= 0 && needFirst < lastAsked;
  lastAsked = needFirst;
  std::int64_t from = needFirst;
  std::int64_t to = needLast;
  if (downwards) {
    // With batches of 4, going from chunk row 10 back to 6 loads 3 to 6, ready for the rows
    // before; going forward from 4 loads 4 to 7. Both are cut at the grid's ends but still include
    // all that was asked for.
    from = std::min<std::int64_t>(needFirst, std::max<std::int64_t>(0, needLast - batchRows + 1));
  } else {
    to = std::max<std::int64_t>(needLast,
                                std::min<std::int64_t>(chunkRows - 1, needFirst + batchRows - 1));
  }
  // Nothing counts as held while the buffers are overwritten, so a load broken off by an exception
  // leaves no false range behind.
  first = 0;
  last = -1;
  const std::size_t count = static_cast<std::size_t>(to - from + 1) * chunkColumns;
  values.resize(count * chunkBytes);
  faults.assign(count, {});
  stored.resize(count);
  pipelines.assign(count, pipeline);
  unwritten.assign(count, 0);
  // The stored chunks, read in order by the calling thread (HDF5 is called from no other),
  // each inflated by a worker as soon as it is read.
  const std::size_t mostStored = compressBound(static_cast<uLong>(chunkBytes)) + 64;
  const unsigned known = (1u << filters) - 1;
  auto readStored = [&](std::size_t k) {
    const std::uint64_t chunkRow = static_cast<std::uint64_t>(from) + k / chunkColumns;
    const std::uint64_t chunkColumn = k % chunkColumns;
    const std::array<hsize_t, 2> offset{chunkRow * blockHeight, chunkColumn * blockWidth};
    unsigned mask = 0;
    haddr_t address = HADDR_UNDEF;
    hsize_t size = 0;
    if (H5Dget_chunk_info_by_coord(dataset.get(), offset.data(), &mask, &address, &size) < 0) {
      faults[k] = Failed("find a chunk");
      return;
    }
    if (address == HADDR_UNDEF) {
      unwritten[k] = 1;
      return;
    }
    // A set bit k in the mask means that filter k was skipped for this chunk, so with two filters
    // only bits 0 and 1 make sense. Mask 2 then stands for a chunk that is shuffled but not
    // compressed.
    if ((mask & ~known) != 0) {
      faults[k] = "a chunk names filters the variable does not have";
      return;
    }
    ChunkPipeline& own = pipelines[k];
    own.shuffle = pipeline.shuffle && (mask & 1u) == 0;
    own.deflate = (mask & (1u << (filters - 1))) == 0;
    // Checked before any memory is taken for the chunk; the subtraction avoids the overflow that
    // address + size could have.
    if (size == 0 || address > fileSize || size > fileSize - address) {
      faults[k] = "a chunk claims " + std::to_string(size) + " bytes at " +
                  std::to_string(address) + ", beyond the file's " + std::to_string(fileSize);
      return;
    }
    if (size > (own.deflate ? mostStored : chunkBytes)) {
      faults[k] = "a chunk claims " + std::to_string(size) + " bytes, more than its " +
                  std::to_string(chunkBytes) + " bytes of values take stored";
      return;
    }
    stored[k].resize(size);
    std::uint32_t filterMask = 0;
    if (H5Dread_chunk(dataset.get(), H5P_DEFAULT, offset.data(), &filterMask, stored[k].data()) <
        0) {
      faults[k] = Failed("read a chunk");
    }
  };
  if (workers == nullptr) {
    workers = std::make_unique<WorkerPool>(ChunkThreads(std::uint64_t{ncol} * nrow * valueBytes));
    streams = std::vector<ZlibStreams>(workers->Threads());
  }
  std::vector<std::vector<std::byte>> scratch(workers->Threads());
  for (std::vector<std::byte>& room : scratch) {
    room.resize(pipeline.shuffle ? chunkBytes : 0);
  }
  // Chunk k has its own stretch of values and its own entries in the other vectors, so threads
  // working on different chunks need no lock here.
  auto inflateOne = [&](std::size_t k, unsigned thread) {
    const std::span<std::byte> out(values.data() + k * chunkBytes, chunkBytes);
    if (unwritten[k] != 0) {
      std::copy(fill.begin(), fill.end(), out.begin());
    } else if (faults[k].empty()) {
      faults[k] = DecodeChunk(pipelines[k], stored[k], out, scratch[thread], &streams[thread]);
    }
  };
  std::mutex mutex;
  std::condition_variable more;
  std::size_t available = 0;  // chunks read
  std::size_t claimed = 0;    // chunks handed to a thread to inflate
  // Claims chunks under the lock and inflates them outside it. Workers wait for chunks still to be
  // read; thread 0 comes only after reading the last and must not wait, it just takes what is
  // left.
  auto inflateAvailable = [&](unsigned thread, bool wait) {
    std::unique_lock lock(mutex);
    for (;;) {
      if (wait) {
        more.wait(lock, [&] { return claimed < available || claimed >= count; });
      }
      if (claimed >= count || claimed >= available) {
        return;
      }
      const std::size_t k = claimed++;
      lock.unlock();
      inflateOne(k, thread);
      lock.lock();
    }
  };
  workers->Run([&](unsigned thread) {
    if (thread != 0) {
      inflateAvailable(thread, true);
      return;
    }
    for (std::size_t k = 0; k < count; ++k) {
      readStored(k);
      {
        std::lock_guard lock(mutex);
        // Raised under the lock after the chunk's bytes, pipeline and fault are in place, so a
        // thread that sees the new count sees them too.
        available = k + 1;
      }
      more.notify_one();
    }
    // From here on available equals count, so the wait's condition holds for every worker: there
    // is a chunk to claim or none left, and nobody sleeps on.
    more.notify_all();
    inflateAvailable(0, false);
  });
  H5Eclear2(H5E_DEFAULT);
  first = from;
  last = to;
  return {};
}

// Copies one block in GDAL's row order, loading a batch first if the chunk rows it needs are not
// all held. Only rows inside the grid are written to block; in the last block row the remainder is
// left untouched. Columns past the grid's right edge are copied as the chunk holds them.
std::string NetcdfChunkReader::ReadBlock(std::uint32_t blockColumn, std::uint32_t blockRow,
                                         std::byte* block) {
  QuietHdf5 quiet;
  Hdf5& h = *hdf5_;
  if (!h.dataset.Valid() || blockColumn >= h.chunkColumns || blockRow >= h.chunkRows) {
    return "no such block";
  }
  const std::uint32_t top = blockRow * h.blockHeight;
  const std::uint32_t rows = std::min(h.blockHeight, h.nrow - top);
  auto fileRow = [&](std::uint32_t gdalRow) { return h.flipRows ? h.nrow - 1 - gdalRow : gdalRow; };
  // Flipped, with 1000 rows in blocks of 256, block row 0 covers file rows 999 down to 744, which
  // lie in chunk rows 3 and 2; hence the minimum and maximum of the two ends.
  const std::int64_t a = fileRow(top) / h.blockHeight;
  const std::int64_t b = fileRow(top + rows - 1) / h.blockHeight;
  const std::int64_t needFirst = std::min(a, b);
  const std::int64_t needLast = std::max(a, b);
  if (needFirst < h.first || needLast > h.last) {
    if (std::string why = h.Load(needFirst, needLast); !why.empty()) {
      return why;
    }
  }
  const std::size_t rowBytes = std::size_t{h.blockWidth} * h.valueBytes;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t row = fileRow(top + r);
    // The chunk's index within the batch. In that example file row 744 is in chunk row 2; with
    // first = 2, four chunks across and block column 1, k is 1, and the row within the chunk is
    // 744 % 256 = 232.
    const std::size_t k =
        static_cast<std::size_t>(row / h.blockHeight - h.first) * h.chunkColumns + blockColumn;
    if (!h.faults[k].empty()) {
      return h.faults[k];
    }
    std::memcpy(block + r * rowBytes,
                h.values.data() + k * h.chunkBytes + std::size_t{row % h.blockHeight} * rowBytes,
                rowBytes);
  }
  return {};
}

}  // namespace palvick
