/* The raster format registry: the table of every format (one row each, in
 * the fixed order of registration, with what the library knows of the
 * format), the list of registered formats made from it and the recogniser
 * chain that finds a file's format from its first bytes, asked in the
 * reverse order of registration. */
#include <algorithm>

#include "formatrow.h"
#include "helinternal.h"
#include "formats/faxscan.h"
#include "formats/docsystems.h"
#include "formats/printable.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

// Each registration adds one node to forms and one to chain. The two nodes are allocated
// separately and neither points to the other, so the lists are kept in step by hel_AddForm alone.
// When probe is set, it is exactly largestProbe bytes long, so whoever raises largestProbe must
// also drop the buffer.
struct RegistryState {
  HeaderFormat* forms = nullptr;    // head: the last registered format
  RecogniserNode* chain = nullptr;  // head: asked first
  int32_t largestProbe = 0;
  uint8_t* probe = nullptr;         // allocated at the first recognition
};
// It starts out empty, and HEL_CloseHeaderLib puts it back in that condition, so the library can
// be opened again afterwards.
RegistryState g;

// hel_AddForm gives this one value to each recogniser it adds, so among them the order of asking
// comes from the order of registration alone.
constexpr int32_t kPriority = 2;
// Probe room of generic G4 beyond its largest header, for the G4 test.
constexpr int32_t kGenericG4Room = 10240;

// Keeps the chain sorted by falling priority, with the newest node first among equals. A node of
// priority 2 added to a chain of 5, 2, 1 gives 5, new 2, old 2, 1. On failure nothing has been
// linked and the chain is as it was.
int32_t addRecogniser(int32_t probeSize, int32_t priority, HelMatchFunc matcher) {
  // The block has to come back zeroed: a node that becomes the head or the tail gets no explicit
  // null for its previous or next link below.
  auto* node = static_cast<RecogniserNode*>(rmmCalloc(1, sizeof(RecogniserNode)));
  if (!node) return HEL_ERR_NOMEM;
  node->probeSize = probeSize;
  node->priority = priority;
  node->matcher = matcher;
  // The test is "<=" and not "<" so that an equal priority also takes the head. This is what makes
  // a later registration get asked before an earlier one.
  if (!g.chain || g.chain->priority <= priority) {
    node->next = g.chain;
    if (g.chain) g.chain->previous = node;
    g.chain = node;
  } else {
    // The head has a higher priority than the new node here, so the new one belongs somewhere
    // behind it. The walk stops at the last node of higher priority, which may be the tail.
    RecogniserNode* at = g.chain;
    while (at->next && at->next->priority > priority) at = at->next;
    node->next = at->next;
    node->previous = at;
    // At the tail there is no following node whose back link needs changing.
    if (at->next) at->next->previous = node;
    at->next = node;
  }
  // One buffer serves all matchers, so it must hold the largest probe. A buffer made for a smaller
  // size is dropped here, and the next HEL_DetermineHeader allocates one of the new size; if it
  // were kept, that read would run past its end. With the rows of kRows other than generic G4 the
  // size ends at 5000, the probe of Cim and Cmp.
  if (probeSize > g.largestProbe) {
    RMM_Free(g.probe);
    g.probe = nullptr;
    g.largestProbe = probeSize;
  }
  return 0;
}

using F = HeaderFormatId;
using T = RasterDataType;
namespace A = attr;
constexpr uint8_t kOneZero[1] = {0};
constexpr HeaderTemplate kGenericG4Template = {1, kOneZero};

// The data types TIFF lays out (one strip, strips, tiles) and those of MORLU.
constexpr DataTypeSet kTiffWriteTypes{
    T::G4MonoLsb,   T::G4MonoMsb,   T::RawMsb,         T::PackBits,  T::RawLsb,     T::G3Msb,
    T::TiffMh,      T::G4Access,    T::G3Lsb,          T::Lzw,       T::G4StripsLsb, T::G4StripsMsb,
    T::PackBitsStrips, T::RawStrips, T::G4TilesLsb,    T::G4TilesMsb, T::RawTiles};
// The three MORLU rows share this set, so a change here changes what all three list.
constexpr DataTypeSet kMorluWriteTypes{T::RawMsb, T::Morlu, T::RawStrips};

// Every format, in the order of registration. Generic G4 comes first; it is
// registered only when the preferences define generic G4 files, with a probe
// size taken from them. The run-length formats register together: 14, then 28.
const FormatRow kRows[] = {
    {.id = F::GenericG4, .nameMessage = 1176, .probe = 0, .maxRaw = 0,
     .matcher = hel_MatchGENG4Header, .reader = genericG4Read, .writer = genericG4Write, .pages = nullptr,
     .tmpl = &kGenericG4Template},
    {.id = F::FileMagic, .nameMessage = 1197, .probe = 6, .maxRaw = 128,
     .matcher = hel_MatchFILEMAGICHeader, .reader = fileMagicRead, .writer = fileMagicWrite,
     .pages = fileMagicPages,
     .tmpl = &kFileMagicTemplate},
    {.id = F::SunRaster, .nameMessage = 1191, .probe = 32, .maxRaw = 32,
     .matcher = hel_MatchSUNHeader, .reader = sunRead, .writer = sunWrite, .pages = nullptr,
     .tmpl = nullptr, .writeTypes = {T::RawMsb, T::SunRle}, .typeRule = TypeRule::WhenAccepted,
     .layout = oneTileLayout, .attributes = A::kKind1 | A::kKind4},
    {.id = F::XWindowDump, .nameMessage = 1192, .probe = 100, .maxRaw = 300,
     .matcher = hel_MatchXWDHeader, .reader = xwdRead, .writer = xwdWrite, .pages = nullptr,
     .tmpl = nullptr},
    {.id = F::WinFax, .nameMessage = 1190, .probe = 128, .maxRaw = 128,
     .matcher = hel_MatchFXSHeader, .reader = winFaxRead, .writer = winFaxWrite,
     .pages = winFaxPages,
     .tmpl = &kWinFaxTemplate},
    {.id = F::FileNet, .nameMessage = 1153, .probe = 8, .maxRaw = 40, .matcher = hel_MatchFNTHeader,
     .reader = fileNetRead, .writer = fileNetWrite, .pages = nullptr, .tmpl = nullptr,
     .writeTypes = {T::FileNetTiled}, .typeRule = TypeRule::Fixed, .layout = fileNetLayout,
     .attributes = A::kKind2 | A::kKind4, .saveCompletion = HSC_FILENET},
    {.id = F::FileNetBanded, .nameMessage = 1159, .probe = 8, .maxRaw = 8,
     .matcher = hel_MatchBandedHeader, .reader = bandedRead, .writer = bandedWrite, .pages = nullptr,
     .tmpl = nullptr, .writeTypes = {T::FileNetTiled}, .typeRule = TypeRule::Fixed,
     .layout = fileNetLayout, .attributes = A::kKind2 | A::kKind4, .bandList = true},
    {.id = F::Mars, .nameMessage = 1186, .probe = 64, .maxRaw = 512, .matcher = hel_MatchPBITHeader,
     .reader = marsRead, .writer = marsWrite, .pages = nullptr, .tmpl = &kMarsTemplate},
    {.id = F::Formtek, .nameMessage = 1183, .probe = 64, .maxRaw = 64,
     .matcher = hel_MatchFormtekHeader, .reader = formtekRead, .writer = formtekWrite, .pages = nullptr,
     .tmpl = nullptr},
    {.id = F::Cim, .nameMessage = 1151, .probe = 5000, .maxRaw = 5000,
     .matcher = hel_MatchCIMHeader, .reader = cimRead, .writer = nullptr, .pages = nullptr,
     .tmpl = &kCimTemplate},
    {.id = F::Targa, .nameMessage = 1200, .probe = 18, .maxRaw = 18,
     .matcher = hel_MatchTARGAHeader, .reader = targaRead, .writer = nullptr, .pages = nullptr,
     .tmpl = nullptr},
    {.id = F::Wpg, .nameMessage = 1140, .probe = 12, .maxRaw = 18, .matcher = hel_MatchWPGHeader,
     .reader = wpgRead, .writer = wpgWrite, .pages = nullptr, .tmpl = nullptr},
    {.id = F::EdmicsC4, .nameMessage = 1198, .probe = 4, .maxRaw = 5000,
     .matcher = hel_MatchEDMICS_C4Header, .reader = edmicsRead, .writer = nullptr, .pages = nullptr,
     .tmpl = nullptr},
    {.id = F::Photomatrix, .nameMessage = 1189, .probe = 42, .maxRaw = 5000,
     .matcher = hel_MatchPhotomatrixHeader, .reader = photomatrixRead, .writer = photomatrixWrite,
     .pages = nullptr,
     .tmpl = &kPhotomatrixTemplate, .writeTypes = {T::G4MonoLsb}, .typeRule = TypeRule::WhenAccepted,
     .layout = oneTileLayout, .attributes = A::kKind2 | A::kKind4, .saveCompletion = HSC_PHOTOMATRIX},
    {.id = F::Cmp, .nameMessage = 1152, .probe = 5000, .maxRaw = 5000,
     .matcher = hel_MatchCMPHeader, .reader = cmpRead, .writer = cmpWrite, .pages = nullptr,
     .tmpl = &kCmpTemplate, .writeTypes = {T::Cmp}, .typeRule = TypeRule::Asked},
    {.id = F::Internal, .nameMessage = 1139, .probe = 9, .maxRaw = 9, .matcher = hel_MatchPDFHeader,
     .reader = nullptr, .writer = nullptr, .pages = nullptr, .tmpl = nullptr},
    {.id = F::Brooktrout, .nameMessage = 1165, .probe = 4, .maxRaw = 128,
     .matcher = hel_MatchBrooktroutHeader, .reader = brooktroutRead, .writer = brooktroutWrite,
     .pages = nullptr,
     .tmpl = &kBrooktroutTemplate, .writeTypes = {T::G3Msb}, .typeRule = TypeRule::Asked,
     .attributes = A::kKind4 | A::kKind5},
    {.id = F::Ccrf, .nameMessage = 1171, .probe = 51, .maxRaw = 75, .matcher = hel_MatchCCRFHeader,
     .reader = ccrfRead, .writer = ccrfWrite, .pages = nullptr, .tmpl = &kCcrfTemplate,
     .writeTypes = {T::Ccrf}, .typeRule = TypeRule::Asked},
    {.id = F::Xionics, .nameMessage = 1185, .probe = 14, .maxRaw = 70,
     .matcher = hel_MatchXIONICSHeader, .reader = xionicsRead, .writer = xionicsWrite,
     .pages = nullptr,
     .tmpl = &kXionicsTemplate, .writeTypes = {T::G4MonoLsb}, .typeRule = TypeRule::Fixed,
     .attributes = A::kKind4 | A::kKind5, .saveCompletion = HSC_FIRST_STRIP},
    {.id = F::LaserView, .nameMessage = 1187, .probe = 512, .maxRaw = 512,
     .matcher = hel_MatchLASERDATAHeader, .reader = laserViewRead, .writer = laserViewWrite,
     .pages = nullptr,
     .tmpl = &kLaserViewTemplate,
     .writeTypes = {T::G4MonoLsb, T::G4MonoMsb, T::RawMsb, T::RawLsb, T::G3Msb, T::G3Lsb},
     .typeRule = TypeRule::WhenAccepted, .attributes = A::kKind4 | A::kKind5,
     .saveCompletion = HSC_FIRST_STRIP},
    {.id = F::Intergraph, .nameMessage = 1166, .probe = 6, .maxRaw = 32000,
     .matcher = hel_MatchIntergraphHeader, .reader = intergraphRead, .writer = intergraphWrite, .pages = nullptr,
     .tmpl = nullptr,
     .writeTypes = {T::G4MonoLsb, T::IntergraphRle, T::IntergraphRaw, T::IntergraphRle9},
     .typeRule = TypeRule::Asked, .layout = intergraphLayout, .attributes = A::kKind2 | A::kKind4,
     .saveCompletion = HSC_FIRST_STRIP},
    {.id = F::AutoTrol, .nameMessage = 1188, .probe = 128, .maxRaw = 4096,
     .matcher = hel_MatchAutotrolHeader, .reader = autotrolRead, .writer = autotrolWrite, .pages = nullptr,
     .tmpl = nullptr},
    {.id = F::Dsi, .nameMessage = 1170, .probe = 136, .maxRaw = 164, .matcher = hel_MatchDSIHeader,
     .reader = dsiRead, .writer = dsiWrite, .pages = dsiLayers, .tmpl = nullptr,
     .writeTypes = {T::G4MonoMsb}, .typeRule = TypeRule::Asked, .saveCompletion = HSC_FIRST_STRIP},
    {.id = F::AiimCalsType2, .nameMessage = 1148, .probe = 1024, .maxRaw = 5,
     .matcher = hel_MatchAIIMCALS2Header, .reader = aiimRead, .writer = aiimWrite, .pages = nullptr,
     .tmpl = &kAiimTemplate, .writeTypes = {T::G4TilesMsb}, .typeRule = TypeRule::Fixed,
     .layout = calsTypeTwoLayout, .attributes = A::kKind2 | A::kKind4, .keepsPadding = true,
     .saveCompletion = HSC_REWRITE},
    {.id = F::Rlc, .nameMessage = 1160, .probe = 500, .maxRaw = 556, .matcher = hel_MatchRLCHeader,
     .reader = rlcRead, .writer = rlcWrite, .pages = nullptr, .tmpl = &kRlcTemplate,
     .writeTypes = {T::Rlc}, .typeRule = TypeRule::Asked},
    {.id = F::Rlc2, .nameMessage = 1161, .probe = 500, .maxRaw = 556,
     .matcher = hel_MatchRLC2Header, .reader = nullptr, .writer = rlc2Write, .pages = nullptr,
     .tmpl = &kRlcTemplate, .writeTypes = {T::Rlc}, .typeRule = TypeRule::Asked, .layout = rlc2Layout,
     .saveCompletion = HSC_FIRST_STRIP},
    {.id = F::Rlcx, .nameMessage = 1162, .probe = 4, .maxRaw = 524, .matcher = hel_MatchRLCXHeader,
     .reader = rlcxRead, .writer = rlcxWrite, .pages = nullptr, .tmpl = &kRlcxTemplate,
     .writeTypes = {T::Rlcx}, .typeRule = TypeRule::Asked},
    {.id = F::NavyImage, .nameMessage = 1154, .probe = 4, .maxRaw = 8192,
     .matcher = hel_MatchNIFHeader, .reader = navyRead, .writer = nullptr, .pages = nullptr,
     .tmpl = nullptr},
    {.id = F::SkantekLsb, .nameMessage = 1150, .probe = 3, .maxRaw = 740,
     .matcher = hel_MatchSKNlHeader, .reader = skantekRead, .writer = skantekWrite,
     .pages = nullptr,
     .tmpl = &kSkantekLsbTemplate, .writeTypes = {T::G4MonoLsb}, .typeRule = TypeRule::Asked,
     .attributes = A::kKind2 | A::kKind4},
    {.id = F::SkantekMsb, .nameMessage = 1149, .probe = 3, .maxRaw = 740,
     .matcher = hel_MatchSKNmHeader, .reader = skantekRead, .writer = skantekWrite,
     .pages = nullptr,
     .tmpl = &kSkantekMsbTemplate, .writeTypes = {T::G4MonoLsb}, .typeRule = TypeRule::Asked,
     .attributes = A::kKind2 | A::kKind4},
    {.id = F::Access, .nameMessage = 1158, .probe = 8, .maxRaw = 256,
     .matcher = hel_MatchACCESSHeader, .reader = accessRead, .writer = accessWrite, .pages = nullptr,
     .tmpl = &kAccessTemplate, .writeTypes = {T::G4Access}, .typeRule = TypeRule::Asked,
     .saveCompletion = HSC_FIRST_STRIP},
    {.id = F::GemImg, .nameMessage = 1157, .probe = 6, .maxRaw = 18, .matcher = hel_MatchGEMHeader,
     .reader = gemRead, .writer = gemWrite,
     .pages = nullptr, .tmpl = &kGemTemplate, .writeTypes = {T::Gem},
     .typeRule = TypeRule::Fixed, .layout = gemLayout, .attributes = A::kKind4 | A::kKind5},
    {.id = F::Pcx, .nameMessage = 1155, .probe = 70, .maxRaw = 128, .matcher = hel_MatchPCXHeader,
     .reader = pcxRead, .writer = pcxWrite,
     .pages = nullptr, .tmpl = nullptr, .writeTypes = {T::Pcx},
     .typeRule = TypeRule::Fixed, .layout = pcxLayout,
     .attributes = A::kKind1 | A::kKind4 | A::kKind6, .saveCompletion = HSC_PCX_PALETTE},
    {.id = F::Jfif, .nameMessage = 1156, .probe = 11, .maxRaw = 32000,
     .matcher = hel_MatchJFIFHeader, .reader = jfifRead, .writer = jfifWrite, .pages = nullptr,
     .tmpl = &kJfifTemplate, .writeTypes = {T::Jpeg}, .typeRule = TypeRule::Fixed,
     .attributes = A::kKind1 | A::kKind5 | A::kKind6},
    {.id = F::MorluV1, .nameMessage = 1167, .probe = 128, .maxRaw = 128,
     .matcher = hel_MatchMORLUv1Header, .reader = morluV1Read, .writer = morluV1Write,
     .pages = nullptr,
     .tmpl = &kMorluV1Template, .writeTypes = kMorluWriteTypes, .typeRule = TypeRule::Asked,
     .layout = morluV1Layout, .saveCompletion = HSC_SCANNER},
    {.id = F::MorluExtended, .nameMessage = 1169, .probe = 128, .maxRaw = 128,
     .matcher = hel_MatchMORLUEXTHeader, .reader = morluExtendedRead, .writer = morluExtendedWrite,
     .pages = nullptr,
     .tmpl = &kMorluExtendedTemplate, .writeTypes = kMorluWriteTypes, .typeRule = TypeRule::Asked,
     .layout = morluExtendedLayout, .attributes = A::kKind4 | A::kStripsAnyType,
     .saveCompletion = HSC_SCANNER},
    {.id = F::MorluOriginal, .nameMessage = 1168, .probe = 128, .maxRaw = 128,
     .matcher = hel_MatchMORLUORIHeader, .reader = morluOriginalRead, .writer = morluOriginalWrite,
     .pages = nullptr,
     .tmpl = &kMorluOriginalTemplate, .writeTypes = kMorluWriteTypes, .typeRule = TypeRule::Asked,
     .layout = morluOriginalLayout, .attributes = A::kKind4 | A::kStripsAnyType,
     .saveCompletion = HSC_SCANNER},
    {.id = F::TiffLsbWrite, .nameMessage = 1141, .probe = 8, .maxRaw = 8,
     .matcher = hel_MatchTIFFLHeader, .reader = tiffRead, .writer = tiffWrite48, .pages = tiffPages,
     .tmpl = &kTiffLTemplate, .writeTypes = kTiffWriteTypes, .typeRule = TypeRule::Asked,
     .layout = tiffLayout, .saveCompletion = HSC_TIFF},
    {.id = F::TiffMsbWrite, .nameMessage = 1142, .probe = 0, .maxRaw = 512,
     .matcher = hel_MatchTIFFMHeader, .reader = tiffReadM, .writer = tiffWrite55,
     .pages = tiffPagesM, .tmpl = &kTiff55Template, .writeTypes = {T::G4MonoMsb},
     .typeRule = TypeRule::Asked, .attributes = A::kKind3 | A::kKind4},
    {.id = F::CalsType2, .nameMessage = 1145, .probe = 896, .maxRaw = 32000,
     .matcher = hel_MatchCALS2Header, .reader = cals2Read, .writer = cals2Write, .pages = nullptr,
     .tmpl = &kCalsTemplate, .writeTypes = {T::G4TilesMsb}, .typeRule = TypeRule::Fixed,
     .layout = calsTypeTwoLayout, .attributes = A::kKind2 | A::kKind3 | A::kKind4,
     .keepsPadding = true, .isCals = true, .saveCompletion = HSC_REWRITE},
    {.id = F::S6, .nameMessage = 1172, .probe = 6, .maxRaw = 2048, .matcher = hel_MatchS6Header,
     .reader = s6Read, .writer = s6Write, .pages = nullptr, .tmpl = &kCalsTemplate,
     .writeTypes = {T::S6}, .typeRule = TypeRule::Asked, .attributes = A::kKind2 | A::kKind4},
    {.id = F::CalsMilStd1840B, .nameMessage = 1146, .probe = 768, .maxRaw = 2048,
     .matcher = hel_MatchCALSBHeader, .reader = calsBRead, .writer = calsBWrite, .pages = nullptr,
     .tmpl = &kCalsBTemplate, .writeTypes = {T::G4MonoMsb}, .typeRule = TypeRule::Asked,
     .attributes = A::kKind2 | A::kKind3 | A::kKind4, .isCals = true},
    {.id = F::Tg4, .nameMessage = 1147, .probe = 48, .maxRaw = 128, .matcher = hel_MatchTG4Header,
     .reader = tg4Read, .writer = tg4Write, .pages = nullptr, .tmpl = &kTg4Template,
     .writeTypes = {T::G4TilesMsb}, .typeRule = TypeRule::Fixed, .layout = calsTypeTwoLayout,
     .attributes = A::kKind2 | A::kKind4, .saveCompletion = HSC_TG4},
    {.id = F::Hitachi, .nameMessage = 1173, .probe = 16, .maxRaw = 2520,
     .matcher = hel_MatchHIRFHeader, .reader = hitachiRead, .writer = hitachiWrite, .pages = nullptr,
     .tmpl = nullptr, .writeTypes = {T::HitachiRleTiled}, .typeRule = TypeRule::Asked,
     .layout = hitachiLayout, .attributes = A::kKind4 | A::kKind5, .keepsPadding = true,
     .saveCompletion = HSC_HITACHI},
    {.id = F::Png, .nameMessage = 1199, .probe = 16, .maxRaw = 32000, .matcher = hel_MatchPNGHeader,
     .reader = pngRead, .writer = pngWrite, .pages = nullptr, .tmpl = nullptr,
     .writeTypes = {T::Deflate}, .typeRule = TypeRule::Asked,
     .attributes = A::kKind1 | A::kKind3 | A::kKind4 | A::kKind6, .routine = 2400},
    {.id = F::Bmp, .nameMessage = 1175, .probe = 7, .maxRaw = 54, .matcher = hel_MatchBMPHeader,
     .reader = bmpRead, .writer = bmpWrite, .pages = nullptr, .tmpl = nullptr,
     .writeTypes = {T::WindowsBitmap}, .typeRule = TypeRule::Asked,
     .attributes = A::kKind1 | A::kKind4 | A::kKind6, .saveCompletion = HSC_FIRST_STRIP},
    {.id = F::EmbeddedBmp, .nameMessage = 1193, .probe = 40, .maxRaw = 40,
     .matcher = hel_MatchBLTHeader, .reader = bltRead, .writer = bltWrite, .pages = nullptr,
     .tmpl = nullptr, .writeTypes = {T::WindowsBitmap}, .typeRule = TypeRule::Asked,
     .attributes = A::kKind1 | A::kKind4},
    {.id = F::CalsType1, .nameMessage = 1144, .probe = 896, .maxRaw = 2048,
     .matcher = hel_MatchCALS1Header, .reader = cals1Read, .writer = cals1Write, .pages = nullptr,
     .tmpl = &kCalsTemplate, .writeTypes = {T::G4MonoMsb}, .typeRule = TypeRule::Asked,
     .attributes = A::kKind2 | A::kKind3 | A::kKind4, .isCals = true},
    {.id = F::TiffMsb, .nameMessage = 1142, .probe = 8, .maxRaw = 8,
     .matcher = hel_MatchTIFFMHeader, .reader = tiffReadM, .writer = tiffWriteM,
     .pages = tiffPagesM, .tmpl = &kTiffMTemplate, .writeTypes = kTiffWriteTypes,
     .typeRule = TypeRule::Asked, .layout = tiffLayout,
     .attributes = A::kKind1 | A::kKind2 | A::kKind3 | A::kKind4 | A::kKind5 | A::kKind6,
     .keepsPadding = true, .saveCompletion = HSC_TIFF},
    {.id = F::TiffLsb, .nameMessage = 1141, .probe = 8, .maxRaw = 8,
     .matcher = hel_MatchTIFFLHeader, .reader = tiffRead, .writer = tiffWriteL, .pages = tiffPages,
     .tmpl = &kTiffLTemplate, .writeTypes = kTiffWriteTypes, .typeRule = TypeRule::Asked,
     .layout = tiffLayout,
     .attributes = A::kKind1 | A::kKind2 | A::kKind3 | A::kKind4 | A::kKind5 | A::kKind6,
     .keepsPadding = true, .saveCompletion = HSC_TIFF},
    {.id = F::Zgf, .nameMessage = 1143, .probe = 4, .maxRaw = 32000, .matcher = hel_MatchZGFHeader,
     .reader = zgfRead, .writer = zgfWrite, .pages = nullptr, .tmpl = &kZgfTemplate,
     .writeTypes = {T::Pcx, T::WindowsBitmap, T::RawMsb, T::PackBits, T::G3Msb, T::G4StripsLsb, T::RawStrips, T::G3TwoDLsb},
     .typeRule = TypeRule::Asked, .routine = 2400},
};

// The registration of one row: hel_AddForm, and on failure message 1120
// and -2410.
int32_t registerRow(const FormatRow& r, int32_t probe, uint16_t maxRaw) {
  // The probe and the raw size come as arguments because generic G4 works them out at run time,
  // while the other rows pass their own. Only part of the row goes into the registered format;
  // fields such as saveCompletion stay in kRows and are read through formatRow.
  int32_t st = hel_AddForm(code(r.id), r.nameMessage, probe, maxRaw, r.matcher, r.reader, r.writer,
                           r.pages, r.tmpl);
  // hel_AddForm has already logged the lack of memory by now, so a failure leaves two messages,
  // and its own code is replaced by HEL_ERR_REGISTER.
  if (st != 0) {
    logMsg(r.routine, MSG_HEADER_REGISTER_ERROR);
    return HEL_ERR_REGISTER;
  }
  return 0;
}

// Generic G4 is registered only when generic G4 definitions are configured;
// its probe holds the largest of their headers and room for the G4 test.
int32_t registerGenericG4(const FormatRow& r) {
  // The preferences are read at registration, so later changes to the generic G4 definitions do
  // not alter the probe until the library is closed and opened again.
  FilePrefs* fp = filePrefs();
  // Generic G4 is the first row, and HEL_OpenHeaderLib stops at the first nonzero status, so
  // without file preferences no format at all gets registered.
  if (!fp) return -1;
  // Having no definitions is no error: 0 lets the opening go on with the next row, and generic G4
  // is simply absent from both lists.
  if (fp->genericG4Count <= 0 || !fp->genericG4) return 0;
  int64_t largest = 0;
  // Definitions after the first 100 do not count towards the probe size.
  int32_t n = std::min<int32_t>(fp->genericG4Count, 100);
  for (int32_t i = 0; i < n; ++i) largest = std::max<int64_t>(largest, fp->genericG4[i].values[1]);
  // The raw size is handed on as 16 bits, so the value is limited before the casts; 70000 becomes
  // 65535 instead of wrapping to 4464.
  largest = std::clamp<int64_t>(largest, 0, 65535);
  // With definitions of 512 and 2048 the largest is 2048, so the probe becomes 2048 + 10240 =
  // 12288 bytes and the raw size 2048.
  return registerRow(r, static_cast<int32_t>(largest + kGenericG4Room), static_cast<uint16_t>(largest));
}

}  // namespace

// Searches the fixed table and not the registered list, so it gives an answer before the library
// is opened, and for generic G4 even when that was not registered. The row is constant and belongs
// to the table; a caller must not free it. A format added from outside with an id of its own has
// no row and gives null.
const FormatRow* formatRow(HeaderFormatId id) {
  for (const FormatRow& r : kRows)
    if (r.id == id) return &r;
  return nullptr;
}

// The group asked for and the type cast to must belong together, as the compiler cannot check it.
// The result can be null and has to be tested, as registerGenericG4 does.
SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }
FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)); }

// Finds the size by seeking to the end and back, so on success the stream stands where it stood
// before. The answer is -1 when the position cannot be told or cannot be restored.
int64_t streamSize(Stream* s) {
  int32_t here = tell(s);
  if (here < 0) return -1;
  int32_t end = FLR_Seek(s, 0, FLR_SEEK_END);
  // A stream that does not come back to where it stood is one that cannot seek.
  if (!seekTo(s, here)) return -1;
  return end;
}

}  // namespace hel

using namespace hel;

extern "C" {

// The node returned is the registry's own, not a copy. Callers follow next from it, newest format
// first, and must not use it after HEL_CloseHeaderLib.
TARVEX_API HeaderFormat* hel_GetFirstForm(void) { return g.forms; }
TARVEX_API RecogniserNode* hel_GetFirstRecogniser(void) { return g.chain; }
// It is 0 before the first registration and again after HEL_CloseHeaderLib, and it can grow with
// each hel_AddForm.
TARVEX_API int32_t hel_GetLargestProbe(void) { return g.largestProbe; }

// Looks only among registered formats, unlike formatRow, so the result is null for a known format
// while the library is closed. The search runs from the newest, so of two formats with the same id
// the one added later is found.
TARVEX_API HeaderFormat* hel_FindForm(int32_t formatId) {
  for (HeaderFormat* f = g.forms; f; f = f->next)
    if (f->formatId == formatId) return f;
  return nullptr;
}

// Adds a format to both lists or to neither. The format's block is allocated first and linked
// last, with the recogniser added in between, so each failure can be undone by freeing at most one
// block. An id that is already registered is not refused.
TARVEX_API int32_t hel_AddForm(int32_t formatId, uint32_t nameMessage, int32_t probeSize,
                               uint16_t maxRawSize, HelMatchFunc matcher, HelReadFunc reader,
                               HelWriteFunc writer, HelPagesFunc pages,
                               const HeaderTemplate* headerTemplate) {
  auto* f = static_cast<HeaderFormat*>(rmmCalloc(1, sizeof(HeaderFormat)));
  if (!f) {
    logMsg(-1, MSG_NO_MEMORY);
    return HEL_ERR_NOMEM;
  }
  // A format that could not join the recogniser chain would be found by id
  // but never recognised; the registration fails instead.
  if (addRecogniser(probeSize, kPriority, matcher) != 0) {
    // The format is on no list yet, so freeing its block is all that has to be undone.
    RMM_Free(f);
    logMsg(-1, MSG_NO_MEMORY);
    return HEL_ERR_NOMEM;
  }
  // The probe size and matcher are kept only in the recogniser node, which in turn holds no format
  // id. A matcher must therefore name the format itself through the value it returns.
  f->formatId = formatId;
  f->nameMessage = nameMessage;
  f->maxRawSize = maxRawSize;
  f->reader = reader;
  f->writer = writer;
  f->pages = pages;
  // Only the pointer is kept, so the template must live as long as the registration. The rows of
  // kRows point to constants.
  f->headerTemplate = headerTemplate;
  f->next = g.forms;
  g.forms = f;
  return 0;
}

TARVEX_API int32_t HEL_OpenHeaderLib(void) {
  // A second opening only logs a message and still returns 0; without this test each format would
  // be registered twice. The test looks at the list of formats, so a caller's own formats have to
  // be added after this call, not before it.
  if (g.forms) {
    logMsg(-1, MSG_HEADER_INIT_ERROR);
    return 0;
  }
  // As newer recognisers are asked first, the end of the table is asked before its start: Zgf
  // first, then TiffLsb, TiffMsb and CalsType1. Moving a row thus changes which matcher wins when
  // two would accept the same bytes.
  for (const FormatRow& r : kRows) {
    int32_t st = r.id == HeaderFormatId::GenericG4 ? registerGenericG4(r)
                                                   : registerRow(r, r.probe, r.maxRaw);
    // Rows registered before the failing one stay on the lists until HEL_CloseHeaderLib is called.
    if (st != 0) return st;
  }
  return 0;
}

// Frees both lists and the probe buffer, after which pointers from hel_GetFirstForm,
// hel_GetFirstRecogniser and hel_FindForm are no longer valid.
TARVEX_API int32_t HEL_CloseHeaderLib(void) {
  while (g.chain) {
    // The next link is read before the node that holds it is freed.
    RecogniserNode* n = g.chain->next;
    RMM_Free(g.chain);
    g.chain = n;
  }
  while (g.forms) {
    HeaderFormat* n = g.forms->next;
    RMM_Free(g.forms);
    g.forms = n;
  }
  RMM_Free(g.probe);
  g.probe = nullptr;
  // With the size back at 0, the next registration sets it anew, and HEL_DetermineHeader reads
  // nothing until then.
  g.largestProbe = 0;
  return 0;
}

TARVEX_API int32_t hel_SaveCompletion(int32_t formatId) {
  const FormatRow* row = formatRow(static_cast<HeaderFormatId>(formatId));
  // The value comes from kRows, so the library need not be open. An id without a row, such as that
  // of a format added through hel_AddForm by a caller, gets HSC_REWRITE_ASKED.
  return row != nullptr ? row->saveCompletion : HSC_REWRITE_ASKED;
}

// Reads the stream once, from where it stands, and shows the same bytes to each matcher in turn.
// The first nonzero answer is returned; 0 stands for an unrecognised file as well as for a closed
// library, a null stream, a lack of memory or a failed read.
TARVEX_API int32_t HEL_DetermineHeader(Stream* stream, uint16_t* probeSize) {
  int32_t answer = 0;
  if (g.chain && stream && g.largestProbe > 0) {
    // The buffer is allocated once and kept for later calls, until a larger probe is registered or
    // the library is closed.
    if (!g.probe) g.probe = static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(g.largestProbe)));
    if (g.probe) {
      int32_t here = tell(stream);
      int32_t n = -1;
      if (here >= 0) {
        // The buffer still holds the bytes of the previous stream. Clearing it means that after a
        // 40 byte file, read with a probe of 5000, bytes 40 to 4999 are zero and not remains of
        // another header.
        std::memset(g.probe, 0, static_cast<size_t>(g.largestProbe));
        n = FLR_HugeRead(stream, g.probe, static_cast<uint32_t>(g.largestProbe));
        // The matchers and the reader after them take the header to start
        // where the stream stood: a stream that cannot go back there is
        // answered as one that cannot tell its position (nothing recognised).
        if (!seekTo(stream, here)) n = -1;
      }
      // An empty stream gives 0 and a failure gives a negative count; in both cases no matcher is
      // asked.
      if (n >= 1) {
        for (RecogniserNode* node = g.chain; node; node = node->next) {
          // The node's own probe size is not compared with n here, so a matcher must check for
          // itself that n covers the bytes it looks at.
          answer = node->matcher(stream, g.probe, n);
          if (answer != 0) break;
        }
      }
    }
  }
  // Set on each path, also when nothing was recognised. It tells the size of the probe, not how
  // many bytes were read.
  if (probeSize) *probeSize = static_cast<uint16_t>(g.largestProbe);
  return answer;
}

TARVEX_API int32_t HEL_WriteHeader(RastHeaderObject* header, Stream* stream) {
  if (!header) return HEL_ERR_WRITE;
  // The search covers registered formats only, so the library must be open before a header can be
  // written.
  HeaderFormat* f = hel_FindForm(header->info.formatId);
  if (!f) {
    logMsg(-1, MSG_HEADER_CANNOT_WRITE_ENTRY);
    return HEL_ERR_WRITE;
  }
  // A format without a writer, such as Cim or Targa, counts as success although nothing is
  // written, so a return of 0 does not prove that the stream holds a header.
  if (!f->writer) return 0;
  int32_t st = f->writer(header, stream);
  // The writer's own code goes back to the caller; HEL_ERR_WRITE is returned here only for a null
  // header or an unregistered format.
  if (st != 0) {
    logMsg(-1, MSG_HEADER_CANNOT_WRITE_ENTRY);
    return st;
  }
  return 0;
}

}  // extern "C"
