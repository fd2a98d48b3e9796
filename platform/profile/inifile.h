/* The text of one initialisation file as a list of lines: section headers,
 * key lines and the other lines (comments, blanks) in file order, so that a
 * change rewrites one line and keeps every other line where it was. The
 * lines are places in one text (the file as read, followed by the lines
 * changes wrote), so that reading a file costs one copy of it and an array
 * of places, not a string per line. */
#ifndef TARVEXPLAT_INIFILE_H
#define TARVEXPLAT_INIFILE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platini {

enum class LineKind { Section, Key, Other };

/* A place in the text of an IniFile. */
struct Span {
  size_t at = 0;
  size_t length = 0;
};

struct Line {
  LineKind kind = LineKind::Other;
  bool hasValue = false;  // the key line holds '='
  Span text;   // the line as it stands in the file, without its line end
  Span name;   // section name or key name
  Span value;  // key value, blanks around it removed
};

class IniFile {
 public:
  void parse(std::string_view bytes);
  std::string serialize() const;  // CR LF after every line

  /* The texts of a line: valid until the next change or parse. */
  std::string_view text(const Line& line) const { return view(line.text); }
  std::string_view name(const Line& line) const { return view(line.name); }
  std::string_view value(const Line& line) const { return view(line.value); }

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
  std::string_view view(Span s) const { return std::string_view(text_).substr(s.at, s.length); }
  /* Classifies the line of text_ at [at, at + length). */
  Line lineAt(size_t at, size_t length) const;
  /* A line of new text, added to the end of text_. */
  Line newLine(std::string_view text);
  /* The same for a line joined from three parts; the first may be a place
   * in text_ (a key's name). */
  Line newLine(std::string_view first, std::string_view middle, std::string_view last);
  Line newLine(Span first, std::string_view middle, std::string_view last);
  /* After a change: drops the text of replaced lines once it outweighs the
   * text of the lines that stand. */
  void compact();

  std::vector<Line> lines_;
  std::string text_;
  size_t written_ = 0;  // bytes added to text_ by changes since the last compaction
  bool bom_ = false;
};

/* Blanks as initialisation files know them. */
bool isBlank(char c);
std::string_view trim(std::string_view s);
/* ASCII letters without case, other bytes as they are. */
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace platini

#endif
