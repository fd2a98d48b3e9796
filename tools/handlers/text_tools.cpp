// The text and annotation tools. A text is typed in place (a click stores
// an empty text and the keys go to it until Enter on an empty line, Esc or
// the next tool) or, with "Use Dialog for Text Entry" on, asked for in the
// text entry dialog; a click on a text edits it. An annotation's text is
// always asked for in the dialog, and a click on an annotation edits it.
#include <cstring>

#include "tarvex02.h"
#include "tarvex04.h"
#include "../core/tools_internal.h"

namespace tarvex::edt {
namespace {

// The title buffer is allocated with this size and MSG_LoadString gets the same bound, so the two
// must change together.
constexpr int32_t kTitleSize = 50;
constexpr uint32_t kAllocFailed = 2533;

// What a handler looks up afresh for each event. desc may be null even when context() succeeds, so
// it is tested before each use.
struct Context {
  void* window = nullptr;
  ToolTemplate* t = nullptr;
  const MapRecord* map = nullptr;
  EdtDesc* desc = nullptr;
};

// Fills every field before it judges them, so a caller may ignore a false result and test the
// fields itself, as endTyping does. A true result vouches for the template and the map, not for
// desc.
bool context(GuiRef* ref, void* layer, Context* c) {
  c->window = windowObject(ref);
  c->t = templateOf(c->window);
  c->map = mapOf(c->window, mapLayer(c->window, layer));
  c->desc = descOf(layer);
  return c->t != nullptr && c->map != nullptr;
}

// Without interface preferences the answer is false, and texts are typed in place.
bool useDialog() {
  const auto* ui = static_cast<const UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0));
  return ui != nullptr && ui->useDialogForTextEntry != 0;
}

// A copy of a string in the element allocator, or null.
char* copyText(const char* text) {
  const size_t n = std::strlen(text);
  // The block comes from RMM_Alloc because the element's text is later released with RMM_Free; the
  // extra byte holds the terminator.
  auto* out = static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(n + 1), 1));
  if (out != nullptr) std::memcpy(out, text, n + 1);
  return out;
}

// Draws a stored element outside a paint (the client area visible).
void drawElement(GuiRef* ref, void* layer, const Context& c, ElementRecord* e, DisplayBlock* d) {
  WindowDc dc(ref);
  RECT client{};
  if (dc.dc() == nullptr || d == nullptr || ref->window == nullptr || !GetClientRect(ref->window, &client)) return;
  // The clip is changed in a copy, so the caller's display block keeps its own. The right and
  // bottom edges are inclusive: a client area 800 wide gives 0 to 799.
  DisplayBlock shown = *d;
  shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
  DrawTarget target{dc.dc(), nullptr};
  EEL_DrwObject(&target, c.window, layer, e, &shown);
}

// The marker is taken off before the element is painted and put back afterwards, so the two do not
// mix on the screen.
void drawShown(GuiRef* ref, void* layer, const Context& c, ElementRecord* e, DisplayBlock* d) {
  hideMarker(ref, layer);
  drawElement(ref, layer, c, e, d);
  showMarker(ref, layer);
}

// The whole client area is marked for repainting, without erasing its background first.
void invalidateAll(GuiRef* ref) {
  if (ref != nullptr && ref->window != nullptr) InvalidateRect(ref->window, nullptr, FALSE);
}

// The root's rectangle only grows here, to take in the element; an empty rectangle or a failed
// measurement leaves it as it was.
void widenRoot(const Context& c, ElementRecord* e) {
  if (c.desc == nullptr || c.desc->root == nullptr) return;
  Mer m{};
  if (EEL_GetObjectMer(e, &m, c.map) == 0 && m.xmin != EEL_MER_EMPTY) EEL_ExpandMer(&c.desc->root->mer, &m);
}

// The text entry dialog on a stored text (text kind 2, title 310, or
// annotation kind 1, title 311): the dialog's answer; 0 when memory is
// short. A changed text replaces the element's (a single blank for an
// emptied text under the blank rule, the answer then gaining bit 1).
int32_t runTextEntry(GuiRef* ref, ElementRecord* element, char** text, int32_t kind, bool blankRule) {
  auto* title = static_cast<char*>(RMM_Calloc(kTitleSize, 1));
  auto* buffer = static_cast<char*>(RMM_Calloc(DLG_TEXT_BUFFER_SIZE, 1));
  // Either block may be the one that is missing, so both are given back before leaving.
  if (title == nullptr || buffer == nullptr) {
    MSG_LogMsg_Named(0, kAllocFailed, 0, 0, "tools", __LINE__);
    RMM_Free(title);
    RMM_Free(buffer);
    return 0;
  }
  MSG_LoadString(kind == 2 ? 310 : 311, title, kTitleSize);
  // A stored text longer than the dialog takes is cut for it.
  if (*text != nullptr) std::strncpy(buffer, *text, DLG_TEXT_BUFFER_SIZE - 2);
  // The length limit matches the cut of the copy above. The buffer starts zeroed, so a cut text
  // still ends in a terminator.
  TextEntryRequest request{buffer, title, kind, DLG_TEXT_BUFFER_SIZE - 2, 0};
  int32_t answer = DLG_AcquireText(ref, &request);
  // A negative answer must not reach the bit tests: -1 has every bit set and would pass for a
  // changed text.
  if (answer < 0) answer = 0;
  buffer[DLG_TEXT_BUFFER_SIZE - 1] = '\0';
  if (answer != 4 && (answer & 1) != 0) {
    EEL_SetObjectFlags(element, 0x2020);
    // The added bit makes textEnd measure and redraw the element, since it tests for 2: an answer
    // of 1 becomes 3. The blank leaves the stored text with something in it.
    if (blankRule && buffer[0] == '\0') {
      buffer[0] = ' ';
      buffer[1] = '\0';
      answer |= 2;
    }
    // The old text is freed only once its copy exists, so when memory is short the element keeps
    // the text it had.
    if (char* copy = copyText(buffer); copy != nullptr) {
      RMM_Free(*text);
      *text = copy;
    }
  }
  RMM_Free(title);
  RMM_Free(buffer);
  return answer;
}

// ---- Text tool ----

void textBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  t->actionInProgress = 1;
  capture(ref);
  COM_EnableRefWnd(ref, 0);
  copyToolDefaults(t, layer);
  t->sketch.hdr.type = ELT_TEXT;
  t->sketch.text.attr.rotation = MPL_ANG_DISPtoWORK(t->sketch.text.attr.rotation, c.map);
  // The sketch borrows the template's scratch memory here. This pointer must not reach RMM_Free,
  // so textEnd replaces it with null before the dialog path.
  t->sketch.text.text = reinterpret_cast<char*>(t->scratch);
  // A text still being typed from an earlier click is finished first, because the template holds a
  // single typing element.
  endTyping(ref, layer);
  snapToGrid(&t->current, c.map, d);
  t->sketch.text.position = t->current;
}

void textMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  snapToGrid(&c.t->current, c.map, d);
  moveMarker(ref, layer, markerPoint(c.t->current, c.map));
  // The marker follows the pointer at all times, but the sketch moves only while the button action
  // is open.
  if (c.t->actionInProgress != 0) c.t->sketch.text.position = c.t->current;
  // The cursor tells what a click would do: 22 over a text that would be edited, 8 where a new one
  // would be placed.
  if (useDialog())
    setCursorState(ref, layer, edt_NearestOfType(c.window, layer, &c.t->current, ELT_TEXT) != nullptr ? 22 : 8);
  const MplPoint p = markerPoint(c.t->current, c.map);
  COM_StatusCursor(ref, p.x, p.y);
}

void closeAction(GuiRef* ref, const Context& c) {
  COM_UI_Refresh(c.window);
  COM_EnableRefWnd(ref, 1);
}

// Ends the click in one of three ways: typing in place, editing the text found near the point, or
// asking for a new text in the dialog. Only the last two run the dialog, and all three end in
// closeAction.
void textEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  ToolTemplate* t = c.t;
  release();
  // Cleared before the dialog can open, so that moves and Esc handled meanwhile find no action in
  // progress.
  t->actionInProgress = 0;
  ElementRecord* found = edt_NearestOfType(c.window, layer, &t->current, ELT_TEXT);
  const bool measuring = t->measuring != 0;
  TextElement& sketch = t->sketch.text;
  if (!useDialog()) {
    // In place: an empty text stored, then typed into.
    sketch.text = reinterpret_cast<char*>(t->scratch);
    if (sketch.text != nullptr) sketch.text[0] = '\0';
    EGF_CalcTextMer(&sketch.hdr, c.map);
    if (!measuring && c.desc != nullptr && c.desc->root != nullptr)
      if (ElementRecord* e = EEL_PutText(c.desc->root, &sketch, nullptr); e != nullptr) {
        // From here the keys go to this element through typingKey. Its undo item, the dirty flag
        // and the root's rectangle are left to endTyping, since the text may yet end empty.
        t->typing = 1;
        t->typingElement = e;
        e->flags = (e->flags | ELF_NEW) & ~ELF_MODIFIED;
      }
  } else if (found != nullptr) {
    // The undo item has to come before the dialog, because runTextEntry frees the old text when it
    // stores a new one.
    if (layer != nullptr) EEL_AddUndoItem(layer, UNDO_MODIFIED, found);
    auto* text = reinterpret_cast<TextElement*>(found);
    if ((runTextEntry(ref, found, &text->text, 2, true) & 2) != 0) {
      EGF_CalcTextMer(found, c.map);
      if (!measuring) {
        drawShown(ref, layer, c, found, d);
        invalidateAll(ref);
        if (c.desc != nullptr) c.desc->dirty = 1;
        COM_UpdateReferenceWindow();
      }
    }
  } else {
    // Null makes the dialog start empty, and keeps runTextEntry from freeing the scratch memory as
    // if it were an allocated text.
    sketch.text = nullptr;
    if ((runTextEntry(ref, &sketch.hdr, &sketch.text, 2, false) & 2) != 0) {
      EGF_CalcTextMer(&sketch.hdr, c.map);
      if (!measuring && c.desc != nullptr && c.desc->root != nullptr)
        if (ElementRecord* e = EEL_PutText(c.desc->root, &sketch, nullptr); e != nullptr) {
          e->flags = (e->flags | ELF_NEW) & ~ELF_MODIFIED;
          drawShown(ref, layer, c, e, d);
          c.desc->dirty = 1;
          EEL_AddUndoItem(layer, UNDO_CREATED, e);
          COM_UpdateReferenceWindow();
        }
    }
    // Whatever the dialog answered, the sketch's text is released here, and the pointer is cleared
    // so that the template keeps no freed address.
    RMM_Free(sketch.text);
    sketch.text = nullptr;
  }
  closeAction(ref, c);
}

// Shared by the text and annotation tools: Esc during the button action drops it before anything
// is stored.
void cancelAction(GuiRef* ref, void* layer, int32_t key) {
  Context c;
  if (key != kEscape || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  c.t->actionInProgress = 0;
  closeAction(ref, c);
}

void textKey(GuiRef* ref, void* layer, DisplayBlock*, int32_t key) { cancelAction(ref, layer, key); }

// Appends to a typed text: its room grows in steps of 100 bytes (the
// first character takes 100, a length of 99, 199, ... makes room for 100
// more).
bool append(char** text, const char* add) {
  // With "abc" three bytes are added one at a time. When memory runs short midway, the characters
  // already added stay and the text is still terminated.
  for (const char* a = add; *a != '\0'; ++a) {
    const size_t n = *text != nullptr ? std::strlen(*text) : 0;
    // At length 99 the 100 bytes are full with the terminator, so 99 + 101 = 200 are taken, which
    // last until length 199. Length 0 takes a fresh block even when one exists, so the size of the
    // block an empty text came with does not matter. A text that is not empty must have grown
    // here, or its room is unknown.
    if (n == 0 || n % 100 == 99) {
      if (n + 101 > UINT32_MAX) return false;
      auto* grown = static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(n == 0 ? 100 : n + 101), 1));
      if (grown == nullptr) return false;
      // The terminator is not copied; the two writes after the growth put the new character and a
      // new terminator in place.
      if (n != 0) std::memcpy(grown, *text, n);
      RMM_Free(*text);
      *text = grown;
    }
    (*text)[n] = *a;
    (*text)[n + 1] = '\0';
  }
  return true;
}

}  // namespace

void endTyping(GuiRef* ref, void* layer) {
  Context c;
  // The result is ignored on purpose: without a map the typing must still be closed, so the map is
  // tested at each step that needs it.
  context(ref, layer, &c);
  ToolTemplate* t = c.t;
  if (t == nullptr) return;
  auto* e = reinterpret_cast<TextElement*>(t->typingElement);
  if (t->typing != 0 && e != nullptr) {
    if (e->text != nullptr && e->text[0] != '\0') {
      if (t->measuring != 0) {
        // The element leaves its parent before it is destroyed, so that the group keeps no link to
        // freed memory.
        EEL_RemoveObject(EEL_GetParent(&e->hdr), &e->hdr);
        EEL_DestroyObject(&e->hdr);
      } else {
        EdtDesc* desc = descOf(layer);
        if (desc != nullptr) desc->dirty = 1;
        // One undo item covers the whole typed text, however many keys went into it.
        EEL_AddUndoItem(layer, UNDO_CREATED, &e->hdr);
        if (c.map != nullptr) EGF_CalcTextMer(&e->hdr, c.map);
        widenRoot(c, &e->hdr);
      }
    } else {
      // A text that ends empty is no element: it goes, with no undo item.
      if (c.map != nullptr) {
        // The rectangle is read while the element still exists, so the place it covered can be
        // repainted after it is gone.
        Mer m{};
        if (EEL_GetObjectMer(&e->hdr, &m, c.map) == 0) invalidateXwork(ref, layer, m);
      }
      EEL_RemoveObject(EEL_GetParent(&e->hdr), &e->hdr);
      EEL_DestroyObject(&e->hdr);
    }
  }
  // Cleared in every case, since the element may just have been destroyed; typingKey then ignores
  // further keys.
  t->typing = 0;
  t->typingElement = nullptr;
}

int32_t typingKey(GuiRef* ref, void* layer, const ToolEvent& event, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c) || c.t->typing == 0 || c.t->typingElement == nullptr) return 0;
  // A Backspace comes as its key and as its character: the character is
  // taken.
  if (event.message == WM_KEYDOWN) return 0;
  auto* e = reinterpret_cast<TextElement*>(c.t->typingElement);
  Mer before{};
  // The old extent is marked for repainting before the text changes, because a Backspace can leave
  // it larger than the new one.
  if (EEL_GetObjectMer(&e->hdr, &before, c.map) == 0) invalidateXwork(ref, layer, before);
  const int32_t key = event.key;
  bool changed = false;
  const size_t n = e->text != nullptr ? std::strlen(e->text) : 0;
  if (key >= 32 && key <= 255) {
    const char s[2] = {static_cast<char>(key), '\0'};
    changed = append(&e->text, s);
  } else if (key == 8) {
    if (n > 0) {
      size_t cut = 1;
      // A line break is stored as two characters and goes as one: "ab\r\n" has length 4 and
      // becomes "ab".
      if (n > 1 && e->text[n - 1] == '\n' && e->text[n - 2] == '\r') cut = 2;
      e->text[n - cut] = '\0';
      changed = true;
    }
  } else if (key == 9) {
    changed = append(&e->text, "        ");
  } else if (key == 13) {
    // Enter after "ab" gives "ab\r\n"; a second Enter finds the line empty and ends the typing,
    // the trailing break staying in the text.
    if (n > 0 && e->text[n - 1] != '\n') {
      changed = append(&e->text, "\r\n");
    } else {
      endTyping(ref, layer);
      // Leaves at once, because endTyping destroys an empty element and e may no longer be valid.
      return 0;
    }
  } else if (key == kEscape) {
    // Emptying the text first sends endTyping down its removal path, so Esc discards everything
    // typed.
    if (e->text != nullptr) e->text[0] = '\0';
    endTyping(ref, layer);
    return 0;
  }
  if (changed && c.t->measuring == 0) {
    // The element is measured before the root is widened, so that the root takes in the new
    // extent.
    EGF_CalcTextMer(&e->hdr, c.map);
    widenRoot(c, &e->hdr);
  }
  if (changed) {
    drawShown(ref, layer, c, &e->hdr, d);
    COM_UpdateReferenceWindow();
  }
  return 0;
}

namespace {

// ---- Annotation tool ----

void noteBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  t->actionInProgress = 1;
  COM_EnableRefWnd(ref, 0);
  capture(ref);
  t->sketch.annotation.note = nullptr;
  copyToolDefaults(t, layer);
  t->sketch.hdr.type = ELT_ANNOTATION;
  // Borrowed scratch memory, as in the text tool; noteEnd sets the pointer to null before it calls
  // the dialog.
  t->sketch.annotation.note = reinterpret_cast<char*>(t->scratch);
  snapToGrid(&t->current, c.map, d);
  t->sketch.annotation.position = t->current;
}

void noteMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  snapToGrid(&c.t->current, c.map, d);
  const MplPoint p = markerPoint(c.t->current, c.map);
  // Unlike the text tool, this does not depend on the dialog preference, since a click near an
  // annotation edits it either way.
  setCursorState(ref, layer, edt_NearestOfType(c.window, layer, &c.t->current, ELT_ANNOTATION) != nullptr ? 22 : 13);
  if (c.t->actionInProgress != 0) c.t->sketch.annotation.position = c.t->current;
  COM_StatusCursor(ref, p.x, p.y);
}

void noteEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  ToolTemplate* t = c.t;
  release();
  // Taken before the dialog runs, because noteMove overwrites the current point on each move.
  const MplPoint kept = markerPoint(t->current, c.map);
  t->actionInProgress = 0;
  const bool measuring = t->measuring != 0;
  ElementRecord* found = edt_NearestOfType(c.window, layer, &t->current, ELT_ANNOTATION);
  if (found != nullptr) {
    // As with texts, recorded before the dialog can replace the note.
    if (layer != nullptr) EEL_AddUndoItem(layer, UNDO_MODIFIED, found);
    auto* a = reinterpret_cast<AnnotationElement*>(found);
    if ((runTextEntry(ref, found, &a->note, 1, false) & 2) != 0) {
      EGF_CalcAnnotnMer(found, c.map);
      if (!measuring) {
        // An edited annotation counts as modified and no longer as new, the reverse of the flags a
        // freshly placed one gets below.
        found->flags = (found->flags & ~ELF_NEW) | ELF_MODIFIED;
        drawShown(ref, layer, c, found, d);
        invalidateAll(ref);
        if (c.desc != nullptr) c.desc->dirty = 1;
        COM_UpdateReferenceWindow();
      }
    }
  } else {
    AnnotationElement& sketch = t->sketch.annotation;
    sketch.note = nullptr;
    const int32_t answer = runTextEntry(ref, &sketch.hdr, &sketch.note, 1, false);
    // The position on the display pixel of the click.
    MPL_PT_DISPtoXWORK(&kept, &sketch.position, c.map);
    if ((answer & 2) != 0) {
      EGF_CalcAnnotnMer(&sketch.hdr, c.map);
      if (!measuring && c.desc != nullptr && c.desc->root != nullptr)
        if (ElementRecord* e = EEL_PutAnnotn(c.desc->root, &sketch, nullptr); e != nullptr) {
          e->flags = (e->flags | ELF_NEW) & ~ELF_MODIFIED;
          drawShown(ref, layer, c, e, d);
          c.desc->dirty = 1;
          EEL_AddUndoItem(layer, UNDO_CREATED, e);
          COM_UpdateReferenceWindow();
        }
    }
    // The sketch owns the note the dialog produced, so it is released on every answer, including
    // when nothing was placed.
    RMM_Free(sketch.note);
    sketch.note = nullptr;
  }
  closeAction(ref, c);
}

void noteKey(GuiRef* ref, void* layer, DisplayBlock*, int32_t key) { cancelAction(ref, layer, key); }

constexpr Family kText{textBegin, textMove, textEnd, textKey};
constexpr Family kNote{noteBegin, noteMove, noteEnd, noteKey};

}  // namespace

const Family* textFamily() { return &kText; }
const Family* annotationFamily() { return &kNote; }

// Runs the dialog for a stored text or annotation and hands back its answer, 0 for another type or
// a null element. Measuring, redrawing and undo are left to the caller. The blank rule is off, so
// an emptied text is stored empty.
int32_t editTextElement(GuiRef* ref, ElementRecord* element) {
  if (element == nullptr) return 0;
  if (element->type == ELT_TEXT)
    return runTextEntry(ref, element, &reinterpret_cast<TextElement*>(element)->text, 2, false);
  if (element->type == ELT_ANNOTATION)
    return runTextEntry(ref, element, &reinterpret_cast<AnnotationElement*>(element)->note, 1, false);
  return 0;
}

}  // namespace tarvex::edt
