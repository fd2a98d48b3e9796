// A layer's texts written to a file and a drawing attribute of the selected
// element, through both halves: texts and annotations each with its zero
// and their count, the texts of a drawing made by ezdxf as ezdxf lists
// them, an empty file for a raster layer, a file that cannot be written
// (-1, nothing left behind), and attributes refused for two selected
// elements.
#include <filesystem>

#include "../elements/element_fixture.h"
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex22.h"

namespace {

// memcpy brings no ending zero. The block is one byte longer than the string and comes zeroed, so
// its last byte ends the copy: "Alpha" takes 6 bytes, of which 5 are copied.
char* rmmCopy(const std::string& s) {
  auto* p = static_cast<char*>(RMM_Calloc(static_cast<uint32_t>(s.size() + 1), 1));
  memcpy(p, s.data(), s.size());
  return p;
}

// Each test calls openWithLayer() first. addText, addNote and addLine append to desc_->root, and
// desc_ is null until then.
class ObjectAttributeCommands : public CommandTest {
 protected:
  // A window on a one-page document with a new edit layer.
  void openWithLayer() {
    const std::string file = makeDocument("plain.tif", 1);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
    ASSERT_EQ(DOC_LoadAllData(w_->currentPage), 0);
    // Starts at 1, a result no command here is expected to give, so a request that left the code
    // alone would fail the check against 0.
    int32_t code = 1;
    // The answer is the new layer's id as text. It is kept in that form to be pasted into later
    // commands, and turned into a number once to find the layer object.
    layerId_ = request("[NewLayer(0,2)]", &code);
    ASSERT_EQ(code, 0);
    layer_ = OBJ_GetObjectFromID(static_cast<ObjectId>(std::stoul(layerId_)));
    ASSERT_NE(layer_, nullptr);
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
    ASSERT_NE(desc_->root, nullptr);
  }
  // The position, text and sizes are filled in before EEL_CalcObjectMer, so that it works on the
  // finished element. The caller's x keeps the texts apart.
  void addText(const std::string& s, int32_t x) {
    auto* t = tarvex::test::alloc<TextElement>(ELT_TEXT);
    t->position = {x, 40960};
    t->text = rmmCopy(s);
    t->attr.height = Measurement{0, 12.0};
    t->attr.width = Measurement{0, 6.0};
    EEL_CalcObjectMer(nullptr, &t->hdr);
    EEL_AppendObject(desc_->root, &t->hdr);
  }
  // An annotation holds its string in note, not in text, so an extraction that visited text
  // elements alone would miss it.
  void addNote(const std::string& s) {
    auto* a = tarvex::test::alloc<AnnotationElement>(ELT_ANNOTATION);
    a->position = {81920, 81920};
    a->note = rmmCopy(s);
    EEL_CalcObjectMer(nullptr, &a->hdr);
    EEL_AppendObject(desc_->root, &a->hdr);
  }
  // Hands the line back so that a test can set its colour and selection flag directly, without a
  // command.
  LineElement* addLine(int32_t x) {
    LineElement* l = tarvex::test::newLine(x, 0, x + 40960, 40960);
    EGF_CalcLineMer(&l->hdr, nullptr);
    EEL_AppendObject(desc_->root, &l->hdr);
    return l;
  }
  // The block holds the layer's id at 45, a 32-bit zero at 49 and the file name from 53 to the
  // block's last byte, which is the name's zero. An empty name gives a block of 54 bytes.
  static std::vector<unsigned char> extractBlock(uint32_t layer, const std::string& name) {
    auto b = block(53 + name.size() + 1);
    put32(b, 45, layer);
    put32(b, 49, 0);
    memcpy(b.data() + 53, name.c_str(), name.size() + 1);
    return b;
  }
  // The zero-ended strings of a file, split.
  static std::vector<std::string> strings(const std::string& path, bool* ended) {
    const std::string data = tarvex::test::readFile(path);
    *ended = data.empty() || data.back() == '\0';
    // A tail without a zero is not put into the list. "Alpha\0Beta" gives one string and sets
    // ended to false, so callers check both.
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at = data.find('\0'); at != std::string::npos; at = data.find('\0', from)) {
      out.push_back(data.substr(from, at - from));
      // After the last zero this equals the data's size. The next find then returns npos and the
      // loop ends. Two zeros in a row give an empty string.
      from = at + 1;
    }
    return out;
  }
  // The names in the test's folder.
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  DocwinData* w_ = nullptr;
  void* layer_ = nullptr;
  EdtDesc* desc_ = nullptr;
  std::string layerId_;
};

TEST_F(ObjectAttributeCommands, ExtractTextEdgeCases) {
  openWithLayer();
  addText("Alpha", 0);
  addText("Beta Gamma", 409600);
  addNote("check the seat");
  const std::string out = dir_ / "texts.out";
  const std::string raster = dir_ / "raster.out";
  // The folders no/such are not there, so the file cannot be created. The check further down makes
  // sure the command did not make them.
  const std::string missing = dir_ / "no/such/texts.out";
  // A directory standing at the target path is the second way for the write to fail.
  std::filesystem::create_directory(dir_ / "adir");
  const std::string aDir = dir_ / "adir";
  struct Case {
    std::string command;
    int32_t code;
    std::string answer;
  };
  // Several rows name the same file. The first row writes it and the last writes it again, so the
  // check after the loop finds three strings only if the second write replaced the first. A
  // missing argument gives -5, an empty name -100, and an unknown layer or window -8.
  const Case cases[] = {
      {"[ExtractText(0," + layerId_ + ",0,\"" + out + "\")]", 0, "3"},
      {"[ExtractText(0,1,0,\"" + raster + "\")]", 0, "0"},
      {"[ExtractText(0," + layerId_ + ",0,\"" + missing + "\")]", -1, ""},
      {"[ExtractText(0," + layerId_ + ",0,\"" + aDir + "\")]", -1, ""},
      {"[ExtractText(0," + layerId_ + ",0,)]", -100, ""},
      {"[ExtractText(0,99,0,\"" + out + "\")]", -8, ""},
      {"[ExtractText(424242," + layerId_ + ",0,\"" + out + "\")]", -8, ""},
      {"[ExtractText(0," + layerId_ + ",0)]", -5, ""},
      {"[ExtractText(0," + layerId_ + ",0,\"" + out + "\"," + idText(w_->currentPage) + ")]", 0, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    int32_t code = 1;
    EXPECT_EQ(request(c.command, &code), c.answer);
    EXPECT_EQ(code, c.code);
  }
  bool ended = false;
  // The strings stand in the order in which the elements were appended, the annotation last.
  EXPECT_EQ(strings(out, &ended), (std::vector<std::string>{"Alpha", "Beta Gamma", "check the seat"}));
  EXPECT_TRUE(ended);
  // This has to be an ASSERT, because file_size throws for a path that does not exist.
  ASSERT_TRUE(std::filesystem::exists(raster));
  EXPECT_EQ(std::filesystem::file_size(raster), 0u) << "a raster layer has no texts";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
  EXPECT_TRUE(std::filesystem::is_directory(aDir)) << "what stood there is kept";
  EXPECT_EQ(execute("[ExtractText(0," + layerId_ + ",0,\"" + out + "\")]"), 0) << "no answer place needed";

  // Request blocks: the layer's id, the count at 45.
  const std::string viaBlock = dir_ / "block.out";
  auto b = extractBlock(idOf(layer_), viaBlock);
  EXPECT_EQ(plain("ExtractText", b), 0);
  // On success the count overwrites the layer's id in the same field, so a block cannot be sent
  // again without putting the id back.
  EXPECT_EQ(get32(b, 45), 3u);
  EXPECT_EQ(strings(viaBlock, &ended).size(), 3u);
  // The window's id belongs to a real object that is no layer, which gives -45. An id or position
  // that leads nowhere gave -8 above.
  auto notLayer = extractBlock(idOf(w_), viaBlock);
  EXPECT_EQ(plain("ExtractText", notLayer), -45);
  auto noName = extractBlock(idOf(layer_), "");
  EXPECT_EQ(plain("ExtractText", noName), -100);
  auto unwritable = extractBlock(idOf(layer_), missing);
  EXPECT_EQ(plain("ExtractText", unwritable), -1);
  auto unended = extractBlock(idOf(layer_), viaBlock);
  // The last byte was the name's zero. With it gone no end is found inside the block, and the
  // request is refused with -4.
  unended.back() = 'x';
  EXPECT_EQ(plain("ExtractText", unended), -4);
  // Nothing but the files asked for is left in the folder.
  EXPECT_EQ(folder(), (std::vector<std::string>{"adir", "block.out", "page0.tif", "plain.tif", "raster.out",
                                                "texts.out"}));
}

// The texts of a drawing that ezdxf wrote, imported as a layer: what
// ezdxf's query('TEXT') lists, in its order.
TEST_F(ObjectAttributeCommands, ExtractTextOfAnEzdxfDrawing) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  openWithLayer();
  const std::string dxf = dir_ / "texts.dxf";
  // The script adds a line, which has no text and must not be counted, and three texts. It then
  // reads the saved file back, so the expected list comes from the file and not from the script's
  // own strings.
  const std::string py =
      "import ezdxf,sys\n"
      "d=ezdxf.new('R12')\n"
      "m=d.modelspace()\n"
      "m.add_line((0,0),(100,50))\n"
      "for i,t in enumerate(['Valve 12','Pump','Outlet']):\n"
      "  m.add_text(t, dxfattribs={'height':2.5,'insert':(10,10+10*i)})\n"
      "d.saveas(sys.argv[1])\n"
      "print('|'.join(e.dxf.text for e in ezdxf.readfile(sys.argv[1]).modelspace().query('TEXT')))\n";
  // With -c, the argument after the script becomes sys.argv[1], the path that is both written and
  // read.
  const tarvex::test::ToolResult r = tarvex::test::runTool({tarvex::test::kPython, "-c", py, dxf});
  ASSERT_EQ(r.status, 0);
  std::string listed = r.out;
  while (!listed.empty() && listed.back() == '\n') listed.pop_back();
  int32_t code = 1;
  const std::string id = request("[ImportLayer(0,\"" + dxf + "\",Plan,0,0,0)]", &code);
  ASSERT_EQ(code, 0);
  const std::string out = dir_ / "dxf.out";
  EXPECT_EQ(request("[ExtractText(0," + id + ",0,\"" + out + "\")]", &code), "3");
  EXPECT_EQ(code, 0);
  bool ended = false;
  std::string joined;
  // Joined with the same bar as the script's output, as in "Valve 12|Pump|Outlet", so one
  // comparison covers the texts, their number and their order.
  for (const std::string& s : strings(out, &ended)) joined += (joined.empty() ? "" : "|") + s;
  EXPECT_TRUE(ended);
  EXPECT_EQ(joined, listed);
}

TEST_F(ObjectAttributeCommands, AttributesOfTheSelectedElement) {
  openWithLayer();
  LineElement* a = addLine(0);
  LineElement* b = addLine(409600);
  // Both lines start with the same colour, so a change to either one shows.
  a->colour = 0x00FF00;
  b->colour = 0x00FF00;
  // Has to run before the flags are set. No selected element gives -8, two give -4.
  EXPECT_EQ(requestCode("[SetObjectAttribute(0," + layerId_ + ",0,5,255)]"), -8) << "nothing selected";
  a->hdr.flags |= ELF_SELECTED;
  b->hdr.flags |= ELF_SELECTED;
  struct Case {
    std::string command;
    int32_t code;
  };
  const Case twoSelected[] = {
      {"[SetObjectAttribute(0," + layerId_ + ",0,5,255)]", -4},
      {"[SetObjectAttribute(0," + layerId_ + ",0,1,12.5,1)]", -4},
      {"[GetObjectAttribute(0," + layerId_ + ",0,5)]", -4},
  };
  for (const Case& c : twoSelected) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(requestCode(c.command), c.code);
  }
  // The block holds the layer at 45, the selector at 49, the attribute at 53, the unit at 55 and
  // the value as zero-ended text from 59. The value's zero is the block's last byte.
  auto setBlock = [&](uint32_t layer, uint32_t selector, uint16_t attribute, uint16_t unit, const std::string& v) {
    auto blk = block(59 + v.size() + 1);
    put32(blk, 45, layer);
    put32(blk, 49, selector);
    put16(blk, 53, attribute);
    put16(blk, 55, unit);
    memcpy(blk.data() + 59, v.c_str(), v.size() + 1);
    return blk;
  };
  auto two = setBlock(idOf(layer_), 0, 5, 3, "255");
  EXPECT_EQ(plain("SetObjectAttribute", two), -4);
  EXPECT_EQ(a->colour, 0x00FF00u) << "neither changed";
  EXPECT_EQ(b->colour, 0x00FF00u);

  // One selected.
  b->hdr.flags &= ~ELF_SELECTED;
  // Attribute 5 is the colour, and attribute 1 a length given with a unit. The first row sets the
  // colour to 255 and the later colour rows are all refused, so 255 must still stand after the
  // loop. The accepted 12.5 is read back below.
  const Case one[] = {
      {"[SetObjectAttribute(0," + layerId_ + ",0,5,255)]", 0},
      {"[SetObjectAttribute(0," + layerId_ + ",1,5,255)]", -8},
      {"[SetObjectAttribute(0," + layerId_ + ",0,5,255,4)]", 255},
      {"[SetObjectAttribute(0," + layerId_ + ",0,5,x)]", -4},
      {"[SetObjectAttribute(0," + layerId_ + ",0,6,255)]", -4},
      {"[SetObjectAttribute(0," + layerId_ + ",0,99,255)]", -4},
      {"[SetObjectAttribute(0,99,0,5,255)]", -8},
      {"[SetObjectAttribute(0," + layerId_ + ",0,5)]", -5},
      {"[SetObjectAttribute(0," + layerId_ + ",0,1,12.5,1)]", 0},
      {"[GetObjectAttribute(0," + layerId_ + ",1,5)]", -8},
      {"[GetObjectAttribute(0," + layerId_ + ",0,0)]", -4},
      {"[GetObjectAttribute(0," + layerId_ + ",0)]", -5},
  };
  for (const Case& c : one) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(requestCode(c.command), c.code);
  }
  EXPECT_EQ(a->colour, 255u);
  EXPECT_EQ(b->colour, 0x00FF00u);
  int32_t code = 1;
  EXPECT_EQ(request("[GetObjectAttribute(0," + layerId_ + ",0,5)]", &code), "255");
  EXPECT_EQ(code, 0);
  const std::string width = request("[GetObjectAttribute(0," + layerId_ + ",0,1)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(width.substr(0, 6), "12.500") << width;
  // Unlike ExtractText, which runs without an answer place, this command has nothing to do but
  // answer, and gives -1.
  EXPECT_EQ(execute("[GetObjectAttribute(0," + layerId_ + ",0,5)]"), -1) << "no place for the text";

  // A text field of 4 takes the length's first three characters and a zero.
  auto get = block(59 + 8);
  put32(get, 45, idOf(layer_));
  put16(get, 53, 1);
  // The field at 57 is the size of the text field that starts at 59, counting the zero.
  put16(get, 57, 4);
  // The filler shows which bytes were written: 59 to 62 take the answer, and 63 must still be '#'.
  memset(get.data() + 59, '#', 8);
  EXPECT_EQ(plain("GetObjectAttribute", get), 0);
  // The length 4 is passed so that the ending zero is compared too; a plain literal would stop
  // before it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(get.data() + 59), 4), std::string("12.\0", 4));
  EXPECT_EQ(get[63], '#') << "nothing past the field";
  // The block has 67 bytes. A field of 9 would end at 68, while one of 8 would just fit.
  put16(get, 57, 9);
  EXPECT_EQ(plain("GetObjectAttribute", get), -4) << "a field past the block";
  put32(get, 45, idOf(w_));
  // The size goes back to 4, so that the refusal comes from the window's id and not from the
  // field.
  put16(get, 57, 4);
  EXPECT_EQ(plain("GetObjectAttribute", get), -45);
  // 16711680 is 0xFF0000 in decimal.
  auto blue = setBlock(idOf(layer_), 0, 5, 3, "16711680");
  EXPECT_EQ(plain("SetObjectAttribute", blue), 0);
  EXPECT_EQ(a->colour, 0xFF0000u);
  // The same colour request with unit 0 in place of 3 is refused with 255, as unit 4 was in the
  // execute form.
  auto badUnit = setBlock(idOf(layer_), 0, 5, 0, "1");
  EXPECT_EQ(plain("SetObjectAttribute", badUnit), 255);
  auto notLayer = setBlock(idOf(w_), 0, 5, 3, "1");
  EXPECT_EQ(plain("SetObjectAttribute", notLayer), -45);
  auto unended = setBlock(idOf(layer_), 0, 5, 3, "1");
  unended.back() = '7';
  EXPECT_EQ(plain("SetObjectAttribute", unended), -4);
  // The three refused blocks left the colour of the last accepted one.
  EXPECT_EQ(a->colour, 0xFF0000u);
}

}  // namespace
