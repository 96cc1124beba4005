/*
 * Runs shell commands for the tests and reads back what they leave: text, folder listings, media
 * streams, PNG sizes and processes still at work. Commands go through RunShell, which catches both
 * output streams in files under the scratch folder and copies them into its result, so the next
 * run there may overwrite them. Probe builds on it and parses ffprobe's text. Quote guards the
 * paths and arguments put into a command line.
 */
#include "tests/preview/tool_support.h"

#include <dirent.h>
#include <png.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>

// Nothing is special to sh inside single quotes but the quote itself, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

ToolRun RunShell(const std::string& folder, const std::string& command, const std::string& scratch) {
  // The braces make the redirections cover the whole command list, not just its last command. They
  // are opened after the cd, while ReadText works from the test's own folder, so `scratch` must be
  // an absolute path.
  std::string full = "cd " + Quote(folder) + " && { " + command + " ; } >" + Quote(scratch + "/stdout") +
                     " 2>" + Quote(scratch + "/stderr") + " </dev/null";
  int status = system(full.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(scratch + "/stdout");
  run.err = ReadText(scratch + "/stderr");
  return run;
}

std::string ToolCommand(const std::vector<std::string>& args) {
  std::string command = Quote(PREVIEW_TOOL);
  for (const std::string& arg : args) command += " " + Quote(arg);
  return command;
}

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

std::vector<std::map<std::string, std::string>> Probe(const std::string& path, const std::string& scratch) {
  // The file: prefix keeps a name with a colon from being taken for a protocol, and -count_frames
  // is what fills nb_read_frames.
  ToolRun run = RunShell(scratch,
                         "ffprobe -v error -count_frames -show_entries "
                         "stream=codec_type,codec_name,profile,width,height,pix_fmt,r_frame_rate,nb_read_frames,channels,channel_layout,"
                         "sample_rate,bit_rate,duration "
                         "-of default file:" + Quote(path),
                         scratch);
  std::vector<std::map<std::string, std::string>> streams;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]") streams.emplace_back();
    // Splits at the first equals sign, so a value may hold more of them; the closing [/STREAM] has
    // none and is skipped.
    size_t equals = line.find('=');
    if (equals != std::string::npos && !streams.empty())
      streams.back()[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return streams;
}

bool PngSize(const std::string& path, int* width, int* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  png_image_free(&image);
  return true;
}

std::vector<pid_t> ProcessesWorkingIn(const std::string& folder) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (struct dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = strtol(entry->d_name, &end, 10);
    // Only names that are numbers throughout are processes; "self" stops strtol at its first
    // letter.
    if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
    char cwd[PATH_MAX];
    // readlink adds no terminator, hence the explicit length below; it fails for a process that
    // has just ended, which is skipped.
    ssize_t length = readlink(("/proc/" + std::string(entry->d_name) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (length <= 0) continue;
    std::string where(cwd, static_cast<size_t>(length));
    // Comparing with the slash included keeps /tmp/ab from counting as inside /tmp/a.
    if (where == folder || where.compare(0, folder.size() + 1, folder + "/") == 0)
      found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

int LinesStartingWith(const std::string& text, const std::string& prefix) {
  int count = 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) count += line.compare(0, prefix.size(), prefix) == 0;
  return count;
}

bool WriteNoiseWav(const std::string& path) {
  SF_INFO format = {};
  format.samplerate = 44100;
  format.channels = 2;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
  if (!file) return false;
  std::vector<short> noise(2 * 44100 * 2);
  // A fixed seed gives the same samples on every run.
  uint32_t state = 1;
  for (short& sample : noise) {
    state = state * 1664525u + 1013904223u;
    // Keeps the top 14 bits with their sign, so samples run from -8192 to 8191.
    sample = static_cast<short>(static_cast<int32_t>(state) >> 18);
  }
  bool written = sf_writef_short(file, noise.data(), 2 * 44100) == 2 * 44100;
  // The close comes first so that it also happens after a short write.
  return sf_close(file) == 0 && written;
}
