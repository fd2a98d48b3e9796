/* The DWG element builder's session: the state of one drawing being read
 * (its tables, blocks, drawing contexts, insert nesting and polyline being
 * collected), shared by the set-up of tables and references
 * (dwg_build.cpp) and the drawing of entities (dwg_draw.cpp). An external
 * reference is read by a nested session that draws through the contexts of
 * the insert that refers to it. */
#ifndef TARVEX_IMPORT_AUTOCAD_DWG_READER_H
#define TARVEX_IMPORT_AUTOCAD_DWG_READER_H

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarvex07.h"
#include "tarvex08.h"
#include "dwg_records.h"

namespace tarvex::dwg {

// The colour of an AutoCAD colour number (0x00RRGGBB); the sign is dropped.
uint32_t dwgColour(int32_t number);

// A coordinate system entities are drawn through and the group they go to.
struct DrawContext {
  DwgViewport viewport{};  // the VIEWPORT that made it (paper and viewport contexts)
  uint8_t viewportHandle[8] = {};
  double m[6] = {1, 0, 0, 0, 1, 0};  // row-major 2x3 (the third row is 0, 0, 1)
  double accX = 1, accY = 1;         // accumulated scales of nested inserts
  GroupElement* group = nullptr;
  bool clipped = false;
  MplRect clip{};
  bool used = false;
  // The dash record of each linetype scaled for this context (paper and
  // viewport contexts); empty: the drawing's own table.
  std::vector<int32_t> dashes;

  void page(double x, double y, double& px, double& py) const {
    px = m[0] * x + m[1] * y + m[2];
    py = m[3] * x + m[4] * y + m[5];
  }
  MplPoint work(double x, double y) const;
  int32_t radiusX(double a) const;
  int32_t radiusY(double b) const;
  double pageAngle(double theta) const;
};

struct BlockEntry {
  DwgBlockRecord record;
  double base[3] = {};
  std::vector<std::pair<DwgEntityHeader, DwgEntityData>> entities;
};

struct AttdefEntry {
  std::string tag;
  uint8_t flags = 0;
  double at[3] = {};
  int8_t style = 0;
  int16_t layer = 0;
};

struct PolyVertex {
  double x = 0, y = 0, z = 0, startWidth = 0, endWidth = 0, bulge = 0;
};

constexpr int kMaxPolyVertices = 1364;

// What a session shares with the sessions of its external references.
struct SharedState {
  ElsData* layer = nullptr;
  EdtDesc* desc = nullptr;
  const MapRecord* map = nullptr;
  FileSpec drawing{};
  ACADinfo acad{};
  bool computeTransform = false;
  DrawContext model;
  std::unique_ptr<DrawContext> paper;
  std::vector<std::unique_ptr<DrawContext>> viewports;
  std::vector<std::string> openDrawings;  // the drawing and the references being read, outermost first
  int lastProgress = 101;
  std::string progressFormat;
  std::string label;
  bool xrefLookup = true;
  std::string defaultFace = "Arial";  // the text tool's face of the layer
  // The raster underlay: found at the start, placed at the first entity.
  bool underlayPending = false;
  double underlayX = 0, underlayY = 0, underlayScale = 1;
  std::string underlayRaster;
  // Entity copies a read may draw through inserts (see dwg_build.cpp).
  int64_t expandBudget = 0;
};

// One entity as a drawing step sees it: its header and data, the factor
// of its extrusion on x, the space it is drawn in and its step.
struct DrawItem {
  const DwgEntityHeader& h;
  const DwgEntityData& d;
  double ez;
  int16_t space;
  DwgStep step;
};

class DwgSession : public DwgSink {
 public:
  DwgSession(SharedState& shared, bool nested);
  ~DwgSession() override;

  // DwgSink.
  int beginDrawing(const DwgHeaderVars& header) override;
  int addLayer(int index, const DwgLayerRecord& r) override;
  int addStyle(int index, const DwgStyleRecord& r) override;
  int addLtype(int index, const DwgLtypeRecord& r) override;
  int beginBlock(int index, const DwgBlockRecord& r) override;
  int addBlockEntity(int index, const DwgEntityHeader& h, const DwgEntityData& d) override;
  int endBlock() override;
  int setupViewports() override;
  int drawEntity(const DwgEntityHeader& h, const DwgEntityData& d) override;
  void progress(int percent) override;
  void viewportPass(bool on) override { viewportPass_ = on; }

  // Inside a nested read the insert's state is taken over.
  void enterAsReference(bool paperSpace);

  // The rest is shared by the set-up and the drawing files.
  // Set-up (dwg_build.cpp).
  int dashFor(const DwgLtypeRecord& t, double factor);
  int32_t contextDash(const DwgLtypeRecord& t, double factor);
  void contextDashes(DrawContext& c, double factor);
  void expandInsert(const DwgEntityHeader& h, const DwgInsert& in, int16_t space);
  void expandDimension(const DwgEntityHeader& h, const DwgDimension& d, int16_t space);
  void drawBlock(BlockEntry& block, const DwgEntityHeader& h, const double at[3], double rotation, double xs,
                 double ys, const double base[3], int16_t space, const FileSpec* xref, const std::string& xrefName);
  bool locateReference(const BlockEntry& block, FileSpec& spec, std::string& name);
  int readReference(const FileSpec& spec, const std::string& name, int16_t space);
  void viewportEntity(const DwgEntityHeader& h, const DwgViewport& v);
  DrawContext* matchViewport(const DwgEntityHeader& h);
  void placeUnderlay(int16_t space);
  void makeViewportContext(DrawContext& c);
  BlockEntry* block(int index);
  const DwgLayerRecord* layerOf(int16_t index) const;

  // Drawing (dwg_draw.cpp).
  int drawOne(const DwgEntityHeader& h, const DwgEntityData& d);
  // The drawing steps, one per kind of entity (kDrawSteps in dwg_draw.cpp).
  void drawLine(const DrawItem& it);
  void noteLine3d(const DrawItem& it);
  void drawPoint(const DrawItem& it);
  void drawCircle(const DrawItem& it);
  void drawEllipse(const DrawItem& it);
  void drawArc(const DrawItem& it);
  void drawCorners(const DrawItem& it);
  void drawFace(const DrawItem& it);
  void drawTextEntity(const DrawItem& it);
  void drawShape(const DrawItem& it);
  void drawAttdef(const DrawItem& it);
  void drawAttrib(const DrawItem& it);
  void openPolyline(const DrawItem& it);
  void addVertex(const DrawItem& it);
  void endSequence(const DrawItem& it);
  void drawInsert(const DrawItem& it);
  void drawDimension(const DrawItem& it);
  void drawViewport(const DrawItem& it);
  std::vector<DrawContext*> targets(int16_t space);
  uint32_t colourOf(const DwgEntityHeader& h) const;
  int32_t dashOf(const DwgEntityHeader& h, const DrawContext& c) const;
  uint8_t elementLayer(const DwgEntityHeader& h) const;
  void put(DrawContext& c, ElementRecord* e, const DwgEntityHeader& h);
  void drawText(const DwgEntityHeader& h, int8_t style, const std::string& text, const double at[3],
                const double align[2], double height, double widthFactor, double rotation, double oblique,
                uint8_t generation, uint8_t hJustify, uint8_t vJustify, double ez, uint8_t fontKind, bool shape);
  void polylineVertex(const DwgVertex& v);
  void polylineEnd(int16_t space);
  void outline(DrawContext& c, const std::vector<PolyVertex>& list, size_t lastOriginal, double ez);
  void drawViewportFrame(const DwgEntityHeader& h, const DwgViewport& v);

  SharedState& s_;
  bool nested_;
  DwgHeaderVars header_{};
  std::vector<DwgLayerRecord> layers_;
  std::vector<DwgStyleRecord> styles_;
  std::vector<std::pair<DwgLtypeRecord, int32_t>> ltypes_;  // with its dash record number
  std::vector<BlockEntry> blocks_;
  int currentBlock_ = -1;
  bool fillMode_ = true;
  double ltScale_ = 1.0;
  bool viewportPass_ = false;
  // Insert nesting.
  int insertDepth_ = 0;
  int insertLayer_ = -1;  // the outermost insert's layer index, or -1
  int16_t byBlockColour_ = 256;
  int16_t byBlockLtype_ = 256;
  int16_t outerSpace_ = 0;
  std::vector<AttdefEntry> attdefs_;
  bool keptAttdefs_ = false;
  std::vector<AttdefEntry> savedAttdefs_;
  int64_t expandBudget_ = 0;
  // The polyline being collected.
  bool polyOpen_ = false;
  DwgEntityHeader polyHeader_{};
  DwgPolyline poly_{};
  std::vector<PolyVertex> vertices_;
  bool bulgeSeen_ = false, varyingWidth_ = false, overflowNoted_ = false;
  double firstStart_ = 0, firstEnd_ = 0;
};

// A drawing step and the member function that takes it.
struct DrawStepRow {
  DwgStep step;
  void (DwgSession::*draw)(const DrawItem& it);
};

// The row of a drawing step; nullptr for the steps that draw nothing.
const DrawStepRow* drawStepRow(DwgStep step);

// Looks for a raster underlay beside the drawing (a ".REF" file and a raster
// file named after it) and reads its placement into the shared state.
void findUnderlay(SharedState& s);

// Reads the bytes of a stream from its start; false when it cannot be read.
bool readAll(Stream* stream, std::vector<uint8_t>& out);

}  // namespace tarvex::dwg

#endif
