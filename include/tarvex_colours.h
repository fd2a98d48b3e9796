/* The sixteen standard colours of the system in their element-file order,
 * as 0x00RRGGBB: black, blue, cyan, red, yellow, green, magenta, light grey,
 * dark blue, dark cyan, dark red, olive, dark green, purple, grey, white.
 * Element files name them by index, the colour tables and the default
 * palette start from them, and the palette preferences default to them. */
#ifndef TARVEX_COLOURS_H
#define TARVEX_COLOURS_H

#include <stdint.h>

#ifdef __cplusplus
inline constexpr uint32_t kStandardColours[16] = {
    0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0xC0C0C0,
    0x000080, 0x008080, 0x800000, 0x808000, 0x008000, 0x800080, 0x808080, 0xFFFFFF};
#endif

#endif
