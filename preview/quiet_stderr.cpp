// dup2 to a memfd and back.
#include "preview/quiet_stderr.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Swaps fd 2 for a memory file, then swaps it back and reduces what was written to one line. The
// StderrCapture carries both descriptors from the first call to EndStderrCapture, which hands the
// text to FirstLine. As fd 2 belongs to the whole process, other threads' output is caught too.
bool BeginStderrCapture(StderrCapture* capture) {
  *capture = StderrCapture();
  // Text still buffered belongs to the real stderr, so it leaves before the switch.
  fflush(stderr);
  int log = memfd_create("library-stderr", MFD_CLOEXEC);
  if (log < 0) return false;
  int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || dup2(log, 2) < 0) {
    if (saved >= 0) close(saved);
    close(log);
    return false;
  }
  capture->saved = saved;
  capture->log = log;
  return true;
}

static std::string FirstLine(const std::string& text) {
  std::string line;
  size_t begin = 0;
  // A line left empty once its label and spaces are gone is skipped for the next one.
  while (begin < text.size() && line.empty()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    line = text.substr(begin, end - begin);
    begin = end + 1;
    // "[src/libmpg123/id3.c:...] warning: ..." and "Note: ...": the label goes.
    if (!line.empty() && line[0] == '[' && line.find("] ") != std::string::npos)
      line = line.substr(line.find("] ") + 2);
    for (const char* label : {"Note: ", "note: ", "Warning: ", "warning: ", "Error: ", "error: "})
      if (line.compare(0, std::string(label).size(), label) == 0)
        line = line.substr(std::string(label).size());
    size_t first = line.find_first_not_of(" \t\r");
    size_t last = line.find_last_not_of(" \t\r");
    line = first == std::string::npos ? "" : line.substr(first, last - first + 1);
  }
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  const size_t kLongest = 120;
  if (line.size() > kLongest) line = line.substr(0, kLongest - 3) + "...";
  return line;
}

std::string EndStderrCapture(StderrCapture* capture) {
  // A capture that never began, or has already ended, holds -1 here.
  if (capture->saved < 0) return "";
  fflush(stderr);
  dup2(capture->saved, 2);
  close(capture->saved);
  std::string text;
  struct stat info;
  if (fstat(capture->log, &info) == 0 && info.st_size > 0) {
    text.resize(static_cast<size_t>(info.st_size < 4096 ? info.st_size : 4096));
    // Read from offset 0 explicitly, because the writes through fd 2 moved the offset both
    // descriptors share.
    ssize_t got = pread(capture->log, &text[0], text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  close(capture->log);
  *capture = StderrCapture();
  return FirstLine(text);
}
