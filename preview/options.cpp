// Parsing of the command line; the values' ranges are checked here so that a
// bad value is refused before anything is loaded or written.
#include "preview/options.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "host/command_line.h"
#include "host/settings.h"

// Turns the command line into a PreviewOptions, or into a one-line reason why it cannot.
// ParseOptions hands two tables to ReadCommandLine together with TakePreviewOption, which sets the
// flags itself and passes values on to ApplyValue to be checked and stored. Options that exclude
// one another are judged after the whole line is read, from the marks kept in a PreviewCommand.
// ClassifyOutput and ParseFrameSize work on their text alone and need no command line. The usage
// text repeats names, ranges and defaults by hand, so a changed limit has to be changed here too.
const char kUsageText[] =
    "usage: vortafen-preview [options] [AUDIO]\n"
    "\n"
    "Renders the Vortafen effect for an audio file (WAV, FLAC, OGG, MP3, M4A,\n"
    "Opus, a video's sound: whatever FFmpeg or libsndfile reads) to a video.\n"
    "Without AUDIO it renders a built-in soundtrack.\n"
    "\n"
    "  -o, --out PATH       FILE.mp4 (H.264 with the audio, the index first),\n"
    "                       FILE.gif (at most 50 frames a second shown), or a folder\n"
    "                       of PNG frames (a path without an extension);\n"
    "                       default: out/<audio name>.mp4\n"
    "  -i, --input NAME     the plug-in input to feed: sample (the waveform) or\n"
    "                       spectre (the spectrum); any name in the plug-in's\n"
    "                       table, or its first word (default: sample)\n"
    "      --fps N          frames per second, 1..120 (default: 25)\n"
    "      --scale N        enlarge the 320 x 200 image N times, nearest\n"
    "                       neighbour, 1..8 (default: 2)\n"
    "      --size WxH       the frame's size instead: even numbers, at least 32,\n"
    "                       up to 3840x2160 either way round; or 1080p (1920x1080),\n"
    "                       4k (3840x2160), vertical (1080x1920), square (1080x1080)\n"
    "      --fit MODE       contain: the whole effect, centred, with bars where the\n"
    "                       shapes differ (default); cover: the effect fills the\n"
    "                       frame and its edges are cut off\n"
    "      --filter F       the enlargement: nearest or smooth (bicubic); default:\n"
    "                       nearest for a whole-number enlargement, else smooth\n"
    "      --background B   a PNG or JPEG behind the effect, filling the frame, or\n"
    "                       cover: the audio file's own cover art; the effect is\n"
    "                       laid over it with a screen blend (its black lets the\n"
    "                       picture through; ./cover names a file called cover)\n"
    "      --opacity A      the effect's strength over the background, 0..1\n"
    "                       (default: 1)\n"
    "      --preset P       x264's preset for the MP4, ultrafast .. placebo\n"
    "                       (default: ultrafast); the profile follows it\n"
    "      --crf N          x264's constant rate factor, 0..51; lower is better\n"
    "                       and larger (default: 23)\n"
    "      --audio-bitrate R  the MP4's AAC bit rate, 32k..512k (default: 192k)\n"
    "      --frames N       render at most N frames (1..100000000)\n"
    "      --seconds S      render at most S seconds\n"
    "      --gain G         multiply the audio by G before it is analysed,\n"
    "                       0.01..1000 (default: 1)\n"
    "      --sheet FILE     also write a contact sheet of 12 frames (PNG)\n"
    "      --plugin PATH    the plug-in: a native .so, or a Windows .dll that runs\n"
    "                       under Wine (default: libvortafen.so beside this\n"
    "                       program or in its build tree)\n"
    "      --wine-host EXE  vortafen-preview-host.exe, which runs a .dll\n"
    "                       (default: beside the DLL, then the win32 build)\n"
    "  -q, --quiet          no progress bar\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "\n"
    "Examples:\n"
    "  vortafen-preview song.flac --out song.mp4\n"
    "  vortafen-preview song.wav --input spectre --gain 4 --out song.gif --seconds 8\n"
    "  vortafen-preview song.ogg --plugin dist/vortafen.dll --out frames/\n"
    "  vortafen-preview song.mp3 --size 1080p --background cover --preset slow --crf 18\n";

static const long kMostFrames = 100000000;
// About 115 days. At the 120 frames a second the usage text allows, this is 1.2e9 frames, still
// below 2^31.
static const double kMostSeconds = 1e7;

// Judges by the text alone and never looks at the disk. On false, *kind is left as it was.
bool ClassifyOutput(const std::string& path, OutputKind* kind) {
  if (path.empty()) return false;
  // Comes before the extension test, so "clip.mp4/" is a folder of frames and not a video.
  if (path.back() == '/') {
    *kind = kOutputFrames;
    return true;
  }
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name. Cutting the folders off first keeps a dot in "v1.2/frames" from being read as an
  // extension.
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  // A dot in first place marks a hidden name, not an extension: ".frames" is a folder. The last
  // dot counts, so "song.v2.mp4" is an MP4.
  if (dot == std::string::npos || dot == 0) {
    *kind = kOutputFrames;
    return true;
  }
  std::string extension = name.substr(dot + 1);
  // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
  // can have in UTF-8 names.
  for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (extension == "mp4") *kind = kOutputMp4;
  else if (extension == "gif") *kind = kOutputGif;
  else return false;
  return true;
}

// Whether the last name of `path` is only an extension of an image or video
// file (".mp4", "dir/.GIF/"): a hidden name no one means, where the name
// before the extension was forgotten. Other names starting with a dot stay
// what they are (".frames" is a hidden folder of frames).
static bool OnlyAnExtension(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (const char* extension : {".mp4", ".gif", ".png"})
    if (strcasecmp(name.c_str(), extension) == 0) return true;
  return false;
}

// The options that take a value, with their short forms.
static const ValueOption kValueOptions[] = {
    {"out", 'o'},   {"input", 'i'},  {"fps", 0},    {"scale", 0},  {"frames", 0},
    {"seconds", 0}, {"gain", 0},     {"sheet", 0},  {"plugin", 0}, {"wine-host", 0},
    {"size", 0},    {"fit", 0},      {"filter", 0}, {"background", 0}, {"opacity", 0},
    {"preset", 0},  {"crf", 0},      {"audio-bitrate", 0},
};

// Serves both as the list of accepted names and as the text of the error message, in this order,
// from fastest to slowest.
static const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                       "medium",    "slow",      "slower",   "veryslow", "placebo"};

// Writes *width and *height only on success, so a refused size leaves the caller's values alone.
bool ParseFrameSize(const std::string& text, int* width, int* height, std::string* error) {
  static const struct {
    const char* name;
    int width, height;
  } kNamed[] = {{"1080p", 1920, 1080}, {"4k", 3840, 2160}, {"vertical", 1080, 1920}, {"square", 1080, 1080}};
  // Named sizes match in any case ("4K" too) and skip the checks below, so a new entry must itself
  // be even and within the limits.
  for (const auto& named : kNamed)
    if (strcasecmp(text.c_str(), named.name) == 0) {
      *width = named.width;
      *height = named.height;
      return true;
    }
  const size_t by = text.find_first_of("xX");
  long w = 0, h = 0;
  // The bound of 100000 is wider than the real limits on purpose of the messages: 5000x100 gets
  // through here and is then refused with the limits spelled out, while text that is no size gets
  // the hint on the form.
  if (by == std::string::npos || !ParseWholeNumber(text.substr(0, by), 1, 100000, &w) ||
      !ParseWholeNumber(text.substr(by + 1), 1, 100000, &h)) {
    *error = "--size " + text + ": give WIDTHxHEIGHT (1920x1080) or 1080p, 4k, vertical or square";
    return false;
  }
  if (w % 2 || h % 2) {
    *error = "--size " + text + ": give even numbers (the video's colour is at half resolution)";
    return false;
  }
  // Comparing the longer and the shorter side, not width and height, lets upright frames through.
  // With the usage text's limits, 2160x3840 passes (longest 3840, shortest 2160), but 3000x3000
  // fails because its shorter side is above 2160.
  if (w < kLeastSide || h < kLeastSide || std::max(w, h) > kMostLongSide || std::min(w, h) > kMostShortSide) {
    *error = "--size " + text + ": give at least " + std::to_string(kLeastSide) + " each way and at most " +
             std::to_string(kMostLongSide) + "x" + std::to_string(kMostShortSide) + " either way round";
    return false;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// Checks one value and stores it under its option. False comes with *error set; options stored by
// earlier calls stay in *options, so after a failure the caller should not use them.
static bool ApplyValue(const std::string& name, const char* value, PreviewOptions* options,
                       std::string* error) {
  long number = 0;
  if (name == "out") {
    // "-" would otherwise be a frames folder of that name, and the summary
    // would say "wrote -".
    if (strcmp(value, "-") == 0) {
      *error = "--out -: writing to standard output is not supported; give a .mp4 or .gif file, or a folder for "
               "PNG frames";
      return false;
    }
    // Has to run before ClassifyOutput, which sees the leading dot of ".mp4" as a hidden name and
    // would accept it as a frames folder.
    if (OnlyAnExtension(value)) {
      *error = std::string("--out ") + value + ": the name is only an extension; give a name before it, such as "
               "song.mp4";
      return false;
    }
    // Stores the kind along with the path, so the two stay in step. Without --out the defaults
    // agree as well: an empty path and kOutputMp4.
    if (!ClassifyOutput(value, &options->outputKind)) {
      *error = std::string("--out ") + value + ": give a .mp4 or .gif file, or a folder for PNG frames";
      return false;
    }
    options->outPath = value;
  } else if (name == "input") {
    if (!*value) {
      *error = "--input needs a name, such as sample or spectre";
      return false;
    }
    options->inputName = value;
  } else if (name == "fps") {
    if (!ParseWholeNumber(value, kMinFps, kMaxFps, &number)) {
      *error = std::string("--fps ") + value + ": give a whole number from " + NumberText(kMinFps) + " to " +
               NumberText(kMaxFps);
      return false;
    }
    options->fps = static_cast<int>(number);
  } else if (name == "scale") {
    if (!ParseWholeNumber(value, 1, 8, &number)) {
      *error = std::string("--scale ") + value + ": give a whole number from 1 to 8";
      return false;
    }
    options->scale = static_cast<int>(number);
  } else if (name == "frames") {
    if (!ParseWholeNumber(value, 1, kMostFrames, &number)) {
      *error = std::string("--frames ") + value + ": give a whole number from 1 to " + std::to_string(kMostFrames);
      return false;
    }
    options->frames = number;
  } else if (name == "seconds") {
    // Parsed straight into the option's field. The lower bound of 0.001 is what makes "above 0" in
    // the message hold, so 0 itself is refused.
    if (!ParseRealNumber(value, 0.001, kMostSeconds, &options->seconds)) {
      *error = std::string("--seconds ") + value + ": give a number of seconds above 0, at most " +
               std::to_string(static_cast<long>(kMostSeconds));
      return false;
    }
  } else if (name == "gain") {
    if (!ParseRealNumber(value, kMinGain, kMaxGain, &options->gain)) {
      *error = std::string("--gain ") + value + ": give a number from " + NumberText(kMinGain) + " to " +
               NumberText(kMaxGain);
      return false;
    }
  } else if (name == "sheet") {
    std::string sheet = value;
    // The length is tested first because the comparison steps back four characters from the end,
    // which would start before a shorter string. Five also asks for at least one character ahead
    // of ".png".
    if (sheet.size() < 5 || strcasecmp(sheet.c_str() + sheet.size() - 4, ".png") != 0) {
      *error = std::string("--sheet ") + value + ": give a .png file";
      return false;
    }
    // Catches what the length test lets through, such as "dir/.png", which is long enough but has
    // no name in its last part.
    if (OnlyAnExtension(sheet)) {
      *error = std::string("--sheet ") + value + ": the name is only an extension; give a name before it, such as "
               "sheet.png";
      return false;
    }
    options->sheetPath = sheet;
  } else if (name == "size") {
    if (!ParseFrameSize(value, &options->width, &options->height, error)) return false;
  } else if (name == "fit") {
    // Unlike the named sizes, these words are compared with their case, so "Cover" is refused.
    if (strcmp(value, "contain") == 0) options->fit = kFitContain;
    else if (strcmp(value, "cover") == 0) options->fit = kFitCover;
    else {
      *error = std::string("--fit ") + value + ": give contain or cover";
      return false;
    }
  } else if (name == "filter") {
    if (strcmp(value, "nearest") == 0) options->filter = kFilterNearest;
    else if (strcmp(value, "smooth") == 0) options->filter = kFilterSmooth;
    else {
      *error = std::string("--filter ") + value + ": give nearest or smooth";
      return false;
    }
  } else if (name == "background") {
    // An empty background stands for none in PreviewOptions, so an empty value given on purpose
    // would vanish without a word.
    if (!*value) {
      *error = "--background needs a PNG or JPEG file, or cover";
      return false;
    }
    // The word "cover" is stored as it stands, like a path. Whether a file exists is not looked at
    // here.
    options->background = value;
  } else if (name == "opacity") {
    if (!ParseRealNumber(value, 0, 1, &options->opacity)) {
      *error = std::string("--opacity ") + value + ": give a number from 0 to 1";
      return false;
    }
  } else if (name == "preset") {
    bool known = false;
    for (const char* preset : kPresets) known = known || strcmp(value, preset) == 0;
    if (!known) {
      *error = std::string("--preset ") + value + ": give one of x264's presets:";
      for (const char* preset : kPresets) *error += std::string(" ") + preset;
      return false;
    }
    options->preset = value;
  } else if (name == "crf") {
    if (!ParseWholeNumber(value, 0, 51, &number)) {
      *error = std::string("--crf ") + value + ": give a whole number from 0 to 51";
      return false;
    }
    options->crf = static_cast<int>(number);
  } else if (name == "audio-bitrate") {
    // "192k", "192000".
    std::string text = value;
    // The suffix multiplies by 1000, not 1024: "192k" becomes the text "192" and the factor 1000,
    // giving 192000.
    long factor = 1;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) {
      text.pop_back();
      factor = 1000;
    }
    // The range is tested after multiplying, so "32k" and "32000" are treated alike and a bare
    // "192" is refused. The parser's bound of 1000000 keeps the product at 1e9 or less, which fits
    // even a 32-bit long. If parsing fails, the number is not looked at.
    if (!ParseWholeNumber(text, 1, 1000000, &number) || number * factor < 32000 || number * factor > 512000) {
      *error = std::string("--audio-bitrate ") + value + ": give a rate from 32k to 512k";
      return false;
    }
    options->audioBitRate = static_cast<int>(number * factor);
  } else if (name == "plugin" || name == "wine-host") {
    // An empty value would quietly mean the default.
    if (!*value) {
      *error = "--" + name + " needs a path";
      return false;
    }
    (name == "plugin" ? options->pluginPath : options->wineHostPath) = value;
  }
  // A name without a branch above also ends here and is accepted with no effect, so an entry added
  // to kValueOptions needs its branch as well.
  return true;
}

// Options without a value. A new one needs its own branch in TakePreviewOption, or it falls
// through to ApplyValue and does nothing.
static const ValueOption kFlags[] = {{"help", 'h'}, {"quiet", 'q'}, {"version", 0}};

// What TakePreviewOption works on: the caller's options, not owned, and which of the mutually
// exclusive ones were given. The marks are needed because the values cannot tell: "--scale 2"
// leaves the same 2 as the default.
struct PreviewCommand {
  PreviewOptions* options;
  bool framesGiven, secondsGiven, scaleGiven, sizeGiven;
};

static bool TakePreviewOption(const std::string& name, const std::string& value, void* program,
                              std::string* error) {
  // The pointer must be the PreviewCommand that ParseOptions passes along; the cast checks
  // nothing.
  PreviewCommand* command = static_cast<PreviewCommand*>(program);
  if (name == "help") command->options->help = true;
  else if (name == "version") command->options->version = true;
  else if (name == "quiet") command->options->quiet = true;
  else if (!ApplyValue(name, value.c_str(), command->options, error)) return false;
  // Reached only when the value was accepted. The marks are or-ed, so a later option does not
  // clear one set before.
  command->framesGiven = command->framesGiven || name == "frames";
  command->secondsGiven = command->secondsGiven || name == "seconds";
  command->scaleGiven = command->scaleGiven || name == "scale";
  command->sizeGiven = command->sizeGiven || name == "size";
  return true;
}

bool ParseOptions(int argc, const char* const* argv, PreviewOptions* options, std::string* error) {
  // The entry counts come from sizeof, so both tables can grow without a change here.
  static const CommandLineTable table = {kValueOptions, sizeof kValueOptions / sizeof kValueOptions[0], kFlags,
                                         sizeof kFlags / sizeof kFlags[0], "audio file"};
  PreviewCommand command = {options, false, false, false, false};
  if (!ReadCommandLine(argc, argv, table, TakePreviewOption, &command, &options->audioPath, error)) return false;
  // Tested after the whole line is read, so the order of the two options makes no difference.
  if (command.framesGiven && command.secondsGiven) {
    *error = "--frames and --seconds both limit the length; give one of them";
    return false;
  }
  if (command.scaleGiven && command.sizeGiven) {
    *error = "--scale and --size both set the frame's size; give one of them";
    return false;
  }
  return true;
}
