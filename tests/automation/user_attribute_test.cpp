// User attributes for clients, through both halves: the system's, a
// document's, a page's and a layer's, named by window, page and layer in
// the execute language and by object id in request blocks; values read
// within the caller's size; blocks whose name or value does not fit.
#include "command_fixture.h"
#include "tarvex14.h"

namespace {

class UserAttributes : public CommandTest {
 protected:
  // The stored value of an owner (null: the system) as text, "<none>".
  static std::string stored(void* owner, const char* name, uint32_t* size = nullptr) {
    uint32_t n = 0;
    const auto* v = static_cast<const char*>(TSL_GetUserAttribute(owner, name, &n));
    if (size != nullptr) *size = n;
    return v != nullptr ? std::string(v, strnlen(v, n)) : "<none>";
  }
  // A set request block: owner, name, value bytes.
  static std::vector<unsigned char> setBlock(uint32_t owner, const std::string& name, const std::string& value,
                                             size_t size = 128) {
    auto b = block(size);
    put32(b, 45, owner);
    put16(b, 51, static_cast<uint16_t>(value.size()));
    memcpy(b.data() + 53, name.c_str(), name.size() + 1);
    memcpy(b.data() + 53 + name.size() + 1, value.data(), value.size());
    return b;
  }
};

TEST_F(UserAttributes, SystemAttributes) {
  uint32_t size = 0;
  EXPECT_EQ(execute("[SetUserAttribute(-1,Color,red)]"), 0);
  EXPECT_EQ(stored(nullptr, "Color", &size), "red");
  EXPECT_EQ(size, 4u) << "kept with its terminator";
  int32_t code = 1;
  EXPECT_EQ(request("[GetUserAttribute(-1,Color)]", &code), "red");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(execute("[GetUserAttribute(-1,Color)]"), -4) << "no answer place";
  EXPECT_EQ(requestCode("[GetUserAttribute(-1,Missing)]"), -1);
  EXPECT_EQ(requestCode("[DeleteUserAttribute(-1,Color)]"), 0);
  EXPECT_EQ(stored(nullptr, "Color"), "<none>");
  EXPECT_EQ(requestCode("[DeleteUserAttribute(-1,Color)]"), -1) << "nothing to delete";
  for (const char* c : {"[SetUserAttribute(-1,Color)]", "[SetUserAttribute(0,0,0,0,Key,v)]", "[GetUserAttribute(-1)]",
                        "[GetUserAttribute(0,0,0,0,Key)]", "[DeleteUserAttribute(-1)]",
                        "[DeleteUserAttribute(0,0,0,0,Key)]"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(requestCode(c), -5);
  }
}

TEST_F(UserAttributes, OwnersOfTheExecuteLanguage) {
  const std::string file = makeDocument("owners.tif", 2);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  ASSERT_NE(page, nullptr);
  void* document = OBJ_GetRoot(page);
  struct Case {
    const char* command;
    int32_t code;
    const char* name;
    int owner;  // 0 document, 1 page, 2 first layer
  };
  const Case sets[] = {
      {"[SetUserAttribute(0,Key,a)]", 0, "Key", 0},
      {"[SetUserAttribute(0,0,Key2,b)]", 0, "Key2", 0},
      {"[SetUserAttribute(0,0,1,Key3,c)]", 0, "Key3", 2},
  };
  for (const Case& c : sets) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(requestCode(c.command), c.code);
    void* owner = c.owner == 0 ? document : c.owner == 1 ? page : OBJ_GetFirstChild(page);
    EXPECT_NE(stored(owner, c.name), "<none>");
  }
  EXPECT_EQ(stored(page, "Key"), "<none>") << "the document's, not the page's";
  int32_t code = 1;
  EXPECT_EQ(request("[GetUserAttribute(0,0,1,Key3)]", &code), "c");
  EXPECT_EQ(request("[GetUserAttribute(0,Key)]", &code), "a");
  // The page by its id.
  const std::string pageId = idText(page);
  EXPECT_EQ(requestCode("[SetUserAttribute(0," + pageId + ",Key,p)]"), 0);
  EXPECT_EQ(stored(page, "Key"), "p");
  EXPECT_EQ(request("[GetUserAttribute(0," + pageId + ",Key)]", &code), "p");
  // Delete: page 0 is the current page, no page the document.
  EXPECT_EQ(requestCode("[DeleteUserAttribute(0,0,Key)]"), 0);
  EXPECT_EQ(stored(page, "Key"), "<none>");
  EXPECT_EQ(stored(document, "Key"), "a");
  EXPECT_EQ(requestCode("[DeleteUserAttribute(0,Key)]"), 0);
  EXPECT_EQ(stored(document, "Key"), "<none>");
  EXPECT_EQ(requestCode("[DeleteUserAttribute(0,0,0,Key3)]"), -8) << "layer 0 names none";
  EXPECT_EQ(requestCode("[DeleteUserAttribute(0,0,1,Key3)]"), 0);
  // Owners that do not exist.
  for (const char* c : {"[SetUserAttribute(0,0,99,Key,v)]", "[SetUserAttribute(424242,Key,v)]",
                        "[GetUserAttribute(0,424242,Key)]", "[DeleteUserAttribute(424242,Key)]"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(requestCode(c), -8);
  }
}

TEST_F(UserAttributes, RequestBlocks) {
  const std::string file = makeDocument("blocks.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  void* document = OBJ_GetRoot(w->currentPage);
  auto s = setBlock(idOf(document), "Ten", "0123456789");
  EXPECT_EQ(plain("SetUserAttribute", s), 0);
  uint32_t size = 0;
  EXPECT_EQ(stored(document, "Ten", &size), "0123456789");
  EXPECT_EQ(size, 10u);

  struct Read {
    uint16_t size;
    uint16_t length;
    const char* text;
  };
  const Read reads[] = {{3, 3, "01"}, {10, 10, "012345678"}, {11, 10, "0123456789"}, {64, 10, "0123456789"}};
  for (const Read& r : reads) {
    SCOPED_TRACE(r.size);
    auto g = block(128);
    put32(g, 45, idOf(document));
    put16(g, 49, r.size);
    memcpy(g.data() + 53, "Ten", 4);
    EXPECT_EQ(plain("GetUserAttribute", g), 0);
    EXPECT_EQ(get16(g, 45), r.length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.data() + 47)), r.text);
  }
  // A size past the block, a window as owner, a name or value that does not
  // end inside the block.
  auto big = block(80);
  put32(big, 45, idOf(document));
  put16(big, 49, 64);
  memcpy(big.data() + 53, "Ten", 4);
  EXPECT_EQ(plain("GetUserAttribute", big), -4);
  auto win = block(80);
  put32(win, 45, idOf(w));
  put16(win, 49, 8);
  memcpy(win.data() + 53, "Ten", 4);
  EXPECT_EQ(plain("GetUserAttribute", win), -8);
  auto sw = setBlock(idOf(w), "K", "v");
  EXPECT_EQ(plain("SetUserAttribute", sw), -8);
  auto longValue = setBlock(idOf(document), "K", "v", 64);
  put16(longValue, 51, 200);
  EXPECT_EQ(plain("SetUserAttribute", longValue), -4);
  auto unended = block(60);
  put32(unended, 45, idOf(document));
  memset(unended.data() + 53, 'x', 7);
  EXPECT_EQ(plain("SetUserAttribute", unended), -4);
  EXPECT_EQ(plain("DeleteUserAttribute", unended), -4);
  // Deleting through a block; the system by -1.
  auto d = block(64);
  put32(d, 45, idOf(document));
  memcpy(d.data() + 53, "Ten", 4);
  EXPECT_EQ(plain("DeleteUserAttribute", d), 0);
  EXPECT_EQ(stored(document, "Ten"), "<none>");
  EXPECT_EQ(plain("DeleteUserAttribute", d), -1);
  auto sys = setBlock(0xFFFFFFFFu, "Sys", std::string("on\0", 3));
  EXPECT_EQ(plain("SetUserAttribute", sys), 0);
  EXPECT_EQ(stored(nullptr, "Sys"), "on");
}

}  // namespace
