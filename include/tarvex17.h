/* Raster pipeline (tarvex17): the pipeline engine, raster objects, raster
 * operations and the transform stages and codecs. Exports PIL_, ICL_, RSL_
 * and TRL_. */
#ifndef TARVEX17_H
#define TARVEX17_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Raster pipeline services (PIL_, ICL_, RSL_) ==== */
/* The raster of a paste element in the paste format. pasteElement is a
 * PasteElement (tarvex_elements.h). V3 read: 0, or -1 when no raster could be
 * read (fills the raster, a copy of its colour table and the resolutions).
 * V2 read: the older format's raster object, or null. Write: 0 or non-zero. */
TARVEX_API int32_t PIL_PasteV3Read(Stream* stream, void* pasteElement);
TARVEX_API void* PIL_PasteV2Read(Stream* stream, int32_t size1, int32_t size2);
TARVEX_API int32_t PIL_PasteWrite(Stream* stream, void* pasteElement);
/* A raster built row by row for a paste: Open (width, height, coding 4
 * one-bit rows, 5 byte-per-pixel rows, 8 three planes) gives a builder or
 * null; AddDGN88Line (builder, line kind 9 unpacked, 10 PackBits, 12 run
 * lengths, count, data) answers 0 or non-zero for a refused row; Close
 * gives the finished raster and releases the builder. */
TARVEX_API void* PIL_BuildPaste_Open(int32_t width, int32_t height, int32_t coding);
TARVEX_API int32_t PIL_BuildPaste_AddDGN88Line(void* builder, int32_t kind, int32_t count, const void* data);
TARVEX_API void* PIL_BuildPaste_Close(void* builder);
/* AddDGN88Line with the bytes' length given: a line never reads past size
 * bytes (AddDGN88Line takes count bytes for kinds 9 and 10 and at most
 * count + 1 runs for kind 12). Line kind 12 stops at the run that first
 * passes count columns or at the end of the bytes. */
TARVEX_API int32_t pil_BuildPaste_AddLine(void* builder, int32_t kind, int32_t count, const void* data,
                                          uint32_t size);
/* Cuts the part of a raster layer under the rectangle (XWORK, in the work
 * coordinates of map, the view's map; {x0, x1, y0, y1}) of the document
 * window into a new raster, white where it leaves the layer's raster, and
 * fills the paste element (PasteElement) with it, its colour table,
 * resolutions and rotation code. The abort slot is set to 0. 0, or -1 with
 * the element unchanged. */
TARVEX_API int32_t PIL_Cut(const GuiRef* gui, const MplRect* rect, void* layer, const DisplayBlock* display,
                           void* pasteElement, int32_t* abortSlot, const MapRecord* map);
/* Paints the raster of a paste element (dcRecord: a record whose first
 * field is the device context) into its placed rectangle as the view map
 * and display block show it: only the part inside the display rectangle,
 * opaque or transparent by the paste's mode, a bilevel raster at a free
 * angle as turned runs. The context's state (its clip region included) is
 * restored. -1 without a paste or raster, for a paste too small or outside
 * the view, or when the drawing failed; else 0. The colour is not used. */
struct PasteElement;
TARVEX_API int32_t PIL_Paste(void* dcRecord, const MapRecord* map, const struct PasteElement* paste,
                             uint32_t colour, const DisplayBlock* display);
/* Prints one page (or layer) as the owner's view shows it onto the printer
 * context of gui (its first field; its third the raster operation for
 * bilevel bitmaps), in the driver's bands, in bands cut from the "Print
 * Buffer Size" budget, or straight onto a device without bitmap transfer;
 * strip non-zero cuts columns instead of rows; progress is the parent
 * progress level or 0. 0, -1 (message 1325 logged) or -2701 when the user
 * aborted. */
TARVEX_API int32_t PIL_PrintImage(void* owner, void* page, const GuiRef* gui, int32_t strip, intptr_t progress);
/* Print, FileNet and fax files of what the owner's view shows of a page,
 * written into the open stream from its position: TarvexPrint in the
 * format and data type of the caller's header (2 G4, 6 PCX, 13 G3, 23 CCRF,
 * 46 TBL lines), FileNetPrint as a FileNet file of G4 tiles (even lines,
 * width a multiple of 16), TarvexFax as a G3 page of 1728 pixels a line
 * behind the caller's header. They fill in the header's size; abortSlot
 * receives 1 after the user's abort. 0, or -1 on failure or abort. */
TARVEX_API int32_t PIL_TarvexPrint(void* owner, Stream* stream, struct RastHeaderObject* header, void* page,
                                   int32_t* abortSlot, intptr_t progress);
TARVEX_API int32_t PIL_FileNetPrint(void* owner, Stream* stream, struct RastHeaderObject* header, void* page,
                                    int32_t* abortSlot, intptr_t progress);
TARVEX_API int32_t PIL_TarvexFax(void* owner, Stream* stream, struct RastHeaderObject* header, void* page,
                                 int32_t* abortSlot, intptr_t progress);
/* 1 when the page must be rendered by the merge stage (rotation, mirror, a
 * banner layer of the owner, a shown vector layer or several shown
 * layers); else 0 with *single the one shown layer (left alone when none). */
TARVEX_API int32_t pil_PrintNeedsMerge(void* owner, void* page, const DisplayBlock* display, void** single);
/* Non-zero once the user aborted the page being printed (till the next). */
TARVEX_API int32_t PIL_GetbUserAbort(void);
/* Tests: the print module's state back to its start. */
TARVEX_API void pil_ResetPrintState(void);
/* The number of bands a page of width x height device pixels (right minus
 * left, bottom minus top) is cut into for a budget of budgetKb kilobytes
 * and the given colour count; rowBits receives the padded row (optional). */
TARVEX_API int32_t pil_OwnBandCount(int32_t width, int32_t height, int32_t budgetKb, int32_t colours,
                                    int32_t* rowBits);


/* Load pipeline builder: from the stream at the image data and its header,
 * adds the source, the decoders and conversions of the header's data type
 * and (with raster given) the raster writer, and leaves the current node
 * where decoded lines come out. area (first and last column, first and last
 * line), lineCount and width arrive as the padded size; conversions that
 * change the size update them. flags: 4 ordinary load, 6 reduced, 0x8002
 * tolerant reload, 0xC002 decode-all reload. Answers the line form (4 TBL,
 * 5 8-bit, 8 24-bit), 0 when the data are kept coded and no lines come out,
 * -1 on failure (an unsupported data type shows message 1338). */
TARVEX_API int PIL_BuildLoadPipe(Stream* file, struct RastHeaderObject* header, PipeLine* pipe, int32_t area[4],
                                 int32_t* lineCount, uint16_t* width, uint16_t flags, NRastDataObject** raster,
                                 RastCon** rasterContext, int32_t* cancel);
/* Raster load: the stream stands at the header. PIL_LoadRaster decides
 * between a full and a reduced load (a screen-sized copy behind the raster
 * through its next link, class 1) and falls back to a decoded or tolerant
 * reload of damaged data; PIL_RasterLoad runs one load pipeline. The raster
 * (one reference, the caller's), or null. */
TARVEX_API void* PIL_LoadRaster(Stream* file, struct RastHeaderObject* header);
TARVEX_API void* PIL_RasterLoad(Stream* file, struct RastHeaderObject* header);
/* Raster save into an open stream, from its position on, in the format and
 * data type: PIL_SaveRast from a raster object, PIL_SaveRastAsViewed what a
 * view shows of a layer or page (merged, square pixels), PIL_SaveRastLayer
 * a layer's raster (directly, or through a view where the format cannot
 * keep its aspect, rotation or inversion). header is the source header
 * (copied, never changed); map gives the rotation recorded on a direct
 * save; progress non-zero shows a progress display that can abort;
 * rasterOut receives a raster of the lines as written, headerOut a copy of
 * the written header (HEL_FreeHeader); page (0 or more) is recorded;
 * chainLink (TIFF) carries the directory link from page to page of one
 * stream, 0 for the first. 0, or a negative status; bytes already written
 * stay in the stream. */
TARVEX_API int32_t PIL_SaveRast(void* raster, Stream* stream, struct RastHeaderObject* header,
                                const MapRecord* map, int32_t formatId, int32_t dataType, int32_t progress,
                                const DisplayBlock* display, void** rasterOut,
                                struct RastHeaderObject** headerOut, int32_t page, uint32_t* chainLink);
TARVEX_API int32_t PIL_SaveRastAsViewed(void* view, void* layer, Stream* stream, struct RastHeaderObject* header,
                                        const MapRecord* map, int32_t formatId, int32_t dataType, int32_t progress,
                                        const DisplayBlock* display, void** rasterOut,
                                        struct RastHeaderObject** headerOut, int32_t page, uint32_t* chainLink);
TARVEX_API int32_t PIL_SaveRastLayer(void* layer, Stream* stream, struct RastHeaderObject* header,
                                     const MapRecord* map, int32_t formatId, int32_t dataType, int32_t progress,
                                     const DisplayBlock* display, void** rasterOut,
                                     struct RastHeaderObject** headerOut, int32_t page, uint32_t* chainLink);
/* Header steps of every pipeline that writes a raster file. CopyHeader: a
 * new header converted to the format, resolutions of 0 made 200 (null on
 * failure). FitToFormat: a clip stage padding or cutting the lines to the
 * format's size rules (rect: first and last column, first and last line of
 * the source; lines and width in-out); 0 or the clip's status. WriteHeader:
 * the first write at the stream's position, 0, or -1 with the header
 * freed. FinishHeader: strip positions, trailers and index records after
 * the data, the decision on previews and the rewrite at start (rewrite
 * non-zero: also for formats that need none); 0 or -1. */
TARVEX_API struct RastHeaderObject* pil_SaveCopyHeader(struct RastHeaderObject* header, int32_t formatId);
/* PIL_SaveRast of a raster alone (no map, progress, display block, slots,
 * page or link) that keeps the header's rotation and mirror where the
 * format records them: a paste's rotation code. 0 or a negative status. */
TARVEX_API int32_t pil_SaveRastTurned(void* raster, struct Stream* file, struct RastHeaderObject* header, int32_t formatId,
                                      int32_t dataType);
TARVEX_API int pil_SaveFitToFormat(PipeLine* pipe, const int32_t rect[4], struct RastHeaderObject* header,
                                   int32_t* lines, uint16_t* width);
TARVEX_API int32_t pil_SaveWriteHeader(struct RastHeaderObject* header, Stream* stream);
TARVEX_API int32_t pil_SaveFinishHeader(struct RastHeaderObject* header, Stream* stream, int32_t start,
                                        int32_t rewrite);
/* The coding end of a save: progress (display non-zero, titled with name),
 * a raster copy of the lines (rasterSlot), the coding stages of the
 * header's data type for the line form and the writer. 0 when every stage
 * opened; -1 for another line form or a data type without stages; else
 * the or-ed statuses. */
TARVEX_API int pil_SaveAddEncoder(PipeLine* pipe, struct RastHeaderObject* header, int32_t lines, uint16_t width,
                                  int32_t* abortFlag, int32_t lineForm, Stream* stream, void** rasterSlot,
                                  intptr_t progress, const char* name);
/* Reduced images appended after a saved file's main image (TIFF pages,
 * TG4 images, FileNet): 0 or -1; the main image stays as written. */
TARVEX_API int32_t pil_WritePreviews(struct RastHeaderObject* header, Stream* stream, void* raster,
                                     int32_t progress);
/* Runs a raster layer through the pipeline: rotated by the angle (degrees,
 * 0 none), despeckled (size 0 none), cut to the clip (WORK, or null). The new
 * raster, or null. */
TARVEX_API void* PIL_LayerProcess(int32_t progress, void* layer, const MapRecord* map, float angle, int32_t keepSize,
                                  uint16_t despeckle, const Mer* clip, uint32_t* newLength, uint16_t* newWidth,
                                  struct ColourTable** colours, int32_t* cancel);
/* The raster through the pipeline as PIL_LayerProcess does: cut to the
 * clip, turned by the angle (keep size: cut back to the old size, centred;
 * else cut to 64000 columns at most), despeckled. 8-bit and colour rasters
 * are only cut, beyond the image with the index nearest white of *colours.
 * The new raster (the caller's) with its size, or null. */
TARVEX_API void* PIL_RastProcess(int32_t progress, void* raster, const MapRecord* map, float angle, int32_t keepSize,
                                 uint16_t despeckle, const Mer* clip, uint32_t* newLength, uint16_t* newWidth,
                                 struct ColourTable** colours, int32_t* cancel);
/* Measurements of a bilevel raster: its skew angle in degrees, and its ink
 * range {leftmost ink column, last toggle, white lines above, below}. 0, or
 * -1 when the raster cannot be read as TBL lines, the run fails or the user
 * cancelled. The layer forms answer 0 and do nothing for what is not a
 * raster layer with a raster. */
TARVEX_API int32_t PIL_GetDeskewAngle(int32_t progress, void* raster, double* angle, int32_t* cancel);
TARVEX_API int32_t PIL_GetLayerDeskewAngle(int32_t progress, void* layer, double* angle, int32_t* cancel);
TARVEX_API int32_t PIL_GetAutoCropRange(int32_t progress, void* raster, uint32_t range[4], int32_t* cancel);
TARVEX_API int32_t PIL_GetAutoCropLayerRange(int32_t progress, void* layer, uint32_t range[4], int32_t* cancel);
/* Deskew by the measured angle (-1 below 0.1 degrees: nothing to do) and
 * crop to the ink with a margin of two; 0 with the new raster in *result,
 * or -1. The file forms load a bilevel file, process it and save it in the
 * configuration's format under the output name (written beside it under a
 * temporary name, then renamed); 0 or -1. */
TARVEX_API int32_t PIL_AutoDeskewRast(void* raster, void** result);
TARVEX_API int32_t PIL_AutoCropRast(void* raster, void** result);
TARVEX_API int32_t PIL_AutoDeskewFile(const FileSpec* input, const FileSpec* output, int32_t configuration);
TARVEX_API int32_t PIL_AutoCropFile(const FileSpec* input, const FileSpec* output, int32_t configuration);
TARVEX_API void* PIL_LoadRasterReduced(Stream* file, struct RastHeaderObject* header);
TARVEX_API void* PIL_LoadRasterFallback(Stream* file, struct RastHeaderObject* header, int32_t position);
TARVEX_API void* PIL_LoadRasterDecoded(Stream* file, struct RastHeaderObject* header, int32_t position);
TARVEX_API void* PIL_LoadRasterTolerant(Stream* file, struct RastHeaderObject* header, int32_t position);
/* Paints the part of a raster layer (ElsData) under the display block's
 * clip rectangle into the window bitmap, reading the best raster of the
 * layer's chain: the coarsest one shown at most 1:1, else the finest; a
 * reduced copy found damaged becomes class 2 and the area is painted again
 * from the next best raster. 0 when painted; -1 when no map copy or
 * pipeline can be made or the data cannot be read as lines; otherwise the
 * failed opening's or run's result. */
TARVEX_API int PIL_DispRastLayer(void* layer, BitmapDesc* windowBitmap, const DisplayBlock* displayBlock,
                                 const MapRecord* viewMap);
/* A reduced copy of a TBL raster behind it (next link): 0 when made or not
 * needed, -1 or another failure value. */
TARVEX_API int32_t PIL_BuildPrevRast(void* raster, int32_t negative);
/* A view's scale and map by its zoom mode; rectangles {x0, x1, y0, y1}, the
 * x or y pair of b used unless both are 0 (then a's). 0 or -1. */
TARVEX_API int32_t PIL_CalcScale(intptr_t unused1, DisplayBlock* view, intptr_t unused2, MapRecord* map,
                                 const int32_t a[4], const int32_t b[4]);

/* Merges what the owner's view shows of a page (its shown raster and vector
 * layers at the view's scale, rotation and mirror) into a new raster, the
 * caller's. lines and width receive its size; progressTitle is the message
 * id of the progress display's title; *abortFlag is set to 0 at the start
 * and to 1 when the user aborts, memory is short or a colour merge is too
 * wide; mode above 1 asks for colour output; *colourTable receives the
 * merged image's colour table (two entries after dithering). The raster,
 * or null. */
TARVEX_API void* PIL_Merge(void* owner, void* page, int32_t* lines, uint16_t* width, int32_t progressTitle,
                           int32_t* abortFlag, int32_t mode, struct ColourTable** colourTable);

/* ==== end Raster pipeline services (PIL_, ICL_, RSL_) ==== */

/* ==== Pipeline engine (PIL_, TRL_) ==== */
/* Stage messages and results. */
#define ICL_MSG_START 1
#define ICL_MSG_DATA 2
#define ICL_MSG_END 3
#define ICL_MSG_CLOSE 4
#define ICL_FINISHED 3
#define ICL_ERROR (-2601)
/* Node kinds: the engine runs a pipeline whose root is a source. */
#define ICL_KIND_SOURCE 0
#define ICL_KIND_SINK 1
#define ICL_KIND_FILTER 2
#define ICL_KIND_FILTER3 3
/* Pipeline mode bit 0: tolerant (an erring branch ends alone). */
#define ICL_MODE_TOLERANT 1u

TARVEX_API PipeLine* ICL_OpenPipeLine(void);
TARVEX_API int ICL_AddTransToPipe(PipeLine* pipe, TransFunc fn, void* context, uint32_t outputSize,
                                  int kind);
TARVEX_API int ICL_SendMsg(PipeLine* pipe, int message);
TARVEX_API int ICL_PoolCopy(PipeLine* pipe);
TARVEX_API void ICL_ClosePipeLine(PipeLine* pipe);
TARVEX_API Trans* ICL_GetCurTrans(PipeLine* pipe);
TARVEX_API PipeLine* ICL_SetCurTrans(PipeLine* pipe, Trans* node);
TARVEX_API void ICL_SetMode(PipeLine* pipe, uint32_t mode);
TARVEX_API void ICL_OpenLib(void);
TARVEX_API void ICL_CloseLib(void);
/* Buffer cursors of the running (current) node. */
TARVEX_API void ICL_ResetInput(PipeLine* pipe);
TARVEX_API void ICL_ResetOutput(PipeLine* pipe);
TARVEX_API TransBuffer* ICL_GetNextInBuf(PipeLine* pipe);
TARVEX_API TransBuffer* ICL_GetNextOutBuf(PipeLine* pipe);
/* Points the current node's output chain at its input chain (length, data
 * and capacity copied into capacity-0 buffers): a unit passed by reference.
 * Answers 0, or -1 when a buffer cannot be made. */
TARVEX_API int icl_PassInput(PipeLine* pipe);
/* The engine's last log record and the number of records since the reset. */
typedef struct IclLogRecord {
  int routine;
  int message;
  intptr_t arg1;
} IclLogRecord;
TARVEX_API int icl_GetLog(IclLogRecord* last);
TARVEX_API void icl_ResetState(void);

/* Source, sink and utility stages. */
TARVEX_API int TRL_OpenReadDisk(PipeLine* pipe, struct Stream* stream, int32_t limit);
TARVEX_API int TRL_OpenWriteDisk(PipeLine* pipe, struct Stream* stream);
TARVEX_API int TRL_OpenReadS6(PipeLine* pipe, struct Stream* stream);
TARVEX_API int TRL_OpenWriteS6(PipeLine* pipe, struct Stream* stream);
TARVEX_API int TRL_OpenDump(PipeLine* pipe, const char* fileName);
TARVEX_API int TRL_OpenDeadEnd(PipeLine* pipe);
TARVEX_API int TRL_OpenDATAtoLINE(PipeLine* pipe, int form, int32_t lineCount);
TARVEX_API int TRL_OpenLINEtoDATA(PipeLine* pipe);
TARVEX_API int TRL_OpenDATAtoPL(PipeLine* pipe, const void* data, uint32_t count);
TARVEX_API int TRL_OpenLineCount(PipeLine* pipe, int32_t* result);
TARVEX_API int TRL_OpenBand(PipeLine* pipe, void* band, uint16_t lineCount, uint16_t bytesPerLine);
TARVEX_API int TRL_OpenBNDtoMSB(PipeLine* pipe, const void* band, uint16_t lineCount, uint16_t width);
TARVEX_API int TRL_OpenGR4toBND(PipeLine* pipe, void* band, int32_t* result);
TARVEX_API int TRL_OpenBackground(PipeLine* pipe);
TARVEX_API int TRL_OpenUpdateBox2(PipeLine* pipe, int titleId, int32_t steps, intptr_t startA,
                                  int32_t* cancelFlag, const char* startB, intptr_t openBox);
TARVEX_API int TRL_OpenRecordIndex(PipeLine* pipe, uint16_t entries, uint32_t* offsets,
                                   uint32_t* sizes, uint16_t unitsPerEntry);
TARVEX_API int TRL_OpenGetaTile(PipeLine* pipe, uint16_t width, int32_t length, uint16_t tileWidth,
                                uint16_t tileLength);
TARVEX_API int TRL_OpenTIFFsRead(PipeLine* pipe, struct Stream* stream,
                                 struct RastHeaderObject* header);
TARVEX_API int TRL_OpenCals2Read(PipeLine* pipe, struct Stream* stream,
                                 struct RastHeaderObject* header);
/* The same sources for a file that starts at stream position base: the
 * header's offsets count from there. The openers above read from base 0. */
TARVEX_API int trl_OpenTIFFsReadFrom(PipeLine* pipe, struct Stream* stream,
                                     struct RastHeaderObject* header, int64_t base);
TARVEX_API int trl_OpenCals2ReadFrom(PipeLine* pipe, struct Stream* stream,
                                     struct RastHeaderObject* header, int64_t base);
TARVEX_API int TRL_OpenWriteCals2(PipeLine* pipe, struct RastHeaderObject* header);
/* FileNet image files. The readers send the strips as G4 data with every
 * byte's bits reversed: the tiled reader (stream at the tile directory) one
 * buffer per tile column, the banded reader one buffer per band. The
 * writers take the G4 coder's output (a band of tiles, or one band) and
 * write the strip structure; the tiled writer also writes the file's
 * directory and image header, and rebuilds its raw strips at the end. */
TARVEX_API int TRL_OpenFileNetRead(PipeLine* pipe, struct RastHeaderObject* header, struct Stream* stream);
TARVEX_API int TRL_OpenBandedRead(PipeLine* pipe, struct RastHeaderObject* header, struct Stream* stream);
TARVEX_API int TRL_OpenFileNetWrite(PipeLine* pipe, struct Stream* stream, struct RastHeaderObject* header,
                                    uint16_t stripRows);
TARVEX_API int TRL_OpenFNTBandWrite(PipeLine* pipe, struct Stream* stream, struct RastHeaderObject* header,
                                    uint16_t bandRows);
/* One FileNet strip (coding type, rows, data) of the width as G4 data with
 * every byte's bits reversed; slack: bytes of the output kept free when G3
 * data are recoded. 0, or the strip's failure code (-1 to -7). */
TARVEX_API int32_t trl_FileNetStripToG4(uint8_t type, uint32_t rows, const uint8_t* data, uint32_t length,
                                        uint32_t width, uint8_t* out, uint32_t capacity, uint32_t slack,
                                        uint32_t* outLength);
/* The size of the tile of a tiled FileNet image in tile column `column`
 * and tile row `row` of the directory: narrow tiles are last at rotation 0,
 * first at 180; rotation 90 puts the narrow column first, 270 the short
 * row. 0, or -1 for a position outside the image. */
TARVEX_API int trl_FileNetTileSize(int32_t width, int32_t height, int32_t tileWidth, int32_t tileLength,
                                   int32_t rotation, int32_t column, int32_t row, int32_t* tileW, int32_t* tileH);
TARVEX_API int TRL_DummyGR4(intptr_t a, intptr_t b);
/* Scanning. The scanner's callbacks: read fills a pointer and a length and
 * answers 0 while data flow (-2: the scanner failed; anything else ends the
 * data); start and end are called as the scan starts and ends. */
typedef int32_t (*IsdReadFunc)(uint8_t** data, uint16_t* length);
typedef int32_t (*IsdEventFunc)(void);
/* Source of a scanner's data, one message per read. -2 from the read
 * callback answers -2601. 0 or -1. */
TARVEX_API int TRL_OpenISDscan(PipeLine* pipe, IsdReadFunc read, IsdEventFunc start, IsdEventFunc end);
/* Scroll-back buffer: holds at least depth lines (once that many came) and
 * releases one when capacity are held; rate is lines out per line in (1.0
 * one for one). The end message releases every held line. 0 or -1. */
TARVEX_API int TRL_OpenBuffer(PipeLine* pipe, int32_t depth, int32_t capacity, double rate);
/* Steers the buffer of that node: direction 1 forward, any other value
 * backward (each arriving line takes the newest held line away; the first
 * after a change one more); linePosition (optional) receives the lines
 * forwarded plus held; a position (non-zero) between the forwarded count
 * and that sum takes the newer lines away; a rate step (non-zero) changes
 * the cost of a released line by -20 a step (from 100 when it crosses),
 * held to 10..10000 hundredths. 0, or -1 for a position outside the buffer. */
TARVEX_API int TRL_ModifyBuffer(Trans* node, int32_t direction, int32_t position, int32_t rateStep,
                                int32_t* linePosition);
/* A whole scan: the scanner's data (coding 2 G4, 9 raw, 45 CTX, 50 MRLE)
 * pulled through the callbacks, decoded where needed, held back depth
 * lines (negative: a buffer of twice that), deskewed by angle (degrees, 0
 * none), despeckled, measured (detectedAngle non-null receives the skew),
 * shown in the live window from its left column and in the overview, and
 * stored as a new raster (*rasterOut; G4 data kept as they come when
 * nothing needs lines) and/or written into the file in the format and data
 * type (written beside it, then renamed). lines 0x7FFFFFFF when unknown:
 * the count found is stored. The run's result (0: completed; -2601 when
 * the scanner failed), or -1 when nothing could run. */
TARVEX_API int32_t PIL_ScanISD(const GuiRef* liveView, const GuiRef* overview, void** rasterOut, int32_t lines,
                               int32_t width, int32_t depth, int32_t coding, struct ColourTable* colours,
                               int32_t xres, int32_t yres, int32_t formatId, int32_t dataType, const char* fileName,
                               int32_t rotation, int32_t invert, int32_t leftColumn, int32_t unused,
                               int32_t despeckle, double* detectedAngle, double angle, IsdReadFunc read,
                               IsdEventFunc start, IsdEventFunc end);
/* Steers the running scan from its callbacks: the live view's left column,
 * the direction (1 forward, 0 backward: the buffer takes lines back, the
 * views scroll back, an MRLE decoder counts down), a rate step of the
 * buffer; linePosition (optional) receives the lines forwarded plus held.
 * Answers 0. */
TARVEX_API int32_t PIL_ScanISDModify(int32_t position, int32_t unused1, int32_t unused2, int32_t unused3,
                                     int32_t unused4, int32_t direction, int32_t rateStep, int32_t* linePosition);
/* Tests: the scan state back to its start; the running scan's buffer node. */
TARVEX_API void pil_ResetScanState(void);
TARVEX_API Trans* pil_ScanBufferNode(void);
/* The running scan's MRLE decoder node (null when none). */
TARVEX_API Trans* pil_ScanMRLENode(void);
/* Tests: the buffer's lines held, lines forwarded and rate in hundredths. */
TARVEX_API int trl_BufferState(Trans* node, int32_t* held, int32_t* forwarded, int32_t* rate);
/* ==== end Pipeline engine (PIL_, TRL_) ==== */

/* ==== Raster objects (RSL_) ==== */
/* RastCon mode bits. */
#define RSL_MODE_BLOCK_PER_UNIT 1u
#define RSL_MODE_READ 2u
#define RSL_MODE_RESTARTS 4u
#define RSL_MODE_WRITE 8u
/* Size of a packed data block. */
#define RSL_PACKED_BLOCK 64100u

TARVEX_API NRastDataObject* RSL_NAllocRast(int32_t width, int32_t length, int32_t tileWidth,
                                           int32_t planes);
TARVEX_API int RSL_NFreeRast(void* raster);
TARVEX_API int RSL_FreeRast(void* raster);
TARVEX_API void* RSL_DupRast(void* raster);
TARVEX_API NRastDataObject* RSL_NDupRast(NRastDataObject* raster);
TARVEX_API int RSL_DestroyPrivateNRastDataObject(void* object);
TARVEX_API int RSL_DestroyPrivateRastDataObject(void* object);

TARVEX_API RastCon* RSL_OpenRast(void* raster, int32_t area[4], uint32_t mode);
TARVEX_API int RSL_CloseRast(RastCon* con);
TARVEX_API int RSL_NAddBlock(RastCon* con, int k, uint32_t count, const void* bytes);
TARVEX_API int RSL_NAddSS(RastCon* con, int k, uint32_t position, int32_t line, uint32_t bit,
                          uint32_t dataLength, const void* data);
TARVEX_API uint8_t* RSL_NGetBlock(RastCon* con, int k, uint32_t* count);
TARVEX_API int RSL_IsLineStorage(void* raster);

TARVEX_API int32_t RSL_GetVersion(void* object);
TARVEX_API int32_t RSL_GetNumStrips(void* raster);
TARVEX_API int32_t RSL_GetDataType(void* raster);
TARVEX_API int32_t RSL_GetLength(void* raster);
TARVEX_API int32_t RSL_GetWidth(void* raster);
TARVEX_API int32_t RSL_GetTLength(void* raster);
TARVEX_API int32_t RSL_GetTWidth(void* raster);
TARVEX_API int32_t RSL_GetClass(void* raster);
TARVEX_API int32_t RSL_GetNegative(void* raster);
TARVEX_API double RSL_GetScale(void* raster);
TARVEX_API struct ColourTable* RSL_GetColour(void* raster);
TARVEX_API void* RSL_GetNext(void* raster);
TARVEX_API void RSL_SetScale(void* raster, double scale);
TARVEX_API void RSL_SetClass(void* raster, int32_t rasterClass);
TARVEX_API void RSL_SetNegative(void* raster, int32_t negative);
TARVEX_API void RSL_SetNext(void* raster, void* next);
TARVEX_API void RSL_SetTLength(void* raster, int32_t tileLength);
TARVEX_API void RSL_SetTWidth(void* raster, int32_t tileWidth);
TARVEX_API void RSL_SetColour(void* raster, struct ColourTable* colour);
TARVEX_API void* RSL_GetBaseRast(void* raster);
TARVEX_API void RSL_SetJPEG_PARMS(void* raster, const void* parms);
TARVEX_API void* RSL_GetJPEG_PARMS(void* raster);

TARVEX_API uint32_t RSL_GetModeCon(RastCon* con);
TARVEX_API int32_t RSL_GetNumStripsCon(RastCon* con);
TARVEX_API NRastDataObject* RSL_GetRSLCon(RastCon* con);
TARVEX_API int32_t RSL_GetDataTypeCon(RastCon* con);
TARVEX_API void RSL_SetDataTypeCon(RastCon* con, int32_t dataType);
TARVEX_API int32_t RSL_GetTLengthCon(RastCon* con);
TARVEX_API void RSL_SetScaleCon(RastCon* con, double scale);
TARVEX_API RastSS* RSL_GetUsingSSCon(RastCon* con, int k);
TARVEX_API int32_t RSL_GetSSLineCon(RastCon* con, int k);
TARVEX_API uint32_t RSL_GetSSBitCon(RastCon* con, int k);
TARVEX_API uint32_t RSL_GetSSNumDataCon(RastCon* con, int k);
TARVEX_API uint8_t* RSL_GetSSDataCon(RastCon* con, int k);
TARVEX_API uint32_t RSL_GetSSByteOffset(RastCon* con, int k);
/* ==== end Raster objects (RSL_) ==== */

/* ==== Line forms ==== */
/* Line form codes exchanged between stages. */
#define TRL_FORM_TBL 4
#define TRL_FORM_BYTE 5
#define TRL_FORM_RGB 8
/* A TBL line holds at most this many transitions (plus 3 or 4 terminators). */
#define TRL_TBL_MAX_TRANSITIONS 9996
/* Entries of a TBL line buffer: the most transitions and four terminators. */
#define TRL_TBL_ENTRIES (TRL_TBL_MAX_TRANSITIONS + 4)
/* Bytes of a TBL line buffer (20000), the output size of most stages. */
#define TRL_TBL_BUFFER (2u * TRL_TBL_ENTRIES)

/* One MSB line to transition entries (no terminators); limit is width + 1.
 * Reads ceil((limit - 1) / 8) bytes; changes beyond limit (padding bits) are
 * dropped, so at most limit entries are written: tbl must hold limit.
 * Answers the number of entries written. */
TARVEX_API int TRL_MSB_to_TBL(const uint8_t* msb, uint16_t* tbl, int32_t limit);
TARVEX_API int TRL_OpenMSBtoTBL(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenTBLtoMSB(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenTBLtoBYT(PipeLine* pipe, uint16_t runLimit, uint16_t width, uint32_t mode);
TARVEX_API int TRL_OpenBYTtoTBL(PipeLine* pipe, uint16_t width, uint32_t mode);
TARVEX_API int TRL_OpenTTCheck(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenTBLto8BIT(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenTBLx2(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenRAWtoMSB(PipeLine* pipe, uint16_t width, int32_t bitsPerPixel,
                                int32_t headerFormatId);
TARVEX_API int TRL_OpenRAWtoTILE(PipeLine* pipe, int32_t lineBytes, int32_t tileBytes,
                                 uint32_t rowsPerBand);
TARVEX_API int TRL_OpenTiletoMSB(PipeLine* pipe, struct RastHeaderObject* header);
TARVEX_API int TRL_OpenFlipBits(PipeLine* pipe, uint32_t routine);
TARVEX_API int TRL_OpenFlipBytes(PipeLine* pipe);
TARVEX_API int TRL_OpenNegate(PipeLine* pipe);
TARVEX_API int TRL_OpenNegateRaw(PipeLine* pipe, uint16_t width, uint16_t unused);
TARVEX_API int TRL_OpenMirror(PipeLine* pipe, uint16_t width);
/* Reverses the bit order of n bytes in place (bit 7 becomes bit 0). */
TARVEX_API void trl_ReverseBits(uint8_t* bytes, uint32_t n);
/* Undoes TIFF's horizontal differencing (predictor 2) on rows of width
 * pixels of `samples` samples of bitsPerSample bits; only 8-bit samples are
 * undone (any other size answers -1). */
TARVEX_API int trl_OpenUndoDifferencing(PipeLine* pipe, uint16_t width, int32_t samples, int32_t bitsPerSample);
/* ==== end Line forms ==== */

/* ==== CCITT and run-length codecs (TRL_) ==== */
/* CCITT Group 3 and Group 4 decoding into TBL lines. dataType: 12 G4,
 * 3 G3 one-dimensional, 10 G3 as in TIFF compression 2, 11 G3 two-
 * dimensional, 16 G4 tiled, 2 G3 one-dimensional tiled (the tiled types give
 * per-tile line records for TRL_OpenCombTileTBLS, every tile of the tile
 * width; the last band stops after lastLine). lastLine is the 0-based
 * number of the last line delivered. con (optional) keeps the compressed
 * data and restart points in a raster being written, or starts at the
 * restart point of a raster being read. */
TARVEX_API int TRL_OpenG4G3toTBL(PipeLine* pipe, uint16_t width, int32_t lastLine, uint16_t tileWidth,
                                 int32_t linesPerTile, int32_t dataType, RastCon* con);
/* The tiled G4 decoder (data type 16) laid out as a FileNet file's tiles:
 * tiles of tileWidth x tileLength over width x height, sent in strips of
 * stripRows; the narrow column (width mod tileWidth) first at rotation 90
 * and 180 (else last), the short tile row first at 180 and 270 (else last),
 * each band as many lines as its strips hold. */
TARVEX_API int trl_OpenFileNetG4toTBL(PipeLine* pipe, uint16_t width, int32_t height, uint16_t tileWidth,
                                      int32_t tileLength, int32_t stripRows, int32_t rotation);
/* 0 when the first min(size, 4096) bytes decode as up to `lines` lines of
 * the width; dataType 1 (G4, first bit in bit 0), 2 (G4), 13 (G3 1-D),
 * 20 and 22 (tiled G4); else -1. Data that decode one column narrower
 * as the same lines with changes moved along do not decide the width: -1. */
TARVEX_API int TRL_TestG4(const void* buffer, uint32_t size, int32_t dataType, uint16_t width, int32_t lines);
/* TBL lines to G4: outputKind 16 one stream, 32 a band of tiles per message;
 * the bits of every output byte reversed. */
TARVEX_API int TRL_OpenTBLtoGR4(PipeLine* pipe, int32_t lines, uint16_t width, int32_t linesPerBand,
                                uint16_t tileWidth, int16_t outputKind);
/* TBL lines to one G4 stream with the first bit in bit 7. */
TARVEX_API int TRL_OpenTBLtoGR4M(PipeLine* pipe, int32_t lines, uint16_t width);
/* TBL lines to G3 Modified Huffman. */
TARVEX_API int TRL_OpenTBLtoGR3(PipeLine* pipe, int32_t lineLimit, uint16_t width, int32_t eol, int32_t align,
                                int32_t endOfPage);
/* Joins per-tile line records (data types 2 and 16) into whole TBL lines;
 * adds nothing and answers 0 for other data types. */
TARVEX_API int TRL_OpenCombTileTBLS(PipeLine* pipe, int32_t dataType);

/* Run-length codings. Depths 1, 2, 4, 8 or 24 bits a pixel. */
TARVEX_API int TRL_OpenPBITtoMSB(PipeLine* pipe, uint16_t width, int32_t depth);
TARVEX_API int TRL_PBIT_to_MSB(const uint8_t* source, uint8_t* destination, uint16_t sourceLength,
                               uint16_t destinationLength);
TARVEX_API int TRL_OpenMSBtoPBIT(PipeLine* pipe, uint16_t width, int32_t depth);
/* The colour table gives the depth (8: the palette behind the lines is read
 * into its entries) and, in its ninth field, the number of planes. */
TARVEX_API int TRL_OpenPCXtoMSB(PipeLine* pipe, int32_t lines, uint16_t bytesPerPlaneLine, ColourTable* table);
TARVEX_API int TRL_OpenMSBtoPCX(PipeLine* pipe, uint16_t width, int32_t depth);
TARVEX_API int TRL_OpenGEMtoMSB(PipeLine* pipe, uint16_t width, uint16_t patternLength);
TARVEX_API int TRL_OpenMSBtoGEM(PipeLine* pipe, uint16_t bytesPerLine);
TARVEX_API int TRL_OpenRLCtoTBL(PipeLine* pipe, uint16_t width, int32_t lines);
TARVEX_API int TRL_OpenTBLtoRLC(PipeLine* pipe, int32_t width, int32_t lines);
TARVEX_API int TRL_OpenRLEtoMSB(PipeLine* pipe, uint16_t width, uint16_t lines);
TARVEX_API int TRL_OpenMSBtoRLE(PipeLine* pipe, uint16_t unusedWidth, uint16_t unusedLines,
                                uint16_t linesPerMessage, uint16_t polarity);
TARVEX_API int TRL_OpenRLEtoTILE(PipeLine* pipe, RastHeaderObject* header);
TARVEX_API int TRL_OpenTMSBtoRLE(PipeLine* pipe, uint16_t tileWidth, uint16_t unused1, uint16_t unused2);
TARVEX_API int TRL_OpenRLE9toTBL(PipeLine* pipe, uint16_t width, uint16_t lines, int32_t recordHeaders);
TARVEX_API int TRL_OpenTBLtoRLE9(PipeLine* pipe, int32_t width, int32_t lines, int32_t recordHeaders);
TARVEX_API int TRL_OpenRLEStoMSB(PipeLine* pipe, uint16_t lineLength, uint16_t lines);

/* Printable-coded and scanner codings. */
TARVEX_API int TRL_OpenCMPtoTBL(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenTBLtoCMP(PipeLine* pipe, int32_t width);
/* CIM lines carry their transitions only (two entries 0xFFFF follow in
 * the buffer): the coding has no width. */
TARVEX_API int TRL_OpenCIMtoTBL(PipeLine* pipe);
TARVEX_API int TRL_OpenCCRFtoMSB(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenMSBtoCCRF(PipeLine* pipe, uint16_t width);
/* counts: the caller's table of 16-bit byte counts, one per line. */
TARVEX_API int TRL_OpenDXtoTBL(PipeLine* pipe, uint16_t width, int32_t lines, const uint16_t* counts);
TARVEX_API int TRL_OpenCTXtoTBL(PipeLine* pipe, uint16_t width, int32_t lines);
TARVEX_API int TRL_OpenMRLEtoTBL(PipeLine* pipe, int32_t width, int32_t lines, int32_t invert);
/* The MRLE decoder of that node counts its lines up (up non-zero) or down
 * (a scanner moving its paper back); 0, or -1 for another node. The
 * counter reads its count (0 for another node). */
TARVEX_API int trl_SetMRLEDirection(Trans* node, int32_t up);
TARVEX_API int32_t trl_MRLELineCounter(Trans* node);
/* ==== end CCITT and run-length codecs (TRL_) ==== */

/* ==== LZW, BMP, Targa and WPG decoders (TRL_) ==== */
/* TIFF LZW strips to raw lines of ceil(width * bits / 8) bytes; bits 1, 2,
 * 4, 8 or 24, lines of at most 36096 bytes. Codes past a full dictionary
 * or beyond the next free code set the pipeline's data error and end. */
TARVEX_API int TRL_OpenLZWtoRAW(PipeLine* pipe, uint16_t width, int32_t bitsPerPixel);
/* BMP run-length data to lines of one palette index a pixel. */
TARVEX_API int TRL_OpenRLE8to8BIT(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenRLE4to8BIT(PipeLine* pipe, uint16_t width);
/* Targa run-length packets to raw lines (1 bit: packed; else 1 to 4 bytes
 * a pixel as the file holds them). */
TARVEX_API int TRL_OpenTARGARLEtoRAW(PipeLine* pipe, int32_t bitsPerPixel, uint16_t width);
/* WPG bitmap run-length data to raw lines padded to 4 bytes; width at most
 * 64000. An end is forwarded before data that arrive after height lines. */
TARVEX_API int TRL_OpenWPGtoRAW(PipeLine* pipe, uint16_t bitsPerPixel, uint16_t width, uint16_t height);
/* ==== end LZW, BMP, Targa and WPG decoders (TRL_) ==== */

/* ==== PNG and deflate stages (TRL_) ==== */
/* PNG file bytes from the first IDAT length field to the chunks' data. */
TARVEX_API int TRL_OpenChunktoLZ77(PipeLine* pipe);
/* A zlib stream to its decompressed bytes, in units of 4096 and then the
 * rest; damaged data set the pipeline's data error. */
TARVEX_API int TRL_OpenLZ77toRAW(PipeLine* pipe);
/* Decompressed PNG data to reconstructed scanlines (without filter byte);
 * interlaced 1: the lines of the Adam7 passes one after another. Bits a
 * pixel 1, 2, 4, 8, 16, 24, 32, 48 or 64, lines of at most 64000 bytes. */
TARVEX_API int TRL_OpenFilterLine(PipeLine* pipe, uint32_t height, uint16_t width, int32_t bitsPerPixel,
                                  uint32_t interlaced);
/* Lines to a zlib stream (each line behind a filter byte 0), in units of
 * 4096 and the rest at the end message. */
TARVEX_API int TRL_OpenRAWtoLZ77(PipeLine* pipe);
/* A zlib stream to IDAT chunks of 8192 data bytes, the last one shorter
 * (possibly empty), then IEND. crcTable: the 256 entries of the PNG CRC
 * (null: the stage's own). */
TARVEX_API int TRL_OpenLZ77toCHK(PipeLine* pipe, const uint32_t* crcTable);
/* Adam7 pass lines (8 bits a pixel or more) of an inner pipeline to lines
 * in image order, sent into the outer pipeline; a band of the even rows of
 * at most 1048576 bytes from even row lineCounter / 2. *finished becomes 3
 * once all lines are sent or the band held every even row. */
TARVEX_API int TRL_OpenA7Deinterlace(PipeLine* pipe, PipeLine* outer, uint32_t height, uint16_t width,
                                     int32_t* lineCounter, int16_t bitsPerPixel, int32_t* finished);
/* Source of an interlaced PNG image in image order, the stream at the first
 * IDAT length field; decodes the image data once per band. Pixels of 1, 2
 * or 4 bits come out one byte each through TRL_OpenNBitTo8Bit, given scale
 * (grey: levels spread over 0..255) and invert (1 bit only). */
TARVEX_API int TRL_OpenLZ77InterlacedRead(PipeLine* pipe, struct Stream* stream, uint32_t readSize,
                                          uint32_t height, uint16_t width, uint16_t bitsPerPixel,
                                          uint32_t scale, uint32_t invert);
/* ==== end PNG and deflate stages (TRL_) ==== */

/* ==== Raster object stages (TRL_) ==== */
/* Source of a raster object's stored blocks over an area (four i32: first
 * column, last column, first line, last line; widened to whole strips and
 * to the restart line at or before the first line). Lines to deliver and the
 * width are answered; con (optional) receives the read context, which the
 * stage owns and closes. Line storage gets its lines cut out. 0 or -1. */
TARVEX_API int TRL_OpenRSLReadData(PipeLine* pipe, int32_t area[4], int32_t* lineCount, uint16_t* width,
                                   void* raster, RastCon** con);
/* Sink that stores each unit as blocks of a new raster object (data types
 * 2, 3, 4, 5, 6, 8, 10, 11, 12, 16, 17 and 18, the last stored as 8). The new
 * raster is the caller's from the start; 0, or -1 with *raster 0. */
TARVEX_API int TRL_OpenRSLWriteData(PipeLine* pipe, int32_t length, int32_t width, int32_t tileLength,
                                    int32_t tileWidth, int32_t dataType, NRastDataObject** raster);
/* Reads any stored coding as lines: *lineForm 4 (TBL), 5 (8-bit) or 8 (three
 * planes), -1 when nothing was opened. 0 when every stage opened, else the
 * or-ed results (the pipeline must then be closed without running). */
TARVEX_API int TRL_OpenRSLRead(PipeLine* pipe, int32_t* lineForm, int32_t area[4], int32_t* lineCount,
                               uint16_t* width, intptr_t reserved, void* raster);
/* Stores incoming lines in the preferred coding (TBL lines may become G4,
 * 8-bit lines PackBits). 0, or non-zero with *raster 0. */
TARVEX_API int TRL_OpenRSLWrite(PipeLine* pipe, int32_t length, int32_t width, int32_t tileLength,
                                int32_t tileWidth, int32_t dataType, NRastDataObject** raster);
/* ==== end Raster object stages (TRL_) ==== */

/* ==== Colour conversions (TRL_) ==== */
/* Packed samples of 1, 2, 4, 8 (with 8 alpha bits) or 16 bits (with 0 or 16
 * alpha bits) to one byte a pixel; scale maps the levels to 0..255, invert
 * (1-bit scaled lines only) makes a set bit 0. */
TARVEX_API int TRL_OpenNBitTo8Bit(PipeLine* pipe, uint32_t bitsPerSample, int32_t alphaBits, int32_t scale,
                                  uint32_t invert, int32_t width);
/* 24-bit colour with 8 alpha bits, or 48-bit colour with 0 or 16 alpha bits,
 * to three bytes a pixel in the input's order. */
TARVEX_API int TRL_OpenNBitTo24Bit(PipeLine* pipe, int32_t colourBits, int32_t alphaBits, int32_t width);
/* A row of 3 or 4 bit planes to one byte a pixel; answers 3 after height rows. */
TARVEX_API int TRL_OpenDePlane(PipeLine* pipe, uint16_t planes, uint16_t bytesPerPlaneRow, uint32_t height,
                               uint16_t width);
/* Raw pixels of 15, 16, 24 or 32 bits to three planes R, G, B; format ids
 * 30, 52 and 10 store blue first, 10 packs 16-bit pixels 5-6-5. */
TARVEX_API int TRL_OpenRGBtoBitPlanes(PipeLine* pipe, int32_t bitsPerPixel, uint16_t width, int32_t formatId);
TARVEX_API int TRL_OpenBitPlanestoRGB(PipeLine* pipe, uint16_t width, int32_t redFirst, int32_t formatId);
TARVEX_API int TRL_OpenLineRGBtoPlanes(PipeLine* pipe, uint16_t planeLength, uint16_t outputLength);
TARVEX_API int TRL_OpenPlanesToLineRGB(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenFromInterleave(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenToInterleave(PipeLine* pipe, uint16_t width);
/* Passes planes on and fills the table with the image's most frequent
 * colours (at most 236) at the end. */
TARVEX_API int TRL_Open24BitToPal(PipeLine* pipe, ColourTable* table);
/* Planes to indices of the table's nearest colours (a lookup kept with the
 * table). */
TARVEX_API int TRL_Open24BitTo8Bit(PipeLine* pipe, ColourTable* table);
/* Interleaved lines to a fixed 3-3-2 palette set into the table; diffuse
 * carries each component's error to the next pixel of the line. */
TARVEX_API int TRL_OpenRGBTo8Bit(PipeLine* pipe, ColourTable* table, int32_t redFirst, int32_t diffuse);
TARVEX_API int TRL_Open8Bit2RGB(PipeLine* pipe, uint16_t width, const PaletteColour* colours);
TARVEX_API int TRL_OpenPalToPal(PipeLine* pipe, uint16_t width, const ColourTable* from, const ColourTable* to);
/* 8-bit lines to MSB: mode 1 threshold from the line's levels, 2 the given
 * threshold, 3 an accumulating dither. */
TARVEX_API int TRL_Open8Bit2MSB(PipeLine* pipe, uint16_t width, uint8_t threshold, uint32_t mode,
                                const ColourTable* table);
TARVEX_API int TRL_Open8BitShift(PipeLine* pipe);
/* ==== end Colour conversions (TRL_) ==== */

/* ==== Cleaning and clipping stages (TRL_) ==== */
/* Rectangles are four i32 {xmin, xmax, ymin, ymax}, 0-based and inclusive;
 * ymax 0x7FFFFFFF reaches to the end of the image. */
/* BYT lines (after TRL_OpenTBLtoBYT with the run limit equal to the size):
 * black groups of at most min(sizeX, 30) pixels that touch no long run are
 * removed. The state is the stage's own. 0, or -1 when memory runs out. */
TARVEX_API int TRL_OpenDesp2(PipeLine* pipe, uint16_t sizeX, uint16_t sizeY, uint32_t length, uint16_t width);
/* A filter over 8-bit planes in units of 1/1024: kernelKind 1 the given kh
 * rows of kw values, 2 a box average. A table of 2 colours makes the input
 * and output TBL lines, a palette of up to 256 colours palette lines; the
 * result is brought back to the table by error diffusion. 0, or -1 when
 * width > (64000 - kw) / 4 or memory runs out. */
TARVEX_API int TRL_OpenConvolve(PipeLine* pipe, uint16_t width, ColourTable* table, int32_t kernelKind,
                                uint8_t kw, uint8_t kh, uint8_t bias, const float* kernel);
/* Cuts the rectangle out of TBL lines (white beyond the image); the output
 * length and width are written where given. 0 or -1. */
TARVEX_API int TRL_OpenClip(PipeLine* pipe, const Mer* rect, uint32_t inputLength, uint16_t inputWidth,
                            uint32_t* outputLength, uint16_t* outputWidth);
/* The same on 8-bit lines of one plane or a unit of three planes, the
 * background byte beyond the image. */
TARVEX_API int TRL_OpenClip8Bit(PipeLine* pipe, const Mer* rect, uint32_t inputLength, uint16_t inputWidth,
                                uint32_t* outputLength, uint16_t* outputWidth, uint8_t background);
/* Moves the columns of the TBL clip stage of that node; the width stays. */
TARVEX_API int TRL_ModifyClip(Trans* node, const Mer* rect);
/* Byte lines without their first n bytes / their last n bytes; no stage
 * when n < 1. 0 or -1. */
TARVEX_API int TRL_OpenClipLeft(PipeLine* pipe, int32_t n);
TARVEX_API int TRL_OpenClipRight(PipeLine* pipe, int32_t n);
/* Sink measuring the ink of TBL lines: at the end result holds the leftmost
 * ink column (1-based), the last toggle below the width, the white lines
 * before the first inked line and after the last. 0 or -1. */
TARVEX_API int TRL_OpenAutoCropRange(PipeLine* pipe, uint32_t length, uint16_t width, uint32_t result[4]);
/* ==== end Cleaning and clipping stages (TRL_) ==== */

/* ==== Deskew stages (TRL_) ==== */
/* Sink measuring the skew of TBL lines of length lines and width columns;
 * at the end *result holds the angle in degrees (positive when the ink's
 * edges run right going down). -1 under 15 lines or for 0x7FFFFFFF. */
TARVEX_API int TRL_OpenDeskewAngle(PipeLine* pipe, int32_t length, uint16_t width, double* result);
/* The measurement's bands for a length: 0 with their count and lines per
 * band, or -1 when the length is refused. */
TARVEX_API int trl_DeskewBands(int32_t length, int32_t* bands, int32_t* linesPerBand);
/* Turns TBL lines by the angle (degrees) with the aspect ratio x/y
 * resolution; vertical-only moves column bands only. In: *length, *width of
 * the input; out: of the output. -1 (message 1044 shown) when the ring of
 * lines would exceed 32000 or the output 65534 columns. */
TARVEX_API int TRL_OpenDeskew2(PipeLine* pipe, uint32_t* length, uint16_t* width, double angle,
                               int32_t verticalOnly, double aspect);
/* Moves column bands of 8-bit lines of width bytes down by whole lines;
 * *length grows by the lines added. 0 or -1. */
TARVEX_API int TRL_OpenShear(PipeLine* pipe, uint16_t width, uint32_t* length, float angle);
/* ==== end Deskew stages (TRL_) ==== */


/* ==== Scaling stages (TRL_) ==== */
/* Each stage brings the lines of the component rectangle to the lines and
 * columns of the display rectangle through the map; target areas outside
 * the source are white (background). They answer 3 once the target is full.
 * ScaleTT: TBL to TBL; merge 0 picks one source line per output line, else
 * unites them; negate exchanges black and white first. */
TARVEX_API int TRL_OpenScaleTT(PipeLine* pipe, const Mer* component, const Mer* display, const MapRecord* map,
                               int32_t merge, int32_t negate);
/* 8-bit lines to 8-bit lines; ink survives reduction against background. */
TARVEX_API int TRL_OpenScale8Bit(PipeLine* pipe, const Mer* component, const Mer* display, const MapRecord* map,
                                 uint8_t background);
/* Three planes to three planes; background a table colour (bytes blue, red,
 * green, 0). */
TARVEX_API int TRL_OpenScale24Bit(PipeLine* pipe, const Mer* component, const Mer* display,
                                  const MapRecord* map, uint32_t background);
/* TBL lines to 8-bit coverage levels 0..levels-1 (levels 4 to 256, a power
 * of two); fill is the byte of white lines above and below the image. */
TARVEX_API int TRL_OpenScaleToGray(PipeLine* pipe, const Mer* component, const Mer* display,
                                   const MapRecord* map, int32_t levels, int32_t merge, int32_t negate,
                                   uint8_t fill);
/* ==== end Scaling stages (TRL_) ==== */

/* ==== Error diffusion (TRL_) ==== */
/* Grey, palette or colour lines to bilevel TBL lines (no target, or a target
 * of 2 colours) or to indices of the target palette; brightness in percent
 * (positive lightens). The random shares come from a generator of the
 * stage's own with a fixed seed: the same image gives the same lines. */
TARVEX_API int TRL_OpenDiffuse(PipeLine* pipe, uint16_t width, ColourTable* source, ColourTable* target,
                               int32_t brightness);
/* ==== end Error diffusion (TRL_) ==== */

/* ==== JPEG stages (TRL_) ==== */
/* Geometry of a JPEG frame: components (1 or 3), size, and the horizontal
 * and vertical sampling factors of components 1 to 3. */
typedef struct JpegFrameInfo {
  uint8_t components;
  uint16_t width;
  uint16_t height;
  uint16_t h1, v1, h2, v2, h3, v3;
} JpegFrameInfo;
/* Offset of the frame information inside a JPEG_PARMS block. */
#define TRL_JPEG_FRAME_OFFSET 15
/* The frame information a JPEG_PARMS block holds (machine order). */
TARVEX_API JpegFrameInfo trl_JpegFrameOfParms(const void* jpegParms);
/* Decoding: entropy-coded data (the bytes after the header) to one message
 * of dequantised blocks per MCU; MCUs to rows of samples; rows to R, G, B
 * planes, interleaved R G B lines, or grey lines. Sampling other than one
 * component, or three with chroma 1 x 1 and luma 1, 2 or 4 each way (8
 * blocks at most), is refused (-1); so are widths above 21000 by the colour
 * transforms. */
TARVEX_API int TRL_OpenHuffmantoDCT(PipeLine* pipe, const void* jpegParms);
TARVEX_API int TRL_OpenDCTtoSample(PipeLine* pipe, JpegFrameInfo frame);
TARVEX_API int TRL_OpenYUVBlocksToBitPlanes(PipeLine* pipe, JpegFrameInfo frame);
TARVEX_API int TRL_OpenYUVBlocksToRGB(PipeLine* pipe, JpegFrameInfo frame);
/* Encoding: 8-bit (palette or grey) lines or R, G, B planes to signed
 * Y, Cb, Cr lines; lines to 8x8 sample blocks (chroma factor 2: chroma at
 * half the width); blocks to quantised coefficients; coefficients to the
 * entropy-coded data and the end marker. */
TARVEX_API int TRL_Open8Bit2YUV(PipeLine* pipe, uint16_t width, const PaletteColour* colours, uint32_t grey);
TARVEX_API int TRL_Open24BitPlaneToYUV(PipeLine* pipe, uint16_t width);
TARVEX_API int TRL_OpenYUVtoSample(PipeLine* pipe, uint16_t width, uint32_t grey, int32_t chromaFactor,
                                   uint32_t unused);
TARVEX_API int TRL_OpenSampletoDCT(PipeLine* pipe);
TARVEX_API int TRL_OpenDCTtoHuffman(PipeLine* pipe);
/* Variants that no chain uses. R, G, B planes (with grey: one line) to
 * signed Y, Cb, Cr lines by the same equations, every value at least -127
 * (grey: value - 128, 0 giving -127); -1 for a width above 64000. MCU rows
 * whose Y samples are signed and whose eight chroma samples of each MCU
 * stand at the start of its 8 * H1 columns (each repeated H1 times here) to
 * interleaved B, G, R lines (grey: Y + 128); the sampling of
 * TRL_OpenYUVBlocksToRGB, widths up to 64000. */
TARVEX_API int TRL_OpenRGBtoYUV(PipeLine* pipe, uint16_t width, uint32_t grey);
TARVEX_API int TRL_OpenSampletoRGB(PipeLine* pipe, JpegFrameInfo frame);
/* ==== end JPEG stages (TRL_) ==== */

/* ==== Paint stages (TRL_) ==== */
/* Bitmap painters: lines already scaled to the rectangle's W x H pixels go
 * into the bitmap (its first row and column are the rectangle's) under a
 * rotation code 0-7: codes 0, 2, 4, 6 make each line a row (H lines of W
 * pixels), codes 1, 3, 5, 7 a column (W lines of H pixels). A bitmap stored
 * bottom-up (mode 2) gets the code composed with a vertical flip. They
 * answer 3 with the last line expected. PaintTT: TBL lines into a one-bit
 * bitmap (polarity 0: white is a 1 bit; bit order 2 puts the leftmost pixel
 * in bit 0); Paint8Bit: bytes into a bitmap of W columns and 8 bits or more;
 * Paint24Bit: three planes R, G, B into a 24-bit bitmap of W columns,
 * stored blue first. -1 for a rectangle that does not fit the bitmap. */
TARVEX_API int TRL_OpenPaintTT(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap);
TARVEX_API int TRL_OpenPaint8Bit(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap);
TARVEX_API int TRL_OpenPaint24Bit(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap);
/* A TBL line to a one-bit row of w pixels (bit order and white as above). */
TARVEX_API void trl_TblToRow(const TransBuffer* in, uint8_t* row, int32_t w, int32_t bitOrder, int32_t whiteIsOne);
/* Live display into a window (client coordinates), band by band, scrolling
 * the window; form 4 TBL or 5 8-bit with the table's colours. -1 when the
 * third word is not 0, the handle is no window, the form is refused or a
 * side is 32768 or more. Modify: direction 1 downwards, 0 upwards. */
TARVEX_API int TRL_OpenPaintDC(PipeLine* pipe, const MplRect* rect, int32_t mustBeZero, const GuiRef* gui,
                               int32_t bandLines, const ColourTable* table, int32_t form, int32_t unused);
TARVEX_API int TRL_ModifyPaintDC(Trans* node, int32_t direction);
/* Black runs drawn with the context's pen, one segment a run: TblToDC at a
 * right angle by the code (scrollStep 0: no scrolling; margins shrink the
 * client rectangle); TblToRotDC turned by angle tenths of a degree about
 * the origin (drawRecord's first field is the device context); runs from
 * column width + 1 on are ignored. */
TARVEX_API int TRL_OpenTblToDC(PipeLine* pipe, const GuiRef* gui, int32_t code, int32_t scrollStep, int32_t mx,
                               int32_t my);
TARVEX_API int TRL_ModifyTblToDC(Trans* node, int32_t direction);
TARVEX_API int TRL_OpenTblToRotDC(PipeLine* pipe, const void* drawRecord, int32_t ox, int32_t oy, int32_t angle,
                                  int32_t code, int32_t unused, int32_t width);
/* ==== end Paint stages (TRL_) ==== */

/* ==== Merge stage (TRL_) ==== */
/* Source of what the window shows of a page (its shown layers) or of one
 * layer as one raster, band by band: outLines rows of outWidth pixels, MSB
 * lines (*outDataType 4; colourMode other than 1 and 2) or 8-bit lines (5)
 * of the table handed out in *outColourTable (the caller's). A width or
 * height above the limits (64000 x 500000 bilevel, 10000 x 32000 8-bit)
 * asks whether to cut the output (messages 1317, 1318); cancel answers -1.
 * The layers' view maps are set to the output. 0 or -1. */
TARVEX_API int TRL_OpenMerge(void* documentWindow, PipeLine* pipe, void* node, uint32_t* outLines,
                             uint16_t* outWidth, uint32_t* outDataType, int32_t colourMode,
                             struct ColourTable** outColourTable);
/* A layer given directly to the merge stage: its raster (null for none),
 * its view map already set to the output (display pixels), its extent on
 * the page and its palette. */
typedef struct TrlMergeLayer {
  void* raster;
  MapRecord* map;
  MplRect page;
  struct ColourTable* palette;
} TrlMergeLayer;
/* The output of a merge of given layers: size before the limits, colour
 * mode, inverted display, strip width (below 512: no strips) and line
 * merging of the scalers. */
typedef struct TrlMergeParams {
  int32_t width;
  int32_t height;
  int32_t colourMode;
  int32_t inverted;
  int32_t stripWidth;
  int32_t lineMerging;
} TrlMergeParams;
TARVEX_API int trl_OpenMergeLayers(PipeLine* pipe, const TrlMergeLayer* layers, int32_t count,
                                   const TrlMergeParams* params, uint32_t* outLines, uint16_t* outWidth,
                                   uint32_t* outDataType, struct ColourTable** outColourTable);
/* The layout of the merge stage at the root of the pipeline: strips, strip
 * width, band height and whether layers are combined band by band. 0, or
 * -1 when the root is no merge stage. */
TARVEX_API int trl_MergeLayout(PipeLine* pipe, int32_t* strips, int32_t* stripWidth, int32_t* bandHeight,
                               int32_t* composed);
/* The row offset of the merge at the root (off at opening): while on, the
 * band moves up one row before each raster layer is painted, and left one
 * column for an odd raster width at a non-reducing scale. 0, or -1. */
TARVEX_API int trl_SetMergeRowOffset(PipeLine* pipe, int32_t on);
/* ==== end Merge stage (TRL_) ==== */

/* ==== Line reversal (TRL_) ==== */
/* Collects the length lines (units of 1 or 3 planes, at most width bytes a
 * plane) and sends them last line first at the end message. Beyond its
 * share of the free memory (percent, held to 20..75) the stage spills
 * chunks of lines to private temporary files, removed when the pipeline is
 * closed. One line too many is dropped, a second answers -2601; lines that
 * never came are sent empty. -1 for a length or width below 1, a width
 * above 65518, other plane counts, or no memory. */
TARVEX_API int TRL_OpenReverseLines(PipeLine* pipe, int32_t length, int32_t width, uint32_t planes,
                                    int32_t memoryShare);
/* ==== end Line reversal (TRL_) ==== */


TARVEX_EXTERN_C_END

#endif
