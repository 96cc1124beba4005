// The pipe protocol between a native host and the Windows host program
// that runs the DLL under Wine. Every message has a fixed size, so neither
// side ever waits for an end of file (Wine's own service processes may hold
// a copy of the pipe open long after the host program has gone).
//
//   host -> host program      load request: 'L', the path's length (4 bytes),
//                             the DLL's Windows path in UTF-8 (any characters,
//                             which a command line under Wine would not carry)
//   host program -> host      handshake (kHandshakeBytes), once the DLL is loaded:
//                             magic, status, the input names and PluginInfo's
//                             texts, so that a host learns everything a
//                             native host reads from the tables in one answer
//   host -> host program      request (kRequestBytes): 'B' begin, 'F' frame, 'Q' quit
//   host program -> host      'B': a status word (4 bytes); 'F': the image
//                             (kImageBytes, pixels as little-endian words); 'Q': nothing
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/session.h"

enum {
  kWireNameBytes = 64,   // one input name, NUL-padded; longer names are cut
  kWireTextBytes = 256,  // one of PluginInfo's texts, likewise
  kHandshakeMagicBytes = 4,
  kHandshakeTextsAt = 12 + kMaxInputNames * kWireNameBytes,
  kHandshakeBytes = kHandshakeTextsAt + kPluginTextCount * kWireTextBytes,
  kRequestBytes = 2 + kWaveformLength + kSpectreBins,
  kStatusBytes = 4,
  kImageBytes = kImagePixels * 4,
  kLoadHeaderBytes = 5,
  kMaxLoadPathBytes = 3 * 32767,  // the longest Windows path, in UTF-8
};

enum RequestKind : uint8_t {
  kRequestLoad = 'L',
  kRequestBegin = 'B',
  kRequestFrame = 'F',
  kRequestQuit = 'Q',
};

struct Handshake {
  HostStatus status;
  std::vector<std::string> names;
  std::vector<std::string> texts;  // kPluginTextCount of them, by PluginText; "" for none
};

// `texts` (kPluginTextCount, by PluginText) may be null, and any text in it
// null: they go as empty texts. A name or text too long for its field is cut
// before a whole UTF-8 character, never inside one.
void EncodeHandshake(HostStatus status, const char* const* names, int nameCount, const char* const* texts,
                     uint8_t* out);
// True when the first kHandshakeMagicBytes open a handshake of this protocol.
// A host reads them first, so that a host program of another version (whose
// handshake has another size) is refused at once rather than waited for.
bool IsHandshakeStart(const uint8_t* in);
// False for anything that is not a handshake of this protocol.
bool DecodeHandshake(const uint8_t* in, Handshake* handshake);

// The load request whole: header and path. The path is cut to kMaxLoadPathBytes.
std::vector<uint8_t> EncodeLoadRequest(const std::string& windowsPath);
// The path's length from a load request's header; false for anything else.
bool DecodeLoadHeader(const uint8_t* in, uint32_t* pathBytes);

void EncodeRequest(RequestKind kind, const FrameSignals* signals, uint8_t* out);
// False for an unknown kind. `signals` is filled for a frame request.
bool DecodeRequest(const uint8_t* in, RequestKind* kind, FrameSignals* signals);

void EncodeStatus(HostStatus status, uint8_t* out);
bool DecodeStatus(const uint8_t* in, HostStatus* status);

void EncodeImage(const uint32_t* image, uint8_t* out);
void DecodeImage(const uint8_t* in, uint32_t* image);
