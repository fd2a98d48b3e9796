/* The clipboard's data as other programs on a display exchange it, and
 * back: pictures as BMP files and PNG images, texts as UTF-8 or Latin-1.
 * Everything read is checked against the bytes that hold it; a picture's
 * size goes through the memory check before anything is allocated. */
#ifndef TARVEXPLAT_WIN_CLIPCONVERT_H
#define TARVEXPLAT_WIN_CLIPCONVERT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tarvexplat.h"

namespace platwin {

/* A device-independent bitmap (header 40 or 12 bytes and more, one plane,
 * 1, 4, 8, 24 or 32 bits, uncompressed, at most 256 colours) as a BMP file:
 * the 14-byte file header before it. "" when the block is not one. */
std::string dibToBmpFile(const std::string& dib);
/* The same bitmap as an 8-bit RGB PNG image ("" when it is not one). */
std::string dibToPng(const std::string& dib);
/* A PNG image or a BMP file as a new global block holding a 24-bit bitmap
 * (40-byte header, bottom-up rows padded to 4 bytes), decoded straight
 * into it: null when the bytes are no such picture or the memory check
 * refuses its size. */
HGLOBAL pngToDib(const void* bytes, size_t size);
HGLOBAL bmpFileToDib(const void* bytes, size_t size);
/* A text of another program as our text (UTF-8): UTF-8 taken as it is
 * when valid, else, as Latin-1 (STRING) is, converted from Windows-1252;
 * up to its first zero byte. */
std::string textFromDisplay(const void* bytes, size_t size, bool latin1);

/* Our clipboard's block of a format as the bytes offered under a target:
 * CF_TEXT as UTF8_STRING, "text/plain;charset=utf-8", STRING or TEXT
 * (Latin-1, characters beyond it as '?'), CF_DIB as image/png or
 * image/bmp, any other format under its own name as it is. False when
 * the block does not convert. */
bool bytesForTarget(unsigned format, const std::string& block, const std::string& target, std::string& out);
/* Another program's bytes under a target as a new block of our format:
 * the text targets as CF_TEXT (zero-terminated), image/png and image/bmp
 * as a 24-bit CF_DIB, a registered format's name (registered as given,
 * 0 for none) as it is. Null when they do not convert. */
HGLOBAL blockFromTarget(const std::string& target, unsigned registered, const std::string& bytes, unsigned& format);
/* Whether a target carries text, a picture, or neither. */
bool isTextTarget(const std::string& target);
bool isPictureTarget(const std::string& target);

}  // namespace platwin

#endif
