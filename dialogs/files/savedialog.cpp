/* The save dialog: the platform's file chooser over the formats of the
 * master list that can hold an object, starting in the remembered save
 * folder with the proposed name and format. The chosen name gets the
 * format's extension when it has none (or keeps the caller's extension);
 * a name too long for the caller's field is refused and the chooser stays
 * open. Also the name checks and the format combo of other dialogs. */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat/commdlg.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {
namespace {

constexpr int kNameBufferSize = 1024;
constexpr int kTitleSize = 51;
constexpr size_t kDefaultExtensionLimit = 16;

// Where the file name of a path starts.
size_t nameStart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The name as the request receives it: with the caller's extension in
// place of the chosen one, or else the format's extension when the name
// has none.
std::string completeName(const std::string& chosen, const FileFormatRecord* format,
                         const std::string& defaultExtension) {
  std::string name = chosen;
  const size_t start = nameStart(name);
  const size_t dot = name.find_last_of('.');
  const bool hasDot = dot != std::string::npos && dot >= start;
  if (!defaultExtension.empty()) {
    if (hasDot) name.erase(dot);
    return name + defaultExtension;
  }
  if (!hasDot && format != nullptr) {
    const std::string extension(format->extension, strnlen(format->extension, sizeof format->extension));
    if (!extension.empty()) name += "." + extension;
  }
  return name;
}

// The save folder and the proposed name (without its extension).
std::string proposeFolderAndName(const SaveRequest& request, FilePrefs* file) {
  OpenSaveState& s = openSave();
  const std::string given(request.fileName, strnlen(request.fileName, sizeof request.fileName));
  if (given.empty()) {
    if (file != nullptr && (s.saveDirectory.empty() || file->runtime2[kSaveDocumentMark] != 0)) {
      s.saveDirectory.assign(file->documentDir, strnlen(file->documentDir, sizeof file->documentDir));
      file->runtime2[kSaveDocumentMark] = 0;
    }
    return {};
  }
  char directory[FLR_DIR_SIZE] = {};
  char name[FLR_NAME_SIZE] = {};
  if (FLR_SplitPath(given.c_str(), directory, name) != 0) return {};
  s.saveDirectory = directory;
  std::string proposed = name;
  if (const size_t dot = proposed.find_last_of('.'); dot != std::string::npos) proposed.erase(dot);
  return proposed;
}

}  // namespace

// The format of the chooser's filter index (from 1), or null.
const FileFormatRecord* formatOfIndex(const FilterBuilder& filter, const FileFormatRecord* formats, DWORD index) {
  if (index == 0 || index > filter.formatIndex.size()) return nullptr;
  return &formats[filter.formatIndex[index - 1]];
}

// The first filter entry (from 1): the last one of the requested format,
// else the first of one of the preferences' output formats, else 1.
DWORD initialIndex(const FilterBuilder& filter, int32_t requested, const FilePrefs* file) {
  DWORD found = 0;
  for (size_t i = 0; i < filter.defaultTypes.size(); ++i)
    if (filter.defaultTypes[i] == requested) found = static_cast<DWORD>(i + 1);
  if (found != 0) return found;
  if (file != nullptr) {
    for (size_t i = 0; i < filter.defaultTypes.size(); ++i) {
      const int32_t id = filter.defaultTypes[i];
      if (id == file->outputDocumentFormat || id == file->outputVectorFormat ||
          id == file->outputColorRasterFormat || id == file->outputRasterFormat)
        return static_cast<DWORD>(i + 1);
    }
  }
  return 1;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t dlg_CheckSaveName(const char* name, int32_t showMessages) {
  uint32_t refused = 0;
  if (name == nullptr || name[0] == '\0')
    refused = MSG_SAVE_NAME_MISSING;
  else if (std::strpbrk(name, "*?") != nullptr)
    refused = MSG_SAVE_NAME_WILDCARDS;
  if (refused == 0) return 1;
  if (showMessages != 0) MSG_DispInfo(refused, 0, 0, 0);
  return 0;
}

TARVEX_API int32_t dlg_CompleteSaveName(char* name, int32_t size, const char* chosen, const FileFormatRecord* format,
                                        const char* defaultExtension) {
  if (name == nullptr || size <= 0 || chosen == nullptr) return -1;
  const std::string full = completeName(chosen, format, defaultExtension != nullptr ? defaultExtension : "");
  if (full.size() >= static_cast<size_t>(size)) return -1;
  std::memcpy(name, full.c_str(), full.size() + 1);
  return 0;
}

TARVEX_API int32_t dlg_SetNameExtension(char* name, int32_t size, const char* extension) {
  if (name == nullptr || size <= 0 || extension == nullptr) return -1;
  std::string text(name, strnlen(name, static_cast<size_t>(size)));
  if (text.empty()) return 0;
  const size_t dot = text.find('.');
  if (dot == std::string::npos)
    text += ".";
  else
    text.erase(dot + 1);
  text += extension;
  if (text.size() >= static_cast<size_t>(size)) return -1;
  std::memcpy(name, text.c_str(), text.size() + 1);
  return 0;
}

TARVEX_API FileFormatRecord* DLG_BuildTypeList(const GuiRef* combo, FormatNeedMask need, int32_t formatId) {
  if (combo == nullptr || combo->window == nullptr) return nullptr;
  FileFormatRecord* list = FMT_GetPossibleFormats(need);
  dlg_SortFormatsByName(list);
  const int32_t wanted = formatId == -1 ? DOC_FORMAT_QMF : formatId;
  SendMessage(combo->window, CB_RESETCONTENT, 0, 0);
  int32_t selected = -1;
  for (uint16_t i = 0; i < lst_GetCount(list); ++i) {
    char name[sizeof list[i].name] = {};
    std::memcpy(name, list[i].name, strnlen(list[i].name, sizeof name - 1));
    SendMessage(combo->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (selected < 0 && list[i].formatId == wanted) selected = i;
  }
  if (selected >= 0) SendMessage(combo->window, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  return list;
}

TARVEX_API UINT_PTR DLG_SaveDlgHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenSaveState& s = openSave();
  // A classic chooser is the hook's own dialog, with the name edit in it.
  const bool classic = GetDlgItem(hook, edt1) != nullptr;
  if (message == WM_INITDIALOG) return classic ? classicSaveInit(hook, lParam) : TRUE;
  if (message == WM_COMMAND) return classic ? classicSaveCommand(hook, wParam) : FALSE;
  // What a classic chooser kept goes with it (its controls may be gone).
  if (message == WM_DESTROY || message == WM_NCDESTROY) return classicSaveEnd(hook);
  if (message != WM_NOTIFY) return FALSE;
  const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
  if (n == nullptr) return FALSE;
  switch (n->hdr.code) {
    case CDN_HELP:
      postHelp();
      return TRUE;
    case CDN_FOLDERCHANGE:
      return TRUE;
    case CDN_SELCHANGE:
      return 1;
    case CDN_FILEOK: {
      // A name longer than the caller's field is refused here, so that the
      // user can shorten it; the chooser stays open.
      if (s.saveRequest == nullptr || n->pszFile == nullptr || n->lpOFN == nullptr) return FALSE;
      const FilterBuilder filter = buildFormatFilter(s.saveFormats, DLG_FILTER_SIZE);
      const std::string name =
          completeName(n->pszFile, formatOfIndex(filter, s.saveFormats, n->lpOFN->nFilterIndex),
                       s.saveDefaultExtension);
      const bool tooLong = name.size() >= DLG_SAVE_NAME_SIZE;
      SetWindowLongPtr(hook, DWLP_MSGRESULT, tooLong ? 1 : 0);
      return TRUE;
    }
    default:
      return 0;
  }
}

TARVEX_API int32_t DLG_SaveDialog(SaveRequest* request) {
  if (request == nullptr) return 0;
  OpenSaveState& s = openSave();
  FileFormatRecord* formats = FMT_GetPossibleFormats(dlg_NeedMask(request->object));
  dlg_SortFormatsByName(formats);
  request->cancelled = 1;
  auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));

  int32_t requested = request->formatId;
  if ((request->kind == 1 || request->kind == 8) && requested == -1 && file != nullptr)
    requested = file->outputRasterFormat;
  std::string defaultExtension;
  if (request->kind == 9) {
    const std::string given(request->fileName, strnlen(request->fileName, sizeof request->fileName));
    const size_t start = nameStart(given);
    if (const size_t dot = given.find_last_of('.'); dot != std::string::npos && dot >= start)
      defaultExtension = given.substr(dot, kDefaultExtensionLimit);
  }
  const std::string proposed = proposeFolderAndName(*request, file);

  const FilterBuilder filter = buildFormatFilter(formats, DLG_FILTER_SIZE);
  std::string filterText = filter.text;
  filterText += '\0';
  std::vector<char> answer(kNameBufferSize, '\0');
  std::memcpy(answer.data(), proposed.data(), std::min<size_t>(proposed.size(), kNameBufferSize - 1));
  char title[kTitleSize] = {};
  if (request->titleId != 0) MSG_LoadString(request->titleId, title, sizeof title);
  const std::string initialDir = s.saveDirectory;

  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request->owner;
  ofn.hInstance = DLG_GetInstance();
  ofn.lpstrFilter = filterText.c_str();
  ofn.nFilterIndex = initialIndex(filter, requested, file);
  ofn.lpstrFile = answer.data();
  ofn.nMaxFile = kNameBufferSize;
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  ofn.lpstrTitle = title[0] != '\0' ? title : nullptr;
  ofn.lCustData = reinterpret_cast<LPARAM>(request);
  ofn.lpfnHook = DLG_SaveDlgHook;
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK;
  if (request->readOnly == 0) ofn.Flags |= OFN_HIDEREADONLY;
  if (request->help == 1) ofn.Flags |= OFN_SHOWHELP;
  COM_SetDialogId(request->helpContext);

  s.saveRequest = request;
  s.saveFormats = formats;
  s.saveDefaultExtension = defaultExtension;
  if (GetSaveFileName(&ofn)) {
    const FileFormatRecord* chosen = formatOfIndex(filter, formats, ofn.nFilterIndex);
    char name[sizeof request->fileName] = {};
    if (dlg_CompleteSaveName(name, sizeof name, answer.data(), chosen, defaultExtension.c_str()) == 0) {
      request->cancelled = 0;
      std::memcpy(request->fileName, name, sizeof name);
      if (chosen != nullptr) request->formatId = chosen->formatId;
    }
  }
  s.saveRequest = nullptr;
  s.saveFormats = nullptr;
  s.saveDefaultExtension.clear();
  lst_Free(reinterpret_cast<void**>(&formats));
  return 0;
}

}  // extern "C"
