// libFuzzer target: the pipe messages between a native host and the Windows
// host program, as either side reads them from the pipe, and the messages
// built from texts a plug-in hands out.
//
// Every message sits in a heap block of its exact size, so AddressSanitizer
// stops a decoder that reads one byte past it; IsHandshakeStart gets only
// the magic's bytes, as a host reads them first. Beyond that (an image once,
// at start-up):
//   - what decodes re-encodes to a message that decodes to the same thing
//     (a request, a status and an image to the very same bytes);
//   - a decoded handshake has a known status, at most kMaxInputNames names
//     and kPluginTextCount texts, each shorter than its field;
//   - a load header's length is 1..kMaxLoadPathBytes, and a load request
//     built from any path announces exactly the bytes that follow it;
//   - a name or text of a plug-in arrives whole when it fits its field, or
//     else cut to a prefix that ends before a whole UTF-8 character.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/protocol.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Fills `size` bytes of a message: the input's next bytes, the rest
// repeated from them (a handshake is longer than most inputs), or zeros when
// there are none.
void Fill(FuzzInput* in, uint8_t* bytes, size_t size) {
  const size_t given = in->Left() < size ? in->Left() : size;
  memcpy(bytes, in->data + in->at, given);
  in->at += given;
  if (given == 0) {
    memset(bytes, 0, size);
    return;
  }
  for (size_t done = given; done < size; done *= 2) memcpy(bytes + done, bytes, done < size - done ? done : size - done);
}

// One message, exactly its size on the heap.
struct Message {
  uint8_t* bytes;
  Message(FuzzInput* in, size_t size) : bytes(static_cast<uint8_t*>(malloc(size))) { Fill(in, bytes, size); }
  ~Message() { free(bytes); }
};

void CheckHandshake(const Handshake& h) {
  FUZZ_CHECK(h.status >= kHostOk && h.status <= kHostNoMemory, "status %d", static_cast<int>(h.status));
  FUZZ_CHECK(h.names.size() <= kMaxInputNames, "%zu names", h.names.size());
  FUZZ_CHECK(h.texts.size() == kPluginTextCount, "%zu texts", h.texts.size());
  for (const std::string& name : h.names)
    FUZZ_CHECK(name.size() < kWireNameBytes && name.find('\0') == std::string::npos, "a name of %zu bytes",
               name.size());
  for (const std::string& text : h.texts)
    FUZZ_CHECK(text.size() < kWireTextBytes && text.find('\0') == std::string::npos, "a text of %zu bytes",
               text.size());
}

// The handshake as a host program would send it again.
void Reencode(const Handshake& h, uint8_t* out) {
  std::vector<const char*> names, texts;
  for (const std::string& name : h.names) names.push_back(name.c_str());
  for (const std::string& text : h.texts) texts.push_back(text.c_str());
  EncodeHandshake(h.status, names.data(), static_cast<int>(names.size()), texts.data(), out);
}

void DecodeHandshakeMessage(FuzzInput* in) {
  Message magic(in, kHandshakeMagicBytes);
  const bool start = IsHandshakeStart(magic.bytes);
  Message message(in, kHandshakeBytes);
  memcpy(message.bytes, magic.bytes, kHandshakeMagicBytes);
  Handshake handshake;
  if (!DecodeHandshake(message.bytes, &handshake)) return;
  FUZZ_CHECK(start, "a handshake decoded whose magic IsHandshakeStart refused");
  CheckHandshake(handshake);
  Message again(in, kHandshakeBytes);
  Reencode(handshake, again.bytes);
  Handshake second;
  FUZZ_CHECK(DecodeHandshake(again.bytes, &second), "a decoded handshake, sent again, is refused");
  FUZZ_CHECK(second.status == handshake.status && second.names == handshake.names &&
                 second.texts == handshake.texts,
             "a decoded handshake, sent again, reads differently");
}

// Names and texts as a plug-in hands them out: any bytes up to a zero.
void EncodePluginTexts(FuzzInput* in) {
  const HostStatus status = static_cast<HostStatus>(in->Byte() % (kHostNoMemory + 1));
  const int nameCount = static_cast<int>(in->Byte() % (kMaxInputNames + 4));
  std::vector<std::string> names(nameCount), texts(kPluginTextCount);
  for (std::string& name : names) name = in->Text();
  for (std::string& text : texts) text = in->Text();
  const bool noTexts = in->Byte() & 1;
  std::vector<const char*> namePointers, textPointers;
  for (const std::string& name : names) namePointers.push_back(name.c_str());
  for (size_t i = 0; i < texts.size(); i++) textPointers.push_back(i % 3 == 2 ? nullptr : texts[i].c_str());
  Message message(in, kHandshakeBytes);
  EncodeHandshake(status, namePointers.data(), nameCount, noTexts ? nullptr : textPointers.data(),
                  message.bytes);
  Handshake handshake;
  FUZZ_CHECK(DecodeHandshake(message.bytes, &handshake), "an encoded handshake is refused");
  CheckHandshake(handshake);
  FUZZ_CHECK(handshake.status == status, "status %d sent, %d read", status, handshake.status);
  const size_t sent = nameCount < kMaxInputNames ? nameCount : kMaxInputNames;
  FUZZ_CHECK(handshake.names.size() == sent, "%zu names sent, %zu read", sent, handshake.names.size());
  auto checkCut = [](const std::string& original, const std::string& read, size_t field) {
    if (original.size() < field) {
      FUZZ_CHECK(read == original, "a %zu-byte text that fits arrives as %zu bytes", original.size(), read.size());
      return;
    }
    FUZZ_CHECK(read.size() < field && original.compare(0, read.size(), read) == 0,
               "a long text does not arrive as its own prefix");
    // Left out: the one character that does not fit whole (its first byte,
    // then continuation bytes up to the field's end), nothing more.
    auto continues = [&](size_t j) { return (static_cast<uint8_t>(original[j]) & 0xC0) == 0x80; };
    FUZZ_CHECK(read.empty() || !continues(read.size()), "a text is cut inside a UTF-8 character");
    for (size_t j = read.size() + 1; j < field; j++)
      FUZZ_CHECK(continues(j), "a text is cut %zu bytes short of its field", field - 1 - read.size());
  };
  for (size_t i = 0; i < sent; i++) checkCut(names[i], handshake.names[i], kWireNameBytes);
  for (size_t i = 0; i < texts.size(); i++) {
    const bool none = noTexts || i % 3 == 2;
    checkCut(none ? std::string() : texts[i], handshake.texts[i], kWireTextBytes);
  }
}

void DecodeLoad(FuzzInput* in) {
  Message header(in, kLoadHeaderBytes);
  uint32_t pathBytes = 0;
  if (DecodeLoadHeader(header.bytes, &pathBytes))
    FUZZ_CHECK(pathBytes >= 1 && pathBytes <= kMaxLoadPathBytes, "a load path of %u bytes", pathBytes);
  // A request for a path of any length, repeated from the input's bytes up
  // to past the longest path there is.
  const std::string unit = in->Bytes(64);
  // Mostly paths of a few hundred bytes; one in 16 up to past the longest.
  const uint32_t word = in->Word();
  const size_t length = in->Byte() % 16 == 0 ? word % (kMaxLoadPathBytes + 100) : word % 400;
  std::string path;
  path.reserve(length);
  while (path.size() < length) path.append(unit.empty() ? std::string(length, 'a') : unit);
  path.resize(length);
  const std::vector<uint8_t> request = EncodeLoadRequest(path);
  const size_t kept = length < kMaxLoadPathBytes ? length : kMaxLoadPathBytes;
  FUZZ_CHECK(request.size() == kLoadHeaderBytes + kept, "a %zu-byte path gives %zu bytes", length, request.size());
  FUZZ_CHECK(memcmp(request.data() + kLoadHeaderBytes, path.data(), kept) == 0, "the path is not sent as it is");
  Message sent(in, kLoadHeaderBytes);
  memcpy(sent.bytes, request.data(), kLoadHeaderBytes);
  const bool decoded = DecodeLoadHeader(sent.bytes, &pathBytes);
  FUZZ_CHECK(decoded == (kept > 0), "a load request of %zu path bytes %s", kept, decoded ? "decodes" : "is refused");
  if (decoded) FUZZ_CHECK(pathBytes == kept, "%zu path bytes sent, %u announced", kept, pathBytes);
}

void DecodeRequestMessage(FuzzInput* in) {
  Message message(in, kRequestBytes);
  RequestKind kind;
  FrameSignals signals;
  memset(&signals, 0xA5, sizeof signals);
  if (!DecodeRequest(message.bytes, &kind, &signals)) {
    FUZZ_CHECK(message.bytes[0] != kRequestBegin && message.bytes[0] != kRequestFrame &&
                   message.bytes[0] != kRequestQuit,
               "request '%c' refused", message.bytes[0]);
    return;
  }
  FUZZ_CHECK(kind == message.bytes[0], "request '%c' read as '%c'", message.bytes[0], kind);
  Message again(in, kRequestBytes);
  EncodeRequest(kind, &signals, again.bytes);
  if (kind == kRequestFrame) {
    FUZZ_CHECK(memcmp(again.bytes, message.bytes, kRequestBytes) == 0, "a frame request sent again differs");
  } else {
    FUZZ_CHECK(again.bytes[0] == kind, "request '%c' sent again as '%c'", kind, again.bytes[0]);
    for (size_t i = 1; i < kRequestBytes; i++) FUZZ_CHECK(again.bytes[i] == 0, "byte %zu of a request", i);
  }
}

void DecodeStatusMessage(FuzzInput* in) {
  Message message(in, kStatusBytes);
  HostStatus status;
  if (!DecodeStatus(message.bytes, &status)) return;
  FUZZ_CHECK(status >= kHostOk && status <= kHostNoMemory, "status %d", status);
  Message again(in, kStatusBytes);
  EncodeStatus(status, again.bytes);
  FUZZ_CHECK(memcmp(again.bytes, message.bytes, kStatusBytes) == 0, "a status sent again differs");
}

// An image holds no choice: every one takes the same path through its
// 64,000 pixels, at a cost of a thousand other messages. So it is checked
// once, at start-up, on a pattern with every byte value in every place.
void CheckImage() {
  uint8_t* message = static_cast<uint8_t*>(malloc(kImageBytes));
  uint8_t* again = static_cast<uint8_t*>(malloc(kImageBytes));
  uint32_t* image = static_cast<uint32_t*>(malloc(kImagePixels * sizeof(uint32_t)));
  for (size_t i = 0; i < kImageBytes; i++) message[i] = static_cast<uint8_t>(i * 7 + i / 256);
  DecodeImage(message, image);
  EncodeImage(image, again);
  FUZZ_CHECK(memcmp(again, message, kImageBytes) == 0, "an image sent again differs");
  for (int i = 0; i < kImagePixels; i++) {
    const uint8_t* at = message + 4 * i;
    const uint32_t little = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
    FUZZ_CHECK(image[i] == little, "pixel %d is not read little-endian", i);
  }
  free(message);
  free(again);
  free(image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CheckImage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size, 0};
  switch (in.Byte() % 5) {
    case 0: DecodeHandshakeMessage(&in); break;
    case 1: EncodePluginTexts(&in); break;
    case 2: DecodeLoad(&in); break;
    case 3: DecodeRequestMessage(&in); break;
    case 4: DecodeStatusMessage(&in); break;
  }
  return 0;
}
