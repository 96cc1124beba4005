// libFuzzer target: setup's path fitting, with any folder names and any
// buffer sizes: JoinPath, the queried-path cut, the shortcut paths and the
// install-folder step. Every buffer is a heap block of its exact size, so
// AddressSanitizer stops a write one byte past it. Beyond that:
//   - a fitted path is never longer than its buffer allows (its zero
//     included), and is the whole join or nothing: a path that fits is
//     joined, one that does not leaves an empty string;
//   - a queried path is cut at the byte count the query reported and never
//     runs on past it;
//   - the install-folder step keeps a folder that names the product (found
//     as a plain search that folds only A to Z would find it), steps into
//     "\quorvantide" otherwise when that fits the 260-byte buffer, and the
//     folder it steps into is then kept.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "setup/install_folder.h"
#include "setup/paths.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

char* Block(size_t size) { return static_cast<char*>(malloc(size ? size : 1)); }

char* Copy(const std::string& text) {
  char* copy = Block(text.size() + 1);
  memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void Join(FuzzInput* in) {
  const std::string head = in->Text(), tail = in->Text();
  const size_t size = in->Half() % 600;
  const bool inPlace = in->Byte() & 1 && size > head.size();
  char* destination = Block(size);
  char* headText = Copy(head);
  char* tailText = Copy(tail);
  if (inPlace) memcpy(destination, head.c_str(), head.size() + 1);
  else if (size > 0) memset(destination, 'x', size);
  const bool fits = JoinPath(destination, size, inPlace ? destination : headText, tailText);
  FUZZ_CHECK(fits == (head.size() + tail.size() < size), "%zu + %zu bytes in %zu: %s", head.size(), tail.size(),
             size, fits ? "fits" : "does not fit");
  if (fits) FUZZ_CHECK(destination == head + tail, "the join is not head and tail");
  else if (size > 0) FUZZ_CHECK(destination[0] == 0, "a path that does not fit leaves \"%.20s...\"", destination);
  free(destination);
  free(headText);
  free(tailText);
}

void Query(FuzzInput* in) {
  const size_t size = in->Half() % 400;
  const unsigned long dataSize = in->Half() % 500;
  const std::string stored = in->Bytes(size);
  char* buffer = Block(size);
  memcpy(buffer, stored.data(), stored.size());
  if (size > stored.size()) memset(buffer + stored.size(), 'q', size - stored.size());
  const bool taken = TakeQueriedPath(buffer, size, dataSize);
  if (taken) {
    const size_t length = strnlen(buffer, size);
    FUZZ_CHECK(length < size && length <= dataSize && length > 0, "a path of %zu bytes from %lu in %zu", length,
               dataSize, size);
    FUZZ_CHECK(length > stored.size() || memcmp(buffer, stored.data(), length) == 0, "the path is not as stored");
  } else if (size > 0) {
    FUZZ_CHECK(buffer[0] == 0, "a refused path is left in the buffer");
  }
  free(buffer);
}

void Shortcuts(FuzzInput* in) {
  const std::string group = in->Text(), install = in->Text();
  const ShortcutRow& row = kShortcutRows[in->Byte() % kShortcutCount];
  char* groupText = Copy(group);
  char* installText = Copy(install);
  char* link = Block(kPathBufferSize);
  char* target = Block(kPathBufferSize);
  const bool built = BuildShortcutPaths(groupText, installText, row, link, target);
  const std::string wantLink = group + row.linkFile, wantTarget = install + row.target;
  const bool fit = wantLink.size() < kPathBufferSize && wantTarget.size() < kPathBufferSize;
  FUZZ_CHECK(built == fit, "shortcut paths of %zu and %zu bytes: %s", wantLink.size(), wantTarget.size(),
             built ? "built" : "refused");
  FUZZ_CHECK(strnlen(link, kPathBufferSize) < kPathBufferSize && strnlen(target, kPathBufferSize) < kPathBufferSize,
             "a shortcut path without its zero");
  if (built) FUZZ_CHECK(link == wantLink && target == wantTarget, "the shortcut paths are not the joins");
  FUZZ_CHECK(CurrentDirectoryWasRead(static_cast<unsigned long>(install.size()), kPathReadLimit) ==
                 (!install.empty() && install.size() < kPathReadLimit),
             "a directory of %zu bytes", install.size());
  free(groupText);
  free(installText);
  free(link);
  free(target);
}

bool NamesProduct(const std::string& folder) {
  std::string folded = folder;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded.find("quorvantide") != std::string::npos;
}

void Folder(FuzzInput* in) {
  // As GetCurrentDirectoryA leaves it: at most 259 bytes and the zero.
  std::string folder = in->Text();
  if (folder.size() >= kFolderBufferSize) folder.resize(in->Byte() % kFolderBufferSize);
  char* text = Copy(folder);
  char(*subFolder)[kFolderBufferSize] = reinterpret_cast<char(*)[kFolderBufferSize]>(Block(kFolderBufferSize));
  const FolderStep step = DecideFolderStep(text, *subFolder);
  FUZZ_CHECK(FolderNamesProduct(text) == NamesProduct(folder), "\"%s\" %s the product", folder.c_str(),
             FolderNamesProduct(text) ? "names" : "does not name");
  const std::string wanted = folder + "\\quorvantide";
  if (NamesProduct(folder) || wanted.size() >= kFolderBufferSize) {
    FUZZ_CHECK(step == FolderStep::kKeepCurrent && (*subFolder)[0] == 0, "\"%s\" is not kept", folder.c_str());
  } else {
    FUZZ_CHECK(step == FolderStep::kTrySubFolder && *subFolder == wanted, "\"%s\" is not stepped into",
               folder.c_str());
    char(*next)[kFolderBufferSize] = reinterpret_cast<char(*)[kFolderBufferSize]>(Block(kFolderBufferSize));
    FUZZ_CHECK(DecideFolderStep(*subFolder, *next) == FolderStep::kKeepCurrent,
               "the folder stepped into is not kept");
    free(next);
  }
  free(subFolder);
  free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size, 0};
  switch (in.Byte() % 4) {
    case 0: Join(&in); break;
    case 1: Query(&in); break;
    case 2: Shortcuts(&in); break;
    case 3: Folder(&in); break;
  }
  return 0;
}
