// Child processes for the tests: a program run with its exit status and output collected
// (the end-to-end tests of the command line), or a piece of the test itself run in a
// forked child (for limits that must not touch the test process).
//
// The child can be given extra environment variables, a working folder and a file-size
// limit (RLIMIT_FSIZE with SIGXFSZ ignored, so that a write beyond it fails with EFBIG
// as on a full disk), and a terminal as its stderr. A child still running after the
// timeout is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace palvick::testing {

// Makes every write beyond limit bytes of a file fail with EFBIG, as on a full disk,
// instead of raising SIGXFSZ. False when the limit cannot be set.
inline bool LimitFileSize(rlim_t limit) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limits{limit, limit};
  return ::setrlimit(RLIMIT_FSIZE, &limits) == 0;
}

// Runs body in a forked child and returns its exit status (or 100 + signal); an exception
// leaving body gives 99, and never reaches the test framework in the child.
template <typename Body>
int InChild(Body body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    int status = 99;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The same under a file-size limit; 2 when the limit cannot be set.
template <typename Body>
int InChildWithFileSizeLimit(rlim_t limit, Body body) {
  return InChild([&] { return LimitFileSize(limit) ? body() : 2; });
}

struct ProcessOptions {
  std::map<std::string, std::string> environment;  // set on top of the inherited one
  std::string workingFolder;                        // empty: the current one
  std::optional<rlim_t> fileSizeLimit;              // bytes
  bool stderrIsTerminal = false;                    // a pseudo-terminal instead of a pipe
  int timeoutSeconds = 60;
};

struct ProcessResult {
  int exitStatus = -1;  // -1 when the child did not exit normally
  int signal = 0;
  bool killedByTimeout = false;
  std::string out;
  std::string err;
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {}) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.stderrIsTerminal) {
    // The child writes to the terminal's far end; we read its near end in the pipe's place.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const int farEnd = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (farEnd < 0) {
      throw std::runtime_error("cannot open the pseudo-terminal");
    }
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    errPipe[0] = terminal;
    errPipe[1] = farEnd;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    for (const auto& [name, value] : options.environment) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) {
      ::_exit(126);
    }
    if (options.fileSizeLimit) {
      LimitFileSize(*options.fileSizeLimit);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  ProcessResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(child, SIGKILL);
      result.killedByTimeout = true;
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) {
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP)) != 0) {
        char buffer[4096];
        const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
        if (got > 0) {
          sinks[k]->append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
          continue;
        } else {  // end of file, or EIO from a terminal whose far end is closed
          ::close(fds[k].fd);
          fds[k].fd = -1;
          --open;
        }
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) {
      ::close(fd.fd);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace palvick::testing
