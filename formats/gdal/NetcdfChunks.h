// The chunks of a netCDF-4 grid compressed and inflated on every core.
//
// A netCDF-4 file is HDF5: a chunked variable's chunks are stored each as its own
// compressed block, with the filters of the variable's pipeline applied in order
// (shuffle, then deflate). HDF5 runs that pipeline on the calling thread, chunk after
// chunk; here the chunks go through HDF5 raw (H5Dwrite_chunk, H5Dread_chunk) and the
// filters run on workers. HDF5 itself is only ever called from the thread that made
// the object: the Debian library is built without its thread lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/WorkerPool.h"

namespace palvick {

// What a chunk goes through between its values and its stored bytes: the byte shuffle
// (elements of `elementBytes` bytes) when shuffle, then deflate at `level` (HDF5's
// filter is zlib's compress2 at the level the file records, so its output is the same
// byte for byte).
struct ChunkPipeline {
  bool shuffle = false;
  bool deflate = true;
  int level = 6;
  std::size_t elementBytes = 4;
};

// zlib's state for one thread, made at its first chunk and reset for each next one. Made
// and freed for every chunk, deflate's 270 KB went back to the system each time, and each
// such return had every thread of the process flush its address translations (a third of
// a 4096 x 4096 netCDF run's time in the kernel).
class ZlibStreams {
 public:
  ZlibStreams();
  ~ZlibStreams();
  ZlibStreams(const ZlibStreams&) = delete;
  ZlibStreams& operator=(const ZlibStreams&) = delete;
  // Ready for a new stream; null when zlib cannot start.
  void* Deflater(int level);  // a z_stream
  void* Inflater();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The stored bytes of raw (its values in the file's byte order) into stored. scratch is
// room for the shuffled values. False when zlib fails. Without streams, zlib's state is
// made for this chunk alone.
bool EncodeChunk(const ChunkPipeline& pipeline, std::span<const std::byte> raw,
                 std::vector<std::byte>& scratch, std::vector<std::byte>& stored,
                 ZlibStreams* streams = nullptr);

// The values of a stored chunk into raw, which has the chunk's exact size (a pipeline
// without deflate: the chunk's bytes as they are, maybe shuffled); empty when
// they come out whole, else why not (a stream cut short or corrupt, or one that holds
// more or fewer bytes than the chunk). scratch is room for the shuffled values.
std::string DecodeChunk(const ChunkPipeline& pipeline, std::span<const std::byte> stored,
                        std::span<std::byte> raw, std::vector<std::byte>& scratch,
                        ZlibStreams* streams = nullptr);

// Runs produce(k, slot, thread) for k = 0 .. count - 1 on the pool's threads (the caller
// thread 0 of them), and consume(k, slot) on the calling thread in the order of k, each
// after its produce; no more than `window` items are produced ahead of the last one consumed,
// and item k uses slot k % window (its buffers). A consume that returns false stops the
// run (items produced beyond it are dropped); the result is false then. produce must not
// throw.
bool OrderedOnWorkers(std::size_t count, WorkerPool& pool, std::size_t window,
                      const std::function<void(std::size_t item, std::size_t slot, unsigned thread)>& produce,
                      const std::function<bool(std::size_t item, std::size_t slot)>& consume);

// The threads for a grid of `bytes` bytes of values: those the process may use
// (UsableCpus), or the calling thread alone below kParallelGridBytes, where starting threads
// costs more than they save.
inline constexpr std::uint64_t kParallelGridBytes = std::uint64_t{4} << 20;
unsigned ChunkThreads(std::uint64_t bytes);

// How many chunks are worked on at once: four a thread, fewer when that many chunks (and
// their compressed copies) would take more than a quarter of the run's memory limit (or of
// 256 MiB without one); at least 2.
std::size_t ChunkWindow(unsigned threads, std::uint64_t chunkBytes, std::uint64_t memoryLimit);

// The float32 grid variable of a netCDF-4 file that GDAL has made and closed, its chunks
// written here: one chunk a row, encoded on every core and written in order with HDF5's
// direct chunk write, when the variable's pipeline is one EncodeChunk reproduces
// (deflate, optionally after shuffle); through HDF5's own H5Dwrite otherwise. Every HDF5
// failure is an error with its reason.
class NetcdfChunkWriter {
 public:
  NetcdfChunkWriter();
  ~NetcdfChunkWriter();
  NetcdfChunkWriter(const NetcdfChunkWriter&) = delete;
  NetcdfChunkWriter& operator=(const NetcdfChunkWriter&) = delete;

  // Opens variable of the file at path for writing, nrow x ncol. Empty, or why not.
  std::string Open(const std::string& path, const std::string& variable, std::uint32_t ncol,
                   std::uint32_t nrow);
  // rows x ncol values from the file's row firstRow (infinities are written as NaN, the
  // grid's fill value); their extremes are gathered. Empty, or why not, with the row
  // the file stopped in as failedRow.
  std::string Write(std::uint32_t firstRow, std::uint32_t rows, std::span<const float> values,
                    std::uint32_t& failedRow);
  // Writes the extremes into the variable's actual_range (which GDAL made, two doubles:
  // NaN for a grid of blanks) and closes the file. Empty, or why not.
  std::string Close();

  // True when chunks go through the direct write (the pipeline is one of ours).
  bool Direct() const;

 private:
  struct Hdf5;
  std::unique_ptr<Hdf5> hdf5_;
};

// The values of a netCDF-4 grid variable that is stored in chunks through deflate
// (optionally after shuffle), read as GDAL's netCDF driver hands out its blocks (block =
// chunk in size, rows from the top when the file's rows run from the south), the raw
// chunks read in order on the calling thread and inflated on every core, a batch of chunk
// rows ahead in the direction the reading goes. Any other storage is not opened: GDAL
// reads it.
class NetcdfChunkReader {
 public:
  // What GDAL reads the values as, which the file's type must be exactly (little-endian).
  struct Values {
    std::size_t bytes = 4;
    bool floating = true;
    bool isSigned = true;
  };
  NetcdfChunkReader();
  ~NetcdfChunkReader();
  NetcdfChunkReader(const NetcdfChunkReader&) = delete;
  NetcdfChunkReader& operator=(const NetcdfChunkReader&) = delete;

  // Opens variable (nrow x ncol, GDAL's blocks of blockWidth x blockHeight) of the file at
  // path of fileSize bytes; flipRows when GDAL's row 0 is the file's last. memoryLimit
  // bounds the chunks held at once (0: 64 MiB). Empty, or why the file is left to GDAL.
  std::string Open(const std::string& path, const std::string& variable, std::uint32_t ncol,
                   std::uint32_t nrow, std::uint32_t blockWidth, std::uint32_t blockHeight,
                   Values values, bool flipRows, std::uint64_t fileSize,
                   std::uint64_t memoryLimit);
  // GDAL's block (blockColumn, blockRow) into block (blockWidth x blockHeight values, its
  // rows beyond the grid left as they are). Empty, or why it cannot be read.
  std::string ReadBlock(std::uint32_t blockColumn, std::uint32_t blockRow, std::byte* block);

 private:
  struct Hdf5;
  std::unique_ptr<Hdf5> hdf5_;
};

}  // namespace palvick
