// The page's side of WebAssembly: one plug-in session driven through the
// boundary (host/session), the audio of the current source, and the latest
// image as canvas bytes. Plain C functions over module-wide state, so the
// page's script calls them by name; the same file builds natively for the
// speed comparison and for its tests.
//
// A frame is rendered from one of two sources:
//   a track     mono audio held whole (the built-in soundtrack or a decoded
//               file); frame n of a clock of `fps` is centred on sample
//               n * rate / fps, exactly as vortafen-preview takes it;
//   a stream    live audio (the microphone) handed over a piece at a time;
//               frame n is centred on sample n * rate / fps of the stream,
//               the same clock as a track's, and is rendered as soon as its
//               window has arrived, so the frames follow the audio, not the
//               display.
#pragma once
#include <cstdint>

extern "C" {

// Initialize, the two tables and an instance with a black first image.
// Returns the HostStatus (0 when ready); a second call changes nothing.
int WebStart(void);

// PluginInfo's eight texts by place: 0 name, 1 description, 2 status,
// 3 author, 4 group, 5 maker, 6 e-mail, 7 web page. Null past the end or
// before WebStart.
const char* WebInfoText(int which);

// InputNameTable as the session read it: the count, then the names 0-based.
int WebInputCount(void);
const char* WebInputName(int index);

// The 1-based selector of the input that `wanted` names (full name or first
// word, any case), or 0; a selector of 1..WebInputCount() becomes the one
// fed from the next frame on. Returns the selector in force.
int WebChooseInput(const char* wanted);
int WebChooseSelector(int selector);

// Audio comes in through the mix room: up to WebMixRoomSamples() floats,
// `frames` samples of each of `channels` planar channels (channel c at
// c * frames), which the entry mixes down to mono as every host mixes (the
// mean of the channels, non-finite samples as silence).
float* WebMixRoom(void);
int WebMixRoomSamples(void);

// The longest track in samples that WebBeginTrack takes.
int WebMaxTrackSamples(void);
// Frees the track in force, then makes room for a file's track of `frames`
// mono samples at `sampleRate`, which pieces from the mix room then fill in
// order. `frames` is a double so that a JavaScript length of any size
// arrives unwrapped. Returns the length, or 0 (and no track) when `frames` is
// not a whole number from 1 to WebMaxTrackSamples() or there is no memory.
int WebBeginTrack(double frames, int sampleRate);
// Mixes the mix room's piece into the track at sample `offset`; 0 when the
// piece does not fit the room or the track.
int WebMixIntoTrack(int offset, int frames, int channels);

// The built-in soundtrack as the track (made on the first call and kept; a
// file's track is freed); returns its length in samples.
int WebUseSoundtrack(void);
int WebTrackRate(void);
int WebTrackLength(void);
const float* WebTrackSamples(void);

// The frame rates the page offers and the one it starts with, from the table
// every host shares (host/settings.h): 0 the lowest, 1 the highest, 2 the
// default; 0 for any other `which`.
int WebFpsSetting(int which);
// The frames of the track in force at `fps`, counted as every host counts
// them: ceil(length x fps / rate); 0 without a track or for an fps outside
// the range. A double, as a long track at a high rate passes 2^31.
double WebTrackFrames(int fps);

// Renders frame `frame` of a clock of `fps` from the track: the window
// centred on sample frame * rate / fps (integer division), silence outside
// the track.
void WebRenderTrackFrame(int frame, int fps);

// A new stream at `sampleRate` (a file's track is freed): the next frame is
// frame 0, everything before the first sample is silence.
void WebStreamStart(int sampleRate);
// Mixes the mix room's piece, appends it to the stream and renders every
// frame of a clock of `fps` whose window it completes; returns how many.
int WebStreamAppend(int frames, int channels, int fps);
// Samples appended since WebStreamStart (a double: a count past 2^31 stays whole).
double WebStreamSamples(void);

// The latest image: the plug-in's 320 x 200 words, 0x00RRGGBB.
const uint32_t* WebImage(void);
// The same as canvas bytes (R, G, B, 255 per pixel), converted on each call.
const uint8_t* WebCanvasBytes(void);
// FNV-1a 64 of the image words as little-endian bytes, as 16 hex digits.
const char* WebImageHash(void);
// The largest spectrum byte of the latest frame (bins the plug-in reads):
// 0 means the frame was made from silence.
int WebLoudestBin(void);

// The speed comparison, the same jobs natively and in WebAssembly, on the
// frames of the built-in soundtrack at 25 fps through each input in turn.
// WebPrepareBench makes the soundtrack and the signals of every frame and
// returns how many frames that is (both inputs); WebBenchRenderFrames calls
// only RenderFrame on them, WebBenchWholeFrames does what the page does for
// a shown frame (analysis, RenderFrame, canvas bytes). Both return a
// checksum of the images, so no work can be left out.
int WebPrepareBench(void);
uint32_t WebBenchRenderFrames(void);
uint32_t WebBenchWholeFrames(void);
}
