/* Dialog services (tarvex04): the dialog kit and every dialog of the system.
 * Exports DLG_. */
#ifndef TARVEX04_H
#define TARVEX04_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvexplat/controls.h"
#include "tarvexplat/gdi.h"
#include "tarvexplat/winui.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Dialog kit (DLG_, dlg_) ==== */
/* The module of the dialog library: its templates, bitmaps and icons. */
TARVEX_API HINSTANCE DLG_GetInstance(void);
/* The one dialog font: the given font, else the cached one, else (with a
 * "Dialog Box Font" face configured) the dialog's own font under that face,
 * made and cached; sent without redraw to the dialog and every child. 1.
 * DLG_InitDialogFont serves the dialogs of other libraries. */
TARVEX_API int32_t DLG_InitDialogFont(HWND dialog, HFONT font);
TARVEX_API int32_t dlg_ApplyDialogFont(HWND dialog, HFONT font);
TARVEX_API int32_t dlg_SetDialogFontAll(HWND window, HFONT font);
/* Enumeration callback: sends the font (lParam) to a child; always TRUE. */
TARVEX_API BOOL DLG_SetDialogControlFont(HWND child, LPARAM font);
/* The cached dialog font, or null. */
TARVEX_API HFONT dlg_GetCachedDialogFont(void);
/* Texts from message ids: a caption (80 bytes), a control's text (240; a
 * missing control is left alone), a combo item (80). */
TARVEX_API int32_t dlg_SetCaptionText(HWND window, uint32_t msgid);
TARVEX_API int32_t dlg_SetControlText(HWND dialog, int32_t id, uint32_t msgid);
TARVEX_API int32_t dlg_AddComboItemText(HWND dialog, int32_t id, uint32_t msgid);
/* Choice lists: each empties the combo box, then appends its items.
 * Colours: the sixteen element colours (without the background for an
 * object of kind 7). Units by the mask bits 0x40|0x10 dots, 0x04 points
 * and twips, 0x02 inch and feet, 0x01 mm, cm, m (the imperial group first
 * under the locale's imperial system), 0x08 the named custom units.
 * Resolution units (mask 3). Line styles of the object's vector data, else
 * of the global dash table. Fill styles (the opaque, erase and hatch styles
 * not for kind 7). Dimension styles, fonts (outline families, then remap
 * targets not yet listed), rotations, hotspot shapes (six in 2422). */
TARVEX_API int32_t dlg_FillColourCombo(HWND dialog, int32_t id, void* object);
TARVEX_API int32_t dlg_FillUnitCombo(HWND dialog, int32_t id, uint32_t mask);
TARVEX_API int32_t dlg_FillResolutionUnitCombo(HWND dialog, int32_t id, uint32_t mask);
TARVEX_API int32_t dlg_FillLineStyleCombo(HWND dialog, int32_t id, void* object);
TARVEX_API int32_t dlg_FillFillStyleCombo(HWND dialog, int32_t id, void* object);
TARVEX_API int32_t dlg_FillDimensionStyleCombo(HWND dialog, int32_t id);
TARVEX_API int32_t dlg_FillFontCombo(HWND dialog, int32_t id);
/* Font family callback of dlg_FillFontCombo (context: DlgComboRef). */
typedef struct DlgComboRef {
  HWND dialog;
  int32_t id;
} DlgComboRef;
TARVEX_API int32_t EnumFontsProc(const void* logFont, int32_t fontType, void* context);
TARVEX_API int32_t dlg_FillRotationCombo(HWND dialog, int32_t id);
TARVEX_API int32_t dlg_FillShapeCombo(HWND dialog, int32_t id);

/* The start of every dialog: the dialog font, centring on the frame, the
 * help id, the caller's record kept, caption and control texts, the lists,
 * the values, then the focus on OK (control 1). Answers FALSE, the answer
 * of WM_INITDIALOG for a dialog that set its focus itself. */
typedef struct DlgControlText {
  int32_t id;
  uint32_t msgid;
} DlgControlText;
typedef struct DlgInitSteps {
  int32_t helpId;                      /* 1100-1207 */
  uint32_t captionId;                  /* 0: the caption stays */
  const DlgControlText* texts;
  int32_t textCount;
  void (*fillLists)(HWND dialog, void* record);   /* or null */
  void (*showValues)(HWND dialog, void* record);  /* or null */
} DlgInitSteps;
TARVEX_API INT_PTR dlg_InitDialog(HWND dialog, const DlgInitSteps* steps, void* record);
/* The record dlg_InitDialog kept for a dialog, or null. */
TARVEX_API void* dlg_GetDialogRecord(HWND dialog);
/* WM_SETCURSOR of every dialog: in help mode the query cursor and TRUE,
 * else FALSE (the default processing). */
TARVEX_API INT_PTR dlg_HelpCursor(void);
/* Runs a template of this library as a modal dialog owned by the window and
 * gives the focus back; the dialog's result, or 2529 when it could not be
 * made (message 2529 with the template name reported). */
TARVEX_API INT_PTR dlg_RunModal(HWND owner, const char* templ, DLGPROC proc, LPARAM param);
#define DLG_ERR_DIALOG 2529
/* Tests: the kit's state back to its start (cached font deleted, the
 * typed-text flags cleared, the format list and its options freed). */
TARVEX_API void dlg_ResetState(void);
/* ==== end Dialog kit (DLG_, dlg_) ==== */

/* ==== Text entry and find text dialogs (DLG_, dlg_) ==== */
/* What a tool asks for: the caller's buffer (at least 2000 bytes: the
 * initial text, then the result), the caption, the kind (1 annotation, 2
 * text, 3 dimension text, 4 hotspot data, 5 read-only display), the most
 * characters the edit takes (callers pass 1998) and 1 for the one-line
 * form. */
typedef struct TextEntryRequest {
  char* text;
  const char* caption;
  int32_t kind;
  int32_t limit;
  int32_t singleLine;
} TextEntryRequest;
#define DLG_TEXT_BUFFER_SIZE 2000
#define DLG_TEXT_KIND_READONLY 5
/* Runs the text entry dialog: 0 OK with an empty, unchanged text, 1 empty
 * and changed, 2 not empty and unchanged, 3 not empty and changed, 4 Cancel
 * (the buffer emptied); -1 when the dialog cannot be made (no message). */
TARVEX_API int32_t DLG_AcquireText(const GuiRef* owner, TextEntryRequest* request);
TARVEX_API INT_PTR DLG_TextEntryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The filter in front of the multi-line edit: Enter starts a line. */
TARVEX_API LRESULT DLG_TextEntryProcExtension(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
/* Moves a dialog to a stored screen rectangle (left, right, top, bottom)
 * when it has the dialog's size and lies on the desktop (its right edge 20
 * pixels right of the desktop's left, its top not above the desktop's,
 * its left 20 pixels left of the desktop's right, its top 20 pixels above
 * the desktop's bottom): 1; else 0 and the dialog stays. */
TARVEX_API int32_t dlg_PlaceAtStoredRect(HWND dialog, MplRect stored);
/* The find text dialog over the active document window: 0. */
TARVEX_API int32_t DLG_FindText(const GuiRef* owner);
TARVEX_API INT_PTR DLG_FindTextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Text entry and find text dialogs (DLG_, dlg_) ==== */

/* ==== Paged dialog host and sub-dialogs (dlg_, subdlg_, SUBDLG_) ==== */
/* A page shown inside a host: its template (the resource and its bytes),
 * the name its global atom was made from, the atom (0: none), and the page
 * origin in the page's dialog units. */
typedef struct SubDialog {
  HGLOBAL resource;
  const void* data;
  size_t size;
  char name[41];
  ATOM atom;
  int32_t originX, originY;
} SubDialog;
/* Dialog units of a page from the host font's base width bw and height bh:
 * across ((bw + bw/4) * u) / 4 + 1 pixels, down (bh * v) / 8 + 1; and back,
 * pixels / ((bw + bw/4) / 4) and pixels / (bh / 8), truncated. */
TARVEX_API int32_t dlg_PageUnitsToPixels(int32_t bw, int32_t bh, int32_t units, int32_t vertical);
TARVEX_API int32_t dlg_PagePixelsToUnits(int32_t bw, int32_t bh, int32_t pixels, int32_t vertical);
/* Walks a template's items (plat_WalkDialogTemplate): the last call's
 * answer, 1 without items, 0 at a class ordinal outside 0x80-0x85 or bytes
 * that end early. */
TARVEX_API int32_t subdlg_WalkTemplate(const void* templ, size_t size, PLAT_TEMPLATEITEMPROC operation,
                                       void* context);
/* Enumeration callback over a host's children: a child tagged with the
 * page's atom gets the operation ({page, operation, argument} record);
 * others answer TRUE so the enumeration goes on. */
TARVEX_API BOOL SUBDLG_EnumChillun(HWND child, LPARAM data);
/* Finds and locks the page's template in this library and adds a global
 * atom of the page's name: 1, or 0 (the page shows no controls). */
TARVEX_API int32_t subdlg_LoadTemplate(SubDialog* page, const char* templ, const char* name);
/* Makes the page's controls in the host at the placeholder (2002), hidden,
 * with the host's font, tagged: the walk's answer (0 when the font's units
 * cannot be read). */
TARVEX_API int32_t subdlg_CreateControls(HWND host, SubDialog* page);
TARVEX_API void subdlg_ShowControls(HWND host, SubDialog* page, int32_t show);
/* Removes the tag from and destroys every control of the page. */
TARVEX_API void subdlg_DestroyControls(HWND host, SubDialog* page);
/* Forgets the template and deletes the page's atom. */
TARVEX_API void subdlg_Release(SubDialog* page);
/* A page of a host (a table ends with a null template name): its template
 * in this library, its icon, its name's message id (40 characters), two
 * words of the host, and the page's state. */
typedef struct PageEntry {
  const char* templateName;
  const char* iconName;
  uint32_t nameId;
  uint32_t hostWord1;
  uint32_t hostWord2;
  SubDialog page;
} PageEntry;
/* The host's dialog procedure passes its messages here (page list 2001,
 * placeholder 2002): the page list filled and the current page shown at
 * the start, a switch on the list's selection change, the list's lines
 * measured and drawn, "WMP3DBUTTON" buttons drawn, the page removed at
 * the end. After a page's controls are made and shown the host gets
 * message 2227 (also for a page without controls). */
#define DLG_PAGE_SHOWN 2227
TARVEX_API INT_PTR dlg_PagedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, PageEntry* pages,
                                       int32_t* current);
TARVEX_API void dlg_FillPageList(HWND host, PageEntry* pages, int32_t current);
TARVEX_API void dlg_ShowPage(HWND host, PageEntry* pages, int32_t current);
TARVEX_API void dlg_RemovePage(HWND host, PageEntry* pages, int32_t current);
TARVEX_API void dlg_SwitchPage(HWND host, PageEntry* pages, int32_t* current);
TARVEX_API int32_t dlg_DrawPageItem(HWND host, const DRAWITEMSTRUCT* item, PageEntry* pages);
/* A 3-D button: a light grey face (3 pixels in, 4 pressed), checkered in
 * the shadow colour when disabled, in a black outline without corners; raised: white
 * highlight top and left, shadow bottom and right (two pixels each);
 * pressed: a second outline and the shadow top and left. */
TARVEX_API int32_t dlg_Draw3DButtonItem(const DRAWITEMSTRUCT* item);
TARVEX_API void dlg_Draw3DFrame(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pressed);
/* The 3-D control library's hook, called with (host, 0xFFFF) after a
 * page's controls are made when the preferences ask for that library. */
TARVEX_API void DLG_SetCtl3dSubclassDlgFn(void (*function)(HWND, int32_t));
/* ==== end Paged dialog host and sub-dialogs (dlg_, subdlg_, SUBDLG_) ==== */

/* ==== Attribute fields of the tool pages (dlg_) ==== */
/* The tool parameter dialog's record for a request: the kind (256 global
 * defaults, 512 a layer's defaults, 1024 the selection), the attributes
 * edited, the map of measurements, the display block of colour samples
 * (none in global mode), the layer, the change flags, the page list, the
 * page shown first (then last), the current tool's element type. */
#define DLG_TOOLPAGE_GLOBAL 256
#define DLG_TOOLPAGE_LAYER 512
#define DLG_TOOLPAGE_OBJECTS 1024
#define DLG_TOOLPAGE_CHANGED 0x01u
#define DLG_TOOLPAGE_SAVED 0x02u
#define DLG_TOOLPAGE_ERASE_SHAPE 0x08u
#define DLG_TOOLPAGE_HOTSPOT_SHAPE 0x10u
#define DLG_TOOLPAGE_HIGHLIGHT_SHAPE 0x40u
#define DLG_TOOLPAGE_CUTCOPY_SHAPE 0x80u
typedef struct ToolPageContext {
  int32_t kind;
  void* attributes;
  MapRecord* map;
  DisplayBlock* display;
  void* layer;
  uint32_t changes;
  PageEntry* pages;
  int32_t pageIndex;
  int32_t toolType;
} ToolPageContext;
/* Show an attribute in its controls. Markers (unassigned / several):
 * 8-bit choices 255/254, 3-bit 7/6, 2-bit 3/2, colours 0x8100000/0x8000000,
 * rotations -1/-2, icon numbers 65535/65534, font names "egf_unassigned" /
 * "egf_multiple": a combo shows one blank, radio and check boxes stay,
 * previews are not drawn. */
TARVEX_API void dlg_ShowTextChoice(HWND dialog, int32_t id, const char* value, ToolPageContext* context);
TARVEX_API void dlg_ShowColour(HWND dialog, int32_t id, uint32_t colour, ToolPageContext* context);
TARVEX_API void dlg_ShowColourSwatch(HWND dialog, int32_t id, uint32_t colour, ToolPageContext* context);
/* The fill sample: the hatch pattern (HATCH_BMP), and inside it, 9 pixels
 * in (8 for the erase style), the fill style's rectangle. */
TARVEX_API void dlg_DrawFillPreview(HWND dialog, int32_t id, uint32_t lineColour, uint32_t fillColour,
                                    int32_t fillStyle, ToolPageContext* context);
TARVEX_API void dlg_ShowLineStyle(HWND dialog, int32_t id, int32_t style, ToolPageContext* context);
TARVEX_API void dlg_ShowRadioPair(HWND dialog, int32_t id, int32_t value, ToolPageContext* context);
TARVEX_API void dlg_ShowRadioPairInverse(HWND dialog, int32_t id, int32_t value, ToolPageContext* context);
TARVEX_API void dlg_ShowRadio3Bit(HWND dialog, int32_t id, int32_t value, ToolPageContext* context);
TARVEX_API void dlg_ShowFillStyle(HWND dialog, int32_t id, int32_t style, ToolPageContext* context);
TARVEX_API void dlg_ShowRadioMeasure(HWND dialog, int32_t id, int32_t flag, Measurement* value,
                                     const MapRecord* map);
TARVEX_API void dlg_ShowShape(HWND dialog, int32_t id, int32_t type, ToolPageContext* context);
TARVEX_API void dlg_ShowFlagBoxes(HWND dialog, int32_t id, int32_t bits, ToolPageContext* context);
TARVEX_API void dlg_ShowRotation(HWND dialog, int32_t id, int32_t angle, ToolPageContext* context);
TARVEX_API void dlg_ShowIndexChoice(HWND dialog, int32_t id, int32_t index, ToolPageContext* context);
TARVEX_API void dlg_ShowHotspotIcon(HWND dialog, int32_t previewId, int32_t numberId, int32_t icon);
/* Read an attribute after the user's action (combos: on CBN_SELCHANGE
 * only); a new value different from the old sets DLG_TOOLPAGE_CHANGED. */
TARVEX_API int32_t dlg_ToggleFlag(HWND dialog, int32_t id, int32_t old, ToolPageContext* context);
/* The buffer holds 81 bytes: 1 when its text changed. */
TARVEX_API int32_t dlg_ReadTextChoice(HWND dialog, int32_t id, char* buffer, ToolPageContext* context,
                                      int32_t code);
TARVEX_API int32_t dlg_ReadRotation(HWND dialog, int32_t id, int32_t old, ToolPageContext* context, int32_t code);
TARVEX_API int32_t dlg_ReadShape(HWND dialog, int32_t id, int32_t old, ToolPageContext* context, int32_t code);
/* 1 when the colour changed (the swatch repainted); the change flags stay. */
TARVEX_API int32_t dlg_ReadColourSwatch(HWND dialog, int32_t comboId, int32_t swatchId, uint32_t* colour,
                                        ToolPageContext* context, int32_t code);
TARVEX_API uint32_t dlg_ReadLineColour(HWND dialog, int32_t id, int32_t previewId, uint32_t oldLine,
                                       uint32_t fillColour, int32_t fillStyle, ToolPageContext* context,
                                       int32_t code);
TARVEX_API uint32_t dlg_ReadFillColour(HWND dialog, int32_t id, int32_t previewId, uint32_t lineColour,
                                       uint32_t oldFill, int32_t fillStyle, ToolPageContext* context,
                                       int32_t code);
TARVEX_API int32_t dlg_ReadFillStyle(HWND dialog, int32_t id, int32_t previewId, uint32_t lineColour,
                                     uint32_t fillColour, int32_t oldStyle, ToolPageContext* context, int32_t code);
TARVEX_API int32_t dlg_ReadIndexChoice(HWND dialog, int32_t id, int32_t old, ToolPageContext* context,
                                       int32_t code);
TARVEX_API int32_t dlg_ReadFlagBoxes(HWND dialog, int32_t id, int32_t old, ToolPageContext* context);
TARVEX_API int32_t dlg_ReadRadioFirst(HWND dialog, int32_t clicked, int32_t first, int32_t old,
                                      ToolPageContext* context);
TARVEX_API int32_t dlg_ReadRadioSecond(HWND dialog, int32_t clicked, int32_t first, int32_t old,
                                       ToolPageContext* context);
/* The spin's code 1 (line down) raises the icon number up to 100, code 0
 * lowers it down to 1; 1 when it moved (preview spin id + 1 redrawn). */
TARVEX_API int32_t dlg_SpinHotspotIcon(HWND dialog, int32_t spinId, int32_t numberId, int32_t* icon,
                                       ToolPageContext* context, int32_t code);
/* The tool parameter dialog ("DLG_TOOLPARMS_DLG") over the system-wide
 * tool defaults (command 1247 the symbol page, 1252 every page, others the
 * raster-tool pages), a layer's defaults (1080 the raster-tool pages, 1252
 * and 1382 the pages of the layer's kind, others the symbol page) or the
 * attributes common to a selection (the pages of its kinds): 1 when the
 * user changed a value and left with OK, else 0. */
TARVEX_API int32_t DLG_GlobalToolparmsDialogBox(const GuiRef* owner, int32_t command);
TARVEX_API int32_t DLG_LayerToolparmsDialogBox(const GuiRef* window, void* layer, int32_t command,
                                               DisplayBlock* display);
TARVEX_API int32_t DLG_ObjectToolparmsDialogBox(const GuiRef* window, void* layer, void* parms,
                                                const uint32_t* kindBits, DisplayBlock* display);
TARVEX_API INT_PTR DLG_ToolparmsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The page sets: by layer kind, by the element kind bits of a selection
 * (two kinds or more put the global page in front). */
TARVEX_API uint32_t dlg_ToolPageSetByLayerKind(int32_t layerKind);
TARVEX_API uint32_t dlg_ToolPageSetBySelection(uint32_t kindBits);
/* The page list of a set (32 entries, a zero entry after the last; free
 * with RMM_Free), null for no page; the first page, or in layer mode the
 * page of the tool type (65-239 masked with 0xF8), into pageIndex. */
TARVEX_API PageEntry* dlg_BuildToolPageList(uint32_t set, int32_t kind, int32_t toolType, int32_t* pageIndex);
/* ==== end Attribute fields of the tool pages (dlg_) ==== */

/* ==== Measurement fields (dlg_) ==== */
/* A field is four controls around its edit id E: label E-2, spin (vertical
 * scroll bar) E-1, edit E, unit combo E+1. A value's unit is a UnitCode,
 * or for resolutions 1 dpi, 2 dpcm, 3 dpmm, 4 dpm, 5 dpft; 255 unassigned
 * and 254 several values show one blank. */
typedef Measurement MeasureValue;
#define DLG_UNIT_UNASSIGNED 255u
#define DLG_UNIT_SEVERAL 254u
#define DLG_MEASURE_RESOLUTION 1
#define DLG_MEASURE_KEEPUNIT 2
/* One field of a linked group; a list ends with id 0. */
typedef struct DlgLinkedMeasure {
  int32_t id;
  MeasureValue value;
} DlgLinkedMeasure;
TARVEX_API void dlg_ShowMeasureEx(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                  int32_t flags);
TARVEX_API void dlg_ShowMeasure(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map);
TARVEX_API void dlg_ShowResolution(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map);
TARVEX_API void dlg_ShowMeasureKeepUnit(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map);
/* The combo's selection change (code 1): 1 when the unit changed. */
TARVEX_API int32_t dlg_UnitChangeEx(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                    int32_t code, int32_t flags);
TARVEX_API int32_t dlg_UnitChange(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                  int32_t code);
TARVEX_API int32_t dlg_LinkedUnitChangeEx(HWND dialog, int32_t id, DlgLinkedMeasure* list,
                                          const MapRecord* map, int32_t code, int32_t flags);
TARVEX_API int32_t dlg_LinkedUnitChange(HWND dialog, int32_t id, DlgLinkedMeasure* list,
                                        const MapRecord* map, int32_t code);
TARVEX_API int32_t dlg_LinkedResolutionUnitChange(HWND dialog, int32_t id, DlgLinkedMeasure* list,
                                                  const MapRecord* map, int32_t code);
TARVEX_API int32_t dlg_UnitChangeKeepRatio(HWND dialog, int32_t id, MeasureValue* a, MeasureValue* b,
                                           const MapRecord* map, int32_t code);
/* The spin's line up (0) and line down (1): 1 when the value was stepped.
 * Lengths keep within 0 and 4096 dots unless bounded by the caller;
 * resolutions within 0 and no maximum. */
TARVEX_API int32_t dlg_SpinMeasureEx(HWND dialog, int32_t id, MeasureValue* value, const MeasureValue* minimum,
                                     const MeasureValue* maximum, const MapRecord* map, int32_t code,
                                     int32_t flags);
TARVEX_API int32_t dlg_SpinResolution(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                      int32_t code);
TARVEX_API int32_t dlg_SpinMeasure(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                   int32_t code);
TARVEX_API int32_t dlg_SpinMeasureBounded(HWND dialog, int32_t id, MeasureValue* value,
                                          const MeasureValue* minimum, const MeasureValue* maximum,
                                          const MapRecord* map, int32_t code);
TARVEX_API int32_t dlg_SpinMeasureKeepRatio(HWND dialog, int32_t id, MeasureValue* a, MeasureValue* b,
                                            const MapRecord* map, int32_t code);
/* The edit's focus (256), change (768) and focus loss (512): 1 when typed
 * text was taken over (limited; the edit keeps the text as typed). */
TARVEX_API int32_t dlg_EditMeasureEx(HWND dialog, int32_t id, MeasureValue* value, const MeasureValue* minimum,
                                     const MeasureValue* maximum, const MapRecord* map, int32_t code,
                                     int32_t flags);
TARVEX_API int32_t dlg_EditResolution(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                      int32_t code);
TARVEX_API int32_t dlg_EditMeasureBounded(HWND dialog, int32_t id, MeasureValue* value,
                                          const MeasureValue* minimum, const MeasureValue* maximum,
                                          const MapRecord* map, int32_t code);
TARVEX_API int32_t dlg_EditMeasure(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                   int32_t code);
TARVEX_API int32_t dlg_EditMeasureKeepRatio(HWND dialog, int32_t id, MeasureValue* a, MeasureValue* b,
                                            const MapRecord* map, int32_t code);
/* A plain text field: 1 when the typed text was read into the buffer. */
TARVEX_API int32_t dlg_EditText(HWND dialog, int32_t id, char* buffer, int32_t size, int32_t code);
TARVEX_API void dlg_EnableMeasure(HWND dialog, int32_t id, BOOL enable, BOOL withLabel);
/* ==== end Measurement fields (dlg_) ==== */

/* ==== Master file format list (DLG_, FMT_, dlg_) ==== */
/* One file format: id (1-66 the preference raster formats, 100-112 vector
 * formats, 200 and above document formats), name, extension (up to three
 * letters) and what it can hold (FMT_HOLDS_). */
typedef struct FileFormatRecord {
  int32_t formatId;
  char name[81];
  char extension[4];
  uint32_t attributes;
} FileFormatRecord;
/* What a format holds, and (the same low bits) what a tree needs of one. */
#define FMT_HOLDS_BILEVEL 0x01u
#define FMT_HOLDS_GREY8 0x02u
#define FMT_HOLDS_DEEP 0x04u
#define FMT_HOLDS_VECTOR 0x08u
#define FMT_HOLDS_EDIT 0x10u
#define FMT_HOLDS_LAYERS 0x200u
#define FMT_HOLDS_PAGES 0x400u
#define FMT_BUILT 0x1000u
#define FMT_EXTERNAL_LIST 0x2000u
typedef uint32_t FormatNeedMask;
/* The formats that hold what the mask needs, copied in list order into a
 * new LstArray (free with lst_Free), or null when none does. */
TARVEX_API FileFormatRecord* FMT_GetPossibleFormats(FormatNeedMask need);
/* Replaces name, extension and attributes of the first format with the id. */
TARVEX_API int32_t DLG_EditMasterListFormat(int32_t formatId, const char* name, const char* extension,
                                            uint32_t attributes);
/* What an object and its descendants need of a save format. */
TARVEX_API FormatNeedMask dlg_NeedMask(void* object);
/* Sorts a format LstArray by name (byte order, stable). */
TARVEX_API int32_t dlg_SortFormatsByName(FileFormatRecord* list);
/* Index of the first master format with the id, -1 when none. */
TARVEX_API int32_t dlg_FindMasterFormat(int32_t formatId);
/* One-shot options of the next query: leave out the document formats (200
 * and above), leave out the external component lists (200 and 202). */
TARVEX_API void dlg_SetFormatQueryOptions(int32_t noDocumentFormats, int32_t noExternalLists);
/* ==== end Master file format list (DLG_, FMT_, dlg_) ==== */

/* ==== Dialog services (DLG_) ==== */

/* Counts the remaining pages of a multi-file container from the given page
 * on, with a cancellable progress dialog; the page count. */
TARVEX_API int32_t DLG_PageCntDlg(void* lastCountedPage);
/* The page count dialog's procedure; its timer 1 (10 ms) loads a page a
 * tick. */
TARVEX_API INT_PTR DLG_PageCntProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Dialog services (DLG_) ==== */

/* ==== Entity information dialog (DLG_, dlg_) ==== */
/* The advanced raster information of a raster layer: rotation (0, 90, 180
 * or 270), comment (a block of the environment layer or null; OK of the
 * advanced dialog replaces it with a new block), whether the comment and
 * the rotation may be edited. */
typedef struct AdvancedRasterInfoRecord {
  int32_t rotation;
  char* comment;
  uint32_t commentEditable;
  uint32_t rotationEditable;
} AdvancedRasterInfoRecord;
/* What the entity dialog edits: the caller fills it and applies it on OK. */
typedef struct EntityInfoRecord {
  void* object;                       /* the node or layer described */
  uint32_t captionId;
  uint32_t okTextId;
  char name[81];
  FileSpec file;
  uint32_t flags;                     /* DLG_ENTITY_ */
  uint32_t entityKind;                /* 2, 8, 10 raster layers, 3 vector layer, 4 page, 5 document, 9 symbol */
  uint32_t layerKind;
  int32_t formatId;                   /* -1 for none */
  AdvancedRasterInfoRecord* advanced; /* or null */
  uint32_t helpId;
} EntityInfoRecord;
#define DLG_ENTITY_ADVANCED 0x1u
#define DLG_ENTITY_FORMAT 0x2u
#define DLG_ENTITY_FILE 0x4u
#define DLG_ENTITY_NO_BROWSE 0x40u
#define DLG_ENTITY_ONE_FILE 0x200u
/* Template "EditEntityInfo" owned by the reference's window: 1 OK, 2
 * Cancel, -1 when the dialog cannot be made (message 2529). */
TARVEX_API int32_t DLG_EditEntityInfo(const GuiRef* reference, EntityInfoRecord* record);
TARVEX_API INT_PTR DLG_EditEntityInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* A document or page: the record filled from the node, edited, and on 1
 * the node renamed and given the file (its component list with it). */
TARVEX_API int32_t DLG_EditDocPageInfo(const GuiRef* reference, void* node, EntityInfoRecord* record);
/* A layer: the record filled from the layer (a raster layer's format,
 * rotation and comment from its header), edited, and on 1 the layer
 * renamed and given the file; a new rotation replaces the raster header
 * and the layer's map in the reference's document window. */
TARVEX_API int32_t DLG_EditLayerInfo(const GuiRef* reference, void* layer, EntityInfoRecord* record);
/* Tests: the next n header copies of a layer's new rotation fail (0 ends it). */
TARVEX_API void dlg_FailLayerHeaderCopies(int32_t n);
/* Templates "AdvancedRasterInfo" (rotation and comment) and
 * "AdvancedRasterInfoOnly" (comment): 1 OK, 2 Cancel, -1 not made. */
TARVEX_API int32_t dlg_RunAdvancedRasterInfo(HWND owner, AdvancedRasterInfoRecord* record, const char* templ);
TARVEX_API INT_PTR DLG_AdvancedRasterInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Entity information dialog (DLG_, dlg_) ==== */

/* ==== Select layer and measurement calibration (DLG_) ==== */
/* The layer of the page a command works on: the layers not deleted, with
 * the change right (bit 17) when changeable is set, not empty (kinds 2-8)
 * when skipEmpty is set, with bit 14 for command 1212 and bit 17 for 1220.
 * One such layer is taken without a dialog; none shows message 361. The
 * chosen layer, or null (none, cancelled, no memory). */
TARVEX_API void* DLG_SelectLayer(const GuiRef* owner, void* page, uint32_t captionId, uint32_t okId,
                                 uint32_t labelId, int32_t changeable, int32_t skipEmpty, int32_t command);
TARVEX_API INT_PTR DLG_SelectLayerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The true length of a measured one (in its unit) and the unit's name (at
 * least 21 bytes): 1 after OK or "Neuladen" (length 0 and no name: no
 * calibration), 0 after Cancel, 2529 when the dialog cannot be made. */
TARVEX_API int32_t DLG_MeasurementCalibrateDialog(const GuiRef* owner, const MeasureValue* measured,
                                                  double* calibrated, char* unitName);
TARVEX_API INT_PTR DLG_MeasurementCalibrateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Select layer and measurement calibration (DLG_) ==== */

/* ==== Raster resize and raster operations (DLG_) ==== */
/* The resize dialog over the active raster layer of the window's page:
 * the page resized by the view library (VIW_PageResizeUtil) after OK; 0
 * when resized or when the memory check refused (no dialog), -1 otherwise
 * (cancelled, no raster layer with a header, a zero size or resolution,
 * the resize failed). */
TARVEX_API int32_t DLG_RasterResizeDialog(void* window);
TARVEX_API INT_PTR _RasterResizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The raster operations dialog's record: the document window, the map
 * buffer that receives the new map, the display block that receives the
 * negative flag, sample value, quarter turns, mirror bits, vertical scale
 * and scale ratio. */
typedef struct RasterOperationsRequest {
  void* window;
  MapRecord* map;
  DisplayBlock* display;
} RasterOperationsRequest;
/* Owned by the reference's window: 0 after OK (the record filled), -1
 * after Cancel, when the dialog cannot be made, or without an active raster
 * layer with a colour table and resolutions on the window's page. */
TARVEX_API int32_t DLG_RasterOperationsDialog(const GuiRef* reference, RasterOperationsRequest* request);
TARVEX_API INT_PTR _RasterOperationsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Raster resize and raster operations (DLG_) ==== */

/* ==== View options, custom zoom and applying view settings (DLG_) ==== */
/* What the view options dialog has to apply (ViewChangeFlags). */
#define DLG_VIEW_DISPLAY 0x1u
#define DLG_VIEW_INVERT 0x2u
#define DLG_VIEW_HORZBAR 0x4u
#define DLG_VIEW_VERTBAR 0x8u
#define DLG_VIEW_OBJECTS 0x20u
#define DLG_VIEW_ALL_PAGES 0x100u
#define DLG_VIEW_SAMPLE 0x200u
#define DLG_VIEW_PALETTE 0x400u
#define DLG_VIEW_RASTER_COLOUR 0x800u
#define DLG_VIEW_ALL_WINDOWS 0x1000u
typedef uint32_t ViewChangeFlags;
/* The dialog's record: mode (2), the owner, the resolution factor of the
 * page's reference layer (its vertical resolution over 1200, 1/6 without a
 * map), the zoom factor OK applied, the change flags, the centre mode (1-9,
 * else 5) and the active document window (null: the defaults are edited). */
typedef struct ViewPrefsState {
  int32_t mode;
  HWND owner;
  double resolutionFactor;
  float zoomFactor;
  ViewChangeFlags changes;
  int32_t centreMode;
  void* window;
} ViewPrefsState;
/* The view options of the active document window's page, or of the
 * defaults (group 2) without one: 0 when the dialog ran, -1 when it could
 * not (a page without layers: message 799; no dialog: 2529). The second
 * argument is not used. */
TARVEX_API int32_t DLG_ViewPrefs(const GuiRef* owner, intptr_t unused);
TARVEX_API INT_PTR DLG_ViewPrefsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The custom zoom of the active document window's page: 1 after OK (the
 * page shown at the factor), 0 after Cancel, -1 when it cannot run. */
TARVEX_API int32_t DLG_ZoomCustom(const GuiRef* owner);
TARVEX_API INT_PTR DLG_ZoomCustomProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end View options, custom zoom and applying view settings (DLG_) ==== */

/* ==== Layer compare (DLG_) ==== */
/* The compare modes of the active document window's page (0 normal, 1
 * only what all visible layers agree on, 2 merged, 3 only where they
 * differ), each shown at once; the edit layer is off while a comparison
 * shows. Without an active document window no dialog opens. What the
 * contents window's refresh answers (0, or -1 without the window). */
TARVEX_API int32_t DLG_LayerCompare(void);
TARVEX_API INT_PTR _LayerCompareProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Layer compare (DLG_) ==== */

/* ==== Contents window (DLG_) ==== */
/* Requests of the rest of the system to the contents window, on the line
 * (document, page, layer), numbers from 1, 0 for the item itself:
 * -11 colour table (data: name pointer and u32 value pairs ended by a null
 * name; at most 32, names cut to 39 characters; 1), -10 point at the line
 * (1), -9 shown? (without data 0 hidden, 1 minimised, 2 shown; data
 * pointing at a window handle: 1 when it is the window or one of its
 * panes), -8 destroy, -7 hide, -6 show (creating it), -5 reset, -4
 * refresh, -3 status and colour (data: two u32, or none to ask the
 * callbacks), -2 annotation, -1 line text (data: the text, or none to ask
 * the callbacks): 0. Every code but -11 answers -1 without a window (-6
 * when it cannot be made); codes outside -11..-1 answer 0. */
TARVEX_API int32_t DLG_ContentsNotify(int32_t document, int32_t page, int32_t layer, int32_t code, intptr_t data);
#define DLG_CONTENTS_COLOURS (-11)
#define DLG_CONTENTS_POINT_AT (-10)
#define DLG_CONTENTS_SHOWN (-9)
#define DLG_CONTENTS_DESTROY (-8)
#define DLG_CONTENTS_HIDE (-7)
#define DLG_CONTENTS_SHOW (-6)
#define DLG_CONTENTS_RESET (-5)
#define DLG_CONTENTS_REFRESH (-4)
#define DLG_CONTENTS_STATUS (-3)
#define DLG_CONTENTS_ANNOTATION (-2)
#define DLG_CONTENTS_LINE_TEXT (-1)
/* The procedure of the window and its three panes. */
TARVEX_API LRESULT ContentsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Tests: the window's panes (0 main, 1 tree, 2 annotation, 3 status), its
 * view (listed lines, page size, top, current line, table entries,
 * incomplete switch), the shown tip and an entry's display flags, status
 * and colour index by table index (false past the end). */
typedef struct DlgContentsView {
  int32_t listed;
  int32_t pageSize;
  int32_t top;
  int32_t current;
  int32_t entries;
  int32_t incomplete;
} DlgContentsView;
TARVEX_API HWND dlg_ContentsPane(int32_t which);
TARVEX_API int32_t dlg_ContentsGetView(DlgContentsView* view);
TARVEX_API const char* dlg_ContentsTip(void);
TARVEX_API int32_t dlg_ContentsEntry(int32_t index, int32_t* triple, uint32_t* flags, uint32_t* status,
                                     int32_t* colour);
/* Tests: the colour table's entry (its name into 40 bytes, its value); the
 * entry count. */
TARVEX_API int32_t dlg_ContentsColour(int32_t index, char* name, uint32_t* value);
/* ==== end Contents window (DLG_) ==== */

/* ==== Information texts and dialogs (DLG_, dlg_) ==== */
/* The most DLG_GetInfoText appends (terminator not counted): the caller's
 * buffer holds its text so far and this many bytes more, and one. */
#define DLG_INFO_TEXT_MOST 1581
/* Appends the line describing a node or layer (mode 1: with its file and
 * the file's size) and a line feed; the length of the buffer's whole text,
 * or -1 with nothing appended for a null object or, in mode 0, a new one. */
TARVEX_API int32_t DLG_GetInfoText(void* object, char* text, int32_t mode);
/* Message ids of a node kind (2569 "N/A" for an unknown kind), of a format
 * code as header and as data format (0 for a code without a name), and the
 * id shown for such an id (2569 for 0). */
TARVEX_API uint32_t dlg_NodeKindName(uint32_t kind);
TARVEX_API uint32_t dlg_HeaderFormatName(int32_t code);
TARVEX_API uint32_t dlg_DataFormatName(int32_t code);
TARVEX_API uint32_t dlg_FormatNameShown(uint32_t msgid);
/* The rights words of a layer's permission word, three blanks apart, in
 * the library's shared text area (valid until the next information text);
 * appending one word; the text set as a control's. */
TARVEX_API const char* dlg_RightsText(void* layer);
TARVEX_API void dlg_AppendRightsWord(uint32_t msgid);
TARVEX_API void dlg_ShowRights(HWND dialog, void* layer, int32_t id);
/* The size of an object's file with thousands separators, or "N/A" for a
 * new object or a file that does not open (the shared text area); the
 * text set as a control's. */
TARVEX_API const char* dlg_FileSizeText(void* object);
TARVEX_API void dlg_ShowFileSize(HWND dialog, void* object, int32_t id);
/* The layer list of a document window's current page (flag 1: straight to
 * the first layer's dialog): 0, -1 when the layers cannot be counted, 2529
 * when the dialog cannot be made. */
TARVEX_API int32_t DLG_LayerInfo(void* window, int32_t flag);
/* The document's and a layer's information dialog: 0, or 2529 when it
 * cannot be made. */
TARVEX_API int32_t DLG_FileInfo(const GuiRef* owner, void* window);
TARVEX_API int32_t DLG_ElementInfo(const GuiRef* owner, void* layer);
TARVEX_API INT_PTR _LayerInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API INT_PTR _DlgFileInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API INT_PTR _DisplayInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The pages of a document (0 for a page, -1 for none). */
TARVEX_API int32_t dlg_CountDocumentPages(void* node);
/* ==== end Information texts and dialogs (DLG_, dlg_) ==== */

/* ==== Splash screen and about box (DLG_) ==== */
/* The splash is shown once at a time; its timer 20 (1000 ms) ends it: the
 * timer id, or 0 without a splash. */
TARVEX_API int32_t DLG_HideSplashScreen(void);
TARVEX_API INT_PTR __SplashScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* The splash window, or null. */
TARVEX_API HWND dlg_SplashWindow(void);
/* The about box owned by the reference's window: 0, or -1 when it cannot
 * be made (message 2529 shown). */
TARVEX_API INT_PTR DLG_AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Splash screen and about box (DLG_) ==== */

/* ==== Progress display (DLG_UPDATE_) ==== */
/* The progress dialog: the title is a message id to which the text is
 * appended. Start returns the display's handle, 0 when it cannot be made,
 * -1 when one is active already. StartLevel nests a level of steps in the
 * current step of the given display or level (0 or -1: the current one) and
 * returns it (0 on failure). Hit advances a level (0: the current) by one
 * step: 0, or -2 when the user cancelled. End ends a level or the display:
 * 0, or -2 when the user had cancelled; -1 does nothing and gives 0. */
TARVEX_API intptr_t DLG_UPDATE_Start(uint16_t titleId, const char* text, int32_t cancel,
                                     int32_t percentage);
TARVEX_API intptr_t DLG_UPDATE_StartLevel(intptr_t handle, int32_t steps, int32_t kind);
TARVEX_API int DLG_UPDATE_Hit(intptr_t level);
TARVEX_API int DLG_UPDATE_End(intptr_t levelOrHandle);
/* The box's dialog procedure, and the refresh of the box from a level
 * (answers the aborted flag of its box). */
TARVEX_API INT_PTR _UpdateProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API int32_t _updateBox(intptr_t level);
/* The window of the open progress box, or null (none open, not shown, or
 * aborted). */
TARVEX_API HWND dlg_GetProgressBox(void);
/* ==== end Progress display (DLG_UPDATE_) ==== */

/* ==== Printer dialogs (dlg_) ==== */
/* The procedures of the print dialog ("PRINT", the print object as
 * parameter), the fax dialog (the same template, the fax state), the
 * printer select dialog ("PRINTSETUP"), the plot-server setup ("KESTROVA",
 * the printer preferences) and the banner dialog ("BANNER", the print
 * object). The print dialog answers -1 when no selection was made and
 * 0x8000 for Cancel; the fax dialog 0 for Cancel, no selection or a page
 * range out of order; printer select 0 when it ran, 2529 when it could not
 * be made. */
TARVEX_API INT_PTR dlg_PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API INT_PTR dlg_FaxDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API INT_PTR dlg_PrinterSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API INT_PTR dlg_KestrovaSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API INT_PTR dlg_PrintBannerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The plot-server setup of the current printer of the printer preferences
 * (PrintPrefs of tarvex02): 0 when the dialog ran, 2529 when it could not
 * be made (message 2529 shown). */
TARVEX_API int32_t dlg_KestrovaSetup(HWND owner, void* printPrefs);
/* The banner dialog on a print object (PrintDocwin of tarvex19): 1, or
 * 2529 when it could not be made. */
TARVEX_API int32_t dlg_PrintBanner(HWND owner, void* printObject);
/* ==== end Printer dialogs (dlg_) ==== */

/* ==== Merge dialog and page merge (DLG_) ==== */
/* Asks in the dialog "Merge" what of the window's document to merge, at
 * which resolution, in colour or grey or as a black-and-white pattern, and
 * merges: 0 when memory is too short, -1 when the dialog cannot be made,
 * -2 when cancelled, else the answer of DLG_PageMerge. Without a script
 * the dialog takes its initial values. */
TARVEX_API int32_t DLG_MergeDoc(void* window);
TARVEX_API INT_PTR DLG_MergeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Merges the visible layers of the current page (selection codes 1-64) or
 * of every page (128) into rasters, in place or as a new document that the
 * frame opens: 0, -2 when the user aborted, -1 or the merge's failure
 * code. */
TARVEX_API int32_t DLG_PageMerge(void* window, int32_t selection, int32_t resolution, int32_t colour,
                                 int32_t pattern, int32_t lightness);
/* ==== end Merge dialog and page merge (DLG_) ==== */

/* ==== Start, stop and the main program's dialogs (DLG_) ==== */
/* The master list of file formats, built at system start from the
 * configured raster formats and the fixed ones, freed at stop: 0. */
TARVEX_API int32_t DLG_BuildFormatList(void);
TARVEX_API int32_t DLG_DestroyFormatList(void);
/* Frees what the library keeps (the cached dialog font): 0. */
TARVEX_API int32_t DLG_CloseLib(void);
/* The splash screen (shown at start, closed by its own timer). */
TARVEX_API int32_t DLG_ShowSplashScreen(void);
TARVEX_API int32_t DLG_StartSplashTimer(void);
/* The open dialog of the main program. */
typedef struct OpenDialogRequest {
  HWND owner;
  int32_t kind;
  const char* title;
  int32_t options[4];
  int32_t helpContext;
  int32_t result;      /* 1: bind the chosen files into one document */
  char** files;        /* chosen full names, null-terminated; each name and the
                        * array are blocks of the environment layer (RMM_Free) */
} OpenDialogRequest;
/* options: [0] bind selection (result gets the state of the chooser's box
 * 6000 "&Bind Selection"), [1] read-only box shown, [2] Help shown,
 * [3] several files. kind 1 documents, 2 symbols. 0 when a file was
 * chosen; -1 when cancelled, failed or out of memory. */
TARVEX_API int32_t DLG_OpenDialog(OpenDialogRequest* request);
/* The open dialog's hook: centres the chooser and gives it the dialog font;
 * Help posts the frame message 60; box 6000 keeps the bind state. */
TARVEX_API UINT_PTR DLG_OpenFileDlgHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
/* The classic-style open chooser's hook (templates SINGLEFILE_SELECT and
 * MULTIFILE_SELECT of this library): the bind box 6000 and its state, Help,
 * the folder remembered on OK and Cancel; the file list and the name edit
 * subclassed: in label mode (the file preferences' naming value 0) a file
 * added to the list shows as its label, a tab and its name, and entries
 * put into the edit keep their names alone. The save chooser's twins pass
 * everything on. */
TARVEX_API UINT_PTR DLG_OpenDlgHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT DLG_OpenListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT DLG_OpenEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT DLG_SaveListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT DLG_SaveEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
/* A chooser filter in filter (size bytes, at most 2048): with formats, one
 * entry per format ("*.EXT"), else the open entries of the kind from the
 * file preferences. Entries that do not fit are left out. The number of
 * entries. */
TARVEX_API int32_t dlg_BuildFilterList(const FileFormatRecord* formats, int32_t kind, char* filter, int32_t size);
#define DLG_FILTER_SIZE 2048
#define DLG_BIND_BOX 6000

/* The save dialog's request. kind 1 and 8: a format of -1 takes the raster
 * output format; 9: the proposed name's extension is kept. formatId in: the
 * format to offer first, out: the chosen one. fileName in: the proposed
 * full name or empty, out: the chosen full name. cancelled stays 1 unless
 * the user confirmed. */
#define DLG_SAVE_NAME_SIZE 514
typedef struct SaveRequest {
  HWND owner;
  void* object;
  int32_t kind;
  uint32_t titleId;
  int32_t readOnly;   /* 0 hides the read-only box */
  int32_t help;       /* 1 shows Help */
  int32_t formatId;
  char fileName[DLG_SAVE_NAME_SIZE];
  int32_t cancelled;
  int32_t helpContext;
  /* The advanced raster information record (an AdvancedRasterInfoRecord
   * and its comment, both RMM blocks, or null). The explorer chooser keeps
   * it; the Advanced button of a classic chooser (template 5207) replaces
   * it, freeing both blocks, with the record it made when the chooser ends
   * with OK. The caller frees the record it is left with. */
  void* advanced;
} SaveRequest;
/* Always 0; the cancelled mark tells whether the user confirmed. */
TARVEX_API int32_t DLG_SaveDialog(SaveRequest* request);
/* The save chooser's hook; serving a classic chooser (template 5207) it
 * also asks before a file already there is replaced (Cancel keeps the
 * chooser open), remembers the folder, follows a type change with the
 * type's extension on the name, and offers the Advanced button (the
 * comment-only advanced dialog) for a raster type that keeps a comment.
 * The chooser record's custom data is the SaveRequest (or null). */
TARVEX_API UINT_PTR DLG_SaveDlgHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
/* 1 when the name may be saved under; an empty one (message 163) or one
 * with wildcards (164) fails with 0, the message shown when asked. */
TARVEX_API int32_t dlg_CheckSaveName(const char* name, int32_t showMessages);
/* The chosen name as a save dialog answers it, in name (size bytes): with
 * the default extension (with its dot; null or empty: none) in place of its
 * own, else with a dot and the format's extension when it has none. -1,
 * name unchanged, when it does not fit. */
TARVEX_API int32_t dlg_CompleteSaveName(char* name, int32_t size, const char* chosen, const FileFormatRecord* format,
                                        const char* defaultExtension);
/* The name (size bytes) with the extension: an empty name stays empty, a
 * name without a dot gets one and the extension, else all after the first
 * dot is replaced by it. */
TARVEX_API int32_t dlg_SetNameExtension(char* name, int32_t size, const char* extension);
/* Fills a combo box with the formats for the need mask, sorted by name,
 * selects the format (201 for -1) and returns the list (lst_Free). */
TARVEX_API FileFormatRecord* DLG_BuildTypeList(const GuiRef* combo, FormatNeedMask need, int32_t formatId);
/* Save Page As (template SAVEDOCUMENTAS, run with DialogBoxParam on this
 * library's instance, DLG_SaveAsProc, the request as parameter): ends with
 * 1 when the object was prepared for saving, 2 when cancelled. The dialog
 * sets the item kind and the option bits 0x200 (kept in one multi-page
 * file), 0x80 and 0x100 (pages holding neither raster nor vector); the
 * caller's 0x40 hides Browse. formatId out: the chosen format. */
#define DLG_SAVE_ITEMS_LAYERS 4
#define DLG_SAVE_ITEMS_PAGES 5
#define DLG_SAVE_NO_BROWSE 0x40u
typedef struct SavePageRequest {
  uint32_t captionId;
  uint32_t okTextId;
  void* object;
  int32_t itemKind;
  uint32_t options;
  int32_t formatId;
} SavePageRequest;
TARVEX_API INT_PTR DLG_SaveAsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Save As of a page or document through the save chooser: the object's
 * folder and name (or a new name in the drawings folder) and the output
 * format for what it holds are proposed; on OK the object is prepared for
 * saving under the checked name (1), else 2. The request's item kind,
 * option bits and chosen format are set as by Save Page As. */
TARVEX_API int32_t DLG_SaveAs(const GuiRef* owner, SavePageRequest* request);
/* Every raster layer (kind 1) with a raster header below the object, the
 * object itself included, takes the preference raster format index of its
 * header's format and data type as its format (the one it is saved in by
 * default); a pair without an index leaves the layer's format. Answers the
 * number of layers whose header was looked at. */
TARVEX_API int32_t dlg_RefreshRasterFormats(void* object);
TARVEX_API UINT_PTR DLG_SaveAsHook95(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API int32_t DLG_AboutBox(const GuiRef* owner);
/* ==== end Start, stop and the main program's dialogs (DLG_) ==== */

/* ==== List manager (ListMan_) ==== */
/* A mirror of part of the document tree shown as an indented list in a
 * list box: one item object (class 1794, no id) per tree object, with its
 * depth below the mirror's root (level 0, no line), closed (it cannot be
 * opened: no child, or a first child of a class above the limit), shown
 * (it has a line) and open (its children are listed below it). */
typedef struct ListManItem {
  ObjectHeader header;
  void* object;
  uint16_t level;
  uint16_t closed;
  uint16_t shown;
  uint16_t open;
} ListManItem;
/* Label styles: 1 the name; 3 the name in 30 characters and the file
 * name; 7 as 3, a page as name, "Bild", its position from 1 and the file
 * name. Any other value reads as 1. */
#define LISTMAN_STYLE_NAME 1
#define LISTMAN_STYLE_FILE 3
#define LISTMAN_STYLE_PAGES 7
TARVEX_API void ListMan_SetLabelStyle(uint16_t style);
TARVEX_API uint16_t ListMan_GetLabelStyle(void);
/* Builds the mirror below the tree root: class limit 258 lists sets,
 * documents and pages, 259 the layers too. 0 with *root set, -1 (*root
 * null) when the root item cannot be made. The caller frees the mirror
 * with OBJ_DestroyObject on its root. */
TARVEX_API int32_t ListMan_Create(void* treeRoot, uint16_t classLimit, ListManItem** root);
/* Appends the lines of the item and its listed descendants (LB_ADDSTRING);
 * Refill empties the list box first. */
TARVEX_API int32_t ListMan_Fill(HWND dialog, int32_t id, ListManItem* from);
TARVEX_API int32_t ListMan_Refill(HWND dialog, int32_t id, ListManItem* root);
/* Opens the selected item when it is not open, else closes it: 0, or -1
 * when the selection names no item or one no longer below the tree root. */
TARVEX_API int32_t ListMan_Toggle(HWND dialog, int32_t id, ListManItem* root, void* treeRoot);
/* The two halves of the toggle; each refills the list. */
TARVEX_API int32_t ListMan_Open(HWND dialog, int32_t id, ListManItem* item);
TARVEX_API int32_t ListMan_Close(HWND dialog, int32_t id, ListManItem* item);
/* The item of line *index (from 0), or null. */
TARVEX_API ListManItem* ListMan_FindShown(int32_t* index, ListManItem* root);
/* ==== end List manager (ListMan_) ==== */

/* ==== Page and layer reorder (DLG_) ==== */
/* The order of the pages of a document (or the documents and pages of a
 * set; class limit 258) or of the layers of a page (259) in a modal dialog
 * (template PAGE_REORDER) owned by the window; OK gives the tree the new
 * order and, for 258, destroys the sets and documents left empty. 0. */
TARVEX_API int32_t DLG_ObjectReorder(const GuiRef* window, void* treeRoot, uint16_t classLimit);
TARVEX_API INT_PTR DLG_PageReorderProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Page and layer reorder (DLG_) ==== */

/* ==== Print and fax dialogs (DLG_) ==== */
/* The print dialog on a print object (PrintDocwin of tarvex19): the extent
 * chosen, or 0x8000 after cancel. */
TARVEX_API int32_t DLG_PrintDialog(const GuiRef* owner, void* printObject);
/* The fax dialog on the fax state (FaxMiscVars of tarvex19): the extent
 * chosen, or 0 after cancel. */
TARVEX_API int32_t DLG_FaxDialog(const GuiRef* owner, void* faxState);
/* The printer selection dialog. */
TARVEX_API int32_t DLG_PrinterSetupDialog(const GuiRef* owner);
/* ==== end Print and fax dialogs (DLG_) ==== */

/* ==== Preference dialogs (DLG_, dlg_) ==== */
/* Locale preferences: the measuring system and three custom units of group
 * 22, edited in place. 0, or 2529 when the dialog could not be made. */
TARVEX_API int32_t DLG_LocalePrefsDialog(const GuiRef* owner);
TARVEX_API INT_PTR DLG_LocalePrefsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Crop formats of group 16: a memory check first, then the dialog; after
 * OK the menus are rebuilt and the user interface refreshed. 0, or 2529. */
TARVEX_API int32_t DLG_CropPref(const GuiRef* owner);
TARVEX_API INT_PTR DLG_CropPrefProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The number of named crop formats the dialogs edit at the front of group 16. */
#define DLG_CROP_FORMATS 18
/* Moves the named entries of the first eighteen to the front in their order
 * and clears the rest of the eighteen (names read within their 25 bytes,
 * each ending terminated); the number of named entries. */
TARVEX_API int32_t dlg_PackCropFormats(struct CropSize* entries);
/* The eleven standard paper sizes (names from the message table), with the
 * nine free entries behind them: 20 entries copied into out. */
TARVEX_API void dlg_StandardCropFormats(struct CropSize* out);
/* The extension check of the file dialogs, without a dialog: single 1 takes
 * exactly one extension of up to three characters without "?", "*" or ".",
 * else a blank-separated list whose parts may carry a leading dot. out
 * (outSize bytes, always terminated) receives the result; 0 when it
 * passed, else the message id (2396, 2397, 2398), the refused part copied
 * into part (partSize bytes) for 2396. */
TARVEX_API int32_t dlg_CheckExtensionText(const char* text, int32_t single, char* out, int32_t outSize,
                                          char* part, int32_t partSize);
/* The same on an edit of a dialog (at most 32 characters read): 1 when it
 * passed, 0 after the message (an information box naming the field) with
 * the focus put into the edit. */
TARVEX_API int32_t dlg_ParseExtensionList(HWND dialog, int32_t id, char* out, int32_t single, const char* field);
/* The options dialog's integer fields: text (up to 15 characters, trailing
 * blanks and tabs cut) holding one decimal integer with optional leading
 * blanks and sign and nothing after it; 1 and *value, else 0. */
TARVEX_API int32_t dlg_CheckIntegerText(const char* text, int32_t* value);
/* The file-open extensions of group 1 (the record given, changed in place):
 * 1 when an edit was changed, 0, or 2529. */
TARVEX_API int32_t dlg_InputExtsDialog(HWND owner, struct FilePrefs* prefs);
TARVEX_API INT_PTR DLG_InputExtsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Formatted-text settings (borders, page presentation, ASCII template) of a
 * group 14 record: 1 when changed, 0, or 2529. */
TARVEX_API int32_t DLG_FtextPrefs(const GuiRef* owner, struct FontXlatPrefs* prefs);
TARVEX_API INT_PTR DLG_FtextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Colour and width of pens 1 to 8 of a group 7 record, widths converted
 * with the record's resolution: nonzero when changed, 0, or 2529. */
TARVEX_API int32_t DLG_VectorPenPrefs(const GuiRef* owner, struct HpglPrefs* prefs);
TARVEX_API INT_PTR DLG_VectorPenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Global file preferences (groups 1, 7 and 14): 0, or 2529. */
TARVEX_API int32_t DLG_FilePrefs(const GuiRef* owner);
TARVEX_API INT_PTR DLG_FilePrefsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The font remap table of a group 14 shaped record, edited in place (the
 * "Global" button offered when globalOffered is nonzero): 1 when changed,
 * 0, or 2529. */
TARVEX_API int32_t DLG_FontPrefs(const GuiRef* owner, struct FontXlatPrefs* record, int32_t globalOffered);
TARVEX_API INT_PTR DLG_FontProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The remap tables of a page's formatted-text layers, one dialog each:
 * the results ored together (0 for a page without such layers). */
TARVEX_API int32_t DLG_PageFontPrefs(const GuiRef* owner, void* page);
/* The options dialog: the seven pages of the system's settings. 0 after
 * OK; 2529 after Cancel or when the dialog could not be made. */
TARVEX_API int32_t DLG_SystemPrefs(const GuiRef* owner);
TARVEX_API INT_PTR DLG_SystemPrefsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Tests: what the preference dialogs call after they close (null entries,
 * or a null table: COM_BuildMenus, COM_UI_Refresh, CFG_GetNumInWorkspace). */
typedef struct DlgPrefsServices {
  int32_t (*buildMenus)(void);
  void (*uiRefresh)(void* window);
  int32_t (*numInWorkspace)(void);
} DlgPrefsServices;
TARVEX_API void dlg_SetPrefsServices(const DlgPrefsServices* services);
/* Tests: the preference dialogs' state back to its start. */
TARVEX_API void dlg_ResetPrefsDialogs(void);
/* ==== end Preference dialogs (DLG_, dlg_) ==== */

TARVEX_EXTERN_C_END

#endif
