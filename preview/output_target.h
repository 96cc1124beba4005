// Where an output file is really written, and whether it may be, decided
// before the first frame:
// - a symbolic link (or a chain of them, dangling or not) is written through:
//   the output goes to the file it names, in that file's folder, so the link
//   stays a link and its target is the new output;
// - an existing file that is read-only is refused, as cp refuses it; an
//   existing writable file keeps its permissions;
// - a name too long for its file system is refused at once, not after the
//   whole render when the finished output is moved to it.
#pragma once
#include <sys/types.h>

#include <string>

struct OutputTarget {
  std::string path;       // the file written (the link's target, or the name itself)
  bool exists = false;    // a regular file is there now
  mode_t mode = 0;        // its permissions, kept by the new output
};

// False with a one-line reason (naming `name` as the user gave it) for a
// link loop, a read-only file or a name too long.
bool ResolveOutputTarget(const std::string& name, OutputTarget* target, std::string* error);

// False with a one-line reason when a component of `path` or the whole of it
// is longer than its file system takes.
bool CheckNameLength(const std::string& name, const std::string& path, std::string* error);

// The text with control characters shown as escapes (\n, \t, \x1b, ...):
// for names in a one-line message, which a newline would split and an escape
// sequence would reach the terminal through.
std::string EscapeControls(const std::string& text);
