// What the fuzz targets share: reading choices from the fuzzer's bytes, and
// the check that ends a run with a line when a promise is broken (libFuzzer
// keeps the input that did it as a crash).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The fuzzer's bytes, read front to back; past the end everything reads 0,
// so a short input is still a whole case.
struct FuzzInput {
  const uint8_t* data;
  size_t size, at;

  bool Empty() const { return at >= size; }
  size_t Left() const { return at < size ? size - at : 0; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Half() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; i++) w |= static_cast<uint32_t>(Byte()) << (8 * i);
    return w;
  }
  uint64_t Wide() { return Word() | static_cast<uint64_t>(Word()) << 32; }
  // Up to `most` bytes, as many as are left.
  std::string Bytes(size_t most) {
    const size_t n = Left() < most ? Left() : most;
    std::string text(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return text;
  }
  // A string whose length comes first: the shape of a field.
  std::string Counted(size_t most) { return Bytes(Byte() % (most + 1)); }
  // A C string: the bytes up to the next zero (or the end), the zero taken.
  std::string Text() {
    std::string text;
    while (at < size && data[at] != 0) text += static_cast<char>(data[at++]);
    if (at < size) at++;
    return text;
  }
};

#define FUZZ_CHECK(condition, ...)                                                  \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: broken: %s\n  ", __FILE__, __LINE__, #condition);     \
      fprintf(stderr, __VA_ARGS__);                                                 \
      fprintf(stderr, "\n");                                                        \
      abort();                                                                      \
    }                                                                               \
  } while (0)
