// posix_spawnp with pipes, and reads that notice a dead child.
#include "host/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

static void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

bool SpawnProcess(const std::vector<std::string>& argv, bool pipeStdin, bool pipeStdout,
                  ChildProcess* child, std::string* error) {
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  if ((pipeStdin && pipe2(inPipe, O_CLOEXEC) != 0) || (pipeStdout && pipe2(outPipe, O_CLOEXEC) != 0)) {
    *error = std::string("cannot make a pipe: ") + strerror(errno);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) if (fd >= 0) close(fd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipeStdin) posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  if (pipeStdout) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeStdin) close(inPipe[0]);
  if (pipeStdout) close(outPipe[1]);
  if (result != 0) {
    *error = "cannot start " + argv[0] + ": " + strerror(result);
    if (pipeStdin) close(inPipe[1]);
    if (pipeStdout) close(outPipe[0]);
    return false;
  }
  *child = ChildProcess();
  child->pid = pid;
  child->toChild = pipeStdin ? inPipe[1] : -1;
  child->fromChild = pipeStdout ? outPipe[0] : -1;
  return true;
}

bool ProgramInPath(const char* program) {
  const char* path = getenv("PATH");
  if (!path) return false;
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

static void Reap(ChildProcess* child, int options) {
  if (child->exited || child->pid < 0) return;
  int status = 0;
  pid_t done;
  do done = waitpid(child->pid, &status, options);
  while (done < 0 && errno == EINTR);
  if (done != child->pid) return;
  child->exited = true;
  child->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ReadExact(ChildProcess* child, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    struct pollfd watch = {child->fromChild, POLLIN, 0};
    int ready = poll(&watch, 1, 250);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) {
      // Nothing within a quarter second: give up only once the child is gone.
      Reap(child, WNOHANG);
      if (child->exited) return false;
      continue;
    }
    ssize_t got = read(child->fromChild, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

int FinishProcess(ChildProcess* child) {
  CloseFd(&child->toChild);
  CloseFd(&child->fromChild);
  Reap(child, 0);
  return child->exitStatus;
}
