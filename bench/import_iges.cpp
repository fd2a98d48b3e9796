// IGES reading against Open CASCADE (the peer) in one binary, on files made
// at start: N curves (lines, circles, arcs, B-splines) that Open CASCADE
// writes (10,000 and 100,000), 1,000 instances of one subfigure, and a
// 100 x 100 rectangular array, the last two from the reader tests' builder.
// Ours: IGES_ReadFile into a fresh layer (polylines counted); the peer:
// IGESControl_Reader::ReadFile, and ReadFile with TransferRoots. Each
// reports the first iteration in the process (first_ms), the time per
// entity and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "../tests/iges/iges_builder.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex27.h"

#ifdef TARVEX_HAVE_OCCT
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Circ.hxx>
#endif

namespace {

std::string tempName(const char* what) {
  return "/tmp/tarvex-bench-iges-" + std::to_string(getpid()) + "-" + what + ".igs";
}

// Files made once per process and removed at its end.
struct Files {
  std::string curves10k, curves100k, instances, array;
  ~Files() {
    for (const std::string* f : {&curves10k, &curves100k, &instances, &array})
      if (!f->empty()) std::remove(f->c_str());
  }
};
Files& files() {
  static Files f;
  return f;
}

#ifdef TARVEX_HAVE_OCCT
std::string occtCurves(int n, const char* name) {
  IGESControl_Controller::Init();
  BRep_Builder b;
  TopoDS_Compound all;
  b.MakeCompound(all);
  for (int i = 0; i < n; ++i) {
    const double x = (i % 300) * 10.0, y = (i / 300) * 10.0;
    switch (i % 4) {
      case 0: b.Add(all, BRepBuilderAPI_MakeEdge(gp_Pnt(x, y, 0), gp_Pnt(x + 7, y + 3, 0)).Edge()); break;
      case 1: b.Add(all, BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(x, y, 0), gp_Dir(0, 0, 1)), 3)).Edge()); break;
      case 2: {
        Handle(Geom_TrimmedCurve) a =
            GC_MakeArcOfCircle(gp_Circ(gp_Ax2(gp_Pnt(x, y, 0), gp_Dir(0, 0, 1)), 4), 0.2, 2.5, true);
        b.Add(all, BRepBuilderAPI_MakeEdge(a).Edge());
        break;
      }
      default: {
        TColgp_Array1OfPnt poles(1, 4);
        poles(1) = gp_Pnt(x, y, 0);
        poles(2) = gp_Pnt(x + 2, y + 4, 0);
        poles(3) = gp_Pnt(x + 5, y - 1, 0);
        poles(4) = gp_Pnt(x + 8, y + 2, 0);
        TColStd_Array1OfReal knots(1, 2);
        knots(1) = 0;
        knots(2) = 1;
        TColStd_Array1OfInteger mults(1, 2);
        mults(1) = mults(2) = 4;
        b.Add(all, BRepBuilderAPI_MakeEdge(new Geom_BSplineCurve(poles, knots, mults, 3)).Edge());
      }
    }
  }
  IGESControl_Writer writer("MM", 0);
  writer.AddShape(all);
  writer.ComputeModel();
  const std::string path = tempName(name);
  writer.Write(path.c_str());
  return path;
}
#endif

std::string builderFile(bool array, const char* name) {
  using B = tarvex::test::IgesBuilder;
  B b;
  B::Entity member{110, "0.,0.,0.,1.,1.,0."};
  member.status = 10000;
  const int l = b.add(member);
  const int def = b.add(B::Entity{308, "0,3Hsub,1," + std::to_string(l)});
  if (array) {
    b.add(B::Entity{412, std::to_string(def) + ",1.,0.,0.,0.,100,100,2.,2.,0.,0,0"});
  } else {
    for (int i = 0; i < 1000; ++i)
      b.add(B::Entity{408, std::to_string(def) + "," + std::to_string(i % 40 * 3) + ".," +
                               std::to_string(i / 40 * 3) + ".,0.,1."});
  }
  const std::string path = tempName(name);
  std::ofstream(path, std::ios::binary) << b.bytes();
  return path;
}

const std::string& fileOf(int kind) {
  Files& f = files();
  switch (kind) {
#ifdef TARVEX_HAVE_OCCT
    case 0:
      if (f.curves10k.empty()) f.curves10k = occtCurves(10000, "10k");
      return f.curves10k;
    case 1:
      if (f.curves100k.empty()) f.curves100k = occtCurves(100000, "100k");
      return f.curves100k;
#endif
    case 2:
      if (f.instances.empty()) f.instances = builderFile(false, "instances");
      return f.instances;
    default:
      if (f.array.empty()) f.array = builderFile(true, "array");
      return f.array;
  }
}
constexpr int kEntities[] = {10000, 100000, 1000, 1};

double peakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

void BM_OursRead(benchmark::State& state) {
  const std::string& path = fileOf(static_cast<int>(state.range(0)));
  MSG_Login("", 0);
  DOC_InitializeViewRegistry();
  double first = -1;
  int polylines = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    void* layer = DOC_CreateLayer("iges", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
    if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
    EEL_CreateEdtDesc(layer, 2);
    FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.directory, spec.name);
    Stream* s = nullptr;
    FLR_OpenFile(&spec, FLR_MODE_READ, &s);
    void* info = nullptr;
    if (IGES_ReadFile(layer, &info, s) != 0) state.SkipWithError("not read");
    FLR_Close(s);
    polylines = 0;
    for (ElementRecord* e = eel_GetEdtDesc(layer)->root->firstChild; e != nullptr; e = e->next)
      if (e->type == ELT_POLYLINE) ++polylines;
    if (info != nullptr) RMM_Free(info);
    OBJ_DestroyObject(layer);
    if (first < 0) first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["polylines"] = polylines;
  state.counters["first_ms"] = first;
  state.counters["us_per_entity"] =
      benchmark::Counter(static_cast<double>(kEntities[state.range(0)]) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_mb"] = peakMb();
}

#ifdef TARVEX_HAVE_OCCT
void BM_OcctRead(benchmark::State& state) {
  const std::string& path = fileOf(static_cast<int>(state.range(0)));
  const bool transfer = state.range(1) != 0;
  double first = -1;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) state.SkipWithError("not read");
    if (transfer) reader.TransferRoots();
    if (first < 0) first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["first_ms"] = first;
  state.counters["us_per_entity"] =
      benchmark::Counter(static_cast<double>(kEntities[state.range(0)]) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_mb"] = peakMb();
}
BENCHMARK(BM_OcctRead)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRead)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
#else
BENCHMARK(BM_OursRead)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
