// Running vortafen-preview as a user would, and looking at what it left:
// shared by the command-line tests.
#pragma once
#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct ToolRun {
  int exitCode;  // -1 when it did not exit normally
  std::string out, err;
};

// The text quoted for sh.
std::string Quote(const std::string& text);
std::string ReadText(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Runs `command` with sh in `folder`, stdin from /dev/null, its stdout and
// stderr caught in files under `scratch`.
ToolRun RunShell(const std::string& folder, const std::string& command, const std::string& scratch);

// The tool's command line with these arguments, quoted.
std::string ToolCommand(const std::vector<std::string>& args);

// The names in a folder (not . and ..); empty when it cannot be read.
std::set<std::string> Listing(const std::string& folder);

// The streams of a media file as ffprobe sees them, one key=value map each.
std::vector<std::map<std::string, std::string>> Probe(const std::string& path, const std::string& scratch);

bool PngSize(const std::string& path, int* width, int* height);

// Two seconds of loud white noise, 16-bit stereo at 44100 Hz: an encoder
// spends its whole bit rate on it, so a stream's rate reads back as asked.
bool WriteNoiseWav(const std::string& path);

// Processes (other than this one) whose working folder is `folder` or lies
// under it: what a run left behind, since the tool and its children run there.
std::vector<pid_t> ProcessesWorkingIn(const std::string& folder);

// The lines of a text that start with `prefix`.
int LinesStartingWith(const std::string& text, const std::string& prefix);
