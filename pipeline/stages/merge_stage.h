// The merge source stage's shared pieces: the layers taking part in a merge
// and the merge context that the stage, its band composition and the
// opening from a document window use.
#ifndef TARVEX_MERGE_STAGE_H
#define TARVEX_MERGE_STAGE_H

#include <cstdint>
#include <vector>

#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvexplat/gdi.h"

namespace trl::merge {

// One shown layer of the merge, from the first layer on.
struct Layer {
  void* object = nullptr;          // the layer record (null for a layer given directly)
  void* raster = nullptr;          // first raster of the layer; null for vector and text layers
  MapRecord* map = nullptr;        // the layer's view map; the merge sets it to the output
  MplRect page{};                  // the layer's extent on the page
  ColourTable* palette = nullptr;  // the layer's palette, or null
  bool isRaster = false;
};

struct Context {
  std::vector<Layer> layers;
  int32_t width = 0;   // W
  int32_t height = 0;  // H
  int32_t inverted = 0;
  int32_t colours = 2;
  int32_t neededColours = 2;
  int32_t bitsPerPixel = 1;
  int32_t largestDepth = 1;
  uint32_t bytesPerLine = 0;
  int32_t lineMerging = 100;
  int32_t negative = 0;
  // While set, the band rectangle moves up a row (and left a column for an
  // odd raster width at a non-reducing scale) before each raster layer is
  // painted, for scalers that lag a row behind. The scale stages here place
  // their lines exactly, so a merge starts with it off; it is kept per merge
  // so that two merges never share it.
  int32_t rowOffset = 0;
  bool composed = false;  // layers are combined band by band (not a simple merge)
  bool vectorLayers = false;
  int32_t strips = 1;
  int32_t stripWidth = 0;
  int32_t bandHeight = 0;
  int32_t bandLinesCap = 0;
  int32_t nextRow = 0;
  uint32_t bandRowBytes = 0;
  BitmapDesc* band = nullptr;
  BitmapDesc* layerBand = nullptr;  // one layer before it is combined into the band
  std::vector<std::vector<uint8_t>> stripBuffers;
  std::vector<uint8_t> row;  // one joined output row
  DisplayBlock display{};
  MplRect bandRect{};
  ColourTable* outTable = nullptr;       // handed to the caller
  ColourTable* blackWhite = nullptr;     // 256 entries, 0 black, 255 white
  // Vector and text layers are drawn by the element engine into a memory
  // device context whose bitmap holds the band (monochrome for bilevel
  // output, 32 bits a pixel for 8-bit output); the window whose views are
  // merged is handed to the engine.
  void* window = nullptr;
  HDC drawDc = nullptr;
  HBITMAP drawBitmap = nullptr;
  HGDIOBJ drawFormer = nullptr;
  std::vector<uint8_t> drawBits;    // the band in the bitmap's row layout
  std::vector<uint8_t> drawBefore;  // the same before drawing (8-bit output)
  // The formatted-text layer whose header and footer frame the output (its
  // object null when there is none), their heights in output rows, and
  // whether the header rows were sent.
  Layer frame;
  int32_t headerRows = 0;
  int32_t footerRows = 0;
  bool headerDone = false;
  ~Context();
};

// Clears a band bitmap to the output's white (black when inverted).
void clearBand(const Context& c, BitmapDesc* b);

// Band composition: fills the band bitmap with the rows of the band
// rectangle. 0, or -1.
int composeBand(Context& c);

// Draws the shown vector and text layers over the band just composed
// (rows of the band rectangle). 0, or -1.
int drawVectorLayers(Context& c);

// Draws rows first to first + n - 1 of the header/footer layer into the
// band (every strip of it into its strip buffer when there are several).
// 0, or -1 when the layer is hidden or cannot be drawn.
int drawFrameRows(Context& c, int32_t first, int32_t n);

// Gives back the drawing surface of the vector layers.
void freeDrawSurface(Context& c);

// Layout after the size is known: strips, band height, bitmaps. 0 or -1.
int layOut(Context& c, int32_t stripPreference);

// The stage function and the adding of its node (the context is the
// node's from then on). 0 or -1.
int addMergeNode(PipeLine* pipe, Context* c);

// The warning that cuts the output at a limit: true to go on.
bool confirmCut(uint32_t message, int32_t value, int32_t limit);

}  // namespace trl::merge

#endif
