/* The raster format registry: one record per registered format, kept in a
 * list, and the recogniser chain that finds a file's format from its first
 * bytes. The registration table below lists every format in its fixed order
 * of registration; the chain is asked in the reverse order. */
#include <algorithm>
#include <array>

#include "helinternal.h"

namespace hel {
namespace {

struct RegistryState {
  HeaderFormat* forms = nullptr;    // head: the last registered format
  RecogniserNode* chain = nullptr;  // head: asked first
  int32_t largestProbe = 0;
  uint8_t* probe = nullptr;         // allocated at the first recognition
};
RegistryState g;

constexpr int32_t kPriority = 2;
// Probe size of format 41: the largest header plus room for the G4 test.
constexpr int32_t kGenericG4Room = 10240;

int32_t addRecogniser(int32_t probeSize, int32_t priority, HelMatchFunc matcher) {
  auto* node = static_cast<RecogniserNode*>(rmmCalloc(1, sizeof(RecogniserNode)));
  if (!node) return HEL_ERR_NOMEM;
  node->probeSize = probeSize;
  node->priority = priority;
  node->matcher = matcher;
  if (!g.chain || g.chain->priority <= priority) {
    node->next = g.chain;
    if (g.chain) g.chain->previous = node;
    g.chain = node;
  } else {
    RecogniserNode* at = g.chain;
    while (at->next && at->next->priority > priority) at = at->next;
    node->next = at->next;
    node->previous = at;
    if (at->next) at->next->previous = node;
    at->next = node;
  }
  if (probeSize > g.largestProbe) {
    RMM_Free(g.probe);
    g.probe = nullptr;
    g.largestProbe = probeSize;
  }
  return 0;
}

// One row of the registration table.
struct FormatRow {
  int32_t id;
  uint32_t nameMessage;
  int32_t probe;
  uint16_t maxRaw;
  HelMatchFunc matcher;
  HelReadFunc reader;
  HelWriteFunc writer;
  HelPagesFunc pages;
  const HeaderTemplate* tmpl;
};

constexpr HelReadFunc kPendR = hel_ReadPendingFormat;
constexpr HelWriteFunc kPendW = hel_WritePendingFormat;

// Every format but generic G4 (registered first, from the preferences), in
// the order of registration.
const FormatRow kRows[] = {
    {49, 1197, 6, 128, hel_MatchFILEMAGICHeader, kPendR, kPendW, nullptr, nullptr},
    {43, 1191, 32, 32, hel_MatchSUNHeader, kPendR, kPendW, nullptr, nullptr},
    {45, 1192, 100, 300, hel_MatchXWDHeader, kPendR, kPendW, nullptr, nullptr},
    {42, 1190, 128, 128, hel_MatchFXSHeader, kPendR, kPendW, nullptr, nullptr},
    {7, 1153, 8, 40, hel_MatchFNTHeader, kPendR, kPendW, nullptr, nullptr},
    {11, 1159, 8, 8, hel_MatchBandedHeader, kPendR, kPendW, nullptr, nullptr},
    {38, 1186, 64, 512, hel_MatchPBITHeader, kPendR, kPendW, nullptr, nullptr},
    {31, 1183, 64, 64, hel_MatchFormtekHeader, kPendR, kPendW, nullptr, nullptr},
    {5, 1151, 5000, 5000, hel_MatchCIMHeader, kPendR, nullptr, nullptr, nullptr},
    {52, 1200, 18, 18, hel_MatchTARGAHeader, kPendR, nullptr, nullptr, nullptr},
    {54, 1140, 12, 18, hel_MatchWPGHeader, kPendR, kPendW, nullptr, nullptr},
    {50, 1198, 4, 5000, hel_MatchEDMICS_C4Header, kPendR, nullptr, nullptr, nullptr},
    {40, 1189, 42, 5000, hel_MatchPhotomatrixHeader, kPendR, kPendW, nullptr, nullptr},
    {6, 1152, 5000, 5000, hel_MatchCMPHeader, kPendR, kPendW, nullptr, nullptr},
    {-1, 1139, 9, 9, hel_MatchPDFHeader, nullptr, nullptr, nullptr, nullptr},
    {15, 1165, 4, 128, hel_MatchBrooktroutHeader, kPendR, kPendW, nullptr, nullptr},
    {24, 1171, 51, 75, hel_MatchCCRFHeader, kPendR, kPendW, nullptr, nullptr},
    {35, 1185, 14, 70, hel_MatchXIONICSHeader, kPendR, kPendW, nullptr, nullptr},
    {37, 1187, 512, 512, hel_MatchLASERDATAHeader, kPendR, kPendW, nullptr, nullptr},
    {16, 1166, 6, 32000, hel_MatchIntergraphHeader, kPendR, kPendW, nullptr, nullptr},
    {39, 1188, 128, 4096, hel_MatchAutotrolHeader, kPendR, kPendW, nullptr, nullptr},
    {22, 1170, 136, 164, hel_MatchDSIHeader, kPendR, kPendW, nullptr, nullptr},
    {23, 1148, 1024, 5, hel_MatchAIIMCALS2Header, aiimRead, aiimWrite, nullptr, &kAiimTemplate},
    // The run-length formats register together: 14, then 28.
    {14, 1160, 500, 556, hel_MatchRLCHeader, kPendR, kPendW, nullptr, nullptr},
    {28, 1161, 500, 556, hel_MatchRLC2Header, nullptr, kPendW, nullptr, nullptr},
    {29, 1162, 4, 524, hel_MatchRLCXHeader, kPendR, kPendW, nullptr, nullptr},
    {9, 1154, 4, 8192, hel_MatchNIFHeader, kPendR, nullptr, nullptr, nullptr},
    {27, 1150, 3, 740, hel_MatchSKNlHeader, kPendR, kPendW, nullptr, nullptr},
    {4, 1149, 3, 740, hel_MatchSKNmHeader, kPendR, kPendW, nullptr, nullptr},
    {12, 1158, 8, 256, hel_MatchACCESSHeader, kPendR, kPendW, nullptr, nullptr},
    {18, 1157, 6, 16, hel_MatchGEMHeader, kPendR, kPendW, nullptr, nullptr},
    {10, 1155, 70, 128, hel_MatchPCXHeader, kPendR, kPendW, nullptr, nullptr},
    {34, 1156, 11, 32000, hel_MatchJFIFHeader, kPendR, kPendW, nullptr, nullptr},
    {21, 1167, 128, 128, hel_MatchMORLUv1Header, kPendR, kPendW, nullptr, nullptr},
    {20, 1169, 128, 128, hel_MatchMORLUEXTHeader, kPendR, kPendW, nullptr, nullptr},
    {19, 1168, 128, 128, hel_MatchMORLUORIHeader, kPendR, kPendW, nullptr, nullptr},
    {48, 1141, 8, 8, hel_MatchTIFFLHeader, tiffRead, tiffWrite48, tiffPages, &kTiffLTemplate},
    {55, 1142, 0, 512, hel_MatchTIFFMHeader, tiffReadM, tiffWrite55, tiffPagesM, &kTiff55Template},
    {13, 1145, 896, 32000, hel_MatchCALS2Header, cals2Read, cals2Write, nullptr, &kCalsTemplate},
    {25, 1172, 6, 2048, hel_MatchS6Header, kPendR, kPendW, nullptr, nullptr},
    {32, 1146, 768, 2048, hel_MatchCALSBHeader, calsBRead, calsBWrite, nullptr, &kCalsBTemplate},
    {46, 1147, 48, 128, hel_MatchTG4Header, kPendR, kPendW, nullptr, nullptr},
    {26, 1173, 16, 2520, hel_MatchHIRFHeader, kPendR, kPendW, nullptr, nullptr},
    {51, 1199, 16, 32000, hel_MatchPNGHeader, kPendR, kPendW, nullptr, nullptr},
    {30, 1175, 7, 54, hel_MatchBMPHeader, kPendR, kPendW, nullptr, nullptr},
    {44, 1193, 40, 40, hel_MatchBLTHeader, kPendR, kPendW, nullptr, nullptr},
    {2, 1144, 896, 2048, hel_MatchCALS1Header, cals1Read, cals1Write, nullptr, &kCalsTemplate},
    {17, 1142, 8, 8, hel_MatchTIFFMHeader, tiffReadM, tiffWriteM, tiffPagesM, &kTiffMTemplate},
    {1, 1141, 8, 8, hel_MatchTIFFLHeader, tiffRead, tiffWriteL, tiffPages, &kTiffLTemplate},
    {53, 1143, 4, 32000, hel_MatchZGFHeader, kPendR, kPendW, nullptr, nullptr},
};

constexpr uint8_t kOneZero[1] = {0};
constexpr HeaderTemplate kGenericG4Template = {1, kOneZero};

// The registration of one row: hel_AddForm, and on failure message 1120
// and -2410.
int32_t registerRow(const FormatRow& r) {
  int32_t st = hel_AddForm(r.id, r.nameMessage, r.probe, r.maxRaw, r.matcher, r.reader, r.writer,
                           r.pages, r.tmpl);
  if (st != 0) {
    logMsg((r.id == 51 || r.id == 53) ? 2400 : -1, kMsgRegisterError);
    return HEL_ERR_REGISTER;
  }
  return 0;
}

// Format 41 is registered only when generic G4 definitions are configured.
int32_t registerGenericG4() {
  FilePrefs* fp = filePrefs();
  if (!fp) return -1;
  if (fp->genericG4Count <= 0 || !fp->genericG4) return 0;
  int64_t largest = 0;
  int32_t n = std::min<int32_t>(fp->genericG4Count, 100);
  for (int32_t i = 0; i < n; ++i) largest = std::max<int64_t>(largest, fp->genericG4[i].values[1]);
  largest = std::clamp<int64_t>(largest, 0, 65535);
  FormatRow row{41, 1176, static_cast<int32_t>(largest + kGenericG4Room),
                static_cast<uint16_t>(largest), hel_MatchGENG4Header, kPendR, kPendW, nullptr,
                &kGenericG4Template};
  return registerRow(row);
}

}  // namespace

SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }
FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)); }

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

TARVEX_API HeaderFormat* hel_GetFirstForm(void) { return g.forms; }
TARVEX_API RecogniserNode* hel_GetFirstRecogniser(void) { return g.chain; }
TARVEX_API int32_t hel_GetLargestProbe(void) { return g.largestProbe; }

TARVEX_API HeaderFormat* hel_FindForm(int32_t formatId) {
  for (HeaderFormat* f = g.forms; f; f = f->next)
    if (f->formatId == formatId) return f;
  return nullptr;
}

TARVEX_API int32_t hel_AddForm(int32_t formatId, uint32_t nameMessage, int32_t probeSize,
                               uint16_t maxRawSize, HelMatchFunc matcher, HelReadFunc reader,
                               HelWriteFunc writer, HelPagesFunc pages,
                               const HeaderTemplate* headerTemplate) {
  auto* f = static_cast<HeaderFormat*>(rmmCalloc(1, sizeof(HeaderFormat)));
  if (!f) {
    logMsg(-1, kMsgNoMemory);
    return HEL_ERR_NOMEM;
  }
  // A format that could not join the recogniser chain would be found by id
  // but never recognised; the registration fails instead.
  if (addRecogniser(probeSize, kPriority, matcher) != 0) {
    RMM_Free(f);
    logMsg(-1, kMsgNoMemory);
    return HEL_ERR_NOMEM;
  }
  f->formatId = formatId;
  f->nameMessage = nameMessage;
  f->maxRawSize = maxRawSize;
  f->reader = reader;
  f->writer = writer;
  f->pages = pages;
  f->headerTemplate = headerTemplate;
  f->next = g.forms;
  g.forms = f;
  return 0;
}

TARVEX_API int32_t HEL_OpenHeaderLib(void) {
  if (g.forms) {
    logMsg(-1, kMsgInitError);
    return 0;
  }
  int32_t st = registerGenericG4();
  if (st != 0) return st;
  for (const FormatRow& r : kRows) {
    st = registerRow(r);
    if (st != 0) return st;
  }
  return 0;
}

TARVEX_API int32_t HEL_CloseHeaderLib(void) {
  while (g.chain) {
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
  g.largestProbe = 0;
  return 0;
}

TARVEX_API int32_t HEL_DetermineHeader(Stream* stream, uint16_t* probeSize) {
  int32_t answer = 0;
  if (g.chain && stream && g.largestProbe > 0) {
    if (!g.probe) g.probe = static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(g.largestProbe)));
    if (g.probe) {
      int32_t here = tell(stream);
      int32_t n = -1;
      if (here >= 0) {
        std::memset(g.probe, 0, static_cast<size_t>(g.largestProbe));
        n = FLR_HugeRead(stream, g.probe, static_cast<uint32_t>(g.largestProbe));
        // The matchers and the reader after them take the header to start
        // where the stream stood: a stream that cannot go back there is
        // answered as one that cannot tell its position (nothing recognised).
        if (!seekTo(stream, here)) n = -1;
      }
      if (n >= 1) {
        for (RecogniserNode* node = g.chain; node; node = node->next) {
          answer = node->matcher(stream, g.probe, n);
          if (answer != 0) break;
        }
      }
    }
  }
  if (probeSize) *probeSize = static_cast<uint16_t>(g.largestProbe);
  return answer;
}

TARVEX_API int32_t HEL_WriteHeader(RastHeaderObject* header, Stream* stream) {
  if (!header) return HEL_ERR_WRITE;
  HeaderFormat* f = hel_FindForm(header->info.formatId);
  if (!f) {
    logMsg(-1, kMsgCannotWriteEntry);
    return HEL_ERR_WRITE;
  }
  if (!f->writer) return 0;
  int32_t st = f->writer(header, stream);
  if (st != 0) {
    logMsg(-1, kMsgCannotWriteEntry);
    return st;
  }
  return 0;
}

}  // extern "C"
