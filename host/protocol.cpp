// Encoding of the pipe messages, byte by byte, so both compilers agree.
#include "host/protocol.h"

#include <cstring>

static const uint8_t kMagic[4] = {'V', 'P', 'H', '1'};

static void Put32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

static uint32_t Get32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

static bool KnownStatus(uint32_t status) { return status <= kHostNoMemory; }

void EncodeHandshake(HostStatus status, const char* const* names, int nameCount, uint8_t* out) {
  memset(out, 0, kHandshakeBytes);
  memcpy(out, kMagic, 4);
  if (nameCount > kMaxInputNames) nameCount = kMaxInputNames;
  if (nameCount < 0) nameCount = 0;
  Put32(out + 4, static_cast<uint32_t>(status));
  Put32(out + 8, static_cast<uint32_t>(nameCount));
  for (int i = 0; i < nameCount; i++) {
    size_t length = strlen(names[i]);
    if (length > kWireNameBytes - 1) length = kWireNameBytes - 1;
    memcpy(out + 12 + i * kWireNameBytes, names[i], length);
  }
}

bool DecodeHandshake(const uint8_t* in, Handshake* handshake) {
  if (memcmp(in, kMagic, 4) != 0) return false;
  uint32_t status = Get32(in + 4), count = Get32(in + 8);
  if (!KnownStatus(status) || count > kMaxInputNames) return false;
  handshake->status = static_cast<HostStatus>(status);
  handshake->names.clear();
  for (uint32_t i = 0; i < count; i++) {
    const char* name = reinterpret_cast<const char*>(in + 12 + i * kWireNameBytes);
    handshake->names.emplace_back(name, strnlen(name, kWireNameBytes - 1));
  }
  return true;
}

std::vector<uint8_t> EncodeLoadRequest(const std::string& windowsPath) {
  const size_t most = kMaxLoadPathBytes;
  size_t length = windowsPath.size() < most ? windowsPath.size() : most;
  std::vector<uint8_t> out(kLoadHeaderBytes + length);
  out[0] = kRequestLoad;
  Put32(&out[1], static_cast<uint32_t>(length));
  memcpy(out.data() + kLoadHeaderBytes, windowsPath.data(), length);
  return out;
}

bool DecodeLoadHeader(const uint8_t* in, uint32_t* pathBytes) {
  if (in[0] != kRequestLoad) return false;
  uint32_t length = Get32(in + 1);
  if (length == 0 || length > kMaxLoadPathBytes) return false;
  *pathBytes = length;
  return true;
}

void EncodeRequest(RequestKind kind, const FrameSignals* signals, uint8_t* out) {
  memset(out, 0, kRequestBytes);
  out[0] = kind;
  if (kind != kRequestFrame || !signals) return;
  out[1] = signals->selector;
  memcpy(out + 2, signals->sample, kWaveformLength);
  memcpy(out + 2 + kWaveformLength, signals->spectre, kSpectreBins);
}

bool DecodeRequest(const uint8_t* in, RequestKind* kind, FrameSignals* signals) {
  if (in[0] != kRequestBegin && in[0] != kRequestFrame && in[0] != kRequestQuit) return false;
  *kind = static_cast<RequestKind>(in[0]);
  if (*kind == kRequestFrame) {
    signals->selector = in[1];
    memcpy(signals->sample, in + 2, kWaveformLength);
    memcpy(signals->spectre, in + 2 + kWaveformLength, kSpectreBins);
  }
  return true;
}

void EncodeStatus(HostStatus status, uint8_t* out) { Put32(out, static_cast<uint32_t>(status)); }

bool DecodeStatus(const uint8_t* in, HostStatus* status) {
  uint32_t value = Get32(in);
  if (!KnownStatus(value)) return false;
  *status = static_cast<HostStatus>(value);
  return true;
}

void EncodeImage(const uint32_t* image, uint8_t* out) {
  for (int i = 0; i < kImagePixels; i++) Put32(out + 4 * i, image[i]);
}

void DecodeImage(const uint8_t* in, uint32_t* image) {
  for (int i = 0; i < kImagePixels; i++) image[i] = Get32(in + 4 * i);
}
