/* Helpers shared by the page services and the raster page utilities: class
 * tests, the preference groups they read, the window that shows a view, a
 * file written beside its target and renamed over it when complete, and the
 * replacement of a page's base raster. Private to tarvex14. */
#ifndef TARVEX_OBJ_PAGES_INTERNAL_H
#define TARVEX_OBJ_PAGES_INTERNAL_H

#include <string>

#include "../core/obj_internal.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex22.h"
#include "tarvex_replace.h"

namespace tarvex::obj::pages {

inline ElsData* asLayer(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_LAYER ? static_cast<ElsData*>(object) : nullptr;
}
inline DasData* asNode(void* object) {
  return object != nullptr && isNodeClass(object) ? static_cast<DasData*>(object) : nullptr;
}
inline PageViewData* asPageView(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_PAGE_VIEW ? static_cast<PageViewData*>(object) : nullptr;
}
inline bool isDeletedLayer(const ElsData* l) { return ACL_IsState(&l->file, ACL_STATE_DELETED, 0) != 0; }

inline SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }
inline FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)); }

// The default layer resolution (200 when the preferences have none).
int32_t defaultResolution();

// The document window whose view of the page is view; null when none is.
void* windowOfView(void* page, void* view);

// Puts newLayer in place of the base raster of the page's view (or first on
// the page), removes merged layers after a utility when the preferences ask
// so and adds an empty edit layer. The new layer belongs to the page once
// placed (*placed set). 0, or -1.
int32_t replaceBaseRaster(void* page, PageViewData* view, ElsData* newLayer, int32_t operation, int32_t mode,
                          bool* placed);

// The page's layers not marked deleted.
int32_t layerCount(void* page);

// "OverWrite Raster" or the user-interface switch that asks for it.
bool overwriteWanted();

// The raster layers (kinds 1 and 10) shown in the record's own view; *only
// is the last one met.
int32_t shownRasters(MergeDocwinData* r, ElsData** only);

// Merges the page as the record's own view shows it into a new source
// layer (mode 1 normal, 4 a cropping merge of display); 0, or -1.
int32_t mergePage(MergeDocwinData* r, int32_t mode, const MplRect* display);

// Makes the record's source layer around a new raster and colour table;
// the raster is the layer's on success, the caller's otherwise.
bool buildResultLayer(MergeDocwinData* r, void* raster, const ColourTable* colours);

}  // namespace tarvex::obj::pages

#endif
