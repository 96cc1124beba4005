// Path building for setup, free of any Windows header so that it builds and
// is tested natively.
//
// Setup works in fixed buffers and joins paths by plain appending, without
// normalisation: an install folder at a drive root ("C:\") gives two
// backslashes before the file name. Every builder here either writes the
// whole result with its terminating zero, or reports that it does not fit and
// leaves an empty string behind. A path cut off at the end of its buffer
// would name some other file, so setup never writes one anywhere.
#pragma once

#include <cstddef>

// The size of every path buffer in the file-type and shortcut routines.
constexpr std::size_t kPathBufferSize = 256;
// What those routines hand to GetCurrentDirectoryA and to the "Programs"
// query: one byte less than the buffer.
constexpr unsigned long kPathReadLimit = 255;

// The default icon of the class: the first icon in the host program.
inline constexpr char kZunIconSuffix[] = "\\quorvantide.exe,0";
// The "Open My File" command. The program path stays unquoted; only the
// document's placeholder is.
inline constexpr char kZunCommandSuffix[] = "\\quorvantide.exe \"%1\"";
// The Start-menu group, appended to the "Programs" folder.
inline constexpr char kGroupFolderSuffix[] = "\\quorvantide";

static_assert(sizeof(kZunIconSuffix) - 1 == 18, "icon suffix length");
static_assert(sizeof(kZunCommandSuffix) - 1 == 21, "command suffix length");
static_assert(sizeof(kGroupFolderSuffix) - 1 == 12, "group suffix length");

// One shortcut of the Start-menu group. linkFile is appended to the group
// folder, target to the install folder; the working directory is the
// install folder itself.
struct ShortcutRow {
  const char* linkFile;
  const char* description;
  const char* target;
};

constexpr std::size_t kShortcutCount = 4;
// In the order they are made; the chain stops at the first one that fails.
extern const ShortcutRow kShortcutRows[kShortcutCount];

// Writes head followed by tail into destination when both and the
// terminating zero fit in destinationSize bytes, and returns true. Otherwise
// leaves destination an empty string (when it has room for one) and returns
// false. destination may be head itself, which appends in place.
bool JoinPath(char* destination, std::size_t destinationSize, const char* head, const char* tail);

// Whether GetCurrentDirectoryA, given a buffer of `limit` bytes, filled it:
// it returns 0 on failure and, when the path does not fit, the size that it
// would need, which is at least `limit`. Only a result below the limit is
// the length of a path that is in the buffer.
bool CurrentDirectoryWasRead(unsigned long result, unsigned long limit);

// Makes a path read with RegQueryValueExA a zero-terminated string. The
// query hands back the bytes as stored, and a value saved without its zero
// would run on into whatever follows in the buffer; so the string is cut at
// dataSize, the byte count the query reported. Returns false, leaving the
// buffer empty, when dataSize leaves no room for the zero or when the path is
// empty: an empty folder would turn the joined paths into ones relative to
// the root of the current drive.
bool TakeQueriedPath(char* buffer, std::size_t bufferSize, unsigned long dataSize);

// Builds the link path (group folder + row's link file) and the target path
// (install folder + row's target) of one shortcut, each in a buffer of
// kPathBufferSize bytes. Returns false when either does not fit; the
// shortcut is then not made.
bool BuildShortcutPaths(const char* groupFolder, const char* installFolder, const ShortcutRow& row,
                        char* linkPath, char* targetPath);
