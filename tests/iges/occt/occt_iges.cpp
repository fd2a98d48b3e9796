// The IGES tests' independent writer and reader: Open CASCADE writes curves
// as IGES edges ("write <kind> <file>": line, circle, arc, ellipse,
// bspline, or all of them in one compound) and reads a file back ("read
// <file>": for each edge its sampled points, then the shape's optimal
// bounding box), printed one item a line for the tests to compare with.
// "note <text> <file>" writes a frame of four lines (0, 0)-(200, 100) and a
// General Note of that text, upright and unrotated, starting at (20, 40)
// with a box 8 units wide a character and 20 high; "notes <file>" prints
// the box of every General Note string as Open CASCADE reads it, projected
// onto the drawing plane ("note x0 y0 x1 y1"). "solid <file>" writes a
// box solid as faces (trimmed surfaces and their curves only).
#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GCPnts_UniformAbscissa.hxx>
#include <Geom_BSplineCurve.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESDimen_GeneralNote.hxx>
#include <IGESGraph_HArray1OfTextFontDef.hxx>
#include <Interface_HArray1OfHAsciiString.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfXYZ.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

TopoDS_Shape curve(const std::string& kind) {
  const gp_Ax2 axes(gp_Pnt(40, 30, 0), gp_Dir(0, 0, 1));
  if (kind == "line") return BRepBuilderAPI_MakeEdge(gp_Pnt(10, 20, 0), gp_Pnt(110, 70, 0)).Edge();
  if (kind == "circle") return BRepBuilderAPI_MakeEdge(gp_Circ(axes, 25)).Edge();
  if (kind == "arc") {
    Handle(Geom_TrimmedCurve) a = GC_MakeArcOfCircle(gp_Circ(axes, 25), 0.3, 2.2, true);
    return BRepBuilderAPI_MakeEdge(a).Edge();
  }
  if (kind == "ellipse") return BRepBuilderAPI_MakeEdge(gp_Elips(axes, 40, 15)).Edge();
  if (kind == "bspline") {
    TColgp_Array1OfPnt poles(1, 5);
    poles(1) = gp_Pnt(0, 0, 0);
    poles(2) = gp_Pnt(20, 40, 0);
    poles(3) = gp_Pnt(50, -10, 0);
    poles(4) = gp_Pnt(80, 35, 0);
    poles(5) = gp_Pnt(100, 5, 0);
    TColStd_Array1OfReal knots(1, 3);
    knots(1) = 0;
    knots(2) = 0.5;
    knots(3) = 1;
    TColStd_Array1OfInteger mults(1, 3);
    mults(1) = 4;
    mults(2) = 1;
    mults(3) = 4;
    Handle(Geom_BSplineCurve) b = new Geom_BSplineCurve(poles, knots, mults, 3);
    return BRepBuilderAPI_MakeEdge(b).Edge();
  }
  BRep_Builder builder;
  TopoDS_Compound all;
  builder.MakeCompound(all);
  for (const char* k : {"line", "circle", "arc", "ellipse", "bspline"}) builder.Add(all, curve(k));
  return all;
}

int write(const std::string& kind, const char* path) {
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  writer.AddShape(curve(kind));
  writer.ComputeModel();
  return writer.Write(path) ? 0 : 1;
}

int read(const char* path) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path) != IFSelect_RetDone) return 1;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  int n = 0;
  for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
    BRepAdaptor_Curve c(TopoDS::Edge(e.Current()));
    std::printf("edge %d\n", n++);
    const int samples = 4000;
    const double u0 = c.FirstParameter(), u1 = c.LastParameter();
    for (int i = 0; i <= samples; ++i) {
      const gp_Pnt p = c.Value(u0 + (u1 - u0) * i / samples);
      std::printf("p %.9f %.9f\n", p.X(), p.Y());
    }
  }
  Bnd_Box box;
  BRepBndLib::AddOptimal(shape, box, false, false);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  std::printf("box %.9f %.9f %.9f %.9f\n", x0, y0, x1, y1);
  return 0;
}

int note(const char* text, const char* path) {
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  BRep_Builder builder;
  TopoDS_Compound frame;
  builder.MakeCompound(frame);
  const gp_Pnt corners[] = {gp_Pnt(0, 0, 0), gp_Pnt(200, 0, 0), gp_Pnt(200, 100, 0), gp_Pnt(0, 100, 0)};
  for (int i = 0; i < 4; ++i) builder.Add(frame, BRepBuilderAPI_MakeEdge(corners[i], corners[(i + 1) % 4]).Edge());
  writer.AddShape(frame);
  const int n = static_cast<int>(std::strlen(text));
  Handle(TColStd_HArray1OfInteger) count = new TColStd_HArray1OfInteger(1, 1, n);
  Handle(TColStd_HArray1OfReal) width = new TColStd_HArray1OfReal(1, 1, 8.0 * n);
  Handle(TColStd_HArray1OfReal) height = new TColStd_HArray1OfReal(1, 1, 20.0);
  Handle(TColStd_HArray1OfInteger) font = new TColStd_HArray1OfInteger(1, 1, 1);
  Handle(IGESGraph_HArray1OfTextFontDef) fonts = new IGESGraph_HArray1OfTextFontDef(1, 1);
  Handle(TColStd_HArray1OfReal) slant = new TColStd_HArray1OfReal(1, 1, M_PI / 2);
  Handle(TColStd_HArray1OfReal) rotation = new TColStd_HArray1OfReal(1, 1, 0.0);
  Handle(TColStd_HArray1OfInteger) mirror = new TColStd_HArray1OfInteger(1, 1, 0);
  Handle(TColStd_HArray1OfInteger) vertical = new TColStd_HArray1OfInteger(1, 1, 0);
  Handle(TColgp_HArray1OfXYZ) start = new TColgp_HArray1OfXYZ(1, 1, gp_XYZ(20, 40, 0));
  Handle(Interface_HArray1OfHAsciiString) texts = new Interface_HArray1OfHAsciiString(1, 1);
  texts->SetValue(1, new TCollection_HAsciiString(text));
  Handle(IGESDimen_GeneralNote) entity = new IGESDimen_GeneralNote;
  entity->Init(count, width, height, font, fonts, slant, rotation, mirror, vertical, start, texts);
  writer.AddEntity(entity);
  writer.ComputeModel();
  return writer.Write(path) ? 0 : 1;
}

int notes(const char* path) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path) != IFSelect_RetDone) return 1;
  const Handle(IGESData_IGESModel) model = reader.IGESModel();
  for (int i = 1; i <= model->NbEntities(); ++i) {
    Handle(IGESDimen_GeneralNote) n = Handle(IGESDimen_GeneralNote)::DownCast(model->Entity(i));
    if (n.IsNull()) continue;
    for (int k = 1; k <= n->NbStrings(); ++k) {
      // The box from the start point along the base line (turned by the
      // rotation angle) and up by the box height, projected onto z = 0.
      const gp_Pnt p = n->TransformedStartPoint(k);
      const double a = n->RotationAngle(k), w = n->BoxWidth(k), h = n->BoxHeight(k);
      const double xs[] = {p.X(), p.X() + w * std::cos(a), p.X() - h * std::sin(a),
                           p.X() + w * std::cos(a) - h * std::sin(a)};
      const double ys[] = {p.Y(), p.Y() + w * std::sin(a), p.Y() + h * std::cos(a),
                           p.Y() + w * std::sin(a) + h * std::cos(a)};
      std::printf("note %.9f %.9f %.9f %.9f\n", *std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                  *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
    }
  }
  return 0;
}

int solid(const char* path) {
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  writer.AddShape(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 100, 60, 40).Shape());
  writer.ComputeModel();
  return writer.Write(path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) return write(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) return read(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "note") == 0) return note(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "notes") == 0) return notes(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "solid") == 0) return solid(argv[2]);
  std::fprintf(stderr,
               "usage: occt_iges write <line|circle|arc|ellipse|bspline|all> <file> | read <file> | note <text> <file>"
               " | notes <file> | solid <file>\n");
  return 2;
}
