/* File version records. Our shared libraries and programs carry their
 * version in an ELF section named ".tarvex.version": the fixed version
 * record, thirteen 32-bit words in little-endian order as VS_FIXEDFILEINFO
 * lays them out (signature 0xFEEF04BD first). GetFileVersionInfoSize finds
 * the section; GetFileVersionInfo gives a block that holds the decoded
 * record followed by the section's bytes; VerQueryValue with "\\" answers
 * the decoded record when the section held a valid one. A file that is not
 * ELF, or has no such section, carries no version information. */
#ifndef TARVEXPLAT_VERSION_H
#define TARVEXPLAT_VERSION_H

#include <stddef.h>
#include <stdint.h>

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FIXEDFILEINFO_WORDS 13

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

/* Size of the block GetFileVersionInfo fills; 0 when the file carries no
 * version section (or cannot be read). *handle is set to 0. */
PLAT_API DWORD GetFileVersionInfoSize(const char* fileName, DWORD* handle);
/* Fills at most size bytes of data with the file's version block; FALSE
 * when the file carries none or the buffer cannot hold the decoded record. */
PLAT_API BOOL GetFileVersionInfo(const char* fileName, DWORD handle, DWORD size, void* data);
/* "\\" answers the fixed record of a block GetFileVersionInfo filled; FALSE
 * for any other name and for a block whose record did not decode. */
PLAT_API BOOL VerQueryValue(const void* block, const char* subBlock, void** value, UINT* length);

/* The file's bytes as a reader: copies length bytes at offset into out,
 * TRUE when all of them were there. */
typedef BOOL (*PLAT_VERSION_READ)(void* context, uint64_t offset, void* out, size_t length);
/* Finds the version section of an ELF file read through read: TRUE with
 * its offset and size in the file, FALSE when there is none. Every header
 * field is checked against the file's size before it is used. */
PLAT_API BOOL plat_FindVersionSection(PLAT_VERSION_READ read, void* context, uint64_t fileSize,
                                      uint64_t* offset, uint64_t* size);
/* Decodes a fixed version record from the section's bytes; TRUE when they
 * hold one with the right signature. */
PLAT_API BOOL plat_DecodeVersionRecord(const void* bytes, size_t size, VS_FIXEDFILEINFO* out);

#ifdef __cplusplus
}
#endif

#endif
