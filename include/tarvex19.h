/* Printing and fax (tarvex19): the print object, the print settings, the
 * banner band, printing on printers of the platform, plot-server and
 * FileNet print files, fax sheets and jobs. Exports PRN_. */
#ifndef TARVEX19_H
#define TARVEX19_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Print object and print state (PRN_) ==== */
/* How a page is scaled on its sheets. */
enum PrintScaleCode {
  PRN_SCALE_FIT = 1,
  PRN_SCALE_ACTUAL = 2,
  PRN_SCALE_HALF_PAGE = 4,
  PRN_SCALE_ACTUAL_OR_FIT = 8,
  PRN_SCALE_NONE = 16,
  PRN_SCALE_FIT_WIDTH = 32,
  PRN_SCALE_FIT_LENGTH = 64
};
/* Which way a page is turned on its sheets. */
enum PrintOrientationCode {
  PRN_ORIENT_PORTRAIT = 1,
  PRN_ORIENT_LANDSCAPE = 2,
  PRN_ORIENT_BEST_FIT = 4,
  PRN_ORIENT_MIN_LENGTH = 8,
  PRN_ORIENT_AS_PRINTER = 16
};
/* The kinds of printer. */
enum PrinterKind { PRN_KIND_WINDOWS = 1, PRN_KIND_PLOT = 2, PRN_KIND_FILENET = 3 };
/* What of a page is printed (the print dialog's result). */
enum PrintExtent {
  PRN_EXTENT_PAGE = 1,
  PRN_EXTENT_SHOWN_LAYERS = 2,
  PRN_EXTENT_AS_DISPLAYED = 4,
  PRN_EXTENT_ACTIVE_RASTER = 8,
  PRN_EXTENT_ACTIVE_CHANGES = 16,
  PRN_EXTENT_SHOWN_RASTER = 32,
  PRN_EXTENT_SHOWN_CHANGES = 64,
  PRN_EXTENT_CANCELLED = 0x8000
};
/* The run's result when the user stopped it (never reported as an error). */
#define PRN_USER_ABORT (-2701)
#define PRN_TITLE_SIZE 81
#define PRN_BANNER_SLOTS 6
#define PRN_BANNER_TEXT_SIZE 256

/* The printer context a sheet is drawn through: the context and, third
 * word, the raster operation of bilevel bitmaps (SRCAND). */
typedef GuiRef PrintDrawRef;

typedef struct PrintBannerSlot {
  char* text;        /* a 256-byte block holding CR LF line ends, or null */
  uint32_t position; /* 1-3 header left, centre, right; 4-6 footer */
} PrintBannerSlot;

/* The print object: a pseudo document window (class 1538) to which the
 * views of the printed pages belong for one print or fax run. */
typedef struct PrintDocwin {
  ObjectHeader header;
  void* docwin;              /* the document window being printed */
  GuiRef owner;              /* its window: the document window's or the caller's */
  void* page;                /* the page being printed */
  uint32_t scaleCode;        /* PrintScaleCode */
  uint32_t orientationCode;  /* PrintOrientationCode */
  uint32_t printerKind;      /* PrinterKind */
  int16_t copies;
  int32_t tiling;            /* 1: the page at its scale over as many sheets as needed */
  int32_t landscapeSheet;    /* 1: the driver prints on landscape sheets */
  int32_t driverLandscape;   /* 1: the driver's default orientation is landscape */
  int32_t centre;            /* 1: centre the image on the sheet (no tiling) */
  int32_t banner;            /* 1: print the banner band */
  int32_t error;             /* 1: a page failed; the spooler document is aborted */
  int32_t dither;
  int32_t merge;
  int32_t bilevel;
  int32_t ditherValue;
  char title[PRN_TITLE_SIZE]; /* the printed document's name; the spooler sees 31 characters */
  double scaleCorrection;    /* factor of "actual size" on printers of the platform */
  double aspectCorrection;
  char device[256];          /* printer device, or the plot device's name */
  char driver[256];
  char port[256];
  PrintDrawRef draw;         /* the printer context and raster operation */
  int32_t extraRotation;     /* 1: a landscape default turned to portrait; image turned a quarter */
  void* bannerLayer;         /* the layer built for the current sheet, or null */
  char bannerFont[PRN_TITLE_SIZE];
  Measurement bannerFontHeight;
  PrintBannerSlot bannerSlots[PRN_BANNER_SLOTS];
  int32_t headerHeight;      /* banner header band in device units */
  int32_t footerHeight;
  int32_t savedHeaderHeight; /* kept while a sheet is printed turned */
  int32_t savedFooterHeight;
  int32_t turned;            /* 1: the sheet is printed in landscape orientation */
} PrintDocwin;

/* The print state the print dialog reads and writes (one per process). */
typedef struct PrintMiscVars {
  uint32_t selectionMask;
  void* currentPage;
  int16_t firstPage;         /* 1-based */
  int16_t lastPage;
  uint32_t rangeSwitch;      /* 0 the current page, 1 pages first to last */
} PrintMiscVars;

/* The fax state the fax dialog reads and writes (one per process). */
typedef struct FaxMiscVars {
  uint32_t selectionMask;
  void* currentPage;
  int16_t firstPage;
  int16_t lastPage;
  int16_t runningPage;       /* the page being faxed, from 1 */
  int16_t pageCount;         /* pages in the fax */
  uint32_t rangeSwitch;
  uint32_t tiling;
  uint32_t quality;          /* 1 normal, 2 fine */
  uint32_t banner;
  void* objectToDestroy;     /* left by the fax dialog; destroyed after the fax */
} FaxMiscVars;

/* A new print object of the document window (its page the window's current
 * page, its owner the window's window); null without memory. The
 * allocation is charged to owner (a source name). */
TARVEX_API PrintDocwin* prn_CreatePrintObject(void* docwin, const char* chargedTo);
/* Frees the banner texts and the banner layer and destroys the object. */
TARVEX_API void prn_DestroyPrintObject(PrintDocwin* print);
/* Fills the print object from the print preferences: 1 (the internal form
 * answers 0 or -1, see prn_FillPrintObject). */
TARVEX_API int16_t PRN_GetPrintInfo(PrintDocwin* print, struct PrintPrefs* prefs);
/* 0, or -1 for a printer of no known kind or no memory for a banner text. */
TARVEX_API int32_t prn_FillPrintObject(PrintDocwin* print, struct PrintPrefs* prefs);
/* Writes the print object back into the record and saves the record when
 * anything changed: 1 (-1 when a banner text could not be kept). */
TARVEX_API int16_t PRN_SetPrintInfo(PrintDocwin* print, struct PrintPrefs* prefs);
/* Frees the six banner texts and clears their pointers: 1. */
TARVEX_API int16_t PRN_DeleteBannerInfo(PrintDocwin* print);
/* The print state record of the process. */
TARVEX_API PrintMiscVars* PRN_GetMiscGlobalVars(void);
/* The fax state record of the process. */
TARVEX_API FaxMiscVars* prn_GetFaxMiscVars(void);
/* A property of a print object: 30 the banner layer, 102 the address of its
 * window reference, 109 its window, 111 the reference's first word; 0
 * otherwise. */
TARVEX_API intptr_t PRN_GetPrintDocwinProperty(void* printWindow, int32_t property);
/* Tests: the library's state (print and fax state, copy count, the banner
 * variables' names) back to its start. */
TARVEX_API void prn_ResetState(void);
/* ==== end Print object and print state ==== */

/* ==== Banner band (PRN_) ==== */
/* Copies the localised name of banner variable index (0-9) without its
 * brackets into buffer (at least 28 bytes): 0, or -1 for another index. */
TARVEX_API int16_t PRN_GetBannerVariable(int32_t index, char* buffer);
/* Expands one banner text for a sheet and escapes it for RTF into output
 * (outputSize bytes, at most 256 used): the length written. */
TARVEX_API int32_t prn_ExpandBannerText(const PrintDocwin* print, const char* text, char* output, size_t outputSize,
                                        int32_t page, int32_t pages, int32_t row, int32_t column);
/* The RTF text of a sheet's banner band (width and height in points) into
 * output (outputSize bytes, at most 8192 used): its length, or -1 when it
 * does not fit. */
TARVEX_API int32_t prn_WriteBannerRtf(const PrintDocwin* print, char* output, size_t outputSize, int32_t page,
                                      int32_t pages, int32_t row, int32_t column, int32_t width, int32_t height);
/* Builds the print object's banner layer for one sheet (width and height in
 * points, resolutions in dots per inch): 0, -1 without memory, or the RTF
 * reader's error. viewOwner's view of the page gets the layer as its
 * property 18. */
TARVEX_API int32_t prn_BuildBannerLayer(void* viewOwner, PrintDocwin* print, int32_t page, int32_t pages,
                                        int32_t row, int32_t column, int32_t orientation, int32_t width,
                                        int32_t height, int32_t xResolution, int32_t yResolution);
/* The same for the banner dialog's preview: the new banner layer, or null. */
TARVEX_API void* PRN_CreateBannerLayer(void* viewOwner, PrintDocwin* print, int16_t page, int16_t pages, int16_t row,
                                       int16_t column, int32_t orientation, int32_t width, int32_t height,
                                       int32_t xResolution, int32_t yResolution);
/* Destroys the print object's banner layer (its edit data and the layer). */
TARVEX_API void prn_DestroyBannerLayer(PrintDocwin* print);
/* ==== end Banner band ==== */

/* ==== Print runs (PRN_) ==== */
/* Prints from the menu with the print dialog: 0 after success, cancel or
 * the user's abort; -1 after a failure (message 320 shown). */
TARVEX_API int16_t PRN_Print(void* docwin, int32_t options);
/* Prints without a dialog for automation clients. pageMode 1 the current
 * page, 2 first to last, 3 all; tiling -1 or 0 off; scaleKind 1-5 and
 * orientationKind 1-4 (others keep the preferences); banner non-zero on.
 * Result as PRN_Print. */
TARVEX_API int16_t PRN_APIPrint(HWND window, void* docwin, int32_t options, int32_t pageMode, int32_t first,
                                int32_t last, int32_t copies, int32_t extent, int32_t tiling, int32_t scaleKind,
                                int32_t orientationKind, int32_t banner);
/* Prints one rectangle of a page (x0, x1, y0, y1 in page coordinates) as
 * displayed: 0 or -1, no message of its own. */
TARVEX_API int16_t PRN_PrintArea(void* docwin, void* page, const int32_t* rectangle, int32_t banner);
/* The printer set-up command: the printer selection dialog's result. */
TARVEX_API int32_t PRN_PrtSetup(HWND window);
/* Opens the printer by name and shows its properties: 0, or -1 when it
 * cannot be opened. */
TARVEX_API int16_t PRN_WinPrtSetup(HWND window, const char* printerName, const char* driverName,
                                   const char* portName);
/* The abort procedure of the spooler document: 1 while the user has not
 * aborted the page, else 0. */
TARVEX_API BOOL PRN_AbortProc(HDC dc, int code);
/* Printers of the platform: the spooler document of a run (0 or -1; other
 * kinds: 0, nothing done), its end (aborted when the error switch is set),
 * one page over as many sheets as its layout needs (0, -1 or -2701). */
TARVEX_API int32_t prn_StartLocalDoc(PrintDocwin* print);
TARVEX_API void prn_EndLocalDoc(PrintDocwin* print);
TARVEX_API int32_t prn_LocalPrintPage(PrintDocwin* print, intptr_t progress, int32_t page, int32_t lastPage);
/* Plot servers and FileNet print: one page (0, -1 or -2701; FileNet -2
 * for the user's abort); the job file of a run opened (its full name in
 * *jobFile), finished and handed to the plot server, or discarded with the
 * page files it lists that were made for it. */
TARVEX_API int32_t prn_RemotePrintPage(PrintDocwin* print, void* page, int32_t extent, const char* jobFile,
                                       intptr_t progress, int32_t pageNumber, int32_t lastPage);
TARVEX_API int32_t prn_FileNetPrintPage(PrintDocwin* print, void* page, int32_t extent, intptr_t progress);
TARVEX_API int32_t prn_OpenPrintJob(PrintDocwin* print, struct PrintPrefs* prefs, char* jobFile, size_t size);
TARVEX_API int32_t prn_FinishPrintJob(PrintDocwin* print, struct PrintPrefs* prefs, const char* jobFile);
TARVEX_API void prn_DiscardPrintJob(const char* jobFile);
/* ==== end Print runs ==== */

/* ==== Fax (PRN_) ==== */
/* Faxes with the fax dialog (owner: the window reference owning it): 0 or
 * -1. */
TARVEX_API int16_t PRN_Fax(const GuiRef* owner, void* docwin);
/* Faxes without a dialog: phone at most 58 characters and no control
 * character, quality 1 normal or 2 fine, scaleKind 1-5, orientationKind
 * 1-4, pageMode 1 current page, 2 first to last, 3 all; anything else -1
 * before a file is written. jobName (260 bytes, optional) receives the
 * finished job file's full name. 0 or -1. */
TARVEX_API int16_t PRN_APIFax(const GuiRef* owner, void* docwin, const char* phone, int32_t pageMode, int32_t first,
                              int32_t last, int32_t extent, int32_t quality, int32_t tiling, int32_t scaleKind,
                              int32_t orientationKind, char* jobName);
/* ==== end Fax ==== */

TARVEX_EXTERN_C_END

#endif
