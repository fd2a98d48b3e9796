/* What the document manager makes of each file type: the node kind of its
 * page or document, the tree that opening the file builds, the page titles
 * and whether an outside program may have it loaded. Opening, lazy loading
 * and the outside load all read this one table. */
#include "tarvex05.h"
#include "tarvex14.h"

namespace tarvex::doc {
namespace {

constexpr DocFileTypeRow kFileTypes[] = {
    // type, node kind, build, identifier title, view pages, page title, outside load
    {FTC_IMPORT, DOC_KIND_VECTOR_PAGE, DFB_PAGE, 0, 0, 0, 1},
    {FTC_MULTILAYER_RASTER, DOC_KIND_MULTILAYER_PAGE, DFB_PAGE, 0, 0, 0, 1},
    {FTC_RASTER, DOC_KIND_RASTER_PAGE, DFB_PAGE, 0, 0, 0, 1},
    {FTC_TAGGED, DOC_KIND_VECTOR_PAGE, DFB_PAGE, 1, 0, 0, 1},
    {FTC_COMPLIST, DOC_KIND_COMPLIST_PAGE, DFB_PAGE, 1, 0, 0, 1},
    {FTC_STORED_DOCUMENT, DOC_KIND_UNKNOWN, DFB_STORED, 0, 0, 0, 1},
    {FTC_TAGGED_22, DOC_KIND_UNKNOWN, DFB_NONE, 0, 0, 0, 0},
    {FTC_TEXT_DOCUMENT, DOC_KIND_TEXT_DOCUMENT, DFB_NONE, 0, 0, 0, 1},
    {FTC_PAGE_LIST, DOC_KIND_UNKNOWN, DFB_STORED, 0, 0, 0, 1},
    {FTC_FTEXT, DOC_KIND_FTEXT_DOCUMENT, DFB_VIEWS, 0, 1, 1428, 1},
    {FTC_DGN2D, DOC_KIND_VECTOR_PAGE, DFB_PAGE, 0, 0, 0, 1},
    {FTC_DGN3D, DOC_KIND_DOCUMENT, DFB_VIEWS, 0, 8, 1429, 1},
    {FTC_MULTIPAGE_RASTER, DOC_KIND_DOCUMENT, DFB_MULTIPAGE_RASTER, 0, 0, 1430, 1},
    {FTC_DCX, DOC_KIND_DOCUMENT, DFB_DCX, 0, 0, 1431, 1},
    {FTC_DC, DOC_KIND_COMPLIST_PAGE, DFB_PAGE, 0, 0, 0, 0},
    {FTC_FAX, DOC_KIND_DOCUMENT, DFB_FAX, 0, 0, 1432, 0},
    {FTC_GTX_PROJECT, DOC_KIND_COMPLIST_PAGE, DFB_PAGE, 0, 0, 0, 0},
};

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API const DocFileTypeRow* doc_FileTypeRow(int32_t type) {
  for (const DocFileTypeRow& row : tarvex::doc::kFileTypes)
    if (row.type == type) return &row;
  return nullptr;
}

}  // extern "C"
