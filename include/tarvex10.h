/* Raster header library (tarvex10): recognition of raster file formats and
 * their headers. Exports HEL_ and hel_. */
#ifndef TARVEX10_H
#define TARVEX10_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Raster header services (HEL_) ==== */

/* Status codes of the header library. */
#define HEL_NOT_RECOGNISED 2402   /* no format recognised, or none of the id asked for */
#define HEL_ERR_SHORTWRITE (-2403)
#define HEL_ERR_READ (-2404)
#define HEL_ERR_NOMEM (-2405)
#define HEL_ERR_ENTRY (-2406)
#define HEL_ERR_WRITE (-2407)
#define HEL_ERR_REGISTER (-2410)
#define HEL_ERR_VALUE (-2413)

/* Format registry and recogniser chain. */
TARVEX_API int32_t HEL_OpenHeaderLib(void);
TARVEX_API int32_t HEL_CloseHeaderLib(void);
/* The format id of the first matching recogniser at the stream's position
 * (0: none); the position is restored after the probe read. probeSize
 * (optional) receives the largest probe size. */
TARVEX_API int32_t HEL_DetermineHeader(Stream* stream, uint16_t* probeSize);
TARVEX_API int32_t HEL_WriteHeader(RastHeaderObject* header, Stream* stream);
TARVEX_API HeaderFormat* hel_GetFirstForm(void);
TARVEX_API int32_t hel_AddForm(int32_t formatId, uint32_t nameMessage, int32_t probeSize,
                               uint16_t maxRawSize, HelMatchFunc matcher, HelReadFunc reader,
                               HelWriteFunc writer, HelPagesFunc pages,
                               const HeaderTemplate* headerTemplate);
TARVEX_API HeaderFormat* hel_FindForm(int32_t formatId);
/* The head of the recogniser chain (asked first) and the largest probe size. */
TARVEX_API RecogniserNode* hel_GetFirstRecogniser(void);
TARVEX_API int32_t hel_GetLargestProbe(void);

/* Raster header object. */
TARVEX_API RastHeaderObject* HEL_AllocateHeader(void);
TARVEX_API int32_t HEL_FreeHeader(RastHeaderObject* header);
/* Destroy step of a raster header object (class 1805). */
TARVEX_API int32_t HEL_DestroyPrivateRastHeaderObject(void* header);
TARVEX_API int32_t HEL_FreePreview(RastHeaderObject* header);
/* Address of the raw header pointer (followed by the format buffer pointer
 * and the 16-bit raw length). */
TARVEX_API uint8_t** HEL_QueryHeaderData(RastHeaderObject* header);
TARVEX_API RastHeaderInfo* HEL_QueryUsefulInfo(RastHeaderObject* header);
TARVEX_API RastHeaderObject* HEL_QueryNext(RastHeaderObject* header);
TARVEX_API RastHeaderObject* HEL_SetNext(RastHeaderObject* header, RastHeaderObject* next);
TARVEX_API RastHeaderObject* HEL_QueryPreview(RastHeaderObject* header);
TARVEX_API ColourTable* HEL_QueryPalette(RastHeaderObject* header);
TARVEX_API int32_t HEL_QueryPreviewType(RastHeaderObject* header);
TARVEX_API int32_t HEL_SetPreviewType(RastHeaderObject* header, int32_t type);
TARVEX_API int32_t HEL_SetHeaderData(RastHeaderObject* header, int32_t dataType);
TARVEX_API int32_t HEL_CopyHeader(RastHeaderObject* source, RastHeaderObject* destination,
                                  int32_t formatId);
TARVEX_API int32_t HEL_NewHeader(RastHeaderObject* header, int32_t formatId);
TARVEX_API int32_t HEL_HdrToElem(RastHeaderObject* header, DisplayBlock* display);
/* The reset done before every read (format-independent fields cleared). */
TARVEX_API void hel_ResetHeader(RastHeaderObject* header);

/* How a raster written through a pipeline is completed after its pixel
 * data: a column of the format's row. */
enum HelSaveCompletion {
  HSC_REWRITE_ASKED = 0, /* no preview; the header is rewritten when the caller asks */
  HSC_TIFF = 1,          /* strip positions placed, previews decided, header rewritten */
  HSC_FILENET = 2,       /* a preview for a large image only */
  HSC_FIRST_STRIP = 3,   /* the one strip's size set, header rewritten */
  HSC_REWRITE = 4,       /* header rewritten */
  HSC_SCANNER = 5,       /* filled to whole blocks, strip table written after the data */
  HSC_HITACHI = 6,       /* index records written after the data, header rewritten */
  HSC_PHOTOMATRIX = 7,   /* strips placed behind the raw header, header rewritten */
  HSC_TG4 = 8,           /* previews decided, the length that follows noted, header rewritten */
  HSC_PCX_PALETTE = 9    /* the 256-colour palette written after the data */
};
/* The save completion of a format (HSC_REWRITE_ASKED for one without a row). */
TARVEX_API int32_t hel_SaveCompletion(int32_t formatId);

/* Reading headers, names and the attribute matrix. */
TARVEX_API int32_t HEL_ReadHeader(RastHeaderObject* header, Stream* stream);
TARVEX_API int32_t HEL_QueryPages(Stream* stream, int32_t formatId);
/* The page count as HEL_QueryPages answers it, except that a TIFF file's
 * directories are walked only until limit pages are counted (limit > 0): the
 * answer is then at most limit. */
TARVEX_API int32_t HEL_QueryPagesUpTo(Stream* stream, int32_t formatId, int32_t limit);
TARVEX_API int32_t HEL_QueryLayers(Stream* stream, char* kinds, int32_t count, int32_t formatId);
TARVEX_API char* HEL_GetDataString(char* buffer, int32_t size, RastHeaderObject* header);
TARVEX_API char* HEL_GetHdrString(char* buffer, int32_t size, RastHeaderObject* header);
TARVEX_API int32_t HEL_GetColorString(char* buffer, int32_t size, RastHeaderObject* header);
TARVEX_API int32_t HEL_TestAttrib(int32_t formatId, int32_t dataType, int32_t kind);
/* The name message of a data type (1201 for a code without a name). */
TARVEX_API uint32_t hel_DataTypeMessage(int32_t dataType);

/* TIFF (formats 1, 17, 48, 55). */
TARVEX_API int32_t hel_MatchTIFFLHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchTIFFMHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
/* The first value of a numeric tag (BYTE, SHORT or LONG) of a TIFF header's
 * image file directory: 0 and the value, or -1 when the header is no TIFF
 * header or has no such value. */
TARVEX_API int32_t hel_QueryTiffNumber(RastHeaderObject* header, uint16_t tag, uint32_t* value);

/* CALS (formats 2, 13, 32, 23) and the Type II document block. */
TARVEX_API int32_t hel_MatchCALS1Header(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchCALS2Header(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchCALSBHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchAIIMCALS2Header(Stream* stream, const uint8_t* probe, int32_t bytes);
/* Decodes the document block at the stream's position into the header. */
TARVEX_API int32_t hel_Cals2Decode(Stream* stream, RastHeaderObject* header);
/* Builds the document block into the header's band data; 0 or -1. */
TARVEX_API int32_t hel_Cals2Encode(RastHeaderObject* header);
/* Printable, plotter and run-length formats (CIM 5, CMP 6, S6 25, CCRF 24,
 * RLC 14, RLC2 28, RLCX 29). RLC2 files are recognised as RLC (its matcher
 * answers 0), whose reader tells them apart by their trailer. */
TARVEX_API int32_t hel_MatchCIMHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchCMPHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchS6Header(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchCCRFHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchRLCHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchRLC2Header(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchRLCXHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
/* ZGF multi-page files (format 53): DE BC 9A 78 at the start. */
TARVEX_API int32_t hel_MatchZGFHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
/* Document-system and CAD formats: FileNet 7 and banded 11, ACCESS 12,
 * Formtek 31, EDMICS C4 50, Navy image file 9, Intergraph 16, Auto-trol 39,
 * Hitachi 26 and the raster part of DSI hybrid files 22. */
TARVEX_API int32_t hel_MatchFNTHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchBandedHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchACCESSHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchFormtekHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchEDMICS_C4Header(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchNIFHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchIntergraphHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
/* The twelve-double calibration block of an Intergraph (format 16) header:
 * c0 x pixel size, c1 x shear, c2 design x of the left edge, c3 y shear, c4
 * y pixel size, c5 design y of the top edge, the rest 0. 0, or -1 for a
 * header of another format. */
TARVEX_API int32_t hel_QueryCalibration(RastHeaderObject* header, double* calibration);
TARVEX_API int32_t hel_MatchAutotrolHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchHIRFHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
TARVEX_API int32_t hel_MatchDSIHeader(Stream* stream, const uint8_t* probe, int32_t bytes);
/* PC and workstation bitmaps, PDF, fax boards, scanners and imaging boards. */
TARVEX_API int32_t hel_MatchBLTHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchBMPHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchPNGHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchTG4Header(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchMORLUORIHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchMORLUEXTHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchMORLUv1Header(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchJFIFHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchPCXHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchGEMHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchSKNmHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchSKNlHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchLASERDATAHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchXIONICSHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchBrooktroutHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchPDFHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchPhotomatrixHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchWPGHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchTARGAHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchPBITHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchFXSHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchXWDHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchSUNHeader(Stream*, const uint8_t*, int32_t);
TARVEX_API int32_t hel_MatchFILEMAGICHeader(Stream*, const uint8_t*, int32_t);
/* ==== end Raster header services (HEL_) ==== */

/* Generic G4 files (a described header, then Group 4 data): 41 when the
 * probe matches one of the preferences' definitions, else 0. */
TARVEX_API int32_t hel_MatchGENG4Header(Stream*, const uint8_t*, int32_t);

TARVEX_EXTERN_C_END

#endif
