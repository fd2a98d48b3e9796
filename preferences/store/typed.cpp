/* Typed access to initialisation files: integers, longs, floats, strings,
 * colours, rectangles, points, file names and generic G4 definitions, read
 * and written by section and key message ids through the private profile
 * functions. Every writer reports whether the file was written. */
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "store_internal.h"
#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"
#include "tarvexplat.h"
#include "tarvex_messages.h"

namespace cfg {

namespace {

// Passed to sectionText and keyText as the source of the logged message, so a missing name shows
// whether a read or a write asked for it.
constexpr const char* kGetSource = "get";
constexpr const char* kPutSource = "put";

}  // namespace

namespace {

/* The full name of the file last asked for: a group reads and writes every
 * key of the same file, and the name depends only on the directory and the
 * name of the record, so it is joined once, not once per key. */
struct NameMemo {
  // False until a join has succeeded and been remembered whole; while it is false the next call
  // joins the name again.
  bool valid = false;
  char directory[FLR_DIR_SIZE];
  char name[FLR_NAME_SIZE];
  char full[FLR_FULLNAME_SIZE];
};
// One memo per thread: the pointer fullNameOf hands out can only be overwritten by a later call on
// the same thread, and no lock is needed.
thread_local NameMemo t_names;

}  // namespace

ProfileBatch::ProfileBatch() { plat_ProfileBeginBatch(); }

// Ends the batch on early returns too, but the result is dropped here. A writer that must report
// failure calls finish() itself.
ProfileBatch::~ProfileBatch() { finish(); }

// Only the first call ends the batch and carries its result; later calls, the destructor's
// included, answer 0 and leave the profile alone.
int32_t ProfileBatch::finish() {
  if (!open_) return 0;
  open_ = false;
  return plat_ProfileEndBatch();
}

// A null file stands for the initialisation file. The answer points into the thread's memo, so it
// must be used or copied before another file's name is asked for.
const char* fullNameOf(const FileSpec* file) {
  if (file == nullptr) file = CFG_ResolveIniFile(nullptr);
  if (file == nullptr || file->name[0] == '\0') return nullptr;
  NameMemo& m = t_names;
  // The comparisons are bounded by the field sizes because a record's field may be filled to its
  // last byte with no terminator.
  if (m.valid && std::strncmp(m.directory, file->directory, sizeof m.directory) == 0 &&
      std::strncmp(m.name, file->name, sizeof m.name) == 0)
    return m.full;
  // The join overwrites m.full while directory and name still describe the previous file. Without
  // this reset, a failed join would leave the old names matching a damaged full name.
  m.valid = false;
  if (FLR_FullFileName(m.full, file->directory, file->name) != 0) return nullptr;
  // Records filled to the last byte are cut like every other text of theirs.
  copyCut(m.directory, sizeof m.directory, {file->directory, strnlen(file->directory, sizeof file->directory)});
  copyCut(m.name, sizeof m.name, {file->name, strnlen(file->name, sizeof file->name)});
  // A field filled to its last byte loses that byte in the copy. The memo then stays invalid,
  // since a different file whose name equals the shortened copy would otherwise be given this
  // file's full name.
  m.valid = std::strncmp(m.directory, file->directory, sizeof m.directory) == 0 &&
            std::strncmp(m.name, file->name, sizeof m.name) == 0;
  return m.full;
}

// For callers that keep the name: an own copy, empty where fullNameOf answers null.
std::string fullName(const FileSpec* file) {
  const char* full = fullNameOf(file);
  return full != nullptr ? std::string(full) : std::string();
}

// Copies at most destSize - 1 bytes and terminates dest. With destSize 5 and the five bytes of
// "abcé", n starts at 4, which falls on the second byte of "é"; it steps back to 3 and "abc" is
// stored.
void copyCut(char* dest, size_t destSize, std::string_view text) {
  if (dest == nullptr || destSize == 0) return;
  size_t n = text.size() < destSize - 1 ? text.size() : destSize - 1;
  // Never leave half of a UTF-8 sequence at the end.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

bool sectionText(uint32_t id, char* buf, const char* source) {
  if (cfg_LoadText(id, buf, CFG_TEXT_SIZE) != nullptr && buf[0] != '\0') return true;
  MSG_LogMsg_Named(-1, MSG_CFG_SECTION_MISSING, static_cast<intptr_t>(id), 0, source, __LINE__);
  return false;
}

// The counterpart of sectionText for key names, with its own message. buf must hold CFG_TEXT_SIZE
// characters; an empty text counts as missing, so no key is ever looked up under an empty name.
bool keyText(uint32_t id, char* buf, const char* source) {
  if (cfg_LoadText(id, buf, CFG_TEXT_SIZE) != nullptr && buf[0] != '\0') return true;
  MSG_LogMsg_Named(-1, MSG_CFG_KEY_MISSING, static_cast<intptr_t>(id), 0, source, __LINE__);
  return false;
}

// A run of separators counts as one, so no token is empty: "10, 20,,30" split at blanks and commas
// gives 10, 20 and 30. The views point into text, which has to outlive them.
std::vector<std::string_view> tokens(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separators.find(text[i]) != std::string_view::npos) ++i;
    size_t start = i;
    while (i < text.size() && separators.find(text[i]) == std::string_view::npos) ++i;
    // Separators at the end of the text leave start at the end, and nothing is added for them.
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// A view into a longer text has no terminator after the token, and the conversion functions take a
// C string.
std::string tokenString(std::string_view token) { return std::string(token); }

int32_t toInt(std::string_view token) { return QEL_OS_atoi(tokenString(token).c_str()); }
int32_t toLong(std::string_view token) { return QEL_OS_atol(tokenString(token).c_str()); }
double toFloat(std::string_view token) { return QEL_OS_atof(tokenString(token).c_str(), nullptr); }

// The first component lands in bits 16 to 23, the third in bits 0 to 7: 255, 128, 0 gives
// 0xFF8000. Only the low eight bits count, so 256 becomes 0 instead of spilling into its
// neighbour.
uint32_t packColour(int32_t first, int32_t second, int32_t third) {
  return (static_cast<uint32_t>(first) & 0xFFu) << 16 | (static_cast<uint32_t>(second) & 0xFFu) << 8 |
         (static_cast<uint32_t>(third) & 0xFFu);
}

/* Reads the value of a key given as ids into buf (CFG_VALUE_SIZE); answers
 * the number of characters, or -1 when a name is missing. */
int32_t readValue(uint32_t section, uint32_t key, char* buf, const FileSpec* file) {
  char sec[CFG_TEXT_SIZE];
  char k[CFG_TEXT_SIZE];
  // Emptied before the names are looked up, so that buf is a valid empty text even when the answer
  // is -1.
  buf[0] = '\0';
  if (!sectionText(section, sec, kGetSource) || !keyText(key, k, kGetSource)) return -1;
  // With an empty default, a missing key and a key without a value both answer 0; callers treat
  // anything up to 0 as "no value".
  return CFG_RawGetString(sec, k, "", buf, CFG_VALUE_SIZE, file);
}

// For keys whose names are made at run time, such as the numbered ones of CFG_GetIniGenericG4.
int32_t readValueByKey(uint32_t section, const char* key, char* buf, const FileSpec* file) {
  char sec[CFG_TEXT_SIZE];
  buf[0] = '\0';
  if (key == nullptr || !sectionText(section, sec, kGetSource)) return -1;
  return CFG_RawGetString(sec, key, "", buf, CFG_VALUE_SIZE, file);
}

// Answers -1 both for a missing name and for a failed write. The value is passed on as it is, so
// null would reach the profile function, where it means removing the key.
int32_t writeValue(uint32_t section, uint32_t key, const char* value, const FileSpec* file) {
  char sec[CFG_TEXT_SIZE];
  char k[CFG_TEXT_SIZE];
  if (!sectionText(section, sec, kPutSource) || !keyText(key, k, kPutSource)) return -1;
  return CFG_RawPutString(sec, k, value, file);
}

int32_t writeValueByKey(uint32_t section, const char* key, const char* value, const FileSpec* file) {
  char sec[CFG_TEXT_SIZE];
  if (key == nullptr || !sectionText(section, sec, kPutSource)) return -1;
  return CFG_RawPutString(sec, key, value, file);
}

std::string formatFloat(double value, int32_t precision) {
  char buf[CFG_VALUE_SIZE];
  if (QEL_OS_ftoa(buf, sizeof buf, value, precision) == nullptr) return "0";
  return buf;
}

bool ValueTokens::split(int32_t length, size_t least, std::string_view separators) {
  // Covers the -1 of a missing name as well as the 0 of an empty value.
  if (length <= 0) return false;
  // The tokens are views into this object's own text. They change meaning with the next read, and
  // a copy of the object would still point at the original's text.
  t = tokens(text, separators);
  // The callers rely on this check to index t[0] to t[least - 1] without looking at the size
  // again.
  return t.size() >= least;
}

bool ValueTokens::read(uint32_t section, uint32_t key, const FileSpec* file, size_t least,
                       std::string_view separators) {
  // readValue fills text before split runs, so split needs only the length.
  return split(readValue(section, key, text, file), least, separators);
}

bool ValueTokens::readByKey(uint32_t section, const char* key, const FileSpec* file, size_t least,
                            std::string_view separators) {
  return split(readValueByKey(section, key, text, file), least, separators);
}

int32_t valueText(std::string_view read, char* out, int32_t size) {
  // A value is text of the system: UTF-8 as written here, or Windows-1252 as
  // a file written by a Windows installation holds it. A few bytes more than
  // asked are read so that a UTF-8 character cut by the limit is not taken
  // for Windows-1252.
  const size_t rawSize = static_cast<size_t>(size) + kValueSpare;
  // The profile stores at most rawSize - 1 characters plus a terminator. For size 5 that makes at
  // most 8 bytes to judge.
  std::string_view text = read.substr(0, rawSize - 1);
  size_t valid = tarvex::validUtf8Prefix(text);
  bool utf8 = valid == text.size();
  // An invalid end is excused only when the buffer was filled, since only then can the limit have
  // cut a character, and a cut character leaves at most three bytes. A short "caf" followed by
  // byte 0xE9 is therefore taken as Windows-1252.
  if (!utf8 && text.size() + 1 >= rawSize && text.size() - valid < 4) {
    // Only the start of a character was read: UTF-8 cut by the limit.
    auto lead = static_cast<unsigned char>(text[valid]);
    // The sequence length announced by the lead byte; 0 for a byte that cannot start a longer
    // sequence, which makes the next test fail.
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // The sequence must be incomplete: with 0xC3 as the last byte read, two bytes are needed and
    // one is there, so it passes.
    utf8 = need > text.size() - valid;
    // Whatever follows the lead byte must be continuation bytes, otherwise the end is not a cut
    // character.
    for (size_t k = valid + 1; utf8 && k < text.size(); ++k)
      utf8 = (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
    // Dropping the partial character costs the caller nothing: of size + 3 bytes read at most
    // three go, and out holds only size - 1.
    if (utf8) text = text.substr(0, valid);
  }
  // Windows-1252 text is converted before it is cut, because characters beyond ASCII grow to two
  // or three bytes and the limit applies to the result.
  if (utf8)
    copyCut(out, static_cast<size_t>(size), text);
  else
    copyCut(out, static_cast<size_t>(size), tarvex::cp1252ToUtf8(text));
  return static_cast<int32_t>(std::strlen(out));
}

}  // namespace cfg

using namespace cfg;

extern "C" {

/* ---- lowest layer ---- */

TARVEX_API int32_t CFG_RawGetInt(const char* section, const char* key, int32_t def,
                                 const FileSpec* file) {
  const char* name = fullNameOf(file);
  if (name == nullptr || section == nullptr || key == nullptr) return def;
  // The profile function answers an unsigned number; the cast brings negative values and negative
  // defaults back.
  return static_cast<int32_t>(GetPrivateProfileInt(section, key, def, name));
}

TARVEX_API int32_t CFG_RawGetString(const char* section, const char* key, const char* def,
                                    char* out, int32_t size, const FileSpec* file) {
  if (out == nullptr || size <= 0) return 0;
  const char* name = fullNameOf(file);
  // Without a file name the default is still delivered, cut to size, and its length answered.
  if (name == nullptr) {
    copyCut(out, static_cast<size_t>(size), def != nullptr ? def : "");
    return static_cast<int32_t>(std::strlen(out));
  }
  // A null section or key asks for a list: names each ended by a zero byte, with one more at the
  // end. valueText would measure such a list only up to its first name, so the answer here comes
  // straight from the profile.
  if (section == nullptr || key == nullptr)  // lists of names: as the file holds them
    return static_cast<int32_t>(GetPrivateProfileString(section, key, def != nullptr ? def : "",
                                                        out, static_cast<DWORD>(size), name));
  // Values of the usual size are read on the stack.
  char small[CFG_VALUE_SIZE + kValueSpare];
  // Declared outside the branch because raw may point into it until the value has been converted.
  std::vector<char> large;
  char* raw = small;
  const size_t rawSize = static_cast<size_t>(size) + kValueSpare;
  if (rawSize > sizeof small) {
    large.assign(rawSize, '\0');
    raw = large.data();
  }
  // The default goes through raw as well, so it gets the same conversion and cutting as a value
  // from the file.
  DWORD n = GetPrivateProfileString(section, key, def != nullptr ? def : "", raw, static_cast<DWORD>(rawSize),
                                    name);
  return valueText(std::string_view(raw, n), out, size);
}

TARVEX_API int32_t CFG_RawPutString(const char* section, const char* key, const char* value,
                                    const FileSpec* file) {
  const char* name = fullNameOf(file);
  // Only the section is required. A null value removes the key and a null key removes the whole
  // section, which CFG_PutIniSection uses.
  if (name == nullptr || section == nullptr) return -1;
  return WritePrivateProfileString(section, key, value, name) ? 0 : -1;
}

/* ---- readers ---- */

TARVEX_API int32_t CFG_GetIniInt(uint32_t section, uint32_t key, int32_t def, const FileSpec* file) {
  char sec[CFG_TEXT_SIZE];
  char k[CFG_TEXT_SIZE];
  if (!sectionText(section, sec, kGetSource) || !keyText(key, k, kGetSource)) return def;
  return CFG_RawGetInt(sec, k, def, file);
}

TARVEX_API int32_t CFG_GetIniLong(uint32_t section, uint32_t key, int32_t def, const FileSpec* file) {
  char buf[CFG_VALUE_SIZE];
  // An empty value gives the default here, not 0.
  if (readValue(section, key, buf, file) <= 0) return def;
  return QEL_OS_atol(buf);
}

TARVEX_API double CFG_GetIniFloat(uint32_t section, uint32_t key, double def, const FileSpec* file) {
  char buf[CFG_VALUE_SIZE];
  if (readValue(section, key, buf, file) <= 0) return def;
  return QEL_OS_atof(buf, nullptr);
}

TARVEX_API int32_t CFG_GetIniString(uint32_t section, uint32_t key, const char* def, char* dest,
                                    int32_t destSize, const FileSpec* file) {
  if (dest == nullptr || destSize <= 0) return -1;
  // dest takes the default first, so it holds usable text even when a name is missing and -1 is
  // answered.
  copyCut(dest, static_cast<size_t>(destSize), def != nullptr ? def : "");
  char sec[CFG_TEXT_SIZE];
  char k[CFG_TEXT_SIZE];
  if (!sectionText(section, sec, kGetSource) || !keyText(key, k, kGetSource)) return -1;
  char buf[CFG_VALUE_SIZE];
  // dest serves as the default for this read, already cut to its size, so the result needs a
  // buffer of its own.
  CFG_RawGetString(sec, k, dest, buf, CFG_VALUE_SIZE, file);
  copyCut(dest, static_cast<size_t>(destSize), buf);
  // -1 means that dest ended up empty; a non-empty default answers 0 just as a value found in the
  // file does.
  return dest[0] != '\0' ? 0 : -1;
}

TARVEX_API int32_t CFG_GetIniStringByKey(uint32_t section, const char* key, const char* def,
                                         char* dest, int32_t destSize, const FileSpec* file) {
  if (dest == nullptr || destSize <= 0) return -1;
  copyCut(dest, static_cast<size_t>(destSize), def != nullptr ? def : "");
  char sec[CFG_TEXT_SIZE];
  if (key == nullptr || !sectionText(section, sec, kGetSource)) return -1;
  char buf[CFG_VALUE_SIZE];
  CFG_RawGetString(sec, key, dest, buf, CFG_VALUE_SIZE, file);
  copyCut(dest, static_cast<size_t>(destSize), buf);
  return dest[0] != '\0' ? 0 : -1;
}

TARVEX_API uint32_t CFG_GetIniColour(uint32_t section, uint32_t key, uint32_t def,
                                     const FileSpec* file) {
  ValueTokens v;
  if (!v.read(section, key, file, 1)) return def;
  const auto& t = v.t;
  // Three numbers are the components: "255,128,0" gives 0xFF8000. With one or two, the first alone
  // is translated as a 16-colour number.
  if (t.size() >= 3) return packColour(toInt(t[0]), toInt(t[1]), toInt(t[2]));
  return EGF_XlatCOLOUR16toRGBCOLOUR(toInt(t[0]));
}

TARVEX_API int32_t CFG_GetIniFileSpec(uint32_t section, const char* key, const FileSpec* def,
                                      FileSpec* dest, const FileSpec* file) {
  if (!takeDefault(dest, def)) return -1;
  // A file value holds a whole directory and file name: it is read with room
  // for both fields, more than the common value buffer holds, so that a
  // long path written here reads back whole.
  char sec[CFG_TEXT_SIZE];
  if (key == nullptr || !sectionText(section, sec, kGetSource)) return -1;
  char text[sizeof dest->directory + sizeof dest->name + 2];
  if (CFG_RawGetString(sec, key, "", text, sizeof text, file) <= 0) return -1;
  // Split at commas only, so blanks inside a directory survive: "/my plans,a.prf" gives "/my
  // plans" and "a.prf".
  auto t = tokens(text, ",");
  // Nothing has been stored yet, so dest keeps the default when a part is missing.
  if (t.size() < 2) return -1;
  copyCut(dest->directory, sizeof dest->directory, t[0]);
  copyCut(dest->name, sizeof dest->name, t[1]);
  // The value carries no volume, so the one taken over from the default is reset.
  dest->volume = 0;
  return 0;
}

TARVEX_API int32_t CFG_GetIniRect(uint32_t section, uint32_t key, const MplRect* def, MplRect* dest,
                                  const FileSpec* file) {
  if (!takeDefault(dest, def)) return -1;
  ValueTokens v;
  // Tokens are counted before the first store: dest is either wholly the default or wholly the
  // file's rectangle, never a mixture.
  if (!v.read(section, key, file, 4)) return -1;
  const auto& t = v.t;
  // The file holds left, top, right, bottom.
  dest->x0 = toLong(t[0]);
  dest->y0 = toLong(t[1]);
  dest->x1 = toLong(t[2]);
  dest->y1 = toLong(t[3]);
  return 0;
}

TARVEX_API int32_t CFG_GetIniPoint(uint32_t section, uint32_t key, const MplPoint* def,
                                   MplPoint* dest, const FileSpec* file) {
  if (!takeDefault(dest, def)) return -1;
  ValueTokens v;
  if (!v.read(section, key, file, 2)) return -1;
  const auto& t = v.t;
  dest->x = toLong(t[0]);
  dest->y = toLong(t[1]);
  return 0;
}

TARVEX_API int32_t CFG_GetIniGenericG4(uint32_t section, int32_t index, const GenericG4Entry* def,
                                       GenericG4Entry* dest, const FileSpec* file) {
  if (!takeDefault(dest, def)) return -1;
  char name[CFG_TEXT_SIZE];
  // This text is only the first half of the key; the index follows after a blank, so index 3 reads
  // the key made of the name and " 3".
  if (cfg_LoadText(keys::kGenericG4, name, sizeof name) == nullptr || name[0] == '\0') return -1;
  char key[CFG_TEXT_SIZE + 16];
  std::snprintf(key, sizeof key, "%s %d", name, index);
  ValueTokens v;
  if (!v.readByKey(section, key, file, 4)) return -1;
  const auto& t = v.t;
  // The file holds the first two numbers in the opposite order to the record: "1,2,3,4" is stored
  // as 2, 1, 3, 4, and 0 for the missing fifth.
  dest->values[0] = toInt(t[1]);
  dest->values[1] = toInt(t[0]);
  dest->values[2] = toInt(t[2]);
  dest->values[3] = toInt(t[3]);
  dest->values[4] = t.size() >= 5 ? toInt(t[4]) : 0;
  return 0;
}

TARVEX_API int32_t CFG_GetWinIniString(uint32_t section, uint32_t key, const char* def, char* dest,
                                       int32_t destSize) {
  if (dest == nullptr || destSize <= 0) return -1;
  copyCut(dest, static_cast<size_t>(destSize), def != nullptr ? def : "");
  char sec[CFG_TEXT_SIZE];
  char k[CFG_TEXT_SIZE];
  if (!sectionText(section, sec, kGetSource) || !keyText(key, k, kGetSource)) return -1;
  char buf[CFG_SHORT_VALUE_SIZE];
  // Reads the system-wide profile, so no file is given. n counts the default too: a missing key
  // with a non-empty default answers 0.
  DWORD n = GetProfileString(sec, k, dest, buf, sizeof buf);
  copyCut(dest, static_cast<size_t>(destSize), buf);
  return n > 0 ? 0 : -1;
}

TARVEX_API int32_t CFG_GetSectionInt(const char* section, uint32_t key, int32_t def,
                                     const FileSpec* file) {
  char k[CFG_TEXT_SIZE];
  if (section == nullptr || !keyText(key, k, kGetSource)) return def;
  return CFG_RawGetInt(section, k, def, file);
}

TARVEX_API int32_t CFG_GetSectionLong(const char* section, uint32_t key, int32_t def,
                                      const FileSpec* file) {
  char k[CFG_TEXT_SIZE];
  if (section == nullptr || !keyText(key, k, kGetSource)) return def;
  char buf[CFG_SHORT_VALUE_SIZE];
  if (CFG_RawGetString(section, k, "", buf, sizeof buf, file) <= 0) return def;
  return QEL_OS_atol(buf);
}

TARVEX_API int32_t CFG_GetSectionString(const char* section, uint32_t key, const char* def,
                                        char* dest, int32_t destSize, const FileSpec* file) {
  if (dest == nullptr || destSize <= 0) return -1;
  copyCut(dest, static_cast<size_t>(destSize), def != nullptr ? def : "");
  char k[CFG_TEXT_SIZE];
  if (section == nullptr || !keyText(key, k, kGetSource)) return -1;
  char buf[CFG_SHORT_VALUE_SIZE];
  // At most CFG_SHORT_VALUE_SIZE - 1 bytes reach dest, however large destSize is.
  CFG_RawGetString(section, k, dest, buf, sizeof buf, file);
  copyCut(dest, static_cast<size_t>(destSize), buf);
  return dest[0] != '\0' ? 0 : -1;
}

TARVEX_API uint32_t CFG_GetSectionColour(const char* section, uint32_t key, uint32_t def,
                                         const FileSpec* file) {
  char k[CFG_TEXT_SIZE];
  if (section == nullptr || !keyText(key, k, kGetSource)) return def;
  char buf[CFG_VALUE_SIZE];
  if (CFG_RawGetString(section, k, "", buf, sizeof buf, file) <= 0) return def;
  auto t = tokens(buf, " ,\t");
  if (t.size() >= 3) return packColour(toInt(t[0]), toInt(t[1]), toInt(t[2]));
  if (!t.empty()) return EGF_XlatCOLOUR16toRGBCOLOUR(toInt(t[0]));
  // Reached when the value consists of separators alone and so has no token.
  return def;
}

// Fills buffer with key, value, key, value, each ended by a zero byte, and an empty name after the
// last pair. "A" with value "1" becomes A, 0, 1, 0, 0. This is the layout CFG_PutIniSection takes.
TARVEX_API int32_t CFG_GetIniSection(const char* section, char* buffer, int32_t size,
                                     const FileSpec* file) {
  if (buffer == nullptr || size <= 0) return 0;
  constexpr int32_t kWork = 2048;
  std::vector<char> keysList(kWork, '\0');
  // The null key asks for the names of the section's keys. They are read with a limit of 2048
  // bytes, whatever the size of buffer.
  CFG_RawGetString(section, nullptr, "", keysList.data(), kWork, file);
  int32_t left = size;
  char* out = buffer;
  const char* k = keysList.data();
  const char* end = keysList.data() + kWork;
  // An empty name ends the list. Below two bytes there is no room for even an empty key and an
  // empty value.
  while (left >= 2 && k < end && *k != '\0') {
    size_t klen = strnlen(k, static_cast<size_t>(end - k));
    // The key, cut to the space left minus 3, and its terminator.
    size_t room = left > 3 ? static_cast<size_t>(left - 3) : 0;
    size_t n = klen < room ? klen : room;
    std::memcpy(out, k, n);
    out[n] = '\0';
    // The value is looked up under the full name, even where the copy in buffer was cut.
    std::string keyName(k, klen);
    out += n + 1;
    left -= static_cast<int32_t>(n + 1);
    // The value into the rest with a limit of the space left minus 1.
    int32_t limit = left - 1;
    // The byte held back from the value is the one that ends the whole list after the loop.
    if (limit >= 1) {
      CFG_RawGetString(section, keyName.c_str(), "", out, limit, file);
      size_t vlen = std::strlen(out);
      out += vlen + 1;
      left -= static_cast<int32_t>(vlen + 1);
    } else if (left >= 1) {
      *out++ = '\0';
      --left;
    }
    k += klen + 1;
  }
  // Marks the end of the list. When the space is used up exactly, the last byte is set to zero
  // instead, so buffer is terminated in either case.
  if (left >= 1) *out = '\0';
  else buffer[size - 1] = '\0';
  // 1 is answered for an empty section too, with an empty list; 0 means only that there was no
  // buffer.
  return 1;
}

/* ---- writers ---- */

TARVEX_API int32_t CFG_PutIniInt(uint32_t section, uint32_t key, int32_t value, const FileSpec* file) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d", value);
  return writeValue(section, key, buf, file);
}

TARVEX_API int32_t CFG_PutIniLong(uint32_t section, uint32_t key, int32_t value, const FileSpec* file) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(value));
  return writeValue(section, key, buf, file);
}

TARVEX_API int32_t cfg_PutIniFloatPrecision(uint32_t section, uint32_t key, double value,
                                            int32_t precision, const FileSpec* file) {
  return writeValue(section, key, formatFloat(value, precision).c_str(), file);
}

TARVEX_API int32_t CFG_PutIniFloat(uint32_t section, uint32_t key, double value, const FileSpec* file) {
  // Two is the precision handed to the formatting; callers needing another one use
  // cfg_PutIniFloatPrecision.
  return cfg_PutIniFloatPrecision(section, key, value, 2, file);
}

TARVEX_API int32_t CFG_PutIniString(uint32_t section, uint32_t key, const char* text,
                                    const FileSpec* file) {
  // A null text is stored as an empty value, because passing null on would remove the key.
  return writeValue(section, key, text != nullptr ? text : "", file);
}

TARVEX_API int32_t CFG_PutIniStringByKey(uint32_t section, const char* key, const char* text,
                                         const FileSpec* file) {
  return writeValueByKey(section, key, text != nullptr ? text : "", file);
}

TARVEX_API int32_t CFG_PutSectionString(const char* section, uint32_t key, const char* text,
                                        const FileSpec* file) {
  char k[CFG_TEXT_SIZE];
  if (section == nullptr || !keyText(key, k, kPutSource)) return -1;
  return CFG_RawPutString(section, k, text != nullptr ? text : "", file);
}

TARVEX_API int32_t CFG_PutIniColour(uint32_t section, uint32_t key, uint32_t colour,
                                    const FileSpec* file) {
  char buf[48];
  // The same order as packColour takes: 0xFF8000 is written as "255,128,0" and reads back
  // unchanged. Bits above 23 are not stored.
  std::snprintf(buf, sizeof buf, "%d,%d,%d", static_cast<int>((colour >> 16) & 0xFF),
                static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF));
  return writeValue(section, key, buf, file);
}

TARVEX_API int32_t CFG_PutIniRect(uint32_t section, uint32_t key, const MplRect* rect,
                                  const FileSpec* file) {
  if (rect == nullptr) return -1;
  char buf[64];
  // The order must stay that of CFG_GetIniRect. Four 32-bit numbers of up to 11 characters with
  // three commas and the terminator need 48 bytes of the 64.
  std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", static_cast<long>(rect->x0),
                static_cast<long>(rect->y0), static_cast<long>(rect->x1), static_cast<long>(rect->y1));
  return writeValue(section, key, buf, file);
}

TARVEX_API int32_t CFG_PutIniPoint(uint32_t section, uint32_t key, const MplPoint* point,
                                   const FileSpec* file) {
  if (point == nullptr) return -1;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%ld,%ld", static_cast<long>(point->x), static_cast<long>(point->y));
  return writeValue(section, key, buf, file);
}

TARVEX_API int32_t CFG_PutIniFileSpec(uint32_t section, const char* key, const FileSpec* value,
                                      const FileSpec* file) {
  if (value == nullptr) return -1;
  std::string text = std::string(value->directory) + "," + value->name;
  return writeValueByKey(section, key, text.c_str(), file);
}

TARVEX_API int32_t CFG_PutIniSection(const char* section, const char* list, const FileSpec* file) {
  // Without a section, having nothing to write counts as success.
  if (section == nullptr) return list == nullptr ? 0 : -1;
  // The section is removed as a whole first, so keys that are not in the list disappear from the
  // file.
  int32_t removed = CFG_RawPutString(section, nullptr, nullptr, file);
  // For a pure removal the answer differs from the other writers: 1 when the section was removed,
  // 0 when that failed.
  if (list == nullptr) return removed == 0 ? 1 : 0;
  int32_t status = 0;
  const char* p = list;
  // Only an empty key ends the list; an empty value does not. A, 0, 1, 0, B, 0, 0, 0 writes A with
  // "1" and B with an empty value.
  while (*p != '\0') {
    const char* key = p;
    const char* value = key + std::strlen(key) + 1;
    // A failed pair is remembered in status, and the remaining pairs are still written.
    if (CFG_RawPutString(section, key, value, file) != 0) status = -1;
    p = value + std::strlen(value) + 1;
  }
  return status;
}

}  // extern "C"
