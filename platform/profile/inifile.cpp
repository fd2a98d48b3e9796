/* Reading and changing the text of an initialisation file the way Windows
 * does: sections in brackets, "key=value" lines with blanks around key and
 * value ignored, ';' comments, names compared without case, lines before the
 * first header in a nameless section. Both LF and CR LF line ends are read;
 * CR LF is written. */
#include "inifile.h"

#include <algorithm>

namespace platini {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

Line parseLine(std::string_view text) {
  Line line;
  line.text = std::string(text);
  std::string_view s = text;
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  if (s.empty()) return line;
  if (s.front() == '[') {
    size_t close = s.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = LineKind::Section;
      line.name = std::string(s.substr(1, close - 1));
      return line;
    }
  }
  if (s.front() == ';') return line;
  s = trim(s);
  line.kind = LineKind::Key;
  size_t eq = s.find('=');
  if (eq == std::string_view::npos) {
    line.name = std::string(s);
    return line;
  }
  line.name = std::string(trim(s.substr(0, eq)));
  line.value = std::string(trim(s.substr(eq + 1)));
  line.hasValue = true;
  return line;
}

void IniFile::parse(std::string_view bytes) {
  lines_.clear();
  bom_ = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom_) bytes.remove_prefix(3);
  // One line per line end, and one after the last.
  lines_.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view text = bytes.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines_.push_back(parseLine(text));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

std::string IniFile::serialize() const {
  std::string out;
  if (bom_) out += "\xEF\xBB\xBF";
  for (const Line& l : lines_) {
    out += l.text;
    out += "\r\n";
  }
  return out;
}

std::optional<int> IniFile::findSection(std::string_view name) const {
  name = trim(name);
  if (name.empty()) {
    // The headerless part answers to the empty name, as does an empty header.
    if (lines_.empty() || lines_.front().kind != LineKind::Section) return -1;
  }
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == LineKind::Section && equalNoCase(lines_[i].name, name)) return static_cast<int>(i);
  if (name.empty()) return -1;
  return std::nullopt;
}

void IniFile::sectionRange(int header, size_t* begin, size_t* end) const {
  size_t b = header < 0 ? 0 : static_cast<size_t>(header) + 1;
  size_t e = b;
  while (e < lines_.size() && lines_[e].kind != LineKind::Section) ++e;
  *begin = b;
  *end = e;
}

const Line* IniFile::findKey(std::string_view section, std::string_view key) const {
  auto header = findSection(section);
  if (!header) return nullptr;
  key = trim(key);
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i)
    if (lines_[i].kind == LineKind::Key && equalNoCase(lines_[i].name, key)) return &lines_[i];
  return nullptr;
}

bool IniFile::sectionKeyLines(std::string_view section, std::vector<const Line*>* out) const {
  out->clear();
  auto header = findSection(section);
  if (!header) return false;
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i)
    if (lines_[i].kind == LineKind::Key) out->push_back(&lines_[i]);
  return true;
}

std::vector<std::string> IniFile::sectionNames() const {
  std::vector<std::string> out;
  for (const Line& l : lines_)
    if (l.kind == LineKind::Section && !l.name.empty()) out.push_back(l.name);
  return out;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
  std::vector<std::string> out;
  auto header = findSection(section);
  if (!header) return out;
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i)
    if (lines_[i].kind == LineKind::Key && lines_[i].hasValue && !lines_[i].name.empty())
      out.push_back(lines_[i].name);
  return out;
}

std::vector<std::string> IniFile::sectionEntries(std::string_view section) const {
  std::vector<std::string> out;
  auto header = findSection(section);
  if (!header) return out;
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i) {
    const Line& l = lines_[i];
    if (l.kind != LineKind::Key || l.name.empty()) continue;
    out.push_back(l.hasValue ? l.name + "=" + l.value : l.name);
  }
  return out;
}

bool IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  std::string text = std::string(key) + "=" + std::string(value);
  auto header = findSection(section);
  if (!header) {
    lines_.push_back(parseLine("[" + std::string(section) + "]"));
    lines_.push_back(parseLine(text));
    return true;
  }
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i) {
    Line& l = lines_[i];
    if (l.kind == LineKind::Key && equalNoCase(l.name, key)) {
      // The key keeps its spelling in the file; the value is replaced.
      std::string replaced = l.name + "=" + std::string(value);
      if (l.hasValue && l.text == replaced) return false;
      l = parseLine(replaced);
      return true;
    }
  }
  // A new key goes after the last non-blank line of its section.
  size_t at = e;
  while (at > b && trim(lines_[at - 1].text).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), parseLine(text));
  return true;
}

bool IniFile::deleteKey(std::string_view section, std::string_view key) {
  auto header = findSection(section);
  if (!header) return false;
  key = trim(key);
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i)
    if (lines_[i].kind == LineKind::Key && equalNoCase(lines_[i].name, key)) {
      lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(i));
      return true;
    }
  return false;
}

bool IniFile::deleteSection(std::string_view section) {
  auto header = findSection(section);
  if (!header) return false;
  size_t b, e;
  sectionRange(*header, &b, &e);
  size_t from = *header < 0 ? 0 : static_cast<size_t>(*header);
  if (from == e) return false;
  lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(from), lines_.begin() + static_cast<ptrdiff_t>(e));
  return true;
}

bool IniFile::replaceSection(std::string_view section, const std::vector<std::string>& entries) {
  section = trim(section);
  auto header = findSection(section);
  std::vector<Line> fresh;
  for (const std::string& entry : entries) fresh.push_back(parseLine(entry));
  if (!header) {
    lines_.push_back(parseLine("[" + std::string(section) + "]"));
    lines_.insert(lines_.end(), fresh.begin(), fresh.end());
    return true;
  }
  size_t b, e;
  sectionRange(*header, &b, &e);
  lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(b), lines_.begin() + static_cast<ptrdiff_t>(e));
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(b), fresh.begin(), fresh.end());
  return true;
}

}  // namespace platini
