// Runs stopped by signals, as Ctrl-C, a window manager, `timeout` or a closed terminal
// stop them: the built palvick-cli is caught in the middle of a point run (frozen while
// its input is still being read), signalled, and let go. Nothing it made may remain
// beside its output, and an earlier output must be byte-identical.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/Cli.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

constexpr const char* kEarlier = "an earlier result that must survive\n";

// The read offset of the descriptor of child that has file open, or -1 when there is none.
long long ReadOffset(pid_t child, const std::string& file) {
  const std::string fds = "/proc/" + std::to_string(child) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError) != file) {
      continue;
    }
    std::ifstream info("/proc/" + std::to_string(child) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string key;
    long long position = -1;
    while (info >> key) {
      if (key == "pos:" && info >> position) {
        return position;
      }
    }
  }
  return -1;
}

// True when child holds a file of folder open that has no name (an anonymous file, or a
// named one already removed): its scratch file.
bool HoldsScratchFile(pid_t child, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(child) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    if (target.starts_with(folder + "/") && target.ends_with(" (deleted)")) {
      return true;
    }
  }
  return false;
}

class StoppedRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    input_ = new TempDir;
    // Some 20 MB: a run of tenths of a second, time enough to be caught in the middle.
    std::ofstream out(InputName(), std::ios::binary);
    for (int k = 0; k < 600'000; ++k) {
      out << (k % 360) - 180 << ".125 " << (k % 180) - 90 << ".5 P" << k << ' '
          << (k % 9000) - 4500 << ".25\n";
    }
  }
  static void TearDownTestSuite() {
    delete input_;
    input_ = nullptr;
  }
  static std::string InputName() {
    return std::filesystem::canonical(input_->Path()).string() + "/points.txt";
  }

  void SetUp() override {
    out_ = dir_.File("out.dat");
    WriteFile(out_, kEarlier);
  }

  // Starts a point run into out_ and freezes it while it reads its input, that is before
  // its output can be complete. False when it could not be caught so.
  bool StartAndCatch(StartedProcess& run, bool anonymousFiles) {
    ProcessOptions options;
    options.refuseAnonymousFiles = !anonymousFiles;
    run = StartCli({"--points", InputName(), "--out", out_, "--quiet"}, options);
    const auto size = static_cast<long long>(std::filesystem::file_size(InputName()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadOffset(run.pid, InputName()) > 0) {
        ::kill(run.pid, SIGSTOP);
        int status = 0;
        ::waitpid(run.pid, &status, WUNTRACED);
        const long long offset = ReadOffset(run.pid, InputName());
        return WIFSTOPPED(status) && offset > 0 && offset < size;
      }
    }
    return false;
  }

  // What every stopped run must leave: the earlier output and nothing else.
  void ExpectNothingChanged() {
    EXPECT_EQ(ReadFile(out_), kEarlier);
    EXPECT_EQ(dir_.Listing(), "out.dat\n");
  }

  static TempDir* input_;
  TempDir dir_;
  std::string out_;
};

TempDir* StoppedRun::input_ = nullptr;

// One signal: the run stops at its next block and exits with 128 + the signal. SIGKILL
// cannot be handled: only a file the kernel removes by itself, an anonymous one, leaves
// nothing then.
TEST_F(StoppedRun, OneSignalEndsTheRunAndLeavesNothing) {
  const struct {
    int signal;
    bool anonymousFiles;
  } cases[] = {
      {SIGINT, true},   {SIGTERM, true},  {SIGHUP, true},  {SIGQUIT, true},
      {SIGKILL, true},  {SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) +
                 (c.anonymousFiles ? ", anonymous output" : ", named output"));
    StartedProcess run;
    const bool caught = StartAndCatch(run, c.anonymousFiles);
    ::kill(run.pid, c.signal);
    ::kill(run.pid, SIGCONT);
    const ProcessResult result = FinishProcess(run);
    ASSERT_TRUE(caught) << "the run could not be caught in the middle";
    if (c.signal == SIGKILL) {
      EXPECT_EQ(result.signal, SIGKILL);
    } else {
      EXPECT_EQ(result.exitStatus, 128 + c.signal);
      EXPECT_EQ(result.err, "");
    }
    ExpectNothingChanged();
  }
}

// SIGKILL leaves a named temporary file (where anonymous files are refused); the next run
// that writes into that folder finds it by its name as one of a process that has ended,
// and removes it.
TEST_F(StoppedRun, NextRunRemovesWhatAKilledRunLeft) {
  StartedProcess run;
  const bool caught = StartAndCatch(run, false);
  ::kill(run.pid, SIGKILL);
  ::kill(run.pid, SIGCONT);
  const ProcessResult killed = FinishProcess(run);
  ASSERT_TRUE(caught) << "the run could not be caught in the middle";
  ASSERT_EQ(killed.signal, SIGKILL);
  const std::string left = dir_.Listing();
  ASSERT_TRUE(left.starts_with(".pvk-")) << left;

  const std::string points = dir_.File("few.txt");
  WriteFile(points, "10.5 45.25 P1 1000\n");
  const ProcessResult next =
      RunCli({"--points", points, "--out", dir_.File("next.dat"), "--quiet"});
  EXPECT_EQ(next.exitStatus, 0) << next.err;
  EXPECT_EQ(dir_.Listing(), "few.txt\nnext.dat\nout.dat\n");
  EXPECT_EQ(ReadFile(out_), kEarlier);
}

// A second signal ends the process at once, from the handler: a named temporary file is
// removed there.
TEST_F(StoppedRun, SecondSignalEndsTheProcessAtOnce) {
  for (const bool anonymousFiles : {true, false}) {
    SCOPED_TRACE(anonymousFiles ? "anonymous output" : "named output");
    StartedProcess run;
    const bool caught = StartAndCatch(run, anonymousFiles);
    // Both are delivered as the process goes on, one right after the other.
    ::kill(run.pid, SIGINT);
    ::kill(run.pid, SIGTERM);
    ::kill(run.pid, SIGCONT);
    const ProcessResult result = FinishProcess(run);
    ASSERT_TRUE(caught) << "the run could not be caught in the middle";
    EXPECT_TRUE(result.exitStatus == 128 + SIGINT || result.exitStatus == 128 + SIGTERM)
        << result.exitStatus;
    ExpectNothingChanged();
  }
}

// A run that cannot get to its next block (here writing into a pipe nobody reads) still
// ends on one SIGTERM, within the grace period rather than never.
TEST_F(StoppedRun, BlockedRunEndsOnOneSignal) {
  const std::string fifo = dir_.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
  ProcessOptions options;
  options.timeoutSeconds = 30;
  StartedProcess run = StartCli({"--points", InputName(), "--out", fifo, "--quiet"}, options);
  int queued = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (queued < capacity && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::ioctl(reader, FIONREAD, &queued);
  }
  ::kill(run.pid, SIGTERM);
  const ProcessResult result = FinishProcess(run);
  ::close(reader);
  EXPECT_EQ(queued, capacity) << "the run never filled the pipe";
  EXPECT_FALSE(result.killedByTimeout);
  EXPECT_EQ(result.exitStatus, 128 + SIGTERM);
  EXPECT_EQ(dir_.Listing(), "out.dat\npipe\n");
}

// A regional run out of core (flexure over a budget far below its transforms) stopped
// while it works in its scratch file beside the output: the scratch file goes with the
// process, whether anonymous or named, and the earlier output stays.
TEST_F(StoppedRun, OutOfCoreRunLeavesNoScratchFile) {
  const std::string grid = std::filesystem::canonical(input_->Path()).string() + "/load.grd";
  if (!std::filesystem::exists(grid)) {
    Surfer6Grid load;
    load.nx = 1500;
    load.ny = 1500;
    load.xhi = 1499000.0;
    load.yhi = 1499000.0;
    load.zlo = -3000.0;
    load.zhi = 3000.0;
    for (int j = 0; j < load.ny; ++j) {
      for (int i = 0; i < load.nx; ++i) {
        load.values.push_back(static_cast<float>(3000.0 * std::sin(i * 0.01) * std::cos(j * 0.013)));
      }
    }
    WriteSurfer6Grid(grid, load);
  }
  const std::string folder = std::filesystem::canonical(dir_.Path()).string();
  const struct {
    int signal;
    bool anonymousFiles;
  } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGKILL, true}, {SIGTERM, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) +
                 (c.anonymousFiles ? ", anonymous files" : ", named files"));
    ProcessOptions options;
    options.refuseAnonymousFiles = !c.anonymousFiles;
    StartedProcess run = StartCli({"--grid", grid, "--model", "flexure", "--te", "10", "--memory", "1M",
                                   "--format", "surfer6", "--out", out_},
                                  options);
    bool caught = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!caught && std::chrono::steady_clock::now() < deadline) {
      if (HoldsScratchFile(run.pid, folder)) {
        ::kill(run.pid, SIGSTOP);
        int status = 0;
        ::waitpid(run.pid, &status, WUNTRACED);
        caught = WIFSTOPPED(status) && HoldsScratchFile(run.pid, folder);
      }
    }
    ::kill(run.pid, c.signal);
    ::kill(run.pid, SIGCONT);
    const ProcessResult result = FinishProcess(run);
    ASSERT_TRUE(caught) << "the run was not caught with its scratch file open";
    if (c.signal == SIGKILL) {
      EXPECT_EQ(result.signal, SIGKILL);
    } else {
      EXPECT_EQ(result.exitStatus, 128 + c.signal);
      // The notes that the run went out of core (its grid's values, then perhaps its
      // transforms), and no message.
      EXPECT_TRUE(result.err.starts_with("Grid values out of core: ")) << result.err;
      const std::size_t second = result.err.find('\n') + 1;
      EXPECT_TRUE(second == result.err.size() ||
                  (result.err.substr(second).starts_with("Flexure out of core: ") &&
                   result.err.find('\n', second) == result.err.size() - 1))
          << result.err;
    }
    ExpectNothingChanged();
  }
}

}  // namespace
}  // namespace palvick::testing
