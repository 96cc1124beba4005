// Encoding of the pipe messages, byte by byte, so both compilers agree.
#include "host/protocol.h"

#include <cstring>

// The version is in the magic: '2' added PluginInfo's texts.
static const uint8_t kMagic[kHandshakeMagicBytes] = {'V', 'P', 'H', '2'};

// Low byte first on any machine: 0x01020304 goes out as 04 03 02 01.
static void Put32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

static uint32_t Get32(const uint8_t* in) {
  // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would run
  // into the sign bit.
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Values above kHostNoMemory are refused, so a status added after it must move this bound, or both
// decoders reject it.
static bool KnownStatus(uint32_t status) { return status <= kHostNoMemory; }

// The bytes of `text` that fit in a field of `fieldBytes` with its NUL,
// ending before a UTF-8 character that does not fit whole.
static size_t FittingLength(const char* text, size_t fieldBytes) {
  // For a field of 4 bytes, "ab" plus a two-byte character is 4 long and starts at a cut of 3.
  // text[3] continues that character, so the cut moves to 2 and "ab" remains.
  size_t length = strlen(text);
  if (length < fieldBytes) return length;
  length = fieldBytes - 1;
  // text[length] is the first byte left out: while it continues a character,
  // that character is cut, so it goes too.
  while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) length--;
  return length;
}

// Writes neither NUL nor padding: both come from the zeroed buffer in EncodeHandshake. A null text
// leaves its field empty.
static void PutText(uint8_t* field, size_t fieldBytes, const char* text) {
  if (text) memcpy(field, text, FittingLength(text, fieldBytes));
}

static std::string GetText(const uint8_t* field, size_t fieldBytes) {
  const char* text = reinterpret_cast<const char*>(field);
  // The last byte is left out, so a field that arrives without a NUL still ends inside its bounds:
  // at most 63 bytes for a name.
  return std::string(text, strnlen(text, fieldBytes - 1));
}

void EncodeHandshake(HostStatus status, const char* const* names, int nameCount, const char* const* texts,
                     uint8_t* out) {
  memset(out, 0, kHandshakeBytes);
  memcpy(out, kMagic, kHandshakeMagicBytes);
  // Clamped before the count is written, so the number sent matches the names that follow and they
  // cannot run into the texts.
  if (nameCount > kMaxInputNames) nameCount = kMaxInputNames;
  if (nameCount < 0) nameCount = 0;
  Put32(out + 4, static_cast<uint32_t>(status));
  Put32(out + 8, static_cast<uint32_t>(nameCount));
  for (int i = 0; i < nameCount; i++) PutText(out + 12 + i * kWireNameBytes, kWireNameBytes, names[i]);
  for (int i = 0; texts && i < kPluginTextCount; i++)
    PutText(out + kHandshakeTextsAt + i * kWireTextBytes, kWireTextBytes, texts[i]);
}

bool IsHandshakeStart(const uint8_t* in) { return memcmp(in, kMagic, kHandshakeMagicBytes) == 0; }

bool DecodeHandshake(const uint8_t* in, Handshake* handshake) {
  if (!IsHandshakeStart(in)) return false;
  uint32_t status = Get32(in + 4), count = Get32(in + 8);
  // Checked before the count bounds the loop below and before the handshake is touched. Being
  // unsigned, a negative count from the other side shows up as a huge one and is refused.
  if (!KnownStatus(status) || count > kMaxInputNames) return false;
  handshake->status = static_cast<HostStatus>(status);
  handshake->names.clear();
  for (uint32_t i = 0; i < count; i++) handshake->names.push_back(GetText(in + 12 + i * kWireNameBytes, kWireNameBytes));
  handshake->texts.clear();
  for (int i = 0; i < kPluginTextCount; i++)
    handshake->texts.push_back(GetText(in + kHandshakeTextsAt + i * kWireTextBytes, kWireTextBytes));
  return true;
}

std::vector<uint8_t> EncodeLoadRequest(const std::string& windowsPath) {
  const size_t most = kMaxLoadPathBytes;
  size_t length = windowsPath.size() < most ? windowsPath.size() : most;
  std::vector<uint8_t> out(kLoadHeaderBytes + length);
  out[0] = kRequestLoad;
  // A path of 20 bytes makes a message of 25: 'L', then 14 00 00 00, then the path.
  Put32(&out[1], static_cast<uint32_t>(length));
  memcpy(out.data() + kLoadHeaderBytes, windowsPath.data(), length);
  return out;
}

// The reader takes the 5 header bytes first, then as many as this reports. The upper bound limits
// what it has to hold, and an empty path is refused.
bool DecodeLoadHeader(const uint8_t* in, uint32_t* pathBytes) {
  if (in[0] != kRequestLoad) return false;
  uint32_t length = Get32(in + 1);
  if (length == 0 || length > kMaxLoadPathBytes) return false;
  *pathBytes = length;
  return true;
}

void EncodeRequest(RequestKind kind, const FrameSignals* signals, uint8_t* out) {
  // Begin and quit requests go out at full size with zeros, so the reader can take kRequestBytes
  // before it knows the kind.
  memset(out, 0, kRequestBytes);
  out[0] = kind;
  if (kind != kRequestFrame || !signals) return;
  out[1] = signals->selector;
  memcpy(out + 2, signals->sample, kWaveformLength);
  memcpy(out + 2 + kWaveformLength, signals->spectre, kSpectreBins);
}

bool DecodeRequest(const uint8_t* in, RequestKind* kind, FrameSignals* signals) {
  // A load request is refused here because its layout differs; it goes through DecodeLoadHeader.
  if (in[0] != kRequestBegin && in[0] != kRequestFrame && in[0] != kRequestQuit) return false;
  *kind = static_cast<RequestKind>(in[0]);
  if (*kind == kRequestFrame) {
    // Signals must not be null for a frame; the other kinds leave it untouched.
    signals->selector = in[1];
    memcpy(signals->sample, in + 2, kWaveformLength);
    memcpy(signals->spectre, in + 2 + kWaveformLength, kSpectreBins);
  }
  return true;
}

void EncodeStatus(HostStatus status, uint8_t* out) { Put32(out, static_cast<uint32_t>(status)); }

bool DecodeStatus(const uint8_t* in, HostStatus* status) {
  uint32_t value = Get32(in);
  // On failure *status keeps its old value.
  if (!KnownStatus(value)) return false;
  *status = static_cast<HostStatus>(value);
  return true;
}

void EncodeImage(const uint32_t* image, uint8_t* out) {
  // Needs kImageBytes of room in out, four for each pixel.
  for (int i = 0; i < kImagePixels; i++) Put32(out + 4 * i, image[i]);
}

void DecodeImage(const uint8_t* in, uint32_t* image) {
  for (int i = 0; i < kImagePixels; i++) image[i] = Get32(in + 4 * i);
}
