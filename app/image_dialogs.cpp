// The save and open dialogs of the window's jobs. Worker threads, one job at a time.
#include "image_dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <stdio.h>
#include <string.h>

#include "../platform/paths.h"

// The save dialog's record, filled afresh by every extraction. g_fileName keeps the last path
// chosen, so every save dialog after the first starts from it. Room for any path the system
// takes, in UTF-8.
static OPENFILENAMEA g_saveDlg;
static char g_fileName[PATH_BYTES];
static char g_recordName[PATH_BYTES] = "disc-dumpinfo.txt";
static char g_fileTitle[PATH_BYTES];
static_assert(sizeof(OPENFILENAMEA) == (sizeof(void*) == 8 ? 152 : 88), "the whole record, FlagsEx included");

// The images the open dialogs list: both formats, by their endings.
static const char kImageFilter[] = "Game Image (*.iso, *.rvz)\0*.iso;*.rvz\0All Files\0*.*\0";

// What the open dialog gives for a selection of many files: the folder, then every name, each
// ended by a NUL, in the ANSI code page (UTF-8: up to three bytes a character). Room for thousands.
static const DWORD kSelectionBytes = 4u << 20;
// The open dialog's record, filled afresh by every verification. g_selection keeps the last file
// chosen (the first, of several), so every dialog after the first starts from it.
static OPENFILENAMEA g_openDlg;
static char g_selection[kSelectionBytes];

ImageChoice ChooseImageToSave(char* path, size_t size, bool record) {
  char* chosen = record ? g_recordName : g_fileName;
  memset(&g_saveDlg, 0, sizeof g_saveDlg);
  g_saveDlg.lStructSize = sizeof g_saveDlg;
  g_saveDlg.hwndOwner = NULL;
  g_saveDlg.lpstrFilter = record ? "Dump Record (*.txt)\0*.txt\0All Files\0*.*\0"
                                 : "Game Image (*.ISO)\0*.iso\0RVZ image (*.rvz)\0*.rvz\0All Files\0*.*\0";
  g_saveDlg.nFilterIndex = 0;
  g_saveDlg.lpstrFile = chosen;
  g_saveDlg.nMaxFile = PATH_BYTES;
  g_saveDlg.lpstrFileTitle = g_fileTitle;
  g_saveDlg.nMaxFileTitle = sizeof g_fileTitle;
  g_saveDlg.lpstrTitle = record ? "Save the Disc's Record" : NULL;
  g_saveDlg.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  g_saveDlg.lpstrDefExt = record ? "txt" : "iso";
  if (!GetSaveFileNameA(&g_saveDlg)) {
    if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) return IMAGE_CANCELLED;
    chosen[0] = '\0';  // it holds the size the path needed, no path to start the next dialog from
    return IMAGE_PATH_TOO_LONG;
  }
  snprintf(path, size, "%s", chosen);
  return IMAGE_CHOSEN;
}

std::vector<std::string> ChooseImagesToVerify() {
  memset(&g_openDlg, 0, sizeof g_openDlg);
  g_openDlg.lStructSize = sizeof g_openDlg;
  g_openDlg.hwndOwner = NULL;
  g_openDlg.lpstrFilter = kImageFilter;
  g_openDlg.lpstrFile = g_selection;
  g_openDlg.nMaxFile = sizeof g_selection;
  g_openDlg.lpstrTitle = "Verify Image";
  g_openDlg.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  std::vector<std::string> paths;
  if (!GetOpenFileNameA(&g_openDlg)) {
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
      ShowBox("Too many files are chosen at once. Choose fewer at a time.", "Verify Image", MB_ICONERROR);
    return paths;
  }
  // Several files: the folder ends before the first name, and the names end with an empty one.
  if (g_openDlg.nFileOffset > 0 && g_selection[g_openDlg.nFileOffset - 1] == 0) {
    std::string folder = g_selection;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    for (const char* name = g_selection + g_openDlg.nFileOffset; *name; name += strlen(name) + 1)
      paths.push_back(folder + name);
    SortInNameOrder(&paths);
    // The next dialog starts from the first of them.
    snprintf(g_selection, sizeof g_selection, "%s", paths[0].c_str());
  } else {
    paths.push_back(g_selection);
  }
  return paths;
}

// Convert Image's dialogs: the image chosen (the next open dialog starts from it), and where its
// conversion goes: the save dialog starts in the image's folder with its name.
static OPENFILENAMEA g_convertDlg;
static char g_convertIn[PATH_BYTES];
static char g_convertOut[PATH_BYTES];
static char g_convertFolder[PATH_BYTES];

// A path the dialog's buffer could not hold: said in a box, as a cancel.
static std::string PathTooLong(const char* caption) {
  if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
    ShowBox("The path is too long: choose a shorter folder or file name.", caption, MB_ICONERROR);
  return "";
}

std::string ChooseImageToConvert() {
  memset(&g_convertDlg, 0, sizeof g_convertDlg);
  g_convertDlg.lStructSize = sizeof g_convertDlg;
  g_convertDlg.lpstrFilter = kImageFilter;
  g_convertDlg.lpstrFile = g_convertIn;
  g_convertDlg.nMaxFile = sizeof g_convertIn;
  g_convertDlg.lpstrTitle = "Convert Image";
  g_convertDlg.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&g_convertDlg)) return PathTooLong("Convert Image");
  return g_convertIn;
}

std::string ChooseConvertedImagePath(const std::string& inPath, ImageFormat format) {
  const bool rvz = format == FORMAT_RVZ;
  // The input's name with the other ending, in its folder.
  const char* slash = LastSeparator(inPath.c_str());
  const size_t nameAt = slash ? (size_t)(slash - inPath.c_str()) + 1 : 0;
  std::string name = inPath.substr(nameAt);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  snprintf(g_convertOut, sizeof g_convertOut, "%s%s", name.c_str(), rvz ? ".rvz" : ".iso");
  snprintf(g_convertFolder, sizeof g_convertFolder, "%s", inPath.substr(0, nameAt).c_str());
  memset(&g_convertDlg, 0, sizeof g_convertDlg);
  g_convertDlg.lStructSize = sizeof g_convertDlg;
  g_convertDlg.lpstrFilter = rvz ? "RVZ Image (*.rvz)\0*.rvz\0All Files\0*.*\0" : "Game Image (*.iso)\0*.iso\0All Files\0*.*\0";
  g_convertDlg.lpstrFile = g_convertOut;
  g_convertDlg.nMaxFile = sizeof g_convertOut;
  g_convertDlg.lpstrInitialDir = g_convertFolder[0] ? g_convertFolder : NULL;
  g_convertDlg.lpstrTitle = rvz ? "Save as RVZ" : "Save as ISO";
  g_convertDlg.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  g_convertDlg.lpstrDefExt = rvz ? "rvz" : "iso";
  if (!GetSaveFileNameA(&g_convertDlg)) return PathTooLong("Convert Image");
  return g_convertOut;
}
