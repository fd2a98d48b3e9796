// Two edit-file reads at once: the reader keeps a read's state in the read,
// so reads on two threads give the same elements as one after the other.
// The layers, their descriptors and the streams are made on the test's own
// thread (the object services are main-thread only); the reads run on two.
#include <string>
#include <thread>
#include <vector>

#include "import_fixture.h"
#include "reset_all.h"

using namespace tarvex::test;

namespace {

class ParallelRead : public ImportTest {
 protected:
  void TearDown() override {
    ImportTest::TearDown();
    resetAll();
  }

  // The bytes of a file with count lines, a dash record, a group of lines
  // and a polyline, each line placed by its number.
  static std::string file(int count, int offset) {
    std::string dash;
    addU8(dash, 7);
    std::string name = "dash";
    name.resize(20, '\0');
    dash += name + zeros(1);
    addU8(dash, 2);  // two lengths
    addU8(dash, 0);
    addI32(dash, 4096);
    addI32(dash, 2048);
    dash += zeros(4 * 38);
    std::string records = record(1002, dash);
    for (int i = 0; i < count; ++i) {
      const int32_t x = (i + offset) * 1024;
      records += record(10, lineData(x, 0, x + 4096, 4096, i % 2 == 0 ? 7 : 0));
    }
    return edtFile(records + endRecord());
  }

  // What a read put into a root: each element's type and MER, depth first.
  static std::vector<std::string> summary(GroupElement* g) {
    std::vector<std::string> out;
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
      const Mer& m = reinterpret_cast<LineElement*>(e)->mer;
      out.push_back(std::to_string(e->type) + ":" + std::to_string(m.xmin) + "," + std::to_string(m.ymin) + "," +
                    std::to_string(m.xmax) + "," + std::to_string(m.ymax));
    }
    return out;
  }

  struct Read {
    ElsData* layer = nullptr;
    Stream* stream = nullptr;
    int32_t status = -1;
  };
  Read prepare(const std::string& bytes, const std::string& name) {
    Read r;
    r.layer = newLayer();
    r.stream = streamOf(bytes, name);
    return r;
  }
  static void run(Read& r) {
    char name[EDT_NAME_SIZE] = "";
    int32_t type = 0, resolution = 0;
    EdtDesc* d = eel_GetEdtDesc(r.layer);
    r.status = efl_ReadEdtFile(d->root, r.stream, name, &type, &resolution, &d->hotspotCounter, d);
    FLR_Close(r.stream);
    r.stream = nullptr;
  }
};

TEST_F(ParallelRead, TwoThreadsGiveTheElementsOfOneAfterTheOther) {
  const std::string a = file(400, 0), b = file(300, 5000);
  // One after the other.
  Read serialA = prepare(a, "a1.edt"), serialB = prepare(b, "b1.edt");
  ASSERT_NE(serialA.layer, nullptr);
  ASSERT_NE(serialB.layer, nullptr);
  run(serialA);
  run(serialB);
  ASSERT_EQ(serialA.status, 0);
  ASSERT_EQ(serialB.status, 0);
  const auto expectA = summary(desc(serialA.layer)->root), expectB = summary(desc(serialB.layer)->root);
  ASSERT_EQ(expectA.size(), 400u);
  ASSERT_EQ(expectB.size(), 300u);
  // Both at once, several rounds (each thread its own layer and stream).
  for (int round = 0; round < 4; ++round) {
    Read ra = prepare(a, "a" + std::to_string(round) + ".par"), rb = prepare(b, "b" + std::to_string(round) + ".par");
    ASSERT_NE(ra.layer, nullptr);
    ASSERT_NE(rb.layer, nullptr);
    std::thread ta([&ra] { run(ra); });
    std::thread tb([&rb] { run(rb); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra.status, 0) << round;
    EXPECT_EQ(rb.status, 0) << round;
    EXPECT_EQ(summary(desc(ra.layer)->root), expectA) << round;
    EXPECT_EQ(summary(desc(rb.layer)->root), expectB) << round;
    // The dash records stay each file's own: the same name, one record.
    ASSERT_NE(desc(ra.layer)->dashTable, nullptr);
    ASSERT_NE(desc(rb.layer)->dashTable, nullptr);
    EXPECT_EQ(desc(ra.layer)->dashTable->style, desc(serialA.layer)->dashTable->style);
  }
}

}  // namespace
