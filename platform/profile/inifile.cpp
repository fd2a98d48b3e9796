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

Line IniFile::lineAt(size_t at, size_t length) const {
  const char* base = text_.data();
  auto spanOf = [base](std::string_view v) { return Span{static_cast<size_t>(v.data() - base), v.size()}; };
  Line line;
  line.text = Span{at, length};
  // Names and values are places in the line; a line without them keeps
  // empty ones at its start, so that every place moves with its line.
  line.name = line.value = Span{at, 0};
  std::string_view s(base + at, length);
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  if (s.empty()) return line;
  if (s.front() == '[') {
    size_t close = s.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = LineKind::Section;
      line.name = spanOf(s.substr(1, close - 1));
      return line;
    }
  }
  if (s.front() == ';') return line;
  s = trim(s);
  line.kind = LineKind::Key;
  size_t eq = s.find('=');
  if (eq == std::string_view::npos) {
    line.name = spanOf(s);
    return line;
  }
  line.name = spanOf(trim(s.substr(0, eq)));
  line.value = spanOf(trim(s.substr(eq + 1)));
  line.hasValue = true;
  return line;
}

Line IniFile::newLine(std::string_view text) {
  const size_t at = text_.size();
  text_.append(text.data(), text.size());
  written_ += text.size();
  return lineAt(at, text.size());
}

Line IniFile::newLine(std::string_view first, std::string_view middle, std::string_view last) {
  // A part may lie in text_ itself (a key's name): room is made first, then
  // each part is copied from where it stands after the move.
  std::string_view parts[3] = {first, middle, last};
  const char* oldBase = text_.data();
  const size_t oldSize = text_.size();
  size_t length = 0;
  for (const std::string_view& p : parts) length += p.size();
  // Grown by half again at least, as appending would: a run of changes
  // costs few moves of the text.
  if (text_.capacity() < oldSize + length) text_.reserve(std::max(oldSize + length, text_.capacity() * 3 / 2));
  for (std::string_view& p : parts)
    if (!p.empty() && p.data() >= oldBase && p.data() < oldBase + oldSize)
      p = std::string_view(text_.data() + (p.data() - oldBase), p.size());
  for (const std::string_view& p : parts) text_.append(p.data(), p.size());
  written_ += length;
  return lineAt(oldSize, length);
}

Line IniFile::newLine(Span first, std::string_view middle, std::string_view last) {
  return newLine(view(first), middle, last);
}

void IniFile::compact() {
  // What changes wrote stays until it is more than half of the text: a run
  // of writes to one file costs no copy of the whole text for each.
  constexpr size_t kSlack = 4096;
  if (written_ <= kSlack || written_ <= text_.size() / 2) return;
  std::string fresh;
  size_t live = 0;
  for (const Line& l : lines_) live += l.text.length;
  fresh.reserve(live);
  for (Line& l : lines_) {
    const size_t at = fresh.size();
    fresh.append(text_, l.text.at, l.text.length);
    l.name.at = l.name.at - l.text.at + at;
    l.value.at = l.value.at - l.text.at + at;
    l.text.at = at;
  }
  text_ = std::move(fresh);
  written_ = 0;
}

void IniFile::parse(std::string_view bytes) {
  lines_.clear();
  bom_ = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom_) bytes.remove_prefix(3);
  text_.assign(bytes.data(), bytes.size());
  written_ = 0;
  // One line per line end, and one after the last.
  lines_.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  size_t start = 0;
  while (start < text_.size()) {
    size_t nl = text_.find('\n', start);
    size_t end = nl == std::string::npos ? text_.size() : nl;
    size_t length = end - start;
    if (length > 0 && text_[end - 1] == '\r') --length;
    lines_.push_back(lineAt(start, length));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

std::string IniFile::serialize() const {
  std::string out;
  size_t length = bom_ ? 3 : 0;
  for (const Line& l : lines_) length += l.text.length + 2;
  out.reserve(length);
  if (bom_) out += "\xEF\xBB\xBF";
  for (const Line& l : lines_) {
    out += text(l);
    out += "\r\n";
  }
  return out;
}

std::optional<int> IniFile::findSection(std::string_view wanted) const {
  wanted = trim(wanted);
  if (wanted.empty()) {
    // The headerless part answers to the empty name, as does an empty header.
    if (lines_.empty() || lines_.front().kind != LineKind::Section) return -1;
  }
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == LineKind::Section && equalNoCase(name(lines_[i]), wanted)) return static_cast<int>(i);
  if (wanted.empty()) return -1;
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
    if (lines_[i].kind == LineKind::Key && equalNoCase(name(lines_[i]), key)) return &lines_[i];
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
    if (l.kind == LineKind::Section && l.name.length > 0) out.emplace_back(name(l));
  return out;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
  std::vector<std::string> out;
  auto header = findSection(section);
  if (!header) return out;
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i)
    if (lines_[i].kind == LineKind::Key && lines_[i].hasValue && lines_[i].name.length > 0)
      out.emplace_back(name(lines_[i]));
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
    if (l.kind != LineKind::Key || l.name.length == 0) continue;
    std::string entry(name(l));
    if (l.hasValue) {
      entry += '=';
      entry += value(l);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

bool IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  auto header = findSection(section);
  if (!header) {
    lines_.push_back(newLine("[", section, "]"));
    lines_.push_back(newLine(key, "=", value));
    compact();
    return true;
  }
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i) {
    Line& l = lines_[i];
    if (l.kind == LineKind::Key && equalNoCase(name(l), key)) {
      // The key keeps its spelling in the file; the value is replaced. A
      // line that already reads "key=value" stays as it is.
      const std::string_view t = text(l);
      const std::string_view n = name(l);
      if (l.hasValue && t.size() == n.size() + 1 + value.size() && t.substr(0, n.size()) == n &&
          t[n.size()] == '=' && t.substr(n.size() + 1) == value)
        return false;
      // The name is a place in text_, which the new line may move: it is
      // appended from its offset.
      l = newLine(l.name, "=", value);
      compact();
      return true;
    }
  }
  // A new key goes after the last non-blank line of its section.
  size_t at = e;
  while (at > b && trim(text(lines_[at - 1])).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), newLine(key, "=", value));
  compact();
  return true;
}

bool IniFile::deleteKey(std::string_view section, std::string_view key) {
  auto header = findSection(section);
  if (!header) return false;
  key = trim(key);
  size_t b, e;
  sectionRange(*header, &b, &e);
  for (size_t i = b; i < e; ++i)
    if (lines_[i].kind == LineKind::Key && equalNoCase(name(lines_[i]), key)) {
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
  if (!header) lines_.push_back(newLine("[" + std::string(section) + "]"));
  for (const std::string& entry : entries) fresh.push_back(newLine(entry));
  if (!header) {
    lines_.insert(lines_.end(), fresh.begin(), fresh.end());
    compact();
    return true;
  }
  size_t b, e;
  sectionRange(*header, &b, &e);
  lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(b), lines_.begin() + static_cast<ptrdiff_t>(e));
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(b), fresh.begin(), fresh.end());
  compact();
  return true;
}

}  // namespace platini
