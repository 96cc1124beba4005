// The pipe messages between the preview and the Windows host program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/protocol.h"

namespace {

TEST(Protocol, HandshakeCarriesTheStatusTheNamesAndTheTexts) {
  static const char* const names[] = {"sample signal", "spectre signal"};
  // Every field distinct and one left out, so a text in the wrong slot or a
  // null that is not sent as "" shows.
  static const char* const texts[kPluginTextCount] = {
      "Sound Reactive Mind Blurring", "a description", "a status", "an author",
      "a group", nullptr, "effect@brimtoll.example", "https://brimtoll.example/"};
  uint8_t message[kHandshakeBytes];
  EncodeHandshake(kHostOk, names, 2, texts, message);
  EXPECT_TRUE(IsHandshakeStart(message));
  Handshake handshake;
  ASSERT_TRUE(DecodeHandshake(message, &handshake));
  EXPECT_EQ(handshake.status, kHostOk);
  EXPECT_EQ(handshake.names, (std::vector<std::string>{"sample signal", "spectre signal"}));
  EXPECT_EQ(handshake.texts, (std::vector<std::string>{"Sound Reactive Mind Blurring", "a description", "a status",
                                                       "an author", "a group", "", "effect@brimtoll.example",
                                                       "https://brimtoll.example/"}));

  // A failed load: no names and no texts, yet a full handshake.
  EncodeHandshake(kHostNoInitialize, nullptr, 0, nullptr, message);
  ASSERT_TRUE(DecodeHandshake(message, &handshake));
  EXPECT_EQ(handshake.status, kHostNoInitialize);
  EXPECT_TRUE(handshake.names.empty());
  EXPECT_EQ(handshake.texts, std::vector<std::string>(kPluginTextCount, ""));
}

TEST(Protocol, HandshakeCutsLongNamesAndExtraNames) {
  std::string longName(200, 'x');
  std::vector<const char*> names(kMaxInputNames + 5, longName.c_str());
  uint8_t message[kHandshakeBytes];
  EncodeHandshake(kHostOk, names.data(), static_cast<int>(names.size()), nullptr, message);
  Handshake handshake;
  ASSERT_TRUE(DecodeHandshake(message, &handshake));
  ASSERT_EQ(handshake.names.size(), static_cast<size_t>(kMaxInputNames));
  EXPECT_EQ(handshake.names[0], std::string(kWireNameBytes - 1, 'x'));
}

// A text longer than its field is cut before the character that does not
// fit whole: a cut inside a UTF-8 sequence would give the window title and
// the element's properties a text that is not UTF-8.
TEST(Protocol, HandshakeCutsLongTextsBetweenCharacters) {
  const std::string umlaut = "\xc3\xbc", kanji = "\xe6\x97\xa5";
  struct {
    std::string text, expected;
  } cases[] = {
      {std::string(kWireTextBytes - 1, 'a'), std::string(kWireTextBytes - 1, 'a')},  // fits exactly
      {std::string(kWireTextBytes + 40, 'a'), std::string(kWireTextBytes - 1, 'a')},
      // The two-byte character would take bytes 254 and 255: it goes whole.
      {std::string(kWireTextBytes - 2, 'a') + umlaut + "b", std::string(kWireTextBytes - 2, 'a')},
      // A three-byte character from byte 253 fits whole; the next does not.
      {std::string(kWireTextBytes - 4, 'a') + kanji + kanji, std::string(kWireTextBytes - 4, 'a') + kanji},
      {std::string(kWireTextBytes - 3, 'a') + kanji, std::string(kWireTextBytes - 3, 'a')},
  };
  for (const auto& c : cases) {
    const char* texts[kPluginTextCount] = {};
    texts[kTextDescription] = c.text.c_str();
    uint8_t message[kHandshakeBytes];
    EncodeHandshake(kHostOk, nullptr, 0, texts, message);
    Handshake handshake;
    ASSERT_TRUE(DecodeHandshake(message, &handshake));
    EXPECT_EQ(handshake.texts[kTextDescription], c.expected) << c.text.size();
    EXPECT_EQ(handshake.texts[kTextName], "");
  }
}

TEST(Protocol, RefusesWhatIsNotAHandshake) {
  static const char* const names[] = {"sample signal"};
  uint8_t good[kHandshakeBytes];
  EncodeHandshake(kHostOk, names, 1, nullptr, good);
  struct {
    int offset;
    uint8_t value;
  } damage[] = {{0, 'X'}, {3, '1'}, {4, 99}, {8, kMaxInputNames + 1}, {11, 1}};
  for (const auto& d : damage) {
    uint8_t message[kHandshakeBytes];
    memcpy(message, good, sizeof message);
    message[d.offset] = d.value;
    Handshake handshake;
    EXPECT_FALSE(DecodeHandshake(message, &handshake)) << d.offset;
  }
}

TEST(Protocol, LoadRequestCarriesAnyPathInUtf8) {
  const std::string path = "Z:\\tmp\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xc3\xbc\\vortafen.dll";
  std::vector<uint8_t> request = EncodeLoadRequest(path);
  ASSERT_EQ(request.size(), static_cast<size_t>(kLoadHeaderBytes) + path.size());
  uint32_t length = 0;
  ASSERT_TRUE(DecodeLoadHeader(request.data(), &length));
  EXPECT_EQ(length, path.size());
  EXPECT_EQ(std::string(request.begin() + kLoadHeaderBytes, request.end()), path);

  // Not a load request, no path, or a path longer than any Windows path.
  uint8_t header[kLoadHeaderBytes] = {kRequestFrame, 4, 0, 0, 0};
  EXPECT_FALSE(DecodeLoadHeader(header, &length));
  uint8_t empty[kLoadHeaderBytes] = {kRequestLoad, 0, 0, 0, 0};
  EXPECT_FALSE(DecodeLoadHeader(empty, &length));
  uint8_t huge[kLoadHeaderBytes] = {kRequestLoad, 0xff, 0xff, 0xff, 0x7f};
  EXPECT_FALSE(DecodeLoadHeader(huge, &length));
}

TEST(Protocol, FrameRequestsCarryEverySignalByte) {
  FrameSignals signals;
  signals.selector = 2;
  for (int i = 0; i < kWaveformLength; i++) signals.sample[i] = static_cast<uint8_t>(i);
  for (int k = 0; k < kSpectreBins; k++) signals.spectre[k] = static_cast<uint8_t>(255 - k % 256);
  uint8_t message[kRequestBytes];
  EncodeRequest(kRequestFrame, &signals, message);
  RequestKind kind;
  FrameSignals decoded = {};
  ASSERT_TRUE(DecodeRequest(message, &kind, &decoded));
  EXPECT_EQ(kind, kRequestFrame);
  EXPECT_EQ(decoded.selector, 2);
  EXPECT_EQ(memcmp(decoded.sample, signals.sample, sizeof signals.sample), 0);
  EXPECT_EQ(memcmp(decoded.spectre, signals.spectre, sizeof signals.spectre), 0);
}

TEST(Protocol, OtherRequestsAndUnknownKinds) {
  uint8_t message[kRequestBytes];
  RequestKind kind;
  FrameSignals signals;
  for (RequestKind sent : {kRequestBegin, kRequestQuit}) {
    EncodeRequest(sent, nullptr, message);
    ASSERT_TRUE(DecodeRequest(message, &kind, &signals));
    EXPECT_EQ(kind, sent);
  }
  message[0] = 'Z';
  EXPECT_FALSE(DecodeRequest(message, &kind, &signals));
}

TEST(Protocol, StatusAndImage) {
  uint8_t status[kStatusBytes];
  HostStatus decoded;
  EncodeStatus(kHostNoInstance, status);
  ASSERT_TRUE(DecodeStatus(status, &decoded));
  EXPECT_EQ(decoded, kHostNoInstance);
  status[0] = 200;
  EXPECT_FALSE(DecodeStatus(status, &decoded));

  static uint32_t image[kImagePixels], back[kImagePixels];
  for (int i = 0; i < kImagePixels; i++) image[i] = static_cast<uint32_t>(i) * 2654435761u;
  static uint8_t bytes[kImageBytes];
  EncodeImage(image, bytes);
  EXPECT_EQ(bytes[4], static_cast<uint8_t>(image[1]));  // little-endian words
  DecodeImage(bytes, back);
  EXPECT_EQ(memcmp(image, back, sizeof image), 0);
}

}  // namespace
