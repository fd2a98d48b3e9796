// The contents window's callbacks: the texts and state of each line of the
// workspace, pointing the window at a document's active layer, the colour
// table the window offers, and the commands run on a line. A line is named
// by (document, page, layer): (0, 0, 0) is the workspace, d >= 1 names the
// workspace entry d - 1. The callbacks keep no state between calls.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_internal.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_colours.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

// Translates the lines of the contents window into objects of the document tree, describes them,
// and carries out commands on them. resolve checks a triple and fills a Line, entryAt then finds
// the layer or CAD layer behind it, and IMG_ContentsCommand sends each command code to a function
// that mostly begins with these two steps. Commands change the tree or a window's view properties,
// redraw the document's windows and tell the contents window through DLG_ContentsNotify. The
// counts in a Line are those at the time of resolve, so code that adds a page or layer has to
// resolve or count again.
constexpr int32_t kNodeClass = OBJCLASS_NODE;
constexpr int32_t kLayerClass = OBJCLASS_LAYER;
constexpr int32_t kCadClass = OBJCLASS_CAD_LAYER;
constexpr uint32_t kRasterKind = 1;

// Bits of the first word that status writes.
constexpr uint32_t kOpened = 0x001;
constexpr uint32_t kNotEditable = 0x002;
constexpr uint32_t kHidden = 0x004;
constexpr uint32_t kActiveEdit = 0x008;
constexpr uint32_t kNoColour = 0x010;
constexpr uint32_t kActiveRaster = 0x020;
constexpr uint32_t kUnsaved = 0x400;

// The contents window's table holds 16 colours.
constexpr int32_t kColourCount = 16;
constexpr int32_t kColourNameSize = 40;
// Texts are built with room for the longest information line.
constexpr size_t kBuildSize = 1024 + DLG_INFO_TEXT_MOST + 1;

// The buffer starts zeroed, so a text that was not filled in reads as empty.
std::string message(uint32_t id) {
  char text[512] = {};
  MSG_LoadString(id, text, sizeof text);
  return text;
}

// Copies with the caller's size as limit (at most size - 1 characters).
void copyCut(char* out, int32_t size, const std::string& text) {
  // A null buffer or a size of 0 is skipped. With size 5, "Layer 1" becomes "Laye" and a
  // terminator.
  if (out == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

int32_t classOf(void* o) { return o != nullptr ? OBJ_GetClass(o) : -1; }

// Destroys the list object alone; the pages or windows it names belong to others.
void dropList(void* list) {
  if (list != nullptr) OBJ_DestroyObject(list);
}

// The page count: -1 without an object, 0 for a document without pages.
int32_t pageCount(void* document) {
  // The children are looked at only after loading, since a document may not have its data in
  // memory yet.
  if (document == nullptr) return -1;
  DOC_LoadAllData(document);
  void* first = OBJ_GetFirstChild(document);
  // Layers directly under the document mean that it has no pages.
  if (first == nullptr || classOf(first) == kLayerClass) return 0;
  void* pages = DOC_GetPages(document);
  const int32_t n = OBJ_ListGetCount(pages);
  dropList(pages);
  return n;
}

// n counts from 0, and a number past the last page gives null. The data is not loaded here, so
// pageCount or another load must come first.
void* pageAt(void* document, int32_t n) {
  void* first = OBJ_GetFirstChild(document);
  if (first == nullptr || classOf(first) == kLayerClass) return nullptr;
  void* page = DOC_GetFirstPage(first, 1);
  for (int32_t i = 0; i < n && page != nullptr; ++i) page = DOC_GetNextPage(page, 1);
  return page;
}

// The CAD layers of a layer (a new list of referenced objects), or null.
void* cadLayers(void* child) { return classOf(child) == kLayerClass ? EEL_GetCadLayers(child) : nullptr; }

// Counts each child and, after it, the CAD layers it holds: two layers, the first with two CAD
// layers, make 4.
int32_t entryCount(void* node) {
  if (node == nullptr) return 0;
  if (classOf(node) == kNodeClass) DOC_LoadAllData(node);
  int32_t count = 0;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ++count;
    void* cads = cadLayers(c);
    count += OBJ_ListGetCount(cads);
    if (cads != nullptr) OBJ_DestroyListAndObjects(cads);
  }
  return count;
}

bool deleted(void* o) {
  const auto* record = tarvex::tslGet<PROP_FILE_RECORD>(o);
  return record != nullptr && ACL_IsState(record, ACL_STATE_DELETED, 0) != 0;
}

struct Entry {
  void* item = nullptr;  // the layer, or a CAD layer
  bool cad = false;
  // Children gone past before the entry. For a CAD layer this includes the layer that holds it.
  int32_t layersPassed = 0;
};

// Entry n (1-based) under the node: undeleted children, each followed by
// its CAD layers.
Entry entryAt(void* node, int32_t n) {
  // With layer A holding CAD layers a1 and a2, followed by layer B, entry 1 is A, 2 is a1, 3 is a2
  // and 4 is B. entryCount includes deleted children and this skips them, so a number within the
  // count can still find nothing: test item before use.
  Entry e;
  if (node == nullptr || n < 1) return e;
  int32_t count = 0;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (deleted(c)) continue;
    if (++count == n) {
      e.item = c;
      return e;
    }
    ++e.layersPassed;
    void* cads = cadLayers(c);
    const uint16_t k = OBJ_ListGetCount(cads);
    for (uint16_t i = 0; i < k; ++i) {
      if (++count == n) {
        e.item = OBJ_ListGetObject(cads, i);
        e.cad = true;
        break;
      }
    }
    if (cads != nullptr) OBJ_DestroyListAndObjects(cads);  // the document keeps the CAD layer
    if (e.item != nullptr) return e;
  }
  e.layersPassed = 0;
  return e;
}

DocwinData* selectedWindow(void* document) {
  void* list = DOC_GetDocwins(document);
  DocwinData* chosen = nullptr;
  const uint16_t n = OBJ_ListGetCount(list);
  for (uint16_t i = 0; i < n; ++i) {
    void* w = OBJ_ListGetObject(list, i);
    if (classOf(w) != kDocwinClass) continue;
    auto* record = static_cast<DocwinData*>(w);
    // The first window with a marker wins; without one the last window of the list is taken, and
    // without windows the answer is null.
    if (record->marker != 0) {
      chosen = record;
      break;
    }
    chosen = record;
  }
  dropList(list);
  return chosen;
}

int32_t windowCount(void* document) {
  void* list = DOC_GetDocwins(document);
  int32_t count = 0;
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i)
    if (classOf(OBJ_ListGetObject(list, i)) == kDocwinClass) ++count;
  dropList(list);
  return count;
}

bool minimised(const DocwinData* w) {
  return w != nullptr && w->guiRef.window != nullptr && IsIconic(w->guiRef.window);
}

// A line resolved: the workspace entry, its kind and the numbers derived.
struct Line {
  void* document = nullptr;
  // Set for an entry whose object is not a loaded document. Only its (d, 0, 0) line exists, and
  // the fields below keep their defaults.
  bool closed = false;
  // 0 when the layers hang directly under the document.
  int32_t pages = 0;
  // The object whose children are the entries: the page, or the document when it has no pages.
  void* node = nullptr;
  // Stays 0 for the document line of a multi-page document, whose layers are listed under its
  // pages.
  int32_t entries = 0;
  // Page counted from 1. It is 1 for a single-page document although its lines carry page 0.
  int32_t P = 0;
  // Entry counted from 1, as entryAt wants it, or 0 when there are no entries.
  int32_t L = 0;
};

// The document windows (class 1536) of a document, in the registry's order.
std::vector<DocwinData*> windowsOf(void* document) {
  // The pointers are copied out of the list, so commands can close or change windows while they go
  // through the result.
  std::vector<DocwinData*> out;
  void* list = DOC_GetDocwins(document);
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
    void* w = OBJ_ListGetObject(list, i);
    if (classOf(w) == kDocwinClass) out.push_back(static_cast<DocwinData*>(w));
  }
  dropList(list);
  return out;
}

void notify(int32_t d, int32_t p, int32_t l, int32_t code) { DLG_ContentsNotify(d, p, l, code, 0); }

// Brings the document's selected window forward; the window, or null.
DocwinData* bringForward(void* document) {
  DocwinData* w = selectedWindow(document);
  if (w == nullptr) return nullptr;
  // A window that is already active is returned as it is. Otherwise the change is announced first,
  // then the window gets the focus and, if minimised, is restored through its MDI client.
  if (w != COM_GetActiveDocwin()) {
    API_NotifyChangeDocwin(w, 1);
    HWND child = w->guiRef.window;
    if (child != nullptr) {
      SetFocus(child);
      if (IsIconic(child)) SendMessage(GetParent(child), WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
    }
  }
  return w;
}

void setCurrentPage(DocwinData* w, void* page) {
  if (w == nullptr || page == nullptr) return;
  if (w->currentPage != page) {
    // The notification goes out while currentPage still holds the old page.
    API_NotifyChangePage(w, page);
    w->currentPage = page;
  }
  // The window is displayed again even when the page did not change.
  VIW_DisplayComponent(w);
}

// The page a line stands for in a window: page P - 1 (the first for the
// document line), else the window's current page.
void* linePage(const Line& line, DocwinData* w) {
  if (line.pages > 0) return pageAt(line.document, line.P > 0 ? line.P - 1 : 0);
  return w != nullptr ? w->currentPage : nullptr;
}

// A new layer of the configured kind on the page (or on a document without
// pages): 0, or -1 logged.
int32_t addLayer(DocwinData* w, void* node) {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const int32_t configured = prefs != nullptr ? prefs->newLayerType : 8;
  // Kinds 2 to 8 may be configured. A missing setting or any other value, raster kind 1 included,
  // gives 8.
  const int32_t kind = configured >= 2 && configured <= 8 ? configured : 8;
  if (VIW_NewLayer(w, node, kind) != 0) {
    MSG_LogMsg_Named(-1, MSG_LAYER_ADD_FAILED, 0, 0, "contintf", __LINE__);
    return -1;
  }
  return 0;
}

// False when the triple names no line (the root is not resolved here).
bool resolve(int32_t d, int32_t p, int32_t l, Line& line) {
  // Every query and command on a line depends on these checks; when they fail, the Line may be
  // only partly filled and must not be used.
  if (d < 1 || p < 0 || l < 0 || d > CFG_GetNumInWorkspace()) return false;
  void* object = nullptr;
  int32_t windows = 0;
  if (CFG_GetDocument(d - 1, &object, &windows) < 0 || object == nullptr) return false;
  line.document = object;
  if (classOf(object) != kNodeClass && classOf(object) != kLayerClass && classOf(object) != OBJCLASS_NODE_257) {
    line.closed = true;
    return p == 0 && l == 0;
  }
  line.pages = pageCount(object);
  // A document with fewer than two pages has no page lines, so its layers are (d, 0, l).
  if (line.pages < 2 && p != 0) return false;
  // In a multi-page document page 0 stands for the document itself and has no layers.
  if (line.pages >= 2 && (p > line.pages || (p == 0 && l > 0))) return false;
  if (line.pages > 0) {
    line.node = pageAt(object, p > 0 ? p - 1 : 0);
    if (line.node == nullptr) return false;
  } else {
    line.node = object;
  }
  // The first layer shares its line with the page or document that holds it, so l runs from 0 to
  // entries - 1.
  line.entries = line.pages >= 2 && p == 0 ? 0 : entryCount(line.node);
  if (line.entries == 0 && l != 0) return false;
  if (line.entries > 0 && l >= line.entries) return false;
  // If page 2 of document 1 has 3 entries, (1, 2, 2) gives P = 2 and L = 3, while (1, 2, 3) is
  // refused. In a single-page document with layers, (1, 0, 0) gives P = 1 and L = 1.
  line.P = line.pages == 1 ? 1 : p;
  line.L = line.entries > 0 ? l + 1 : l;
  return true;
}

std::string kindName(uint32_t kind) {
  static constexpr uint32_t kNames[] = {MSG_KIND_RASTER,      MSG_KIND_LABEL,       MSG_KIND_CHANGE,
                                        MSG_KIND_ANNOTATION,  MSG_KIND_TEXT,        MSG_KIND_HOTSPOT,
                                        MSG_KIND_REDLINE,     MSG_KIND_FULL_CHANGE};
  return message(kind >= 1 && kind <= 8 ? kNames[kind - 1] : MSG_KIND_UNKNOWN);
}

const char* nameOf(void* o) {
  // CAD layers keep their name in a property set of their own. The answer is never null, so it can
  // go straight into a string.
  const auto* n = reinterpret_cast<const char*>(classOf(o) == kCadClass ? EEL_GetCadLayerProp(o, CADPROP_NAME)
                                                                        : TSL_GetProperty(o, PROP_NAME));
  return n != nullptr ? n : "";
}

// Appends the information line of an object to a text (built in a buffer
// with room for the longest line).
void appendInfo(std::string& text, void* object, int32_t mode) {
  std::string buffer(kBuildSize, '\0');
  if (DLG_GetInfoText(object, buffer.data(), mode) < 0) {
    // In mode 0 the text already ends with the kind of layer, so the line is closed even when
    // there is no information to add.
    if (mode == 0) text += "\n";
    return;
  }
  text += buffer.c_str();
}

// Collects the name in label and the description in built, and copies both out only at the end,
// cut to the caller's sizes.
int32_t data(int32_t d, int32_t p, int32_t l, char* text, int32_t textSize, char* info, int32_t infoSize) {
  if (d < 0 || p < 0 || l < 0 || textSize < 0 || infoSize < 0) return 0;
  if (d == 0) {
    if (p != 0 || l != 0) return 0;
    copyCut(text, textSize, message(MSG_CONTENTS_ROOT));
    copyCut(info, infoSize, message(MSG_CONTENTS_ROOT_INFO));
    return 1;
  }
  Line line;
  if (!resolve(d, p, l, line)) return 0;
  if (line.closed) {
    char name[1024] = {};
    FLR_GetFullFilename(line.document, name);
    copyCut(text, textSize, name);
    copyCut(info, infoSize, message(MSG_CONTENTS_CLOSED));
    return 1;
  }
  // A page or single-page document without layers has no object to describe, so fixed texts take
  // its place.
  if (line.entries == 0 && (line.pages == 1 || (line.pages >= 2 && p > 0))) {
    copyCut(text, textSize, message(line.pages == 1 ? MSG_CONTENTS_EMPTY_DOCUMENT : MSG_CONTENTS_EMPTY_PAGE));
    copyCut(info, infoSize, message(MSG_CONTENTS_ADD_LAYER));
    return 1;
  }
  std::string label;
  std::string built;
  void* item = nullptr;
  void* entriesUnder = nullptr;
  // This is the document line of a multi-page document, or a document with neither pages nor
  // layers.
  if (line.P == 0 && line.L == 0) {
    label = nameOf(line.document);
    appendInfo(built, line.document, 1);
    item = line.document;
  } else if (line.P == 0) {
    // The first layer's line of a document without pages also speaks for the document, so the
    // document's information comes first.
    if (l == 0) appendInfo(built, line.document, 1);
    entriesUnder = line.document;
  } else {
    // The message must hold two string places, for the page number and the page count. Each number
    // is at most 15 characters long, so 40 extra bytes are enough.
    const std::string form = message(MSG_CONTENTS_PAGE_OF);
    char number[16];
    char count[16];
    std::snprintf(number, sizeof number, "%1d", line.P);
    std::snprintf(count, sizeof count, "%1d", line.pages);
    std::string filled(form.size() + 40, '\0');
    std::snprintf(filled.data(), filled.size(), form.c_str(), number, count);
    built += filled.c_str();
    built += "\n";
    DOC_LoadAllData(line.document);
    void* page = pageAt(line.document, line.P - 1);
    if (line.L == 0) {
      char title[1024] = {};
      const char* t = page != nullptr ? TSL_GetPageTitle(page, title) : nullptr;
      label = t != nullptr ? t : "";
      item = page;
    } else {
      entriesUnder = page;
    }
  }
  if (entriesUnder != nullptr && line.L > 0) {
    // The entry is looked up under the page or document chosen above, and its name becomes the
    // label.
    const Entry e = entryAt(entriesUnder, line.L);
    item = e.item;
    if (e.item != nullptr && e.cad) {
      built += message(MSG_CONTENTS_CAD_LAYER) + "\n";
      const char* colour = EGF_XlatCOLOURtoSTR(static_cast<uint32_t>(EEL_GetCadLayerProp(e.item, CADPROP_COLOUR)));
      built += message(MSG_CONTENTS_COLOUR_LABEL) + " " + (colour != nullptr ? colour : "") + "\n";
    } else if (e.item != nullptr) {
      built += message(MSG_CONTENTS_LAYER) + " " +
               kindName(static_cast<uint32_t>(TSL_GetProperty(e.item, PROP_KIND)));
      appendInfo(built, e.item, 0);
    }
    if (e.item != nullptr) label = nameOf(e.item);
  }
  // The line passed resolve but no object was found for it; the texts say so and the answer is 0.
  if (item == nullptr) {
    copyCut(text, textSize, "???");
    copyCut(info, infoSize, "???");
    return 0;
  }
  copyCut(info, infoSize, "");
  std::string infoText;
  const int32_t windows = windowCount(line.document);
  if (p == 0 && l == 0) {
    // A multi-page document goes by its own name, others by the name of the first entry, which
    // shares the line.
    const std::string title = line.pages >= 2 ? nameOf(line.document) : label;
    const auto* record = tarvex::tslGet<PROP_FILE_RECORD>(line.document);
    const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    if (record != nullptr && record->fileName[0] != '\0' && prefs != nullptr && prefs->saveMode == 1) {
      // With two windows, window number 2 selected, file "plan.tif" and title "Site", the text is:
      // plan.tif:2 - "Site". The window number is left out when there is only one window.
      std::string out = record->fileName;
      if (windows > 1) {
        const DocwinData* w = selectedWindow(line.document);
        out += ":" + std::to_string(w != nullptr ? w->windowNumber : 0);
      }
      out += " - \"" + title + "\"";
      copyCut(text, textSize, out);
    } else {
      copyCut(text, textSize, title);
      infoText = message(MSG_CONTENTS_NO_FILE) + "\n";
    }
  } else {
    copyCut(text, textSize, label);
  }
  // The number of views comes after a note about a missing file and before the description built
  // above.
  if (windows > 1) infoText += std::to_string(windows) + " " + message(MSG_CONTENTS_VIEWS) + "\n";
  infoText += built;
  copyCut(info, infoSize, infoText);
  return 1;
}

int32_t cadColourIndex(uint32_t colour) {
  // Indexes 1 to 15 of the contents window's table, by exact value: 1 is
  // white, 2 to 15 the standard colours 1 to 14 (blue to grey).
  if (colour == 0xFFFFFF) return 1;
  for (int32_t i = 1; i < 15; ++i)
    if (kStandardColours[i] == colour) return i + 1;
  // A colour outside the table is shown as entry 0, the standard colour.
  return 0;
}

int32_t status(int32_t d, int32_t p, int32_t l, uint32_t* out) {
  if (d < 0 || p < 0 || l < 0 || out == nullptr) return 0;
  if (d == 0) {
    // The root writes only the first word; the second keeps what the caller had in it.
    out[0] = kOpened;
    return p == 0 && l == 0 ? 1 : 0;
  }
  uint32_t flags = kOpened | kNoColour;
  // -1 stands for a line without a colour of its own.
  int32_t colour = -1;
  // Writes both words together, so out must have room for two. A line that resolve refuses leaves
  // them untouched.
  auto finish = [&](int32_t answer) {
    out[0] = flags;
    out[1] = static_cast<uint32_t>(colour);
    return answer;
  };
  Line line;
  if (!resolve(d, p, l, line)) return 0;
  if (line.closed) {
    // A closed entry is the one case here without kOpened.
    flags = kNotEditable | kHidden;
    return finish(1);
  }
  DocwinData* window = selectedWindow(line.document);
  if (line.pages >= 2 && p == 0) {
    if (minimised(window)) flags |= kHidden;
    return finish(1);
  }
  if (line.entries == 0) {
    flags |= kNotEditable;
    if (line.pages > 0 && minimised(window)) flags |= kHidden;
    return finish(1);
  }
  const Entry e = entryAt(line.node, line.L);
  if (e.item == nullptr) return finish(0);
  if (e.cad) {
    // The flags are set anew, which also drops kNoColour: a CAD layer has a colour but cannot be
    // edited.
    flags = kOpened | kNotEditable;
    if (EEL_GetCadLayerProp(e.item, CADPROP_SHOWN) == 0) flags |= kHidden;
    colour = cadColourIndex(static_cast<uint32_t>(EEL_GetCadLayerProp(e.item, CADPROP_COLOUR)));
    return finish(1);
  }
  void* layer = e.item;
  const bool raster = static_cast<uint32_t>(TSL_GetProperty(layer, PROP_KIND)) == kRasterKind;
  void* page = window != nullptr ? window->currentPage : nullptr;
  const auto k = static_cast<int16_t>(TSL_GetViewProperty(window, layer, VPROP_COLOUR));
  // Turns the stored 16-colour index into an entry of the window's table: 15 becomes 1, 254 and
  // 255 become 0, and the rest move up by one, so 3 becomes 4. cadColourIndex numbers the standard
  // colours in the same way.
  colour = k == 15 ? 1 : (k == 254 || k == 255) ? 0 : k + 1;
  if (page != nullptr && window != nullptr) {
    // Whether a layer is active is kept per window and page, so only the selected window's current
    // page counts.
    if (!raster && tarvex::tslViewGet<VPROP_EDIT_LAYER>(window, page) == layer) flags |= kActiveEdit;
    if (raster && tarvex::tslViewGet<VPROP_RASTER_LAYER>(window, page) == layer) flags |= kActiveRaster;
  }
  if (minimised(window) || TSL_GetViewProperty(window, layer, VPROP_SHOWN) == 0) flags |= kHidden;
  if (raster) flags |= kNotEditable;
  const auto* record = tarvex::tslGet<PROP_FILE_RECORD>(layer);
  const int32_t mode = COM_IsDBIStartup();
  // A raster layer counts as unsaved as soon as it lacks the saved state; other kinds must also be
  // modified.
  if (record != nullptr && ACL_IsState(record, ACL_STATE_SAVED, mode) == 0 &&
      (raster || ACL_IsState(record, ACL_STATE_MODIFIED, mode) != 0))
    flags |= kUnsaved;
  const ColourTable* table = raster ? static_cast<const ElsData*>(layer)->palette : nullptr;
  // A raster layer can take a colour only when its palette has 1 bit per pixel, or 2 to 8 bits of
  // grey. For others, and without a palette, kNoColour stays and the colour is 0.
  const bool colourless = raster && (table == nullptr || !(table->bitsPerPixel == 1 ||
                                                           (table->bitsPerPixel >= 2 && table->bitsPerPixel <= 8 &&
                                                            table->greyKind != 0)));
  if (colourless)
    colour = 0;
  else
    flags &= ~kNoColour;
  return finish(1);
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

TARVEX_API int32_t IMG_GetContentsData(int32_t document, int32_t page, int32_t layer, char* text, int32_t textSize,
                                       char* info, int32_t infoSize) {
  // Answers 1 for a line that was described. A triple that names no line gives 0 and leaves both
  // buffers as they were.
  return data(document, page, layer, text, textSize, info, infoSize);
}

TARVEX_API int32_t IMG_GetContentsStatus(int32_t document, int32_t page, int32_t layer, uint32_t* status) {
  return tarvex::img::status(document, page, layer, status);
}

TARVEX_API int32_t img_PointContents(void* document, void* window, int32_t full) {
  // Either argument may be null: a document alone uses its selected window, a window alone the
  // document of its current page, and neither points at the workspace line.
  auto* w = static_cast<DocwinData*>(window);
  if (w == nullptr && document == nullptr) {
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_POINT_AT, 0);
    return 1;
  }
  void* current = w != nullptr ? w->currentPage : nullptr;
  void* root = document != nullptr ? document : (current != nullptr ? OBJ_GetRoot(current) : nullptr);
  if (root == nullptr) return 1;
  const int32_t d = CFG_FindDocumentInWorkspace(root) + 1;
  const int32_t pages = pageCount(root);
  int32_t p = 0;
  void* node = root;
  if (pages >= 2) {
    if (current == nullptr) return 0;
    void* list = DOC_GetPages(root);
    // The page number is found by comparing pointers. If the window's page is not one of this
    // document's, p stays 0 and there is no line to point at.
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i)
      if (OBJ_ListGetObject(list, i) == current) p = i + 1;
    dropList(list);
    if (p == 0) return 0;
    node = current;
  } else if (pages == 1) {
    node = current != nullptr ? current : pageAt(root, 0);
  }
  if (w == nullptr) w = selectedWindow(root);
  int32_t l = 0;
  if (w != nullptr && node != nullptr) {
    void* page = w->currentPage;
    const int32_t children = OBJ_CountLoadedChildren(node);
    const int32_t count = entryCount(node);
    // Looks for the layer that is active for its kind in the window. CAD layers are passed over
    // but still counted, because they have lines too: if A holds a1 and a2 and the next layer B is
    // active, n is 4 and l is 3.
    for (int32_t n = 1; n <= count; ++n) {
      const Entry e = entryAt(node, n);
      if (e.layersPassed >= children || e.item == nullptr) break;
      if (e.cad) continue;
      const bool raster = static_cast<uint32_t>(TSL_GetProperty(e.item, PROP_KIND)) == kRasterKind;
      if (reinterpret_cast<void*>(TSL_GetViewProperty(w, page, raster ? VPROP_RASTER_LAYER : VPROP_EDIT_LAYER)) ==
          e.item) {
        l = n - 1;
        break;
      }
    }
  }
  // The document line's status and text are refreshed before the pointer moves.
  if (full != 0) {
    DLG_ContentsNotify(d, 0, 0, DLG_CONTENTS_STATUS, 0);
    DLG_ContentsNotify(d, 0, 0, DLG_CONTENTS_LINE_TEXT, 0);
  }
  DLG_ContentsNotify(d, p, l, DLG_CONTENTS_POINT_AT, 0);
  return 1;
}

TARVEX_API int32_t IMG_PointAtDocument(void* window) {
  // The class is checked here because img_PointContents casts the pointer without a check.
  if (window != nullptr && classOf(window) != kDocwinClass) return 0;
  if (window == nullptr) {
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_POINT_AT, 0);
    return 1;
  }
  return img_PointContents(nullptr, window, 1);
}

TARVEX_API void img_SendContentsColours(void) {
  struct Colour {
    char* name;
    uint32_t value;
  };
  // The extra entry keeps a null name and ends the table. The table lives on the stack, so the
  // receiver has to take what it needs during the call.
  Colour table[kColourCount + 1] = {};
  // The names are static, so pointers to them stay valid after the call, until the next one fills
  // them anew.
  static char names[kColourCount][kColourNameSize];
  memset(names, 0, sizeof names);
  for (int32_t i = 0; i < kColourCount; ++i) {
    table[i].name = names[i];
    if (i == 0) {
      copyCut(names[i], kColourNameSize, message(MSG_COLOUR_STANDARD));
      // colourIndex recognises this value and turns it into a layer's standard colour.
      table[i].value = 0x8000000;
    } else if (i == 1) {
      copyCut(names[i], kColourNameSize, message(MSG_COLOUR_MONOCHROME));
      table[i].value = 0xFFFFFF;
    } else {
      // Entry 2 is colour 1 of the 16, entry 15 is colour 14. The value is then looked up from the
      // name, so a name and its value belong together.
      const char* n = EGF_XlatCOLOUR16toSTR(i - 1);
      copyCut(names[i], kColourNameSize, n != nullptr ? n : "");
      table[i].value = EGF_XlatSTRtoCOLOUR(names[i]);
    }
  }
  table[kColourCount].name = nullptr;
  DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_COLOURS, reinterpret_cast<intptr_t>(table));
}

namespace tarvex::img {
namespace {

// A layer may be copied: not deleted, the copy bit, and a vector layer
// holding at least one element.
bool copyable(void* layer) {
  if (classOf(layer) != kLayerClass || deleted(layer)) return false;
  if ((static_cast<ElsData*>(layer)->permissions & 0x4000u) == 0) return false;
  const auto kind = static_cast<uint32_t>(TSL_GetProperty(layer, PROP_KIND));
  // Raster layers are not asked for elements.
  if (kind >= 2 && kind <= 8 && EEL_CountAllObjects(layer) < 1) return false;
  return true;
}

int32_t canCopy(int32_t d, int32_t p, int32_t l) {
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  if (line.pages >= 2 && p == 0) return 1;
  // A page line can be copied when at least one of its layers can.
  if (l == 0 && line.pages > 0) {
    for (void* c = OBJ_GetFirstChild(line.node); c != nullptr; c = OBJ_GetNextSibling(c))
      if (copyable(c)) return 1;
    return 0;
  }
  if (line.entries == 0) return 0;
  const Entry e = entryAt(line.node, line.L);
  if (e.item == nullptr || e.cad) return 0;
  return copyable(e.item) ? 1 : 0;
}

int32_t moveEntry(int32_t d, int32_t p, int32_t l, intptr_t extra) {
  if (extra == 0) return 0;
  // extra points to the direction: 0 one place up, 1 one place down, 2 to the first place, 3 to
  // the last.
  const int32_t direction = *reinterpret_cast<const int32_t*>(extra);
  Line line;
  if (!resolve(d, p, l, line)) return 0;
  if (p == 0 && l == 0) {
    CFG_WorkspaceMoveDocument(d - 1, direction);
    if (direction == 0) DLG_ContentsNotify(d - 1, 0, 0, DLG_CONTENTS_POINT_AT, 0);
    if (direction == 1) DLG_ContentsNotify(d + 1, 0, 0, DLG_CONTENTS_POINT_AT, 0);
    return 1;
  }
  if (line.closed) return 0;
  void* layer = nullptr;
  if (l == 0) {
    // A page line moves the page among its siblings (a document without
    // pages has no page line of its own to move).
    if (line.pages < 2 || p == 0) return 1;
    layer = pageAt(line.document, p - 1);
  } else {
    const Entry e = entryAt(line.node, line.L);
    if (e.item == nullptr || e.cad) return 1;
    layer = e.item;
  }
  if (layer == nullptr) return 1;
  void* parent = OBJ_GetParent(layer);
  void* previous = OBJ_GetPrevSibling(layer);
  void* next = OBJ_GetNextSibling(layer);
  switch (direction) {
    case 0:
      // OBJ_MoveObject takes the new predecessor. Moving up by one means following the sibling
      // before the previous one, or null when the previous one is first.
      if (previous != nullptr) OBJ_MoveObject(parent, OBJ_GetPrevSibling(previous), layer);
      break;
    case 1:
      if (next != nullptr) OBJ_MoveObject(parent, next, layer);
      break;
    case 2:
      if (previous != nullptr) OBJ_MoveObject(parent, nullptr, layer);
      break;
    case 3:
      if (next != nullptr) OBJ_MoveObject(parent, OBJ_GetLastChild(parent), layer);
      break;
    default:
      return 0;
  }
  if ((direction == 0 || direction == 1) && l == 0) {
    // A page line's number is its place among the pages, so the new line is one lower or higher.
    DLG_ContentsNotify(d, direction == 0 ? p - 1 : p + 1, 0, DLG_CONTENTS_POINT_AT, 0);
  } else if (direction == 0 || direction == 1) {
    int32_t position = 0;
    for (void* c = OBJ_GetFirstChild(parent); c != nullptr && c != layer; c = OBJ_GetNextSibling(c)) ++position;
    DLG_ContentsNotify(d, p, position, DLG_CONTENTS_POINT_AT, 0);
  }
  // The order of pages or layers can affect each window of the document, so all are redrawn.
  void* list = DOC_GetDocwins(line.document);
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) VIW_UpdateWindow(OBJ_ListGetObject(list, i), 1042);
  dropList(list);
  return 1;
}

int32_t addLayerCommand(int32_t d, int32_t p, int32_t l) {
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  // All windows of the document turn to the line's page, but the layer is made once, through the
  // first of them. A document without windows gets no layer.
  const std::vector<DocwinData*> windows = windowsOf(line.document);
  void* target = nullptr;
  for (size_t i = 0; i < windows.size(); ++i) {
    void* page = linePage(line, windows[i]);
    setCurrentPage(windows[i], page);
    if (i == 0) {
      target = line.pages > 0 ? page : line.document;
      if (addLayer(windows[i], target) != 0) {
        MSG_LogMsg_Named(-1, MSG_LAYER_ADD_FAILED, 0, 0, "contintf", __LINE__);
        return 1;
      }
    }
  }
  for (DocwinData* w : windows) VIW_UpdateWindow(w, 1042);
  // The entries are counted again after the addition. With 3 before and 4 now, the new last line
  // is number 3.
  if (target != nullptr) notify(d, p, entryCount(target) - 1, DLG_CONTENTS_POINT_AT);
  return 1;
}

// Unlinks and releases a node; a refused release puts it back where it was
// (holding the tree's reference again), so that nothing is left unlinked.
bool removeNode(void* node) {
  // The parent and the previous sibling are noted first, because the unlinked node no longer tells
  // where it stood.
  void* parent = OBJ_GetParent(node);
  void* previous = OBJ_GetPrevSibling(node);
  OBJ_RemoveObject(node);
  if (OBJ_DestroyObject(node) == 0) return true;
  if (OBJ_GetReference(node) == 0) OBJ_AddReference(node);
  if (parent != nullptr) OBJ_InsertObject(parent, previous, node);
  return false;
}

int32_t deletePage(int32_t d, int32_t p, const Line& line) {
  void* page = pageAt(line.document, p - 1);
  if (page == nullptr) return 0;
  const std::vector<DocwinData*> windows = windowsOf(line.document);
  // When the operation is intercepted, the windows are only notified and redrawn; the page is not
  // removed here.
  if (API_OperationInterceptNotifyRequired(1) != 0) {
    for (DocwinData* w : windows) API_NotifyPageDeleteIntercept(w, page);
    for (DocwinData* w : windows) VIW_DisplayComponent(w);
    notify(0, 0, 0, DLG_CONTENTS_RESET);
    return 1;
  }
  // Windows showing the page let go of it before it is destroyed, and get it back if the removal
  // is refused.
  std::vector<DocwinData*> showing;
  for (DocwinData* w : windows)
    if (w->currentPage == page) {
      showing.push_back(w);
      w->currentPage = nullptr;
    }
  if (!removeNode(page)) {
    for (DocwinData* w : showing) w->currentPage = page;
    return 0;
  }
  if (line.pages == 2) {
    void* remaining = pageAt(line.document, 0);
    for (DocwinData* w : windows) w->currentPage = nullptr;
    if (remaining != nullptr) {
      // The remaining page becomes a root of its own and takes the
      // document's place in the workspace; the emptied document goes.
      const int32_t index = CFG_FindDocumentInWorkspace(line.document);
      OBJ_RemoveObject(remaining);
      if (CFG_AddToWorkspace(remaining) == 0) {
        // The page was added at the end and moves up until it stands right after the old document.
        // With the document at index 1 and 5 entries now, it goes from 4 to 3 to 2; removing the
        // old document then leaves it at 1.
        for (int32_t at = CFG_GetNumInWorkspace() - 1; at > index + 1; --at) CFG_WorkspaceMoveDocument(at, 0);
        CFG_RemoveDocumentFromWorkspace(line.document, 0);
      }
      for (DocwinData* w : windows) setCurrentPage(w, remaining);
      bringForward(remaining);
    }
  } else {
    const int32_t left = OBJ_CountLoadedChildren(line.document);
    for (DocwinData* w : windows) {
      if (w->currentPage != nullptr) {
        VIW_DisplayComponent(w);
        continue;
      }
      // The page that moved up into the gap is shown, or the last one. Deleting page 2 of 5 shows
      // the former page 3; deleting page 5 leaves 4 pages and shows page 4.
      setCurrentPage(w, left > p - 1 ? pageAt(line.document, p - 1) : pageAt(line.document, left - 1));
    }
  }
  notify(0, 0, 0, DLG_CONTENTS_RESET);
  return 1;
}

int32_t deleteLayer(const Line& line) {
  const Entry e = entryAt(line.node, line.L);
  // A CAD layer cannot be deleted on its own.
  if (e.item == nullptr || e.cad) {
    notify(0, 0, 0, DLG_CONTENTS_RESET);
    return 0;
  }
  void* layer = e.item;
  // A layer that may not be deleted is left alone without a message, and the command counts as
  // handled.
  if (deleted(layer) || (static_cast<ElsData*>(layer)->permissions & 0x80000u) == 0) return 1;
  const std::vector<DocwinData*> windows = windowsOf(line.document);
  bool asked = false;
  for (DocwinData* w : windows) {
    // The question comes once, however many windows there are. Cancelling, or a save that fails,
    // keeps the layer.
    if (!asked && (TSL_GetObjectState(layer, 0) & 3) != 0) {
      asked = true;
      const int answer = MSG_DispInfo(MSG_SAVE_LAYER_BEFORE_REMOVING, MB_YESNOCANCEL | MB_ICONQUESTION,
                                      reinterpret_cast<intptr_t>(nameOf(layer)), 0);
      if (answer == MSG_ANSWER_CANCEL) return 1;
      if (answer == MSG_ANSWER_YES && VIW_SaveDocument(w, layer, 3) == -1) return 1;
    }
    // The page must not go on naming a layer that is about to be destroyed.
    if (w->currentPage != nullptr && tarvex::tslViewGet<VPROP_EDIT_LAYER>(w, w->currentPage) == layer)
      TSL_SetViewProperty(w, w->currentPage, VPROP_EDIT_LAYER, 0);
    VIW_UpdateWindow(w, 1042);
  }
  removeNode(layer);
  if (!windows.empty()) notify(0, 0, 0, DLG_CONTENTS_RESET);
  return 1;
}

int32_t deleteCommand(int32_t d, int32_t p, int32_t l) {
  Line line;
  if (!resolve(d, p, l, line)) return 0;
  if (line.closed) {
    CFG_RemoveDocumentFromWorkspace(line.document, 0);
    notify(0, 0, 0, DLG_CONTENTS_RESET);
    return 1;
  }
  // The document line closes the document's windows instead of removing nodes from the tree. In a
  // document with fewer than two pages, the first layer shares this line and so falls under this
  // case.
  if (p == 0 && l == 0) {
    // Going through a copied list matters here, since the close messages can change the document's
    // own list of windows.
    for (DocwinData* w : windowsOf(line.document))
      if (w->guiRef.window != nullptr) SendMessage(w->guiRef.window, WM_CLOSE, 0, 0);
    notify(0, 0, 0, DLG_CONTENTS_RESET);
    return 1;
  }
  if (p >= 1 && l == 0 && line.pages >= 2) return deletePage(d, p, line);
  return deleteLayer(line);
}

int32_t showCommand(int32_t d, int32_t p, int32_t l, bool show, intptr_t extra) {
  Line line;
  if (!resolve(d, p, l, line)) return 0;
  if (line.closed) return show ? -1 : 0;  // reopening a closed entry is the open command's
  const std::vector<DocwinData*> windows = windowsOf(line.document);
  // On the document line of a multi-page document the command restores or minimises windows and
  // leaves the layers alone.
  if (line.pages >= 2 && p == 0) {
    for (DocwinData* w : windows) {
      HWND child = w->guiRef.window;
      if (child == nullptr) continue;
      if (show && IsIconic(child)) SendMessage(GetParent(child), WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
      if (!show && !IsIconic(child)) ShowWindow(child, SW_SHOWMINNOACTIVE);
    }
    if (show) {
      DocwinData* w = selectedWindow(line.document);
      if (w != nullptr && w->guiRef.window != nullptr)
        SendMessage(GetParent(w->guiRef.window), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->guiRef.window), 0);
    }
    notify(d, 0, 0, DLG_CONTENTS_STATUS);
    return 1;
  }
  DocwinData* w = bringForward(line.document);
  void* page = linePage(line, w);
  if (line.pages > 0) setCurrentPage(w, page);
  void* node = line.pages > 0 ? page : line.document;
  if (show && node != nullptr && OBJ_GetFirstChild(node) == nullptr) {
    addLayerCommand(d, p, 0);
    notify(0, 0, 0, DLG_CONTENTS_RESET);
    // The entry count was taken while the page was empty, so the line is resolved again before its
    // entry is looked up.
    resolve(d, p, l, line);
  }
  const Entry e = entryAt(node, line.L > 0 ? line.L : 1);
  if (e.item == nullptr) {
    if (show) img_PointContents(line.document, w, 0);
    return 1;
  }
  if (w == nullptr) return 1;
  if (e.cad) {
    EEL_SetCadLayerProp(e.item, CADPROP_SHOWN, show ? 1 : 0);
    VIW_UpdateWindow(w, 1042);
    return 1;
  }
  void* layer = e.item;
  if (!show) {
    // Hiding happens only when the layer is shown, which saves a redraw that would change nothing.
    if (TSL_GetViewProperty(w, layer, VPROP_SHOWN) == 1) {
      VIW_HideLayer(w, layer);
      VIW_UpdateWindow(w, 1042);
    }
    return 1;
  }
  bool changed = false;
  if (TSL_GetViewProperty(w, layer, VPROP_SHOWN) != 1) {
    VIW_ShowLayer(w, layer);
    changed = true;
  }
  // With extra set, the layer also becomes the active one on the page. Raster and edit layers have
  // separate properties, and the other kind's is cleared so that only one is active.
  if (extra != 0 && w->currentPage != nullptr) {
    const bool raster = static_cast<uint32_t>(TSL_GetProperty(layer, PROP_KIND)) == kRasterKind;
    const ViewPropertyId mine = raster ? VPROP_RASTER_LAYER : VPROP_EDIT_LAYER;
    const ViewPropertyId other = raster ? VPROP_EDIT_LAYER : VPROP_RASTER_LAYER;
    TSL_SetViewProperty(w, w->currentPage, mine, 0);
    TSL_SetViewProperty(w, w->currentPage, mine, reinterpret_cast<intptr_t>(layer));
    TSL_SetViewProperty(w, w->currentPage, other, 0);
    changed = true;
  }
  if (changed) VIW_UpdateWindow(w, 1042);
  img_PointContents(line.document, w, 0);
  return 1;
}

GuiRef frameRef() {
  GuiRef ref{};
  ref.window = COM_GetFrameWnd();
  return ref;
}

int32_t editCommand(int32_t d, int32_t p, int32_t l) {
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  if (line.pages >= 2 && p == 0) return 0;
  void* node = line.pages > 0 ? pageAt(line.document, p > 0 ? p - 1 : 0) : line.document;
  // An empty page or document gets a layer first, so that there is something to edit.
  if (node != nullptr && OBJ_GetFirstChild(node) == nullptr) addLayerCommand(d, p, 0);
  // Uses l + 1 rather than line.L, which was worked out before a layer may have been added and
  // would still be 0.
  const Entry e = entryAt(node, l + 1);
  if (e.item == nullptr) {
    notify(d, 0, 0, DLG_CONTENTS_STATUS);
    return 0;
  }
  DocwinData* w = bringForward(line.document);
  if (w != nullptr) {
    void* page = linePage(line, w);
    if (line.pages > 0) setCurrentPage(w, page);
    page = w->currentPage;
    // A CAD layer is only made visible. A raster layer becomes the page's active raster layer and
    // takes away the edit layer; any other layer becomes the edit layer.
    if (e.cad) {
      EEL_SetCadLayerProp(e.item, CADPROP_SHOWN, 1);
    } else if (static_cast<uint32_t>(TSL_GetProperty(e.item, PROP_KIND)) == kRasterKind) {
      TSL_SetViewProperty(w, page, VPROP_RASTER_LAYER, reinterpret_cast<intptr_t>(e.item));
      TSL_SetViewProperty(w, page, VPROP_EDIT_LAYER, 0);
      TSL_SetViewProperty(w, page, VPROP_SHOWN, 1);
    } else {
      TSL_SetViewProperty(w, page, VPROP_EDIT_LAYER, reinterpret_cast<intptr_t>(e.item));
    }
    VIW_UpdateWindow(w, 1042);
    notify(d, p, l, DLG_CONTENTS_POINT_AT);
  }
  notify(d, 0, 0, DLG_CONTENTS_STATUS);
  return 1;
}

// The 16-colour index a colour of the table stands for on a layer.
int32_t colourIndex(uint32_t colour, bool raster) {
  // The standard colour is stored as 254 on a vector layer. A raster layer takes the configured
  // colour instead, or 15 when none is configured.
  if (colour == 0x8000000u) {
    if (!raster) return 254;
    const auto* view = static_cast<const ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
    const int32_t configured = view != nullptr ? view->rastColor : 0;
    return configured != 0 ? configured : 15;
  }
  if (colour == 0xFFFFFFu) return 15;
  if (colour == 0x8100000u) return 255;
  // Other colours go through their name: the value gives a name, and the name gives the index.
  char name[kColourNameSize] = {};
  const char* text = EGF_XlatCOLOURtoSTR(colour);
  copyCut(name, kColourNameSize, text != nullptr ? text : "");
  return EGF_XlatSTRtoCOLOUR16(name);
}

int32_t colourCommand(int32_t d, int32_t p, int32_t l, intptr_t extra) {
  if (extra == 0) return 0;
  // extra points to the 32-bit colour value chosen from the table.
  const uint32_t colour = *reinterpret_cast<const uint32_t*>(extra);
  Line line;
  if (!resolve(d, p, l, line) || line.closed || line.entries == 0) return 0;
  const Entry e = entryAt(line.node, line.L);
  if (e.item == nullptr) return 0;
  DocwinData* w = bringForward(line.document);
  void* page = linePage(line, w);
  if (line.pages > 0) setCurrentPage(w, page);
  if (e.cad) {
    // A CAD layer's colour belongs to the layer itself and not to a window's view, so it is set
    // even when the document has no window.
    if (static_cast<uint32_t>(EEL_GetCadLayerProp(e.item, CADPROP_COLOUR)) != colour) {
      EEL_SetCadLayerProp(e.item, CADPROP_FORCED_COLOUR, colour);
      if (w != nullptr) VIW_UpdateWindow(w, 1042);
    }
    return 1;
  }
  if (w == nullptr) return 1;
  if (w->currentPage != nullptr) DOC_GetView(w, w->currentPage);
  const bool raster = static_cast<uint32_t>(TSL_GetProperty(e.item, PROP_KIND)) == kRasterKind;
  const int32_t index = colourIndex(colour, raster);
  if (TSL_GetViewProperty(w, e.item, VPROP_COLOUR) != index) {
    TSL_SetViewProperty(w, e.item, VPROP_COLOUR, index);
    // The reference window, when there is one, gets the same colour so that both show the layer
    // alike.
    if (void* reference = COM_GetRefDocwin(); reference != nullptr) TSL_SetViewProperty(reference, e.item, VPROP_COLOUR, index);
    VIW_UpdateWindow(w, 1042);
  }
  return 1;
}

int32_t propertiesCommand(int32_t d, int32_t p, int32_t l) {
  const GuiRef frame = frameRef();
  if (d == 0) {
    DLG_AboutBox(&frame);
    return 1;
  }
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  DocwinData* selected = selectedWindow(line.document);
  if (line.pages >= 2 && p == 0) {
    DLG_FileInfo(&frame, selected);
    return 1;
  }
  if (line.entries == 0) {
    if (line.pages == 0) {
      MSG_DispInfo(MSG_NO_PROPERTIES_EMPTY, 18, 0, 0);
      return 1;
    }
    return 0;
  }
  const Entry e = entryAt(line.node, line.L);
  if (e.item == nullptr) return 0;
  if (e.cad) {
    MSG_DispInfo(MSG_NO_PROPERTIES_CAD, 18, 0, 0);
    return 1;
  }
  void* layer = e.item;
  DLG_ElementInfo(&frame, layer);
  // The page, or a document without pages, takes the name of its first layer, which the dialog may
  // have changed, and is marked as modified.
  if (l == 0) {
    TSL_SetProperty(line.node, PROP_NAME, reinterpret_cast<intptr_t>(nameOf(layer)));
    auto* record = tarvex::tslGet<PROP_FILE_RECORD>(line.node);
    if (record != nullptr) record->accessState |= ACL_STATE_MODIFIED;
  }
  if (selected != nullptr && selected->currentPage != nullptr) {
    const bool raster = static_cast<uint32_t>(TSL_GetProperty(layer, PROP_KIND)) == kRasterKind;
    // If the layer is the active one of its kind in the selected window, it is made visible and
    // the window redrawn.
    if (reinterpret_cast<void*>(TSL_GetViewProperty(selected, selected->currentPage,
                                                    raster ? VPROP_RASTER_LAYER : VPROP_EDIT_LAYER)) == layer) {
      TSL_SetViewProperty(selected, layer, VPROP_SHOWN, 1);
      VIW_UpdateWindow(selected, 1042);
    }
  }
  if (selected != nullptr) VIW_SetWindowText(selected);
  return 1;
}

// A new empty document in a new window.
int32_t newDocument() {
  void* page = DOC_CreateNewPage();
  if (page == nullptr) return -1;
  // The page is destroyed here only if the workspace refuses it.
  if (CFG_AddToWorkspace(page) != 0) {
    OBJ_DestroyObject(page);
    return -1;
  }
  void* windows = VIW_NewDocumentWindows(img_GetMdiClient(), page, 1);
  if (windows == nullptr) return -1;
  dropList(windows);
  notify(0, 0, 0, DLG_CONTENTS_RESET);
  return 1;
}

int32_t insertCommand(int32_t d, int32_t p, int32_t l) {
  if (d == 0) return p == 0 && l == 0 ? newDocument() : 0;
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  // On the root and on a document line, inserting means a new document; on a page line a page, and
  // on a layer line a layer.
  if (p == 0 && l == 0) return newDocument();
  const std::vector<DocwinData*> windows = windowsOf(line.document);
  for (size_t i = 0; i < windows.size(); ++i) {
    void* page = linePage(line, windows[i]);
    if (line.pages > 0) setCurrentPage(windows[i], page);
    // Each window turns to the page, but the insertion itself is done once, through the first
    // window.
    if (i != 0) continue;
    if (l == 0) {
      // A new empty page before the line's page.
      img_PageInsert(windows[i], 2, 0);
      continue;
    }
    void* node = line.pages > 0 ? page : line.document;
    if (addLayer(windows[i], node) != 0) {
      MSG_LogMsg_Named(-1, MSG_LAYER_ADD_FAILED, 0, 0, "contintf", __LINE__);
      break;
    }
    // The new layer takes the place of the line.
    void* added = OBJ_GetLastChild(node);
    void* before = OBJ_GetNthChild(node, l - 1);
    if (added != nullptr && before != nullptr && before != added) OBJ_MoveObject(node, before, added);
  }
  for (DocwinData* w : windows) VIW_UpdateWindow(w, 1042);
  notify(0, 0, 0, DLG_CONTENTS_RESET);
  return 1;
}

// Nested tree nodes under the node move up to its level, in order, right
// after the node that held them; the emptied node goes.
void dissolveNested(void* node) {
  // The scan starts again after each node dissolved, because that node is gone and its siblings
  // have changed. It ends after a pass that finds none.
  for (bool again = true; again;) {
    again = false;
    for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
      // A node counts as nested only when its first child is a tree node too; a page holding
      // layers is left alone.
      void* first = classOf(c) == kNodeClass ? OBJ_GetFirstChild(c) : nullptr;
      if (first == nullptr || classOf(first) != kNodeClass) continue;
      // Each child goes in after the one before it, which keeps the order: X holding a and b,
      // followed by Y, becomes a, b, Y.
      void* after = c;
      while (void* g = OBJ_GetFirstChild(c)) {
        OBJ_RemoveObject(g);
        OBJ_InsertObject(node, after, g);
        after = g;
      }
      OBJ_RemoveObject(c);
      OBJ_DestroyObject(c);
      again = true;
      break;
    }
  }
}

// The clipboard's copy pasted onto a line: appended to the page it names,
// or as a new last page on the line of a multi-page document.
int32_t pasteCommand(int32_t d, int32_t p, int32_t l) {
  void* clip = nullptr;
  if (EDT_GetDocumentFromClipboard(&clip) != 0 || clip == nullptr) return 0;
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  DocwinData* selected = bringForward(line.document);
  void* document = line.document;
  int32_t pages = line.pages;
  // This way needs a window with a current page. The workspace is updated after the new parent is
  // made, and the pages are counted again under that parent.
  if (pages == 0) {
    // The layers' node becomes the first page of a new parent.
    void* current = selected != nullptr ? selected->currentPage : nullptr;
    void* parent = current != nullptr ? DOC_CreateParent(current) : nullptr;
    if (parent == nullptr) return 0;
    CFG_UpdateWorkspace();
    document = parent;
    pages = pageCount(document);
  }
  int32_t number = p;
  void* target = nullptr;
  // The new last page is made first and then filled like any empty page. With 3 pages it is number
  // 4, found at index 3.
  if (pages >= 2 && p == 0 && l == 0) {
    if (selected == nullptr || img_PageInsert(selected, 4, 0) != 0) return 0;
    number = pages + 1;
    target = pageAt(document, number - 1);
  } else {
    target = pageAt(document, p > 0 ? p - 1 : 0);
  }
  if (target == nullptr) return 0;
  const std::vector<DocwinData*> windows = windowsOf(document);
  for (size_t i = 0; i < windows.size(); ++i) {
    DOC_GetView(windows[i], target);
    // The paste happens once, through the first window; the others only get their view of the
    // page.
    if (i != 0) continue;
    // A page that already has layers receives copies of the clipboard's children at its end. One
    // that cannot be copied or inserted is skipped and the rest still go in.
    if (OBJ_GetFirstChild(target) != nullptr) {
      for (void* c = OBJ_GetFirstChild(clip); c != nullptr; c = OBJ_GetNextSibling(c)) {
        void* copy = ELS_CreateCopy(c);
        if (copy == nullptr) continue;
        if (OBJ_InsertObject(target, target, copy) != 0) {
          OBJ_DestroyObject(copy);
          continue;
        }
        TSL_GetViewProperty(windows[i], copy, VPROP_MAP);
      }
    } else {
      void* copy = nullptr;
      // An empty page is replaced as a whole: the copy goes in behind it, and then the empty page
      // is removed.
      if (DAS_CopySubtree(&copy, clip) != 0 || copy == nullptr) return 0;
      void* parent = OBJ_GetParent(target);
      // The pasted page takes the emptied target's place.
      if (parent == nullptr || OBJ_InsertObject(parent, target, copy) != 0) {
        OBJ_DestroyObject(copy);
        return 0;
      }
      for (DocwinData* w : windows)
        if (w->currentPage == target) w->currentPage = nullptr;
      // If the empty page cannot be removed, the copy is taken out again, so the document does not
      // end up with one page too many.
      if (!removeNode(target)) {
        OBJ_RemoveObject(copy);
        OBJ_DestroyObject(copy);
        return 0;
      }
      // The old target no longer exists, so the page is looked up again at the same place. Number
      // 0 stands for the first page.
      target = pageAt(document, (number > 0 ? number : 1) - 1);
      if (target == nullptr) return 0;
    }
    notify(d, number, 0, DLG_CONTENTS_POINT_AT);
  }
  // The pages are counted again, since the paste may have changed their number. A single page is
  // set directly, while a multi-page document goes through img_PageGoto.
  const int32_t now = pageCount(document);
  for (DocwinData* w : windows) {
    if (now < 2) {
      w->currentPage = target;
      VIW_DisplayComponent(w);
    } else {
      img_PageGoto(w, document, (number > 0 ? number : 1) - 1, -7);
    }
    for (void* c = OBJ_GetFirstChild(target); c != nullptr; c = OBJ_GetNextSibling(c)) {
      if (classOf(c) != kLayerClass) continue;
      VIW_HideLayer(w, c);
      VIW_ShowLayer(w, c);
    }
    VIW_UpdateWindow(w, 1042);
  }
  notify(0, 0, 0, DLG_CONTENTS_RESET);
  return 1;
}

// The tool windows closed while a copy is made, and opened again after.
struct ToolWindows {
  bool reference = false;
  bool symbol = false;
  bool measurement = false;
  bool detail = false;
  bool lineWidth = false;
  // Notes which windows are open and then toggles exactly those, which closes them. reopen toggles
  // the same ones again, so the two calls must come as a pair and in this order.
  void close() {
    HWND frame = img_GetFrame();
    HWND client = img_GetMdiClient();
    reference = COM_GetReferenceWindow() != nullptr;
    symbol = COM_GetSymbolWnd() != nullptr;
    measurement = COM_GetMeasurementWnd() != nullptr;
    detail = COM_GetDetailWnd() != nullptr;
    lineWidth = COM_GetLineWidthWnd() != nullptr;
    toggle(frame, client);
  }
  void reopen() { toggle(img_GetFrame(), img_GetMdiClient()); }
  void toggle(HWND frame, HWND client) const {
    if (reference) VIW_ReferenceWin(frame, client);
    if (symbol) img_ToggleSymbolWindow(frame, client);
    if (measurement) img_ToggleMeasurementWindow(frame, client);
    if (detail) img_ToggleDetailWindow(frame, client);
    if (lineWidth) img_ToggleLineWidthWindow(frame, client);
  }
};

int32_t copyCommand(int32_t d, int32_t p, int32_t l, bool cut) {
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  DocwinData* w = bringForward(line.document);
  // Refused before anything is hidden, so there is nothing to put back.
  if (line.pages >= 2 && p == 0) {
    MSG_DispInfo(MSG_MULTIPAGE_NOT_COPIED, 17, 0, 0);
    return 0;
  }
  // The contents window is shown again only when it was shown before.
  HWND contents = COM_GetContentsWnd();
  const bool shown = contents != nullptr && IsWindowVisible(contents);
  notify(0, 0, 0, DLG_CONTENTS_HIDE);
  ToolWindows tools;
  tools.close();
  void* node = line.document;
  if (line.pages > 0) {
    node = pageAt(line.document, p > 0 ? p - 1 : 0);
    setCurrentPage(w, node);
  } else if (w != nullptr) {
    VIW_DisplayComponent(w);
  }
  if (line.pages > 0 && l == 0) {
    // A cut deletes only after the copy has succeeded. On the (d, 0, 0) line of a single-page
    // document, deleteCommand closes the document's windows.
    if (node != nullptr && EDT_CopyDocumentToClipboard(w, node) == 0 && cut) deleteCommand(d, p, l);
  } else {
    const Entry e = entryAt(node, line.L > 0 ? line.L : 1);
    if (e.item != nullptr && !e.cad && !deleted(e.item) && EDT_CopyDocumentToClipboard(w, e.item) == 0 && cut)
      deleteCommand(d, p, l);
  }
  // From the hiding above to this point there is no return, so the contents and tool windows come
  // back even when nothing was copied.
  if (shown) notify(0, 0, 0, DLG_CONTENTS_SHOW);
  tools.reopen();
  return 1;
}

// A new empty page at the end of the document.
int32_t addPageCommand(int32_t d, int32_t p, int32_t l) {
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  // With fewer than two pages, a new page turns the document into a multi-page one, so the user is
  // asked first.
  if (line.pages < 2 && MSG_DispInfo(MSG_SWITCH_TO_MULTIPAGE, MB_YESNO | MB_ICONQUESTION, 0, 0) != MSG_ANSWER_YES)
    return 0;
  DocwinData* w = bringForward(line.document);
  if (w == nullptr || img_PageInsert(w, 4, 0) != 0) return 0;
  // The root is taken from the window after the insertion, because the page may now hang under
  // another parent than line.document.
  void* root = w->currentPage != nullptr ? OBJ_GetRoot(w->currentPage) : line.document;
  if (void* last = OBJ_GetLastChild(root)) dissolveNested(last);
  VIW_UpdateWindow(w, 1042);
  const int32_t entry = CFG_FindDocumentInWorkspace(root) + 1;
  // If the root is not found in the workspace, the old document number serves.
  notify(entry > 0 ? entry : d, pageCount(root), 0, DLG_CONTENTS_POINT_AT);
  return 1;
}

int32_t saveAsCommand(int32_t d, int32_t p, int32_t l) {
  Line line;
  if (!resolve(d, p, l, line) || line.closed) return 0;
  if (line.entries == 0) {
    MSG_DispInfo(MSG_EMPTY_NOT_SAVED, 17, 0, 0);
    return -1;
  }
  if (p == 0 && l == 0) {
    img_SavePageOrView(selectedWindow(line.document), 1029);
    return 1;
  }
  // A page with two or more entries is exported as a page; with a single entry, that layer is
  // saved by itself below.
  if (l == 0 && line.pages >= 2 && p >= 1 && line.entries >= 2) {
    DocwinData* selected = selectedWindow(line.document);
    // The export gets only the window, so the page has to be its current one first.
    if (selected != nullptr) setCurrentPage(selected, line.node);
    img_PageExport(img_GetMdiClient(), selected);
    return 1;
  }
  const Entry e = entryAt(line.node, line.L);
  if (e.item == nullptr || e.cad) {
    MSG_DispError_Named(-1, -1, MSG_CAD_NOT_SAVED_ALONE, 0, 0, "contintf", __LINE__);
    return -1;
  }
  const int32_t r = VIW_SaveDocument(selectedWindow(line.document), e.item, 3);
  // 0 and -2 go back to the caller without a message; other results are logged and shown as an
  // error.
  if (r == 0 || r == -2) return r;
  MSG_LogMsg_Named(-1, MSG_LAYER_NOT_SAVED, reinterpret_cast<intptr_t>(nameOf(e.item)), 0, "contintf", __LINE__);
  MSG_DispError_Named(-1, -1, MSG_LAYER_NOT_SAVED, reinterpret_cast<intptr_t>(nameOf(e.item)), 0, "contintf",
                      __LINE__);
  return -1;
}

}  // namespace
}  // namespace tarvex::img

// Most commands answer 0 for the workspace line; inserting and properties have a meaning of their
// own there. An unknown code gives -1.
TARVEX_API int32_t IMG_ContentsCommand(int32_t document, int32_t page, int32_t layer, int32_t code, intptr_t extra) {
  switch (code) {
    case 1:
    case 2:
      // Code 1 shows the line and code 2 hides it.
      return document == 0 ? 0 : showCommand(document, page, layer, code == 1, extra);
    case 3:
      return document == 0 ? 0 : deleteCommand(document, page, layer);
    case 4:
      return insertCommand(document, page, layer);
    case 5:
      return document == 0 ? 0 : pasteCommand(document, page, layer);
    case 6:
      return 1;
    case 7:
      return propertiesCommand(document, page, layer);
    case 8:
      return document == 0 ? 0 : moveEntry(document, page, layer, extra);
    case 12:
    case 13:
      // Code 12 copies and code 13 cuts.
      return document == 0 ? 0 : copyCommand(document, page, layer, code == 13);
    case 14:
      return document == 0 ? 0 : editCommand(document, page, layer);
    case 17:
      return document == 0 ? 0 : addPageCommand(document, page, layer);
    case 18:
      return document == 0 ? 0 : addLayerCommand(document, page, layer);
    case 20:
    case 21:
      img_SetContentsRouting(code == 21 ? 1 : 0);
      COM_UI_Refresh(nullptr);
      return 1;
    case 22:
      COM_UI_Refresh(nullptr);
      return 1;
    case 23:
      return document == 0 ? 0 : colourCommand(document, page, layer, extra);
    case 24:
      return EDT_CanPasteDocumentFromClipboard() == 1 ? 1 : 0;
    case 25:
      return document == 0 ? 0 : saveAsCommand(document, page, layer);
    case 26:
      // Code 26 refuses the document line outright, while code 27 puts the same question to
      // canCopy for that line too.
      if (page == 0 && layer == 0) return 0;
      return document == 0 ? 0 : canCopy(document, page, layer);
    case 27:
      return document == 0 ? 0 : canCopy(document, page, layer);
    default:
      return -1;
  }
}
