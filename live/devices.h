// The audio sources a user can listen to, as GStreamer's device monitor sees
// them (monitors of outputs included), and the choice of one.
#pragma once
#include <string>
#include <vector>

struct AudioSource {
  std::string name;         // the server's name for it, e.g. "alsa_output.pci.analog-stereo.monitor"
  std::string description;  // the name a person reads, e.g. "Monitor of Built-in Audio"
  bool isMonitor = false;   // it carries what an output plays
  bool isDefault = false;   // the server's default source
};

struct AudioDevices {
  std::vector<AudioSource> sources;
  std::string defaultOutput;  // the default sink's name; empty when there is none
};

// Asks the PulseAudio-protocol server (PulseAudio, or PipeWire's pulse
// service) for its sources and outputs. False with a one-line reason, naming
// how to start one, when no server answers.
bool ListAudioDevices(AudioDevices* devices, std::string* error);

// The sources and the default output a running device monitor (filtered on
// Audio/Source and Audio/Sink) knows now.
typedef struct _GstDeviceMonitor GstDeviceMonitor;
AudioDevices DevicesSeenBy(GstDeviceMonitor* monitor);

// What the program listens to without --device: the monitor of the default
// output, else the default source, else the first capture source; -1 when
// there is nothing to listen to.
int ChooseListeningSource(const AudioDevices& devices);

// The source that `wanted` names: its name exactly, else its description
// ignoring case; -1 when none does.
int FindSource(const AudioDevices& devices, const std::string& wanted);

// What to do when the server's sources or outputs change while listening
// to `listening`:
//   with --device (`chosenByUser`), the chosen source is gone: the program
//     ends, naming it, rather than listen to whatever the server moved its
//     stream to (a microphone, as like as not);
//   without it, the default output has changed: the monitor of the new one
//     is listened to. Only a monitor of a default output is followed to: a
//     moment with no default output (one unplugged, the next not yet chosen)
//     leaves the program where it is, never on a capture source.
// In either case, when the server has moved our stream (`streamOn`, empty
// when unknown) off the source we listen to, as PulseAudio does with a
// stream on the old default source when the default output changes, the
// program listens to its own choice again.
// An empty list is a server going away, which the pipeline's error tells.
enum SourceChange { kKeepListening, kListenToOther, kListenAgain, kChosenSourceGone };
struct SourceDecision {
  SourceChange change = kKeepListening;
  int index = -1;  // kListenToOther: the source in `now`
};
SourceDecision DecideOnSources(const AudioDevices& now, const std::string& listening, const std::string& streamOn,
                               bool chosenByUser);

// Whether an audio server answers GStreamer's pulse device provider (the
// PulseAudio protocol, PulseAudio's or PipeWire's). It waits for the server
// as long as the server takes: a stopped one holds it for good.
bool AudioServerAnswers();

// One line per source for --list-devices: "* " marks the default source and
// "> " the one listened to without --device when that is another.
std::string DeviceListing(const AudioDevices& devices);
