/* The command table of the execute language: every command name, in
 * case-insensitive order, with its execute-language handler and the plain
 * handler that serves the same command for a client's request block. A
 * command whose handler is not built keeps its row with no handler and
 * answers "no such command". Handlers are bound here, never looked up by a
 * client's text. */
#include <strings.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "server_internal.h"

namespace tarvex::api {
namespace {

// Binds each command name to its execute-language handler and, in many rows, to a plain name with
// its own handler. The rows are one constant array checked during compilation for size, order,
// duplicates and spelling, so the lookups need no set-up call and share no changing state. An
// execute name goes through findCommand, which halves the sorted rows and returns the row's own
// name pointer; tableHandler finds the row again by that pointer. Plain names follow no order, so
// tablePlainHandler walks from the top. commandName and commandCount serve stepping through by
// position.
struct CommandRow {
  // The sort key of the table and the spelling handed out by findCommand and commandName. It must
  // hold ASCII letters only, differ from the other names in more than case, and have static
  // storage, because the lookups return the bare pointer and not a copy.
  const char* name;
  // Returned by tableHandler as it stands. A null here reaches the caller as the same null that an
  // unknown name gives, so the result alone cannot tell the two cases apart.
  ApiDdeHandler dde;
  // The name under which tablePlainHandler finds the row; it may differ from the first, as in the
  // row that pairs GetDocWin with GetActiveDocumentWindow. Null means the row cannot be reached by
  // a plain name, and the scan has to step over it without comparing.
  const char* plainName;
  // Null exactly where plainName is null in the rows below. Filling in one without the other would
  // give either a name that answers null or a handler no lookup can reach.
  ApiPlainHandler plain;
};

// Folds the ASCII capitals and passes other characters through unchanged. 'G' is 71, so 71 - 65 +
// 97 gives 103, which is 'g'. The order checks run while compiling, where the library's strcasecmp
// cannot be called, so they need a folding of their own; the cast brings the int result of the
// arithmetic back to char.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders two names as strcasecmp does for ASCII letters: negative, zero or positive for before,
// equal or after. The first differing folded character decides, and length counts only when one
// name is a prefix of the other. findCommand searches with strcasecmp while the table is checked
// with this function, so the two must agree on the order, or the search would turn the wrong way
// and miss rows.
constexpr int compareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Folding must come before the comparison. In GetActiveLayer and GetASCIITemplate the first
    // difference is at position 4: folded, 'c' precedes 's' and GetActiveLayer comes first, but a
    // raw 'S' (83) would precede 'c' (99) and reverse the two rows.
    const char x = lower(a[i]), y = lower(b[i]);
    // Compared as unsigned char because plain char may be signed, and a byte above 0x7F would then
    // sort before the letters instead of after them.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  // Reached when the common part is equal. CloseAllDocwin (14 characters) against CloseAllDocwins
  // (15) agrees over 14 and yields -1, so the shorter name stands first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// To add a command, insert its row at its case-insensitive place and raise the count asserted
// below; a row in the wrong place stops the build. Inserting a row also moves the position of
// every later one, which shifts what commandName returns for those indexes. The plain name is free
// of the order: the ArrangeDocwins row carries ArrangeDocumentWindows. Near-twins are separate
// commands, such as CloseAllDocwin, which has a plain handler, and CloseAllDocwins, which has
// none.
constexpr CommandRow kCommands[] = {
    {"ActivateAllHotspots", DDE_ACTIVATEALLHOTSPOTS, "ActivateAllHotspots", plainActivateAllHotspots},
    {"ActivateFrame", DDE_ACTIVATEFRAME, "ActivateFrame", plainActivateFrame},
    {"ActivateHotspot", DDE_ACTIVATEHOTSPOT, "ActivateHotspot", plainActivateHotspot},
    {"ApproveMenuAction", DDE_APPROVEMENUACTION, "ApproveMenuAction", plainApproveMenuAction},
    {"ArrangeDocwins", DDE_ARRANGEDOCWINS, "ArrangeDocumentWindows", plainArrangeDocumentWindows},
    {"BatchSetButtonStatus", DDE_BATCHSETBUTTONSTATUS, nullptr, nullptr},
    {"BatchSetMenuStatus", DDE_BATCHSETMENUSTATUS, nullptr, nullptr},
    {"ChangeRaster", DDE_CHANGERASTER, "ChangeRaster", plainChangeRaster},
    {"CheckIn", DDE_CHECKIN, nullptr, nullptr},
    {"CheckInAll", DDE_CHECKINALL, nullptr, nullptr},
    {"CloseAllDocwin", DDE_CLOSEALLDOCWIN, "CloseAllDocumentWindows", plainCloseAllDocumentWindows},
    {"CloseAllDocwins", DDE_CLOSEALLDOCWINS, nullptr, nullptr},
    {"CloseDocwin", DDE_CLOSEDOCWIN, "CloseDocumentWindow", plainCloseDocumentWindow},
    {"CreateDocwin", DDE_CREATEDOCWIN, "CreateDocumentWindow", plainCreateDocumentWindow},
    {"CreatePreviewFile", DDE_CREATEPREVIEWFILE, "CreatePreviewFile", plainCreatePreviewFile},
    {"CropDocwin", DDE_CROPDOCWIN, nullptr, nullptr},
    {"CropLayer", DDE_CROPLAYER, "CropLayer", plainCropLayer},
    {"DeleteHotspot", DDE_DELETEHOTSPOT, "DeleteHotspot", plainDeleteHotspot},
    {"DeleteLayer", DDE_DELETELAYER, nullptr, nullptr},
    {"DeletePage", DDE_DELETEPAGE, nullptr, nullptr},
    {"DeleteUserAttribute", DDE_DELETEUSERATTRIBUTE, "DeleteUserAttribute", plainDeleteUserAttribute},
    {"Deskew", DDE_DESKEW, "Deskew", plainDeskew},
    {"DeskewDocwin", DDE_DESKEWDOCWIN, nullptr, nullptr},
    {"Despeckle", DDE_DESPECKLE, "Despeckle", plainDespeckle},
    {"DespeckleDocwin", DDE_DESPECKLEDOCWIN, nullptr, nullptr},
    {"DocumentDebugInfo", DDE_DOCUMENTDEBUGINFO, "DocumentDebugInfo", plainDocumentDebugInfo},
    {"DuplicateDocwin", DDE_DUPLICATEDOCWIN, nullptr, nullptr},
    {"EnableDocwinSystemCmds", DDE_ENABLEDOCWINSYSTEMCMDS, "EnableSystemMenuCommands", plainEnableSystemMenuCommands},
    {"EnableTVSystemCmds", DDE_ENABLETVSYSTEMCMDS, nullptr, nullptr},
    {"EndFrame", DDE_ENDFRAME, "EndFrame", plainEndFrame},
    {"ExportLayer", DDE_EXPORTLAYER, nullptr, nullptr},
    {"ExportPage", DDE_EXPORTPAGE, nullptr, nullptr},
    {"ExtractText", DDE_EXTRACTTEXT, "ExtractText", plainExtractText},
    {"FaxDocwin", DDE_FAXDOCWIN, "FaxDocumentWindow", plainFaxDocumentWindow},
    {"FindTextMatch", DDE_FINDTEXTMATCH, "FindTextMatch", plainFindTextMatch},
    {"FitLayerToWindow", DDE_FITLAYERTOWINDOW, nullptr, nullptr},
    {"GetActiveLayer", DDE_GETACTIVELAYER, "GetActiveLayer", plainGetActiveLayer},
    {"GetASCIITemplate", DDE_GETASCIITEMPLATE, nullptr, nullptr},
    {"GetButtonStatus", DDE_GETBUTTONSTATUS, nullptr, nullptr},
    {"GetCFGFilename", DDE_GETCFGFILENAME, nullptr, nullptr},
    {"GetDeskewLimits", DDE_GETDESKEWLIMITS, "GetDeskewLimits", plainGetDeskewLimits},
    {"GetDirtyDocWins", DDE_GETDIRTYDOCWINS, "GetDirtyDocumentWindows", plainGetDirtyDocumentWindows},
    {"GetDirtyPageIDs", DDE_GETDIRTYPAGEIDS, "GetDirtyPageIDs", plainGetDirtyPageIDs},
    {"GetDisplayLayer", DDE_GETDISPLAYLAYER, "GetDisplayLayer", plainGetDisplayLayer},
    {"GetDocumentDirtyStatus", DDE_GETDOCUMENTDIRTYSTATUS, nullptr, nullptr},
    {"GetDocumentFilename", DDE_GETDOCUMENTFILENAME, nullptr, nullptr},
    {"GetDocumentID", DDE_GETDOCUMENTID, "GetDocumentID", plainGetDocumentID},
    {"GetDocumentPerms", DDE_GETDOCUMENTPERMS, nullptr, nullptr},
    {"GetDocumentState", DDE_GETDOCUMENTSTATE, nullptr, nullptr},
    {"GetDocumentTitle", DDE_GETDOCUMENTTITLE, nullptr, nullptr},
    {"GetDocWin", DDE_GETDOCWIN, "GetActiveDocumentWindow", plainGetActiveDocumentWindow},
    {"GetDocwinIDFromHWnd", DDE_GETDOCWINIDFROMHWND, "GetDocwinIDFromHWnd", plainGetDocwinIDFromHWnd},
    {"GetDocWins", DDE_GETDOCWINS, "GetDocumentWindows", plainGetDocumentWindows},
    {"GetErrorMessage", DDE_GETERRORMESSAGE, "GetErrorMessage", plainGetErrorMessage},
    {"GetExtDocumentWindowMode", DDE_GETEXTDOCUMENTWINDOWMODE, "GetExtDocumentWindowMode", plainGetExtDocumentWindowMode},
    {"GetFormatList", DDE_GETFORMATLIST, nullptr, nullptr},
    {"GetFrameHWnd", DDE_GETFRAMEHWND, "GetFrameHWnd", plainGetFrameHWnd},
    {"GetHighlightBoxColor", DDE_GETHIGHLIGHTBOXCOLOR, nullptr, nullptr},
    {"GetHotspotBLOB", DDE_GETHOTSPOTBLOB, "GetHotspotBLOB", plainGetHotspotBLOB},
    {"GetHotspotPromptDataFlag", DDE_GETHOTSPOTPROMPTDATAFLAG, nullptr, nullptr},
    {"GetHWndFromDocwinID", DDE_GETHWNDFROMDOCWINID, "GetHWndFromDocwinID", plainGetHWndFromDocwinID},
    {"GetLastDDEError", DDE_GETLASTDDEERROR, nullptr, nullptr},
    {"GetLayerColor", DDE_GETLAYERCOLOR, nullptr, nullptr},
    {"GetLayerDirtyStatus", DDE_GETLAYERDIRTYSTATUS, nullptr, nullptr},
    {"GetLayerDisplayParms", DDE_GETLAYERDISPLAYPARMS, nullptr, nullptr},
    {"GetLayerFilename", DDE_GETLAYERFILENAME, nullptr, nullptr},
    {"GetLayerFormat", DDE_GETLAYERFORMAT, nullptr, nullptr},
    {"GetLayerFormatList", DDE_GETLAYERFORMATLIST, nullptr, nullptr},
    {"GetLayerIDs", DDE_GETLAYERIDS, "GetLayerIDs", plainGetLayerIDs},
    {"GetLayerInfo", DDE_GETLAYERINFO, "GetLayerInfo", plainGetLayerInfo},
    {"GetLayerPerms", DDE_GETLAYERPERMS, nullptr, nullptr},
    {"GetLayerTitle", DDE_GETLAYERTITLE, nullptr, nullptr},
    {"GetLayerToolAttribute", DDE_GETLAYERTOOLATTRIBUTE, "GetLayerToolAttribute", plainGetLayerToolAttribute},
    {"GetMenuStatus", DDE_GETMENUSTATUS, nullptr, nullptr},
    {"GetNumberDocwins", DDE_GETNUMBERDOCWINS, nullptr, nullptr},
    {"GetNumberLayers", DDE_GETNUMBERLAYERS, "GetNumberLayers", plainGetNumberLayers},
    {"GetNumberPages", DDE_GETNUMBERPAGES, "GetNumberPages", plainGetNumberPages},
    {"GetObjectAttribute", DDE_GETOBJECTATTRIBUTE, "GetObjectAttribute", plainGetObjectAttribute},
    {"GetObjectType", DDE_GETOBJECTTYPE, "GetTVObjectType", plainGetTVObjectType},
    {"GetOverwriteRaster", DDE_GETOVERWRITERASTER, nullptr, nullptr},
    {"GetPageDirtyStatus", DDE_GETPAGEDIRTYSTATUS, nullptr, nullptr},
    {"GetPageDisplayParms", DDE_GETPAGEDISPLAYPARMS, nullptr, nullptr},
    {"GetPageFilename", DDE_GETPAGEFILENAME, nullptr, nullptr},
    {"GetPageID", DDE_GETPAGEID, "GetPageID", plainGetPageID},
    {"GetPageIDs", DDE_GETPAGEIDS, "GetPageIDs", plainGetPageIDs},
    {"GetPageNumber", DDE_GETPAGENUMBER, "GetPageNumber", plainGetPageNumber},
    {"GetPagePerms", DDE_GETPAGEPERMS, nullptr, nullptr},
    {"GetPageTitle", DDE_GETPAGETITLE, nullptr, nullptr},
    {"GetParentPageID", DDE_GETPARENTPAGEID, "GetParentID", plainGetParentID},
    {"GetPrinterName", DDE_GETPRINTERNAME, "GetPrinterName", plainGetPrinterName},
    {"GetPrinterNames", DDE_GETPRINTERNAMES, "GetPrinterNames", plainGetPrinterNames},
    {"GetProperty", DDE_GETPROPERTY, "GetProperty", plainGetProperty},
    {"GetRasterInfoString", DDE_GETRASTERINFOSTRING, nullptr, nullptr},
    {"GetRemoveMergedLayers", DDE_GETREMOVEMERGEDLAYERS, nullptr, nullptr},
    {"GetScanParameter", DDE_GETSCANPARAMETER, nullptr, nullptr},
    {"GetSymbolDir", DDE_GETSYMBOLDIR, nullptr, nullptr},
    {"GetSymbolList", DDE_GETSYMBOLLIST, nullptr, nullptr},
    {"GetSystemToolAttribute", DDE_GETSYSTEMTOOLATTRIBUTE, "GetSystemToolAttribute", plainGetSystemToolAttribute},
    {"GetTool", DDE_GETTOOL, nullptr, nullptr},
    {"GetTVVersion", DDE_GETTVVERSION, "GetTVVersion", plainGetTVVersion},
    {"GetUIConfiguration", DDE_GETUICONFIGURATION, "GetUIConfiguration", plainGetUIConfiguration},
    {"GetUserAttribute", DDE_GETUSERATTRIBUTE, "GetUserAttribute", plainGetUserAttribute},
    {"GetViewHairlines", DDE_GETVIEWHAIRLINES, nullptr, nullptr},
    {"GetViewMonochrome", DDE_GETVIEWMONOCHROME, nullptr, nullptr},
    {"GetViewWireframes", DDE_GETVIEWWIREFRAMES, nullptr, nullptr},
    {"GetVisiblePageArea", DDE_GETVISIBLEPAGEAREA, "GetVisiblePageArea", plainGetVisiblePageArea},
    {"GetWindowTitle", DDE_GETWINDOWTITLE, nullptr, nullptr},
    {"GetXRefPath", DDE_GETXREFPATH, nullptr, nullptr},
    {"GotoBookmark", DDE_GOTOBOOKMARK, nullptr, nullptr},
    {"GotoPage", DDE_GOTOPAGE, "GotoPage", plainGotoPage},
    {"GotoPageID", DDE_GOTOPAGEID, "GotoPageID", plainGotoPageID},
    {"GotoPageRelative", DDE_GOTOPAGERELATIVE, "GotoPageRelative", plainGotoPageRelative},
    {"GuessDeskewAngle", DDE_GUESSDESKEWANGLE, "GuessDeskewAngle", plainGuessDeskewAngle},
    {"HandleExternalDocumentWindow", DDE_HANDLEEXTERNALDOCUMENTWINDOW, "HandleExternalDocumentWindow", plainHandleExternalDocumentWindow},
    {"IconizeDocwin", DDE_ICONIZEDOCWIN, nullptr, nullptr},
    {"ImportLayer", DDE_IMPORTLAYER, "ImportLayer", plainImportLayer},
    {"ImportPage", DDE_IMPORTPAGE, "ImportPage", plainImportPage},
    {"InterceptMenuAction", DDE_INTERCEPTMENUACTION, "InterceptMenuAction", plainInterceptMenuAction},
    {"InterceptOperation", DDE_INTERCEPTOPERATION, nullptr, nullptr},
    {"IsContentsVisible", DDE_ISCONTENTSVISIBLE, nullptr, nullptr},
    {"IsDetailWindowVisible", DDE_ISDETAILWINDOWVISIBLE, nullptr, nullptr},
    {"IsEditBarVisible", DDE_ISEDITBARVISIBLE, nullptr, nullptr},
    {"IsMenuBarVisible", DDE_ISMENUBARVISIBLE, nullptr, nullptr},
    {"IsReferenceWindowVisible", DDE_ISREFERENCEWINDOWVISIBLE, nullptr, nullptr},
    {"IsRibbonBarVisible", DDE_ISRIBBONBARVISIBLE, nullptr, nullptr},
    {"IsStatusBarVisible", DDE_ISSTATUSBARVISIBLE, nullptr, nullptr},
    {"IsToolBarVisible", DDE_ISTOOLBARVISIBLE, nullptr, nullptr},
    {"Merge", DDE_MERGE, "Merge", plainMerge},
    {"MoveDocwin", DDE_MOVEDOCWIN, "MoveDocumentWindow", plainMoveDocumentWindow},
    {"MoveLayer", DDE_MOVELAYER, "MoveLayer", plainMoveLayer},
    {"MoveTVWindow", DDE_MOVETVWINDOW, "MoveTVWindow", plainMoveTVWindow},
    {"NewDocument", DDE_NEWDOCUMENT, nullptr, nullptr},
    {"NewLayer", DDE_NEWLAYER, "NewLayer", plainNewLayer},
    {"NewPage", DDE_NEWPAGE, "NewPage", plainNewPage},
    {"NewView", DDE_NEWVIEW, "NewView", plainNewView},
    {"NotifyTVAPIInUse", DDE_NOTIFYTVAPIINUSE, nullptr, nullptr},
    {"NotifyTVChangeDocwin", DDE_NOTIFYTVCHANGEDOCWIN, nullptr, nullptr},
    {"NotifyTVChangePage", DDE_NOTIFYTVCHANGEPAGE, nullptr, nullptr},
    {"NotifyTVCheckIn", DDE_NOTIFYTVCHECKIN, nullptr, nullptr},
    {"NotifyTVCheckOut", DDE_NOTIFYTVCHECKOUT, nullptr, nullptr},
    {"NotifyTVCloseAll", DDE_NOTIFYTVCLOSEALL, nullptr, nullptr},
    {"NotifyTVCloseDocwinId", DDE_NOTIFYTVCLOSEDOCWINID, nullptr, nullptr},
    {"NotifyTVCloseTv", DDE_NOTIFYTVCLOSETV, nullptr, nullptr},
    {"NotifyTVHotspotActivated", DDE_NOTIFYTVHOTSPOTACTIVATED, nullptr, nullptr},
    {"NotifyTVHotspotDeleted", DDE_NOTIFYTVHOTSPOTDELETED, nullptr, nullptr},
    {"NotifyTVHotspotHighlighted", DDE_NOTIFYTVHOTSPOTHIGHLIGHTED, nullptr, nullptr},
    {"NotifyTVHotspotPlaced", DDE_NOTIFYTVHOTSPOTPLACED, nullptr, nullptr},
    {"NotifyTVHSAActivated", DDE_NOTIFYTVHSAACTIVATED, nullptr, nullptr},
    {"NotifyTVMenuIntercept", DDE_NOTIFYTVMENUINTERCEPT, nullptr, nullptr},
    {"NotifyTVMouseClick", DDE_NOTIFYTVMOUSECLICK, nullptr, nullptr},
    {"NotifyTVNewDocwin", DDE_NOTIFYTVNEWDOCWIN, nullptr, nullptr},
    {"NotifyTVNewPage", DDE_NOTIFYTVNEWPAGE, nullptr, nullptr},
    {"NotifyTVOCRRequest", DDE_NOTIFYTVOCRREQUEST, nullptr, nullptr},
    {"NotifyTVOperationIntercept", DDE_NOTIFYTVOPERATIONINTERCEPT, nullptr, nullptr},
    {"NotifyTVRelativeMeasure", DDE_NOTIFYTVRELATIVEMEASURE, nullptr, nullptr},
    {"NotifyTVRemotePrintRequest", DDE_NOTIFYTVREMOTEPRINTREQUEST, nullptr, nullptr},
    {"NotifyTVScanComplete", DDE_NOTIFYTVSCANCOMPLETE, nullptr, nullptr},
    {"NotifyTVTerminationRequest", DDE_NOTIFYTVTERMINATIONREQUEST, nullptr, nullptr},
    {"OCRRegion", DDE_OCRREGION, "OCRRegion", plainOCRRegion},
    {"OpenDocwin", DDE_OPENDOCWIN, "OpenDocumentWindow", plainOpenDocumentWindow},
    {"OpenExtDocwin", DDE_OPENEXTDOCWIN, "OpenExternalDocumentWindow", plainOpenExternalDocumentWindow},
    {"PlaceHotspot", DDE_PLACEHOTSPOT, "PlaceHotspot", plainPlaceHotspot},
    {"PlaceHotspotAndData", DDE_PLACEHOTSPOTANDDATA, nullptr, nullptr},
    {"PlaceSymbol", DDE_PLACESYMBOL, "PlaceSymbol", plainPlaceSymbol},
    {"PlaceText", DDE_PLACETEXT, "PlaceText", plainPlaceText},
    {"PrintAreaDocwin", DDE_PRINTAREADOCWIN, "PrintAreaDocumentWindow", plainPrintAreaDocumentWindow},
    {"PrintDocwin", DDE_PRINTDOCWIN, "PrintDocumentWindow", plainPrintDocumentWindow},
    {"RasterDocwin", DDE_RASTERDOCWIN, nullptr, nullptr},
    {"Refresh", DDE_REFRESH, "Refresh", plainRefresh},
    {"RefreshMenus", DDE_REFRESHMENUS, nullptr, nullptr},
    {"RefreshPrintOptions", DDE_REFRESHPRINTOPTIONS, "RefreshPrintOptions", plainRefreshPrintOptions},
    {"RegisterExtDocwin", DDE_REGISTEREXTDOCWIN, "RegisterExternalDocumentWindow", plainRegisterExternalDocumentWindow},
    {"RegisterExternalResolver", DDE_REGISTEREXTERNALRESOLVER, nullptr, nullptr},
    {"RelativeMeasure", DDE_RELATIVEMEASURE, "RelativeMeasure", plainRelativeMeasure},
    {"ReorderLayers", DDE_REORDERLAYERS, "ReorderLayers", plainReorderLayers},
    {"ReorderPage", DDE_REORDERPAGE, "ReorderPage", plainReorderPage},
    {"ReplaceDocument", DDE_REPLACEDOCUMENT, "ReplaceDocument", plainReplaceDocument},
    {"ResetExternalDocumentWindowSize", DDE_RESETEXTERNALDOCUMENTWINDOWSIZE, "ResetExternalDocumentWindowSize", plainResetExternalDocumentWindowSize},
    {"ResetMenuIntercepts", DDE_RESETMENUINTERCEPTS, nullptr, nullptr},
    {"ResetMenus", DDE_RESETMENUS, nullptr, nullptr},
    {"ResizePage", DDE_RESIZEPAGE, "ResizePage", plainResizePage},
    {"Save", DDE_SAVE, nullptr, nullptr},
    {"SaveDocument", DDE_SAVEDOCUMENT, nullptr, nullptr},
    {"SaveLayer", DDE_SAVELAYER, nullptr, nullptr},
    {"SavePage", DDE_SAVEPAGE, nullptr, nullptr},
    {"SaveSymbol", DDE_SAVESYMBOL, "SaveSymbol", plainSaveSymbol},
    {"SelectedSetCommand", DDE_SELECTEDSETCOMMAND, "SelectedSetCommand", plainSelectedSetCommand},
    {"SetActiveLayer", DDE_SETACTIVELAYER, "SetActiveLayer", plainSetActiveLayer},
    {"SetASCIITemplate", DDE_SETASCIITEMPLATE, nullptr, nullptr},
    {"SetBannerPrintOptions", DDE_SETBANNERPRINTOPTIONS, "SetBannerPrintOptions", plainSetBannerPrintOptions},
    {"SetBatchMessageMode", DDE_SETBATCHMESSAGEMODE, nullptr, nullptr},
    {"SetButtonStatus", DDE_SETBUTTONSTATUS, nullptr, nullptr},
    {"SetCFGFilename", DDE_SETCFGFILENAME, nullptr, nullptr},
    {"SetDisplayLayer", DDE_SETDISPLAYLAYER, "SetDisplayLayer", plainSetDisplayLayer},
    {"SetDocumentDirectory", DDE_SETDOCUMENTDIRECTORY, nullptr, nullptr},
    {"SetDocumentDirtyStatus", DDE_SETDOCUMENTDIRTYSTATUS, nullptr, nullptr},
    {"SetDocumentFilename", DDE_SETDOCUMENTFILENAME, nullptr, nullptr},
    {"SetDocumentPerms", DDE_SETDOCUMENTPERMS, nullptr, nullptr},
    {"SetDocumentTitle", DDE_SETDOCUMENTTITLE, nullptr, nullptr},
    {"SetDocWin", DDE_SETDOCWIN, "SetActiveDocumentWindow", plainSetActiveDocumentWindow},
    {"SetDocwinRefresh", DDE_SETDOCWINREFRESH, "SetDocumentWindowRefresh", plainSetDocumentWindowRefresh},
    {"SetDrawingTool", DDE_SETDRAWINGTOOL, nullptr, nullptr},
    {"SetEditTool", DDE_SETEDITTOOL, nullptr, nullptr},
    {"SetExtDocumentWindowMode", DDE_SETEXTDOCUMENTWINDOWMODE, "SetExtDocumentWindowMode", plainSetExtDocumentWindowMode},
    {"SetFocus", DDE_SETFOCUS, nullptr, nullptr},
    {"SetFullScreenRepaints", DDE_SETFULLSCREENREPAINTS, nullptr, nullptr},
    {"SetHighlightBoxColor", DDE_SETHIGHLIGHTBOXCOLOR, nullptr, nullptr},
    {"SetHotspot", DDE_SETHOTSPOT, nullptr, nullptr},
    {"SetHotspotData", DDE_SETHOTSPOTDATA, "SetHotspotData", plainSetHotspotData},
    {"SetHotspotIcon", DDE_SETHOTSPOTICON, "SetHotspotIcon", plainSetHotspotIcon},
    {"SetHotspotID", DDE_SETHOTSPOTID, "SetHotspotID", plainSetHotspotID},
    {"SetHotspotPromptDataFlag", DDE_SETHOTSPOTPROMPTDATAFLAG, nullptr, nullptr},
    {"SetInvert", DDE_SETINVERT, nullptr, nullptr},
    {"SetLayerColor", DDE_SETLAYERCOLOR, nullptr, nullptr},
    {"SetLayerDefaultFormat", DDE_SETLAYERDEFAULTFORMAT, nullptr, nullptr},
    {"SetLayerDirtyStatus", DDE_SETLAYERDIRTYSTATUS, nullptr, nullptr},
    {"SetLayerDisplayParms", DDE_SETLAYERDISPLAYPARMS, nullptr, nullptr},
    {"SetLayerFilename", DDE_SETLAYERFILENAME, nullptr, nullptr},
    {"SetLayerPerms", DDE_SETLAYERPERMS, nullptr, nullptr},
    {"SetLayerTitle", DDE_SETLAYERTITLE, nullptr, nullptr},
    {"SetLayerToolAttribute", DDE_SETLAYERTOOLATTRIBUTE, "SetLayerToolAttribute", plainSetLayerToolAttribute},
    {"SetMenuStatus", DDE_SETMENUSTATUS, nullptr, nullptr},
    {"SetNegative", DDE_SETNEGATIVE, nullptr, nullptr},
    {"SetObjectAttribute", DDE_SETOBJECTATTRIBUTE, "SetObjectAttribute", plainSetObjectAttribute},
    {"SetOverwriteRaster", DDE_SETOVERWRITERASTER, nullptr, nullptr},
    {"SetPageDirtyStatus", DDE_SETPAGEDIRTYSTATUS, nullptr, nullptr},
    {"SetPageDisplayParms", DDE_SETPAGEDISPLAYPARMS, nullptr, nullptr},
    {"SetPageFilename", DDE_SETPAGEFILENAME, nullptr, nullptr},
    {"SetPagePerms", DDE_SETPAGEPERMS, nullptr, nullptr},
    {"SetPageTitle", DDE_SETPAGETITLE, nullptr, nullptr},
    {"SetPrinterName", DDE_SETPRINTERNAME, "SetPrinterName", plainSetPrinterName},
    {"SetPrintOptions", DDE_SETPRINTOPTIONS, "SetPrintOptions", plainSetPrintOptions},
    {"SetProperty", DDE_SETPROPERTY, "SetProperty", plainSetProperty},
    {"SetRasterInfoString", DDE_SETRASTERINFOSTRING, nullptr, nullptr},
    {"SetReadOnlyModsFlag", DDE_SETREADONLYMODSFLAG, nullptr, nullptr},
    {"SetRelativeMeasureScale", DDE_SETRELATIVEMEASURESCALE, "SetRelativeMeasureScale", plainSetRelativeMeasureScale},
    {"SetRemoveMergedLayers", DDE_SETREMOVEMERGEDLAYERS, nullptr, nullptr},
    {"SetScanOutputFilename", DDE_SETSCANOUTPUTFILENAME, nullptr, nullptr},
    {"SetScanParameter", DDE_SETSCANPARAMETER, nullptr, nullptr},
    {"SetScrollBars", DDE_SETSCROLLBARS, nullptr, nullptr},
    {"SetScrollStep", DDE_SETSCROLLSTEP, nullptr, nullptr},
    {"SetScrollView", DDE_SETSCROLLVIEW, nullptr, nullptr},
    {"SetShowStatusDialogs", DDE_SETSHOWSTATUSDIALOGS, nullptr, nullptr},
    {"SetSymbol", DDE_SETSYMBOL, nullptr, nullptr},
    {"SetSymbolDir", DDE_SETSYMBOLDIR, nullptr, nullptr},
    {"SetSystemToolAttribute", DDE_SETSYSTEMTOOLATTRIBUTE, "SetSystemToolAttribute", plainSetSystemToolAttribute},
    {"SetTool", DDE_SETTOOL, nullptr, nullptr},
    {"SetUIConfiguration", DDE_SETUICONFIGURATION, "SetUIConfiguration", plainSetUIConfiguration},
    {"SetUserAttribute", DDE_SETUSERATTRIBUTE, "SetUserAttribute", plainSetUserAttribute},
    {"SetViewHairlines", DDE_SETVIEWHAIRLINES, nullptr, nullptr},
    {"SetViewMode", DDE_SETVIEWMODE, nullptr, nullptr},
    {"SetViewMonochrome", DDE_SETVIEWMONOCHROME, nullptr, nullptr},
    {"SetViewRotation", DDE_SETVIEWROTATION, nullptr, nullptr},
    {"SetViewWindow", DDE_SETVIEWWINDOW, "SetViewWindow", plainSetViewWindow},
    {"SetViewWireframes", DDE_SETVIEWWIREFRAMES, nullptr, nullptr},
    {"SetWaitCursor", DDE_SETWAITCURSOR, nullptr, nullptr},
    {"SetWindowTitle", DDE_SETWINDOWTITLE, nullptr, nullptr},
    {"SetXrefPath", DDE_SETXREFPATH, nullptr, nullptr},
    {"SetZoom", DDE_SETZOOM, nullptr, nullptr},
    {"SetZoomStep", DDE_SETZOOMSTEP, nullptr, nullptr},
    {"ShowContents", DDE_SHOWCONTENTS, nullptr, nullptr},
    {"ShowDetailWindow", DDE_SHOWDETAILWINDOW, nullptr, nullptr},
    {"ShowDialog", DDE_SHOWDIALOG, "ShowDialog", plainShowDialog},
    {"ShowDocwin", DDE_SHOWDOCWIN, "ShowDocumentWindow", plainShowDocumentWindow},
    {"ShowEditBar", DDE_SHOWEDITBAR, nullptr, nullptr},
    {"ShowFrame", DDE_SHOWFRAME, "ShowFrame", plainShowFrame},
    {"ShowMenuBar", DDE_SHOWMENUBAR, nullptr, nullptr},
    {"ShowReferenceWindow", DDE_SHOWREFERENCEWINDOW, nullptr, nullptr},
    {"ShowRibbonBar", DDE_SHOWRIBBONBAR, nullptr, nullptr},
    {"ShowStatusBar", DDE_SHOWSTATUSBAR, nullptr, nullptr},
    {"ShowTextMatch", DDE_SHOWTEXTMATCH, "ShowTextMatch", plainShowTextMatch},
    {"ShowToolBar", DDE_SHOWTOOLBAR, nullptr, nullptr},
    {"StartScan", DDE_STARTSCAN, "StartScan", plainStartScan},
    {"StopScan", DDE_STOPSCAN, "StopScan", plainStopScan},
    {"Terminate", DDE_TERMINATE, "Terminate", plainTerminate},
    {"TextReplace", DDE_TEXTREPLACE, "TextReplace", plainTextReplace},
    {"TextSearch", DDE_TEXTSEARCH, "TextSearch", plainTextSearch},
    {"UnloadPage", DDE_UNLOADPAGE, "UnloadPage", plainUnloadPage},
    {"UnloadPages", DDE_UNLOADPAGES, "UnloadPages", plainUnloadPages},
    {"UnregisterExtDocwin", DDE_UNREGISTEREXTDOCWIN, "UnregisterExternalDocumentWindow", plainUnregisterExternalDocumentWindow},
    {"UnregisterExternalResolver", DDE_UNREGISTEREXTERNALRESOLVER, nullptr, nullptr},
    {"VBXLinkUnNotify", DDE_VBXLINKUNNOTIFY, nullptr, nullptr},
    {"Xlat", DDE_XLAT, nullptr, nullptr},
};
constexpr size_t kCommandCount = std::size(kCommands);
// The order check cannot notice a deleted row, since the remaining ones are still sorted; this
// fixed count does. It has to change together with any deliberate addition or removal.
static_assert(kCommandCount == 283);

// The table is kept in case-insensitive order (so it is searched by halving
// without sorting it first), and no two names differ only in case.
constexpr bool sortedAndUnique() {
  // Starts at 1 because each row is compared with the one before it. Neighbours are enough: the
  // order is transitive, so if no adjacent pair is wrong, no distant pair is either. Rejecting 0
  // as well as 1 is what forbids duplicates; GetPageID next to GETPAGEID would compare 0 and fail.
  for (size_t i = 1; i < kCommandCount; ++i)
    if (compareNoCase(kCommands[i - 1].name, kCommands[i].name) >= 0) return false;
  return true;
}
// Without this guarantee findCommand could discard the half that holds the name and report an
// existing command as unknown.
static_assert(sortedAndUnique());

// Names hold letters only.
constexpr bool lettersOnly() {
  // With letters alone, folding to lower or to upper case gives the same order. A character such
  // as '_' (95) lies between 'Z' (90) and 'a' (97): it sorts before the letters when folding down
  // and after them when folding up, so two comparison routines could place such a name
  // differently.
  for (const CommandRow& r : kCommands)
    for (const char* p = r.name; *p != '\0'; ++p)
      if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) return false;
  return true;
}
// A new name with a digit, space or underscore stops the build here. The rule covers the first
// name only; plainName is not examined.
static_assert(lettersOnly());

}  // namespace

// Finds a command by its execute-language name in any mix of case and returns the table's own
// spelling: getpageid gives GetPageID. The pointer belongs to the table, lives as long as the
// program and must not be freed; tableHandler relies on its identity. The name must not be null,
// as strcasecmp would read through it. An unknown or empty name gives null.
const char* findCommand(const char* name) {
  // Halving between the first and the last entry, probing at the middle.
  int lo = 0, hi = static_cast<int>(kCommandCount) - 1;
  // Both bounds are inclusive, so a range of one row, with lo equal to hi, is still probed. They
  // are signed because hi can reach -1: a name that sorts before the first row drives hi through
  // 140, 69, 33, 15, 6, 2, 0 and -1, and the loop ends.
  while (lo <= hi) {
    // With 283 rows the first probe is (0 + 282) / 2 = 141. A smaller name leaves 0 to 140 and
    // probes 70 next; a larger one leaves 142 to 282 and probes 212. Nine probes at most settle a
    // name.
    const int mid = (lo + hi) / 2;
    const int c = strcasecmp(name, kCommands[mid].name);
    if (c == 0) return kCommands[mid].name;
    // The probed row is left out of the remaining range on both sides; keeping it would let a
    // range of one row repeat without end.
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// Resolves a handler's name, which is the command name with DDE_ in front, to the function:
// dde_gotopage loses its prefix, findCommand turns gotopage into GotoPage, and that row's handler
// is returned. Null comes back for a null argument, a missing prefix, an unknown command or a row
// whose handler is null.
ApiDdeHandler tableHandler(const char* handlerName) {
  // The null test must come first, since strncasecmp would read through the pointer. A text
  // shorter than four characters differs at its terminator at the latest, so once past this line,
  // skipping four characters stays inside the string.
  if (handlerName == nullptr || strncasecmp(handlerName, "DDE_", 4) != 0) return nullptr;
  // DDE_ alone leaves an empty name here, which matches no row and so ends in a null result.
  const char* name = findCommand(handlerName + 4);
  if (name == nullptr) return nullptr;
  // A second walk is needed because findCommand returns the name and not its position. Comparing
  // addresses is enough: the pointer came out of this same array, and since the names are unique,
  // no other row can hold it.
  for (const CommandRow& r : kCommands)
    if (r.name == name) return r.dde;
  return nullptr;
}

// Looks a handler up by its plain name, ignoring case. Only plainName is compared, so
// OpenDocumentWindow finds the OpenDocwin row, while OpenDocwin itself gives null here. The first
// matching row wins, and the compile-time checks do not cover plain names, so keep them distinct
// when adding rows.
ApiPlainHandler tablePlainHandler(const char* plainName) {
  if (plainName == nullptr) return nullptr;
  // The halving search cannot be used: rows are ordered by the first name, and
  // GetActiveDocumentWindow, for one, stands in the GetDocWin row after GetDocumentID. The null
  // test in front of the comparison keeps strcasecmp away from rows without a plain name.
  for (const CommandRow& r : kCommands)
    if (r.plainName != nullptr && strcasecmp(r.plainName, plainName) == 0) return r.plain;
  return nullptr;
}

// Gives the name at a zero-based position in table order: 0 is ActivateAllHotspots, 282 is Xlat,
// and -1 or 283 gives null. A caller can therefore stop at the first null instead of asking for
// the count.
const char* commandName(int32_t index) {
  // The sign is tested before the cast, since -1 turned into size_t would be a huge number; the
  // range test then guards the array access.
  return index >= 0 && static_cast<size_t>(index) < kCommandCount ? kCommands[index].name : nullptr;
}

// Valid indexes for commandName run from 0 to this value less one.
int32_t commandCount() { return static_cast<int32_t>(kCommandCount); }

}  // namespace tarvex::api
