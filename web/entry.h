// The page's side of WebAssembly: one plug-in session driven through the
// boundary (host/session), the audio of the current source, and the latest
// image as canvas bytes. Plain C functions over module-wide state, so the
// page's script calls them by name; the same file builds natively for the
// speed comparison.
//
// A frame is rendered from one of two sources:
//   a track     mono audio held whole (the built-in soundtrack or a decoded
//               file); frame n of a clock of `fps` is centred on sample
//               n * rate / fps, exactly as vortafen-preview takes it;
//   a window    the newest kFftSize samples of a live stream (the
//               microphone), centred on their middle sample.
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

// Room for `frames` samples of each of `channels` planar channels, which the
// caller fills and WebMixTrack then mixes down (host/mixdown: the mean of the
// channels, non-finite samples as silence, as every host mixes) into the
// track. Null when there is no memory for it.
float* WebTrackChannels(int frames, int channels);
// The mixed track's length in samples; the room is released.
int WebMixTrack(int sampleRate);

// The built-in soundtrack as the track; returns its length in samples.
int WebUseSoundtrack(void);
int WebTrackRate(void);
int WebTrackLength(void);
const float* WebTrackSamples(void);

// Renders frame `frame` of a clock of `fps` from the track: the window
// centred on sample frame * rate / fps (integer division), silence outside
// the track.
void WebRenderTrackFrame(int frame, int fps);

// kFftSize floats for the newest samples of a stream, oldest first.
float* WebStreamWindow(void);
// Renders one frame from that window.
void WebRenderStreamFrame(void);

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
