// IGES reading against Open CASCADE (the peer) in one binary, on files made
// at start: N curves (lines, circles, arcs, B-splines) that Open CASCADE
// writes (10,000 and 100,000), 1,000 instances of one subfigure, and a
// 100 x 100 rectangular array, the last two from the reader tests' builder.
// Ours: IGES_ReadFile into a fresh layer (polylines counted); the peer:
// IGESControl_Reader::ReadFile, and ReadFile with TransferRoots. Each
// reports its first read in a fresh process (first_ms: the file is made
// untimed, then one read is timed), the time per entity and the process's
// peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/iges/iges_builder.h"
#include "first_run.h"
#include "scratch.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex27.h"
#include "time_once.h"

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

// A file in the run's temporary folder (removed with it at the end); a
// first run in a fresh process finds the files the run made.
std::string tempName(const char* what) { return bench_scratch::path(std::string("iges-") + what + ".igs"); }

bool exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Files made once per run.
struct Files {
  std::string curves10k, curves100k, instances, array;
};
Files& files() {
  static Files f;
  return f;
}

#ifdef TARVEX_HAVE_OCCT
std::string occtCurves(int n, const char* name) {
  IGESControl_Controller::Init();
  if (exists(tempName(name))) return tempName(name);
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
  if (exists(tempName(name))) return tempName(name);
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

// One read into a fresh layer: the polylines read, -1 when it failed.
int oursOnce(const std::string& path) {
  void* layer = DOC_CreateLayer("iges", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  EEL_CreateEdtDesc(layer, 2);
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  Stream* s = nullptr;
  FLR_OpenFile(&spec, FLR_MODE_READ, &s);
  void* info = nullptr;
  const bool read = IGES_ReadFile(layer, &info, s) == 0;
  FLR_Close(s);
  int polylines = 0;
  for (ElementRecord* e = eel_GetEdtDesc(layer)->root->firstChild; e != nullptr; e = e->next)
    if (e->type == ELT_POLYLINE) ++polylines;
  if (info != nullptr) RMM_Free(info);
  OBJ_DestroyObject(layer);
  return read ? polylines : -1;
}

void BM_OursRead(benchmark::State& state) {
  const std::string& path = fileOf(static_cast<int>(state.range(0)));
  MSG_Login("", 0);
  DOC_InitializeViewRegistry();
  int polylines = 0;
  for (auto _ : state) {
    polylines = oursOnce(path);
    if (polylines < 0) state.SkipWithError("not read");
  }
  state.counters["polylines"] = polylines;
  state.counters["first_ms"] = first_run::measure("ours", {std::to_string(state.range(0))}) * 1e3;
  state.counters["us_per_entity"] =
      benchmark::Counter(static_cast<double>(kEntities[state.range(0)]) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_mb"] = peakMb();
}

#ifdef TARVEX_HAVE_OCCT
// One read by Open CASCADE, with the transfer when asked; false when the
// file was not read.
bool occtOnce(const std::string& path, bool transfer) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return false;
  if (transfer) reader.TransferRoots();
  return true;
}

void BM_OcctRead(benchmark::State& state) {
  const std::string& path = fileOf(static_cast<int>(state.range(0)));
  const bool transfer = state.range(1) != 0;
  for (auto _ : state)
    if (!occtOnce(path, transfer)) state.SkipWithError("not read");
  state.counters["first_ms"] =
      first_run::measure("occt", {std::to_string(state.range(0)), std::to_string(state.range(1))}) * 1e3;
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

// The first read of each in a fresh process; the arguments are the file's
// kind (and for Open CASCADE whether it transfers).
[[maybe_unused]] const bool registered = [] {
  first_run::add("ours", [](const std::vector<std::string>& args) {
    if (args.empty()) return -1.0;
    const std::string& path = fileOf(std::stoi(args[0]));
    MSG_Login("", 0);
    DOC_InitializeViewRegistry();
    return bench_time::once([&path] { return oursOnce(path) >= 0; });
  });
#ifdef TARVEX_HAVE_OCCT
  first_run::add("occt", [](const std::vector<std::string>& args) {
    if (args.size() < 2) return -1.0;
    const std::string& path = fileOf(std::stoi(args[0]));
    const bool transfer = args[1] != "0";
    return bench_time::once([&path, transfer] { return occtOnce(path, transfer); });
  });
#endif
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
