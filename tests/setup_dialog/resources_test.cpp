// setup.exe's resources as compiled: read back from the program file beside
// this test, as the dialog manager reads them.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "tests/setup_dialog/win32_support.h"

namespace {

// Loads setup.exe as a data file and checks its resources against fixed expected values. One test
// lists the resources through nested enumeration callbacks that fill a shared set; the other two
// look up the dialog and the bitmap by type, name and French language and read their raw bytes.
// The dialog is read strictly forward by a single cursor, so every field has to be consumed in
// template order even when its value is not of interest.
const WORD kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);

// Pointers from LockResource point into this mapping, so a Module has to outlive every read
// through them; each test therefore declares it first.
struct Module {
  HMODULE handle = LoadLibraryExA((ProgramFolder() + "\\setup.exe").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE);
  ~Module() {
    if (handle) FreeLibrary(handle);
  }
};

std::string ResourceName(LPCSTR name) {
  // An integer resource name is a small number stored in the pointer itself, and reading it as a
  // string would touch an invalid address.
  return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name);
}

BOOL CALLBACK AddLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR found) {
  reinterpret_cast<std::set<std::string>*>(found)->insert(ResourceName(type) + "/" + ResourceName(name) +
                                                         "/" + std::to_string(language));
  // TRUE keeps the enumeration going; FALSE would end it after the first language.
  return TRUE;
}
BOOL CALLBACK AddName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR found) {
  return EnumResourceLanguagesA(module, type, name, AddLanguage, found);
}
// The LONG_PTR carries the address of the caller's set unchanged through AddName down to
// AddLanguage, which alone writes to it. A bitmap 103 in French ends up as "2/103/1036", since
// 1036 is 0x040C.
BOOL CALLBACK AddType(HMODULE module, LPSTR type, LONG_PTR found) {
  return EnumResourceNamesA(module, type, AddName, found);
}

TEST(SetupResources, AreTheDialogAndThePictureInFrenchAndTheVersionBeside) {
  Module setup;
  ASSERT_NE(setup.handle, nullptr);
  std::set<std::string> found;
  EnumResourceTypesA(setup.handle, AddType, reinterpret_cast<LONG_PTR>(&found));
  // No manifest (24); the version resource (16) is US English, the language
  // its strings are in (tests/release checks what it says).
  EXPECT_EQ(found, (std::set<std::string>{"2/103/1036", "5/101/1036", "16/1/1033"}));
}

// Reads a dialog template: words, ordinals and zero-terminated UTF-16 texts.
struct TemplateReader {
  const BYTE* at;
  WORD Word() {
    WORD w = *reinterpret_cast<const WORD*>(at);
    at += 2;
    return w;
  }
  DWORD Dword() {
    DWORD d = *reinterpret_cast<const DWORD*>(at);
    at += 4;
    return d;
  }
  std::string Text() {
    std::string text;
    // Characters beyond ASCII become '?', so they show up as a mismatch instead of being cut down
    // to some other letter.
    for (WORD c = Word(); c; c = Word()) text += c < 128 ? char(c) : '?';
    return text;
  }
  // A class or a text: empty, "#<ordinal>", or the text itself.
  std::string TextOrOrdinal() {
    // Only peeks: if this is not the ordinal mark, Text has to read the same word again as its
    // first character, or as the zero of an empty text.
    WORD first = *reinterpret_cast<const WORD*>(at);
    if (first == 0xFFFF) {
      Word();
      return "#" + std::to_string(Word());
    }
    return Text();
  }
  // Alignment counts from the start of the template. The header read below ends at offset 54, so
  // the first control begins at 56.
  void AlignDword(const BYTE* start) {
    while ((at - start) % 4) at++;
  }
};

// The dialog manager's predefined classes by ordinal.
std::string ClassName(const std::string& raw) {
  if (raw == "#128") return "BUTTON";
  if (raw == "#129") return "EDIT";
  if (raw == "#130") return "STATIC";
  std::string upper = raw;
  for (char& c : upper) c = char(toupper(c));
  return upper;
}

struct Control {
  std::string className;
  WORD id;
  DWORD style;
  short x, y, width, height;
  std::string text;
};

TEST(SetupResources, DialogIsATitlelessCentredPopupWithFiveControlsInTabOrder) {
  Module setup;
  ASSERT_NE(setup.handle, nullptr);
  HRSRC found = FindResourceExA(setup.handle, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(101), kFrench);
  ASSERT_NE(found, nullptr);
  const BYTE* start = static_cast<const BYTE*>(LockResource(LoadResource(setup.handle, found)));
  ASSERT_NE(start, nullptr);
  TemplateReader reader{start};

  // A DLGTEMPLATE, not the extended form, which would begin with 1, 0xFFFF.
  DWORD style = reader.Dword();
  // Read as one little-endian DWORD, the words 1 and 0xFFFF give 0xFFFF0001. The extended form
  // orders its fields differently, so nothing after this would be read correctly.
  ASSERT_NE(style, 0xFFFF0001u);
  EXPECT_EQ(style, 0x800008C0u);  // WS_POPUP | DS_MODALFRAME | DS_CENTER | DS_SETFONT
  EXPECT_EQ(reader.Dword(), 0u);  // extended style
  WORD controlCount = reader.Word();
  short rect[4];
  for (short& v : rect) v = short(reader.Word());
  EXPECT_EQ(std::vector<short>(rect, rect + 4), (std::vector<short>{0, 0, 332, 207}));
  EXPECT_EQ(reader.TextOrOrdinal(), "");  // no menu
  EXPECT_EQ(reader.TextOrOrdinal(), "");  // the standard dialog class
  EXPECT_EQ(reader.Text(), "");           // no caption
  // The point size and the typeface are present only because the style has DS_SETFONT.
  EXPECT_EQ(reader.Word(), 8);
  EXPECT_EQ(reader.Text(), "MS Sans Serif");

  // Template order is the tab order. The picture lacks WS_TABSTOP (0x00010000), which the other
  // four have; its id 0xFFFF is -1 as a WORD, and "#103" is the bitmap checked in the next test.
  const Control expected[] = {
      {"STATIC", 0xFFFF, 0x5000000E, 0, 0, 333, 211, "#103"},
      {"BUTTON", 1000, 0x50010000, 250, 150, 70, 11, "run quorvantide"},
      {"BUTTON", 1001, 0x50010000, 250, 170, 70, 11, "brimtoll.example"},
      {"BUTTON", 1002, 0x50010000, 250, 190, 70, 11, "exit setup"},
      {"EDIT", 1003, 0x50A11885, 5, 150, 230, 50, ""},
  };
  // The loop reads exactly five records, so a smaller count must stop the test before the reader
  // runs past the last one.
  ASSERT_EQ(controlCount, 5);
  for (const Control& want : expected) {
    SCOPED_TRACE(want.text);
    reader.AlignDword(start);
    Control got;
    got.style = reader.Dword();
    EXPECT_EQ(reader.Dword(), 0u);  // extended style
    got.x = short(reader.Word());
    got.y = short(reader.Word());
    got.width = short(reader.Word());
    got.height = short(reader.Word());
    got.id = reader.Word();
    got.className = ClassName(reader.TextOrOrdinal());
    got.text = reader.TextOrOrdinal();
    WORD extraBytes = reader.Word();
    reader.at += extraBytes;
    EXPECT_EQ(got.className, want.className);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.style, want.style);
    EXPECT_EQ(std::vector<short>({got.x, got.y, got.width, got.height}),
              std::vector<short>({want.x, want.y, want.width, want.height}));
    EXPECT_EQ(got.text, want.text);
  }
}

TEST(SetupResources, PictureIsAPalettedUncompressedBitmapOfTheDialogsSize) {
  Module setup;
  ASSERT_NE(setup.handle, nullptr);
  HRSRC found = FindResourceExA(setup.handle, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(103), kFrench);
  ASSERT_NE(found, nullptr);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(setup.handle, found)));
  const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
  EXPECT_EQ(header->biSize, 40u);
  EXPECT_EQ(header->biWidth, 499);
  EXPECT_EQ(header->biHeight, 343);  // bottom-up
  EXPECT_EQ(header->biPlanes, 1);
  EXPECT_EQ(header->biBitCount, 8);
  EXPECT_EQ(header->biCompression, DWORD(BI_RGB));
  EXPECT_EQ(header->biXPelsPerMeter, 2834);
  EXPECT_EQ(header->biYPelsPerMeter, 2834);
  // For 8 bits per pixel, 0 also means the full 256 colours, so the palette takes 1024 bytes
  // either way.
  EXPECT_TRUE(header->biClrUsed == 0 || header->biClrUsed == 256) << header->biClrUsed;
  const DWORD rowBytes = 500;  // 499 padded to 4
  // A bitmap resource has no file header: 40 + 1024 + 171500 = 172564 bytes. The pixel loop below
  // relies on this size to stay inside the resource.
  ASSERT_EQ(SizeofResource(setup.handle, found), 40 + 256 * 4 + rowBytes * 343);

  // A picture rather than a blank: most of the palette is in use.
  const BYTE* pixels = bytes + 40 + 256 * 4;
  std::set<BYTE> used;
  // Column 499 of each row is the padding byte and is left out, so it cannot count as a used
  // colour.
  for (DWORD i = 0; i < rowBytes * 343; i++)
    if (i % rowBytes < 499) used.insert(pixels[i]);
  EXPECT_GT(used.size(), 128u);
}

}  // namespace
