// Fields and dates. A field whose instruction names a date or time picture,
// a WordPerfect date code, the page number or a symbol character is shown by
// the engine itself; any other shows its stored result. A date shows a point
// in time (64-bit seconds, broken down in local time) in one of three
// format kinds, each piece a text run.
#include <algorithm>
#include <cctype>
#include <ctime>

#include "etx.h"
#include "slots.h"

namespace tarvex::etx {

// ---- names ----

namespace {
const char* const kMonths[12] = {"Januar", "Februar", "März", "April", "Mai", "Juni",
                                 "Juli", "August", "September", "Oktober", "November", "Dezember"};
const char* const kMonthsShort[12] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                      "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
// Sunday comes first to match tm_wday, as January at index 0 matches tm_mon.
const char* const kDays[7] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
const char* const kDaysShort[7] = {"Son", "Mon", "Die", "Mit", "Don", "Fre", "Sam"};

// A name from the message table, its built-in text when the table has none.
std::string name(uint32_t id, const char* builtIn) {
  char buf[17] = {};
  // An empty entry counts as missing, so a date never loses its name to a blank message.
  if (MSG_LoadString(id, buf, sizeof buf) != nullptr && buf[0] != '\0') return buf;
  return builtIn;
}
std::string monthName(int m, bool full) {
  // The clamp keeps the index inside the tables. Message ids follow the month number: March is 2,
  // so its full name is 1543 and its short one 1531.
  m = std::clamp(m, 0, 11);
  return full ? name(1541 + static_cast<uint32_t>(m), kMonths[m]) : name(1529 + static_cast<uint32_t>(m), kMonthsShort[m]);
}
std::string dayName(int d, bool full) {
  d = std::clamp(d, 0, 6);
  // Short day names take ids 1553 to 1559 and full ones 1560 to 1566, directly before the two ids
  // for the halves of the day.
  return full ? name(1560 + static_cast<uint32_t>(d), kDays[d]) : name(1553 + static_cast<uint32_t>(d), kDaysShort[d]);
}
// Expects the 24-hour value: 0 counts as morning and 12 as afternoon. The 12-hour value would give
// wrong answers here.
std::string meridiem(int hour) { return hour >= 12 ? name(1568, "nachmittags") : name(1567, "Vormittag"); }

std::string number(int64_t v, int width, char pad) {
  std::string s = std::to_string(v);
  // Pads on the left and never shortens: 5 with width 2 and pad '0' gives 05, while 2024 with
  // width 2 stays 2024.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), pad);
  return s;
}

std::tm breakDown(int64_t t) {
  std::tm out{};
  const auto tt = static_cast<time_t>(t);
  // If the time can't be broken down, all fields are reset to zero, so the formatting below works
  // on defined values.
  if (localtime_r(&tt, &out) == nullptr) out = std::tm{};
  return out;
}
}  // namespace

// Returns the pieces in display order, with literal text gathered between the values. Kind 0 reads
// digit codes, kind 1 letter pictures, and any other kind byte pairs.
std::vector<std::string> formatDate(int64_t time, int16_t kind, const std::string& f) {
  std::vector<std::string> out;
  const std::tm t = breakDown(time);
  // Hours 0 and 12 both become 12, and 13 becomes 1.
  const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  const int64_t year = static_cast<int64_t>(t.tm_year) + 1900;
  std::string literal;
  auto piece = [&](std::string s) {
    // Pending literal text has to go out before the value, or the order would be lost. An empty
    // string adds no piece and merely flushes the literal.
    if (!literal.empty()) {
      out.push_back(literal);
      literal.clear();
    }
    if (!s.empty()) out.push_back(std::move(s));
  };
  if (kind == 0) {
    for (size_t i = 0; i < f.size(); ++i) {
      char mark = 0;
      // A mark counts only if a character follows it; a trailing one stays literal. The increment
      // moves on to the code, so both characters are consumed in one pass.
      if ((f[i] == '$' || f[i] == '%') && i + 1 < f.size()) mark = f[i++];
      const char c = f[i];
      // For day 5, a bare 1 gives 5, %1 gives 05 and $1 gives a space and 5. For month and day
      // names, $ selects the short form instead.
      const int width = mark == 0 ? 0 : 2;
      const char pad = mark == '%' ? '0' : ' ';
      switch (c) {
        case '0': piece(meridiem(t.tm_hour)); break;
        case '1': piece(number(t.tm_mday, width, pad)); break;
        case '2': piece(number(t.tm_mon + 1, width, pad)); break;
        case '3': piece(monthName(t.tm_mon, mark != '$')); break;
        case '4': piece(number(year, mark == 0 ? 0 : 4, pad)); break;
        case '5': piece(number(t.tm_year, width, pad)); break;
        case '6': piece(dayName(t.tm_wday, mark != '$')); break;
        case '7': piece(number(t.tm_hour, width, pad)); break;
        case '8': piece(number(hour12, width, pad)); break;
        case '9': piece(number(t.tm_min, width, pad)); break;
        default:
          // An unknown code keeps its mark, so %x appears as it was written.
          if (mark != 0) literal += mark;
          literal += c;
          break;
      }
    }
  } else if (kind == 1) {
    // The loop header doesn't advance, so every branch must move i by at least one character or
    // the loop would not end.
    for (size_t i = 0; i < f.size();) {
      auto run = [&](char c) {
        size_t n = 0;
        while (i + n < f.size() && f[i + n] == c) ++n;
        return n;
      };
      const char c = f[i];
      // The comparison stops at the end of the string, so a cut-off AM/P is unequal and falls
      // through to literal text.
      if (c == 'A' && f.compare(i, 5, "AM/PM") == 0) {
        piece(meridiem(t.tm_hour));
        i += 5;
      } else if (c == 'H') {
        piece(number(hour12, 0, '0'));
        i += run('H');
      } else if (c == 'h') {
        piece(number(t.tm_hour, 0, '0'));
        i += run('h');
      } else if (c == 'M') {
        // For March, M gives 3, MM gives 03, MMM the short name, and four or more the full name.
        const size_t n = run('M');
        if (n == 1) piece(number(t.tm_mon + 1, 0, '0'));
        else if (n == 2) piece(number(t.tm_mon + 1, 2, '0'));
        else piece(monthName(t.tm_mon, n >= 4));
        i += n;
      } else if (c == 'd') {
        const size_t n = run('d');
        if (n == 1) piece(number(t.tm_mday, 0, '0'));
        else if (n == 2) piece(number(t.tm_mday, 2, '0'));
        else piece(dayName(t.tm_wday, true));
        i += n;
      } else if (c == 'm' && run('m') >= 2) {
        piece(number(t.tm_min, 0, '0'));
        i += run('m');
      } else if (c == 's' && run('s') >= 2) {
        piece(number(t.tm_sec, 2, '0'));
        i += run('s');
      } else if (c == 'y' && run('y') >= 4) {
        // The branch for four letters has to stand before the one for two, since a longer run
        // satisfies both tests.
        piece(number(year, 0, '0'));
        i += run('y');
      } else if (c == 'y' && run('y') >= 2) {
        piece(number(t.tm_year, 0, '0'));
        i += run('y');
      } else {
        // Besides punctuation, a single m, s or y ends up here and is shown as typed.
        literal += c;
        ++i;
      }
    }
  } else {
    // Each pair is a value byte followed by a marker byte: marker 0 makes the value a literal
    // character, 250 makes it a code, and a pair with another marker is dropped. An odd byte at
    // the end is ignored.
    for (size_t i = 0; i + 1 < f.size(); i += 2) {
      // Unsigned is needed for the comparison with 250, which a signed char would hold as -6.
      const auto a = static_cast<unsigned char>(f[i]);
      const auto b = static_cast<unsigned char>(f[i + 1]);
      if (b == 0) {
        literal += static_cast<char>(a);
      } else if (b == 250) {
        switch (a) {
          case 4: piece(number(t.tm_mday, 0, '0')); break;
          case 5: piece(number(t.tm_mday, 2, '0')); break;
          case 9: piece(monthName(t.tm_mon, false)); break;
          case 12: piece(number(t.tm_mon + 1, 0, '0')); break;
          case 18: piece(number(t.tm_year, 0, '0')); break;
          case 19: piece(number(t.tm_year % 100, 2, '0')); break;
          case 23: piece(number(hour12, 0, '0')); break;
          case 27: piece(number(t.tm_hour, 0, '0')); break;
          case 33: piece(number(t.tm_min, 0, '0')); break;
          case 36: piece(number(t.tm_sec, 0, '0')); break;
          case 38: piece(meridiem(t.tm_hour)); break;
          default: break;
        }
      }
    }
  }
  // Flushes literal text that follows the last value.
  piece({});
  return out;
}

// ---- dates ----

Date::~Date() {
  if (display != nullptr) {
    // The container's link points back to this date. It is cleared first because the container may
    // outlive the date through another reference and would then point at freed memory.
    display->link = nullptr;
    release(display);
  }
  release(charFormat);
}

Date* makeDate(const int64_t* time, int16_t kind, const char* format, int32_t length, CharFormat* cf) {
  auto* d = new (std::nothrow) Date();
  if (d == nullptr) return nullptr;
  // Without a given time the date takes the current one from stateNow once and keeps it, so later
  // formatting does not move with the clock.
  d->time = time != nullptr ? *time : stateNow();
  d->formatKind = kind;
  if (format != nullptr) {
    // A length of zero or less means a terminated string. Byte-pair formats contain zero bytes and
    // must come with their length, as strlen would stop at the first.
    if (length <= 0) length = static_cast<int32_t>(std::strlen(format));
    d->format.assign(format, static_cast<size_t>(length));
  }
  // The date takes its own reference, which the destructor gives back; the caller keeps its own.
  d->charFormat = addRefT(cf);
  return d;
}

namespace {
Object* dateChild(Object* o) {
  auto* d = static_cast<Date*>(o);
  // The runs are built on the first request and kept. Both the first and the last child lead here,
  // as the container is the date's single child.
  if (d->display == nullptr) {
    Container* c = makeContainer();
    if (c == nullptr) return nullptr;
    for (const std::string& p : formatDate(d->time, d->formatKind, d->format)) {
      if (TextRun* r = makeRun(p.data(), static_cast<int32_t>(p.size()), d->charFormat)) appendChild(c, r);
    }
    d->display = c;
    // Where a sibling would have its successor, the single child links back to its owner, so a
    // walk can climb out again.
    c->link = d;
  }
  return d->display;
}
// The container is told but not dropped, so the text stays as it was first formatted.
void dateInvalidate(Object* o) { invalidate(static_cast<Date*>(o)->display); }
Object* dateCopy(Object* o) {
  auto* d = static_cast<Date*>(o);
  // The size is passed along so that zero bytes in the format survive. The copy starts without a
  // container and builds its own when asked.
  return makeDate(&d->time, d->formatKind, d->format.data(), static_cast<int32_t>(d->format.size()), d->charFormat);
}
}  // namespace
const Ops kDateOps{.firstChild = dateChild, .lastChild = dateChild, .copy = dateCopy, .invalidate = dateInvalidate};

// ---- fields ----

Field::~Field() {
  if (display != nullptr) {
    // As with dates, the back link must go before the reference does.
    display->link = nullptr;
    release(display);
  }
}

// Returns what follows the recognised keyword, less leading spaces, and sets the kind. With no
// match the kind is 0 and the string empty.
std::string fieldArgument(const std::string& text, int32_t* kind) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  struct Keyword {
    const char* word;
    int32_t kind;
  };
  // The words must be in capitals, since just the text is converted before comparing. The first
  // two include the opening quote, so their argument begins inside the picture.
  static constexpr Keyword kKeywords[] = {{"TIME \\@ \"", 1}, {"DATE \\@ \"", 1}, {"TARVEXWPFTIME", 2},
                                          {"TARVEXWPF6TIME", 3}, {"PAGE", 4},       {"SYMBOL", 5}};
  *kind = 0;
  for (const Keyword& k : kKeywords) {
    const size_t n = std::strlen(k.word);
    if (text.size() - i < n) continue;
    bool same = true;
    for (size_t j = 0; j < n && same; ++j)
      same = std::toupper(static_cast<unsigned char>(text[i + j])) == static_cast<unsigned char>(k.word[j]);
    if (!same) continue;
    // A keyword ending in a letter must also end as a word there: PAGEREF is not taken for PAGE,
    // because an R follows.
    if (std::isalpha(static_cast<unsigned char>(k.word[n - 1]))) {
      const char next = i + n < text.size() ? text[i + n] : '\0';
      if (!(next == '\0' || next == ' ' || next == '\\' || next == '{' || next == '}')) continue;
    }
    *kind = k.kind;
    size_t a = i + n;
    while (a < text.size() && text[a] == ' ') ++a;
    return text.substr(a);
  }
  return {};
}

namespace {
// A copy of a container, its children copied.
Container* copyContainer(Container* from) {
  Container* c = makeContainer();
  if (c == nullptr || from == nullptr) return c;
  // The walk must stop at the last child, whose link does not lead to a further sibling. A null
  // source has already returned an empty container.
  for (Object* x = from->first; x != nullptr; x = x == from->last ? nullptr : x->link) {
    Object* k = copy(x);
    if (k != nullptr) appendChild(c, k);
  }
  return c;
}

Object* symbolDisplay(const std::string& arg, ReaderState* s) {
  // Reads the leading decimal number; parsing stops at the first other character, so the switches
  // after it do no harm.
  const long code = std::strtol(arg.c_str(), nullptr, 10);
  CharFormat* cf = currentFormat(s);
  if (cf == nullptr) return nullptr;
  // The record is a copy, chosen by the run direction in force, so the changes below do not touch
  // the reader's state.
  CharRecord r = s->frame->slots[static_cast<size_t>(P(CW_ltrch))] == CW_rtlch ? s->frame->recB : s->frame->recA;
  bool changed = false;
  if (size_t f = arg.find("\\f"); f != std::string::npos) {
    const size_t q1 = arg.find('"', f);
    const size_t q2 = q1 == std::string::npos ? q1 : arg.find('"', q1 + 1);
    // The font is changed only if both quotes are found; otherwise the current one stays.
    if (q2 != std::string::npos) {
      // The name is cut to 31 characters before the lookup, so the search and a newly added entry
      // use the same spelling.
      const std::string face = arg.substr(q1 + 1, std::min<size_t>(q2 - q1 - 1, 31));
      FontTableObject* fonts = fontTable(s);
      int16_t n = fonts->findByFace(face.c_str());
      if (n < 0) {
        CharRecord fr;
        std::snprintf(fr.face, sizeof fr.face, "%s", face.c_str());
        fr.font = kUnset;
        fr.charSet = 2;
        n = fonts->addFont(fr);
      }
      r.font = n;
      changed = true;
    }
  }
  if (size_t z = arg.find("\\s"); z != std::string::npos) {
    const long size = std::strtol(arg.c_str() + z + 2, nullptr, 10);
    // Multiplied by 20, size 12 becomes 240. The clamp keeps the product between 0 and 32760.
    r.size = static_cast<int32_t>(std::clamp<long>(size, 0, 1638) * 20);
    changed = true;
  }
  // Both branches leave a reference to be given back below; the current format is borrowed and so
  // gets an extra one. The release must wait until the run has been made.
  CharFormat* use = changed ? findOrMakeFormat(r, fontTable(s), colourTable(s)) : addRefT(cf);
  if (use == nullptr) return nullptr;
  const char b = static_cast<char>(code & 0xFF);
  const std::string text = toUtf8(&b, 1, use->record.charSet == 2 ? 2 : use->record.charSet);
  TextRun* run = makeRun(text.data(), static_cast<int32_t>(text.size()), use);
  release(use);
  return run;
}

Object* fieldDisplay(Field* f, ReaderState* s) {
  const std::string instruction = gatherText(f->instruction.get());
  int32_t kind = 0;
  const std::string arg = fieldArgument(instruction, &kind);
  f->kind = kind;
  // Dates in fields use the reader's stored creation time, so all fields read with one state show
  // the same moment.
  const int64_t* now = &s->created;
  switch (kind) {
    case 1: {
      // For DATE \@ "dd.MM.yyyy" the argument is dd.MM.yyyy with the closing quote, which is cut
      // here. Without a closing quote, q is npos and the whole rest is taken.
      const size_t q = arg.find('"');
      const std::string picture = arg.substr(0, q);
      return makeDate(now, 1, picture.data(), static_cast<int32_t>(picture.size()), currentFormat(s));
    }
    case 2:
      return makeDate(now, 0, arg.data(), static_cast<int32_t>(arg.size()), currentFormat(s));
    case 3: {
      // The code pairs are bytes: back from the runs' UTF-8.
      const std::string pairs = toCodePage(arg, 0);
      return makeDate(now, 2, pairs.data(), static_cast<int32_t>(pairs.size()), currentFormat(s));
    }
    case 4:
      return makeSpecialChar(CW_chpgn, s, kUnset);
    case 5:
      return symbolDisplay(arg, s);
    default:
      break;
  }
  // The test follows the switch, so a private field of a kind handled above is still shown, while
  // others get no display.
  if (f->flags & 1u) return nullptr;
  // For dirty or locked fields, the first field nested directly in the instruction that has a
  // display supplies a copy of it. If there is none, the stored result is used.
  if ((f->flags & 6u) && f->instruction) {
    Container* in = f->instruction.get();
    for (Object* x = in->first; x != nullptr; x = x == in->last ? nullptr : x->link) {
      if (x->type == kField && static_cast<Field*>(x)->display != nullptr) return copy(static_cast<Field*>(x)->display);
    }
  }
  return copyContainer(f->result.get());
}
}  // namespace

Field* makeField(Container* instruction, Container* result, ReaderState* s) {
  auto* f = new (std::nothrow) Field();
  if (f == nullptr) {
    // Ownership of both containers passes to this function even when it fails, so the caller must
    // not release them afterwards.
    release(instruction);
    release(result);
    return nullptr;
  }
  f->instruction.reset(instruction);
  f->result.reset(result);
  // A slot with any value other than kUnset sets the flag, zero included.
  if (getSlot(s, P(CW_fldpriv)) != kUnset) f->flags |= 1u;
  if (getSlot(s, P(CW_flddirty)) != kUnset) f->flags |= 2u;
  if (getSlot(s, P(CW_fldlock)) != kUnset) f->flags |= 4u;
  if (getSlot(s, P(CW_fldedit)) != kUnset) f->flags |= 8u;
  // Instruction, result and flags must be in place by now, because the display is derived from
  // them. It can be null, for instance for a private field.
  f->display = fieldDisplay(f, s);
  if (f->display != nullptr) f->display->link = f;
  return f;
}

namespace {
Object* fieldChild(Object* o) { return static_cast<Field*>(o)->display; }
void fieldInvalidate(Object* o) { invalidate(static_cast<Field*>(o)->display); }
Object* fieldCopy(Object* o) {
  auto* f = static_cast<Field*>(o);
  auto* c = new (std::nothrow) Field();
  if (c == nullptr) return nullptr;
  c->flags = f->flags;
  // The copy shares instruction and result but gets its own display, as a container's link can
  // name just one owner. The kind is carried over, since working it out again would need the
  // reader state.
  c->instruction = f->instruction;
  c->result = f->result;
  c->kind = f->kind;
  c->display = copy(f->display);
  if (c->display != nullptr) c->display->link = c;
  return c;
}
}  // namespace
const Ops kFieldOps{.firstChild = fieldChild, .lastChild = fieldChild, .copy = fieldCopy, .invalidate = fieldInvalidate};

}  // namespace tarvex::etx
