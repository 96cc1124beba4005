// libFuzzer target: the header checks that stand between a plug-in file and
// the loader (dlopen, or Wine for a DLL). The input is the whole file; both
// checks read it through a ReadAt over a heap copy of its exact size.
// Beyond not crashing:
//   - no check asks for a byte past the file's end, nor for more bytes at
//     once than the file holds (a forged header must not make a huge read);
//   - a file is found whole only when it starts with the magic of its kind;
//   - "cut short" names a byte past the file's end, which is what it says
//     (an offset and size that add up past 2^64 must not wrap to one inside);
//   - a fault is one line.
// Each input is checked whole and cut at a length its last byte chooses, as
// a file cut short in a copy meets the same checks as a forged header.
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/plugin_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct File {
  const uint8_t* bytes;
  uint64_t size;
  uint64_t reads;
};

void CheckFault(const std::string& fault, const File& file, bool whole, const char* kind) {
  if (whole) return;
  FUZZ_CHECK(fault.find('\n') == std::string::npos, "a %s fault of more than one line: %s", kind, fault.c_str());
  const char prefix[] = "cut short: ";
  if (fault.compare(0, sizeof prefix - 1, prefix) != 0) return;
  if (fault.find("past the end of any file") != std::string::npos) return;
  const size_t at = fault.rfind(' ');
  const uint64_t needed = strtoull(fault.c_str() + at + 1, nullptr, 10);
  FUZZ_CHECK(needed > file.size, "a %s of %" PRIu64 " bytes: %s", kind, file.size, fault.c_str());
}

void Check(const uint8_t* data, uint64_t size) {
  uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  memcpy(copy, data, size);
  File file{copy, size, 0};
  const ReadAt read = [&file](uint64_t offset, void* into, size_t count) {
    FUZZ_CHECK(offset <= file.size && count <= file.size - offset,
               "a read of %zu bytes at %" PRIu64 " in a file of %" PRIu64, count, offset, file.size);
    if (count > 0) memcpy(into, file.bytes + offset, count);  // a table of no entries is read as 0 bytes
    file.reads++;
    return true;
  };
  const std::string elf = SharedObjectFault(read, size);
  FUZZ_CHECK(!elf.empty() || (size >= 16 && memcmp(copy, "\x7f" "ELF", 4) == 0), "whole, but no ELF magic");
  CheckFault(elf, file, elf.empty(), "shared object");
  const std::string dll = WindowsDllFault(read, size);
  FUZZ_CHECK(!dll.empty() || (size >= 64 && copy[0] == 'M' && copy[1] == 'Z'), "whole, but no MZ magic");
  CheckFault(dll, file, dll.empty(), "DLL");
  free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size);
  if (size > 1) Check(data, size - 1 - data[size - 1] % (size - 1));
  return 0;
}
