/* The text of one initialisation file as a list of lines: section headers,
 * key lines and the other lines (comments, blanks) in file order, so that a
 * change rewrites one line and keeps every other line where it was. */
#ifndef TARVEXPLAT_INIFILE_H
#define TARVEXPLAT_INIFILE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platini {

enum class LineKind { Section, Key, Other };

struct Line {
  LineKind kind = LineKind::Other;
  std::string text;   // the line as it stands in the file, without its line end
  std::string name;   // section name or key name
  std::string value;  // key value, blanks around it removed
  bool hasValue = false;  // the key line holds '='
};

class IniFile {
 public:
  void parse(std::string_view bytes);
  std::string serialize() const;  // CR LF after every line

  /* First section of that name (blanks around the name ignored, ASCII
   * without case); -1 when missing. "" names the lines before the first
   * header, which is always there. Returns the index of the header line,
   * or -1 for the headerless part. */
  std::optional<int> findSection(std::string_view name) const;
  /* Lines [begin, end) of the keys of a section found by findSection. */
  void sectionRange(int header, size_t* begin, size_t* end) const;
  /* The first key line of that name in the section, or null. */
  const Line* findKey(std::string_view section, std::string_view key) const;

  /* The key lines of a section in file order (those findKey looks at);
   * false when the section is missing. */
  bool sectionKeyLines(std::string_view section, std::vector<const Line*>* out) const;

  std::vector<std::string> sectionNames() const;
  /* Keys of a section that carry '=' (comments and blank names left out). */
  std::vector<std::string> keyNames(std::string_view section) const;
  /* The section's lines as "key=value" (keys without '=' as they stand). */
  std::vector<std::string> sectionEntries(std::string_view section) const;

  /* Changes; each answers whether the text changed. */
  bool setValue(std::string_view section, std::string_view key, std::string_view value);
  bool deleteKey(std::string_view section, std::string_view key);
  bool deleteSection(std::string_view section);
  bool replaceSection(std::string_view section, const std::vector<std::string>& entries);

 private:
  std::vector<Line> lines_;
  bool bom_ = false;
};

/* Blanks as initialisation files know them. */
bool isBlank(char c);
std::string_view trim(std::string_view s);
/* ASCII letters without case, other bytes as they are. */
bool equalNoCase(std::string_view a, std::string_view b);
/* Classifies one line of text. */
Line parseLine(std::string_view text);

}  // namespace platini

#endif
