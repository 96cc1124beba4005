// Child processes with pipes: ffmpeg (frames on its stdin) and the Windows
// host program under Wine (requests on its stdin, replies on its stdout).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProcess {
  pid_t pid = -1;
  int toChild = -1;     // the child's stdin, or -1
  int fromChild = -1;   // the child's stdout, or -1
  bool exited = false;  // reaped already
  int exitStatus = -1;  // exit code, or 128 + signal
};

// Starts argv[0] from PATH. False, with a message, when it cannot start.
bool SpawnProcess(const std::vector<std::string>& argv, bool pipeStdin, bool pipeStdout,
                  ChildProcess* child, std::string* error);

// Whether `program` is an executable in PATH.
bool ProgramInPath(const char* program);

bool WriteAll(int fd, const void* data, size_t size);

// Reads exactly `size` bytes from the child's stdout. Fails at end of file and
// also when the child has exited with nothing left to read, so a pipe kept
// open by some other process cannot hang the caller.
bool ReadExact(ChildProcess* child, void* data, size_t size);

// Closes the pipes and waits; the child's exit status.
int FinishProcess(ChildProcess* child);
