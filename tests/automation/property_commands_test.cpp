// Numbered properties read and set by clients: each case goes through the
// execute language and through the request-block halves, against a
// three-page TIFF document joined by tiffcp and shown in a window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../viewlib/viewlib_fixture.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"

namespace {

// Opens generated documents in a window and then reads and sets properties of the window, its
// pages and layers, and of the system as a whole, for which kSystem stands in place of an object
// id. Numbers go through getBoth and setBoth, which send the same call as command text and as a
// request block and expect equal codes. The other block helpers carry texts, and reals go into
// blocks built by the test itself. Block handlers are looked up by name and get the object,
// property and index at bytes 45, 49 and 53.
constexpr uint32_t kSystem = 0xFFFFFFFFu;
// Answered when an id names no object, and also when number and object do not belong together: a
// system number asked of a page, or an object number asked of kSystem.
constexpr int32_t API_ERR_NO_OBJECT = -8;

// A request block of the given size (first word) with the three words of a
// property call.
std::vector<unsigned char> propertyBlock(size_t size, uint32_t object, uint32_t property, uint32_t index) {
  // The size must be at least 57, as the three words fill bytes 45 to 56 without a check, and at
  // most 65535, as it is stored in two bytes, low byte first. The fields lie at odd offsets, hence
  // memcpy.
  std::vector<unsigned char> b(size, 0);
  b[0] = static_cast<unsigned char>(size & 0xFF);
  b[1] = static_cast<unsigned char>(size >> 8);
  memcpy(b.data() + 45, &object, 4);
  memcpy(b.data() + 49, &property, 4);
  memcpy(b.data() + 53, &index, 4);
  return b;
}

uint32_t word32(const std::vector<unsigned char>& b, size_t at) {
  uint32_t v = 0;
  memcpy(&v, b.data() + at, 4);
  return v;
}

class PropertyCommands : public ViewTest {
 protected:
  // The frame window comes from the base fixture, so it can be registered only after
  // ViewTest::SetUp. TearDown unregisters it before the base class cleans up.
  void SetUp() override {
    cfg_ResetState();
    ViewTest::SetUp();
    api_ResetState();
    COM_SetFrameWnd(frame_);
    plat_SetScanSourceDirectory(nullptr);
  }
  void TearDown() override {
    plat_SetScanSourceDirectory(nullptr);
    COM_SetFrameWnd(nullptr);
    api_ResetState();
    ViewTest::TearDown();
    cfg_ResetState();
  }

  // The command goes in as a writable, terminated copy, because the call takes a plain char
  // pointer. The result belongs to the caller: it is copied into a string first and then released
  // with RMM_Free.
  std::string request(const std::string& text, int32_t* code) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* result = nullptr;
    *code = api_ExecuteCommandString(API_MODE_REQUEST, buf.data(), &result);
    std::string answer = result != nullptr ? result : "";
    RMM_Free(result);
    return answer;
  }
  // No result pointer is passed, which lets a test see how a command that has to answer something
  // behaves without a place for it.
  int32_t execute(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return api_ExecuteCommandString(API_MODE_EXECUTE, buf.data(), nullptr);
  }

  // Pages made by ImageMagick, joined into one document by tiffcp.
  std::string makeDocument(const std::string& name, int pages) {
    // Page i gets a line from 5,5 to 110,10+10i, so three pages end their lines at heights 10, 20
    // and 30 and can be told apart. If a tool fails the result is an empty name, which callers
    // must check. The page files have fixed names, so a second call in the same test overwrites
    // them.
    std::vector<std::string> join = {"tiffcp"};
    for (int i = 0; i < pages; ++i) {
      const std::string page = dir_ / ("page" + std::to_string(i) + ".tif");
      const auto r = tarvex::test::runTool({"convert", "-size", "120x80", "xc:white", "-fill", "black", "-draw",
                                            "line 5,5 110," + std::to_string(10 + 10 * i), "-monochrome",
                                            "-compress", "Group4", page});
      if (r.status != 0) return "";
      join.push_back(page);
    }
    const std::string out = dir_ / name;
    join.push_back(out);
    return tarvex::test::runTool(join).status == 0 ? out : "";
  }

  // The document opened in a window: the window's record, or null.
  DocwinData* open(const std::string& file) {
    // The code starts at 1 so that a call which never writes it is not taken for success.
    int32_t code = 1;
    const std::string answer = request("[OpenDocWin(0,0,\"" + file + "\",\"Plan\",65535,0,0)]", &code);
    // A good answer is "1," followed by the window's object id in decimal: "1,57" gives id 57. The
    // object's class is checked before the cast, so an id of another kind yields null.
    if (code != 0 || answer.rfind("1,", 0) != 0) return nullptr;
    void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(std::stoul(answer.substr(2))));
    return o != nullptr && OBJ_GetClass(o) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(o) : nullptr;
  }

  static uint32_t idOf(const void* o) { return static_cast<uint32_t>(OBJ_GetObjectID(o)); }

  // The number through both halves: the codes must agree, the answer is
  // the execute language's.
  struct Answer {
    int32_t code;
    std::string text;
  };
  Answer getBoth(uint32_t object, uint32_t property, uint32_t index) {
    Answer a{};
    // The object is written as a signed number, so kSystem appears in the text as -1.
    a.text = request("[GetProperty(" + std::to_string(static_cast<int32_t>(object)) + "," +
                         std::to_string(property) + "," + std::to_string(index) + ",0)]",
                     &a.code);
    ApiPlainHandler get = api_FindPlainHandler("GetProperty");
    EXPECT_NE(get, nullptr);
    if (get == nullptr) return a;
    auto block = propertyBlock(64, object, property, index);
    const int32_t plain = get(block.data(), 0);
    EXPECT_EQ(plain, a.code) << "property " << std::hex << property;
    // The upper half of a property number is its type. Type 17, as in 0x111006, is a text and does
    // not come back as a number, so it is left out. For the rest the block's answer replaces the
    // object id at byte 45.
    if (plain == 0 && (property >> 16) != 17)
      EXPECT_EQ(std::to_string(word32(block, 45)), a.text) << "property " << std::hex << property;
    return a;
  }
  // The value is set twice, first by text and then by block, so this suits properties for which a
  // repeated set gives the same result. The returned code is that of the text form.
  int32_t setBoth(uint32_t object, uint32_t property, uint32_t index, uint32_t value) {
    int32_t code = 1;
    request("[SetProperty(" + std::to_string(static_cast<int32_t>(object)) + "," + std::to_string(property) + "," +
                std::to_string(index) + "," + std::to_string(value) + ")]",
            &code);
    ApiPlainHandler set = api_FindPlainHandler("SetProperty");
    EXPECT_NE(set, nullptr);
    if (set == nullptr) return code;
    auto block = propertyBlock(64, object, property, index);
    // The new value is the fourth word, directly behind the index that ends at byte 56.
    memcpy(block.data() + 57, &value, 4);
    EXPECT_EQ(set(block.data(), 0), code) << "property " << std::hex << property << " value " << value;
    return code;
  }
  // A text through the request-block half, capacity `maximum`.
  int32_t getString(uint32_t object, uint32_t property, uint32_t index, uint16_t maximum, std::string* text,
                    size_t size = 600) {
    ApiPlainHandler get = api_FindPlainHandler("GetPropertyString");
    EXPECT_NE(get, nullptr);
    if (get == nullptr) return -1;
    auto block = propertyBlock(size, object, property, index);
    // The capacity word lies inside the space for the answer, which starts at 57: a text of twelve
    // characters or more writes over it. A fresh block is therefore built for each call.
    memcpy(block.data() + 69, &maximum, 2);
    const int32_t r = get(block.data(), 0);
    if (r == 0 && text != nullptr) *text = reinterpret_cast<const char*>(block.data() + 57);
    return r;
  }
  int32_t setString(uint32_t object, uint32_t property, uint32_t index, const std::string& text) {
    ApiPlainHandler set = api_FindPlainHandler("SetPropertyString");
    EXPECT_NE(set, nullptr);
    if (set == nullptr) return -1;
    // Unlike the reading form, the setting form has its text at byte 71, and the block ends right
    // behind the terminator.
    auto block = propertyBlock(71 + text.size() + 1, object, property, index);
    memcpy(block.data() + 71, text.c_str(), text.size() + 1);
    return set(block.data(), 0);
  }
};

TEST_F(PropertyCommands, ObjectTypesAndTheObjectChecks) {
  const std::string file = makeDocument("three.tif", 3);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  ASSERT_NE(page, nullptr);
  void* layer = OBJ_GetFirstChild(page);
  ASSERT_NE(layer, nullptr);
  void* document = OBJ_GetParent(page);
  ASSERT_NE(document, nullptr);
  struct Case {
    const char* what;
    uint32_t object;
    uint32_t property;
    int32_t code;
    std::string answer;
  };
  // In the numbers used here, a lower half of 0x1000 or more goes with an object and a smaller one
  // with kSystem. That side is checked before the number itself: 0x1FFF with kSystem is -8,
  // whereas 0x10FFF is on the right side but unknown and gives -221. Object 0 stands for the
  // active window.
  const Case cases[] = {
      {"page", idOf(page), 0x101000, 0, "3"},
      {"document", idOf(document), 0x101000, 0, "2"},
      {"layer", idOf(layer), 0x101000, 0, "4"},
      {"window", idOf(w), 0x101000, 0, "1"},
      {"active window", 0, 0x101000, 0, "1"},
      {"system number with object 0", 0, 0x10002, API_ERR_NO_OBJECT, ""},
      {"system number with an object", idOf(page), 0x10002, API_ERR_NO_OBJECT, ""},
      {"object number of no object", 987654, 0x101000, API_ERR_NO_OBJECT, ""},
      {"object number of the system", kSystem, 0x101000, API_ERR_NO_OBJECT, ""},
      {"no such id", kSystem, 0x10FFF, -221, ""},
      {"object number with object -1", kSystem, 0x1FFF, API_ERR_NO_OBJECT, ""},
      {"number 0", kSystem, 0x10000, -221, ""},
      {"layer's parent", idOf(layer), 0x101001, 0, std::to_string(idOf(page))},
      {"page's first child", idOf(page), 0x101002, 0, std::to_string(idOf(layer))},
      {"first page's previous", idOf(page), 0x101004, 0, std::to_string(idOf(OBJ_GetPrevSibling(page)))},
      {"next page", idOf(page), 0x101003, 0, std::to_string(idOf(OBJ_GetNextSibling(page)))},
      {"kind of a raster layer", idOf(layer), 0x100A, 0, "6"},
      {"kind of a page", idOf(page), 0x100A, -221, ""},
      {"window handle to id", kSystem, 0x10000E, 0, std::to_string(idOf(w))},
  };
  for (const Case& c : cases) {
    // This one property takes a window handle, passed in the index word and so cut to 32 bits. The
    // other cases use index 0.
    const uint32_t index = c.property == 0x10000E ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w->guiRef.window)) : 0;
    const Answer a = getBoth(c.object, c.property, index);
    EXPECT_EQ(a.code, c.code) << c.what;
    if (c.code == 0) EXPECT_EQ(a.text, c.answer) << c.what;
  }
  // A handle that belongs to no document window is answered like an unknown object.
  EXPECT_EQ(getBoth(kSystem, 0x10000E, 12345).code, API_ERR_NO_OBJECT);
}

TEST_F(PropertyCommands, ToolOfTheWindowAndSystemSwitches) {
  const std::string file = makeDocument("one.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  const uint32_t id = idOf(w);
  // Property 29's values 30 and above 32 are refused; 31 is taken (or the
  // window has no vector layer for a tool, -102).
  EXPECT_EQ(setBoth(id, 0x1012, 0, 30), API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(setBoth(id, 0x1012, 0, 33), API_ERR_INVALID_ARGUMENT);
  const int32_t taken = setBoth(id, 0x1012, 0, 31);
  EXPECT_TRUE(taken == 0 || taken == API_ERR_NO_DOCWIN) << taken;
  EXPECT_EQ(setBoth(id, 0x1011, 0, 0), API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(setBoth(id, 0x1011, 0, 9), API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(setBoth(kSystem, 0x1012, 0, 1), API_ERR_NO_OBJECT);

  // Writing 7 shows that these switches keep on or off and not the number: three read back as 1,
  // while 0x10002 reads back with all 32 bits set, 4294967295 in the text.
  for (uint32_t property : {0x10002u, 0x10003u, 0x1000Bu, 0x1000Cu}) {
    EXPECT_EQ(setBoth(kSystem, property, 0, 7), 0) << std::hex << property;
    EXPECT_EQ(getBoth(kSystem, property, 0).text, property == 0x10002u ? std::to_string(0xFFFFFFFFu) : "1")
        << std::hex << property;
    EXPECT_EQ(setBoth(kSystem, property, 0, 0), 0);
    EXPECT_EQ(getBoth(kSystem, property, 0).text, "0") << std::hex << property;
  }
  // The highlight colour: 1-14 taken.
  EXPECT_EQ(setBoth(kSystem, 0x1, 0, 5), 0);
  EXPECT_EQ(getBoth(kSystem, 0x1, 0).text, "5");
  // The refusal here is the general failure code, not the invalid argument code that the tool
  // properties above give.
  EXPECT_EQ(setBoth(kSystem, 0x1, 0, 15), API_ERR_FAILED);
  EXPECT_EQ(getBoth(kSystem, 0xF, 0).code, API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(getBoth(kSystem, 0xF, 7).code, API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(getBoth(kSystem, 0xA, 0).code, 0);
  // Property 0xA can be read but not set, and setting it is answered with the code of an unknown
  // number.
  EXPECT_EQ(setBoth(kSystem, 0xA, 0, 1), -221);
  // Menu states need a client menu id of the map.
  EXPECT_EQ(getBoth(kSystem, 0x10, 0).code, -253);
  EXPECT_EQ(setBoth(kSystem, 0x11, 0, 1), -253);
}

TEST_F(PropertyCommands, TypesOfTheExecuteLanguage) {
  int32_t code = 1;
  // Type 2 is no type: -1 both ways.
  request("[SetProperty(-1," + std::to_string(0x20002) + ",0,1)]", &code);
  EXPECT_EQ(code, API_ERR_FAILED);
  request("[GetProperty(-1," + std::to_string(0x20002) + ",0,0)]", &code);
  EXPECT_EQ(code, API_ERR_FAILED);
  // GetProperty takes four arguments, the last of which is missing here.
  request("[GetProperty(-1,1,0)]", &code);
  EXPECT_EQ(code, API_ERR_ARGUMENT_COUNT);
  // Reading needs the result buffer.
  EXPECT_EQ(execute("[GetProperty(-1," + std::to_string(0x10002) + ",0,0)]"), API_ERR_INVALID_ARGUMENT);
  // A refused menu state is answered as success by the execute language.
  EXPECT_EQ(execute("[SetProperty(-1," + std::to_string(0x10003) + ",0,1)]"), 0);
}

TEST_F(PropertyCommands, TextsCaptionsAndTheScanParameter) {
  const std::string file = makeDocument("texts.tif", 2);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  const uint32_t id = idOf(w);
  const std::string longCaption(200, 'K');
  ASSERT_EQ(setString(id, 0x111006, 0, longCaption), 0);
  std::string text;
  // The capacity of 400 would hold all 200 characters, so the cut to 127 must come from storing
  // the caption and not from reading it.
  ASSERT_EQ(getString(id, 0x111006, 0, 400, &text), 0);
  EXPECT_EQ(text, longCaption.substr(0, 127));
  int32_t code = 1;
  EXPECT_EQ(request("[GetProperty(" + std::to_string(id) + "," + std::to_string(0x111006) + ",0,0)]", &code),
            longCaption.substr(0, 127));
  EXPECT_EQ(code, 0);

  // The file name of the window's document, of a page and of a layer.
  ASSERT_EQ(getString(id, 0x111005, 0, 600 - 57, &text), 0);
  EXPECT_EQ(text, file);
  void* layer = OBJ_GetFirstChild(w->currentPage);
  ASSERT_EQ(getString(idOf(layer), 0x111005, 0, 500, &text), 0);
  EXPECT_FALSE(text.empty());

  // A page's name through the execute language; the windows that show it
  // renew their captions.
  request("[SetProperty(" + std::to_string(idOf(w->currentPage)) + "," + std::to_string(0x111006) +
              ",0,\"Seite eins\")]",
          &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(request("[GetProperty(" + std::to_string(idOf(w->currentPage)) + "," + std::to_string(0x111006) +
                        ",0,0)]",
                    &code),
            "Seite eins");

  // The scan parameter through the scan services.
  EXPECT_EQ(setString(kSystem, 0x110015, 7, "300 dpi"), 0);
  ASSERT_EQ(getString(kSystem, 0x110015, 7, 100, &text), 0);
  EXPECT_EQ(text, "300 dpi");
  request("[SetProperty(-1," + std::to_string(0x110015) + ",8,\"A4\")]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(request("[GetProperty(-1," + std::to_string(0x110015) + ",8,0)]", &code), "A4");

  // A layer text of a page is -45; an id without a text -221.
  EXPECT_EQ(setString(idOf(w->currentPage), 0x11100C, 0, "x"), -45);
  EXPECT_EQ(setString(kSystem, 0x110099, 0, "x"), -221);
}

// The text's capacity is the client's, and it must fit in the block: a
// capacity that does not answers -4 and the block is left as it came.
TEST_F(PropertyCommands, TextCapacitiesStayInsideTheBlock) {
  ASSERT_EQ(setString(kSystem, 0x110015, 1, "abcdefghij"), 0);
  std::string text;
  // The capacity includes the terminator: 4 leaves room for "abc", and 1 for an empty text, which
  // still counts as success.
  EXPECT_EQ(getString(kSystem, 0x110015, 1, 4, &text), 0);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(getString(kSystem, 0x110015, 1, 1, &text), 0);
  EXPECT_EQ(text, "");
  ApiPlainHandler get = api_FindPlainHandler("GetPropertyString");
  ASSERT_NE(get, nullptr);
  // From byte 57 the 72-byte block has 15 bytes left, so 20 would end at 77 and is refused. A
  // capacity of 0 has no room even for the terminator.
  for (uint16_t maximum : {uint16_t{0}, uint16_t{20}, uint16_t{65535}}) {
    auto block = propertyBlock(72, kSystem, 0x110015, 1);
    memcpy(block.data() + 69, &maximum, 2);
    // The size word still says 72, so comparing the whole vector also catches a write just past
    // the block. Growing the vector may move it, so the pointer is taken afterwards.
    block.push_back(0x5A);  // a byte beyond the block's own size
    const auto before = block;
    EXPECT_EQ(get(block.data(), 0), API_ERR_INVALID_ARGUMENT) << maximum;
    EXPECT_EQ(block, before) << maximum;
  }
  // Blocks too short for their fields.
  for (const char* name : {"GetProperty", "SetProperty", "SetPropertyDouble", "SetPropertyString", "GetPropertyString"}) {
    ApiPlainHandler h = api_FindPlainHandler(name);
    ASSERT_NE(h, nullptr) << name;
    // The block is built by hand because propertyBlock would write up to byte 56. Its 50 bytes end
    // inside the property number at 49.
    std::vector<unsigned char> tiny(50, 0);
    tiny[0] = 50;
    EXPECT_EQ(h(tiny.data(), 0), API_ERR_INVALID_ARGUMENT) << name;
  }
}

TEST_F(PropertyCommands, TheRealOfTheView) {
  const std::string file = makeDocument("real.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  ApiPlainHandler set = api_FindPlainHandler("SetPropertyDouble");
  ASSERT_NE(set, nullptr);
  struct Case {
    uint32_t object, property;
    double value;
    int32_t code;
  };
  const Case cases[] = {
      {idOf(w), 0x1009, 2.5, 0},
      {idOf(w), 0x1008, 2.5, API_ERR_INVALID_ARGUMENT},
      {idOf(OBJ_GetFirstChild(w->currentPage)), 0x1009, 2.5, API_ERR_NO_DOCWIN},
      {987654, 0x1009, 2.5, API_ERR_NO_OBJECT},
  };
  for (const Case& c : cases) {
    // The real occupies bytes 61 to 68, so 69 is the smallest block that holds it.
    auto block = propertyBlock(69, c.object, c.property, 0);
    memcpy(block.data() + 61, &c.value, 8);
    EXPECT_EQ(set(block.data(), 0), c.code) << c.object << " " << std::hex << c.property;
  }
  // The client's double is kept in the view as a float, read here directly from view property 33.
  // The refused cases after the first must not have changed it; 2.5 has an exact float form, so
  // nothing is lost on the way.
  const auto* step = reinterpret_cast<const float*>(DOC_GetViewProperty(w, w->currentPage, 33));
  ASSERT_NE(step, nullptr);
  EXPECT_FLOAT_EQ(*step, 2.5f);
}

TEST_F(PropertyCommands, ObjectStateAndLayerDisplay) {
  const std::string file = makeDocument("state.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  void* layer = OBJ_GetFirstChild(w->currentPage);
  ASSERT_NE(layer, nullptr);
  // The layer's state is 1 after opening. The same number 0x1008 is refused for a window in the
  // test of the real, so what a number means depends on the kind of object.
  EXPECT_EQ(getBoth(idOf(layer), 0x1008, 0).text, "1");
  EXPECT_EQ(setBoth(idOf(layer), 0x1008, 0, 2), 0);
  EXPECT_EQ(getBoth(idOf(layer), 0x1008, 0).text, "2");
  EXPECT_EQ(getBoth(idOf(layer), 0x1008, 2).code, API_ERR_INVALID_ARGUMENT);
  // View property 8 of the first layer, by its position and by its id.
  EXPECT_EQ(setBoth(idOf(w), 0x101010, 1, 3), 0);
  EXPECT_EQ(getBoth(idOf(w), 0x101010, idOf(layer)).text, "3");
  EXPECT_EQ(setBoth(idOf(w), 0x101010, 1, 15), API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(getBoth(idOf(w), 0x101010, 9).code, -45);
}

}  // namespace
