/* The file chooser: GetOpenFileName and GetSaveFileName as a modal dialog
 * of the platform's template "FILECHOOSER" (filechooser.rc). It lists the
 * folder's folders and the files matching the chosen type, takes names
 * typed or picked, checks them as the flags ask, writes the answer into
 * the caller's name buffer (never past nMaxFile) and tells a hook what
 * happens through WM_NOTIFY. Its texts are German, as the system's. It
 * starts in the folder of the name proposed, else the initial folder
 * asked for, else the folder of the last answer, else the user's home
 * folder. Headless it runs the chooser's script, or is cancelled when it
 * has none; on a display it waits for the user. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dlgstate.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/fs.h"
#include "tarvexplat/proc.h"

namespace {

// The templates of filechooser.rc.
constexpr char kTemplate[] = "FILECHOOSER";
constexpr char kHookTemplate[] = "FILECHOOSERHOOK";
// Bound on the entries of one folder that are listed.
constexpr size_t kMaxEntries = 20000;
// Bound on the pairs of a filter list that are read.
constexpr size_t kMaxFilters = 256;
// Bound on the names of one multiple selection.
constexpr size_t kMaxNames = 4096;
// Shown in place of bytes that are no UTF-8 and of control characters.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The chooser's texts, in the language the system speaks (German), as the
// system's desktop shows its own file chooser.
constexpr char kOpenTitle[] = "Öffnen";
constexpr char kSaveTitle[] = "Speichern unter";
constexpr char kOpenButton[] = "Ö&ffnen";
constexpr char kSaveButton[] = "&Speichern";
constexpr char kCancelButton[] = "Abbrechen";
constexpr char kHelpButton[] = "&Hilfe";
constexpr char kLookIn[] = "Suchen &in:";
constexpr char kSaveIn[] = "Speichern &in:";
constexpr char kNameLabel[] = "Datei&name:";
constexpr char kTypeLabel[] = "Datei&typ:";
constexpr char kReadOnly[] = "&Schreibgeschützt öffnen";
constexpr char kFileNotFound[] = "Datei nicht gefunden.\nÜberprüfen Sie den Dateinamen, und wiederholen Sie den Vorgang.";
constexpr char kPathNotFound[] = "Der Pfad existiert nicht.\nÜberprüfen Sie den Pfad, und wiederholen Sie den Vorgang.";
constexpr char kNameNotValid[] = "Der Dateiname ist ungültig.";
constexpr char kReplaceQuestion[] = " ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?";
constexpr char kConfirmSaveAs[] = "Speichern unter bestätigen";

enum class Kind { Up, Folder, File };

struct Entry {
  std::string name;   // as the folder holds it
  std::string shown;  // as the list shows it
  Kind kind = Kind::File;
};

struct Filter {
  std::string name;
  std::vector<std::string> patterns;
};

struct FileScript {
  bool hasFolder = false;
  std::string folder;
  DWORD type = 0;
  bool hasNames = false;
  std::string names;
  UINT command = 0;
};

struct Chooser {
  OPENFILENAME* ofn = nullptr;
  bool save = false;
  std::string folder;       // absolute, without a trailing '/' (but "/")
  std::string initialName;
  std::vector<Filter> filters;
  std::string typedPattern;  // a pattern typed into the name edit
  std::vector<Entry> entries;
  HWND dialog = nullptr;
  HWND hook = nullptr;
  DWORD error = 0;
  bool ended = false;
  std::string chosenFolder;
  FileScript script;
};

struct ChooserState {
  std::mutex lock;
  std::deque<FileScript> scripts;
  std::map<HWND, Chooser*> open;
  DWORD lastError = 0;
  std::string lastFolder;  // the folder of the last answer, where the next chooser starts
};

ChooserState& chooserState() {
  static ChooserState& c = *new ChooserState;  // lives as long as the process
  return c;
}

void setError(DWORD error) {
  ChooserState& cs = chooserState();
  std::lock_guard<std::mutex> g(cs.lock);
  cs.lastError = error;
}

Chooser* chooserOf(HWND dialog) {
  ChooserState& cs = chooserState();
  std::lock_guard<std::mutex> g(cs.lock);
  auto it = cs.open.find(dialog);
  return it == cs.open.end() ? nullptr : it->second;
}

// ---- Names and paths -------------------------------------------------------

// A name as the list shows it: each byte that starts no valid UTF-8
// sequence, and each control character (line breaks among them), becomes
// U+FFFD.
std::string shownName(const std::string& raw) {
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= raw.size();
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char n = static_cast<unsigned char>(raw[i + k]);
      ok = (n & 0xC0) == 0x80;
      cp = (cp << 6) | (n & 0x3F);
    }
    if (ok) {
      static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kLeast[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp >= 0x20 && cp != 0x7F &&
           !(cp >= 0x80 && cp < 0xA0) && cp != 0x2028 && cp != 0x2029;
    }
    if (!ok) {
      out += kReplacement;
      ++i;
      continue;
    }
    out.append(raw, i, len);
    i += len;
  }
  return out;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string currentFolder() {
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

// An absolute path with "." and ".." taken out and no doubled or trailing
// '/' (links are not followed: a folder that links to itself cannot make
// the path grow).
std::string normalPath(const std::string& path, const std::string& base) {
  const std::string whole = !path.empty() && path[0] == '/' ? path : joinPath(base, path);
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= whole.size()) {
    size_t j = whole.find('/', i);
    if (j == std::string::npos) j = whole.size();
    const std::string part = whole.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file that can be reached (a link that loops or leads nowhere cannot).
bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::string trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  const size_t b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

// Several names in quotes ("a" "b"), or the text as one name (its quotes
// taken off).
std::vector<std::string> splitNames(const std::string& text) {
  if (text.empty() || text[0] != '"') return {text};
  std::vector<std::string> names;
  size_t i = 0;
  while (i < text.size() && names.size() < kMaxNames) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t end;
    std::string name;
    if (text[i] == '"') {
      end = text.find('"', i + 1);
      if (end == std::string::npos) end = text.size();
      name = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      end = text.find(' ', i);
      if (end == std::string::npos) end = text.size();
      name = text.substr(i, end - i);
      i = end;
    }
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::vector<Filter> readFilters(const char* list) {
  std::vector<Filter> out;
  const char* p = list;
  while (p != nullptr && *p != '\0' && out.size() < kMaxFilters) {
    Filter f;
    f.name = p;
    p += f.name.size() + 1;
    if (*p == '\0') break;  // a name without patterns ends the list
    const std::string patterns = p;
    p += patterns.size() + 1;
    size_t i = 0;
    while (i <= patterns.size()) {
      size_t j = patterns.find(';', i);
      if (j == std::string::npos) j = patterns.size();
      const std::string one = trimmed(patterns.substr(i, j - i));
      if (!one.empty()) f.patterns.push_back(one);
      i = j + 1;
    }
    out.push_back(std::move(f));
  }
  return out;
}

// ---- The chooser's dialog ----------------------------------------------------

UINT_PTR notifyHook(Chooser& c, UINT code, char* file) {
  if (c.hook == nullptr || !IsWindow(c.hook)) return 0;
  OFNOTIFY n{};
  n.hdr.hwndFrom = c.dialog;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lpOFN = c.ofn;
  n.pszFile = file;
  return static_cast<UINT_PTR>(SendMessage(c.hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)));
}

std::string dlgText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  const int n = control != nullptr ? GetWindowTextLength(control) : 0;
  if (n <= 0) return "";
  std::vector<char> text(static_cast<size_t>(n) + 1);
  GetWindowText(control, text.data(), n + 1);
  return text.data();
}

bool matches(const Chooser& c, const char* name) {
  if (!c.typedPattern.empty()) return plat_WildcardMatch(c.typedPattern.c_str(), name) != 0;
  const DWORD index = c.ofn->nFilterIndex;
  if (c.filters.empty() || index < 1 || index > c.filters.size()) return true;
  for (const std::string& p : c.filters[index - 1].patterns)
    if (plat_WildcardMatch(p.c_str(), name)) return true;
  return false;
}

bool byName(const Entry& a, const Entry& b) {
  const int k = strcasecmp(a.name.c_str(), b.name.c_str());
  return k != 0 ? k < 0 : a.name < b.name;
}

// Reads the folder (its folders, and its files that match) into the list;
// names starting with a dot are not listed.
void listFolder(Chooser& c) {
  std::vector<Entry> folders, files;
  size_t seen = 0;
  if (DIR* d = opendir(c.folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (++seen > kMaxEntries) {
        fprintf(stderr, "file chooser: \"%s\" holds more than %zu entries; the rest are not listed\n",
                shownName(c.folder).c_str(), kMaxEntries);
        break;
      }
      struct stat st;
      const bool folder = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      if (!folder && !matches(c, e->d_name)) continue;
      Entry entry;
      entry.name = e->d_name;
      entry.shown = shownName(entry.name);
      entry.kind = folder ? Kind::Folder : Kind::File;
      (folder ? folders : files).push_back(std::move(entry));
    }
    closedir(d);
  }
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  c.entries.clear();
  if (c.folder != "/") c.entries.push_back(Entry{"..", "..", Kind::Up});
  for (Entry& e : folders) c.entries.push_back(std::move(e));
  for (Entry& e : files) c.entries.push_back(std::move(e));
  HWND list = GetDlgItem(c.dialog, lst1);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const Entry& e = c.entries[i];
    const std::string line = e.kind == Kind::File ? e.shown : e.shown + "/";
    const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (at >= 0) SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
  }
  SetDlgItemText(c.dialog, stc1, shownName(c.folder).c_str());
}

void moveTo(Chooser& c, const std::string& folder) {
  c.folder = folder;
  listFolder(c);
  notifyHook(c, CDN_FOLDERCHANGE, nullptr);
}

// The entries of the list's selected lines.
std::vector<const Entry*> selectedEntries(const Chooser& c) {
  HWND list = GetDlgItem(c.dialog, lst1);
  std::vector<int> lines;
  if (GetWindowLong(list, GWL_STYLE) & LBS_MULTIPLESEL) {
    const LRESULT n = SendMessage(list, LB_GETSELCOUNT, 0, 0);
    if (n > 0) {
      lines.resize(static_cast<size_t>(n));
      SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(lines.data()));
    }
  } else {
    const LRESULT line = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (line >= 0) lines.push_back(static_cast<int>(line));
  }
  std::vector<const Entry*> out;
  for (int line : lines) {
    const LRESULT i = SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
    if (i >= 0 && static_cast<size_t>(i) < c.entries.size()) out.push_back(&c.entries[static_cast<size_t>(i)]);
  }
  return out;
}

// The picked files go into the name edit (several in quotes).
void selectionChanged(Chooser& c) {
  std::vector<const Entry*> files;
  for (const Entry* e : selectedEntries(c))
    if (e->kind == Kind::File) files.push_back(e);
  if (files.size() == 1) {
    SetDlgItemText(c.dialog, edt1, files[0]->shown.c_str());
  } else if (files.size() > 1) {
    std::string text;
    for (const Entry* e : files) text += (text.empty() ? "\"" : " \"") + e->shown + "\"";
    SetDlgItemText(c.dialog, edt1, text.c_str());
  }
  notifyHook(c, CDN_SELCHANGE, nullptr);
}

// A name typed as the list shows it stands for the entry's real name.
std::string realName(const Chooser& c, const std::string& typed) {
  for (const Entry& e : c.entries)
    if (e.kind != Kind::Up && e.name == typed) return typed;
  for (const Entry& e : c.entries)
    if (e.kind != Kind::Up && e.shown == typed) return e.name;
  return typed;
}

void warn(Chooser& c, const std::string& name, const char* text) {
  const std::string message = shownName(name) + "\n" + text;
  char title[256] = {};
  GetWindowText(c.dialog, title, sizeof title);
  MessageBox(c.dialog, message.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
}

void endChooser(Chooser& c, INT_PTR result) {
  c.ended = true;
  EndDialog(c.dialog, result);
}

// Writes the answer into the caller's buffer and asks the hook; the
// chooser ends unless the hook keeps it open.
void finish(Chooser& c, const std::string& dir, const std::vector<std::string>& names) {
  OPENFILENAME* ofn = c.ofn;
  std::string out;
  size_t offset = 0, extension = 0;
  if (names.size() == 1) {
    const std::string path = joinPath(dir, names[0]);
    out = path + '\0';
    offset = path.size() - names[0].size();
    const size_t dot = names[0].rfind('.');
    extension = dot == std::string::npos ? path.size() : dot + 1 == names[0].size() ? 0 : offset + dot + 1;
  } else {
    out = dir + '\0';
    offset = out.size();
    for (const std::string& n : names) out += n + '\0';
    out += '\0';
  }
  if (out.size() > ofn->nMaxFile) {
    // The bytes needed go into the first two bytes, where they fit.
    const size_t need = std::min<size_t>(out.size(), 0xFFFF);
    if (ofn->nMaxFile >= 2) {
      ofn->lpstrFile[0] = static_cast<char>(need & 0xFF);
      ofn->lpstrFile[1] = static_cast<char>(need >> 8);
    }
    fprintf(stderr, "file chooser: the answer needs %zu bytes, the buffer holds %u\n", out.size(),
            static_cast<unsigned>(ofn->nMaxFile));
    c.error = FNERR_BUFFERTOOSMALL;
    endChooser(c, IDABORT);
    return;
  }
  if (offset > 0xFFFF || extension > 0xFFFF) {
    c.error = FNERR_INVALIDFILENAME;
    endChooser(c, IDABORT);
    return;
  }
  memcpy(ofn->lpstrFile, out.data(), out.size());
  ofn->nFileOffset = static_cast<WORD>(offset);
  ofn->nFileExtension = static_cast<WORD>(extension);
  if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
    const std::string title = names.size() == 1 ? names[0] : "";
    const size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
    memcpy(ofn->lpstrFileTitle, title.data(), n);
    ofn->lpstrFileTitle[n] = '\0';
  }
  if (IsDlgButtonChecked(c.dialog, chx1) == BST_CHECKED) ofn->Flags |= OFN_READONLY;
  else ofn->Flags &= ~OFN_READONLY;
  if (notifyHook(c, CDN_FILEOK, ofn->lpstrFile) != 0) {
    fprintf(stderr, "file chooser: the hook kept the chooser open\n");
    return;
  }
  c.chosenFolder = dir;
  endChooser(c, IDOK);
}

void takeOneName(Chooser& c, std::string name) {
  const DWORD flags = c.ofn->Flags;
  const bool hasFolder = name.find('/') != std::string::npos;
  if (!hasFolder && hasWildcard(name)) {
    c.typedPattern = name;
    listFolder(c);
    return;
  }
  if (!hasFolder) name = realName(c, name);
  const std::string path = normalPath(name, c.folder);
  if (isFolder(path)) {
    SetDlgItemText(c.dialog, edt1, "");
    moveTo(c, path);
    return;
  }
  const std::string dir = parentOf(path);
  std::string base = path.substr(dir == "/" ? 1 : dir.size() + 1);
  if (!isFolder(dir)) {
    if (flags & OFN_PATHMUSTEXIST) {
      warn(c, name, kPathNotFound);
      return;
    }
  } else if (hasWildcard(base)) {
    // A folder and a pattern: the chooser moves there and lists by it.
    c.typedPattern = base;
    SetDlgItemText(c.dialog, edt1, base.c_str());
    moveTo(c, dir);
    return;
  }
  if (c.save && c.ofn->lpstrDefExt != nullptr && c.ofn->lpstrDefExt[0] != '\0' &&
      base.find('.') == std::string::npos)
    base += std::string(".") + c.ofn->lpstrDefExt;
  const std::string full = joinPath(dir, base);
  if (!c.save && (flags & OFN_FILEMUSTEXIST) && !isFile(full)) {
    warn(c, name, kFileNotFound);
    return;
  }
  if (c.save && (flags & OFN_OVERWRITEPROMPT) && isFile(full)) {
    const std::string message = shownName(base) + kReplaceQuestion;
    if (MessageBox(c.dialog, message.c_str(), kConfirmSaveAs, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
  }
  finish(c, dir, {base});
}

void takeOk(Chooser& c) {
  const std::string text = trimmed(dlgText(c.dialog, edt1));
  if (text.empty()) {
    // A folder picked in the list opens.
    const std::vector<const Entry*> picked = selectedEntries(c);
    if (picked.size() == 1 && picked[0]->kind != Kind::File)
      moveTo(c, picked[0]->kind == Kind::Up ? parentOf(c.folder) : joinPath(c.folder, picked[0]->name));
    return;
  }
  std::vector<std::string> names = splitNames(text);
  if (names.empty()) return;
  if (names.size() == 1 || !(c.ofn->Flags & OFN_ALLOWMULTISELECT) || c.save) {
    takeOneName(c, names.size() == 1 ? names[0] : text);
    return;
  }
  // Several names: each one of the folder.
  for (std::string& n : names) {
    if (n.find('/') != std::string::npos || hasWildcard(n) || n == "." || n == "..") {
      warn(c, n, kNameNotValid);
      return;
    }
    n = realName(c, n);
    if ((c.ofn->Flags & OFN_FILEMUSTEXIST) && !isFile(joinPath(c.folder, n))) {
      warn(c, n, kFileNotFound);
      return;
    }
  }
  finish(c, c.folder, names);
}

// A line double-clicked: a folder opens, a file is chosen.
void lineOpened(Chooser& c) {
  HWND list = GetDlgItem(c.dialog, lst1);
  const LRESULT caret = SendMessage(list, LB_GETCARETINDEX, 0, 0);
  const LRESULT i = caret >= 0 ? SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(caret), 0) : -1;
  if (i < 0 || static_cast<size_t>(i) >= c.entries.size()) return;
  const Entry e = c.entries[static_cast<size_t>(i)];
  if (e.kind == Kind::Up) {
    SetDlgItemText(c.dialog, edt1, "");
    moveTo(c, parentOf(c.folder));
  } else if (e.kind == Kind::Folder) {
    SetDlgItemText(c.dialog, edt1, "");
    moveTo(c, joinPath(c.folder, e.name));
  } else {
    SetDlgItemText(c.dialog, edt1, e.shown.c_str());
    takeOneName(c, e.name);
  }
}

void typeChanged(Chooser& c) {
  const LRESULT line = SendDlgItemMessage(c.dialog, cmb1, CB_GETCURSEL, 0, 0);
  if (line < 0) return;
  c.ofn->nFilterIndex = static_cast<DWORD>(line) + 1;
  c.typedPattern.clear();
  listFolder(c);
  notifyHook(c, CDN_TYPECHANGE, nullptr);
}

HMODULE platformModule() { return plat_ModuleOf(kTemplate); }

// The hook's child dialog: its procedure is the caller's hook.
INT_PTR hookDialogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Chooser* c = chooserOf(GetParent(h));
  if (c == nullptr || c->ofn->lpfnHook == nullptr) return FALSE;
  return static_cast<INT_PTR>(c->ofn->lpfnHook(h, m, w, l));
}

// The hook's child dialog goes below the chooser's controls, which grows
// by its height.
bool makeHookDialog(Chooser& c) {
  const OPENFILENAME* ofn = c.ofn;
  const bool own = (ofn->Flags & OFN_ENABLETEMPLATE) != 0;
  HINSTANCE instance = own ? ofn->hInstance : platformModule();
  const char* name = own ? ofn->lpTemplateName : kHookTemplate;
  const DLGPROC proc = (ofn->Flags & OFN_ENABLEHOOK) ? hookDialogProc : nullptr;
  c.hook = CreateDialogParam(instance, name, c.dialog, proc, reinterpret_cast<LPARAM>(c.ofn));
  if (c.hook == nullptr) return false;
  RECT client{}, child{}, frame{};
  GetClientRect(c.dialog, &client);
  GetWindowRect(c.hook, &child);
  GetWindowRect(c.dialog, &frame);
  const int height = child.bottom - child.top;
  SetWindowPos(c.hook, nullptr, 0, client.bottom, client.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (height > 0)
    SetWindowPos(c.dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(c.hook, SW_SHOWNA);
  return true;
}

void initChooser(HWND h, Chooser& c) {
  const OPENFILENAME* ofn = c.ofn;
  c.dialog = h;
  {
    ChooserState& cs = chooserState();
    std::lock_guard<std::mutex> g(cs.lock);
    cs.open[h] = &c;
  }
  const char* title = ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : c.save ? kSaveTitle : kOpenTitle;
  SetWindowText(h, title);
  SetDlgItemText(h, IDOK, c.save ? kSaveButton : kOpenButton);
  SetDlgItemText(h, IDCANCEL, kCancelButton);
  SetDlgItemText(h, pshHelp, kHelpButton);
  SetDlgItemText(h, stc4, c.save ? kSaveIn : kLookIn);
  SetDlgItemText(h, stc3, kNameLabel);
  SetDlgItemText(h, stc2, kTypeLabel);
  SetDlgItemText(h, chx1, kReadOnly);
  CheckDlgButton(h, chx1, (ofn->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
  if ((ofn->Flags & OFN_HIDEREADONLY) || c.save) ShowWindow(GetDlgItem(h, chx1), SW_HIDE);
  if (!(ofn->Flags & OFN_SHOWHELP)) ShowWindow(GetDlgItem(h, pshHelp), SW_HIDE);
  if ((ofn->Flags & OFN_ALLOWMULTISELECT) && !c.save) {
    HWND list = GetDlgItem(h, lst1);
    SetWindowLong(list, GWL_STYLE, GetWindowLong(list, GWL_STYLE) | static_cast<LONG>(LBS_MULTIPLESEL));
  }
  for (const Filter& f : c.filters)
    SendDlgItemMessage(h, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
  if (!c.filters.empty()) SendDlgItemMessage(h, cmb1, CB_SETCURSEL, ofn->nFilterIndex - 1, 0);
  SetDlgItemText(h, edt1, c.initialName.c_str());
  listFolder(c);
  if ((ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) && !makeHookDialog(c)) {
    c.error = CDERR_FINDRESFAILURE;
    endChooser(c, IDABORT);
    return;
  }
  SetFocus(GetDlgItem(h, edt1));
  SendDlgItemMessage(h, edt1, EM_SETSEL, 0, -1);
  notifyHook(c, CDN_INITDONE, nullptr);
  notifyHook(c, CDN_FOLDERCHANGE, nullptr);
}

// Copies a text for a CDM_ message: its length with the zero, or -1 when
// it does not fit.
LRESULT copyOut(const std::string& text, WPARAM size, LPARAM out) {
  if (out == 0 || size < text.size() + 1) return -1;
  memcpy(reinterpret_cast<char*>(out), text.c_str(), text.size() + 1);
  return static_cast<LRESULT>(text.size() + 1);
}

INT_PTR chooserProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    initChooser(h, *reinterpret_cast<Chooser*>(l));
    return FALSE;  // the focus is on the name edit
  }
  Chooser* c = chooserOf(h);
  if (c == nullptr) return FALSE;
  auto answer = [h](LRESULT value) {
    SetWindowLongPtr(h, DWLP_MSGRESULT, value);
    return TRUE;
  };
  switch (m) {
    case WM_COMMAND: {
      const int id = LOWORD(w), code = HIWORD(w);
      if (id == IDOK && code == BN_CLICKED) takeOk(*c);
      else if (id == IDCANCEL && code == BN_CLICKED) endChooser(*c, IDCANCEL);
      else if (id == pshHelp && code == BN_CLICKED) notifyHook(*c, CDN_HELP, nullptr);
      else if (id == lst1 && code == LBN_SELCHANGE) selectionChanged(*c);
      else if (id == lst1 && code == LBN_DBLCLK) lineOpened(*c);
      else if (id == cmb1 && code == CBN_SELCHANGE) typeChanged(*c);
      else return FALSE;
      return TRUE;
    }
    case CDM_GETSPEC: return answer(copyOut(dlgText(h, edt1), w, l));
    case CDM_GETFILEPATH: return answer(copyOut(normalPath(dlgText(h, edt1), c->folder), w, l));
    case CDM_GETFOLDERPATH: return answer(copyOut(c->folder, w, l));
    case CDM_SETCONTROLTEXT:
      SetDlgItemText(h, static_cast<int>(w), reinterpret_cast<const char*>(l));
      return answer(0);
    case CDM_HIDECONTROL:
      ShowWindow(GetDlgItem(h, static_cast<int>(w)), SW_HIDE);
      return answer(0);
    default: return FALSE;
  }
}

// The chooser's script, run as the one step of its dialog's script: each
// action as the user's, on the real controls.
void scriptStep(HWND dialog, void* data) {
  Chooser& c = *static_cast<Chooser*>(data);
  const FileScript& s = c.script;
  if (s.hasFolder && !c.ended) {
    SetDlgItemText(dialog, edt1, s.folder.c_str());
    plat_DriverClickControl(dialog, IDOK);
    plat_DriverRunUntilIdle();
  }
  if (s.type != 0 && !c.ended) {
    if (!plat_DriverPickLine(dialog, cmb1, static_cast<int>(s.type) - 1, FALSE))
      fprintf(stderr, "file chooser: the script's type %u is no line of the type list\n", static_cast<unsigned>(s.type));
    plat_DriverRunUntilIdle();
  }
  if (s.hasNames && !c.ended) SetDlgItemText(dialog, edt1, s.names.c_str());
  if (!c.ended) {
    plat_DriverClickControl(dialog, s.command == IDCANCEL ? IDCANCEL : IDOK);
    plat_DriverRunUntilIdle();
  }
}

BOOL runChooser(OPENFILENAME* ofn, bool save) {
  setError(0);
  if (ofn == nullptr || ofn->lStructSize != sizeof(OPENFILENAME)) {
    setError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
    setError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook == nullptr) {
    setError(CDERR_NOHOOK);
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpTemplateName == nullptr) {
    setError(CDERR_NOTEMPLATE);
    return FALSE;
  }
  Chooser c;
  c.ofn = ofn;
  c.save = save;
  c.filters = readFilters(ofn->lpstrFilter);
  if (ofn->nFilterIndex < 1 || ofn->nFilterIndex > c.filters.size()) ofn->nFilterIndex = c.filters.empty() ? 0 : 1;
  // The proposed name: a path in an existing folder starts there.
  const std::string proposed(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  const std::string here = currentFolder();
  c.initialName = proposed;
  const size_t slash = proposed.rfind('/');
  if (!proposed.empty() && isFolder(normalPath(proposed, here))) {
    // A folder proposed (as the folder of an earlier answer of several
    // names): the chooser starts there with no name.
    c.folder = normalPath(proposed, here);
    c.initialName.clear();
  } else if (slash != std::string::npos && isFolder(normalPath(proposed.substr(0, slash + 1), here))) {
    c.folder = normalPath(proposed.substr(0, slash + 1), here);
    c.initialName = proposed.substr(slash + 1);
  } else if (ofn->lpstrInitialDir != nullptr && ofn->lpstrInitialDir[0] != '\0' &&
             isFolder(normalPath(ofn->lpstrInitialDir, here))) {
    c.folder = normalPath(ofn->lpstrInitialDir, here);
  } else {
    // Else where the last answer was, else the user's home folder.
    std::string last;
    {
      ChooserState& cs = chooserState();
      std::lock_guard<std::mutex> g(cs.lock);
      last = cs.lastFolder;
    }
    const char* home = getenv("HOME");
    if (!last.empty() && isFolder(last)) c.folder = last;
    else if (home != nullptr && home[0] == '/' && isFolder(normalPath(home, "/"))) c.folder = normalPath(home, "/");
    else c.folder = normalPath(here, "/");
  }
  // A script of the chooser's, else one of its template's; headless
  // without either the chooser is cancelled.
  bool scripted = false;
  {
    ChooserState& cs = chooserState();
    std::lock_guard<std::mutex> g(cs.lock);
    if (!cs.scripts.empty()) {
      c.script = std::move(cs.scripts.front());
      cs.scripts.pop_front();
      scripted = true;
    }
  }
  const bool headless = strcmp(plat_WinBackendName(), "headless") == 0;
  if (!scripted && headless && !platint::dialogScriptWaiting(kTemplate)) {
    fprintf(stderr, "file chooser: \"%s\" has no script; cancelled\n", ofn->lpstrTitle ? ofn->lpstrTitle : kTemplate);
    return FALSE;
  }
  if (scripted) platint::scriptDialogNext(kTemplate, scriptStep, &c);
  const INT_PTR result =
      DialogBoxParam(platformModule(), kTemplate, ofn->hwndOwner, chooserProc, reinterpret_cast<LPARAM>(&c));
  {
    ChooserState& cs = chooserState();
    std::lock_guard<std::mutex> g(cs.lock);
    for (auto it = cs.open.begin(); it != cs.open.end();) it = it->second == &c ? cs.open.erase(it) : std::next(it);
  }
  if (result == IDOK) {
    {
      ChooserState& cs = chooserState();
      std::lock_guard<std::mutex> g(cs.lock);
      cs.lastFolder = c.chosenFolder;
    }
    if (!(ofn->Flags & OFN_NOCHANGEDIR) && chdir(c.chosenFolder.c_str()) != 0)
      fprintf(stderr, "file chooser: cannot make \"%s\" the current folder\n", shownName(c.chosenFolder).c_str());
    return TRUE;
  }
  if (c.error != 0) setError(c.error);
  else if (result != IDCANCEL) setError(CDERR_DIALOGFAILURE);
  return FALSE;
}

}  // namespace

namespace platint {

int takeUnusedFileScripts() {
  ChooserState& cs = chooserState();
  std::lock_guard<std::mutex> g(cs.lock);
  for (size_t i = 0; i < cs.scripts.size(); ++i) fprintf(stderr, "file chooser: a script was not used\n");
  const int n = static_cast<int>(cs.scripts.size());
  cs.scripts.clear();
  return n;
}

void resetFileChooser() {
  ChooserState& cs = chooserState();
  std::lock_guard<std::mutex> g(cs.lock);
  cs.scripts.clear();
  cs.open.clear();
  cs.lastError = 0;
  cs.lastFolder.clear();
}

}  // namespace platint

extern "C" {

PLAT_API BOOL GetOpenFileName(OPENFILENAME* ofn) { return runChooser(ofn, false); }

PLAT_API BOOL GetSaveFileName(OPENFILENAME* ofn) { return runChooser(ofn, true); }

PLAT_API DWORD CommDlgExtendedError(void) {
  ChooserState& cs = chooserState();
  std::lock_guard<std::mutex> g(cs.lock);
  return cs.lastError;
}

PLAT_API void plat_ScriptFileChooser(const PLAT_FILESCRIPT* script) {
  if (script == nullptr) return;
  FileScript s;
  s.hasFolder = script->folder != nullptr;
  if (s.hasFolder) s.folder = script->folder;
  s.type = script->type;
  s.hasNames = script->names != nullptr;
  if (s.hasNames) s.names = script->names;
  s.command = script->command;
  ChooserState& cs = chooserState();
  std::lock_guard<std::mutex> g(cs.lock);
  cs.scripts.push_back(std::move(s));
}

}  // extern "C"
