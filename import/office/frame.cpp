// The frame every office reader follows: create the engine's token source,
// feed it the reader's batches until the document ends or the engine opens a
// delay point (then the reader's state goes to the engine's delay object),
// make the formatted-text element and hang it into the layer with its
// palette and format code. Also the RTF reader's entry point.
#include "office.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::efl {
namespace {

EflOfficeHooks gHooks{};

struct Engine {
  static TokenSource* create(const MapRecord* m) { return gHooks.srcCreate ? gHooks.srcCreate(m) : ETX_SrcCreate(m); }
  static void destroy(TokenSource* s) { gHooks.srcDestroy ? gHooks.srcDestroy(s) : ETX_SrcDestroy(s); }
  static void append(TokenSource* s, const Token* t, int32_t n) {
    gHooks.srcAppendTokens ? gHooks.srcAppendTokens(s, t, n) : ETX_SrcAppendTokens(s, t, n);
  }
  static void setDelay(TokenSource* s) { gHooks.srcSetDelayActive ? gHooks.srcSetDelayActive(s) : ETX_SrcSetDelayActive(s); }
  static void resetDelay(TokenSource* s) {
    gHooks.srcResetDelayActive ? gHooks.srcResetDelayActive(s) : ETX_SrcResetDelayActive(s);
  }
  static void limitDelays(TokenSource* s) {
    gHooks.srcLimitDelays ? gHooks.srcLimitDelays(s) : ETX_SrcLimitDelays(s);
  }
  static DelayObject* queryDelay(TokenSource* s) {
    return gHooks.srcQueryDelay ? gHooks.srcQueryDelay(s) : ETX_SrcQueryDelay(s);
  }
  static void handOver(EtxReadTokensFunc r, EtxDestroyFunc d, void* state, TokenSource* s, DelayObject* o) {
    gHooks.srcCreateDelayObjB ? gHooks.srcCreateDelayObjB(r, d, state, s, o) : ETX_SrcCreateDelayObjB(r, d, state, s, o);
  }
  static bool exists(const FileRecord* f) {
    return (gHooks.ftxtQueryExists ? gHooks.ftxtQueryExists(f) : ETX_FtxtQueryExists(f)) != 0;
  }
  static ElementRecord* element(const FileRecord* f, TokenSource* s) {
    return gHooks.ftxtCreateEGF ? gHooks.ftxtCreateEGF(f, s) : ETX_FtxtCreateEGF(f, s);
  }
  static ColourTable* palette(void* o) { return gHooks.ftxtGetPalette ? gHooks.ftxtGetPalette(o) : ETX_FtxtGetPalette(o); }
};

// Reads the document synchronously until it ends or the engine defers the
// rest; the state is then destroyed or belongs to the delay object.
void feed(TokenSource* source, void* state, const ReaderFrame& frame) {
  if (!frame.neverDelayed) Engine::setDelay(source);
  DelayObject* delay = nullptr;
  for (;;) {
    Token* tokens = nullptr;
    int16_t count = 0;
    if (frame.readTokens(state, &tokens, &count) < 0) break;
    Engine::append(source, tokens, count);  // a refused batch is passed over
    delay = Engine::queryDelay(source);
    if (delay != nullptr) break;
  }
  if (delay != nullptr) {
    if (frame.delayed != nullptr) frame.delayed(state);
    Engine::handOver(frame.readTokens, frame.destroy, state, source, delay);
    return;
  }
  Engine::append(source, nullptr, 0);
  frame.destroy(state);
}

// The RTF reader's state, for the frame.
struct RtfContext {
  const FileSpec* tempFile;
};
void* createRtf(void* context, Stream* stream, TokenSource*) {
  return efl_RtfSrcCreate(stream, static_cast<RtfContext*>(context)->tempFile, EFL_BYTE_LIMIT);
}

}  // namespace

void statusText(const char* text) { gHooks.statusMsg ? gHooks.statusMsg(text) : efl_StatusMsg(text); }

void appendOutsideFrame(TokenSource* source, const Token* tokens, int32_t count) {
  Engine::resetDelay(source);
  Engine::append(source, tokens, count);
  Engine::setDelay(source);
}

int32_t readFormattedText(void* layerObject, Stream* stream, const MapRecord* map, const ReaderFrame& frame) {
  auto* layer = static_cast<ElsData*>(layerObject);
  if (layer == nullptr) return EFL_ERR_UNKNOWN;
  void* view = DOC_GetView(nullptr, layer);
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (layer->palette != nullptr) {
    QEL_CLOR_Free(layer->palette);
    layer->palette = nullptr;
  }
  if (desc == nullptr || desc->root == nullptr) return EFL_ERR_UNKNOWN;
  const FileRecord* record = &layer->file;
  TokenSource* source = nullptr;
  if (!Engine::exists(record)) {
    efl_ShowReadStatus(frame.format);
    if (map == nullptr) map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
    source = Engine::create(map);
    if (source == nullptr) return EFL_ERR_UNKNOWN;
    if (frame.limitDelays) Engine::limitDelays(source);
    // No state (a file the reader's own check refuses): an empty element.
    void* state = frame.create(frame.context, stream, source);
    if (state == nullptr && frame.failWithoutState) {
      Engine::destroy(source);
      layer->palette = QEL_CLOR_Alloc(256);
      return EFL_ERR_UNKNOWN;
    }
    if (state != nullptr) feed(source, state, frame);
  }
  ElementRecord* element = Engine::element(record, source);
  if (element == nullptr) {
    if (source != nullptr) Engine::destroy(source);
    return EFL_ERR_UNKNOWN;
  }
  auto* text = reinterpret_cast<FormattedTextElement*>(element);
  layer->palette = Engine::palette(text->textObject);
  EEL_AppendObject(desc->root, element);
  EEL_ExpandMer(&desc->root->mer, &text->mer);
  desc->formatCode1 = frame.format;
  desc->formatCode2 = frame.format;
  if (view != nullptr) {
    MplRect page{};
    EEL_GetElementMer(view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  return 0;
}

}  // namespace tarvex::efl

extern "C" {

TARVEX_API void efl_SetOfficeHooks(const EflOfficeHooks* hooks) {
  tarvex::efl::gHooks = hooks != nullptr ? *hooks : EflOfficeHooks{};
}

TARVEX_API int32_t EFL_ReadRTFFile(void* layer, void**, Stream* stream, const FileSpec* tempFile,
                                   const MapRecord* map) {
  tarvex::efl::RtfContext context{tempFile};
  const tarvex::efl::ReaderFrame frame{EFC_RTF, tarvex::efl::createRtf, efl_RtfSrcReadTokens, efl_RtfSrcDestroy,
                                       &context};
  return tarvex::efl::readFormattedText(layer, stream, map, frame);
}

}  // extern "C"
