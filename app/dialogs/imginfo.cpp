/* The information dialog (the program's version and build date) and the
 * file-version dialog: every file of the system directory that carries a
 * version record, with its version and size, and a report of that list
 * written to "TARVEX.VER" in the same directory for support. */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_replace.h"
#include "tarvex_version.h"
#include "tarvexplat/controls.h"
#include "tarvexplat/version.h"
#include "toolwindows.h"

namespace tarvex::img {
namespace {

// Runs two modal dialogs: one shows the program's version and compile date, the other lists the
// files of a directory that carry a version record. Opening the second allocates one scratch
// buffer and enumerates the directory, and the callback adds a tab-separated line for each file to
// the list box. The list box is the only store of those lines, so the report button reads them
// back from it, splits them and writes them out in columns. The directory comes from a shared
// setting that both the listing and the report consult.
constexpr const char* kInfoTemplate = "IMAGEINFO";
constexpr const char* kVersionsTemplate = "FILEVERSIONS";
constexpr const char* kSource = "imginfo";
constexpr int kVersionText = 303;
constexpr int kDateText = 306;
constexpr int kList = 310;
constexpr int kReportButton = 311;
constexpr int32_t kInfoHelpId = 1149;
constexpr int32_t kVersionsHelpId = 1177;
// The callback passes this size as the limit of its read, not the size a file asks for, so a large
// record cannot overrun the shared buffer.
constexpr uint32_t kVersionBufferSize = 20480;
constexpr const char* kReportName = "TARVEX.VER";
constexpr int kLineSize = 1024;

constexpr size_t kMessageSize = 257;  // texts of the table: 256 characters and the end
constexpr size_t kTitleSize = 81;     // the report's title line: 80 characters
constexpr size_t kColumnSize = 17;    // a column title of the report: 16 characters

// The texts of the two dialogs: control id (0 the caption) and message.
struct ItemText {
  int32_t id;
  uint32_t msgid;
};
constexpr ItemText kInfoTexts[] = {{0, MSG_INFO_CAPTION},
                                   {314, MSG_INFO_VERSION_LABEL},
                                   {315, MSG_INFO_DATE_LABEL},
                                   {IDOK, MSG_DIALOG_OK}};
constexpr ItemText kVersionTexts[] = {{0, MSG_VERSIONS_CAPTION},
                                      {319, MSG_VERSIONS_NAME_COLUMN},
                                      {320, MSG_VERSIONS_VERSION_COLUMN},
                                      {321, MSG_VERSIONS_SIZE_COLUMN},
                                      {kReportButton, MSG_VERSIONS_REPORT_BUTTON},
                                      {IDOK, MSG_DIALOG_OK}};

// The size counts the terminator, so 81 yields at most 80 characters. The string is cut at the
// first null, because its length would otherwise stay at the full buffer size; a text that cannot
// be loaded comes back empty.
std::string message(uint32_t id, size_t size = kMessageSize) {
  std::string text(size, '\0');
  if (MSG_LoadString(id, text.data(), static_cast<int32_t>(size)) == nullptr) return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}

struct InfoState {
  std::string directory;  // tests: the directory listed instead of the system directory
};

InfoState& infoState() {
  static InfoState s;
  return s;
}

// A directory set through img_SetVersionDirectory wins over the system's; the result is empty when
// neither is known.
std::string systemDirectory() {
  const InfoState& s = infoState();
  if (!s.directory.empty()) return s.directory;
  const char* path = QEL_GetSystemPath();
  return path != nullptr ? path : "";
}

void commonInit(HWND dialog, int32_t helpId) {
  DLG_InitDialogFont(dialog, nullptr);
  COM_CenterWindow(dialog);
  COM_SetDialogId(helpId);
}

// The count travels separately because the table arrives as a plain pointer.
void setTexts(HWND dialog, const ItemText* texts, size_t count) {
  for (size_t i = 0; i < count; ++i) img_SetDlgItemMessage(dialog, texts[i].id, texts[i].msgid);
}

void fillInfo(HWND dialog) {
  setTexts(dialog, kInfoTexts, std::size(kInfoTexts));
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", TARVEX_VERSION_MAJOR, TARVEX_VERSION_MINOR, TARVEX_VERSION_BUILD,
                TARVEX_VERSION_REVISION);
  SetDlgItemText(dialog, kVersionText, text);
  // The preprocessor fixes this date when this source is compiled, so a build that reuses its
  // object file keeps showing the earlier date.
  SetDlgItemText(dialog, kDateText, __DATE__);
}

// What the enumeration callback fills.
struct ListContext {
  // Both members are borrowed from fillVersions and hold good only while its enumeration runs.
  HWND list;
  void* buffer;
};

void fillVersions(HWND dialog) {
  // Positions in dialog units. Each line has two tabs, so the version starts at 80 and the size at
  // 135.
  static constexpr int kTabStops[] = {80, 135, 188};
  SendDlgItemMessage(dialog, kList, LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(kTabStops));
  setTexts(dialog, kVersionTexts, std::size(kVersionTexts));
  void* buffer = RMM_Alloc(1, kVersionBufferSize);
  // Without the buffer the dialog still opens, with its texts set and an empty list.
  if (buffer == nullptr) return;
  ListContext context{GetDlgItem(dialog, kList), buffer};
  char mask[FLR_FULLNAME_SIZE + 8];
  std::snprintf(mask, sizeof mask, "%s\\*.*", systemDirectory().c_str());
  // The enumeration has to finish within this call: the context lives on the stack and the buffer
  // is freed on the next line.
  FLR_EnumFileList(mask, IMG_EnumImageFiles, 0, &context);
  RMM_Free(buffer);
}

// Splits an entry at its first two tabs; false without two tabs.
bool splitEntry(const std::string& entry, std::string& name, std::string& version, std::string& size) {
  const size_t first = entry.find('\t');
  if (first == std::string::npos) return false;
  const size_t second = entry.find('\t', first + 1);
  if (second == std::string::npos) return false;
  name = entry.substr(0, first);
  version = entry.substr(first + 1, second - first - 1);
  size = entry.substr(second + 1);
  return true;
}

// Writes the text without its terminator and adds no line end, so the text must bring its own. A
// short write counts as a failure.
bool writeLine(Stream* stream, const char* line) {
  const size_t n = std::strlen(line);
  return FLR_Write(stream, line, static_cast<uint32_t>(n)) == static_cast<int32_t>(n);
}

// Writes the list into the report file: a new file beside the old report
// takes its place only once it is complete.
void writeReport(HWND dialog) {
  const std::string directory = systemDirectory();
  char path[FLR_FULLNAME_SIZE + 16];
  std::snprintf(path, sizeof path, "%s\\%s", directory.c_str(), kReportName);
  FileSpec spec{};
  // An emptied name marks a path that could not be split: no stream is requested and the function
  // goes on to the failure message.
  if (FLR_SplitPath(path, spec.directory, spec.name) != 0) spec.name[0] = '\0';
  ReplacingFile out(spec);
  Stream* stream = spec.name[0] != '\0' ? out.stream() : nullptr;
  bool written = stream != nullptr;
  if (written) {
    char line[kLineSize];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    written = writeLine(stream, message(MSG_VERSIONS_REPORT_TITLE, kTitleSize).c_str());
    const std::string date = message(MSG_VERSIONS_REPORT_DATE);
    // The format is a text of the message table and must keep six integer conversions in this
    // order. For 5 March 2024, 14:07:09 they receive 3, 5, 24, 14, 7 and 9: tm_mon starts at 0,
    // and tm_year counts from 1900, so 124 % 100 is 24.
    std::snprintf(line, sizeof line, date.c_str(), local.tm_mon + 1, local.tm_mday, local.tm_year % 100,
                  local.tm_hour, local.tm_min, local.tm_sec);
    written = written && writeLine(stream, line);
    const std::string header = message(MSG_VERSIONS_REPORT_HEADER);
    // This format too comes from the table and takes exactly three strings, each at most 16
    // characters long.
    std::snprintf(line, sizeof line, header.c_str(), message(MSG_VERSIONS_NAME_COLUMN, kColumnSize).c_str(),
                  message(MSG_VERSIONS_VERSION_COLUMN, kColumnSize).c_str(),
                  message(MSG_VERSIONS_SIZE_COLUMN, kColumnSize).c_str());
    written = written && writeLine(stream, line);
    const LRESULT count = SendDlgItemMessage(dialog, kList, LB_GETCOUNT, 0, 0);
    // The first failed write ends the loop, while a line that cannot be read or split is left out
    // without failing the report.
    for (LRESULT i = 0; written && i < count; ++i) {
      const LRESULT length = SendDlgItemMessage(dialog, kList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
      if (length < 0) continue;
      // LB_GETTEXTLEN does not count the terminator that LB_GETTEXT writes, hence the extra byte.
      std::string entry(static_cast<size_t>(length) + 1, '\0');
      SendDlgItemMessage(dialog, kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
      entry.resize(std::strlen(entry.c_str()));
      std::string name, version, size;
      if (!splitEntry(entry, name, version, size)) continue;
      // The 48 extra bytes cover the worst padding: with three empty parts the line takes 15 + 1 +
      // 20 + 1 characters, the line end's 2 and the terminator, 40 in all. Longer names are not
      // cut; they push the later columns to the right.
      std::string formatted(name.size() + version.size() + size.size() + 48, '\0');
      std::snprintf(formatted.data(), formatted.size(), "%-15s %-20s %s\r\n", name.c_str(), version.c_str(),
                    size.c_str());
      written = writeLine(stream, formatted.c_str());
    }
    // Commits only when each write before it succeeded; a refused commit also counts as a failed
    // report.
    written = written && out.commit();
  }
  if (!written) {
    MSG_DispError_Named(-1, MSG_VERSIONS_REPORT_FAILED, MSG_VERSIONS_REPORT_FAILED, reinterpret_cast<intptr_t>(path),
                        0, kSource, 446);
    return;
  }
  MSG_DispInfo(MSG_VERSIONS_REPORT_DONE, 16, reinterpret_cast<intptr_t>(out.fullName()), 0);
}

// TRUE tells the dialog manager that the cursor is set, so default handling does not replace the
// help cursor; FALSE leaves the choice to it.
INT_PTR helpCursor() {
  if (COM_GetHelpMode() == 0) return FALSE;
  SetCursor(LoadCursor(nullptr, IDC_HELP));
  return TRUE;
}

void reportDialogFailure(uint32_t caption, int line) {
  const std::string text = message(caption);
  MSG_DispError_Named(-1, 0, MSG_DIALOG_FAILED, reinterpret_cast<intptr_t>(text.c_str()), 0, kSource, line);
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API INT_PTR IMG_InfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_SETCURSOR:
      return helpCursor();
    case WM_INITDIALOG:
      commonInit(dialog, kInfoHelpId);
      fillInfo(dialog);
      return TRUE;
    case WM_COMMAND:
      // Escape and the close box arrive as IDCANCEL. The id becomes the dialog's result, but
      // img_ShowImageInfo only tells -1 from the rest.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

// The report button leaves the dialog open, so the report can be written again from the same list.
TARVEX_API INT_PTR IMG_VersionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_SETCURSOR:
      return helpCursor();
    case WM_INITDIALOG:
      commonInit(dialog, kVersionsHelpId);
      fillVersions(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        EndDialog(dialog, LOWORD(wParam));
      else if (LOWORD(wParam) == kReportButton)
        writeReport(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

// Called once per directory entry with fillVersions's context. Every path answers 0, for a skipped
// file as for a listed one.
TARVEX_API int IMG_EnumImageFiles(FileSpec* file, FileStat* status, void* context) {
  auto* c = static_cast<ListContext*>(context);
  if (file == nullptr || status == nullptr || c == nullptr) return 0;
  char full[FLR_FULLNAME_SIZE];
  if (FLR_FullFileName(full, file->directory, file->name) != 0) return 0;
  const unsigned long size = status->size;
  char line[FLR_NAME_SIZE + 64];
  // This line, with an empty version between its two tabs, stands when the file has a version
  // record whose fixed part cannot be read.
  std::snprintf(line, sizeof line, "%s\t\t%lu", file->name, size);
  DWORD handle = 0;
  const DWORD needed = GetFileVersionInfoSize(full, &handle);
  // A size of 0 means no version record, and such a file is not listed.
  if (needed == 0) return 0;
  void* fixed = nullptr;
  UINT length = 0;
  // The pointer returned leads into the shared buffer, which the next file overwrites. The length
  // check keeps the copy below from reading past a short block.
  if (GetFileVersionInfo(full, handle, kVersionBufferSize, c->buffer) &&
      VerQueryValue(c->buffer, "\\", &fixed, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, fixed, sizeof info);
    // Each 32-bit half holds two numbers, the higher one first: 0x00010002 and 0x00000003 print as
    // 1.2.0.3.
    std::snprintf(line, sizeof line, "%s\t%d.%d.%d.%d\t%lu", file->name, static_cast<int>(info.dwFileVersionMS >> 16),
                  static_cast<int>(info.dwFileVersionMS & 0xFFFF), static_cast<int>(info.dwFileVersionLS >> 16),
                  static_cast<int>(info.dwFileVersionLS & 0xFFFF), size);
  }
  // Drops the entries for the directory itself and its parent. The tab is part of the comparison,
  // so a name that merely starts with a dot is kept.
  if (std::strncmp(line, ".\t", 2) == 0 || std::strncmp(line, "..\t", 3) == 0) return 0;
  SendMessage(c->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  return 0;
}

TARVEX_API int32_t img_ShowImageInfo(HWND owner) {
  if (DialogBoxParam(programModule(), kInfoTemplate, owner, IMG_InfoProc, 0) == -1) {
    reportDialogFailure(MSG_INFO_CAPTION, 86);
    return MSG_DIALOG_FAILED;
  }
  return 0;
}

TARVEX_API int32_t img_ShowFileVersions(HWND owner) {
  if (DialogBoxParam(programModule(), kVersionsTemplate, owner, IMG_VersionProc, 0) == -1)
    reportDialogFailure(MSG_VERSIONS_CAPTION, 217);
  return 0;
}

// Id 0 addresses the dialog's own caption. A missing control answers -1, while a text that cannot
// be loaded empties the control and still answers 0.
TARVEX_API int32_t img_SetDlgItemMessage(HWND dialog, int32_t id, uint32_t msgid) {
  HWND target = id == 0 ? dialog : GetDlgItem(dialog, id);
  if (target == nullptr) return -1;
  SetWindowText(target, message(msgid).c_str());
  return 0;
}

// Null or an empty text returns to the system directory. The setting lasts until the next call.
TARVEX_API void img_SetVersionDirectory(const char* directory) {
  infoState().directory = directory != nullptr ? directory : "";
}

}  // extern "C"
