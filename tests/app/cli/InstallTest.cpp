// make install (cmake --install) puts the command line's manual page and bash completion,
// made from the option table at build time, under DESTDIR and the prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "request/Options.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

TEST(Install, ManualPageAndCompletionUnderDestdir) {
  TempDir dir;
  ProcessOptions options;
  options.environment["DESTDIR"] = dir.Path();
  options.timeoutSeconds = 120;
  const ProcessResult install = RunProcess(
      {PALVICK_CMAKE, "--install", PALVICK_BUILD_DIR, "--prefix", "/usr/local"},
      options);
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  const std::string page = dir.Path() + "/usr/local/share/man/man1/palvick-cli.1";
  const std::string completion =
      dir.Path() + "/usr/local/share/bash-completion/completions/palvick-cli";
  const std::string pageText = ReadFile(page);
  EXPECT_TRUE(pageText.starts_with(".TH PALVICK\\-CLI 1")) << pageText.substr(0, 80);
  // Every option of the table, as roff writes its minus signs.
  for (const Option& option : Options()) {
    std::string name;
    for (const char c : option.name) {
      name += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    EXPECT_NE(pageText.find(".B " + name), std::string::npos) << option.name;
  }
  if (std::system("test -x /usr/bin/man") == 0) {
    ProcessOptions wide;
    wide.environment["MANWIDTH"] = "100";
    const ProcessResult shown = RunProcess({"/usr/bin/man", "-l", page}, wide);
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_NE(shown.out.find("--variable-name"), std::string::npos);
  }
  // The completion offers the table's names and the values a form lists.
  const ProcessResult completed = RunProcess(
      {"/bin/bash", "-c",
       "source \"$0\"; COMP_WORDS=(palvick-cli --for); COMP_CWORD=1; _palvick_cli; "
       "echo \"${COMPREPLY[*]}\"; COMP_WORDS=(palvick-cli --depth-type ''); COMP_CWORD=2; "
       "_palvick_cli; echo \"${COMPREPLY[*]}\"",
       completion});
  EXPECT_EQ(completed.out, "--format --force\nm mas\n") << completed.err;
}

}  // namespace
}  // namespace palvick::testing
