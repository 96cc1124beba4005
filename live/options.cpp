// Parsing of the command line. The fps and gain ranges are every host's
// (host/settings.h), so a command that works for the preview works here;
// they are checked here so that nothing is opened for a command that cannot
// run.
#include "live/options.h"

#include "host/command_line.h"
#include "host/settings.h"
#include "live/dials.h"

// The ranges and defaults in this text are typed out, not built from the constants, so a change to
// kMinFps, kMaxGain, kMaxDelayMs or a default in LiveOptions has to be repeated here by hand.
const char kLiveUsageText[] =
    "usage: vortafen-live [options] [FILE]\n"
    "\n"
    "Shows the Vortafen effect live in a window. With FILE it plays the file (any\n"
    "format GStreamer decodes) with its sound and the effect in time with it.\n"
    "Without FILE it listens to what the machine plays (the monitor of the default\n"
    "output, following the default when it changes), or to the default capture\n"
    "device when there is no monitor.\n"
    "\n"
    "      --device NAME    listen to this source instead (see --list-devices); the\n"
    "                       program ends if it goes away\n"
    "      --list-devices   list the sources, monitors included; * marks the default\n"
    "      --loop           start the file over at its end\n"
    "  -i, --input NAME     the plug-in input to feed first: sample (the waveform) or\n"
    "                       spectre (the spectrum); any name in the plug-in's\n"
    "                       table, or its first word (default: sample)\n"
    "      --fps N          frames per second, 1..120 (default: 25)\n"
    "      --fullscreen     open in full screen (f leaves it)\n"
    "      --scale N        the window's first size: N screen pixels per image\n"
    "                       pixel, 1..8 (default: 3, 960 x 600)\n"
    "      --gain G         multiply the audio by G before it is analysed,\n"
    "                       0.01..1000 (default: 1)\n"
    "      --delay MS       show each frame MS milliseconds after its sound, 0..2000\n"
    "                       (default: 0), for outputs that play late (Bluetooth)\n"
    "      --plugin PATH    the plug-in: a native .so, or a Windows .dll that runs\n"
    "                       under Wine (default: the native library)\n"
    "      --stats          at the end, print frames shown, late or dropped, and\n"
    "                       the time from audio to frame\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "\n"
    "Keys: f or F11 full screen, i or Tab next input, Space pause, Left/Right\n"
    "5 s back/on (a file), Up/Down gain a step (x1.19) up/down, Shift+Up/Down\n"
    "delay 10 ms more/less, q or Escape quit. In full screen the screensaver is\n"
    "held off while the picture plays, and the pointer hides after 2 s still.\n"
    "\n"
    "Examples:\n"
    "  vortafen-live song.flac\n"
    "  vortafen-live --input spectre --gain 4\n"
    "  vortafen-live --device alsa_input.usb-mic --fps 60\n"
    "  vortafen-live song.ogg --plugin dist/vortafen.dll\n";

// Options that take a value, with their one-letter form, or 0 where there is none. A name added
// here also needs a branch in ApplyValue, which returns true and stores nothing for a name it does
// not match.
static const ValueOption kValueOptions[] = {
    {"device", 0}, {"input", 'i'}, {"fps", 0}, {"scale", 0}, {"gain", 0}, {"delay", 0}, {"plugin", 0},
};

// Checks one value and stores it in its field. On a bad value it sets *error and returns false,
// which TakeLiveOption hands on unchanged.
static bool ApplyValue(const std::string& name, const std::string& value, LiveOptions* options,
                       std::string* error) {
  long number = 0;
  if (name == "device") {
    // An empty deviceName stands for "no device asked for", so an empty value let through here
    // would silently mean the default source and would also pass the file-or-device check in
    // ParseLiveOptions.
    if (value.empty()) {
      *error = "--device needs a name (see --list-devices)";
      return false;
    }
    options->deviceName = value;
  } else if (name == "input") {
    // inputName starts out as kDefaultInputName, so an empty value would wipe that default rather
    // than keep it.
    if (value.empty()) {
      *error = "--input needs a name, such as sample or spectre";
      return false;
    }
    options->inputName = value;
  } else if (name == "fps") {
    if (!ParseWholeNumber(value, kMinFps, kMaxFps, &number)) {
      *error = "--fps " + value + ": give a whole number from " + NumberText(kMinFps) + " to " + NumberText(kMaxFps);
      return false;
    }
    // The range check has already bounded the number, so narrowing it from long to int loses
    // nothing; scale and delay rely on the same order.
    options->fps = static_cast<int>(number);
  } else if (name == "scale") {
    if (!ParseWholeNumber(value, 1, 8, &number)) {
      *error = "--scale " + value + ": give a whole number from 1 to 8";
      return false;
    }
    options->scale = static_cast<int>(number);
  } else if (name == "gain") {
    // Parsed straight into the field, as gain is already a double and needs no narrowing.
    if (!ParseRealNumber(value, kMinGain, kMaxGain, &options->gain)) {
      *error = "--gain " + value + ": give a number from " + NumberText(kMinGain) + " to " + NumberText(kMaxGain);
      return false;
    }
  } else if (name == "delay") {
    if (!ParseWholeNumber(value, 0, kMaxDelayMs, &number)) {
      *error = "--delay " + value + ": give a whole number of milliseconds from 0 to " + NumberText(kMaxDelayMs);
      return false;
    }
    options->delayMs = static_cast<int>(number);
  } else if (name == "plugin") {
    // Empty is how pluginPath says "use the native library", so an empty value must not be taken
    // for a path.
    if (value.empty()) {
      *error = "--plugin needs a path";
      return false;
    }
    options->pluginPath = value;
  }
  return true;
}

static const ValueOption kFlags[] = {{"help", 'h'}, {"list-devices", 0}, {"loop", 0}, {"stats", 0}, {"fullscreen", 0}, {"version", 0}};

// The callback that ParseLiveOptions gives to ReadCommandLine; program is the LiveOptions passed
// along with it. Flags are set here and ignore value, and other names go on to ApplyValue.
static bool TakeLiveOption(const std::string& name, const std::string& value, void* program, std::string* error) {
  LiveOptions* options = static_cast<LiveOptions*>(program);
  if (name == "help") options->help = true;
  else if (name == "version") options->version = true;
  else if (name == "list-devices") options->listDevices = true;
  else if (name == "loop") options->loop = true;
  else if (name == "stats") options->stats = true;
  else if (name == "fullscreen") options->fullscreen = true;
  else return ApplyValue(name, value, options, error);
  return true;
}

bool ParseLiveOptions(int argc, const char* const* argv, LiveOptions* options, std::string* error) {
  // The entry counts come from sizeof, so a row added to either array is picked up without a
  // change here.
  static const CommandLineTable table = {kValueOptions, sizeof kValueOptions / sizeof kValueOptions[0], kFlags,
                                         sizeof kFlags / sizeof kFlags[0], "file"};
  if (!ReadCommandLine(argc, argv, table, TakeLiveOption, options, &options->filePath, error)) return false;
  // These three requests skip the checks on combinations below: --help --loop without a file
  // succeeds, although --loop alone is refused.
  if (options->help || options->version || options->listDevices) return true;
  // Combinations are judged only once the whole line is read, so the order of the arguments does
  // not matter: --loop song.ogg and song.ogg --loop both pass. Each test relies on an empty string
  // meaning that the argument was not given.
  if (!options->filePath.empty() && !options->deviceName.empty()) {
    *error = "--device is for listening; a file plays on its own (give one or the other)";
    return false;
  }
  if (options->filePath.empty() && options->loop) {
    *error = "--loop starts a file over; give a file";
    return false;
  }
  return true;
}
