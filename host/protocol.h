// The pipe protocol between a native host and the Windows host program
// that runs the DLL under Wine. Every message has a fixed size, so neither
// side ever waits for an end of file (Wine's own service processes may hold
// a copy of the pipe open long after the host program has gone).
//
//   host program -> host      handshake (kHandshakeBytes), unasked, at start
//   host -> host program      request (kRequestBytes): 'B' begin, 'F' frame, 'Q' quit
//   host program -> host      'B': a status word (4 bytes); 'F': the image
//                             (kImageBytes, pixels as little-endian words); 'Q': nothing
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/session.h"

enum {
  kWireNameBytes = 64,  // one input name, NUL-padded; longer names are cut
  kHandshakeBytes = 12 + kMaxInputNames * kWireNameBytes,
  kRequestBytes = 2 + kWaveformLength + kSpectreBins,
  kStatusBytes = 4,
  kImageBytes = kImagePixels * 4,
};

enum RequestKind : uint8_t { kRequestBegin = 'B', kRequestFrame = 'F', kRequestQuit = 'Q' };

struct Handshake {
  HostStatus status;
  std::vector<std::string> names;
};

void EncodeHandshake(HostStatus status, const char* const* names, int nameCount, uint8_t* out);
// False for anything that is not a handshake of this protocol.
bool DecodeHandshake(const uint8_t* in, Handshake* handshake);

void EncodeRequest(RequestKind kind, const FrameSignals* signals, uint8_t* out);
// False for an unknown kind. `signals` is filled for a frame request.
bool DecodeRequest(const uint8_t* in, RequestKind* kind, FrameSignals* signals);

void EncodeStatus(HostStatus status, uint8_t* out);
bool DecodeStatus(const uint8_t* in, HostStatus* status);

void EncodeImage(const uint32_t* image, uint8_t* out);
void DecodeImage(const uint8_t* in, uint32_t* image);
