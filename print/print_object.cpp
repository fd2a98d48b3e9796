// The print object and the print settings: a pseudo document window of
// class 1538 that a print or fax run works on, filled from the print
// preferences (group 4) and written back to them, and the print and fax
// state records the dialogs fill. Banner texts hold CR LF in the object
// and the two characters backslash and n in the preferences.
#include <cstring>
#include <string>
#include <string_view>

#include "print_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::prn {

namespace {

// Settings that outlive a single print object. The accessors below hand out references and
// pointers into this one instance, and prn_ResetState returns it to these initial values, so the
// copy count starts again at 1 and the option word at 0.
struct ModuleState {
  PrintMiscVars print{};
  FaxMiscVars fax{};
  int32_t lastCopies = 1;
  int32_t options = 0;
};

// The instance is built on first use and stays at the same address until the program ends. Nothing
// here locks it.
ModuleState& state() {
  static ModuleState s;
  return s;
}

// Cuts the text to size - 1 characters and terminates it. A null source gives an empty string, and
// a size of 0 writes nothing.
void copyField(char* to, size_t size, const char* from) {
  if (size == 0) return;
  const size_t n = from != nullptr ? strnlen(from, size - 1) : 0;
  if (n != 0) std::memcpy(to, from, n);
  to[n] = '\0';
}

// "\n" pairs of a stored text become CR LF; the length stays.
void storedToObject(char* to, const char* from) {
  // The target must hold PRN_BANNER_TEXT_SIZE bytes. The stored characters A, \, n, B become A,
  // CR, LF, B: four before and four after. Longer text is cut so that the terminator still fits.
  size_t o = 0;
  for (size_t i = 0; from[i] != '\0' && o + 1 < PRN_BANNER_TEXT_SIZE; ++i) {
    if (from[i] == '\\' && from[i + 1] == 'n') {
      to[o++] = '\r';
      if (o + 1 < PRN_BANNER_TEXT_SIZE) to[o++] = '\n';
      ++i;
    } else {
      to[o++] = from[i];
    }
  }
  to[o] = '\0';
}

// CR LF of an object's text becomes "\n" again (a lone line end too).
std::string objectToStored(const char* text) {
  // A CR LF pair keeps its length, but a lone CR or LF grows from one character to two. The result
  // can therefore outgrow the block and is cut to PRN_BANNER_TEXT_SIZE - 1.
  std::string out;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else if (text[i] == '\n' || text[i] == '\r') {
      out += "\\n";
    } else {
      out += text[i];
    }
  }
  if (out.size() > PRN_BANNER_TEXT_SIZE - 1) out.resize(PRN_BANNER_TEXT_SIZE - 1);
  return out;
}

// Banner blocks share one zeroed, fixed size, so a text can be rewritten in place without
// reallocation. Null when memory runs out.
char* newBannerBlock() {
  return static_cast<char*>(RMM_CallocName(1, PRN_BANNER_TEXT_SIZE, "print.c", __LINE__));
}

}  // namespace

int32_t& lastCopies() { return state().lastCopies; }
int32_t& optionWord() { return state().options; }

}  // namespace tarvex::prn

extern "C" {

TARVEX_API PrintDocwin* prn_CreatePrintObject(void* docwin, const char* chargedTo) {
  void* block = OBJ_Create(OBJCLASS_PRINT_DOCWIN, 0, sizeof(PrintDocwin), nullptr);
  if (block == nullptr) return nullptr;
  (void)chargedTo;
  auto* print = static_cast<PrintDocwin*>(block);
  print->docwin = docwin;
  // The window is filled in after this call, so the initialisation cannot overwrite it. Without a
  // document window, neither window nor page is taken from one.
  COM_InitGUI(&print->owner);
  if (docwin != nullptr) {
    const auto* gui = tarvex::docGet<PROP_WINDOW_REF>(docwin);
    if (gui != nullptr) print->owner.window = gui->window;
    print->page = tarvex::docGet<PROP_CURRENT_PAGE>(docwin);
  }
  // prn_FillPrintObject leaves the copy count alone, so a later refill keeps what the caller has
  // set.
  print->copies = 1;
  return print;
}

TARVEX_API void prn_DestroyPrintObject(PrintDocwin* print) {
  if (print == nullptr) return;
  // What the object refers to is released first, because these calls still need the object itself.
  PRN_DeleteBannerInfo(print);
  prn_DestroyBannerLayer(print);
  DOC_DestroyViews(print, 1);
  OBJ_DestroyObject(print);
}

// Can be repeated on the same object: the old banner texts are freed and the state of the previous
// run is cleared before the preferences are copied. A return of -1 can leave the object partly
// filled.
TARVEX_API int32_t prn_FillPrintObject(PrintDocwin* print, PrintPrefs* prefs) {
  using namespace tarvex::prn;
  if (print == nullptr || prefs == nullptr) return -1;
  PRN_DeleteBannerInfo(print);
  // Position 0 marks a slot without stored text. Used slots get their index plus one below, so
  // bannerInfo[2] gives position 3.
  for (PrintBannerSlot& s : print->bannerSlots) s.position = 0;
  print->bannerLayer = nullptr;
  print->headerHeight = print->footerHeight = 0;
  print->savedHeaderHeight = print->savedFooterHeight = 0;
  print->turned = 0;
  print->landscapeSheet = print->driverLandscape = 0;
  print->error = 0;
  const PrinterEntry* printer = prefs->current;
  print->printerKind = printer != nullptr ? static_cast<uint32_t>(printer->kind) : 0;
  print->scaleCode = static_cast<uint32_t>(prefs->scaleType);
  print->orientationCode = static_cast<uint32_t>(prefs->mode);
  print->centre = prefs->center;
  print->banner = prefs->banner;
  print->dither = prefs->dither;
  print->merge = prefs->merge;
  print->bilevel = prefs->bilevel;
  print->ditherValue = prefs->ditherValue;
  print->scaleCorrection = prefs->scaleCorrection;
  print->aspectCorrection = prefs->aspectCorrection;
  copyField(print->bannerFont, sizeof print->bannerFont, prefs->bannerFont);
  print->bannerFontHeight = prefs->bannerFontHeight;
  for (int i = 0; i < PRN_BANNER_SLOTS; ++i) {
    const char* stored = prefs->bannerInfo[i];
    if (stored == nullptr) continue;
    PrintBannerSlot& slot = print->bannerSlots[i];
    if (slot.text == nullptr) slot.text = newBannerBlock();
    if (slot.text == nullptr) return -1;
    std::memset(slot.text, 0, PRN_BANNER_TEXT_SIZE);
    slot.position = static_cast<uint32_t>(i + 1);
    storedToObject(slot.text, stored);
  }
  // Only a Windows printer needs driver and port; plot and FileNet printing take the device name
  // alone. Another kind returns -1 although the settings above have already been copied.
  switch (print->printerKind) {
    case PRN_KIND_WINDOWS:
      copyField(print->device, sizeof print->device, printer->name);
      copyField(print->driver, sizeof print->driver, printer->driver);
      copyField(print->port, sizeof print->port, printer->port);
      print->extraRotation = 0;
      print->draw = PrintDrawRef{};
      return 0;
    case PRN_KIND_PLOT:
    case PRN_KIND_FILENET:
      copyField(print->device, sizeof print->device, printer->name);
      return 0;
    default:
      return -1;
  }
}

// Returns 1 even when the fill fails; a caller that needs the result must call prn_FillPrintObject
// itself.
TARVEX_API int16_t PRN_GetPrintInfo(PrintDocwin* print, PrintPrefs* prefs) {
  prn_FillPrintObject(print, prefs);
  return 1;
}

TARVEX_API int16_t PRN_SetPrintInfo(PrintDocwin* print, PrintPrefs* prefs) {
  using namespace tarvex::prn;
  if (print == nullptr || prefs == nullptr) return 1;
  bool changed = false;
  // Stores the value and remembers whether it differed, so unchanged preferences are not handed to
  // CFG_SetDefaults.
  auto take = [&changed](int32_t& field, int32_t value) {
    if (field != value) changed = true;
    field = value;
  };
  take(prefs->scaleType, static_cast<int32_t>(print->scaleCode));
  take(prefs->mode, static_cast<int32_t>(print->orientationCode));
  take(prefs->center, print->centre);
  take(prefs->merge, print->merge);
  take(prefs->dither, print->dither);
  take(prefs->bilevel, print->bilevel);
  take(prefs->ditherValue, print->ditherValue);
  take(prefs->banner, print->banner);
  // With the banner off, the stored font and texts stay as they are. With it on, the preferences
  // count as changed without comparing the texts.
  if (print->banner != 0) {
    if (prefs->bannerFontHeight.value != print->bannerFontHeight.value)
      prefs->bannerFontHeight.value = print->bannerFontHeight.value;
    prefs->bannerFontHeight.unit = print->bannerFontHeight.unit;
    copyField(prefs->bannerFont, sizeof prefs->bannerFont, print->bannerFont);
    for (int i = 0; i < PRN_BANNER_SLOTS; ++i) {
      const char* text = print->bannerSlots[i].text;
      char*& stored = prefs->bannerInfo[i];
      if (text != nullptr && text[0] != '\0') {
        if (stored == nullptr) stored = newBannerBlock();
        // Leaves before CFG_SetDefaults, though the fields taken so far have already changed in
        // prefs.
        if (stored == nullptr) return -1;
        const std::string s = objectToStored(text);
        // Clears the whole block, so an existing one must have the full size too. The text is at
        // most one byte shorter than the block, which leaves a zero as terminator.
        std::memset(stored, 0, PRN_BANNER_TEXT_SIZE);
        std::memcpy(stored, s.data(), s.size());
      } else if (stored != nullptr) {
        // An emptied text removes its block; the null pointer makes the next fill skip this slot.
        RMM_Free(stored);
        stored = nullptr;
      }
    }
    changed = true;
  }
  if (changed) CFG_SetDefaults(CFG_GROUP_PRINT, prefs, 1);
  return 1;
}

TARVEX_API int16_t PRN_DeleteBannerInfo(PrintDocwin* print) {
  if (print == nullptr) return 1;
  for (PrintBannerSlot& s : print->bannerSlots) {
    if (s.text != nullptr) RMM_Free(s.text);
    // Clearing the pointer makes a repeated call harmless, as when a fill is followed by the
    // object's destruction.
    s.text = nullptr;
  }
  return 1;
}

// The caller gets the shared record itself, not a copy, and must not free it.
TARVEX_API PrintMiscVars* PRN_GetMiscGlobalVars(void) { return &tarvex::prn::state().print; }

TARVEX_API FaxMiscVars* prn_GetFaxMiscVars(void) { return &tarvex::prn::state().fax; }

// Answers 0 for a null window, an unknown property and an empty field alike. Property 102 is the
// address of a member inside the object, so it is valid only as long as the object.
TARVEX_API intptr_t PRN_GetPrintDocwinProperty(void* printWindow, int32_t property) {
  if (printWindow == nullptr) return 0;
  auto* print = static_cast<PrintDocwin*>(printWindow);
  switch (property) {
    case 30: return reinterpret_cast<intptr_t>(print->bannerLayer);
    case 102: return reinterpret_cast<intptr_t>(&print->owner);
    case 109: return reinterpret_cast<intptr_t>(print->owner.window);
    case 111: return reinterpret_cast<intptr_t>(print->owner.dc);
    default: return 0;
  }
}

TARVEX_API void prn_ResetState(void) {
  // Overwrites the records in place: pointers obtained earlier stay valid but now see the initial
  // values.
  tarvex::prn::state() = tarvex::prn::ModuleState{};
  tarvex::prn::resetBannerNames();
}

}  // extern "C"
