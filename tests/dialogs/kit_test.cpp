// The dialog kit: the start of a dialog in its fixed order, the one dialog
// font (configured, cached, or none), texts cut to their limits, a template
// that cannot be made, the help cursor and the choice lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"

using namespace tarvex::test;

namespace {

// What the start of a dialog had done when its lists were filled and its
// values shown.
struct Trace {
  // The callbacks append to this, so one comparison with {"lists", "values"} catches a missing, a
  // doubled and a swapped call.
  std::vector<std::string> steps;
  HFONT noteFont = nullptr;
  RECT rect{};
  int32_t dialogId = 0;
  std::string caption, okText;
  size_t listItems = 0;
  void* record = nullptr;
};
// Global because the dialog kit calls back through plain functions that carry no test state. A
// test that reads it assigns a fresh Trace before it makes the dialog; otherwise the steps of an
// earlier dialog would still stand in front.
Trace g_trace;

const DlgControlText kTexts[] = {{IDOK, 1016}, {IDCANCEL, 1017}, {kNote, 2529}, {9999, 1016}};

// Takes its snapshot while the dialog is still starting. Font, position, dialog id, caption and
// button text are read here and not after creation, since afterwards they would look the same
// whatever order the steps had run in.
void fillLists(HWND dialog, void* record) {
  g_trace.steps.push_back("lists");
  g_trace.noteFont = reinterpret_cast<HFONT>(SendDlgItemMessage(dialog, kNote, WM_GETFONT, 0, 0));
  GetWindowRect(dialog, &g_trace.rect);
  g_trace.dialogId = COM_GetDialogId();
  char t[128] = {};
  GetWindowText(dialog, t, sizeof t);
  g_trace.caption = t;
  GetDlgItemText(dialog, IDOK, t, sizeof t);
  g_trace.okText = t;
  g_trace.record = dlg_GetDialogRecord(dialog);
  dlg_FillColourCombo(dialog, kList, record);
}

// The item count is taken before anything else touches the combo, so it proves that fillLists had
// already run.
void showValues(HWND dialog, void*) {
  g_trace.steps.push_back("values");
  g_trace.listItems = static_cast<size_t>(SendDlgItemMessage(dialog, kList, CB_GETCOUNT, 0, 0));
  // Index 1 is "Blau" here, because the full list of 16 begins with "Hintergrund" at index 0. The
  // first test checks this selection to see that it survives the rest of the start.
  SendDlgItemMessage(dialog, kList, CB_SETCURSEL, 1, 0);
}

// The 4 is the number of entries in kTexts and must change with the table. 1150 comes back as the
// dialog id and 2443 as the caption's message in the first test.
const DlgInitSteps kSteps{1150, 2443, kTexts, 4, fillLists, showValues};

// The creation parameter arrives in l and is handed on as the dialog's record; the modal test
// passes 0, so the record is null there. The value given to EndDialog is what DialogBoxParam
// returns, which is how that test gets to see IDOK.
INT_PTR kitDialog(HWND dialog, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) return dlg_InitDialog(dialog, &kSteps, reinterpret_cast<void*>(l));
  // The answer doubles as the dialog procedure's own: TRUE ends the handling of the message, FALSE
  // leaves the cursor to the default handling.
  if (m == WM_SETCURSOR) return dlg_HelpCursor();
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

// A null font or a failed GetObject gives an empty string, so a missing font shows up as a failed
// comparison of names.
std::string faceOf(HFONT font) {
  LOGFONT lf{};
  if (font == nullptr || GetObject(font, sizeof lf, &lf) <= 0) return {};
  return lf.lfFaceName;
}
// Negative heights are character heights in pixels, so of two such fonts the larger one has the
// smaller number. 0 stands for no font.
LONG heightOf(HFONT font) {
  LOGFONT lf{};
  if (font == nullptr || GetObject(font, sizeof lf, &lf) <= 0) return 0;
  return lf.lfHeight;
}

// Fetches the expected text from the same message table the dialogs use, so the tests don't depend
// on its wording. The size counts the terminator: 81 gives at most 80 bytes of text, the limit of
// captions and combo items.
std::string kitMessage(uint32_t id, int size = 512) {
  std::vector<char> t(static_cast<size_t>(size));
  MSG_LoadString(id, t.data(), size);
  return t.data();
}

}  // namespace

TEST_F(DialogsTest, ADialogStartsWithFontCentringHelpIdTextsListsValuesAndTheFocusOnOk) {
  // Set before the dialog is made, because the face is read when the font is first created and the
  // cached font then stays.
  std::strcpy(systemPrefs()->dialogBoxFont, "Liberation Serif");
  g_trace = Trace{};
  int record = 5;
  HWND dialog = CreateDialogParam(nullptr, "KitFields", frame_, kitDialog, reinterpret_cast<LPARAM>(&record));
  ASSERT_NE(dialog, nullptr);
  // The lists were filled after font, centring, help id and texts; the
  // values shown after the lists.
  EXPECT_EQ(g_trace.steps, (std::vector<std::string>{"lists", "values"}));
  EXPECT_EQ(faceOf(g_trace.noteFont), "Liberation Serif");
  EXPECT_EQ(g_trace.noteFont, dlg_GetCachedDialogFont());
  RECT client{};
  // A client rectangle starts at 0,0, so right and bottom are its width and height; ClientToScreen
  // supplies the offset that makes it comparable with the window rectangle. With a client width of
  // 800 and a dialog width of 300, the left edge is expected 250 to the right of the client
  // origin.
  GetClientRect(frame_, &client);
  POINT origin{0, 0};
  ClientToScreen(frame_, &origin);
  const LONG width = g_trace.rect.right - g_trace.rect.left, height = g_trace.rect.bottom - g_trace.rect.top;
  EXPECT_EQ(g_trace.rect.left, origin.x + (client.right - width) / 2);
  EXPECT_EQ(g_trace.rect.top, origin.y + (client.bottom - height) / 2);
  EXPECT_EQ(g_trace.dialogId, 1150);
  EXPECT_EQ(g_trace.caption, kitMessage(2443, 81));
  EXPECT_EQ(g_trace.okText, kitMessage(1016));
  EXPECT_EQ(g_trace.record, &record);
  EXPECT_EQ(g_trace.listItems, 16u);
  EXPECT_EQ(selected(dialog, kList), "Blau");
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
  // Every control and the dialog itself carry the one font.
  for (int id : {kLabel1, kEdit1, kUnit1, kList, IDOK, IDCANCEL})
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessage(dialog, id, WM_GETFONT, 0, 0)), dlg_GetCachedDialogFont())
        << id;
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0)), dlg_GetCachedDialogFont());
  // The message's placeholder stays as it is: a text, not a format.
  EXPECT_EQ(text(dialog, kNote), kitMessage(2529));
  DestroyWindow(dialog);
}

TEST_F(DialogsTest, AModalDialogStartsWithTheFocusOnOk) {
  g_trace = Trace{};
  // Something else holds the focus before the dialog opens, so the checks below show that the
  // dialog moved it.
  HWND before = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, frame_, nullptr, nullptr, nullptr);
  SetFocus(before);
  // Static because a dialog step is a plain function pointer and its lambda can't capture locals.
  // Statics outlive the test body, hence the explicit reset below.
  static int s_focusId;
  static HWND s_focus;
  s_focusId = -1;
  s_focus = nullptr;
  const PLAT_DIALOGSTEP steps[] = {[](HWND, void*) {
    s_focus = GetFocus();
    s_focusId = GetDlgCtrlID(s_focus);
  }};
  // The step has to be queued before DialogBoxParam, which returns only when the dialog has ended;
  // the focus can be looked at only from inside that call.
  plat_ScriptDialogSteps("KitFields", steps, 1, nullptr);
  const INT_PTR result = DialogBoxParam(nullptr, "KitFields", frame_, kitDialog, 0);
  EXPECT_EQ(result, IDOK);
  EXPECT_NE(s_focus, before);
  EXPECT_EQ(s_focusId, IDOK);
}

TEST_F(DialogsTest, AnEmptyDialogFontKeepsTheTemplateFontAndCachesNothing) {
  systemPrefs()->dialogBoxFont[0] = '\0';
  HWND dialog = open();
  ASSERT_NE(dialog, nullptr);
  // Remembered before the font is applied, so that the comparison below can tell an untouched
  // control from one given an equal-looking new font.
  HFONT own = reinterpret_cast<HFONT>(SendDlgItemMessage(dialog, kNote, WM_GETFONT, 0, 0));
  // The answer is 1 even though there is no font to apply: an empty name is a valid setting and
  // not a failure.
  EXPECT_EQ(dlg_ApplyDialogFont(dialog, nullptr), 1);
  EXPECT_EQ(dlg_GetCachedDialogFont(), nullptr);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessage(dialog, kNote, WM_GETFONT, 0, 0)), own);
  EXPECT_EQ(faceOf(own), "Liberation Sans");
  // A font handed in goes to every control, and is not cached either.
  LOGFONT lf{};
  lf.lfHeight = -20;
  std::strcpy(lf.lfFaceName, "Liberation Mono");
  HFONT given = CreateFontIndirect(&lf);
  EXPECT_EQ(DLG_InitDialogFont(dialog, given), 1);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessage(dialog, kEdit2, WM_GETFONT, 0, 0)), given);
  EXPECT_EQ(dlg_GetCachedDialogFont(), nullptr);
  DestroyWindow(dialog);
  // Deleted only after the dialog is gone, because its controls hold this handle until then. The
  // test owns the font, as the kit didn't cache it.
  DeleteObject(given);
}

TEST_F(DialogsTest, TheFirstDialogFixesTheSizeOfTheCachedFontForAllLaterOnes) {
  std::strcpy(systemPrefs()->dialogBoxFont, "Liberation Serif");
  HWND first = open("KitFields");
  dlg_ApplyDialogFont(first, nullptr);
  HFONT cached = dlg_GetCachedDialogFont();
  ASSERT_NE(cached, nullptr);
  const LONG size = heightOf(cached);
  HWND large = open("KitLarge");
  // Read before the font is applied to this dialog; afterwards the control carries the cached font
  // and the template's own height can no longer be compared.
  const LONG own = heightOf(reinterpret_cast<HFONT>(SendDlgItemMessage(large, kNote, WM_GETFONT, 0, 0)));
  EXPECT_LT(own, size) << "the larger template's font is taller (more negative)";
  dlg_ApplyDialogFont(large, nullptr);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessage(large, kNote, WM_GETFONT, 0, 0)), cached);
  EXPECT_EQ(heightOf(dlg_GetCachedDialogFont()), size);
  // A later change of the face takes effect only after the font is freed.
  std::strcpy(systemPrefs()->dialogBoxFont, "Liberation Mono");
  // Applying again with a new face name in the preferences still hands out the Serif font, because
  // a cached font is used without looking at the name.
  dlg_ApplyDialogFont(large, nullptr);
  EXPECT_EQ(faceOf(dlg_GetCachedDialogFont()), "Liberation Serif");
  DestroyWindow(first);
  DestroyWindow(large);
  // Both dialogs are destroyed first, since this call frees the font their controls were using.
  // The second call below finds nothing cached and answers 0 as well.
  EXPECT_EQ(DLG_CloseLib(), 0);
  EXPECT_EQ(dlg_GetCachedDialogFont(), nullptr);
  EXPECT_EQ(DLG_CloseLib(), 0);
}

// The memset overwrites the whole field and leaves no terminator inside it, so the reader has to
// stop by length. LF_FACESIZE is 32 and counts the terminator, which leaves 31 letters in the
// font.
TEST_F(DialogsTest, AFaceNameFillingItsWholeFieldIsReadNoFurther) {
  // The field of the preferences holds 80 bytes and its end; a face longer
  // than a font's 31 letters is cut to them.
  std::memset(systemPrefs()->dialogBoxFont, 'Q', sizeof systemPrefs()->dialogBoxFont);
  HWND dialog = open();
  dlg_ApplyDialogFont(dialog, nullptr);
  const std::string face = faceOf(dlg_GetCachedDialogFont());
  EXPECT_EQ(face, std::string(LF_FACESIZE - 1, 'Q'));
  DestroyWindow(dialog);
}

// The second name holds %s, quotes and an umlaut. It must appear in the log unchanged, which fails
// if the name is ever used as a format string.
TEST_F(DialogsTest, AMissingTemplateIsReportedWithItsNameAndAnswers2529) {
  static const char* kNames[] = {"NoSuchTemplate", "Öffnen <%s> \"x\""};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dlg_RunModal(frame_, name, kitDialog, 0), 2529);
    EXPECT_NE(log().find("2529"), std::string::npos);
    EXPECT_NE(log().find(name), std::string::npos);
  }
  // A template may also be named by number. Such a pointer holds the number itself and points to
  // no text, so the report must print it as #4711 and not read through it.
  EXPECT_EQ(dlg_RunModal(frame_, MAKEINTRESOURCE(4711), kitDialog, 0), 2529);
  EXPECT_NE(log().find("#4711"), std::string::npos);
}

TEST_F(DialogsTest, TextsAreCutToTheirLimitsAndAMissingControlIsLeftAlone) {
  HWND dialog = open();
  // A text without an id empties the control; a missing control changes nothing.
  SetDlgItemText(dialog, kNote, "old");
  EXPECT_EQ(dlg_SetControlText(dialog, 31999, 1016), 0);
  EXPECT_EQ(text(dialog, kNote), "old");
  dlg_SetControlText(dialog, kNote, 65000);
  EXPECT_EQ(text(dialog, kNote), "");
  // Limits: caption 80, control 240, combo item 80 bytes. The longest
  // texts of the table lie between 80 and 240 bytes.
  uint32_t longId = 0;
  // Searches for a suitable text instead of fixing an id. More than 120 bytes is enough to be cut
  // in the caption and in a combo item, while the control, with its limit of 240, still shows it
  // whole.
  for (uint32_t id = 1; id < 5000 && longId == 0; ++id)
    if (const char* t = msg_TableText(id); t != nullptr && std::strlen(t) > 120) longId = id;
  ASSERT_NE(longId, 0u);
  dlg_SetCaptionText(dialog, longId);
  char caption[512] = {};
  GetWindowText(dialog, caption, sizeof caption);
  EXPECT_LE(std::strlen(caption), 80u);
  EXPECT_EQ(std::string(caption), kitMessage(longId, 81));
  dlg_SetControlText(dialog, kNote, longId);
  EXPECT_EQ(text(dialog, kNote), msg_TableText(longId));
  // Emptied first, because dlg_AddComboItemText adds to what is there and the check below expects
  // exactly one item.
  SendDlgItemMessage(dialog, kList, CB_RESETCONTENT, 0, 0);
  dlg_AddComboItemText(dialog, kList, longId);
  ASSERT_EQ(items(dialog, kList).size(), 1u);
  EXPECT_EQ(items(dialog, kList)[0], kitMessage(longId, 81));
  DestroyWindow(dialog);
}

TEST_F(DialogsTest, InHelpModeADialogShowsTheQueryCursor) {
  EXPECT_EQ(dlg_HelpCursor(), FALSE);
  COM_SetHelpMode(1, 0);
  EXPECT_EQ(dlg_HelpCursor(), TRUE);
  // The mode is set without naming a window, so it would outlast this test and change the cursor
  // answers of later dialogs.
  COM_SetHelpMode(0, 0);
}

TEST_F(DialogsTest, TheColourListOfKind7HasNoBackground) {
  void* document = DOC_CreateNewDocument();
  void* page = DOC_CreateNewPage();
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(TSL_GetProperty(document, 106), 7);
  HWND dialog = open();
  const struct {
    void* object;
    size_t count;
    const char* first;
  } kCases[] = {{document, 15, "Blau"}, {page, 16, "Hintergrund"}, {nullptr, 16, "Hintergrund"}};
  for (const auto& c : kCases) {
    // A leftover item shows that filling empties the combo first; without that, each count below
    // would be one too high.
    SendDlgItemMessage(dialog, kList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    dlg_FillColourCombo(dialog, kList, c.object);
    const auto list = items(dialog, kList);
    // Stops the test on a wrong count, because front and back must not be called on an empty list.
    ASSERT_EQ(list.size(), c.count);
    EXPECT_EQ(list.front(), c.first);
    EXPECT_EQ(list.back(), "Vordergrund");
    EXPECT_EQ(SendDlgItemMessage(dialog, kList, CB_GETCURSEL, 0, 0), CB_ERR) << "no item is selected";
  }
  DestroyWindow(dialog);
  OBJ_DestroyObject(document);
  OBJ_DestroyObject(page);
}

TEST_F(DialogsTest, UnitListsFollowTheMaskAndTheLocaleMeasuringSystem) {
  CustomUnit& c1 = unitsPrefs()->custom[0];
  std::memset(c1.name, 0, sizeof c1.name);
  std::strcpy(c1.name, "Elle");
  // An empty name marks an unused custom unit. It must be skipped without leaving a blank line, so
  // "Elle" is followed directly by the third unit.
  unitsPrefs()->custom[1].name[0] = '\0';
  CustomUnit& c3 = unitsPrefs()->custom[2];
  std::memset(c3.name, 0, sizeof c3.name);
  std::strcpy(c3.name, "Klafter <b>");
  const std::vector<std::string> kMetric{"mm", "cm", "m"}, kImperial{"in", "ft"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<std::string> kDots{"Punkte"}, kPoints{"Pts", "Twips"}, kCustom{"Elle", "Klafter <b>"};
  // The rows show how the mask works: 8 adds the custom units, 4 the points, and 16 or 64 the
  // dots. Bits 1 and 2 are set together in each row that lists lengths. Mask 27 is 16+8+2+1, so
  // dots, lengths and custom units but no points; 19 lacks the 8 and so the custom units. The
  // measuring system changes only the order: 1 puts inches and feet first, 0 the metric units.
  const struct {
    int32_t measure;
    uint32_t mask;
    std::vector<std::string> expected;
  } kCases[] = {
      {1, 27, join({kDots, kImperial, kMetric, kCustom})},
      {0, 27, join({kDots, kMetric, kImperial, kCustom})},
      {0, 15, join({kPoints, kMetric, kImperial, kCustom})},
      {1, 19, join({kDots, kImperial, kMetric})},
      {1, 23, join({kDots, kPoints, kImperial, kMetric})},
      {0, 75, join({kDots, kMetric, kImperial, kCustom})},
      {0, 31, join({kDots, kPoints, kMetric, kImperial, kCustom})},
      {1, 0, {}},
  };
  HWND dialog = open();
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "iMeasure " << c.measure << " mask " << c.mask);
    sessionPrefs()->measureSystem = c.measure;
    dlg_FillUnitCombo(dialog, kUnit1, c.mask);
    EXPECT_EQ(items(dialog, kUnit1), c.expected);
  }
  DestroyWindow(dialog);
}

TEST_F(DialogsTest, ResolutionUnitListsFollowTheLocale) {
  HWND dialog = open();
  sessionPrefs()->measureSystem = 1;
  // The system changes more than the order here: the metric list has "dpm" as a fifth item, which
  // the other list lacks.
  dlg_FillResolutionUnitCombo(dialog, kUnit1, 3);
  EXPECT_EQ(items(dialog, kUnit1), (std::vector<std::string>{"dpi", "dpft", "dpcm", "dpmm"}));
  sessionPrefs()->measureSystem = 0;
  dlg_FillResolutionUnitCombo(dialog, kUnit1, 3);
  EXPECT_EQ(items(dialog, kUnit1), (std::vector<std::string>{"dpmm", "dpcm", "dpm", "dpi", "dpft"}));
  DestroyWindow(dialog);
}

TEST_F(DialogsTest, TheFixedListsHoldTheirItemsInOrder) {
  void* document = DOC_CreateNewDocument();
  HWND dialog = open();
  // Builds the expected lists with the 81-byte buffer, so a long text is cut exactly as a combo
  // item is.
  auto texts = [](std::initializer_list<uint32_t> ids) {
    std::vector<std::string> out;
    for (uint32_t id : ids) out.push_back(kitMessage(id, 81));
    return out;
  };
  dlg_FillFillStyleCombo(dialog, kList, nullptr);
  EXPECT_EQ(items(dialog, kList), texts({1473, 1476, 1477, 1474, 1475}));
  // With a document only the last two of the five styles remain, in the same order; the null
  // object above gets them all.
  dlg_FillFillStyleCombo(dialog, kList, document);
  EXPECT_EQ(items(dialog, kList), texts({1474, 1475}));
  dlg_FillDimensionStyleCombo(dialog, kList);
  EXPECT_EQ(items(dialog, kList), texts({1523, 1524, 1525}));
  dlg_FillRotationCombo(dialog, kList);
  EXPECT_EQ(items(dialog, kList), texts({785, 788, 787, 786}));
  dlg_FillShapeCombo(dialog, kList);
  EXPECT_EQ(items(dialog, kList), texts({1498, 1510, 1500, 1499}));
  // The control id makes the difference: the same call gives kShape two shapes more than kList.
  dlg_FillShapeCombo(dialog, kShape);
  EXPECT_EQ(items(dialog, kShape), texts({1498, 1510, 1500, 1499, 1502, 1527}));
  // Line styles: the global dash table, in table order.
  std::vector<std::string> dashes;
  // The records form a linked list that ends with null. The name is measured with strnlen because
  // it may fill its field without a terminator.
  for (auto* d = static_cast<const DashRecord*>(CFG_GetDefaults(CFG_GROUP_DASH, 0)); d != nullptr; d = d->next)
    dashes.emplace_back(d->name, strnlen(d->name, sizeof d->name));
  ASSERT_FALSE(dashes.empty());
  dlg_FillLineStyleCombo(dialog, kList, nullptr);
  EXPECT_EQ(items(dialog, kList), dashes);
  DestroyWindow(dialog);
  OBJ_DestroyObject(document);
}

TEST_F(DialogsTest, TheFontListNamesEachFamilyOnceWithTheRemapTargets) {
  HWND dialog = open();
  dlg_FillFontCombo(dialog, kList);
  const auto families = items(dialog, kList);
  ASSERT_FALSE(families.empty());
  for (const std::string& f : families) EXPECT_FALSE(f.empty());
  auto* xlat = static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  ASSERT_NE(xlat, nullptr);
  // The group's own table (the preferences keep it whatever the record says).
  FontRemapTable* table = xlat->remapTable;
  ASSERT_NE(table, nullptr);
  // An installed family in capitals serves as a remap target, to show that duplicates are found
  // regardless of case. Only the second target is then new, hence one item more than before.
  std::string installed = families.front();
  for (char& ch : installed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  RemapRecord a{};
  std::strcpy(a.source, "Helv");
  std::strncpy(a.target, installed.c_str(), sizeof a.target - 1);
  RemapRecord b{};
  std::strcpy(b.source, "Tms Rmn");
  std::memset(b.target, 'Z', sizeof b.target);  // a full field without its end
  FNT_RemapTblDefineRemap(table, &a);
  FNT_RemapTblDefineRemap(table, &b);
  dlg_FillFontCombo(dialog, kList);
  const auto listed = items(dialog, kList);
  ASSERT_EQ(listed.size(), families.size() + 1) << "the installed family is listed once";
  EXPECT_TRUE(std::equal(families.begin(), families.end(), listed.begin()));
  // Only Z may appear: any other character would mean that reading ran past the unterminated
  // field. The two checks below accept the full field or one byte less.
  EXPECT_EQ(listed.back().find_first_not_of('Z'), std::string::npos);
  EXPECT_GE(listed.back().size(), sizeof b.target - 1);
  EXPECT_LE(listed.back().size(), sizeof b.target);
  // The remaps went into the configuration's own table, not a copy, so they are removed again for
  // the tests that follow.
  FNT_RemapTblDeleteRemap(table, "Helv");
  FNT_RemapTblDeleteRemap(table, "Tms Rmn");
  DestroyWindow(dialog);
}
