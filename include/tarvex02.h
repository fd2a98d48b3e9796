/* Preferences and user-interface configuration (tarvex02): the preference
 * groups of the initialisation file, the most-recently-used list, the
 * workspace and the user-interface configuration. Exports CFG_ and TSLINI_. */
#ifndef TARVEX02_H
#define TARVEX02_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvex_elements.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Preference store (CFG_) ==== */
/* Preference groups (PrefGroup): 0 System, 1 File, 2 View/Edit, 3 none,
 * 4 Print, 5 Initial Window, 6 Relative, 7 HPGL, 8 Session, 9 Fax,
 * 10 Dashed Lines, 11 Scan, 12 ASCII Text, 13 Tool, 14 FormattedText,
 * 15 User Interface, 16 Utilities, 17 Color Palette, 19 DGN Fonts,
 * 21 Text Search, 22 Locale. The library owns one live record per group for
 * the life of the process; CFG_GetDefaults hands out its address. */
#define CFG_GROUP_SYSTEM 0
#define CFG_GROUP_FILE 1
#define CFG_GROUP_VIEWEDIT 2
#define CFG_GROUP_PRINT 4
#define CFG_GROUP_WINDOW 5
#define CFG_GROUP_RELATIVE 6
#define CFG_GROUP_HPGL 7
#define CFG_GROUP_SESSION 8
#define CFG_GROUP_FAX 9
#define CFG_GROUP_DASH 10
#define CFG_GROUP_SCAN 11
#define CFG_GROUP_ASCIITEXT 12
#define CFG_GROUP_TOOL 13
#define CFG_GROUP_FONTXLAT 14
#define CFG_GROUP_UI 15
#define CFG_GROUP_UTILITY 16
#define CFG_GROUP_PALETTE 17
#define CFG_GROUP_DGNFONTS 19
#define CFG_GROUP_TEXTSEARCH 21
#define CFG_GROUP_UNITS 22

/* Dirty bits of the groups and of the most-recently-used list. */
#define CFG_DIRTY_SYSTEM 0x1u
#define CFG_DIRTY_FILE 0x2u
#define CFG_DIRTY_VIEWEDIT 0x4u
#define CFG_DIRTY_GROUP3 0x8u
#define CFG_DIRTY_PRINT 0x10u
#define CFG_DIRTY_RELATIVE 0x20u
#define CFG_DIRTY_WINDOW 0x40u
#define CFG_DIRTY_HPGL 0x80u
#define CFG_DIRTY_FAX 0x200u
#define CFG_DIRTY_DASH 0x400u
#define CFG_DIRTY_ASCIITEXT 0x800u
#define CFG_DIRTY_TOOL 0x1000u
#define CFG_DIRTY_FONTXLAT 0x2000u
#define CFG_DIRTY_UI 0x4000u
#define CFG_DIRTY_UTILITY 0x8000u
#define CFG_DIRTY_PALETTE 0x10000u
#define CFG_DIRTY_MRU 0x20000u
#define CFG_DIRTY_TEXTSEARCH 0x100000u
#define CFG_DIRTY_SESSION 0x200000u
#define CFG_DIRTY_UNITS 0x400000u

/* The group's live record, or null (group 3; an unknown group logs 2406).
 * The first call of a group reads the file whatever reload says. */
TARVEX_API void* CFG_GetDefaults(int32_t group, int32_t reload);
/* Copies record (when not null) into the live record; write 0 marks the
 * group dirty, otherwise the group is written at once. 0; -1 for an unknown
 * group (message 2407) or when the file could not be written (the group then
 * stays dirty). */
TARVEX_API int32_t CFG_SetDefaults(int32_t group, const void* record, int32_t write);
TARVEX_API int32_t CFG_OpenLib(void);
/* Writes the dirty groups (8, 21, 17, 4, 5, 6, 15, 16 in this order) and the
 * most-recently-used list, frees the tables the groups own. 0, or -1 when a
 * write failed (the failed groups stay dirty). */
TARVEX_API int32_t CFG_CloseLib(void);
TARVEX_API uint32_t CFG_GetDirty(void);
TARVEX_API void CFG_SetDirty(uint32_t bits);
TARVEX_API void CFG_ClearDirty(uint32_t bits);
/* Resolves the initialisation file; *out receives the library's FileSpec,
 * *exists 1 or 0. -1 without writing for a null out. */
TARVEX_API int32_t CFG_GetFileName(FileSpec** out, int32_t* exists);
/* The library's FileSpec of the initialisation file, filled anew from
 * QEL_GetINIFilename; *exists (optional) 1 when the file exists. */
TARVEX_API FileSpec* CFG_ResolveIniFile(int32_t* exists);
/* Splits "device,driver, port" in place in dest (length bytes at most are
 * copied); answers the port, or the end of dest with fewer than two commas. */
TARVEX_API char* CFG_ParseDeviceEntry(const char* entry, int32_t length, char* dest);
/* Preference raster format index <-> header library format and data type. */
TARVEX_API int32_t CFG_CfgToHelHeader(int32_t index, int32_t* format, int32_t* dataType,
                                      int32_t* flag);
TARVEX_API int32_t CFG_HelToCfgHeader(int32_t format, int32_t dataType, int32_t* index);
/* Tests: every group back to its state at load (records zero, flags 0,
 * dirty word 0, remembered screen resolution forgotten, tables freed). */
TARVEX_API void cfg_ResetState(void);
/* ==== end Preference store (CFG_) ==== */

/* ==== Typed preference access (CFG_) ==== */
/* Section and key arguments are message ids whose texts name the section
 * and key in the file; the ...ByKey and ...Section variants take the key or
 * the section as text. file is the initialisation file to use (null: the
 * library's own, CFG_ResolveIniFile). A section or key id without a text
 * logs 2393 or 2392 and the reader answers its default (-1 for the string
 * readers); the writer writes nothing and answers -1. Writers answer 0 when
 * written, a negative status when the file could not be written. */

/* A pen: colour (first number of the file in bits 16-23), unit, width. */
typedef struct PrefPen {
  uint32_t colour;
  uint32_t unit;
  double width;
} PrefPen;

/* A named paper size for cropping. */
typedef struct CropSize {
  char name[25];
  uint32_t unit;
  double x;
  double y;
} CropSize;

/* A generic G4 format definition: the second, first, third, fourth and fifth
 * number of its key (the fifth 0 when absent). */
typedef struct GenericG4Entry {
  int32_t values[5];
} GenericG4Entry;

#define CFG_TEXT_SIZE 200       /* section and key texts */
#define CFG_VALUE_SIZE 300      /* values read, terminator included */
#define CFG_SHORT_VALUE_SIZE 80 /* values of the section-text and WIN.INI readers */

/* Kinds of value in the key tables of the preference groups. */
typedef enum CfgKeyKind {
  CFG_KEY_INT = 0,      /* int32_t */
  CFG_KEY_LONG,         /* int32_t read and written as a long */
  CFG_KEY_INT16,        /* int16_t */
  CFG_KEY_UNIT_CODE,    /* uint16_t unit code */
  CFG_KEY_FLOAT,        /* double */
  CFG_KEY_REAL,         /* float */
  CFG_KEY_COLOUR,       /* RGB "r,g,b" */
  CFG_KEY_RECT,         /* MplRect */
  CFG_KEY_POINT,        /* MplPoint */
  CFG_KEY_MEASURE,      /* Measurement */
  CFG_KEY_CUSTOM_UNIT,  /* CustomUnit */
  CFG_KEY_PEN,          /* PrefPen under a numbered key */
  CFG_KEY_CROP_SIZE,    /* CropSize under an indexed key */
  CFG_KEY_TEXT,         /* char array */
  CFG_KEY_BITS,         /* a sub-field of a 32-bit word, as a plain number */
  CFG_KEY_FLAG          /* one bit of a 32-bit word, set by any nonzero number */
} CfgKeyKind;

/* One row of a group's key table as the file sees it. */
typedef struct CfgKeyRow {
  char section[CFG_TEXT_SIZE];
  char key[CFG_TEXT_SIZE];  /* numbered and indexed keys with their number */
  int32_t kind;             /* CfgKeyKind */
  int32_t written;          /* 0: only read */
  int32_t conditional;      /* read or written only in some states, or read by a rule of its own */
} CfgKeyRow;
/* Tests: the rows of the key table of group, in the order the keys are
 * written; up to capacity of them into rows (which may be null when capacity
 * is 0). Answers the number of rows, 0 for a group without a table. */
TARVEX_API int32_t cfg_GetKeyRows(int32_t group, CfgKeyRow* rows, int32_t capacity);

TARVEX_API int32_t CFG_GetIniInt(uint32_t section, uint32_t key, int32_t def, const FileSpec* file);
TARVEX_API int32_t CFG_GetIniLong(uint32_t section, uint32_t key, int32_t def, const FileSpec* file);
TARVEX_API double CFG_GetIniFloat(uint32_t section, uint32_t key, double def, const FileSpec* file);
/* dest (destSize bytes) receives the default, then the value cut to fit.
 * 0 when dest holds at least one character, else -1. */
TARVEX_API int32_t CFG_GetIniString(uint32_t section, uint32_t key, const char* def, char* dest,
                                    int32_t destSize, const FileSpec* file);
TARVEX_API int32_t CFG_GetIniStringByKey(uint32_t section, const char* key, const char* def,
                                         char* dest, int32_t destSize, const FileSpec* file);
TARVEX_API uint32_t CFG_GetIniColour(uint32_t section, uint32_t key, uint32_t def,
                                     const FileSpec* file);
TARVEX_API int32_t CFG_GetIniMeasure(uint32_t section, uint32_t key, const Measurement* def,
                                     Measurement* dest, const FileSpec* file);
TARVEX_API int32_t CFG_GetIniCustomUnit(uint32_t section, uint32_t key, const CustomUnit* def,
                                        CustomUnit* dest, const FileSpec* file);
TARVEX_API int32_t CFG_GetIniPen(uint32_t section, const char* key, const PrefPen* def,
                                 PrefPen* dest, const FileSpec* file);
TARVEX_API int32_t CFG_GetIniCropSize(uint32_t section, uint32_t key, int32_t index,
                                      const CropSize* def, CropSize* dest, const FileSpec* file);
TARVEX_API int32_t CFG_GetIniFileSpec(uint32_t section, const char* key, const FileSpec* def,
                                      FileSpec* dest, const FileSpec* file);
/* Rectangle "left,top,right,bottom" into {x0 left, x1 right, y0 top, y1 bottom}. */
TARVEX_API int32_t CFG_GetIniRect(uint32_t section, uint32_t key, const MplRect* def, MplRect* dest,
                                  const FileSpec* file);
TARVEX_API int32_t CFG_GetIniPoint(uint32_t section, uint32_t key, const MplPoint* def,
                                   MplPoint* dest, const FileSpec* file);
TARVEX_API int32_t CFG_GetIniGenericG4(uint32_t section, int32_t index, const GenericG4Entry* def,
                                       GenericG4Entry* dest, const FileSpec* file);
/* Reads the Windows initialisation file (at most 80 characters). */
TARVEX_API int32_t CFG_GetWinIniString(uint32_t section, uint32_t key, const char* def, char* dest,
                                       int32_t destSize);
TARVEX_API int32_t CFG_GetSectionInt(const char* section, uint32_t key, int32_t def,
                                     const FileSpec* file);
TARVEX_API int32_t CFG_GetSectionLong(const char* section, uint32_t key, int32_t def,
                                      const FileSpec* file);
TARVEX_API int32_t CFG_GetSectionString(const char* section, uint32_t key, const char* def,
                                        char* dest, int32_t destSize, const FileSpec* file);
TARVEX_API uint32_t CFG_GetSectionColour(const char* section, uint32_t key, uint32_t def,
                                         const FileSpec* file);
/* Fills buffer with "key\0value\0...\0\0"; 1, or 0 when no working buffer. */
TARVEX_API int32_t CFG_GetIniSection(const char* section, char* buffer, int32_t size,
                                     const FileSpec* file);

TARVEX_API int32_t CFG_PutIniInt(uint32_t section, uint32_t key, int32_t value, const FileSpec* file);
TARVEX_API int32_t CFG_PutIniLong(uint32_t section, uint32_t key, int32_t value, const FileSpec* file);
TARVEX_API int32_t CFG_PutIniFloat(uint32_t section, uint32_t key, double value, const FileSpec* file);
/* Precision as given (the float writer uses 2). */
TARVEX_API int32_t cfg_PutIniFloatPrecision(uint32_t section, uint32_t key, double value,
                                            int32_t precision, const FileSpec* file);
TARVEX_API int32_t CFG_PutIniString(uint32_t section, uint32_t key, const char* text,
                                    const FileSpec* file);
TARVEX_API int32_t CFG_PutIniStringByKey(uint32_t section, const char* key, const char* text,
                                         const FileSpec* file);
TARVEX_API int32_t CFG_PutSectionString(const char* section, uint32_t key, const char* text,
                                        const FileSpec* file);
TARVEX_API int32_t CFG_PutIniColour(uint32_t section, uint32_t key, uint32_t colour,
                                    const FileSpec* file);
TARVEX_API int32_t CFG_PutIniMeasure(uint32_t section, uint32_t key, const Measurement* value,
                                     const FileSpec* file);
/* A null pen deletes the key. */
TARVEX_API int32_t CFG_PutIniPen(uint32_t section, const char* key, const PrefPen* pen,
                                 const FileSpec* file);
TARVEX_API int32_t CFG_PutIniCustomUnit(uint32_t section, uint32_t key, const CustomUnit* unit,
                                        const FileSpec* file);
/* A null crop size deletes the key. */
TARVEX_API int32_t CFG_PutIniCropSize(uint32_t section, uint32_t key, int32_t index,
                                      const CropSize* size, const FileSpec* file);
TARVEX_API int32_t CFG_PutIniRect(uint32_t section, uint32_t key, const MplRect* rect,
                                  const FileSpec* file);
TARVEX_API int32_t CFG_PutIniPoint(uint32_t section, uint32_t key, const MplPoint* point,
                                   const FileSpec* file);
TARVEX_API int32_t CFG_PutIniFileSpec(uint32_t section, const char* key, const FileSpec* value,
                                      const FileSpec* file);
/* Replaces the whole section with the key, value list ("key\0value\0...\0\0");
 * a null list removes the section and answers nonzero when done. */
TARVEX_API int32_t CFG_PutIniSection(const char* section, const char* list, const FileSpec* file);

/* Lowest layer: section and key as texts. A null value deletes the key. */
TARVEX_API int32_t CFG_RawGetInt(const char* section, const char* key, int32_t def,
                                 const FileSpec* file);
TARVEX_API int32_t CFG_RawGetString(const char* section, const char* key, const char* def,
                                    char* out, int32_t size, const FileSpec* file);
TARVEX_API int32_t CFG_RawPutString(const char* section, const char* key, const char* value,
                                    const FileSpec* file);
/* A unit text: a plain decimal number is the unit code, else a unit name. */
TARVEX_API uint32_t CFG_ParseUnit(const char* text);
/* 1 when text (after blanks and tabs) is exactly the "%d" form of its value. */
TARVEX_API int32_t CFG_IsPlainInteger(const char* text);
/* The text of a section or key id (the message table first, then the
 * preference key names); null when the id has none. */
TARVEX_API char* cfg_LoadText(uint32_t msgid, char* buffer, int32_t size);
/* ==== end Typed preference access (CFG_) ==== */

/* ==== Preference groups ==== */
/* Group records: fields in the order of the file's groups; other libraries
 * read and change them in place by name. "r" keys are read from the file,
 * "w" keys also written; run-time fields never reach the file. */

/* Group 0, section "System". */
typedef struct SystemPrefs {
  int32_t viewMode;                 /* "View Mode" r w, 1 */
  int32_t runtime1;                 /* 2 */
  int32_t runtime2;                 /* 0 */
  float runtimeScale;               /* 1.0 */
  int32_t dpi;                      /* "DPI" r w: screen resolution of views */
  int32_t saveDocPrefs;             /* "Save Doc Prefs" r w */
  int32_t optMode;                  /* "Opt Mode" r w (1 reads as 0) */
  float previewBuild;               /* "Preview Build" r, 0.3 */
  float previewScale;               /* "Preview Scale" r, 1.1 */
  int32_t logErrors;                /* "Log Errors" r w: level for MSG_Login */
  int32_t lowMemoryWarningThr;      /* "Low Memory Warning Thr" r w, 2800 */
  int32_t lowMemoryStopThr;         /* "Low Memory Stop Thr" r w, 1800 */
  int32_t overwriteRaster;          /* "OverWrite Raster" r w */
  int32_t timing;                   /* "Timing" r */
  int32_t fastLoadSizeThr;          /* "Fast Load Size Thr" r w, 160 */
  int32_t runtime3;                 /* 1 */
  int32_t defaultLayerResolution;   /* 200: layers without a raster header */
  int32_t previewImageSize;         /* "Preview Image Size" r w, 1024 */
  int32_t useCtl3d;                 /* "Use CTL3D DLL" r w, 1 */
  int32_t textGreekingThreshold;    /* "Text Greeking Threshold" r w, 2 */
  int16_t unloadMax;                /* "Unload Max" r w, 9 */
  int32_t vectorLayerDpi;           /* "Vector Layer DPI" r, 200 */
  int16_t highlightBoxColour;       /* "Highlight Box Colour" r w, 16-colour index 5 */
  int32_t removeMergedLayers;       /* "Remove Merged Layers" r, default "OverWrite Raster" */
  int32_t saveFullPaths;            /* "Save Full Paths" r */
  int32_t useOdma;                  /* "Use ODMA" r w, 1 */
  int32_t printBufferSize;          /* "Print Buffer Size" r, 1024 */
  int32_t printLandscape;           /* "Print Landscape" r */
  char hotspotIconsLocation[514];   /* "Hotspot Icons Location" r w */
  char fontSearchPath[1536];        /* "Font Search Path" r w */
  char fontDatabase[514];           /* "Font Database" r: system dir + "\FONTS.FDB" */
  char fontDatabaseImport[514];     /* "Font Database Import" r */
  int32_t allowSingleLayerPageFiles; /* "Allow Single-Layer Page Files" r w */
  HMODULE hotspotIconLibrary;       /* run-time: the loaded hotspot icon library */
  int32_t attributePromptOnCreate;  /* "Attribute Prompt On Create" r */
  int32_t flagDirtyDoc;             /* "Flag Dirty Doc" r w */
  int32_t mergeTileWidth;           /* "Merge Tile Width" r w, 4096 */
  int32_t pageNumberingInDialogs;   /* "Page Numbering In Dialogs" r */
  int32_t menuBarHidden;            /* run-time */
  char statusBarFont[81];           /* "Status Bar Font" r w (written when not empty) */
  char dialogBoxFont[81];           /* "Dialog Box Font" r w */
  void* userAttributes;             /* run-time: the system's user attribute list */
  char measurementWindowFontFace[81]; /* "Measurement Window Font Face" r w, "System" */
  int32_t measurementWindowFontSize; /* "Measurement Window Font Size" r w, 8 */
  int32_t newLayerType;             /* "New Layer Type" r w, 8 */
  int32_t automaticFileNaming;      /* "Automatic File Naming" r w */
  char stampText[81];               /* "Stamp Text" r w */
  char resolverDirectory[514];      /* "Resolver Directory" r: the only folder resolver libraries
                                       load from; empty: "resolvers" in the system directory */
} SystemPrefs;

/* One output raster format of the save dialogs. */
typedef struct RasterEntry {
  char name[40];
  char extension[4];
  int32_t index;                    /* preference raster format index */
  struct RasterEntry* next;
} RasterEntry;

/* Group 1, section "File". */
typedef struct FilePrefs {
  int32_t runtime1;                 /* 1 */
  char documentDir[256];            /* "Document Dir" r w */
  char symbolDir[256];              /* "Symbol Dir" r w, the Document Dir */
  int32_t openMode;                 /* "Open Mode" r w, 6 */
  int32_t saveMode;                 /* "Save Mode" r w, 1 */
  int32_t outputRasterFormat;       /* "Output Raster Format" r w, 201 */
  char setExts[33];                 /* "Set Exts" */
  char docExts[33];                 /* "Doc Exts" */
  char rasterExts[33];              /* "Raster Exts" */
  char overlayExts[33];             /* "Overlay Exts" */
  char textExts[33];                /* "Text Exts" */
  char symbolExts[33];              /* "Symbol Exts" */
  char setOutputExt[4];             /* "Set Output Ext" */
  char docOutputExt[4];             /* "Doc Output Ext" */
  char overlayOutputExt[4];         /* "Overlay Output Ext" */
  char textOutputExt[4];            /* "Text Output Ext" */
  char symbolOutputExt[4];          /* "Symbol Output Ext" */
  RasterEntry* rasterFormats;       /* run-time: output raster format list */
  int32_t outputVectorFormat;       /* "Output Vector Format" r w: 100, 102, 106, 108, 112, 201 */
  double dxfInputScaleFactor;       /* 1.0 */
  double dxfOutputScaleFactor;      /* 1.0 */
  int32_t dxfInputUnits;            /* 1 */
  int32_t dxfOutputUnits;           /* 1 */
  int32_t dxfInputAutoScale;        /* 1 */
  int32_t miInputAutoScale;         /* 1 */
  double miInputScaleFactor;        /* 1.0 */
  int32_t miInputUnits;             /* 1 */
  int32_t autotrolInputAutoScale;   /* 1 */
  double autotrolInputScaleFactor;  /* 1.0 */
  int32_t autotrolInputUnits;       /* 1 */
  int32_t cgmInputAutoScale;        /* 1 */
  double cgmInputScaleFactor;       /* 1.0 */
  int32_t cgmInputUnits;            /* 1 */
  int32_t igsInputAutoScale;        /* 1 */
  double igsInputScaleFactor;       /* 1.0 */
  int32_t igsInputUnits;            /* 1 */
  int32_t checkinStyle;             /* "Checkin Style" r */
  int32_t multipageOutputFormat;    /* "Multipage Output Format" r w, 200 */
  int32_t runtime2[3];              /* 1, 1, 1 */
  int32_t dgnInputScaleFactor;      /* "DGN Input Scale Factor" r w, 40960 */
  int32_t dgnInputAutoScale;        /* 1 */
  int32_t dgnLoadStroke2dObject;    /* 0 */
  int32_t dgnLoadStrokeFonts;       /* 0 */
  int32_t ocrRegionRasterFormat;    /* 3 */
  int32_t dxfInputClipping;         /* 1 */
  char tempDir[256];                /* "Temp Dir" r */
  char cadReferencePath[256];       /* run-time: from "ACAD" */
  int32_t launchExternalViewers;    /* "Launch External Viewers" r */
  int32_t disableReadOnlyMods;      /* "Disable ReadOnly Mods" r w */
  int32_t genericG4Count;           /* from the file */
  GenericG4Entry* genericG4;        /* from the file; null when none */
  void* xrefPaths;                  /* first cross-reference entry */
  int32_t retain32Hotspots;         /* "Retain 3.2 hotspots" r w, 1 */
  int32_t qmf20Compatibility;       /* "QMF 2.0 Compatibility" r */
  int32_t retainLastActiveSymbol;   /* "Retain Last Active Symbol" r w, 1 */
  int32_t tiffRowsPerStrip;         /* "TIFF RowsPerStrip" r */
  int32_t tiffDefaultRowsPerStrip;  /* "TIFF DefaultRowsPerStrip" r, 1 */
  int32_t outputDocumentFormat;     /* "Output Document Format" r w, 201 */
  int32_t outputColorRasterFormat;  /* "Output Color Raster Format" r w, 201 */
  int32_t createAutomaticNames;     /* "Create Automatic Names" r w */
} FilePrefs;

/* Group 8, section "Session". */
typedef struct SessionPrefs {
  int32_t mergeToRasterDpi;         /* "Merge to raster DPI" r w, 1 */
  int32_t mergeDpi;                 /* "Merge DPI" r w, 200 */
  void* activeSymbolLayer;          /* run-time: the active symbol layer object */
  int32_t runtime1;
  char activeSymbolFile[80];        /* run-time: its full file name */
  int32_t measureSystem;            /* run-time: nonzero lists inch and foot first, 1 */
  int32_t runtime2;
  char decimalSeparator[10];        /* "." */
  char thousandsSeparator[10];      /* "," */
  char listSeparator[10];           /* "," */
  int32_t decimalDigits;            /* 3 */
} SessionPrefs;

/* Group 5, section "Initial Window": the frame and tool windows. */
typedef struct WindowPrefs {
  int32_t x, y, width, height;      /* "X" "Y" "Width" "Height", 0x80000000 */
  int32_t save;                     /* "Save" r: 1 lets closing record the windows */
  int32_t logo;                     /* "Logo" r */
  int32_t ribbon;                   /* "Ribbon": button box 1 shown */
  int32_t status;                   /* "Status" */
  int32_t toolBar;                  /* "ToolBar": button box 2 shown */
  int32_t maximized;                /* "Maximized" */
  int32_t colorPalette;             /* "Color Palette" */
  int32_t detailWindow;             /* "Detail Window" */
  int32_t lineWidthWindow;          /* "Line Width Window" */
  int32_t layersWindow;             /* run-time */
  int32_t referenceWindow;          /* "Reference Window" */
  int32_t floatingReferenceWindow;  /* "Floating Reference Window", 1 */
  MplRect detailWindowRect;
  MplRect lineWidthWindowRect;
  MplRect layersWindowRect;
  MplRect measurementWindowRect;
  MplRect layerCompareWindowRect;
  MplRect singleLineEditRect;
  MplRect referenceWindowRect;
  int32_t toolWindowType;           /* 4 */
  int32_t ribbonWindowType;         /* 1 */
  MplPoint toolWindowLocation;
  MplPoint ribbonWindowLocation;
  MplRect symbolWindowRect;
  int32_t symbolWindow;
  MplRect measurementWindowRect2;   /* the same key as measurementWindowRect */
  int32_t measurementWindow;
  MplRect contentsWindowRect;
  int32_t contentsWindow;
  int32_t buttonBox3;               /* "Button Box 3", 1 */
  MplPoint buttonBox3Location;      /* "Button Box 3 Location" */
  int32_t buttonBox3Type;           /* "Button Box 3 Type", 3 */
} WindowPrefs;

/* Group 15, section "User Interface Preferences". */
typedef struct UiPrefs {
  int32_t buttonSize;               /* 1 small, 2 medium, 3 large (from the screen width) */
  int32_t buttonGraying;
  int32_t idleSketchLagTime;        /* 150 */
  uint32_t objectMerColour;         /* 0x008000 */
  uint32_t workGroupMerColour;      /* 0xFF0000 */
  uint32_t sketchToolColour;        /* 0xFF0000 */
  int32_t useDialogForTextEntry;    /* 1 */
} UiPrefs;

/* Group 17, section "Color Palette": "Color 0" .. "Color Fifteen". */
typedef struct PalettePrefs {
  uint32_t colours[16];
} PalettePrefs;

/* Group 22, section "Locale": "Units" (default unit, 2), then "Custom1" ..
 * "Custom3" (empty name, base unit 3, factor 0.0): one custom unit is factor
 * times one base unit. */
typedef struct UnitsPrefs {
  uint16_t units;
  CustomUnit custom[3];
} UnitsPrefs;

/* Readers answer the live record (reload as CFG_GetDefaults); writers copy
 * the record in when given and write (write 1) or mark dirty (write 0). */
TARVEX_API void* CFG_ReadSystemPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteSystemPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadFilePrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteFilePrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadSessionPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteSessionPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadWindowPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteWindowPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadUiPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteUiPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadPalettePrefs(int32_t reload);
TARVEX_API int32_t CFG_WritePalettePrefs(const void* record, int32_t write);
/* Groups whose records other parts of the library keep. */
TARVEX_API void* CFG_ReadViewEditPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteViewEditPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadPrintPrefs(int32_t reload);
TARVEX_API int32_t CFG_WritePrintPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadRelativePrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteRelativePrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadHpglPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteHpglPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadFaxPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteFaxPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadDashTable(int32_t reload);
/* The dash table's writer: the table is only read from the file, so it
 * writes nothing and answers 0. */
TARVEX_API int32_t CFG_WriteDashTable(const void* record, int32_t write);
TARVEX_API void* CFG_ReadScanPrefs(int32_t reload);
TARVEX_API void* CFG_ReadAsciiTextPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteAsciiTextPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadToolPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteToolPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadFontXlatPrefs(int32_t reload);
/* The global font translation table that face resolution consults; null
 * while there is none. */
TARVEX_API struct FontRemapTable* cfg_GlobalFontRemapTable(void);
TARVEX_API int32_t CFG_WriteFontXlatPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadUtilityPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteUtilityPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadDgnFontPrefs(int32_t reload);
TARVEX_API void* CFG_ReadTextSearchPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteTextSearchPrefs(const void* record, int32_t write);
TARVEX_API void* CFG_ReadUnitsPrefs(int32_t reload);
TARVEX_API int32_t CFG_WriteUnitsPrefs(const void* record, int32_t write);

/* Group 1's document directory; an empty one becomes the system directory. */
TARVEX_API const char* CFG_GetDrawingsDir(void);
/* Frees a raster format list (null: group 1's own, whose field stays). */
TARVEX_API void* CFG_RemoveRasters(RasterEntry* list);
/* Builds the output raster format list of the built-in table; null when no
 * entry could be allocated. */
TARVEX_API RasterEntry* CFG_BuildRasterList(void);
TARVEX_API int32_t CFG_ReadRasterExtensions(FilePrefs* prefs, const FileSpec* file);
TARVEX_API int32_t CFG_WriteRasterExtensions(const FilePrefs* prefs, const FileSpec* file);
/* Tests: the remembered screen resolution of the "DPI" rule (0: none). */
TARVEX_API int32_t cfg_GetRememberedDpi(void);
/* ==== end Preference groups ==== */

/* ==== Scan, utility, HP-GL and relative-unit preferences ==== */
/* Group 11, section "Scan": the program that scanning starts. Read only:
 * the first call without reload answers the built-in (empty) record. */
typedef struct ScanPrefs {
  char executionDir[256];           /* "Execution Dir" */
  char executionFile[256];          /* "Execution File" */
} ScanPrefs;

#define CFG_CROP_SIZES 20
/* Group 16, section "Utilities": the crop sizes offered by the crop tools,
 * named entries first (keys "Crop Size 0" .. "Crop Size 19"), and the
 * despeckle size. With no named crop size in the file the eleven built-in
 * sizes (A to E, A0 to A4, Legal) are used. */
typedef struct UtilityPrefs {
  CropSize cropSizes[CFG_CROP_SIZES];
  int32_t despeckleSize;            /* "Despeckle size", 7 */
} UtilityPrefs;

#define CFG_HPGL_PENS 256
/* Group 7, section "HPGL": the pens ("Pen 1" .. "Pen 256") and plotter
 * set-up used when HP-GL files are read. The built-in pens repeat a cycle
 * of eight colours (white, red, green, yellow, blue, magenta, cyan, grey),
 * unit 1, width 0.0; a pen equal to its built-in pen is not written. */
typedef struct HpglPrefs {
  PrefPen pens[CFG_HPGL_PENS];
  int32_t resolution;               /* "Resolution", 1016; not positive: 1016 */
  int32_t portX1;                   /* "PortX1", -21072 */
  int32_t portY1;                   /* "PortY1", -16472 */
  int32_t portX2;                   /* "PortX2", 21072 */
  int32_t portY2;                   /* "PortY2", 16472 */
  int32_t inputScale;               /* "HPGL Input Scale", 1 */
} HpglPrefs;

/* Group 6, section "Relative": the label of relative units. */
typedef struct RelativePrefs {
  char unitsString[40];             /* "Units String", message 1774 "Units" */
} RelativePrefs;
/* ==== end Scan, utility, HP-GL and relative-unit preferences ==== */

/* ==== Print and fax preferences (groups 4 and 9) ==== */
/* A printer the system can print to. The list is owned by the preference
 * library and rebuilt whenever group 4 is read. */
#define CFG_PRINTER_WINDOWS 1  /* a printer of the Windows initialisation file */
#define CFG_PRINTER_PLOT 2     /* a plot-server device of "PlotDevices" */
#define CFG_PRINTER_FILENET 3  /* the document-management printer */
typedef struct PrinterEntry {
  char name[256];
  char driver[256];          /* a plot-server device: the name of its settings section */
  char port[256];            /* empty for plot-server and FileNet entries */
  int32_t kind;              /* CFG_PRINTER_* */
  struct PrinterEntry* next;
  char exec[80];             /* "Exec": the program that processes the device's job files */
  char scale[20];            /* "Scale" */
  char scaleList[400];       /* "Scalelist" */
  char banner[80];           /* "Banner" */
  int32_t format;            /* "Format", 1 */
  int32_t timestamp;         /* "Timestamp": 1 "Y", 0 "N", -1 anything else */
} PrinterEntry;

/* Group 4, section "Print". */
typedef struct PrintPrefs {
  int32_t scaleType;          /* "Scale Type" r w, 1 */
  int32_t mode;               /* "Mode" r w, 1 */
  int32_t center;             /* "Center" r w, 1 */
  int32_t banner;             /* "Banner" r w, 0 */
  int32_t dither;             /* "Dither" r w, 0 */
  int32_t merge;              /* "Merge" r w, 0 */
  int32_t bilevel;            /* "Bilevel" r w, 1 */
  int32_t ditherValue;        /* "Dither Value" r, 50 */
  int32_t oldPrintVer;        /* "Old Print Ver" r, 0 */
  PrinterEntry* current;      /* run-time: the current printer */
  PrinterEntry* printers;     /* run-time: the printer list */
  char serverDir[337];        /* "Server Dir" r w */
  char bannerFont[81];        /* "Banner font" r w, "Times New Roman" */
  Measurement bannerFontHeight; /* "Banner font height" r w, 10 points */
  int32_t runtime;            /* 0 */
  double scaleCorrection;     /* "Scale Correction" r, 1.0 */
  double aspectCorrection;    /* "Aspect Correction" r, 1.0 */
  char* bannerInfo[6];        /* "Banner Info 1" .. "Banner Info 6" r w: 256 characters each, or null */
} PrintPrefs;

/* Group 9, section "Fax". */
typedef struct FaxPrefs {
  char serverDir[256];        /* "Server Dir" r w */
  char phone[60];             /* "Phone" r w */
  char exec[80];              /* "Exec" r */
  int32_t faxResMode;         /* "Faxresmode" r w, 1 */
  int32_t scaleType;          /* "Scale Type" r w, 1 */
  int32_t mode;               /* "Mode" r w, 1 */
  int32_t center;             /* "Center" r w, 1 */
} FaxPrefs;

/* Frees the six banner information texts; their pointers become null. */
TARVEX_API void CFG_DeleteBannerInfo(void);
/* Frees the printer list; the list head and the current printer become null. */
TARVEX_API void CFG_FreePrinterList(void);
/* Reads a plot-server device's settings from the section its driver field
 * names; 0, or -1 when the section has no "Exec". */
TARVEX_API int32_t CFG_ReadPlotDevice(PrinterEntry* entry);
/* The band pass count of the current printer ("Band Pass Count on <printer> "
 * of section "Print"), 1 when there is none. */
TARVEX_API int32_t CFG_PRINT_GetBandPassCount(void);
/* Writes the band pass count of the current printer: nonzero when written,
 * 0 when it could not be. */
TARVEX_API int32_t CFG_PRINT_SetBandPassCount(int32_t count);
/* ==== end Print and fax preferences ==== */

/* ==== Drawing-tool defaults (group 13) ==== */
/* Group 13, section "Tool": the defaults of every drawing tool. The element
 * engine keeps a copy per vector layer and its attribute dialogs use the same
 * layout for the selection's attributes. Style words pack the line style
 * (bits 0-7), raster operation or fill style (8-10), cap style (11-12) and
 * join style (13-14); an arrow's or dimension's word has proportional heads
 * in bit 13, solid heads in bit 14, two heads in bit 15, and a dimension's
 * the text justification in bits 16-22. Measures default to unit 1 (inch). */
typedef struct ToolPen {
  Measurement width;
  uint32_t colour;
  uint32_t style;
} ToolPen;

typedef struct ToolArrowPen {
  Measurement width;
  Measurement headLength;
  uint32_t colour;
  uint32_t style;
} ToolArrowPen;

/* A closed shape's pen: outline and fill. */
typedef struct ToolShapePen {
  Measurement width;
  uint32_t lineColour;
  uint32_t fillColour;
  uint32_t style;
} ToolShapePen;

/* An area tool: the tool code, then a shape pen. */
typedef struct ToolArea {
  uint32_t tool;
  ToolShapePen pen;
} ToolArea;

/* The annotation defaults: the text of a note and its state word
 * (justification bits 0-6, iconized bit 10). */
typedef struct ToolAnnotation {
  uint32_t colour;
  uint32_t typeface;
  char faceName[81];
  Measurement height;
  Measurement width;
  int32_t angle;
  uint32_t state;
  uint8_t reserved[10];   /* run-time */
  uint8_t iconIndex;      /* run-time */
  int32_t iconSizeCode;   /* run-time */
} ToolAnnotation;

typedef struct ToolHotspot {
  uint32_t tool;          /* "Hotspot Tool", 3 */
  ToolShapePen area;      /* "Hotspot Area ...", 0.005 inch, 0xFFFF00, style 0x4100 */
  int32_t iconIndex;      /* "Hotspot Icon Index", 1 */
  int32_t dataPrompt;     /* "Hotspot Data Prompt" (bit 0), 3 */
  int32_t singleLineEdit; /* "Hotspot Single Line Edit", 0 or 1 */
} ToolHotspot;

typedef struct ToolDimension {
  ToolArrowPen pen;       /* "Dimension Thickness", "... Arrowhead Length", "... Colour", style 0x4000 */
  uint32_t typeface;      /* "Dimension Text Typeface" */
  char faceName[81];      /* "Dimension Text Font", "Times New Roman" */
  Measurement height;     /* "Dimension Text Height", 0.2 inch */
  Measurement width;      /* "Dimension Text Width", 0.1 inch */
  int32_t rotation;       /* "Dimension Text Rotation" */
  int32_t style;          /* "Dimension Style" */
} ToolDimension;

typedef struct ToolPrefs {
  ToolPen line;           /* 0.005 inch, 0xFF0000, 0 */
  ToolPen arc;            /* 0.005 inch, 0xFF0000, 0 */
  ToolArrowPen arrow;     /* 0.005 inch, head 0.15 inch, 0xFF0000, 0x4000 */
  ToolPen polyline;       /* 0.005 inch, 0xFF0000, 0 */
  ToolPen sketch;         /* 0.005 inch, 0xFF0000, 0 */
  ToolPen rubout;         /* 0.1 inch, colour 0 (not in the file), 0 */
  ToolPen highlighter;    /* 0.15 inch, 0xFFFF00, 0x100 */
  ToolShapePen circle;    /* 0.005 inch, 0xFF0000, 0xFF0000, 0 */
  int32_t circleRuntime;
  ToolShapePen ellipse;   /* 0.005 inch, 0xFF0000, 0xFF0000, 0 */
  int32_t ellipseRotation; /* run-time */
  ToolShapePen box;       /* 0.005 inch, 0xFF0000, 0xFF0000, 0x4000 */
  ToolShapePen polygon;   /* 0.005 inch, 0xFF0000, 0xFF0000, 0x4000 */
  ToolArea eraseArea;     /* tool 3, 0.005 inch, colours 0, 0x4200 */
  ToolArea highlightArea; /* tool 3, 0.005 inch, 0xFFFF00, 0x4300 */
  ToolArea cutCopy;       /* tool 3, the pen 0 but style 0x4200 */
  uint32_t pasteColour;   /* "Paste Colour", 0x808080 */
  uint32_t pasteOperation; /* "Paste Operation" (bits 0-2) */
  int32_t pasteRuntime;
  TextAttributes text;    /* "Text ...": 0xFF0000, "Times New Roman", 0.2 and 0.1 inch */
  ToolAnnotation annotation; /* "Annotation ...": as the text, state 0x800 */
  ToolHotspot hotspot;
  int32_t iconIndex;      /* "Icon Index": from 0 here, from 1 in the file */
  ToolDimension dimension;
  char symbolFilename[512]; /* "Symbol Filename": the active symbol file */
} ToolPrefs;
/* ==== end Drawing-tool defaults ==== */

/* ==== Text preferences (groups 12, 14, 19, 21) ==== */
/* Group 12, section "ASCII Text": where plain text files land on a page. */
typedef struct AsciiTextPrefs {
  int32_t xOffset;                  /* "XOffset" */
  int32_t yOffset;                  /* "YOffset" */
} AsciiTextPrefs;

/* Group 14, section "FormattedText": the formatted text engine's settings
 * and the group's font translation table, read from and written to a
 * section of its own (message 3104, "Font Translation"): one key per source
 * face, valued "target", "style words", x scale, y scale (thousandths). */
typedef struct FontXlatPrefs {
  char asciiTemplate[514];          /* "Ascii Template" */
  char hotspotTriggerString[30];    /* "Hotspot Trigger String", "!HOTSPOT!" */
  int16_t pagePresentation;         /* "PagePresentation", 1 */
  int16_t msgIfNoMapping;           /* "MsgIfNoMapping" r */
  int16_t externalLoader;           /* "External Loader" */
  int16_t borders;                  /* "Borders", 1 */
  struct FontRemapTable* remapTable; /* run-time: the group's translation table */
} FontXlatPrefs;

/* Group 19, section "DGN Fonts": the font library the DGN reader loads, from
 * the last key "DGNFont000" .. "DGNFont049" with a nonzero font number. Read
 * only. */
typedef struct DgnFontPrefs {
  char library[514];
  int32_t number;
} DgnFontPrefs;

/* Group 21, section "Text Search": the last text search. */
typedef struct TextSearchPrefs {
  char searchString[40];            /* "Search String" */
  int32_t matchCase;                /* "Match Case" */
  int32_t wholeWords;               /* "Whole Words" */
  int32_t searchDirection;          /* "Search Direction" */
  MplRect searchRect;               /* "Text Search Rect" */
} TextSearchPrefs;

/* The translation of a face name by group 14's table: 0 when there is no
 * table or no entry (nothing written). Else 1: target (33 bytes) receives the
 * target face, xScale and yScale the entry's scales, and flags gets 1 for
 * bold, 128 italic, 64 underline, 32 strike-out ored in; each output only
 * when not null. */
TARVEX_API int32_t CFG_GlobalFontXlat(const char* face, char* target, float* xScale, float* yScale,
                                      uint32_t* flags);
/* Parses one translation value ("target", "style words", x, y) for source
 * into record: 0, or -1 when the value does not begin with a double quote. */
TARVEX_API int32_t cfg_ParseFontTranslation(const char* source, const char* value,
                                            struct RemapRecord* record);
/* ==== end Text preferences ==== */

/* ==== View and edit preferences (group 2) ==== */
/* Group 2, sections "View" and "Edit": how documents are shown and the grid.
 * Read from "View"; the grid and snap keys first from the older "Edit" keys
 * ("Grid Snap", "Ortho Snap", "GridXY"), which serve as defaults of their
 * "View" keys. Only "View" is written. */
typedef struct ViewEditPrefs {
  int32_t invert;                   /* "Invert" */
  int32_t negative;                 /* "Negative" */
  int32_t sample;                   /* "Sample" */
  int32_t mirror;                   /* "Mirror" */
  int32_t horzBar;                  /* "HorzBar", 1 */
  int32_t vertBar;                  /* "VertBar", 1 */
  int32_t refWind;                  /* "RefWind" */
  int32_t showEraseOutlines;        /* "Show Erase Outlines" */
  int32_t showPasteOutlines;        /* "Show Paste Outlines" */
  int32_t showAnnotations;          /* "Show Annotations", 1 */
  int32_t displayHairlines;         /* "Display using hairlines" */
  int32_t displayWireframes;        /* "Display using wireframes" */
  int32_t displayMonochrome;        /* "Display using monochrome" */
  int32_t rotation;                 /* "Rotation" */
  int32_t scaleMode;                /* "Scale Mode", 1 */
  int32_t centerMode;               /* "Center Mode", 5 */
  float scale;                      /* "Scale", 1.0: read only in scale modes 2 and 7 (2.25 then) */
  float zoomStep;                   /* "Zoom Step", 2.25 */
  float scrollStep;                 /* "Scroll Step", 0.15 */
  int16_t rastColor;                /* "RastColor": 16-colour index, 15 */
  int16_t rastColor2;               /* "RastColor2": second raster colour index, 15 */
  int32_t showHotspots;             /* "Show Hotspots", 1 */
  int32_t singleClickActivation;    /* "Single Click Activation" */
  int32_t highlightHotspotRange;    /* "Highlight Hotspot Range" */
  int32_t ignoreScaleMode;          /* "Ignore Scale Mode" r */
  int32_t scaleToGray;              /* "Scale To Gray" */
  int32_t displayRowAndColumn;      /* "Display Row and Column", 1 */
  float detailScale;                /* "Detail Scale", 1.0, kept within 0.01 .. 250.0 */
  int32_t annotationDisplayMode;    /* "Annotation Display Mode" */
  Measurement gridSize;             /* "Grid Size" (older "GridXY"), 0.1 inch */
  int32_t snapToGrid;               /* "Snap to Grid" (older "Grid Snap") */
  int32_t snapOrthogonal;           /* "Snap Orthogonal" (older "Ortho Snap") */
  int32_t gridDisplay;              /* "Grid Display" */
  uint32_t gridColour;              /* "Grid Colour", 0x0000FF */
  int32_t runtime[2];               /* run-time: 0, 0 */
} ViewEditPrefs;

#define CFG_DETAIL_SCALE_MIN 0.01
#define CFG_DETAIL_SCALE_MAX 250.0
/* ==== end View and edit preferences (group 2) ==== */

/* ==== Most-recently-used file list (TSLINI_) ==== */
TARVEX_API void* CFG_ReadMruList(int32_t reload);
TARVEX_API int32_t CFG_WriteMruList(const void* record, int32_t write);
/* Entries with a file name among the first list-length entries. */
TARVEX_API int32_t TSLINI_GetMRUNum(void);
TARVEX_API int32_t TSLINI_GetMRUMaxFiles(void);
/* Sets the list length (at most 10) and marks the list dirty; 0. */
TARVEX_API int32_t TSLINI_SetMRUMaxFiles(int32_t count);
/* Copies entry index; -1 for an index outside the list or an empty entry. */
TARVEX_API int32_t TSLINI_GetMRUFilename(int32_t index, FileSpec* spec);
/* Puts the document at the head (an empty directory becomes the drawings
 * directory, in the caller's record too); -1 for null. */
TARVEX_API int32_t TSLINI_AddFilenameToMRU(FileSpec* spec);
/* ==== end Most-recently-used file list (TSLINI_) ==== */

/* ==== Cross-reference paths (CFG_) ==== */
/* Reading and writing section "XRef Paths" with group 1; freeing the list. */
TARVEX_API int32_t CFG_ReadXRefPaths(const FileSpec* file);
TARVEX_API int32_t CFG_WriteXRefPaths(const FileSpec* file);
TARVEX_API int32_t CFG_FreeXRefPaths(void);
/* One path list of the cross-reference paths: directories separated by ";".
 * The list head is group 1's xrefPaths. */
#define CFG_XREF_PATH_SIZE 1025
typedef struct XRefEntry {
  int32_t format;                 /* internal file format; -1 for the default list */
  char path[CFG_XREF_PATH_SIZE];
  struct XRefEntry* next;
} XRefEntry;
/* Puts a new entry at the head of the list (a path too long is cut); the
 * entry, or null when it cannot be allocated. */
TARVEX_API XRefEntry* CFG_AddXRefEntry(int32_t format, const char* path);
/* Sets the cross-reference path of a format (adding its entry when a path is
 * given); 0, or -1 when there is no entry. */
TARVEX_API int32_t CFG_SetXRefPath(int32_t format, const char* path);
/* Copies the format's path list into path (CFG_XREF_PATH_SIZE bytes); 0, or
 * -1 with path empty when the format has no entry. */
TARVEX_API int32_t CFG_GetXRefPath(int32_t format, char* path);
/* Finds a referenced file: where it is named, beside base, in the format's
 * path list, in the default list and, for formats 102, 103 and 105, in the
 * CAD reference path. 0 with spec naming the file found; -1 with spec as
 * given. */
TARVEX_API int32_t CFG_LocateXRef(int32_t format, const FileSpec* base, FileSpec* spec);
/* The newest entry of a format (the one the lookup answers), or null. */
TARVEX_API XRefEntry* CFG_FindXRefEntry(int32_t format);
/* Looks for the file of spec in the directories of a path list in order
 * (empty ones skipped): 0 with spec naming the file in the first directory
 * that holds it, -1 with spec unchanged. */
TARVEX_API int32_t CFG_SearchXRefPath(const char* pathList, FileSpec* spec);
/* ==== end Cross-reference paths (CFG_) ==== */

/* ==== Workspace (CFG_) ==== */
/* The open documents: tree roots, or file storages of documents closed but
 * kept listed. The list owns one reference of each entry. */
/* Adds a tree object (classes 257, 258) at the end unless listed, or each
 * object of an object list (-1 at the first that fails); 0, -1 for other
 * objects. */
TARVEX_API int32_t CFG_AddToWorkspace(void* object);
/* Replaces each entry by its tree's root. */
TARVEX_API int32_t CFG_UpdateWorkspace(void);
/* The index of the entry that is the object, or -1. */
TARVEX_API int32_t CFG_FindDocumentInWorkspace(void* object);
TARVEX_API int32_t CFG_GetNumInWorkspace(void);
/* Entry index and its number of document windows (0 for a storage); -1
 * without a list or for an index out of range. */
TARVEX_API int32_t CFG_GetDocument(int32_t index, void** object, int32_t* windows);
/* Closes the entry's document windows (WM_CLOSE), destroys its tree and
 * removes it; with keepFile a file storage of its file takes its place. */
TARVEX_API int32_t CFG_RemoveDocumentFromWorkspace(void* node, int32_t keepFile);
/* Closes and removes every entry: 0, or -1 when a document refused. */
TARVEX_API int32_t CFG_WorkspaceDelete(void);
/* Swaps the entry with the one before (0), after (1), the first (2) or the
 * last (3); 0. */
TARVEX_API int32_t CFG_WorkspaceMoveDocument(int32_t index, int32_t direction);
TARVEX_API int32_t CFG_SaveWorkspace(int32_t a, int32_t b);
/* ==== end Workspace (CFG_) ==== */

/* ==== User-interface configuration file (CFG_) ==== */
/* The menus, button boxes, commands, deny list and switches come from the
 * master "TARVEX.SRC" in the system directory, compiled into the tagged file
 * (type 25) named by QEL_GetCFGFilename. Configuration objects: 769 menu
 * bar, 770 menu, 771 menu item, 772 button box, 773 button, 774 command. */
/* Compiles the master when the compiled file is missing or older (by the
 * files' modification times), then reads the compiled file. 0, -1 when it
 * cannot be read or is not a configuration file, or the first failure. */
TARVEX_API int32_t CFG_ReadCFGFile(void);
/* Destroys the commands, the deny list, the button boxes and the menus and
 * reads the compiled file again. */
TARVEX_API int32_t CFG_RefreshUIConfig(void);
/* Destroys the objects of one section (1 commands, 2 button boxes, 4 deny
 * list, 5 menus) and reads only that section of the compiled file; -1 for
 * another tag. */
TARVEX_API int32_t CFG_ReadCFGSection(int32_t tag);
/* Writes the compiled form of the master: built in memory, then put in
 * place of the old file at once; a failure (-1 or a tagged-file status)
 * leaves the old file and nothing configured. */
TARVEX_API int32_t CFG_CompileCFGFile(const FileSpec* master, const FileSpec* compiled);
/* Reads every section of a compiled file. */
TARVEX_API int32_t CFG_ReadConfigTags(const FileSpec* compiled);
/* Menu, button-box and button properties by the object's class; 0 else. */
TARVEX_API intptr_t CFG_GetProperty(void* object, int32_t property);
/* Destroy step of the configuration objects (classes 769-774). */
TARVEX_API int32_t CFG_DestroyCFGObj(void* object);
/* Tests and fuzzing: reads a compiled file held in memory; sets the master
 * and compiled files (null: the system directory's master and the
 * configured compiled file); destroys every configuration object and sets
 * every switch to 3. */
TARVEX_API int32_t cfg_ReadConfigMemory(const void* data, uint32_t length);
TARVEX_API void cfg_SetUiConfigFiles(const char* master, const char* compiled);
TARVEX_API void cfg_ResetUiConfig(void);

/* Commands: status text (property 1), tool tip (2), the three accelerator
 * words (3, a pointer), the command id (4), menu text (5) and second menu
 * text (9); texts as pointers into the command, a text taken from the
 * command name table loaded on each call. Accelerator words: the virtual
 * key in bits 0-15, 0x10 (shift) or 0x11 (control) in bits 16-23, 0x20
 * (alt) in bits 24-31. */
TARVEX_API void* CFG_GetCommands(void);
TARVEX_API intptr_t CFG_GetCommandProperty(void* command, int32_t property);
TARVEX_API intptr_t CFG_GetCommandPropertyByCmdID(int32_t id, int32_t property);
TARVEX_API int32_t CFG_DestroyCommands(void);
/* Compiles the command a name names (section "command <name>" of the
 * master): *id gets the id (-1 for a name that names none, answered -1). */
TARVEX_API int32_t CFG_CompileCommand(const char* name, int32_t* id, const FileSpec* master);
/* Sets the menu text (5) or second menu text (9), creating the command. */
TARVEX_API int32_t CFG_SetCommandText(int32_t id, int32_t property, const char* text);
/* A number above 4096, or a name of the command name table ("IDM_" and case
 * ignored); -1 otherwise. */
TARVEX_API int32_t CFG_CommandIdFromName(const char* name);
/* The text id of a command in the name table: kind 0 menu text, 1 status
 * text, 2 tool tip; -1 for none. */
TARVEX_API int32_t CFG_CommandTextId(int32_t id, int32_t kind);
/* "KEY[,MODIFIER]" into an accelerator word; 0 for none. */
TARVEX_API uint32_t CFG_ParseAccelerator(const char* text);

/* Deny list and switches 10 to 56 (3: not set by the configuration, on). */
TARVEX_API int32_t CFG_IsPermitted(int32_t command);
TARVEX_API int32_t CFG_UIconfigured(int32_t number);
TARVEX_API int32_t CFG_UIsetConfigure(int32_t number, int32_t value);
TARVEX_API int32_t CFG_DestroyPermissionList(void);
TARVEX_API int32_t CFG_FormatPerms(int32_t value);

/* Button boxes: properties 1 number, 2 title, 3 background colour, 4
 * background picture, 5 button list; buttons: 1 command, 2 monochrome
 * picture, 3 colour picture. Locations 1 top, 2 bottom, 3 right, 4 left,
 * 5 floating; a button position of -99 is placed automatically. */
TARVEX_API void* CFG_GetButtonBoxes(void);
TARVEX_API intptr_t CFG_GetButtonBoxProperty(void* box, int32_t property);
TARVEX_API int32_t CFG_GetButtonBoxLoc(void* box, int32_t* location, int32_t* x, int32_t* y,
                                       int32_t* width, int32_t* height);
TARVEX_API intptr_t CFG_GetButtonProperty(void* button, int32_t property);
TARVEX_API int32_t CFG_GetButtonLoc(void* button, int32_t* x, int32_t* y, int32_t* width,
                                    int32_t* height);
/* Places the automatic buttons of the box (null: of every box). */
TARVEX_API int32_t CFG_CalculateButtonPositions(void* box);
/* Destroy step of a box: destroys its buttons and takes it out of the
 * button-box list (the list goes when it is empty); -1 for no box. */
TARVEX_API int32_t CFG_DestroyButtonBox(void* box);

/* Menus: the menu-bar list (bar N at index N - 1; its menus are its
 * children); menu and item properties 5 label, 6 entries list, 7 command
 * id (-1 named submenu, -2 separator, -3 window list, -4 recent files, -5
 * crop sizes), item 8 a pointer to the key character, 9 second text. */
TARVEX_API void* CFG_GetMenuBars(void);
TARVEX_API intptr_t CFG_GetMenuProperty(void* object, int32_t property);
TARVEX_API int32_t CFG_DestroyMenuObjs(void);
/* Compiling the menus of the master (its "menu bar N" sections) and writing
 * them as the menus section (tag 5) of the compiled file; reading that
 * section back. 0, -1, or the tagged-file status. */
TARVEX_API int32_t CFG_CompileMenus(const FileSpec* master, Stream* stream);
TARVEX_API int32_t CFG_WriteMenus(Stream* stream);
TARVEX_API int32_t CFG_ReadMenus(Stream* stream);
/* One menu of bar N (section "menu N name") with its entries; one entry by
 * name (a command, "SEPARATOR", "WINDOW_LIST", "MRU_FILE_LIST",
 * "CROP_SIZES_LIST" or a named submenu), made once and kept in the
 * menu-item list. The stream is not written. Null when there is none. */
TARVEX_API void* CFG_CompileMenu(const FileSpec* master, Stream* stream, int32_t bar, const char* name);
TARVEX_API void* CFG_CompileMenuItem(const FileSpec* master, Stream* stream, const char* name);
/* New objects: a menu bar; a menu and an item with empty texts and command
 * id -2. Null when they cannot be made. */
TARVEX_API void* CFG_CreateMenuBar(void);
TARVEX_API void* CFG_CreateMenu(void);
TARVEX_API void* CFG_CreateMenuItem(void);
/* Appends an item to the menu-item list (made with its separator item
 * first); the list owns it. -1, with the item destroyed, when it cannot. */
TARVEX_API int32_t CFG_AddMenuItem(void* item);
/* Makes bar N (from 1) when it is missing and appends the menu (null:
 * none) as its last child; 0 or -1. */
TARVEX_API int32_t CFG_AddMenuToBar(int32_t number, void* menu);
/* Appends to the entries of a menu or item the first item of the
 * menu-item list with the command id (for -1, with the name too); -1 when
 * there is none. */
TARVEX_API int32_t CFG_AddMenuEntry(void* menuOrItem, int32_t command, const char* name);
/* Destroy steps of a menu and an item: their entries lists go, the items
 * stay in the menu-item list. -1 for another object. */
TARVEX_API int32_t CFG_ReleaseMenuEntries(void* menu);
TARVEX_API int32_t CFG_ReleaseItemEntries(void* item);
/* Tests: the menu-item list (the separator item at index 0). */
TARVEX_API void* cfg_GetMenuItems(void);
/* Visits the entries of a menu or named submenu depth first: proc gets the
 * item, its depth (0 for the menu's own entries) and 1 when the item is a
 * named submenu already being walked (a cycle: it is not entered again).
 * Nesting deeper than 16 is not entered. A nonzero answer of proc stops the
 * walk and is answered; -1 for an object that is no menu or item. */
typedef int (*CfgMenuWalkProc)(void* item, int32_t depth, int32_t cycle, void* context);
TARVEX_API int32_t cfg_WalkMenuEntries(void* object, CfgMenuWalkProc proc, void* context);
/* ==== end User-interface configuration file (CFG_) ==== */

TARVEX_EXTERN_C_END

#endif
