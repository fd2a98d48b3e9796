/* The system's version: four numbers, carried by every library and program
 * in its version record and shown by the main program's information dialog. */
#ifndef TARVEX_VERSION_H
#define TARVEX_VERSION_H

#define TARVEX_VERSION_MAJOR 4
#define TARVEX_VERSION_MINOR 0
#define TARVEX_VERSION_BUILD 0
#define TARVEX_VERSION_REVISION 1

#endif
