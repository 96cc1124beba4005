// An output must never take the place of a file the run reads. Every output
// is moved to its name at the end with rename(), and a frames folder replaces
// the folder of that name whole, so an output named like the audio file, the
// plug-in or the Windows host program (through "./", a symbolic link or a hard
// link too) would destroy it. Names prove nothing here: two files are the same
// when their device and inode are, and a folder holds a file when it is one of
// the folders on the file's real path.
// Nor may it take the place of what is not a file at all: a named pipe, a
// device or a socket under the output's name would be replaced by a regular
// file (rename() does not write into it), and whoever reads the pipe or
// listens on the socket would wait for nothing.
// The facts are gathered once (LookUpPath); the decisions are pure functions
// of them, so their cases are tested without a file system.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
};

struct PathFacts {
  std::string path;  // as the user gave it, for messages
  bool exists = false;
  FileId id;                    // the file itself, links followed
  unsigned type = 0;            // what it is, links followed: S_IFREG, S_IFDIR, S_IFIFO, ...; 0 when missing
  std::vector<FileId> folders;  // the folders that hold it (or would), innermost first, to the root
};

// What the file system says about `path` now. A path that is missing still
// gets the folders of its parent, where it would be made.
PathFacts LookUpPath(const std::string& path);

struct GuardedInput {
  const char* role;  // "the audio file", "the plug-in", ...
  PathFacts facts;
};

struct PlannedOutput {
  bool folder;  // a frames folder, replaced whole; else a file, replaced by rename()
  PathFacts facts;
};

// One line (without the tool's prefix) naming an output whose name is taken
// by something other than a regular file (for a file) or a folder (for
// frames): a FIFO, a character or block device, a socket. Empty when none is.
// A folder where a file is wanted, and a file where frames are, are told
// where the output is opened.
std::string OutputTakenBySpecialFile(const std::vector<PlannedOutput>& outputs);

// One line (without the tool's prefix) naming the output and what it would
// replace; empty when no output touches any input.
std::string OutputReplacesInput(const std::vector<GuardedInput>& inputs,
                                const std::vector<PlannedOutput>& outputs);
