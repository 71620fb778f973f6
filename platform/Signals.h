// Signals that end a run early, and the file-size signal.
//
// Stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT), once InstallStopHandlers ran:
// - the first one is recorded (StopSignalReceived) and the run, which asks between its
//   blocks, stops cooperatively: its unfinished output goes, an earlier file stays as it
//   was, and the command line exits with 128 + the signal's number;
// - a run that cannot get to its next block (blocked in a read or a write that does not
//   return: a stalled pipe, a hung network file system) is ended kStopGraceSeconds after
//   the first signal, and a second stop signal ends the process at once. Both remove the
//   registered temporary files first and exit with 128 + the signal's number.
// A signal ignored when the program started (SIGHUP under nohup, SIGINT of a background
// job) stays ignored.
//
// Temporary names: a file that must not outlive the process but has a name (where the
// file system cannot make an anonymous file) is registered before it is created and
// forgotten once it is renamed or removed; the handlers unlink every registered name
// before they end the process. The registry has a fixed number of slots and no locks, so
// that a handler can read it at any moment.
#pragma once

#include <string>

namespace palvick {

inline constexpr unsigned kStopGraceSeconds = 2;

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, told like a full
// disk, instead of killing the process without a word. Both programs call it at start-up.
void IgnoreFileSizeSignal();

// The command line's handlers of the stop signals (see above).
void InstallStopHandlers();

// The number of the first stop signal received, 0 while none was.
int StopSignalReceived();

// A slot of the registry holding path, or -1 when every slot is taken or the path is too
// long; the caller goes on without (the file then only outlives an abrupt end).
int RegisterTemporaryName(const std::string& path);
// Frees a slot of RegisterTemporaryName; -1 is ignored.
void ForgetTemporaryName(int slot);

}  // namespace palvick
