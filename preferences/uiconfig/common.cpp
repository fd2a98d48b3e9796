/* Steps that every section of the user-interface configuration shares: the
 * module state, the names of the master's sections and keys, reading values
 * and lists of names from the master, and writing and reading tag records of
 * the compiled file. */
#include <algorithm>
#include <cstring>

#include "../store/keys.h"
#include "../store/store_internal.h"
#include "tarvexplat/profile.h"
#include "uiconfig_internal.h"

namespace cfg::ui {

State::State() {
  for (uint32_t& s : switches) s = 3;
}

State& state() {
  static State s;
  return s;
}

void copyField(char* field, size_t size, std::string_view text) {
  if (field == nullptr || size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  // Never cut inside a UTF-8 character.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

namespace {

std::string nameText(uint32_t id, uint32_t missingMessage) {
  char buf[CFG_TEXT_SIZE];
  if (cfg_LoadText(id, buf, sizeof buf) == nullptr) {
    MSG_LogMsg_Named(0, missingMessage, static_cast<intptr_t>(id), 0, "uicfg", __LINE__);
    return {};
  }
  return buf;
}

// Blanks around a key name, as the profile ignores them.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Names compare without case for ASCII letters only, as the profile does.
char lowerAsciiChar(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// FNV-1a of a name in ASCII lower case: keys are found by it without a
// lower-case copy of the name asked for.
uint32_t nameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char ch : name) {
    hash ^= static_cast<unsigned char>(lowerAsciiChar(ch));
    hash *= 16777619u;
  }
  return hash;
}

// Whether name is lowered (a name in lower case) without case.
bool sameName(std::string_view lowered, std::string_view name) {
  if (lowered.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (lowered[i] != lowerAsciiChar(name[i])) return false;
  return true;
}

// Names end at a zero byte, as they do for the profile.
std::string_view toZero(std::string_view text) {
  const size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

MasterSections::MasterSections(const FileSpec* master)
    : master_(master), file_(cfg::fullName(master)), outer_(state().sections) {
  state().sections = this;
}

MasterSections::~MasterSections() { state().sections = outer_; }

void MasterSections::addKey(void* context, const char* name, size_t nameLength, const char* value,
                            size_t valueLength, int hasValue) {
  auto* self = static_cast<MasterSections*>(context);
  std::string& text = self->text_;
  if (hasValue == 0) valueLength = 0;
  // Places are 32-bit: a master is far smaller (the profile reads none
  // above 64 MB), so a key that would not fit is never there to be found.
  if (text.size() + nameLength + valueLength > UINT32_MAX) return;
  Key key{};
  key.hash = nameHash(std::string_view(name, nameLength));
  key.name = static_cast<uint32_t>(text.size());
  key.nameLength = static_cast<uint32_t>(nameLength);
  for (size_t i = 0; i < nameLength; ++i) text.push_back(lowerAsciiChar(name[i]));
  key.value = static_cast<uint32_t>(text.size());
  key.valueLength = static_cast<uint32_t>(valueLength);
  text.append(value != nullptr ? value : "", valueLength);
  key.hasValue = hasValue != 0;
  self->keys_.push_back(key);
}

const MasterSections::Section& MasterSections::section(std::string_view name) {
  for (const Section& s : sections_)
    if (s.name == name) return s;
  if (sections_.empty()) {
    // Room for a master of some dozen sections at once, not grown in steps.
    sections_.reserve(32);
    keys_.reserve(256);
    text_.reserve(4096);
  }
  Section s{std::string(name), static_cast<uint32_t>(keys_.size()), 0};
  plat_ProfileSectionKeys(s.name.c_str(), file_.c_str(), addKey, this);
  // By hash, the lines of one name in file order (their names lie in text_
  // in that order): a lookup takes the first.
  std::sort(keys_.begin() + s.first, keys_.end(),
            [](const Key& a, const Key& b) { return a.hash != b.hash ? a.hash < b.hash : a.name < b.name; });
  s.count = static_cast<uint32_t>(keys_.size() - s.first);
  sections_.push_back(std::move(s));
  return sections_.back();
}

bool MasterSections::find(const FileSpec* master, std::string_view sectionName, std::string_view key,
                          std::optional<std::string_view>* value) {
  if (master != master_ || file_.empty()) return false;
  value->reset();
  const Section& s = section(toZero(sectionName));
  std::string_view wanted = toZero(key);
  while (!wanted.empty() && isBlank(wanted.front())) wanted.remove_prefix(1);
  while (!wanted.empty() && isBlank(wanted.back())) wanted.remove_suffix(1);
  if (wanted.empty()) return true;
  const uint32_t hash = nameHash(wanted);
  const Key* begin = keys_.data() + s.first;
  const Key* end = begin + s.count;
  const Key* it = std::lower_bound(begin, end, hash,
                                   [](const Key& k, uint32_t h) { return k.hash < h; });
  for (; it != end && it->hash == hash; ++it) {
    if (!sameName(std::string_view(text_).substr(it->name, it->nameLength), wanted)) continue;
    if (it->hasValue) value->emplace(text_.data() + it->value, it->valueLength);
    return true;
  }
  return true;
}

namespace {

bool idBelow(const std::pair<uint32_t, std::string>& kept, uint32_t id) { return kept.first < id; }

}  // namespace

const std::string* MasterSections::name(uint32_t id) {
  const auto it = std::lower_bound(names_.begin(), names_.end(), id, idBelow);
  return it != names_.end() && it->first == id ? &it->second : nullptr;
}

const std::string& MasterSections::keepName(uint32_t id, std::string text) {
  if (names_.empty()) names_.reserve(kNamesKept);
  auto it = std::lower_bound(names_.begin(), names_.end(), id, idBelow);
  if (it != names_.end() && it->first == id) {
    it->second = std::move(text);
    return it->second;
  }
  return names_.insert(it, {id, std::move(text)})->second;
}

std::string keyName(uint32_t id) { return nameText(id, 2392); }
std::string sectionName(uint32_t id) { return nameText(id, 2393); }

std::string masterValue(const FileSpec* master, const std::string& section, uint32_t key,
                        size_t size) {
  if (section.empty()) return {};
  // While a master is compiled, the names of its keys are looked up once.
  MasterSections* sections = state().sections;
  if (sections == nullptr) return masterValueByKey(master, section, keyName(key), size);
  if (const std::string* name = sections->name(key)) return masterValueByKey(master, section, *name, size);
  std::string name = keyName(key);
  if (name.empty()) return {};  // logged each time, as without the sections
  return masterValueByKey(master, section, sections->keepName(key, std::move(name)), size);
}

std::string masterValueByKey(const FileSpec* master, std::string_view section, std::string_view key,
                             size_t size) {
  if (key.empty() || section.empty() || size == 0) return {};
  // The value is read into a buffer on the stack when it fits (the
  // compiler looks up hundreds of values, most of them short).
  char small[kListValueSize + 2];
  std::string large;
  char* buffer = small;
  if (size + 1 > sizeof small) {
    large.assign(size + 1, '\0');
    buffer = large.data();
  }
  buffer[0] = '\0';
  std::optional<std::string_view> read;
  if (state().sections != nullptr && state().sections->find(master, section, key, &read)) {
    if (!read) return {};  // missing: the empty default
    cfg::valueText(*read, buffer, static_cast<int32_t>(size));
  } else {
    CFG_RawGetString(std::string(section).c_str(), std::string(key).c_str(), "", buffer,
                     static_cast<int32_t>(size), master);
  }
  size_t length = std::strlen(buffer);
  if (length > size - 1) length = size - 1;
  return std::string(buffer, length);
}

int32_t masterInt(const FileSpec* master, const std::string& section, uint32_t key, int32_t def) {
  const std::string value = masterValue(master, section, key, 40);
  if (value.empty()) return def;
  return QEL_OS_atoi(value.c_str());
}

std::vector<std::string> splitNames(std::string_view value) {
  std::vector<std::string> names;
  size_t i = 0;
  auto isSeparator = [](char c) { return c == ' ' || c == ',' || c == '"' || c == '\t'; };
  while (i < value.size()) {
    while (i < value.size() && isSeparator(value[i])) ++i;
    const size_t start = i;
    while (i < value.size() && !isSeparator(value[i])) ++i;
    if (i > start) names.emplace_back(value.substr(start, i - start));
  }
  return names;
}

std::string numbered(uint32_t id, int32_t number) {
  const std::string name = keyName(id);
  if (name.empty()) return {};
  return name + " " + std::to_string(number);
}

uint32_t tagNumber(TagValueType type, const uint8_t* value) {
  switch (type) {
    case TFL_DWORD:
    case TFL_LONG: {
      uint32_t v = 0;
      std::memcpy(&v, value, sizeof v);
      return v;
    }
    case TFL_BYTE:
      return value[0];
    default: {
      uint16_t v = 0;
      std::memcpy(&v, value, sizeof v);
      return v;
    }
  }
}

int writeNone(Stream* s, uint8_t tag) { return TFL_WriteTag(s, tag, TFL_NONE, 0, nullptr); }

int writeU16(Stream* s, uint8_t tag, uint32_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
  return TFL_WriteTag(s, tag, TFL_WORD, 2, &v);
}

int writeU32(Stream* s, uint8_t tag, uint32_t value) {
  return TFL_WriteTag(s, tag, TFL_DWORD, 4, &value);
}

int writeText(Stream* s, uint8_t tag, const char* text) {
  const size_t n = std::strlen(text);
  if (n == 0) return writeNone(s, tag);
  return TFL_WriteTag(s, tag, TFL_TEXT, static_cast<uint32_t>(n > 128 ? 128 : n), text);
}

int readTag(Stream* s, uint8_t* tag, TagValueType* type, uint8_t* buffer, uint32_t size) {
  std::memset(buffer, 0, size);
  uint32_t length = 0;
  const int rc = TFL_ReadTag(s, tag, type, &length, buffer, size);
  // A value longer than the buffer arrives cut, which every field would do
  // anyway; the record itself was read whole.
  if (rc == TFL_ERR_NOROOM) {
    buffer[size - 1] = 0;
    return 0;
  }
  return rc;
}

std::string sourceText(int32_t id, size_t size) {
  if (id < 1) return {};
  std::vector<char> buf(size, '\0');
  if (cfg_LoadText(static_cast<uint32_t>(id), buf.data(), static_cast<int32_t>(size)) == nullptr)
    return {};
  return buf.data();
}

}  // namespace cfg::ui
