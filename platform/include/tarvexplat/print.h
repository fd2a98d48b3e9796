/* Printers that write page images to files. A file printer is registered
 * by name with its page size in device pixels, depth, resolution, default
 * orientation and raster capabilities; CreateDC of that name gives a
 * printer context that draws on a white page. EndPage writes the page as a
 * PNG file into the printer's folder (page-1.png, page-2.png, ... counted
 * over the printer's life; 1-bit grey for a printer of 1 bit, else RGB;
 * pHYs holds the resolution). Each job also becomes one PDF file, a page
 * per sheet sized in points with the sheet's image filling it and the
 * document name of StartDoc as its /Title: written beside its place and
 * renamed to job-N.pdf (N counted over the printer's life) at EndDoc;
 * AbortDoc leaves no PDF. A printer with RC_BANDING hands out its page in bands
 * through Escape(NEXTBAND), ending in an empty band. Test modes (set
 * through plat_SetPrinterTestMode) make the driver hand out the whole page
 * as its first band, or every band twice, fail the context, or discard
 * the pages. The Windows initialisation file
 * lists the file printers as installed printers: a key of section
 * "devices" per printer ("winspool,FILE:"), the first printer added as the
 * default ("device" of section "windows") and "NullPort" "None", unless the
 * file itself holds these keys. Names and answers follow the Windows API. */
#ifndef TARVEXPLAT_PRINT_H
#define TARVEXPLAT_PRINT_H

#include "tarvexplat/gdi.h"
#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Escape codes and answers. */
#define NEXTBAND 3
#define SETABORTPROC 9
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
/* RASTERCAPS: the device asks for banding. */
#define RC_BANDING 0x0002

typedef BOOL (*ABORTPROC)(HDC dc, int code);

typedef struct tagDOCINFO {
  int cbSize;
  const char* lpszDocName;
  const char* lpszOutput;
  const char* lpszDatatype;
  DWORD fwType;
} DOCINFO;

typedef struct PlatFilePrinter {
  int width;        /* page in device pixels */
  int height;
  int bitsPerPixel; /* 1, 8 or 24 */
  int dpiX;
  int dpiY;
  int rasterCaps;   /* RC_ bits answered for RASTERCAPS */
  int bandHeight;   /* rows of a driver band (RC_BANDING); 0: a quarter page */
  const char* folder; /* where the pages are written */
  int orientation;    /* default DMORIENT_ (0 portrait); width and height are the portrait sheet's */
} PlatFilePrinter;

#define PLAT_PRINT_NORMAL 0
#define PLAT_PRINT_WHOLE_PAGE 1 /* the first band is the whole page */
#define PLAT_PRINT_BANDS_TWICE 2 /* every band is handed out twice */
#define PLAT_PRINT_FAIL_DC 3 /* CreateDC of the printer answers null */
#define PLAT_PRINT_DISCARD 4 /* pages are drawn and counted, no file is written */

/* Device modes: the fields a file printer answers and takes. */
#define DM_ORIENTATION 0x00000001
#define DM_COPIES 0x00000100
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DM_OUT_BUFFER 2
#define DM_IN_PROMPT 4
#define DM_IN_BUFFER 8
typedef struct DEVMODE {
  char dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
} DEVMODE;

/* 0, or -1 for a missing name or a page of no or more than 32767 pixels a
 * side. A printer of the same name is replaced. */
PLAT_API int plat_AddFilePrinter(const char* name, const PlatFilePrinter* printer);
PLAT_API int plat_SetPrinterTestMode(const char* name, int mode);
/* Pages written and bands handed out (empty bands included) since the
 * printer was added; -1 for an unknown name. */
PLAT_API int plat_PrinterPages(const char* name);
PLAT_API int plat_PrinterBands(const char* name);
/* Removes every file printer (contexts made from them stay usable). */
PLAT_API void plat_ResetPrinters(void);

/* The device mode of printer device (its default orientation, one copy):
 * with mode 0 the size of a DEVMODE; with DM_OUT_BUFFER the defaults, with
 * DM_IN_BUFFER as well the fields of in that dmFields names (orientation
 * and copies) merged into out; IDOK (1). -1 for an unknown printer. The
 * printer's own settings never change. */
PLAT_API long DocumentProperties(HWND window, HANDLE printer, const char* device, DEVMODE* out, const DEVMODE* in,
                                 DWORD mode);
/* Opening a printer by name: TRUE with a handle for a file printer, FALSE
 * otherwise. PrinterProperties succeeds and changes nothing. */
PLAT_API BOOL OpenPrinter(const char* name, HANDLE* printer, void* defaults);
PLAT_API BOOL ClosePrinter(HANDLE printer);
PLAT_API BOOL PrinterProperties(HWND window, HANDLE printer);
/* Tests: the full name of the PDF file the printer's last finished job
 * wrote (empty when none; valid till the next call). */
PLAT_API const char* plat_PrinterLastPdf(const char* name);

/* A printer context of a file printer named device (driver and output are
 * not used; devMode's orientation and copies are taken when its dmFields
 * name them: a landscape context is the sheet turned); null for an unknown
 * printer or one in the failing mode. Removed with DeleteDC. */
PLAT_API HDC CreateDC(const char* driver, const char* device, const char* output, const void* devMode);
/* The job: StartDoc answers a job number above 0; StartPage starts a white
 * page; EndPage writes it (SP_APPABORT when the abort procedure answers
 * FALSE, which ends the job); AbortDoc drops the job. SP_ERROR outside a
 * job or page. */
PLAT_API int StartDoc(HDC dc, const DOCINFO* info);
PLAT_API int EndDoc(HDC dc);
PLAT_API int AbortDoc(HDC dc);
PLAT_API int StartPage(HDC dc);
PLAT_API int EndPage(HDC dc);
/* The abort procedure is asked (code 0) at every band and page end. */
PLAT_API int SetAbortProc(HDC dc, ABORTPROC proc);
/* NEXTBAND: out is a RECT receiving the next band in device pixels (empty
 * after the last one; on a printer without banding the whole page once,
 * then empty). Answers 1, SP_ERROR outside a page or for another escape,
 * SP_APPABORT when the abort procedure answers FALSE. */
PLAT_API int Escape(HDC dc, int escape, int inCount, const void* in, void* out);

/* Capabilities of a printer as its driver answers them. DC_COPIES: the
 * largest number of copies the driver makes itself (1 unless the test set
 * another with plat_SetPrinterCopies, which may set -1, a driver's error
 * answer). -1 for an unknown printer or another capability. */
#define DC_COPIES 18
PLAT_API long DeviceCapabilities(const char* device, const char* port, unsigned short capability, char* output,
                                 const void* devMode);
/* Tests: the copies answer of a printer (name null: every printer's answer
 * back to 1). */
PLAT_API void plat_SetPrinterCopies(const char* name, long copies);

#ifdef __cplusplus
}
#endif

#endif
