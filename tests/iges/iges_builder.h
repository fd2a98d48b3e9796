// Writes IGES files (fixed ASCII form) for the reader's tests: a Start line,
// the Global section, two directory lines per entity and the parameter
// lines (64 columns of parameters, the entity's DE pointer in 65-72), then
// the Terminate record, with CR LF, LF or no line ends.
#ifndef TARVEX_TESTS_IGES_IGES_BUILDER_H
#define TARVEX_TESTS_IGES_IGES_BUILDER_H

#include <cstdio>
#include <string>
#include <vector>

namespace tarvex::test {

// Collects entities and settings, and lays the whole file out in memory when bytes() is called.
// The parameter records are composed before the directory, because each directory entry needs its
// entity's first parameter line and line count, though the directory comes first in the output.
// Entity numbers follow from the order of add() calls, so the number it returns can be written
// into the parameters of other entities. Nothing is checked, which lets tests write wrong counts
// and pointers on purpose.
class IgesBuilder {
 public:
  // Tests fill this by position, as in {406, "1,50.", 18}, so type, params and form must stay the
  // first three members.
  struct Entity {
    int type = 110;
    std::string params;  // without the type number: "0.,0.,0.,1.,1.,0."
    int form = 0;
    int lineFont = 0;
    int view = 0;
    int matrix = 0;
    int status = 0;  // blank*1000000 + subordinate*10000 + use*100 + hierarchy
    int colour = 0;
    int structure = 0;
    std::vector<int> properties = {};
    std::vector<int> associativities = {};
  };

  // Adds an entity: its DE number (odd, from 1).
  int add(Entity e) {
    entities_.push_back(std::move(e));
    // Each entity takes two directory lines, so the first is 1, the second 3 and the third 5.
    return static_cast<int>(2 * entities_.size() - 1);
  }
  // The text is used as it stands, delimiters included; an empty one selects defaultGlobal().
  IgesBuilder& global(std::string g) {
    global_ = std::move(g);
    return *this;
  }
  // Applies to the default Global section and to the separators bytes() adds; an entity's params
  // must already use the same characters.
  IgesBuilder& delimiters(char param, char record) {
    param_ = param;
    record_ = record;
    return *this;
  }
  IgesBuilder& lineEnd(std::string end, bool last = true) {
    end_ = std::move(end);
    lastEnd_ = last;
    return *this;
  }

  std::string bytes() const {
    std::vector<std::string> lines;
    auto line = [&](std::string body, char section, int seq) {
      // Pads or cuts to 72 columns; the section letter and seven digits then make 80.
      body.resize(72, ' ');
      char tail[9];
      std::snprintf(tail, sizeof tail, "%c%7d", section, seq);
      lines.push_back(body + tail);
    };
    line("Tarvex test file", 'S', 1);
    const std::string g = global_.empty() ? defaultGlobal() : global_;
    int gCount = 0;
    for (size_t i = 0; i < g.size(); i += 72) line(g.substr(i, 72), 'G', ++gCount);
    // Parameter lines first, to know each entity's pointer and line count.
    std::vector<std::string> pLines;
    std::vector<int> pointer, count;
    for (size_t k = 0; k < entities_.size(); ++k) {
      const Entity& e = entities_[k];
      std::string text = std::to_string(e.type) + param_ + e.params;
      auto list = [&](const std::vector<int>& v) {
        if (v.empty()) return;
        text += param_ + std::to_string(v.size());
        for (int x : v) text += param_ + std::to_string(x);
      };
      if (!e.associativities.empty() || !e.properties.empty()) {
        // With properties but no associativities a count of 0 must hold the first list's place, or
        // the properties would be read as associativities. One property 3 gives ",0,1,3".
        if (e.associativities.empty())
          text += param_ + std::string("0");
        else
          list(e.associativities);
        list(e.properties);
      }
      text += record_;
      // Counted from 1: if the first entity fills two lines, the second one's pointer is 3.
      pointer.push_back(static_cast<int>(pLines.size()) + 1);
      int n = 0;
      for (size_t i = 0; i < text.size(); i += 64) {
        std::string body = text.substr(i, 64);
        body.resize(64, ' ');
        char de[9];
        std::snprintf(de, sizeof de, "%8d", static_cast<int>(2 * k + 1));
        // 64 columns of text and 8 of pointer make 72 already, so these lines get their section
        // tail later without passing through line().
        pLines.push_back(body + de);
        ++n;
      }
      count.push_back(n);
    }
    for (size_t k = 0; k < entities_.size(); ++k) {
      const Entity& e = entities_[k];
      char one[81], two[81];
      // Nine fields of 8 columns fill the 72. The status is padded with zeros, so 10000 is written
      // as 00010000.
      std::snprintf(one, sizeof one, "%8d%8d%8d%8d%8d%8d%8d%8d%08d", e.type, pointer[k], e.structure, e.lineFont, 0,
                    e.view, e.matrix, 0, e.status);
      std::snprintf(two, sizeof two, "%8d%8d%8d%8d%8d%8s%8s%8s%8d", e.type, 0, e.colour, count[k], e.form, "", "",
                    "", 0);
      line(one, 'D', static_cast<int>(2 * k + 1));
      line(two, 'D', static_cast<int>(2 * k + 2));
    }
    int pSeq = 0;
    for (const std::string& p : pLines) {
      char tail[9];
      std::snprintf(tail, sizeof tail, "P%7d", ++pSeq);
      lines.push_back(p + tail);
    }
    char t[73];
    std::snprintf(t, sizeof t, "S%7dG%7dD%7dP%7d", 1, gCount, static_cast<int>(2 * entities_.size()), pSeq);
    line(t, 'T', 1);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
      out += lines[i];
      if (i + 1 < lines.size() || lastEnd_) out += end_;
    }
    return out;
  }

  std::string defaultGlobal() const {
    const std::string p(1, param_), r(1, record_);
    // Writes a Hollerith string, its length before the H: "MM" becomes 2HMM.
    auto h = [](const std::string& s) { return std::to_string(s.size()) + "H" + s; };
    // The two delimiters come first, as strings, so with the defaults the section begins
    // "1H,,1H;,".
    return h(p) + p + h(r) + p + h("tarvex") + p + h("t.igs") + p + h("tarvex") + p + h("1") + p + "32" + p + "38" + p +
           "6" + p + "308" + p + "15" + p + h("tarvex") + p + "1." + p + "2" + p + h("MM") + p + "1" + p + "1." + p +
           h("20261216.120000") + p + "1.E-06" + p + "100." + p + h("test") + p + h("tarvex") + p + "11" + p + "0" + r;
  }

 private:
  std::vector<Entity> entities_;
  std::string global_;
  char param_ = ',', record_ = ';';
  std::string end_ = "\n";
  bool lastEnd_ = true;
};

}  // namespace tarvex::test

#endif
