// Child processes with pipes: ffmpeg (frames on its stdin, sound on a second
// pipe) and the Windows host program under Wine (requests on its stdin,
// replies on its stdout). Every wait here has a limit and a cancel flag, so a
// child that hangs never holds its parent: the caller decides how long to
// wait and can give up at once when its flag is set (from a signal handler,
// say).
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProcess {
  pid_t pid = -1;
  int toChild = -1;       // the child's stdin, or -1
  int fromChild = -1;     // the child's stdout, or -1
  int toChildExtra = -1;  // the child's fd 3, a second input, or -1
  int errorLog = -1;      // the child's stderr, kept in an anonymous memory file
  bool exited = false;    // reaped already
  int exitStatus = -1;    // exit code, or 128 + signal
};

struct SpawnOptions {
  bool pipeStdin = false;
  bool pipeStdout = false;
  bool pipeExtraInput = false;           // fd 3 in the child
  std::vector<std::string> environment;  // NAME=value, set over our own environment
};

// Starts argv[0] from PATH in a process group of its own (a Ctrl-C at the
// terminal is ours to handle, not the child's), with default signal
// handling and its stderr captured (ChildMessage). Our ends of the pipes are
// non-blocking. False, with a message, when it cannot start.
bool SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options,
                  ChildProcess* child, std::string* error);

// Whether `program` is an executable in PATH.
bool ProgramInPath(const char* program);

enum WaitResult {
  kWaitDone,
  kWaitFailed,     // end of file, a closed pipe, an error, or the child has gone
  kWaitTimedOut,   // timeoutMs passed first
  kWaitCancelled,  // *cancel became non-zero first
};

// write(2) to a child's pipe under the one SIGPIPE policy of our hosts: a
// write to a child that has gone fails with EPIPE and never raises SIGPIPE,
// whatever the program's handling of that signal (an application that holds
// the element need not ignore it). The signal is blocked on this thread for
// the call, and one the call raised is taken before the old mask returns.
ssize_t WriteToChild(int fd, const void* data, size_t size);

// A negative timeout waits without limit; a null cancel flag is never set.
// Every write goes through WriteToChild.
WaitResult WriteAll(int fd, const void* data, size_t size, int timeoutMs,
                    const volatile sig_atomic_t* cancel);

// Reads exactly `size` bytes from the child's stdout. Also fails when the
// child has exited with nothing left to read, so a pipe kept open by some
// other process (Wine's services) cannot hang the caller.
WaitResult ReadExact(ChildProcess* child, void* data, size_t size, int timeoutMs,
                     const volatile sig_atomic_t* cancel);

// Closes our ends of the pipes and waits for the child to end by itself.
WaitResult WaitProcess(ChildProcess* child, int timeoutMs, const volatile sig_atomic_t* cancel);

// Closes the pipes, gives the child graceMs to end by itself, then SIGTERM
// and, a moment later, SIGKILL; always reaps it. Its exit status.
int StopProcess(ChildProcess* child, int graceMs);

// The last line the child wrote to its stderr, trimmed and cut to a
// readable length; empty when it wrote nothing.
std::string ChildMessage(const ChildProcess* child);

// Closes the captured stderr; after StopProcess or WaitProcess.
void ReleaseProcess(ChildProcess* child);
