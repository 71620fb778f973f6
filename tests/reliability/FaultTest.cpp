// Nothing lost, everything told: each fault ends the run with the system's message and
// exit status 1, and an earlier result of the same name is byte-identical afterwards,
// with no temporary file left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Cli.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr const char* kEarlier = "an earlier result that must survive\n";

// A smooth grid of land and sea, big enough for a node table of some 100 kB.
Surfer6Grid Topography() {
  Surfer6Grid grid;
  grid.nx = kColumns;
  grid.ny = kRows;
  grid.xhi = kColumns - 1;
  grid.yhi = kRows - 1;
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kColumns; ++i) {
      grid.values.push_back(static_cast<float>(3000.0 * std::sin(i * 0.2) * std::cos(j * 0.3)));
    }
  }
  grid.zlo = -3000;
  grid.zhi = 3000;
  return grid;
}

std::string PointLines(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += std::to_string(k % 360) + ".25 " + std::to_string(k % 90) + ".5 P" +
            std::to_string(k) + " " + std::to_string(k % 9000 - 4500) + "\n";
  }
  return text;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_ = dir_.File("topo.grd");
    WriteSurfer6Grid(grid_, Topography());
    points_ = dir_.File("points.txt");
    WriteFile(points_, PointLines(5000));
    out_ = dir_.File("out.dat");
  }

  // Runs the command line and checks what every fault must give.
  void ExpectFailure(const std::vector<std::string>& args, const std::string& err,
                     const ProcessOptions& options = {}) {
    const ProcessResult result = RunCli(args, options);
    EXPECT_FALSE(result.killedByTimeout);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, err);
  }

  // The same for a run writing to out_, which holds an earlier result beforehand and
  // must hold it, byte for byte, afterwards.
  void ExpectFailureKeepingEarlier(std::vector<std::string> args, const std::string& err,
                                   const ProcessOptions& options) {
    WriteFile(out_, kEarlier);
    args.insert(args.end(), {"--out", out_});
    ExpectFailure(args, err, options);
    EXPECT_EQ(ReadFile(out_), kEarlier);
  }

  TempDir dir_;
  std::string grid_;
  std::string points_;
  std::string out_;
};

TEST_F(Faults, OutputThatCannotBeOpened) {
  const std::string inFolder = dir_.File("missing/out.dat");
  const std::string folder = dir_.File("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string locked = dir_.File("locked.dat");
  WriteFile(locked, kEarlier);
  ::chmod(locked.c_str(), 0444);

  // The fixed text, and the system's reason on a line of its own.
  const std::pair<std::string, std::string> targets[] = {
      {inFolder, "no such file or directory"}, {folder, "is a directory"},
      {locked, "permission denied"}};
  for (const auto& [target, reason] : targets) {
    for (const std::vector<std::string>& input : std::vector<std::vector<std::string>>{
             {"--points", points_}, {"--grid", grid_}, {"--grid", grid_, "--format", "grid"}}) {
      SCOPED_TRACE(target + " " + input[0] + " " + input.back());
      std::vector<std::string> args = input;
      args.insert(args.end(), {"--out", target});
      ExpectFailure(args, "Error by opening file " + target + "\n" + reason + "\n");
    }
  }
  EXPECT_EQ(ReadFile(locked), kEarlier);
  EXPECT_EQ(dir_.Listing(), "folder\nlocked.dat\npoints.txt\ntopo.grd\n");
}

// A file-size limit (ulimit -f) makes every write beyond it fail as on a full disk; the
// program, started with the signal dispositions of a shell's child, must not die of
// SIGXFSZ.
TEST_F(Faults, DiskFullInTheMiddleOfTheOutput) {
  const rlim_t rowBytes = 2 * kColumns;
  const struct {
    const char* name;
    std::vector<std::string> args;
    rlim_t limit;
    std::string err;
  } cases[] = {
      {"point table", {"--points", points_}, 64 * 1024, "Error by writing file " + out_ + "\n"},
      {"node table", {"--grid", grid_}, 64 * 1024, "Error by writing file " + out_ + "\n"},
      {"result grid", {"--grid", grid_, "--format", "grid"}, 512 + 10 * rowBytes + 7,
       "Error by writing airy grid. Row 10\n"},
      // The scratch files of an out-of-core run fill before the output is opened: the
      // grid's values (16 KB), or the transforms (0.17 MB).
      // A budget of 1K leaves half of it to the values and transforms, half to GDAL.
      {"scratch file of the values", {"--grid", grid_, "--model", "flexure", "--te", "10", "--memory", "1K"}, 4096,
       "Grid values out of core: 0.016 MB of them and the transforms exceed a budget of "
       "0.000512 MB; 0.016 MB of scratch space in " + dir_.Path() + "/\n"
       "Scratch file: writing failed: File too large\n"},
      {"scratch file of the transforms", {"--grid", grid_, "--model", "flexure", "--te", "10", "--memory", "1K"}, 64 * 1024,
       "Grid values out of core: 0.016 MB of them and the transforms exceed a budget of "
       "0.000512 MB; 0.016 MB of scratch space in " + dir_.Path() + "/\n"
       "Flexure out of core: transforms of 150 x 140 nodes need 0.17 MB, over a budget of "
       "0.000512 MB; 0.17 MB of scratch space in " + dir_.Path() + "/\n"
       "Scratch file: writing failed: File too large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessOptions options;
    options.fileSizeLimit = c.limit;
    ExpectFailureKeepingEarlier(c.args, c.err, options);
    EXPECT_EQ(dir_.Listing(), "out.dat\npoints.txt\ntopo.grd\n");  // no temporary left
  }
}

// The data end before the header's node count: every node read is computed, the missing
// ones are blank, and the status tells the script the result is damaged.
TEST_F(Faults, GridCutShortIsWrittenButReported) {
  const std::string cut = dir_.File("cut.grd");
  WriteSurfer6Grid(cut, Topography());
  const std::uintmax_t completeRows = 25;
  TruncateFile(cut, kSurfer6HeaderSize + completeRows * kColumns * 4 + 6);

  const ProcessResult result = RunCli({"--grid", cut, "--out", out_});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, std::string("Error by reading grid\n") + kFinalLine);
  const std::string table = ReadFile(out_);
  // Each blank value is written in full: 170141 and 33 more digits.
  std::size_t blankValues = 0;
  for (std::size_t at = table.find("170141"); at != std::string::npos;
       at = table.find("170141", at + 1)) {
    ++blankValues;
  }
  // Heights and both results of every node of the missing rows are blank.
  EXPECT_EQ(blankValues, 3 * (kRows - completeRows) * kColumns);
}

TEST_F(Faults, UnusableInputs) {
  const std::string folder = dir_.File("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string header = dir_.File("header.grd");
  WriteSurfer6Grid(header, Topography());
  TruncateFile(header, 30);

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"points from a folder", {"--points", folder},
       "Cannot open file \"" + folder + "\". Is a directory\n"},
      {"points from a pipe", {"--points", fifo},
       "Cannot open file \"" + fifo + "\". Invalid argument\n"},
      {"grid from a folder", {"--grid", folder},
       "Error by opening file " + folder + "\nis a directory\n"},
      {"grid from a pipe", {"--grid", fifo}, "Error by opening file " + fifo + "\nnot a regular file\n"},
      {"grid header cut short", {"--grid", header},
       "Error by reading header of grid " + header + "\nError by opening file " + header +
           "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessOptions options;
    options.timeoutSeconds = 20;  // a pipe that never delivers must not hold the run
    ExpectFailureKeepingEarlier(c.args, c.err, options);
  }
}


// Writing a result over its own input would destroy it while it is read: refused before
// anything is read, whatever name reaches the input.
TEST_F(Faults, OutputThatIsTheInput) {
  const std::string pointsBefore = ReadFile(points_);
  const std::string gridBefore = ReadFile(grid_);
  for (const bool gridInput : {false, true}) {
    const std::string input = gridInput ? grid_ : points_;
    const std::string link = dir_.File("link");
    const std::string hard = dir_.File("hard");
    ASSERT_EQ(::symlink(input.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(input.c_str(), hard.c_str()), 0);
    for (const std::string& out : {input, link, hard}) {
      for (const char* format : {"text", "grid"}) {
        if (!gridInput && std::string(format) == "grid") {
          continue;
        }
        SCOPED_TRACE(out + " " + format);
        ExpectFailure({gridInput ? "--grid" : "--points", input, "--format", format, "--out", out},
                      "Output file is the input file " + out + "\n");
      }
    }
    std::filesystem::remove(link);
    std::filesystem::remove(hard);
  }
  EXPECT_EQ(ReadFile(points_), pointsBefore);
  EXPECT_EQ(ReadFile(grid_), gridBefore);
  EXPECT_EQ(dir_.Listing(), "points.txt\ntopo.grd\n");
}

// A stream target gets the same bytes a file would, in order; messages stay on stderr.
TEST_F(Faults, OutputIntoAPipe) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"point table", {"--points", points_}},
      {"node table", {"--grid", grid_}},
      {"result grid", {"--grid", grid_, "--format", "grid"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> toFile = c.args;
    toFile.insert(toFile.end(), {"--out", out_, "--quiet"});
    ASSERT_EQ(RunCli(toFile).exitStatus, 0);
    std::vector<std::string> toPipe = c.args;
    toPipe.insert(toPipe.end(), {"--out", "-"});
    const ProcessResult result = RunCli(toPipe);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, kFinalLine);
    EXPECT_TRUE(result.out == ReadFile(out_)) << "standard output differs from the file";
  }
  EXPECT_EQ(dir_.Listing(), "out.dat\npoints.txt\ntopo.grd\n");
}

// "--out /dev/stdout >> log" appends to the log, as any program writing to its standard
// output would, rather than replacing the file behind the descriptor.
TEST_F(Faults, OutputToStandardOutputAppendedToALog) {
  const std::string log = dir_.File("results.log");
  WriteFile(log, "precious line\n");
  const ProcessResult result =
      RunProcess({"/bin/sh", "-c",
                  std::string("LC_ALL=C \"$0\" --points \"$1\" --out /dev/stdout --quiet >> \"$2\""),
                  PALVICK_CLI, points_, log});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(RunCli({"--points", points_, "--out", out_, "--quiet"}).exitStatus, 0);
  EXPECT_TRUE(ReadFile(log) == "precious line\n" + ReadFile(out_)) << "the log was not appended to";
}

}  // namespace
}  // namespace palvick::testing
