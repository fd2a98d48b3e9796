/* Services every reader shares: the register of things a reader skipped or
 * could not resolve (logged as one warning after the import), the status
 * line, the test for names worth showing, angle normalisation and the count
 * of drawing parts that the DGN writer needs before it writes. */
#include <cstring>
#include <string>
#include <vector>

#include "not_shown.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::efl {
namespace {

// The register: first-noted order, one process-wide list (one import at a
// time).
struct Register {
  MissingItem* head = nullptr;
  MissingItem* tail = nullptr;
};
Register gRegister;

// The lines of the kinds not shown (unsupported and unknown objects) that
// the register logged since the dispatcher began the file.
std::string gNotShown;

bool notShownKind(uint32_t msgid) { return msgid == MSG_UNSUPPORTED_OBJECTS || msgid == MSG_UNKNOWN_OBJECTS; }

// A message of the table with its two arguments, without its leading blanks.
std::string formatted(uint32_t msgid, intptr_t a1, intptr_t a2) {
  const char* text = msg_TableText(msgid);
  if (text == nullptr) return {};
  char buf[MSG_TEXT_SIZE];
  const intptr_t args[] = {a1, a2};
  const int n = msg_FormatText(buf, sizeof buf, text, args, 2);
  std::string out(buf, static_cast<size_t>(n > 0 ? n : 0));
  const size_t first = out.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : out.substr(first);
}

bool sameNameNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return *a == *b;
}

void freeEntries(MissingItem* e) {
  while (e != nullptr) {
    MissingItem* next = e->next;
    RMM_Free(e->name);
    RMM_Free(e);
    e = next;
  }
}

// One character of the text: its code point and its length in bytes. UTF-8
// when the sequence is valid, else the byte alone as Windows-1252.
uint32_t nextChar(const unsigned char* p, size_t* length) {
  const unsigned char b = p[0];
  int need = 0;
  uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07u;
  }
  for (int i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0u) != 0x80u) {
      need = 0;
      break;
    }
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  if (need == 0 || b < 0x80) {
    *length = 1;
    // Windows-1252 letters above 0x7F outside Latin-1.
    switch (b) {
      case 0x83: return 0x192;
      case 0x8A: return 0x160;
      case 0x8C: return 0x152;
      case 0x8E: return 0x17D;
      case 0x9A: return 0x161;
      case 0x9C: return 0x153;
      case 0x9E: return 0x17E;
      case 0x9F: return 0x178;
      default: return b;
    }
  }
  *length = static_cast<size_t>(need) + 1;
  return cp;
}

// Letters and digits as the Windows-1252 code page knows them.
bool isAlnum(uint32_t cp) {
  if ((cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return true;
  if (cp == 0xAA || cp == 0xB5 || cp == 0xBA) return true;
  if (cp >= 0xC0 && cp <= 0xFF) return cp != 0xD7 && cp != 0xF7;
  switch (cp) {
    case 0x192: case 0x160: case 0x152: case 0x17D: case 0x161: case 0x153: case 0x17E: case 0x178:
      return true;
    default:
      return false;
  }
}

constexpr uint32_t kPartsMask = 0x7A3D;

int32_t pointCount(const ElementRecord* e) {
  switch (EGF_GetObjectClass(e)) {
    case ELC_POLYGON: return static_cast<int32_t>(reinterpret_cast<const PolygonElement*>(e)->count);
    case ELC_POLYLINE: return static_cast<int32_t>(reinterpret_cast<const PolylineElement*>(e)->count);
    default: return 0;
  }
}

uint32_t styleWord(const ElementRecord* e) {
  switch (EGF_GetObjectClass(e)) {
    case ELC_POLYGON: return reinterpret_cast<const PolygonElement*>(e)->style;
    case ELC_ARROW: return reinterpret_cast<const ArrowElement*>(e)->style;
    default: return 0;
  }
}

}  // namespace
}  // namespace tarvex::efl

using namespace tarvex::efl;

extern "C" {

// Entries of an earlier import are freed here, not dropped.
TARVEX_API void efl_ResetMissingItems(void) {
  freeEntries(gRegister.head);
  gRegister = Register{};
}

TARVEX_API MissingItem* efl_FindMissingItem(uint32_t msgid, const char* name) {
  const char* key = name != nullptr ? name : "";
  for (MissingItem* e = gRegister.head; e != nullptr; e = e->next) {
    // An entry whose name could not be copied is never matched by name.
    if (e->msgid == msgid && e->name != nullptr && sameNameNoCase(e->name, key)) return e;
  }
  return nullptr;
}

TARVEX_API void efl_AddMissingItem(uint32_t msgid, const char* name) {
  auto* e = static_cast<MissingItem*>(RMM_AllocName(1, sizeof(MissingItem), "eflmiss", __LINE__));
  if (e == nullptr) return;
  const char* key = name != nullptr ? name : "";
  const size_t n = std::strlen(key);
  e->msgid = msgid;
  e->count = 1;
  e->name = static_cast<char*>(RMM_AllocName(static_cast<uint32_t>(n + 1), 1, "eflmiss", __LINE__));
  if (e->name != nullptr) std::memcpy(e->name, key, n + 1);
  e->next = nullptr;
  if (gRegister.tail != nullptr)
    gRegister.tail->next = e;
  else
    gRegister.head = e;
  gRegister.tail = e;
}

TARVEX_API void efl_NoteMissingItem(uint32_t msgid, const char* name) {
  if (MissingItem* e = efl_FindMissingItem(msgid, name)) {
    ++e->count;
    return;
  }
  efl_AddMissingItem(msgid, name);
}

TARVEX_API const MissingItem* efl_GetMissingItems(void) { return gRegister.head; }

TARVEX_API void efl_LogMissingItems(const char* fileName) {
  if (gRegister.head == nullptr) return;
  MSG_LogMsg_Named(-1, MSG_LOAD_WARNINGS, reinterpret_cast<intptr_t>(fileName != nullptr ? fileName : ""), 0, "eflmiss",
                   __LINE__);
  for (const MissingItem* e = gRegister.head; e != nullptr; e = e->next) {
    MSG_LogMsgLine(MSG_LINE_BREAK, 0, 0);
    MSG_LogMsgLine(e->msgid, e->count, reinterpret_cast<intptr_t>(e->name != nullptr ? e->name : ""));
    if (notShownKind(e->msgid)) {
      if (!gNotShown.empty()) gNotShown += "\r\n";
      gNotShown += formatted(e->msgid, e->count, reinterpret_cast<intptr_t>(e->name != nullptr ? e->name : ""));
    }
  }
  efl_ResetMissingItems();
}

TARVEX_API int32_t efl_StatusMsg(const char* text) {
  COM_StatusMsg(text != nullptr ? text : "");
  return 0;
}

TARVEX_API int32_t efl_HasAlnumText(const char* text) {
  if (text == nullptr) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    if (*p < 32) return 0;
    size_t length = 1;
    const uint32_t cp = nextChar(p, &length);
    if (isAlnum(cp)) return 1;
    p += length;
  }
  return 0;
}

TARVEX_API int32_t efl_NormalizeAngle(int32_t angle, int32_t negate, int32_t mirror) {
  int64_t a = angle;
  if (negate != 0) a = -a;
  if (a < 0) a += 360000000;
  if (mirror != 0) {
    a = 180000000 - a;
    if (a < 0) a += 360000000;
  }
  return static_cast<int32_t>(a);
}

// Groups are summed with an explicit stack, so that a deep tree costs no
// call depth.
TARVEX_API int32_t efl_CountElementParts(int32_t type, ElementRecord* element) {
  if (element == nullptr) return 0;
  int64_t total = 0;
  std::vector<std::pair<int32_t, ElementRecord*>> pending{{type, element}};
  while (!pending.empty()) {
    auto [t, e] = pending.back();
    pending.pop_back();
    switch (t) {
      case ELT_GROUP:
      case ELT_SYMBOL:
      case ELT_DIMENSION: {
        if (EGF_GetObjectClass(e) != ELC_GROUP) break;
        auto* g = reinterpret_cast<GroupElement*>(e);
        ElementRecord* cursor = nullptr;
        while (const int32_t childType = EEL_GetNextObject(g, &cursor, kPartsMask)) pending.push_back({childType, cursor});
        break;
      }
      case ELT_RECTANGLE:
      case ELT_POLYGON:
        total += pointCount(e) + (((styleWord(e) >> 8) & 7u) != 0 ? 1 : 0);
        break;
      case ELT_ARC:
      case ELT_LINE:
      case ELT_ELLIPSE:
      case ELT_CIRCLE:
        total += 1;
        break;
      case ELT_ARROW:
        total += (styleWord(e) & ELS_ARROW_DOUBLE) != 0 ? 2 : 1;
        break;
      case ELT_POLYLINE:
      case ELT_SKETCH:
      case ELT_ERASE_STROKE:
      case ELT_HIGHLIGHT_STROKE:
        total += pointCount(e) - 1;
        break;
      case ELT_TEXT:
        total += 2;
        break;
      case ELT_FORMATTED_TEXT: {
        if (EGF_GetObjectClass(e) != ELC_FORMATTED_TEXT) break;
        auto* f = reinterpret_cast<FormattedTextElement*>(e);
        auto* drawn = static_cast<ElementRecord*>(f->textObject != nullptr ? ETX_ObjQueryStdObj(f->textObject, 1)
                                                                            : nullptr);
        if (drawn != nullptr) pending.push_back({drawn->type, drawn});
        break;
      }
      default:
        break;
    }
  }
  return static_cast<int32_t>(total);
}

TARVEX_API int32_t efl_CountLayerParts(EdtDesc* desc) {
  if (desc == nullptr || desc->root == nullptr) return 0;
  return efl_CountElementParts(ELT_GROUP, &desc->root->hdr);
}

}  // extern "C"

namespace tarvex::efl {

void beginNotShown() { gNotShown.clear(); }

void reportNotShown(const char* fileName, bool nothing) {
  if (gNotShown.empty() && !nothing) return;
  std::string text = formatted(MSG_LOAD_WARNINGS, reinterpret_cast<intptr_t>(fileName != nullptr ? fileName : ""), 0);
  if (!gNotShown.empty()) text += "\r\n" + gNotShown;
  if (nothing) text += "\r\n" + formatted(MSG_LAYER_NOT_LOADED, 0, 0);
  gNotShown.clear();
  MSG_DispWarning_Named(-1, MSG_LOAD_WARNINGS, MSG_PLAIN_TEXT, reinterpret_cast<intptr_t>(text.c_str()), 0, "eflmiss",
                        __LINE__);
}

}  // namespace tarvex::efl
