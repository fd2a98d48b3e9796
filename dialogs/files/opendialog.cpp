/* The open dialog of the whole system: the platform's file chooser with the
 * file types of the file preferences, a remembered folder and type for
 * documents and for symbols, several files on request and the bind box.
 * It answers the chosen files as full names that keep their case. The
 * filter builder here serves the save dialogs too. */
#include <cstring>
#include <string>
#include <vector>

#include "files_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat/commdlg.h"

namespace tarvex::dlg {

OpenSaveState& openSave() {
  static OpenSaveState s;
  return s;
}

void resetOpenSave() {
  openSave() = OpenSaveState{};
}

namespace {

constexpr int kNameBufferSize = 2080;  // the chooser's answer: folder and names
constexpr int kTitleSize = 51;
constexpr int kKindDocuments = 1;
constexpr int kKindSymbols = 2;
constexpr int kHelpCode = 60;
constexpr int kNoDefaultType = -1;

// The open dialog's types: name (message), the file preferences' list and
// the default open type that starts on it.
struct OpenEntry {
  uint32_t msgid;
  size_t listOffset;  // offset of the list in FilePrefs, or 0 for "*.*"
  int32_t defaultType;
  bool documentsOnly;
};
constexpr OpenEntry kOpenEntries[] = {
    {340, offsetof(FilePrefs, setExts), 0, true},       {341, offsetof(FilePrefs, docExts), 1, true},
    {342, offsetof(FilePrefs, rasterExts), 2, true},    {343, offsetof(FilePrefs, overlayExts), 4, true},
    {344, offsetof(FilePrefs, textExts), 3, true},      {345, offsetof(FilePrefs, symbolExts), 5, false},
    {346, 0, kNoDefaultType, false}};
constexpr size_t kExtListSize = sizeof(FilePrefs::setExts);

}  // namespace

// Appends one entry: the name and as many of the patterns as fit, within
// the size (the list's second zero counted). false when not even one
// pattern fits.
bool FilterBuilder::add(const std::string& name, const std::vector<std::string>& patterns, int32_t defaultType) {
  std::string joined;
  for (const std::string& p : patterns) {
    const size_t grown = joined.size() + (joined.empty() ? 0 : 1) + p.size();
    if (text.size() + name.size() + 1 + grown + 1 + 1 > limit) break;
    if (!joined.empty()) joined += ';';
    joined += p;
  }
  if (joined.empty()) return false;
  text += name;
  text += '\0';
  text += joined;
  text += '\0';
  defaultTypes.push_back(defaultType);
  return true;
}

// The patterns of a blank-separated extension list: "*.*" and tokens with
// a dot unchanged, others as "*." and the token.
std::vector<std::string> patternsOf(const char* list, size_t size) {
  std::vector<std::string> out;
  const std::string text(list, strnlen(list, size));
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string token = text.substr(start, end - start);
    out.push_back(token.find('.') != std::string::npos ? token : "*." + token);
    at = end;
  }
  return out;
}

FilterBuilder buildOpenFilter(int32_t kind, size_t limit) {
  FilterBuilder b;
  b.limit = limit;
  const auto* file = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  for (const OpenEntry& e : kOpenEntries) {
    if (e.documentsOnly && kind != kKindDocuments) continue;
    std::vector<std::string> patterns;
    if (e.listOffset == 0) {
      patterns.push_back("*.*");
    } else {
      if (file == nullptr) continue;
      const char* list = reinterpret_cast<const char*>(file) + e.listOffset;
      patterns = patternsOf(list, kExtListSize);
      if (patterns.empty()) continue;
    }
    char name[81] = {};
    MSG_LoadString(e.msgid, name, sizeof name);
    b.add(name, patterns, e.defaultType);
  }
  return b;
}

FilterBuilder buildFormatFilter(const FileFormatRecord* formats, size_t limit) {
  FilterBuilder b;
  b.limit = limit;
  for (uint16_t i = 0; i < lst_GetCount(formats); ++i) {
    const FileFormatRecord& f = formats[i];
    const std::string name(f.name, strnlen(f.name, sizeof f.name));
    const std::string extension(f.extension, strnlen(f.extension, sizeof f.extension));
    if (!b.add(name, {"*." + extension}, f.formatId)) break;
    b.formatIndex.push_back(i);
  }
  return b;
}

namespace {

// The first entry (from 1) whose number is the remembered index, or with
// none remembered, whose default type is the preferences' one; else the
// last.
DWORD chooseFilterIndex(const FilterBuilder& b, DWORD remembered, int32_t defaultType) {
  const auto count = static_cast<DWORD>(b.defaultTypes.size());
  if (remembered != 0) {
    if (remembered <= count) return remembered;
  } else {
    for (DWORD i = 0; i < count; ++i)
      if (b.defaultTypes[i] == defaultType) return i + 1;
  }
  return count;
}

// The folder and filter index the dialog starts with, by kind.
OpenSlot* slotFor(int32_t kind, FilePrefs* file) {
  OpenSaveState& s = openSave();
  if (kind == kKindDocuments) {
    if (!s.documents.used || (file != nullptr && file->runtime2[kOpenDocumentMark] != 0)) {
      s.documents.directory = file != nullptr ? std::string(file->documentDir, strnlen(file->documentDir, 256)) : "";
      s.documents.filterIndex = 0;
      if (file != nullptr) file->runtime2[kOpenDocumentMark] = 0;
    }
    if (file != nullptr && (!s.defaultTypeSeen || file->openMode != s.lastDefaultType)) {
      if (s.defaultTypeSeen) s.documents.filterIndex = 0;
      s.lastDefaultType = file->openMode;
      s.defaultTypeSeen = true;
    }
    return &s.documents;
  }
  if (kind == kKindSymbols) {
    // The symbol mark stays set: while it is, every symbol dialog starts
    // in the configured folder.
    if (!s.symbols.used || (file != nullptr && file->runtime2[kOpenSymbolMark] != 0)) {
      s.symbols.directory = file != nullptr ? std::string(file->symbolDir, strnlen(file->symbolDir, 256)) : "";
      s.symbols.filterIndex = 0;
    }
    return &s.symbols;
  }
  return nullptr;
}

// The chosen names as full names, each its own block, in a null-ended
// array of blocks; null when memory runs out.
char** collectNames(char* answer, WORD offset) {
  if (offset == 0 || offset >= kNameBufferSize) return nullptr;
  std::string directory(answer, offset - 1);
  if (directory.empty() && answer[0] == '/') directory = "/";
  std::vector<std::string> names;
  for (size_t at = offset; at < kNameBufferSize && answer[at] != '\0';) {
    const size_t length = strnlen(answer + at, kNameBufferSize - at);
    names.emplace_back(answer + at, length);
    at += length + 1;
  }
  if (names.empty()) return nullptr;
  auto** files = static_cast<char**>(RMM_Calloc(static_cast<uint32_t>(names.size() + 1), sizeof(char*)));
  if (files == nullptr) return nullptr;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string& name = names[i];
    // A name typed with a trailing dot means the name without it.
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    char full[FLR_FULLNAME_SIZE] = {};
    files[i] = static_cast<char*>(RMM_Alloc(1, FLR_FULLNAME_SIZE));
    if (files[i] == nullptr || FLR_FullFileName(full, directory.c_str(), name.c_str()) != 0) {
      for (size_t j = 0; j <= i; ++j) RMM_Free(files[j]);
      RMM_Free(files);
      return nullptr;
    }
    std::memcpy(files[i], full, sizeof full);
  }
  return files;
}

}  // namespace

void postHelp() {
  if (HWND frame = MSG_GetFrameWnd(); frame != nullptr) PostMessage(frame, COM_FRAME_MSG, kHelpCode, 0);
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t dlg_BuildFilterList(const FileFormatRecord* formats, int32_t kind, char* filter, int32_t size) {
  if (filter == nullptr || size < 2) return 0;
  const size_t limit = static_cast<size_t>(size < DLG_FILTER_SIZE ? size : DLG_FILTER_SIZE);
  const FilterBuilder b = formats != nullptr ? buildFormatFilter(formats, limit) : buildOpenFilter(kind, limit);
  std::memcpy(filter, b.text.data(), b.text.size());
  filter[b.text.size()] = '\0';
  return static_cast<int32_t>(b.defaultTypes.size());
}

TARVEX_API UINT_PTR DLG_OpenFileDlgHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenSaveState& s = openSave();
  switch (message) {
    case WM_INITDIALOG: {
      HWND chooser = GetParent(hook);
      COM_CenterWindow(chooser);
      dlg_ApplyDialogFont(chooser, nullptr);
      if (GetDlgItem(hook, DLG_BIND_BOX) != nullptr)
        CheckDlgButton(hook, DLG_BIND_BOX, s.bindState ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == DLG_BIND_BOX && HIWORD(wParam) == BN_CLICKED) {
        s.bindState = IsDlgButtonChecked(hook, DLG_BIND_BOX) == BST_CHECKED;
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      if (n == nullptr) return FALSE;
      if (n->code == CDN_HELP) {
        postHelp();
        return TRUE;
      }
      return n->code == CDN_FOLDERCHANGE || n->code == CDN_SELCHANGE;
    }
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_OpenDialog(OpenDialogRequest* request) {
  if (request == nullptr) return -1;
  OpenSaveState& s = openSave();
  request->result = 0;
  request->files = nullptr;
  auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  char title[kTitleSize] = {};
  if (request->title != nullptr) std::strncpy(title, request->title, sizeof title - 1);

  // A classic chooser started from now on shows labels when the files are
  // named by label (naming value 0).
  s.openLabels = file != nullptr && file->saveMode == 0;
  OpenSlot* slot = slotFor(request->kind, file);
  const std::string initialDir = slot != nullptr ? slot->directory : std::string();
  const FilterBuilder filter = buildOpenFilter(request->kind, DLG_FILTER_SIZE);
  const DWORD remembered = slot != nullptr ? slot->filterIndex : 0;
  const int32_t defaultType = file != nullptr ? file->openMode : kNoDefaultType;

  std::vector<char> answer(kNameBufferSize, '\0');
  std::string filterText = filter.text;
  filterText += '\0';
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request->owner;
  ofn.hInstance = DLG_GetInstance();
  ofn.lpstrFilter = filterText.c_str();
  ofn.nFilterIndex = chooseFilterIndex(filter, remembered, defaultType);
  ofn.lpstrFile = answer.data();
  ofn.nMaxFile = kNameBufferSize;
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  ofn.lpstrTitle = title[0] != '\0' ? title : nullptr;
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK;
  if (request->options[3] == 1) ofn.Flags |= OFN_ALLOWMULTISELECT;
  if (request->options[1] == 0) ofn.Flags |= OFN_HIDEREADONLY;
  if (request->options[2] == 1) ofn.Flags |= OFN_SHOWHELP;
  ofn.lpfnHook = DLG_OpenFileDlgHook;
  // With the bind option the chooser carries the box "&Bind Selection".
  if (request->options[0] != 0) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = "OPENBIND";
  }
  COM_SetDialogId(request->helpContext);

  int32_t result = -1;
  if (GetOpenFileName(&ofn)) {
    // The names keep their case: the file system tells them apart.
    std::string directory(answer.data(), ofn.nFileOffset > 0 ? ofn.nFileOffset - 1 : 0);
    if (directory.empty() && ofn.nFileOffset > 0) directory = "/";
    s.lastDirectory = directory;
    request->files = collectNames(answer.data(), ofn.nFileOffset);
    if (request->files != nullptr) result = 0;
  } else {
    CommDlgExtendedError();
  }
  if (request->options[0] != 0) request->result = s.bindState ? 1 : 0;
  OpenSlot& stored = request->kind == kKindSymbols ? s.symbols : s.documents;
  stored.filterIndex = ofn.nFilterIndex;
  if (!s.lastDirectory.empty()) stored.directory = s.lastDirectory;
  stored.used = true;
  return result;
}

}  // extern "C"
