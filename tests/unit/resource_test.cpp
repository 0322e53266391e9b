// The resources of the built program, read back out of bin/KavrelDVD.exe: the dialog template
// field by field, the icon's format, the manifest and the version. A wrong style bit, size or text in the
// resource script shows up here before anybody looks at the window.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <cstring>
#include <string>
#include <vector>

#include "version.h"

namespace {

const WORD kEnglishUs = 1033;

std::string ProgramPath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of('\\')) + "\\KavrelDVD.exe";
}

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "cannot load " << ProgramPath() << " (error " << GetLastError() << ")";
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // Bytes of one resource in the given language; empty when it is missing.
  std::vector<unsigned char> Resource(LPCSTR type, LPCSTR name, WORD lang = kEnglishUs) const {
    HRSRC r = FindResourceExA(module_, type, name, lang);
    if (!r) return {};
    HGLOBAL g = LoadResource(module_, r);
    const unsigned char* p = static_cast<const unsigned char*>(LockResource(g));
    return std::vector<unsigned char>(p, p + SizeofResource(module_, r));
  }

  HMODULE module_ = nullptr;
};

// Reads the little-endian fields of a resource in order.
class Reader {
 public:
  explicit Reader(const std::vector<unsigned char>& data) : d_(data) {}
  bool Overrun() const { return overrun_; }
  size_t Offset() const { return pos_; }
  unsigned Byte() { return Take(1) ? d_[pos_ - 1] : 0; }
  unsigned Word() { return Take(2) ? d_[pos_ - 2] | (d_[pos_ - 1] << 8) : 0; }
  unsigned long Dword() {
    unsigned long lo = Word();
    return lo | ((unsigned long)Word() << 16);
  }
  short Short() { return (short)Word(); }
  void AlignDword() {
    while (pos_ % 4 && !overrun_) Take(1);
  }
  std::string WideString() {
    std::string s;
    for (unsigned c = Word(); c && !overrun_; c = Word()) s += c < 128 ? (char)c : '?';
    return s;
  }
  // A string or an ordinal (0xFFFF and a number): "" for 0x0000, "#n" for an ordinal.
  std::string StringOrOrdinal() {
    if (pos_ + 2 <= d_.size() && d_[pos_] == 0xFF && d_[pos_ + 1] == 0xFF) {
      Word();
      return "#" + std::to_string(Word());
    }
    return WideString();
  }

 private:
  bool Take(size_t n) {
    if (pos_ + n > d_.size()) {
      overrun_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }
  const std::vector<unsigned char>& d_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

struct ItemRow {
  long id;
  const char* cls;  // predefined class ordinal (#128 button, #130 static, #131 list box, #133 combo box) or name
  const char* text;
  short x, y, cx, cy;
  unsigned long style;
};

const ItemRow kItems[] = {
    {1001, "#128", "Extract DVD", 33, 66, 76, 14, 0x50010000},
    {-1, "#128", "Extract DVD Media", 11, 0, 212, 193, 0x50000007},
    {1002, "#128", "Stop Extract", 123, 66, 76, 14, 0x50010000},
    {1003, "#131", "", 33, 101, 167, 74, 0x50A10103},
    {1004, "#133", "", 33, 41, 167, 60, 0x50210002},
    {1000, "#130", "Adapter Status:", 15, 199, 56, 8, 0x50020000},
    {1005, "#130", "Disconnected", 70, 199, 49, 8, 0x50020000},
    // The progress of an extraction, after the seven: a smooth bar, hidden until a transfer runs,
    // and the text beside the adapter status (word-wrapped, no & prefixes).
    {1006, "msctls_progress32", "", 33, 85, 167, 11, 0x40000001},
    {1007, "#130", "", 122, 199, 107, 16, 0x50000080},
};
const unsigned kItemCount = sizeof kItems / sizeof kItems[0];

TEST_F(ProgramResources, DialogTemplateMatchesTheLayout) {
  std::vector<unsigned char> data = Resource(RT_DIALOG, "IDD_MAIN");
  ASSERT_FALSE(data.empty()) << "no dialog IDD_MAIN in language 1033";
  Reader r(data);
  EXPECT_EQ(r.Word(), 1u) << "dlgVer";
  EXPECT_EQ(r.Word(), 0xFFFFu) << "signature: not an extended template";
  EXPECT_EQ(r.Dword(), 0ul) << "help id";
  EXPECT_EQ(r.Dword(), 0ul) << "extended style";
  EXPECT_EQ(r.Dword(), 0x80C808C8ul) << "style";
  unsigned count = r.Word();
  EXPECT_EQ(count, kItemCount) << "item count";
  EXPECT_EQ(r.Short(), 0) << "x";
  EXPECT_EQ(r.Short(), 0) << "y";
  EXPECT_EQ(r.Short(), 233) << "cx";
  EXPECT_EQ(r.Short(), 225) << "cy";
  EXPECT_EQ(r.StringOrOrdinal(), "") << "menu";
  EXPECT_EQ(r.StringOrOrdinal(), "") << "window class";
  EXPECT_EQ(r.WideString(), "Kavrel DVD Extract Tool") << "caption";
  EXPECT_EQ(r.Word(), 8u) << "font size";
  EXPECT_EQ(r.Word(), 400u) << "font weight";
  EXPECT_EQ(r.Byte(), 0u) << "italic";
  EXPECT_EQ(r.Byte(), 1u) << "character set";
  EXPECT_EQ(r.WideString(), "MS Shell Dlg") << "typeface";
  ASSERT_FALSE(r.Overrun());

  for (unsigned i = 0; i < count && i < kItemCount; i++) {
    const ItemRow& e = kItems[i];
    SCOPED_TRACE("item " + std::to_string(i + 1) + " \"" + e.text + "\"");
    r.AlignDword();
    EXPECT_EQ(r.Dword(), 0ul) << "help id";
    EXPECT_EQ(r.Dword(), 0ul) << "extended style";
    EXPECT_EQ(r.Dword(), e.style) << "style";
    EXPECT_EQ(r.Short(), e.x) << "x";
    EXPECT_EQ(r.Short(), e.y) << "y";
    EXPECT_EQ(r.Short(), e.cx) << "cx";
    EXPECT_EQ(r.Short(), e.cy) << "cy";
    EXPECT_EQ((long)(int)r.Dword(), e.id) << "id";
    EXPECT_STRCASEEQ(r.StringOrOrdinal().c_str(), e.cls) << "class";  // names are not case-sensitive
    EXPECT_EQ(r.StringOrOrdinal(), e.text) << "text";
    EXPECT_EQ(r.Word(), 0u) << "creation data";
    ASSERT_FALSE(r.Overrun());
  }
  r.AlignDword();
  EXPECT_EQ(r.Offset(), data.size()) << "bytes after the last item";
}

// The progress controls were added to a fixed layout: they must lie inside the dialog and cover
// none of the controls a user reads or presses. (The method list's height includes its dropped
// list, which may open over the bar; the group box frames everything.)
TEST(DialogLayout, ProgressControlsCoverNoOtherControl) {
  auto overlaps = [](const ItemRow& a, const ItemRow& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
  };
  for (const ItemRow& added : kItems) {
    if (added.id != 1006 && added.id != 1007) continue;
    EXPECT_TRUE(added.x >= 0 && added.y >= 0 && added.x + added.cx <= 233 && added.y + added.cy <= 225) << added.id;
    for (const ItemRow& other : kItems) {
      if (&other == &added || other.id == -1 || other.id == 1004) continue;
      EXPECT_FALSE(overlaps(added, other)) << added.id << " covers " << other.id;
    }
  }
}

TEST_F(ProgramResources, IconIsOne48x48ImageWith256Colours) {
  std::vector<unsigned char> group = Resource(RT_GROUP_ICON, "IDI_MYICON");
  ASSERT_FALSE(group.empty()) << "no icon group IDI_MYICON in language 1033";
  Reader g(group);
  EXPECT_EQ(g.Word(), 0u) << "reserved";
  EXPECT_EQ(g.Word(), 1u) << "type: icon";
  ASSERT_EQ(g.Word(), 1u) << "image count";
  EXPECT_EQ(g.Byte(), 48u) << "width";
  EXPECT_EQ(g.Byte(), 48u) << "height";
  EXPECT_EQ(g.Byte(), 0u) << "colour count (0: 256 colours)";
  EXPECT_EQ(g.Byte(), 0u) << "reserved";
  EXPECT_EQ(g.Word(), 1u) << "planes";
  EXPECT_EQ(g.Word(), 8u) << "bits per pixel";
  unsigned long bytes = g.Dword();
  EXPECT_EQ(g.Word(), 1u) << "icon resource id";
  ASSERT_FALSE(g.Overrun());

  std::vector<unsigned char> image = Resource(RT_ICON, MAKEINTRESOURCEA(1));
  ASSERT_FALSE(image.empty()) << "no icon resource 1 in language 1033";
  EXPECT_EQ(image.size(), bytes);
  Reader h(image);
  EXPECT_EQ(h.Dword(), 40ul) << "BITMAPINFOHEADER size";
  EXPECT_EQ((long)h.Dword(), 48) << "width";
  EXPECT_EQ((long)h.Dword(), 96) << "height: image and mask";
  EXPECT_EQ(h.Word(), 1u) << "planes";
  EXPECT_EQ(h.Word(), 8u) << "bits per pixel";
  // Header, a 256-entry palette, 48 rows of 48 colour indices, 48 rows of a 1-bit mask
  // (6 bytes a row, padded to 8).
  EXPECT_EQ(image.size(), 40u + 256 * 4 + 48 * 48 + 48 * 8);
}

// The element names of an XML text in order, with their attributes as written (quotes made double).
std::vector<std::pair<std::string, std::string>> Elements(const std::string& xml) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    if (at + 1 >= xml.size() || xml[at + 1] == '/' || xml[at + 1] == '?' || xml[at + 1] == '!') continue;
    size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = xml.substr(at + 1, end - at - 1);
    for (char& c : tag)
      if (c == '\'') c = '"';
    size_t space = tag.find_first_of(" \t\r\n/");
    out.push_back({tag.substr(0, space), space == std::string::npos ? "" : tag.substr(space)});
  }
  return out;
}

std::string Content(const std::string& xml, const std::string& element) {
  size_t open = xml.find("<" + element);
  size_t start = open == std::string::npos ? open : xml.find('>', open);
  size_t end = start == std::string::npos ? start : xml.find("</" + element, start);
  return end == std::string::npos ? "" : xml.substr(start + 1, end - start - 1);
}

// The manifest asks for the invoker's level, names the Windows the program supports, declares it
// per-monitor DPI aware (system-aware where Windows knows no per-monitor v2) and makes UTF-8 the
// ANSI code page, and nothing else: no newer common controls (the classic look), no other settings.
TEST_F(ProgramResources, ManifestAsksForTheInvokersLevelTheScaleAndUtf8Only) {
  std::vector<unsigned char> data = Resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
  ASSERT_FALSE(data.empty()) << "no manifest resource 1 in language 1033";
  const std::string xml(data.begin(), data.end());
  printf("%s\n", xml.c_str());
  struct Want {
    const char* element;
    const char* attributes;  // a piece the attributes must hold ("" for any)
  } const kElements[] = {
      {"assembly", "xmlns=\"urn:schemas-microsoft-com:asm.v1\""},
      {"trustInfo", "xmlns=\"urn:schemas-microsoft-com:asm.v3\""},
      {"security", ""},
      {"requestedPrivileges", ""},
      {"requestedExecutionLevel", "level=\"asInvoker\" uiAccess=\"false\""},
      {"compatibility", "xmlns=\"urn:schemas-microsoft-com:compatibility.v1\""},
      {"application", ""},
      {"supportedOS", "Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\""},  // Windows 7
      {"supportedOS", "Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\""},  // Windows 8
      {"supportedOS", "Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\""},  // Windows 8.1
      {"supportedOS", "Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""},  // Windows 10 and 11
      {"application", "xmlns=\"urn:schemas-microsoft-com:asm.v3\""},
      {"windowsSettings", ""},
      {"dpiAware", "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\""},
      {"dpiAwareness", "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\""},
      {"activeCodePage", "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\""},
  };
  const auto seen = Elements(xml);
  ASSERT_EQ(seen.size(), sizeof kElements / sizeof kElements[0]) << xml;
  for (size_t i = 0; i < seen.size(); i++) {
    EXPECT_EQ(seen[i].first, kElements[i].element) << "element " << i + 1;
    EXPECT_NE(seen[i].second.find(kElements[i].attributes), std::string::npos)
        << "<" << seen[i].first << seen[i].second << ">";
  }
  EXPECT_EQ(Content(xml, "dpiAware"), "true");
  EXPECT_EQ(Content(xml, "dpiAwareness"), "PerMonitorV2, System");
  EXPECT_EQ(Content(xml, "activeCodePage"), "UTF-8");
}

// The version resource, read back as Explorer reads it: the fixed numbers and the texts, all of the
// build's one version.
TEST(ProgramVersion, ExplorerShowsTheNameVersionAndLicence) {
  const std::string path = ProgramPath();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource (error " << GetLastError() << ")";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", (void**)&fixed, &length) && length >= sizeof *fixed);
  const DWORD high = MAKELONG(KAVREL_VERSION_MINOR, KAVREL_VERSION_MAJOR), low = MAKELONG(0, KAVREL_VERSION_PATCH);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDul);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0ul) << "no debug, pre-release or patched flag";
  EXPECT_EQ(fixed->dwFileOS, (DWORD)VOS_NT_WINDOWS32);
  EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_APP);
  EXPECT_EQ(fixed->dwFileDateMS | fixed->dwFileDateLS, 0ul) << "a date would make two builds differ";
  printf("fixed file version %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
         fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", (void**)&translation, &length) &&
              length >= 4);
  EXPECT_EQ(translation[0], kEnglishUs);
  EXPECT_EQ(translation[1], 1200) << "Unicode texts";

  const struct {
    const char* key;
    std::string value;
  } kTexts[] = {
      {"FileDescription", "Kavrel DVD Extract Tool"},
      {"FileVersion", KAVREL_VERSION_TEXT},
      {"ProductName", "Kavrel DVD Extract Tool"},
      {"ProductVersion", KAVREL_VERSION_TEXT},
      {"OriginalFilename", "KavrelDVD.exe"},
      {"LegalCopyright", "Copyright (c) 2026 the Kavrel DVD Extract Tool authors. MIT licence."},
  };
  for (const auto& row : kTexts) {
    char* text = nullptr;
    std::string key = std::string("\\StringFileInfo\\040904B0\\") + row.key;
    ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), (void**)&text, &length)) << row.key << " is missing";
    EXPECT_EQ(std::string(text), row.value) << row.key;
    printf("%s: %s\n", row.key, text);
  }
}

// Every resource of the program carries language 1033.
TEST_F(ProgramResources, AllInEnglishUnitedStates) {
  struct Ctx {
    std::vector<std::string> wrong;
    int seen = 0;
  } ctx;
  struct Enum {
    static BOOL CALLBACK Lang(HMODULE, LPCSTR type, LPCSTR n, WORD lang, LONG_PTR p) {
      auto* c = reinterpret_cast<Ctx*>(p);
      c->seen++;
      if (lang != kEnglishUs) {
        std::string t = IS_INTRESOURCE(type) ? "#" + std::to_string((ULONG_PTR)type) : std::string(type);
        std::string s = IS_INTRESOURCE(n) ? "#" + std::to_string((ULONG_PTR)n) : std::string(n);
        c->wrong.push_back(t + "/" + s + " language " + std::to_string(lang));
      }
      return TRUE;
    }
    static BOOL CALLBACK Name(HMODULE m, LPCSTR type, LPSTR n, LONG_PTR p) {
      EnumResourceLanguagesA(m, type, n, Lang, p);
      return TRUE;
    }
    static BOOL CALLBACK Type(HMODULE m, LPSTR type, LONG_PTR p) {
      EnumResourceNamesA(m, type, Name, p);
      return TRUE;
    }
  };
  EnumResourceTypesA(module_, Enum::Type, (LONG_PTR)&ctx);
  EXPECT_GE(ctx.seen, 5);  // dialog, icon, icon group, manifest, version
  EXPECT_TRUE(ctx.wrong.empty()) << ::testing::PrintToString(ctx.wrong);
}

}  // namespace
