// Editing a vector layer of 10^5 and 10^6 generated elements (63 % lines,
// 18 % polylines of 20 points, 9 % arcs, 10 % texts of 20 to 60
// characters). The floor is a walk of the whole tree with an empty
// callback (EEL_EnumerateObject); a point find (EEL_FindObjectByCriteria
// with a point) and a frame selection (EEL_SelectByFrame) are held against
// it. The text search of a 10-character pattern is held against glibc's
// memmem over the same strings (its peer), and moving every element gives
// the cost per element.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // A coordinate on an E-size sheet at 400 dpi, in XWORK.
  int32_t coord() { return static_cast<int32_t>(next() % 17000u) * 4096 + static_cast<int32_t>(next() % 4096u); }
};

constexpr char kPattern[] = "Ventil 4x7";  // ten characters, not in the texts

// Letters, digits and blanks; never the pattern's 'x' after a digit.
std::string randomText(Rng& rng) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwABCDEFGHIJKLMNOPQRSTUVW0123456789 ";
  const size_t n = 20 + rng.next() % 41u;
  std::string s(n, ' ');
  for (char& c : s) c = kChars[rng.next() % (sizeof kChars - 1)];
  return s;
}

// One layer: the tree, its texts as the peer sees them, and the layer's
// own objects (the frame selection works on a layer).
struct Layer {
  void* layer = nullptr;
  EdtDesc* desc = nullptr;
  std::vector<std::string> texts;
  MplPoint probe{};
  Mer frame{};

  explicit Layer(size_t n) {
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    layer = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
    desc = eel_GetEdtDesc(layer);
    Rng rng{12345};
    for (size_t i = 0; i < n; ++i) {
      const uint32_t pick = static_cast<uint32_t>(i % 100);
      if (pick >= 90) {
        TextElement t{};
        t.hdr.type = ELT_TEXT;
        t.position = MplPoint{rng.coord(), rng.coord()};
        texts.push_back(randomText(rng));
        t.text = texts.back().data();
        t.attr.height = Measurement{0, 40960.0};
        t.attr.width = Measurement{0, 20480.0};
        EEL_PutText(desc->root, &t, nullptr);
      } else if (pick < 63) {
        LineElement l{};
        l.hdr.type = ELT_LINE;
        l.start = MplPoint{rng.coord(), rng.coord()};
        l.end = MplPoint{l.start.x + static_cast<int32_t>(rng.next() % 409600u),
                         l.start.y + static_cast<int32_t>(rng.next() % 409600u)};
        EEL_PutLine(desc->root, &l, nullptr);
      } else if (pick < 81) {
        std::vector<MplPoint> pts;
        MplPoint p{rng.coord(), rng.coord()};
        for (int k = 0; k < 20; ++k) {
          pts.push_back(p);
          p.x += static_cast<int32_t>(rng.next() % 81920u) - 40960;
          p.y += static_cast<int32_t>(rng.next() % 81920u) - 40960;
        }
        PolylineElement pl{};
        pl.hdr.type = ELT_POLYLINE;
        pl.points = pts.data();
        pl.count = static_cast<uint32_t>(pts.size());
        EEL_PutPolyline(desc->root, &pl, nullptr);
      } else {
        ArcElement a{};
        a.hdr.type = ELT_ARC;
        a.centre = MplPoint{rng.coord(), rng.coord()};
        a.rx = a.ry = 4096 * static_cast<int32_t>(1 + rng.next() % 500u);
        a.startAngle = static_cast<int32_t>(rng.next() % 360u) * 1000000;
        a.endAngle = static_cast<int32_t>(rng.next() % 360u) * 1000000;
        EEL_PutArc(desc->root, &a, nullptr);
      }
    }
    EEL_CalcObjectMer(nullptr, &desc->root->hdr);
    // A point and a frame in the middle of the sheet.
    probe = MplPoint{8500 * 4096, 8500 * 4096};
    frame = Mer{8000 * 4096, 9000 * 4096, 8000 * 4096, 9000 * 4096};
  }
  ~Layer() {
    OBJ_DestroyObject(layer);
    DOC_DestroyViewRegistry();
    obj_ResetAll();
  }
};

void perElement(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int32_t emptyCallback(void*, ElementRecord*, void*, EnumState*) { return 0; }

void BM_EnumerateFloor(benchmark::State& state) {
  Layer l(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(EEL_EnumerateObject(nullptr, &l.desc->root->hdr, 0x7A3F, emptyCallback, nullptr));
  perElement(state);
}

void BM_FindByPoint(benchmark::State& state) {
  Layer l(static_cast<size_t>(state.range(0)));
  const FindCriteria criteria[] = {{6, l.probe.x}, {7, l.probe.y}, {0, 0}};
  void* view = DOC_GetView(nullptr, l.layer);
  size_t found = 0;
  for (auto _ : state) {
    ElementRecord** hits = EEL_FindObjectByCriteria(view, criteria, nullptr, 0x7A3F);
    for (ElementRecord** h = hits; h != nullptr && *h != nullptr; ++h) ++found;
    RMM_Free(hits);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  perElement(state);
}

void BM_SelectByFrame(benchmark::State& state) {
  Layer l(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    EEL_SelectByFrame(l.layer, &l.frame);
    benchmark::ClobberMemory();
  }
  state.counters["selected"] = EEL_CountSelectedObjects(l.layer);
  perElement(state);
}

void noteMatch(void* data, const TextMatchList*) { ++*static_cast<size_t*>(data); }

void BM_SearchText(benchmark::State& state) {
  Layer l(static_cast<size_t>(state.range(0)));
  size_t matches = 0;
  for (auto _ : state)
    EEL_SearchText(nullptr, &l.desc->root->hdr, kPattern, 0, noteMatch, &matches);
  state.counters["matches"] = static_cast<double>(matches);
  perElement(state);
}

// The peer: glibc's memmem over the same strings.
void BM_MemmemPeer(benchmark::State& state) {
  Layer l(static_cast<size_t>(state.range(0)));
  const size_t n = sizeof kPattern - 1;
  for (auto _ : state) {
    size_t hits = 0;
    for (const std::string& t : l.texts) hits += memmem(t.data(), t.size(), kPattern, n) != nullptr;
    benchmark::DoNotOptimize(hits);
  }
  perElement(state);
}

void BM_MoveAll(benchmark::State& state) {
  Layer l(static_cast<size_t>(state.range(0)));
  int32_t step = 4096;
  for (auto _ : state) {
    EEL_MoveObject(nullptr, &l.desc->root->hdr, step, -step);
    step = -step;
  }
  perElement(state);
}

BENCHMARK(BM_EnumerateFloor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByPoint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectByFrame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemPeer)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveAll)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
