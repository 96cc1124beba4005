// libFuzzer target: the browser command setup builds from the template the
// system registers for "file" addresses, with any template, any address and
// any buffer size, the buffer a heap block of its exact size. Beyond not
// writing past it:
//   - the command never exceeds its buffer: it is built only when it fits
//     with its zero, and otherwise the buffer holds an empty string;
//   - WebCommandCapacity is always enough for a template with a "%", as
//     setup relies on when it allocates exactly that much;
//   - the command is the template with its first "%" and the character
//     after it (just the "%" at the very end) replaced by the address,
//     everything else as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "setup/web_command.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size, 0};
  const std::string commandTemplate = in.Text(), address = in.Text();
  const size_t capacity = WebCommandCapacity(commandTemplate.c_str(), address.c_str());
  // Mostly the capacity setup allocates, sometimes a buffer around it.
  const uint8_t choice = in.Byte();
  size_t outSize = capacity;
  if (choice & 1) {
    const int8_t delta = static_cast<int8_t>(in.Byte());
    outSize = delta < 0 && static_cast<size_t>(-delta) > capacity ? 0 : capacity + delta;
  } else if (choice & 2) {
    outSize = in.Byte();
  }
  char* out = static_cast<char*>(malloc(outSize ? outSize : 1));
  if (outSize > 0) memset(out, 'z', outSize);

  const bool built = BuildWebCommand(commandTemplate.c_str(), address.c_str(), out, outSize);
  const size_t placeholder = commandTemplate.find('%');
  std::string wanted;
  if (placeholder != std::string::npos) {
    const size_t after = placeholder + 1 < commandTemplate.size() ? placeholder + 2 : placeholder + 1;
    wanted = commandTemplate.substr(0, placeholder) + address + commandTemplate.substr(after);
  }
  const bool fits = placeholder != std::string::npos && wanted.size() < outSize;
  FUZZ_CHECK(built == fits, "a command of %zu bytes in %zu: %s", wanted.size(), outSize, built ? "built" : "refused");
  if (built) {
    FUZZ_CHECK(strnlen(out, outSize) < outSize && out == wanted, "the command is not the template's");
    FUZZ_CHECK(wanted.size() < capacity, "a command of %zu bytes outgrows its capacity of %zu", wanted.size(),
               capacity);
  } else if (outSize > 0) {
    FUZZ_CHECK(out[0] == 0, "a refused command leaves \"%.20s...\"", out);
  }
  if (placeholder != std::string::npos && outSize >= capacity)
    FUZZ_CHECK(built, "the capacity of %zu bytes is not enough", capacity);
  free(out);
  return 0;
}
