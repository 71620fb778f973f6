// Child processes for the tests: a program run with its exit status and output collected
// (the end-to-end tests of the command line), or a piece of the test itself run in a
// forked child (for limits that must not touch the test process).
//
// The child can be given extra environment variables, a working folder, a file-size
// limit, a terminal as its stderr, and a kernel that refuses anonymous files (O_TMPFILE,
// as many file systems do). A program is started with the signal dispositions of a fresh
// process, so that it meets the file-size limit and stop signals as it would from a
// shell; a piece of the test run under a limit ignores SIGXFSZ instead (the test does not
// handle it). A child still running after the timeout is killed.
#pragma once

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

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

// From now on this process's file creations with O_TMPFILE fail with EOPNOTSUPP, as on
// a file system without anonymous files; inherited by children and kept across exec.
// False when the filter cannot be installed.
inline bool RefuseAnonymousFiles() {
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  constexpr std::uint32_t kArch = 0;
#endif
  if (kArch == 0) {
    return false;
  }
  constexpr std::uint32_t kTmpFileBits = O_TMPFILE & ~O_DIRECTORY;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      // The low word of the flags argument.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBits, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                           filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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
  bool refuseAnonymousFiles = false;                // see RefuseAnonymousFiles
  int timeoutSeconds = 60;
};

struct ProcessResult {
  int exitStatus = -1;  // -1 when the child did not exit normally
  int signal = 0;
  bool killedByTimeout = false;
  long peakResidentKib = 0;  // the child's largest resident set (ru_maxrss), KiB
  std::string out;
  std::string err;
};

// A child started by StartProcess, to be signalled while it runs; FinishProcess collects
// its output and status.
struct StartedProcess {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  int timeoutSeconds = 60;
};

inline StartedProcess StartProcess(const std::vector<std::string>& argv,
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
    for (const int signal : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
      ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit) {
      const rlimit limits{*options.fileSizeLimit, *options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limits);
    }
    if (options.refuseAnonymousFiles && !RefuseAnonymousFiles()) {
      ::_exit(125);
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
  return {child, outPipe[0], errPipe[0], options.timeoutSeconds};
}

inline ProcessResult FinishProcess(const StartedProcess& process) {
  const pid_t child = process.pid;
  ProcessResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(process.timeoutSeconds);
  pollfd fds[2] = {{process.out, POLLIN, 0}, {process.err, POLLIN, 0}};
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
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  result.peakResidentKib = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {}) {
  return FinishProcess(StartProcess(argv, options));
}

}  // namespace palvick::testing
