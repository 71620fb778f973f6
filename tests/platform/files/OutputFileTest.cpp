#include "platform/files/OutputFile.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
    const std::string ours = ".pvk-";
    if (listing != temporary + "\nout.dat\n" || temporary.size() != ours.size() + 22 ||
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

// A child that holds a result file open until told to go on, then commits it: what a
// live run is to the cleanup of its folder. Start returns once the file exists (named
// where anonymous files are refused, or an anonymous one given a second name as the
// netCDF writer gives it); Finish lets it commit and returns its status (0: committed).
class LiveWriter {
 public:
  LiveWriter(const std::string& target, bool named) {
    int ready[2];
    int go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) {
      return;
    }
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      _exit(Child(target, named, ready[1], go[0]));
    }
    ::close(ready[1]);
    ::close(go[0]);
    ready_ = ready[0];
    go_ = go[1];
    char told = 0;
    started_ = ::read(ready_, &told, 1) == 1 && told == 'y';
  }
  ~LiveWriter() { (void)Finish(); }
  bool Started() const { return started_; }
  int Finish() {
    if (pid_ <= 0) {
      return -1;
    }
    (void)::write(go_, "g", 1);
    ::close(go_);
    ::close(ready_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }

 private:
  static int Child(const std::string& target, bool named, int ready, int go) {
    if (named && !RefuseAnonymousFiles()) {
      return 9;
    }
    OutputFile file;
    if (!file.Open(target) || !file.Write("live", 4)) {
      return 2;
    }
    std::string second;
    if (!named) {
      // The netCDF writer's second name of the anonymous file, for a library that opens
      // files by name.
      const std::string folder = target.substr(0, target.rfind('/') + 1);
      second = TemporaryNameIn(folder);
      if (::linkat(AT_FDCWD, file.UnfinishedPath().c_str(), AT_FDCWD, second.c_str(),
                   AT_SYMLINK_FOLLOW) != 0) {
        return 3;
      }
    }
    char told = 0;
    if (::write(ready, "y", 1) != 1 || ::read(go, &told, 1) != 1) {
      return 4;
    }
    if (!second.empty() && ::access(second.c_str(), F_OK) != 0) {
      return 5;  // the cleanup took it
    }
    // As the netCDF writer does, the second name goes after the commit.
    if (!file.Write("!", 1) || !file.Commit() ||
        (!second.empty() && ::unlink(second.c_str()) != 0)) {
      return 6;
    }
    return ReadFile(target) == "live!" ? 0 : 7;
  }

  pid_t pid_ = -1;
  int ready_ = -1;
  int go_ = -1;
  bool started_ = false;
};

// The cleanup of a folder removes a temporary file only when it is proved abandoned: our
// name's form, a regular file of this user, whose lock no one holds. A run that holds
// its file (in another process, named or anonymous with a second name), the name a file
// is made under before it is locked, a user's file named like an earlier form of our
// names, links and folders all stay.
TEST(OutputFile, CleanupRemovesOnlyFilesProvedAbandoned) {
  TempDir dir;
  const std::string folder = dir.File("");
  // A run killed in the middle: its named file written, never committed nor removed.
  const int killed = InChild([&] {
    if (!RefuseAnonymousFiles()) {
      return 9;
    }
    OutputFile* file = new OutputFile;  // never destroyed: _exit, as SIGKILL would
    return file->Open(dir.File("killed.dat")) && file->Write("partial", 7) ? 0 : 1;
  });
  if (killed == 9) {
    GTEST_SKIP() << "cannot refuse anonymous files here";
  }
  ASSERT_EQ(killed, 0);
  const std::string listing = dir.Listing();
  ASSERT_TRUE(listing.starts_with(".pvk-")) << listing;
  const std::string abandoned = listing.substr(0, listing.find('\n'));

  LiveWriter liveNamed(dir.File("named.dat"), true);
  LiveWriter liveLinked(dir.File("linked.dat"), false);
  ASSERT_TRUE(liveNamed.Started());
  ASSERT_TRUE(liveLinked.Started());
  std::vector<std::string> live;
  for (std::string rest = dir.Listing(); !rest.empty(); rest.erase(0, rest.find('\n') + 1)) {
    const std::string name = rest.substr(0, rest.find('\n'));
    if (name.starts_with(".pvk-") && name != abandoned) {
      live.push_back(name);
    }
  }
  ASSERT_EQ(live.size(), 2U) << dir.Listing();

  const std::string justMade = TemporaryNameIn(folder).substr(folder.size());
  const std::string linkedAway = TemporaryNameIn(folder).substr(folder.size());
  const std::string folderNamed = TemporaryNameIn(folder).substr(folder.size());
  struct Case {
    std::string name;
    std::string content;  // empty: made by the case itself
    bool removed;
  };
  const std::vector<Case> cases = {
      {abandoned, "", true},
      {live[0], "", false},
      {live[1], "", false},
      {justMade, "-", true},         // empty, and no one holds it
      {justMade + "~", "-", false},  // a name a writer creates before it locks
      {".pvk999999-vm00-abcdef", "my notes", false},  // a user's, of an earlier form
      {".pvk-" + std::string(21, 'a'), "short", false},
      {abandoned + "x", "longer", false},
      {"result.dat", "data", false},
  };
  for (const Case& c : cases) {
    if (c.content == "-") {
      WriteFile(dir.File(c.name), "");
    } else if (!c.content.empty()) {
      WriteFile(dir.File(c.name), c.content);
    }
  }
  WriteFile(dir.File("target.dat"), "a user's file");
  std::filesystem::create_symlink("target.dat", dir.File(linkedAway));
  ASSERT_EQ(::mkdir(dir.File(folderNamed).c_str(), 0700), 0);

  RemoveStaleTemporaryFiles(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(::access(dir.File(c.name).c_str(), F_OK) != 0, c.removed);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File(linkedAway)));
  EXPECT_EQ(ReadFile(dir.File("target.dat")), "a user's file");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File(folderNamed)));
  // The live runs go on and put their results in place.
  EXPECT_EQ(liveNamed.Finish(), 0);
  EXPECT_EQ(liveLinked.Finish(), 0);
  EXPECT_EQ(ReadFile(dir.File("named.dat")), "live!");
  EXPECT_EQ(ReadFile(dir.File("linked.dat")), "live!");
}

// A run in another PID namespace (a container sharing the folder) sees no process of
// ours, yet a live file stays: liveness is the file's lock, not a process id.
TEST(OutputFile, CleanupInAnotherPidNamespaceLeavesALiveFile) {
  TempDir dir;
  LiveWriter live(dir.File("out.dat"), true);
  if (!live.Started()) {
    ASSERT_EQ(live.Finish(), 9);
    GTEST_SKIP() << "cannot refuse anonymous files here";
  }
  const int cleaned = InChild([&] {
    if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
      return 9;
    }
    // The next child is the first process of the new namespace.
    return InChild([&] {
      RemoveStaleTemporaryFiles(dir.File(""));
      return 0;
    });
  });
  if (cleaned == 9) {
    GTEST_SKIP() << "cannot make a PID namespace here";
  }
  EXPECT_EQ(cleaned, 0);
  EXPECT_EQ(live.Finish(), 0);
  EXPECT_EQ(ReadFile(dir.File("out.dat")), "live!");
}

// The lock holds up to the rename: a cleanup between the commit's sync and its rename
// (here from the stop check that comes between) leaves the file to be put in place.
TEST(OutputFile, CleanupDuringTheCommitLeavesTheFile) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  for (const bool anonymous : {true, false}) {
    SCOPED_TRACE(anonymous ? "anonymous" : "named");
    const int status = InChildWithFiles(anonymous, [&] {
      OutputFile file;
      if (!file.Open(target) || !file.Write("new", 3)) {
        return 1;
      }
      const auto cleanup = [&] {
        RemoveStaleTemporaryFiles(dir.File(""));
        return false;
      };
      return file.Commit(cleanup) ? 0 : 2;
    });
    if (status == 9) {
      continue;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(dir.Listing(), "out.dat\n");
  }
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
