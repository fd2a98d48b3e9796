/* Names of the sections and keys of the initialisation file that the
 * preference groups read and write, as message ids. The ids the message table
 * of the environment layer carries are used as they are; the others are
 * listed here with their texts, which cfg_LoadText answers after the table. */
#ifndef TARVEX_PREFERENCES_KEYS_H
#define TARVEX_PREFERENCES_KEYS_H

#include <cstdint>

namespace cfg::keys {

// Ids of the message table.
constexpr uint32_t kIniFileName = 1664;      // "TARVEX.INI"
// The number alone picks the message. The quoted words after it are a note to the reader, so
// editing them changes no text, while editing the number makes the constant stand for another
// message. The constants up to 1880 have no entry in CFG_KEY_LIST, so their texts must come from
// the message table: an id that the table lacks has no text here to fall back on. The list starts
// at 2700, well above the largest table id named here, which keeps the two ranges from meeting.
constexpr uint32_t kGenericG4 = 1755;        // "GenericG4"
// Section ids and key ids are both plain uint32_t values, so the compiler accepts one in place of
// the other. A call such as readValue(section, key, ...) therefore depends on the caller giving
// them in that order; the kSec prefix is the only sign of which is which. This id is also distinct
// from kSrcSystem (3308), whose text is "system" in lower case, and from kSystemDir (2805), a
// longer name with its own entry in the list.
constexpr uint32_t kSecSystem = 1762;        // "System"
// The constants of this block do not follow number order throughout: 1795, 1799 and 1800 stand
// before 1774, and 1880 before 1823. Look for a number in the whole block before adding one, since
// two names with the same id compile without complaint and would then answer the same text.
constexpr uint32_t kFontSearchPath = 1795;   // "Font Search Path"
// This text has the same first word as "Font Search Path" but is a separate message, and the ids
// between the two (1796 to 1798) have no name here. Stepping from one constant to the next by
// adding 1 would thus land on messages that this header does not describe.
constexpr uint32_t kFontDatabase = 1799;     // "Font Database"
// Here the text is not quoted, and CFG_KEY_LIST does not hold it either, so look it up in the
// message table before relying on its wording. That the id is one above kFontDatabase is a matter
// of the table's numbering; use the name rather than kFontDatabase + 1, so that a change to one
// constant does not silently move the other.
constexpr uint32_t kFontDatabaseImport = 1800;
// Two ids carry the text "Units": this one, from the message table, is a label, while kLocaleUnits
// (2966) in the list below is a preference name. They are not interchangeable even though they
// read alike, because a new wording for the label must not rename a key under which values are
// already stored. kUnitsString (2961) is a third, different name, "Units String".
constexpr uint32_t kUnitsLabel = 1774;       // "Units": default label of relative units
// The text is a printf pattern and not a finished key: %d takes one int, so pen 3 gives "Pen 3".
// Used unformatted, it would name a single key spelled "Pen %d" for all pens. The finished key is
// text and has no id of its own, so it suits readValueByKey and writeValueByKey, which take the
// key as a string, and not readValue, which takes an id. kBannerInfo (3518) in the list is a
// pattern of the same kind.
constexpr uint32_t kPenKey = 1880;           // "Pen %d"
// This is also a pattern, but %s takes a string, so it cannot share a formatting call with
// kPenKey: an int passed for %s is undefined behaviour. The space before the closing quote belongs
// to the text. With the name "A" the result is "Band Pass Count on A " with a space at its end,
// and code that builds or compares this text without the space gets a different string. The length
// of the result depends on the name put in, so the buffer must allow for it.
constexpr uint32_t kBandPassCount = 1823;    // "Band Pass Count on %s "
// kWinSecWindows (3526) in the list has the same text, "Windows", but it is another id with
// another role: this one tells a kind of plot device, that one names a section. Comparing ids
// keeps the two apart, whereas comparing texts cannot. Choose the constant by its role, so that a
// change to the wording of one leaves the other as it was.
constexpr uint32_t kPlotWindows = 1830;      // "Windows": a plot device that is a Windows printer
// The kinds of plot device have the ids 1830, 1834 and 1835, with unnamed numbers between the
// first two. They are message ids and not an enumeration counted from 0, so they cannot serve as
// an array index or as the bounds of a loop. Note too that "TARVEX" is the beginning of the text
// of kIniFileName, "TARVEX.INI"; a comparison of these texts has to cover the whole string.
constexpr uint32_t kPlotTarvex = 1834;       // "TARVEX": a plot-server device
// This text is the beginning of those of kFileNetPlotter and kFileNetPrint, so a test that
// compares only its 7 characters would accept all three. Compare the whole text, or try the longer
// names first. A range test on the ids does not group them either: 1835 to 1838 also takes in
// 1836, which is kNone.
constexpr uint32_t kPlotFileNet = 1835;      // "FileNet": the document-management printer
// The text is a real, non-empty word. A check for an empty string, such as the buf[0] == '\0' test
// used when path lists are read, does not recognise it, so a value that may hold "none" needs its
// own comparison. The id is not zero either: kNone is 1836 and counts as true in a condition, so
// it cannot stand for a missing id.
constexpr uint32_t kNone = 1836;             // "none"
// The text has a space inside it. Code that splits a line at blanks would cut it into two words
// and leave only the first, which equals the text of kFileNetPlotter's shorter relative,
// kPlotFileNet. Split at another separator or compare the string before splitting it.
constexpr uint32_t kFileNetPlotter = 1837;   // "FileNet Plotter"
// The texts of this id and of kFileNetPlotter are the same up to and including the "P" of the
// second word, and first differ in the character after it. A comparison limited to the first 9
// characters cannot tell them apart; one of 10 or more can. This is the last of the table ids, and
// names added for this library belong in CFG_KEY_LIST, where the text is given along with the
// number.
constexpr uint32_t kFileNetPrint = 1838;     // "FileNet Print"

// Preference names of this library: X(name, id, text).
#define CFG_KEY_LIST(X)                                                    \
  X(kSecFile, 2700, "File")                                                \
  X(kSecSession, 2701, "Session")                                          \
  X(kSecInitialWindow, 2702, "Initial Window")                             \
  X(kSecXRefPaths, 2703, "XRef Paths")                                     \
  X(kSecMru, 2704, "Most Recently Used")                                   \
  X(kSecUi, 2705, "User Interface Preferences")                            \
  X(kSecPalette, 2706, "Color Palette")                                    \
  X(kSecEdit, 2707, "Edit")                                                \
  X(kSecView, 2708, "View")                                                \
  X(kViewMode, 2710, "View Mode")                                          \
  X(kSaveDocPrefs, 2711, "Save Doc Prefs")                                 \
  X(kOptMode, 2712, "Opt Mode")                                            \
  X(kPreviewBuild, 2713, "Preview Build")                                  \
  X(kPreviewScale, 2714, "Preview Scale")                                  \
  X(kLogErrors, 2715, "Log Errors")                                        \
  X(kLowMemoryWarningThr, 2716, "Low Memory Warning Thr")                  \
  X(kLowMemoryStopThr, 2717, "Low Memory Stop Thr")                        \
  X(kOverWriteRaster, 2718, "OverWrite Raster")                            \
  X(kTiming, 2719, "Timing")                                               \
  X(kDpi, 2720, "DPI")                                                     \
  X(kFastLoadSizeThr, 2721, "Fast Load Size Thr")                          \
  X(kMergeTileWidth, 2722, "Merge Tile Width")                             \
  X(kPreviewImageSize, 2723, "Preview Image Size")                         \
  X(kUseCtl3d, 2724, "Use CTL3D DLL")                                      \
  X(kTextGreekingThreshold, 2725, "Text Greeking Threshold")               \
  X(kUnloadMax, 2726, "Unload Max")                                        \
  X(kVectorLayerDpi, 2727, "Vector Layer DPI")                             \
  X(kHighlightBoxColour, 2728, "Highlight Box Colour")                     \
  X(kRemoveMergedLayers, 2729, "Remove Merged Layers")                     \
  X(kSaveFullPaths, 2730, "Save Full Paths")                               \
  X(kUseOdma, 2731, "Use ODMA")                                            \
  X(kPrintBufferSize, 2732, "Print Buffer Size")                           \
  X(kPrintLandscape, 2733, "Print Landscape")                              \
  X(kAllowSingleLayerPageFiles, 2734, "Allow Single-Layer Page Files")     \
  X(kAttributePromptOnCreate, 2735, "Attribute Prompt On Create")          \
  X(kPageNumberingInDialogs, 2736, "Page Numbering In Dialogs")            \
  X(kNewLayerType, 2737, "New Layer Type")                                 \
  X(kAutomaticFileNaming, 2738, "Automatic File Naming")                   \
  X(kHotspotIconsLocation, 2739, "Hotspot Icons Location")                 \
  X(kFlagDirtyDoc, 2740, "Flag Dirty Doc")                                 \
  X(kDialogBoxFont, 2741, "Dialog Box Font")                               \
  X(kStatusBarFont, 2742, "Status Bar Font")                               \
  X(kMeasurementWindowFontFace, 2743, "Measurement Window Font Face")      \
  X(kMeasurementWindowFontSize, 2744, "Measurement Window Font Size")      \
  X(kStampText, 2745, "Stamp Text")                                        \
  X(kResolverDirectory, 2746, "Resolver Directory")                        \
  X(kDocumentDir, 2750, "Document Dir")                                    \
  X(kTempDir, 2751, "Temp Dir")                                            \
  X(kSymbolDir, 2752, "Symbol Dir")                                        \
  X(kOpenMode, 2753, "Open Mode")                                          \
  X(kSaveMode, 2754, "Save Mode")                                          \
  X(kSetExts, 2755, "Set Exts")                                            \
  X(kDocExts, 2756, "Doc Exts")                                            \
  X(kRasterExts, 2757, "Raster Exts")                                      \
  X(kOverlayExts, 2758, "Overlay Exts")                                    \
  X(kTextExts, 2759, "Text Exts")                                          \
  X(kSymbolExts, 2760, "Symbol Exts")                                      \
  X(kOutputRasterFormat, 2761, "Output Raster Format")                     \
  X(kSetOutputExt, 2762, "Set Output Ext")                                 \
  X(kDocOutputExt, 2763, "Doc Output Ext")                                 \
  X(kOverlayOutputExt, 2764, "Overlay Output Ext")                         \
  X(kTextOutputExt, 2765, "Text Output Ext")                               \
  X(kSymbolOutputExt, 2766, "Symbol Output Ext")                           \
  X(kOutputVectorFormat, 2767, "Output Vector Format")                     \
  X(kOutputDocumentFormat, 2768, "Output Document Format")                 \
  X(kOutputColorRasterFormat, 2769, "Output Color Raster Format")          \
  X(kDxfInputScaleFactor, 2770, "DXF Input Scale Factor")                  \
  X(kDxfOutputScaleFactor, 2771, "DXF Output Scale Factor")                \
  X(kDxfInputUnits, 2772, "DXF Input Units")                               \
  X(kDxfOutputUnits, 2773, "DXF Output Units")                             \
  X(kDxfInputAutoScale, 2774, "DXF Input Auto Scale")                      \
  X(kCheckinStyle, 2775, "Checkin Style")                                  \
  X(kMultipageOutputFormat, 2776, "Multipage Output Format")               \
  X(kDgnInputScaleFactor, 2777, "DGN Input Scale Factor")                  \
  X(kDgnInputAutoScale, 2778, "DGN Input Auto Scale")                      \
  X(kDgnLoadStroke2dObject, 2779, "DGN Load Stroke 2D Object")             \
  X(kDgnLoadStrokeFonts, 2780, "DGN Load Stroke FONTS")                    \
  X(kOcrRegionRasterFormat, 2781, "OCR Region Raster Format")              \
  X(kDxfInputClipping, 2782, "DXF Input Clipping")                         \
  X(kLaunchExternalViewers, 2783, "Launch External Viewers")               \
  X(kDisableReadOnlyMods, 2784, "Disable ReadOnly Mods")                   \
  X(kMiInputAutoScale, 2785, "MI Input Auto Scale")                        \
  X(kMiInputScaleFactor, 2786, "MI Input Scale Factor")                    \
  X(kMiInputUnits, 2787, "MI Input Units")                                 \
  X(kAutotrolInputAutoScale, 2788, "AutoTrol Input Auto Scale")            \
  X(kAutotrolInputScaleFactor, 2789, "AutoTrol Input Scale Factor")        \
  X(kAutotrolInputUnits, 2790, "AutoTrol Input Units")                     \
  X(kCgmInputAutoScale, 2791, "CGM Input Auto Scale")                      \
  X(kCgmInputScaleFactor, 2792, "CGM Input Scale Factor")                  \
  X(kCgmInputUnits, 2793, "CGM Input Units")                               \
  X(kIgsInputAutoScale, 2794, "IGS Input Auto Scale")                      \
  X(kIgsInputScaleFactor, 2795, "IGS Input Scale Factor")                  \
  X(kIgsInputUnits, 2796, "IGS Input Units")                               \
  X(kRetain32Hotspots, 2797, "Retain 3.2 hotspots")                        \
  X(kRetainLastActiveSymbol, 2798, "Retain Last Active Symbol")            \
  X(kQmf20Compatibility, 2799, "QMF 2.0 Compatibility")                    \
  X(kTiffRowsPerStrip, 2800, "TIFF RowsPerStrip")                          \
  X(kTiffDefaultRowsPerStrip, 2801, "TIFF DefaultRowsPerStrip")            \
  X(kCreateAutomaticNames, 2802, "Create Automatic Names")                 \
  X(kOutputRasterExtensions, 2803, "Output Raster Extensions")             \
  X(kOutputRasterExtensions1, 2804, "Output Raster Extensions1")           \
  X(kSystemDir, 2805, "System Dir")                                        \
  X(kMergeToRasterDpi, 2810, "Merge to raster DPI")                        \
  X(kMergeDpi, 2811, "Merge DPI")                                          \
  X(kX, 2820, "X")                                                         \
  X(kY, 2821, "Y")                                                         \
  X(kWidth, 2822, "Width")                                                 \
  X(kHeight, 2823, "Height")                                               \
  X(kSave, 2824, "Save")                                                   \
  X(kLogo, 2825, "Logo")                                                   \
  X(kRibbon, 2826, "Ribbon")                                               \
  X(kStatus, 2827, "Status")                                               \
  X(kToolBar, 2828, "ToolBar")                                             \
  X(kMaximized, 2829, "Maximized")                                         \
  X(kColorPalette, 2830, "Color Palette")                                  \
  X(kDetailWindow, 2831, "Detail Window")                                  \
  X(kLineWidthWindow, 2832, "Line Width Window")                           \
  X(kReferenceWindow, 2833, "Reference Window")                            \
  X(kFloatingReferenceWindow, 2834, "Floating Reference Window")           \
  X(kContentsWindow, 2835, "Contents Window")                              \
  X(kDetailWindowRect, 2836, "Detail Window Rect")                         \
  X(kLineWidthWindowRect, 2837, "Line Width Window Rect")                  \
  X(kLayersWindowRect, 2838, "Layers Window Rect")                         \
  X(kMeasurementWindowRect, 2839, "Measurement Window Rect")               \
  X(kLayerCompareWindowRect, 2840, "Layer Compare Window Rect")            \
  X(kSingleLineEditRect, 2841, "Single Line Edit Rect")                    \
  X(kReferenceWindowRect, 2842, "Reference Window Rect")                   \
  X(kToolWindowType, 2843, "tool window type")                             \
  X(kRibbonWindowType, 2844, "ribbon window type")                         \
  X(kToolWindowLocation, 2845, "tool window location")                     \
  X(kRibbonWindowLocation, 2846, "ribbon window location")                 \
  X(kSymbolWindowRect, 2847, "Symbol Window Rect")                         \
  X(kSymbolWindow, 2848, "Symbol Window")                                  \
  X(kMeasurementWindow, 2849, "Measurement Window")                        \
  X(kContentsWindowRect, 2850, "Contents Window Rect")                     \
  X(kButtonBox3, 2851, "Button Box 3")                                     \
  X(kButtonBox3Location, 2852, "Button Box 3 Location")                    \
  X(kButtonBox3Type, 2853, "Button Box 3 Type")                            \
  X(kButtonSize, 2860, "Button Size")                                      \
  X(kButtonGraying, 2861, "Button Graying")                                \
  X(kIdleSketchLagTime, 2862, "Idle Sketch Lag Time")                      \
  X(kObjectMerColour, 2863, "Object MER Colour")                           \
  X(kWorkGroupMerColour, 2864, "WorkGroup MER Colour")                     \
  X(kSketchToolColour, 2865, "SketchTool Colour")                          \
  X(kUseDialogForTextEntry, 2866, "Use Dialog for Text Entry")             \
  X(kColor0, 2870, "Color 0")                                              \
  X(kColor1, 2871, "Color 1")                                              \
  X(kColor2, 2872, "Color 2")                                              \
  X(kColor3, 2873, "Color 3")                                              \
  X(kColor4, 2874, "Color 4")                                              \
  X(kColor5, 2875, "Color 5")                                              \
  X(kColor6, 2876, "Color 6")                                              \
  X(kColor7, 2877, "Color 7")                                              \
  X(kColor8, 2878, "Color 8")                                              \
  X(kColor9, 2879, "Color 9")                                              \
  X(kColorTen, 2880, "Color Ten")                                          \
  X(kColorEleven, 2881, "Color Eleven")                                    \
  X(kColorTwelve, 2882, "Color Twelve")                                    \
  X(kColorThirteen, 2883, "Color Thirteen")                                \
  X(kColorFourteen, 2884, "Color Fourteen")                                \
  X(kColorFifteen, 2885, "Color Fifteen")                                  \
  X(kMaxInList, 2890, "max in list")                                       \
  X(kInvert, 2900, "Invert")                                               \
  X(kNegative, 2901, "Negative")                                           \
  X(kSample, 2902, "Sample")                                               \
  X(kMirror, 2903, "Mirror")                                               \
  X(kHorzBar, 2904, "HorzBar")                                             \
  X(kVertBar, 2905, "VertBar")                                             \
  X(kRefWind, 2906, "RefWind")                                             \
  X(kShowEraseOutlines, 2907, "Show Erase Outlines")                       \
  X(kShowPasteOutlines, 2908, "Show Paste Outlines")                       \
  X(kShowAnnotations, 2909, "Show Annotations")                            \
  X(kDisplayHairlines, 2910, "Display using hairlines")                    \
  X(kDisplayWireframes, 2911, "Display using wireframes")                  \
  X(kDisplayMonochrome, 2912, "Display using monochrome")                  \
  X(kRotation, 2913, "Rotation")                                           \
  X(kScaleMode, 2914, "Scale Mode")                                        \
  X(kCenterMode, 2915, "Center Mode")                                      \
  X(kScale, 2916, "Scale")                                                 \
  X(kZoomStep, 2917, "Zoom Step")                                          \
  X(kScrollStep, 2918, "Scroll Step")                                      \
  X(kRastColor, 2919, "RastColor")                                         \
  X(kRastColor2, 2920, "RastColor2")                                       \
  X(kShowHotspots, 2921, "Show Hotspots")                                  \
  X(kSingleClickActivation, 2922, "Single Click Activation")               \
  X(kHighlightHotspotRange, 2923, "Highlight Hotspot Range")               \
  X(kIgnoreScaleMode, 2924, "Ignore Scale Mode")                           \
  X(kScaleToGray, 2925, "Scale To Gray")                                   \
  X(kDisplayRowAndColumn, 2926, "Display Row and Column")                  \
  X(kDetailScale, 2927, "Detail Scale")                                    \
  X(kAnnotationDisplayMode, 2928, "Annotation Display Mode")               \
  X(kGridSize, 2929, "Grid Size")                                          \
  X(kSnapToGrid, 2930, "Snap to Grid")                                     \
  X(kSnapOrthogonal, 2931, "Snap Orthogonal")                              \
  X(kGridDisplay, 2932, "Grid Display")                                    \
  X(kGridColour, 2933, "Grid Colour")                                      \
  X(kGridSnap, 2934, "Grid Snap")                                          \
  X(kOrthoSnap, 2935, "Ortho Snap")                                        \
  X(kGridXY, 2936, "GridXY")                                               \
  X(kSecScan, 2940, "Scan")                                                \
  X(kExecutionDir, 2941, "Execution Dir")                                  \
  X(kExecutionFile, 2942, "Execution File")                                \
  X(kSecUtilities, 2945, "Utilities")                                      \
  X(kCropSize, 2946, "Crop Size ")                                         \
  X(kDespeckleSize, 2947, "Despeckle size")                                \
  X(kSecHpgl, 2950, "HPGL")                                                \
  X(kResolution, 2951, "Resolution")                                       \
  X(kPortX1, 2952, "PortX1")                                               \
  X(kPortY1, 2953, "PortY1")                                               \
  X(kPortX2, 2954, "PortX2")                                               \
  X(kPortY2, 2955, "PortY2")                                               \
  X(kHpglInputScale, 2956, "HPGL Input Scale")                             \
  X(kSecRelative, 2960, "Relative")                                        \
  X(kUnitsString, 2961, "Units String")                                    \
  X(kSecLocale, 2965, "Locale")                                            \
  X(kLocaleUnits, 2966, "Units")                                           \
  X(kCustom1, 2967, "Custom1")                                             \
  X(kCustom2, 2968, "Custom2")                                             \
  X(kCustom3, 2969, "Custom3")                                             \
  X(kSecAsciiText, 3100, "ASCII Text")                                     \
  X(kXOffset, 3101, "XOffset")                                             \
  X(kYOffset, 3102, "YOffset")                                             \
  X(kSecFormattedText, 3103, "FormattedText")                              \
  X(kSecFontTranslation, 3104, "Font Translation")                         \
  X(kAsciiTemplate, 3105, "Ascii Template")                                \
  X(kHotspotTriggerString, 3106, "Hotspot Trigger String")                 \
  X(kPagePresentation, 3107, "PagePresentation")                           \
  X(kMsgIfNoMapping, 3108, "MsgIfNoMapping")                               \
  X(kExternalLoader, 3109, "External Loader")                              \
  X(kBorders, 3110, "Borders")                                             \
  X(kSecDgnFonts, 3111, "DGN Fonts")                                       \
  X(kSecTextSearch, 3112, "Text Search")                                   \
  X(kSearchString, 3113, "Search String")                                  \
  X(kMatchCase, 3114, "Match Case")                                        \
  X(kWholeWords, 3115, "Whole Words")                                      \
  X(kSearchDirection, 3116, "Search Direction")                            \
  X(kTextSearchRect, 3117, "Text Search Rect")                             \
  X(kDgnFontKey, 3118, "DGNFont")                                          \
  X(kSecTool, 3130, "Tool")                                                \
  X(kSecDashedLines, 3131, "Dashed Lines")                                 \
  X(kToolLineThickness, 3132, "Line Thickness")                            \
  X(kToolLineColour, 3133, "Line Colour")                                  \
  X(kToolLineLinestyle, 3134, "Line Linestyle")                            \
  X(kToolLineOperation, 3135, "Line Operation")                            \
  X(kToolLineCapstyle, 3136, "Line Capstyle")                              \
  X(kToolArcThickness, 3137, "Arc Thickness")                              \
  X(kToolArcColour, 3138, "Arc Colour")                                    \
  X(kToolArcLinestyle, 3139, "Arc Linestyle")                              \
  X(kToolArcOperation, 3140, "Arc Operation")                              \
  X(kToolArcCapstyle, 3141, "Arc Capstyle")                                \
  X(kToolArrowThickness, 3142, "Arrow Thickness")                          \
  X(kToolArrowheadLength, 3143, "Arrowhead Length")                        \
  X(kToolArrowColour, 3144, "Arrow Colour")                                \
  X(kToolArrowLinestyle, 3145, "Arrow Linestyle")                          \
  X(kToolArrowOperation, 3146, "Arrow Operation")                          \
  X(kToolArrowCapstyle, 3147, "Arrow Capstyle")                            \
  X(kToolArrowheadsProportional, 3148, "Arrowheads Proportional")          \
  X(kToolArrowheadsSolid, 3149, "Arrowheads Solid")                        \
  X(kToolArrowDualHeaded, 3150, "Arrow Dual Headed")                       \
  X(kToolPolylineThickness, 3151, "Polyline Thickness")                    \
  X(kToolPolylineColour, 3152, "Polyline Colour")                          \
  X(kToolPolylineLinestyle, 3153, "Polyline Linestyle")                    \
  X(kToolPolylineOperation, 3154, "Polyline Operation")                    \
  X(kToolPolylineCapstyle, 3155, "Polyline Capstyle")                      \
  X(kToolPolylineJoinstyle, 3156, "Polyline Joinstyle")                    \
  X(kToolSketchThickness, 3157, "Sketch Thickness")                        \
  X(kToolSketchColour, 3158, "Sketch Colour")                              \
  X(kToolSketchLinestyle, 3159, "Sketch Linestyle")                        \
  X(kToolSketchOperation, 3160, "Sketch Operation")                        \
  X(kToolSketchCapstyle, 3161, "Sketch Capstyle")                          \
  X(kToolSketchJoinstyle, 3162, "Sketch Joinstyle")                        \
  X(kToolRuboutThickness, 3163, "Rubout Thickness")                        \
  X(kToolRuboutLinestyle, 3164, "Rubout Linestyle")                        \
  X(kToolRuboutCapstyle, 3165, "Rubout Capstyle")                          \
  X(kToolRuboutJoinstyle, 3166, "Rubout Joinstyle")                        \
  X(kToolHighlighterThickness, 3167, "Highlighter Thickness")              \
  X(kToolHighlighterColour, 3168, "Highlighter Colour")                    \
  X(kToolHighlighterLinestyle, 3169, "Highlighter Linestyle")              \
  X(kToolHighlighterCapstyle, 3170, "Highlighter Capstyle")                \
  X(kToolHighlighterJoinstyle, 3171, "Highlighter Joinstyle")              \
  X(kToolCircleThickness, 3172, "Circle Thickness")                        \
  X(kToolCircleLineColour, 3173, "Circle Line Colour")                     \
  X(kToolCircleFillColour, 3174, "Circle Fill Colour")                     \
  X(kToolCircleLinestyle, 3175, "Circle Linestyle")                        \
  X(kToolCircleFillStyle, 3176, "Circle Fill Style")                       \
  X(kToolEllipseThickness, 3177, "Ellipse Thickness")                      \
  X(kToolEllipseLineColour, 3178, "Ellipse Line Colour")                   \
  X(kToolEllipseFillColour, 3179, "Ellipse Fill Colour")                   \
  X(kToolEllipseLinestyle, 3180, "Ellipse Linestyle")                      \
  X(kToolEllipseFillStyle, 3181, "Ellipse Fill Style")                     \
  X(kToolBoxThickness, 3182, "Box Thickness")                              \
  X(kToolBoxLineColour, 3183, "Box Line Colour")                           \
  X(kToolBoxFillColour, 3184, "Box Fill Colour")                           \
  X(kToolBoxLinestyle, 3185, "Box Linestyle")                              \
  X(kToolBoxFillStyle, 3186, "Box Fill Style")                             \
  X(kToolPolygonThickness, 3187, "Polygon Thickness")                      \
  X(kToolPolygonLineColour, 3188, "Polygon Line Colour")                   \
  X(kToolPolygonFillColour, 3189, "Polygon Fill Colour")                   \
  X(kToolPolygonLinestyle, 3190, "Polygon Linestyle")                      \
  X(kToolPolygonFillStyle, 3191, "Polygon Fill Style")                     \
  X(kToolEraseAreaTool, 3192, "Erase Area Tool")                           \
  X(kToolEraseAreaThickness, 3193, "Erase Area Thickness")                 \
  X(kToolEraseAreaLinestyle, 3194, "Erase Area Linestyle")                 \
  X(kToolHighlightAreaTool, 3195, "Highlight Area Tool")                   \
  X(kToolHighlightAreaThickness, 3196, "Highlight Area Thickness")         \
  X(kToolHighlightAreaLineColour, 3197, "Highlight Area Line Colour")      \
  X(kToolHighlightAreaFillColour, 3198, "Highlight Area Fill Colour")      \
  X(kToolHighlightAreaLinestyle, 3199, "Highlight Area Linestyle")         \
  X(kToolCutCopyTool, 3200, "Cut/Copy Tool")                               \
  X(kToolPasteColour, 3201, "Paste Colour")                                \
  X(kToolPasteOperation, 3202, "Paste Operation")                          \
  X(kToolTextColour, 3203, "Text Colour")                                  \
  X(kToolTextTypeface, 3204, "Text Typeface")                              \
  X(kToolTextFont, 3205, "Text Font")                                      \
  X(kToolTextHeight, 3206, "Text Height")                                  \
  X(kToolTextWidth, 3207, "Text Width")                                    \
  X(kToolTextRotation, 3208, "Text Rotation")                              \
  X(kToolTextJustification, 3209, "Text Justification")                    \
  X(kToolAnnotationTextColour, 3210, "Annotation Text Colour")             \
  X(kToolAnnotationTextTypeface, 3211, "Annotation Text Typeface")         \
  X(kToolAnnotationTextFont, 3212, "Annotation Text Font")                 \
  X(kToolAnnotationTextHeight, 3213, "Annotation Text Height")             \
  X(kToolAnnotationTextWidth, 3214, "Annotation Text Width")               \
  X(kToolAnnotationTextRotation, 3215, "Annotation Text Rotation")         \
  X(kToolAnnotationTextJustification, 3216, "Annotation Text Justification")\
  X(kToolAnnotationIconized, 3217, "Annotation Iconized")                  \
  X(kToolHotspotTool, 3218, "Hotspot Tool")                                \
  X(kToolHotspotAreaThickness, 3219, "Hotspot Area Thickness")             \
  X(kToolHotspotAreaLineColour, 3220, "Hotspot Area Line Colour")          \
  X(kToolHotspotAreaFillColour, 3221, "Hotspot Area Fill Colour")          \
  X(kToolHotspotAreaLinestyle, 3222, "Hotspot Area Linestyle")             \
  X(kToolHotspotAreaFillStyle, 3223, "Hotspot Area Fill Style")            \
  X(kToolHotspotIconIndex, 3224, "Hotspot Icon Index")                     \
  X(kToolHotspotDataPrompt, 3225, "Hotspot Data Prompt")                   \
  X(kToolHotspotSingleLineEdit, 3226, "Hotspot Single Line Edit")          \
  X(kToolIconIndex, 3227, "Icon Index")                                    \
  X(kToolDimensionThickness, 3228, "Dimension Thickness")                  \
  X(kToolDimensionArrowheadLength, 3229, "Dimension Arrowhead Length")     \
  X(kToolDimensionColour, 3230, "Dimension Colour")                        \
  X(kToolDimensionLinestyle, 3231, "Dimension Linestyle")                  \
  X(kToolDimensionOperation, 3232, "Dimension Operation")                  \
  X(kToolDimensionCapstyle, 3233, "Dimension Capstyle")                    \
  X(kToolDimensionArrowheadsProportional, 3234, "Dimension Arrowheads Proportional")\
  X(kToolDimensionArrowheadsSolid, 3235, "Dimension Arrowheads Solid")     \
  X(kToolDimensionArrowDualHeaded, 3236, "Dimension Arrow Dual Headed")    \
  X(kToolDimensionTextJustification, 3237, "Dimension Text Justification") \
  X(kToolDimensionTextTypeface, 3238, "Dimension Text Typeface")           \
  X(kToolDimensionTextFont, 3239, "Dimension Text Font")                   \
  X(kToolDimensionTextHeight, 3240, "Dimension Text Height")               \
  X(kToolDimensionTextWidth, 3241, "Dimension Text Width")                 \
  X(kToolDimensionTextRotation, 3242, "Dimension Text Rotation")           \
  X(kToolDimensionStyle, 3243, "Dimension Style")                          \
  X(kToolSymbolFilename, 3244, "Symbol Filename")                          \
  X(kDashSolid, 3260, "Durchgezogen")                                      \
  X(kDashLong, 3261, "Lang gestrichelt")                                   \
  X(kDashShort, 3262, "Kurz gestrichelt")                                  \
  X(kSrcFileHeader, 3300, "File header")                                   \
  X(kSrcCfgVersion, 3301, "cfg version")                                   \
  X(kSrcExtResource, 3302, "ext resource")                                 \
  X(kSrcCommand, 3303, "command")                                          \
  X(kSrcStatusString, 3304, "status string")                               \
  X(kSrcToolTip, 3305, "tool tip")                                         \
  X(kSrcAccKey, 3306, "acc key")                                           \
  X(kSrcPermissions, 3307, "permissions")                                  \
  X(kSrcSystem, 3308, "system")                                            \
  X(kSrcSwitch10, 3310, "system dir in system prefs")                      \
  X(kSrcSwitch11, 3311, "preview size in system prefs")                    \
  X(kSrcSwitch12, 3312, "view buttons in system prefs")                    \
  X(kSrcSwitch13, 3313, "optimize buttons in system prefs")                \
  X(kSrcSwitch14, 3314, "save as viewed button in system prefs")           \
  X(kSrcSwitch15, 3315, "viewing of raster layers")                        \
  X(kSrcSwitch16, 3316, "viewing of redline layers")                       \
  X(kSrcSwitch17, 3317, "viewing of edit layers")                          \
  X(kSrcSwitch18, 3318, "viewing of full edit layers")                     \
  X(kSrcSwitch19, 3319, "viewing of annotation layers")                    \
  X(kSrcSwitch20, 3320, "viewing of hotspot layers")                       \
  X(kSrcSwitch21, 3321, "viewing of text layers")                          \
  X(kSrcSwitch22, 3322, "multipage id in window title")                    \
  X(kSrcSwitch23, 3323, "page id in window title")                         \
  X(kSrcSwitch24, 3324, "page number in window title")                     \
  X(kSrcSwitch25, 3325, "measurements in pixels")                          \
  X(kSrcSwitch26, 3326, "replace current doc when merging")                \
  X(kSrcSwitch27, 3327, "save button in worklist")                         \
  X(kSrcSwitch28, 3328, "open button in worklist")                         \
  X(kSrcSwitch29, 3329, "view button in worklist")                         \
  X(kSrcSwitch30, 3330, "perms field in layer info")                       \
  X(kSrcSwitch31, 3331, "options field in save layer")                     \
  X(kSrcSwitch32, 3332, "remove unused dialog items")                      \
  X(kSrcSwitch33, 3333, "sets input extensions in file prefs")             \
  X(kSrcSwitch34, 3334, "document input extensions in file prefs")         \
  X(kSrcSwitch35, 3335, "edit input extensions in file prefs")             \
  X(kSrcSwitch36, 3336, "raster input extensions in file prefs")           \
  X(kSrcSwitch37, 3337, "text input extensions in file prefs")             \
  X(kSrcSwitch38, 3338, "symbol input extensions in file prefs")           \
  X(kSrcSwitch39, 3339, "input button in file prefs")                      \
  X(kSrcSwitch40, 3340, "vector pens button in file prefs")                \
  X(kSrcSwitch41, 3341, "image dir field in file prefs")                   \
  X(kSrcSwitch42, 3342, "symbol dir field in file prefs")                  \
  X(kSrcSwitch43, 3343, "open group in file prefs")                        \
  X(kSrcSwitch44, 3344, "open sets radio in file prefs")                   \
  X(kSrcSwitch45, 3345, "open docs radio in file prefs")                   \
  X(kSrcSwitch46, 3346, "open raster radio in file prefs")                 \
  X(kSrcSwitch47, 3347, "open text radio in file prefs")                   \
  X(kSrcSwitch48, 3348, "use group in file prefs")                         \
  X(kSrcSwitch49, 3349, "save and reset buttons in file prefs")            \
  X(kSrcSwitch50, 3350, "output group in file prefs")                      \
  X(kSrcSwitch51, 3351, "sets output extension in file prefs")             \
  X(kSrcSwitch52, 3352, "document output extension in file prefs")         \
  X(kSrcSwitch53, 3353, "raster output extension in file prefs")           \
  X(kSrcSwitch54, 3354, "text output extension in file prefs")             \
  X(kSrcSwitch55, 3355, "edit output extension in file prefs")             \
  X(kSrcSwitch56, 3356, "symbol output extension in file prefs")           \
  X(kSrcButtonBox, 3360, "button box")                                     \
  X(kSrcTitle, 3361, "title")                                              \
  X(kSrcBkgroundColor, 3362, "bkground color")                             \
  X(kSrcBkgroundPict, 3363, "bkground pict")                               \
  X(kSrcSmallBoxSize, 3364, "small box size")                              \
  X(kSrcMedBoxSize, 3365, "med box size")                                  \
  X(kSrcLargeBoxSize, 3366, "large box size")                              \
  X(kSrcSmallButtonSize, 3367, "small button size")                        \
  X(kSrcMedButtonSize, 3368, "med button size")                            \
  X(kSrcLargeButtonSize, 3369, "large button size")                        \
  X(kSrcSmallGap, 3370, "small gap")                                       \
  X(kSrcMedGap, 3371, "med gap")                                           \
  X(kSrcLargeGap, 3372, "large gap")                                       \
  X(kSrcSmallGroupGap, 3373, "small group gap")                            \
  X(kSrcMedGroupGap, 3374, "med group gap")                                \
  X(kSrcLargeGroupGap, 3375, "large group gap")                            \
  X(kSrcSmallMargin, 3376, "small margin")                                 \
  X(kSrcMedMargin, 3377, "med margin")                                     \
  X(kSrcLargeMargin, 3378, "large margin")                                 \
  X(kSrcConfigurable, 3379, "box type is configurable by user")            \
  X(kSrcLocation, 3380, "location")                                        \
  X(kSrcItemList, 3381, "item list")                                       \
  X(kSrcBox, 3382, "box")                                                  \
  X(kSrcButton, 3383, "button")                                            \
  X(kSrcSmallColorPict, 3384, "small color pict")                          \
  X(kSrcSmallBwPict, 3385, "small bw pict")                                \
  X(kSrcMedColorPict, 3386, "med color pict")                              \
  X(kSrcMedBwPict, 3387, "med bw pict")                                    \
  X(kSrcLargeColorPict, 3388, "large color pict")                          \
  X(kSrcLargeBwPict, 3389, "large bw pict")                                \
  X(kSrcSmallLoc, 3390, "small loc")                                       \
  X(kSrcMedLoc, 3391, "med loc")                                           \
  X(kSrcLargeLoc, 3392, "large loc")                                       \
  X(kSrcBasePicture, 3393, "Basisbild")                                    \
  X(kSrcMoreCommands, 3394, "weitere Kommandos")                           \
  X(kSrcMenuBar, 3400, "menu bar")                                         \
  X(kSrcMenuList, 3401, "menu list")                                       \
  X(kSrcMenu, 3402, "menu")                                                \
  X(kSrcLabel, 3403, "label")                                              \
  X(kSrcCommandId, 3404, "command id")                                     \
  X(kSrcMenuItem, 3405, "menu item")                                       \
  X(kSrcAppleKey, 3406, "apple key")                                       \
  X(kBoxTitle1, 3410, "Ansichtsleiste")                                    \
  X(kBoxTitle2, 3411, "Werkzeugleiste")                                    \
  X(kBoxTitle3, 3412, "Schaltflächen")                                     \
  X(kBoxTitle4, 3413, "Zuschneiden")                                       \
  X(kBoxTitle5, 3414, "Werkzeugleisten")                                   \
  X(kBoxTitle6, 3415, "Zoom")                                              \
  X(kBoxTitle7, 3416, "Drehen")                                            \
  X(kBoxTitle8, 3417, "Farben")                                            \
  X(kBoxTitle9, 3418, "Spezial")                                           \
  X(kSecPrint, 3500, "Print")                                              \
  X(kSecFax, 3501, "Fax")                                                  \
  X(kSecPlotDevices, 3502, "PlotDevices")                                  \
  X(kPrinter, 3503, "Printer")                                             \
  X(kScaleType, 3504, "Scale Type")                                        \
  X(kMode, 3505, "Mode")                                                   \
  X(kCenter, 3506, "Center")                                               \
  X(kBanner, 3507, "Banner")                                               \
  X(kDither, 3508, "Dither")                                               \
  X(kMerge, 3509, "Merge")                                                 \
  X(kBilevel, 3510, "Bilevel")                                             \
  X(kDitherValue, 3511, "Dither Value")                                    \
  X(kOldPrintVer, 3512, "Old Print Ver")                                   \
  X(kServerDir, 3513, "Server Dir")                                        \
  X(kBannerFont, 3514, "Banner font")                                      \
  X(kBannerFontHeight, 3515, "Banner font height")                         \
  X(kScaleCorrection, 3516, "Scale Correction")                            \
  X(kAspectCorrection, 3517, "Aspect Correction")                          \
  X(kBannerInfo, 3518, "Banner Info %d")                                   \
  X(kPhone, 3519, "Phone")                                                 \
  X(kExec, 3520, "Exec")                                                   \
  X(kFaxResMode, 3521, "Faxresmode")                                       \
  X(kScaleList, 3522, "Scalelist")                                         \
  X(kTimestamp, 3523, "Timestamp")                                         \
  X(kFormat, 3524, "Format")                                               \
  X(kFormatIds, 3525, "Format IDs")                                        \
  X(kWinSecWindows, 3526, "Windows")                                       \
  X(kWinDevice, 3527, "device")                                            \
  X(kWinNullPort, 3528, "NullPort")                                        \
  X(kWinSecDevices, 3529, "Devices")

// Turns one entry of the list into one constant: X(kSecFile, 2700, "File") becomes constexpr
// uint32_t kSecFile = 2700; and the text is dropped. The semicolon is part of the macro because
// the entries of the list follow one another with no separator. constexpr at namespace scope gives
// each constant internal linkage, so several source files can include this header without clashing
// definitions at link time. Another user of the list can define a different macro with the same
// three parameters and keep the texts, so that number and text come from a single entry.
#define CFG_KEY_CONST(name, id, text) constexpr uint32_t name = id;
// Expands the whole list inside cfg::keys, so an entry is reached as cfg::keys::kSecFile, or as
// k::kSecFile through an alias. A name used twice stops the build, but a number used twice does
// not: both names would silently share one id. The entries stand in rising order, from 2700 to
// 3529 with gaps between groups, which makes a clash easy to spot; keep that order when adding
// one. Each entry except the last needs a backslash at the very end of its line, or the list ends
// there. CFG_KEY_LIST itself stays defined after this header; only the helper macro is removed.
CFG_KEY_LIST(CFG_KEY_CONST)
#undef CFG_KEY_CONST

}  // namespace cfg::keys

#endif
