/*
 * Drives an output file through Open, Write and Commit in a fresh temporary directory, then
 * inspects the disk: the target's bytes, its mode and the directory listing. The result may appear
 * under its name only at Commit, and an object destroyed without it must leave the earlier state.
 * The listing checks also catch a leftover temporary file. Cases that need another user or a
 * file-size limit run in a child process and report through its exit status.
 */
#include "airyroot/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using testing::CurrentUmask;
using testing::InChild;
using testing::InChildWithFileSizeLimit;
using testing::ModeOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(OutputFile, CommitPutsTheResultInPlace) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    EXPECT_FALSE(std::filesystem::exists(target)) << "visible before the run completed";
    ASSERT_TRUE(file.Write("abc", 3));
    ASSERT_TRUE(file.Write("def", 3));
    EXPECT_EQ(file.BytesWritten(), 6u);
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadFile(target), "abcdef");
  EXPECT_EQ(dir.Listing(), "out.dat\n");
}

TEST(OutputFile, UncommittedFileLeavesTheEarlierResultAsItWas) {
  TempDir dir;
  const std::string target = dir.File("out.dat");
  WriteFile(target, "earlier result\r\n");
  {
    // No Commit here: the end of the scope abandons the 7 bytes before the target is read.
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("partial", 7));
  }
  EXPECT_EQ(ReadFile(target), "earlier result\r\n");
  EXPECT_EQ(dir.Listing(), "out.dat\n");
}

TEST(OutputFile, TargetsThatCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  ::mkfifo(dir.File("pipe").c_str(), 0666);
  // Opening a FIFO for writing normally blocks until a reader comes, so Open has to refuse the
  // pipe without waiting.
  const std::string cases[] = {
      "",
      dir.File("missing/out.dat"),
      dir.File("folder"),
      dir.File("pipe"),
      "/proc/version",
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    OutputFile file;
    EXPECT_FALSE(file.Open(name));
    // After a failed Open the object has to stay unusable but callable.
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
  }
  EXPECT_EQ(dir.Listing(), "folder\npipe\n");
}

TEST(OutputFile, NewFileGetsTheModeOfTheUmask) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before the first assertion can
  // return early. The expected mode follows the umask during Open: 0666 without 027 is 0640.
  const mode_t previous = ::umask(027);
  OutputFile file;
  const bool opened = file.Open(dir.File("new.dat"));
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
  OutputFile file;
  ASSERT_TRUE(file.Open(target));
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(ModeOf(target), 0604u);
}

TEST(OutputFile, LinkedTargetIsWrittenThroughTheLink) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string real = dir.File("real/out.dat");
  WriteFile(real, "old");
  std::filesystem::create_symlink(real, dir.File("link.dat"));
  OutputFile file;
  // Renaming a new file onto the link's own name would replace the link, hence the checks on both
  // the link and the real file.
  ASSERT_TRUE(file.Open(dir.File("link.dat")));
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.dat")));
  EXPECT_EQ(ReadFile(real), "new");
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
    // The group goes first, since after setuid the process may no longer change it. Status 2 means
    // the user could not be changed, 1 that the file opened, 0 that it was refused.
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
    // The first block fits in 4096 bytes; the second would reach 6000 and fails. The single byte
    // and Commit must then fail too, so an error is not forgotten.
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

}  // namespace
}  // namespace palvick
