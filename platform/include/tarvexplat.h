/* The platform layer: what Tarvex needs of the operating system and of the
 * outside libraries, written for Linux. Names and numbers follow the Windows
 * API where the system relies on them. */
#ifndef TARVEXPLAT_H
#define TARVEXPLAT_H

#include "tarvexplat/types.h"
#include "tarvexplat/clock.h"
#include "tarvexplat/profile.h"
#include "tarvexplat/fs.h"
#include "tarvexplat/proc.h"
#include "tarvexplat/win.h"
#include "tarvexplat/gdi.h"
#include "tarvexplat/winui.h"
#include "tarvexplat/resource.h"
#include "tarvexplat/cgm.h"
#include "tarvexplat/testhooks.h"
#include "tarvexplat/ipc.h"
#include "tarvexplat/dde.h"
#include "tarvexplat/twain.h"
#include "tarvexplat/com.h"
#include "tarvexplat/storage.h"
#include "tarvexplat/registry.h"

#endif
