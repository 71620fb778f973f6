#include "platform/files/OutputFile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using testing::CurrentUmask;
using testing::InChild;
using testing::InChildWithFileSizeLimit;
using testing::ModeOf;
using testing::ReadFile;
using testing::RefuseAnonymousFiles;
using testing::TempDir;
using testing::WriteFile;

// Opens target, writes content and commits; the step that failed (1 open, 2 write,
// 3 commit) or 0.
int WriteWhole(const std::string& target, const std::string& content) {
  OutputFile file;
  if (!file.Open(target)) {
    return 1;
  }
  if (!file.Write(content.data(), content.size())) {
    return 2;
  }
  return file.Commit() ? 0 : 3;
}

// body() in a child process that makes its output's temporary files anonymous, or named
// where anonymous is false; 9 when the child cannot refuse itself anonymous files.
template <typename Body>
int InChildWithFiles(bool anonymous, Body body) {
  return InChild([&] { return !anonymous && !RefuseAnonymousFiles() ? 9 : body(); });
}

TEST(OutputFile, CommitPutsTheResultInPlace) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("abc", 3));
    ASSERT_TRUE(file.Write("def", 3));
    EXPECT_EQ(file.BytesWritten(), 6u);
    EXPECT_FALSE(file.IsStream());
    // An anonymous file: nothing in the folder until the run is complete.
    EXPECT_EQ(dir.Listing(), "");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(file.UnfinishedPath(), "");
  }
  EXPECT_EQ(ReadFile(target), "abcdef");
  EXPECT_EQ(dir.Listing(), "out.dat\n");
}

TEST(OutputFile, UncommittedFileLeavesTheEarlierResultAsItWas) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  WriteFile(target, "earlier result\r\n");
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("partial", 7));
  }
  EXPECT_EQ(ReadFile(target), "earlier result\r\n");
  EXPECT_EQ(dir.Listing(), "out.dat\n");
}

// Where the file system makes no anonymous files, a short-named file stands in for it.
TEST(OutputFile, NamedTemporaryWhereAnonymousFilesAreRefused) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  WriteFile(target, "earlier");
  const int status = InChild([&] {
    if (!RefuseAnonymousFiles()) {
      return 2;
    }
    {
      OutputFile uncommitted;
      if (!uncommitted.Open(target) || !uncommitted.Write("partial", 7)) {
        return 3;
      }
    }
    if (dir.Listing() != "out.dat\n" || ReadFile(target) != "earlier") {
      return 4;
    }
    OutputFile file;
    if (!file.Open(target) || !file.Write("new", 3)) {
      return 5;
    }
    const std::string listing = dir.Listing();
    const std::string temporary = listing.substr(0, listing.find('\n'));
    const std::string ours = ".pvk" + std::to_string(::getpid()) + "-";
    if (listing != temporary + "\nout.dat\n" || temporary.size() != ours.size() + 11 ||
        !temporary.starts_with(ours) || file.UnfinishedPath() != dir.File(temporary)) {
      return 6;
    }
    return file.Commit() ? 0 : 7;
  });
  if (status == 2) {
    GTEST_SKIP() << "cannot refuse anonymous files here";
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(dir.Listing(), "out.dat\n");
}

// A stop asked for while the result is synced keeps the earlier file: the run is not
// over until the rename, and a file not renamed is not left beside the target.
TEST(OutputFile, StopDuringCommitKeepsTheEarlierFile) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  for (const bool anonymous : {true, false}) {
    SCOPED_TRACE(anonymous ? "anonymous" : "named");
    WriteFile(target, "earlier");
    const int status = InChildWithFiles(anonymous, [&] {
      OutputFile file;
      if (!file.Open(target) || !file.Write("new", 3)) {
        return 1;
      }
      int asked = 0;
      if (file.Commit([&asked] { return ++asked > 0; }) || asked != 1) {
        return 2;
      }
      return 0;
    });
    if (status == 9) {
      continue;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(target), "earlier");
    EXPECT_EQ(dir.Listing(), "out.dat\n");
  }
  // Not stopped: the commit goes through.
  WriteFile(target, "earlier");
  OutputFile file;
  ASSERT_TRUE(file.Open(target));
  ASSERT_TRUE(file.Write("new", 3));
  EXPECT_TRUE(file.Commit([] { return false; }));
  EXPECT_EQ(ReadFile(target), "new");
}

// A temporary file that a killed run left (only SIGKILL or a crash can) carries the run's
// process id; the next output opened in that folder removes it, and nothing else.
TEST(OutputFile, StaleTemporaryFilesOfEndedRunsAreRemoved) {
  TempDir dir;
  const std::string folder = dir.File("");
  // A name made by a process that has ended since, as a killed run leaves it.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const int made = InChild([&] {
    const std::string name = TemporaryNameIn(folder).substr(folder.size());
    return ::write(pipe[1], name.data(), name.size()) == static_cast<ssize_t>(name.size()) ? 0
                                                                                            : 1;
  });
  ::close(pipe[1]);
  char text[64] = {};
  const ssize_t length = ::read(pipe[0], text, sizeof text - 1);
  ::close(pipe[0]);
  ASSERT_EQ(made, 0);
  ASSERT_GT(length, 0);
  const std::string stale(text, static_cast<std::size_t>(length));
  const std::size_t dash = stale.find('-');
  ASSERT_NE(dash, std::string::npos);
  const std::string afterPid = stale.substr(dash);                    // "-host-random"
  const std::string otherHost = "-zzzz" + afterPid.substr(5);         // another machine
  const std::string live = TemporaryNameIn(folder).substr(folder.size());  // this process

  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {stale, true},
      {live, false},
      {".pvk1" + afterPid, false},  // init: alive
      {stale.substr(0, dash) + otherHost, false},
      {".pvkab12cd", false},  // not of our form
      {stale + "x", false},
      {"result.dat", false},
  };
  for (const Case& c : cases) {
    WriteFile(dir.File(c.name), "left");
  }
  // A folder of that name is not a file of ours.
  const std::string staleFolder = stale.substr(0, stale.size() - 1) + "q";
  ASSERT_EQ(::mkdir(dir.File(staleFolder).c_str(), 0700), 0);

  OutputFile file;
  ASSERT_TRUE(file.Open(dir.File("out.dat")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(::access(dir.File(c.name).c_str(), F_OK) != 0, c.removed);
  }
  EXPECT_EQ(::access(dir.File(staleFolder).c_str(), F_OK), 0);
}

// Names up to NAME_MAX bytes, with either kind of temporary file.
TEST(OutputFile, LongestTargetNames) {
  TempDir dir;
  for (const bool anonymous : {true, false}) {
    for (const std::size_t length : {248u, 255u}) {
      SCOPED_TRACE(std::to_string(length) + (anonymous ? " anonymous" : " named"));
      const std::string target = dir.File(std::string(length - 4, 'c') + ".dat");
      WriteFile(target, "earlier");
      const int status = InChildWithFiles(anonymous, [&] { return WriteWhole(target, "new"); });
      EXPECT_EQ(status, 0);
      EXPECT_EQ(ReadFile(target), "new");
      std::filesystem::remove(target);
      EXPECT_EQ(dir.Listing(), "");
    }
  }
}

TEST(OutputFile, TargetsThatCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_symlink("loop2", dir.File("loop1"));
  std::filesystem::create_symlink("loop1", dir.File("loop2"));
  std::filesystem::create_symlink("missing/out.dat", dir.File("dangling"));
  const int readOnly = ::open(dir.File("folder").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  // Each refusal says why: the system's errno and its words, or our own rule.
  struct Case {
    std::string name;
    int error;  // 0: refused by a rule of ours
    const char* text;
  };
  const Case cases[] = {
      {"", 0, "no file name"},
      {dir.File("missing/out.dat"), ENOENT, "no such file or directory"},
      {dir.File("folder"), EISDIR, "is a directory"},
      {dir.File("loop1"), ELOOP, "too many levels of symbolic links"},
      {dir.File("dangling"), ENOENT, "no such file or directory"},
      {"/proc/version", EACCES, "permission denied"},
      {"/dev/fd/987", EBADF, "bad file descriptor"},  // not open
      {"/dev/fd/" + std::to_string(readOnly), EBADF, "bad file descriptor"},  // read only
      {"/proc/self/fd/" + std::to_string(readOnly), EBADF, "bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFile file;
    const FileOutcome opened = file.Open(c.name);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.code, c.error != 0 ? FileOutcome::Code::kSystem : FileOutcome::Code::kRefused);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.text, c.text);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
  }
  ::close(readOnly);
  EXPECT_EQ(dir.Listing(), "dangling\nfolder\nloop1\nloop2\n");
}

TEST(OutputFile, NewFileGetsTheModeOfTheUmask) {
  TempDir dir;
  const mode_t previous = ::umask(027);
  OutputFile file;
  const bool opened = file.Open(dir.File("new.dat")).Done();
  ::umask(previous);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ModeOf(dir.File("new.dat")), 0640u);
}

TEST(OutputFile, ReplacedFileKeepsItsMode) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  WriteFile(target, "old");
  ::chmod(target.c_str(), 0604);
  ASSERT_EQ(WriteWhole(target, "new"), 0);
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(ModeOf(target), 0604u);
}

// A shared file of a group, replaced by a member who does not own it, stays the group's.
// The owner can only be kept by the superuser.
TEST(OutputFile, ReplacedFileKeepsItsGroup) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs the superuser to hand files to other users and groups";
  }
  constexpr uid_t kMember = 65534;
  constexpr gid_t kGroup = 54321;
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  const std::string target = dir.File("shared.dat");
  WriteFile(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 0, kGroup), 0);
  ::chmod(target.c_str(), 0664);

  const int status = InChild([&] {
    const gid_t groups[] = {kGroup};
    if (::setgroups(1, groups) != 0 || ::setgid(kMember) != 0 || ::setuid(kMember) != 0) {
      return 9;
    }
    return WriteWhole(target, "by a member");
  });
  ASSERT_EQ(status, 0);
  struct stat status1 {};
  ASSERT_EQ(::stat(target.c_str(), &status1), 0);
  EXPECT_EQ(status1.st_uid, kMember);
  EXPECT_EQ(status1.st_gid, kGroup);
  EXPECT_EQ(status1.st_mode & 07777, 0664u);

  // The superuser keeps both.
  ASSERT_EQ(WriteWhole(target, "by root"), 0);
  struct stat status2 {};
  ASSERT_EQ(::stat(target.c_str(), &status2), 0);
  EXPECT_EQ(status2.st_uid, kMember);
  EXPECT_EQ(status2.st_gid, kGroup);
  EXPECT_EQ(ReadFile(target), "by root");
}

// The file a link names is written, existing or not; the links stay links.
TEST(OutputFile, LinkedTargetsAreWrittenThroughTheLinks) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // link, what it names
    const char* file;  // the file that gets the result
    bool exists;
  } cases[] = {
      {"link to a file", {{"link.dat", "real/out.dat"}}, "real/out.dat", true},
      {"dangling link", {{"link.dat", "real/out.dat"}}, "real/out.dat", false},
      {"chain, relative to each link's folder",
       {{"link.dat", "real/hop.dat"}, {"real/hop.dat", "../other/out.dat"}},
       "other/out.dat",
       false},
      {"absolute link", {{"link.dat", "@/real/out.dat"}}, "real/out.dat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    std::filesystem::create_directory(dir.File("other"));
    for (const auto& [link, named] : c.links) {
      std::string to = named;
      if (to.starts_with("@")) {
        to = dir.Path() + to.substr(1);
      }
      std::filesystem::create_symlink(to, dir.File(link));
    }
    if (c.exists) {
      WriteFile(dir.File(c.file), "old");
    }
    ASSERT_EQ(WriteWhole(dir.File("link.dat"), "new"), 0);
    EXPECT_EQ(ReadFile(dir.File(c.file)), "new");
    for (const auto& link : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.File(link.first))) << link.first;
    }
  }
}

TEST(OutputFile, ReadOnlyTargetIsRefused) {
  TempDir dir;
  const std::string target = dir.File("locked.dat");
  WriteFile(target, "keep");
  ::chmod(target.c_str(), 0444);
  ::chmod(dir.Path().c_str(), 0777);
  {
    // Refused whoever runs it, the superuser included, as a file nobody may write.
    OutputFile file;
    EXPECT_FALSE(file.Open(target));
  }
  // And as an ordinary user, where we can become one.
  const int status = InChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return 2;
    }
    OutputFile file;
    return file.Open(target) ? 1 : 0;
  });
  if (status == 2) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_EQ(dir.Listing(), "locked.dat\n");
}

// A file-size limit makes the kernel refuse writes past it, like a full disk.
TEST(OutputFile, WriteErrorsAreDetectedAndNothingIsLeft) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  WriteFile(target, "earlier");
  const int status = InChildWithFileSizeLimit(4096, [&] {
    OutputFile file;
    if (!file.Open(target)) {
      return 3;
    }
    const std::string block(3000, 'x');
    const bool first = file.Write(block.data(), block.size());
    const bool second = file.Write(block.data(), block.size());
    const bool third = file.Write("y", 1);
    if (!first || second || third) {
      return 4;
    }
    return file.Commit() ? 5 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(target), "earlier");
  EXPECT_EQ(dir.Listing(), "out.dat\n");
}

// Stream names write into the descriptor they name, at its offset (here a log opened for
// appending, as "--out /dev/stdout >> log" gives), and never replace the file behind it.
TEST(OutputFile, StreamNamesWriteIntoTheirDescriptor) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/stdout", dir.File("to-stdout"));
  const struct {
    std::string name;
    int descriptor;
  } cases[] = {
      {"-", 1},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/7", 7},
      {"/proc/self/fd/7", 7},
      {dir.File("to-stdout"), 1},
  };
  const std::string log = dir.File("results.log");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(log, "earlier line\n");
    const int status = InChild([&] {
      const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
      if (appending < 0 || ::dup2(appending, c.descriptor) < 0) {
        return 9;
      }
      OutputFile file;
      if (!file.Open(c.name) || !file.IsStream() || !file.Write("abc\n", 4)) {
        return 1;
      }
      if (::write(c.descriptor, "caller\n", 7) != 7) {  // the caller's own lines follow
        return 2;
      }
      return file.Commit() ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(log), "earlier line\nabc\ncaller\n");
    EXPECT_FALSE(std::filesystem::is_symlink(log));
  }
  EXPECT_EQ(dir.Listing(), "results.log\nto-stdout\n");
}

// Existing targets that are not regular files are written as they are.
TEST(OutputFile, PipesAndDevicesAreWrittenAsStreams) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(fifo));
    EXPECT_TRUE(file.IsStream());
    ASSERT_TRUE(file.Write("first ", 6));
    ASSERT_TRUE(file.Write("second", 6));
    ASSERT_TRUE(file.Commit());
  }
  char received[32] = {};
  EXPECT_EQ(::read(reader, received, sizeof received), 12);
  EXPECT_EQ(std::string(received), "first second");
  ::close(reader);

  OutputFile null;
  ASSERT_TRUE(null.Open("/dev/null"));
  EXPECT_TRUE(null.IsStream());
  ASSERT_TRUE(null.Write("gone", 4));
  ASSERT_TRUE(null.Commit());
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(dir.Listing(), "pipe\n");
}

TEST(OutputFile, RewriteAtOnlyOverWrittenBytesOfAFile) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_TRUE(file.RewriteAt(0, "ab", 2));
    EXPECT_TRUE(file.RewriteAt(8, "yz", 2));
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadFile(target), "ab234567yz");

  OutputFile beyond;
  ASSERT_TRUE(beyond.Open(target));
  ASSERT_TRUE(beyond.Write("0123", 4));
  EXPECT_FALSE(beyond.RewriteAt(3, "xy", 2));
  EXPECT_FALSE(beyond.Commit());
  EXPECT_EQ(ReadFile(target), "ab234567yz");

  OutputFile stream;
  ASSERT_TRUE(stream.Open("/dev/null"));
  ASSERT_TRUE(stream.Write("0123", 4));
  EXPECT_FALSE(stream.RewriteAt(0, "x", 1));
}

// A library that writes through a path of its own gets the same promises.
TEST(OutputFile, UnfinishedPathWritesTheFile) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  for (const bool anonymous : {true, false}) {
    SCOPED_TRACE(anonymous ? "anonymous" : "named");
    WriteFile(target, "earlier");
    const int status = InChildWithFiles(anonymous, [&] {
      OutputFile file;
      if (!file.Open(target)) {
        return 1;
      }
      const int other = ::open(file.UnfinishedPath().c_str(), O_RDWR | O_CLOEXEC);
      if (other < 0 || ::write(other, "through the path", 16) != 16 || ::close(other) != 0) {
        return 2;
      }
      if (ReadFile(target) != "earlier") {
        return 3;
      }
      return file.Commit() ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(target), "through the path");
    EXPECT_EQ(dir.Listing(), "out.dat\n");
  }
}

TEST(WritesOnto, TheSameFileThroughAnyName) {
  TempDir dir;
  const std::string input = dir.File("input.dat");
  WriteFile(input, "data");
  WriteFile(dir.File("other.dat"), "data");
  std::filesystem::create_symlink("input.dat", dir.File("link.dat"));
  std::filesystem::create_hard_link(input, dir.File("hard.dat"));
  const int descriptor = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const struct {
    std::string target;
    bool same;
  } cases[] = {
      {input, true},
      {dir.File("link.dat"), true},
      {dir.File("hard.dat"), true},
      {dir.File("./input.dat"), true},
      {"/proc/self/fd/" + std::to_string(descriptor), true},
      {dir.File("other.dat"), false},
      {dir.File("new.dat"), false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(WritesOnto(c.target, input), c.same);
  }
  EXPECT_FALSE(WritesOnto(input, dir.File("missing.dat")));
  ::close(descriptor);
}

}  // namespace
}  // namespace palvick
