// Excel number formats: the workbook's format strings, compiled on first use
// into sections of output items, the section chosen by its condition, and a
// cell's number or label turned into text tokens (digits on the digit
// placeholders, literals, colours, dates and times in the 1900 date system).
// Scientific and fraction formats and values without a section show in a
// general form with five decimals, cut to the column width; Excel's General
// format shows a value as Excel does, with as many decimals (up to five) as
// the column holds.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "excel.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_messages.h"

namespace tarvex::efl::excel {
namespace {

// The compiled items of a section stop at this many.
constexpr size_t kMaxItems = 256;
// Decimals a digit text carries at most.
constexpr int kMaxDecimals = 30;

// Used for indexes without a stored FORMAT string. A null result leaves the entry without
// sections, so its numbers go through generalForm.
const char* builtinFormat(uint16_t index) {
  switch (index) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5:
    case 37: return "#,##0_);(#,##0)";
    case 6:
    case 38: return "#,##0_);[Red](#,##0)";
    case 7:
    case 39: return "#,##0.00_);(#,##0.00)";
    case 8:
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "m/d/yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    default: return nullptr;
  }
}

bool isPlaceholder(uint8_t k) { return k == '#' || k == '0' || k == '?'; }

// Makes one pass from left to right. Each case moves i forward by at least one character and
// continues the loop, so the pass ends on malformed strings too. What can't be read as a code
// becomes a literal instead of an error.
class Compiler {
 public:
  explicit Compiler(std::string_view s) : s_(s) {}

  std::vector<Section> run() {
    std::vector<Section> out;
    // There is at least one section, even for an empty string. That section has no condition, so
    // it takes any number and puts out nothing.
    out.emplace_back();
    Section* sec = &out.back();
    bool afterPoint = false;
    bool hourSeen = false;
    size_t i = 0;
    while (i < s_.size()) {
      const char ch = s_[i];
      switch (ch) {
        case '"': {
          const size_t end = s_.find('"', i + 1);
          // A quote without its partner takes the rest of the string as literal text.
          const size_t stop = end == std::string_view::npos ? s_.size() : end;
          literal(*sec, s_.substr(i + 1, stop - i - 1));
          i = stop == s_.size() ? stop : stop + 1;
          continue;
        }
        case '#':
        case '0':
        case '?':
          // A fraction shows itself at its first '?': in "# ?/?" the search from position 2 finds
          // the pattern. formatNumber then uses generalForm, so the places counted here don't
          // matter for such a section.
          if (ch == '?' && s_.find("?/?", i) != std::string_view::npos) sec->fraction = true;
          if (afterPoint)
            ++sec->fractionPlaces;
          else
            ++sec->integerPlaces;
          add(*sec, static_cast<uint8_t>(ch));
          ++i;
          continue;
        case ',': {
          // A comma has a numeric meaning just after a placeholder; elsewhere it is plain text. A
          // scaling comma adds no item, so in "0,," the second comma still finds the '0' as the
          // last item.
          const bool afterPlace = !sec->items.empty() && isPlaceholder(sec->items.back().kind);
          if (!afterPlace) {
            literal(*sec, ",");
            ++i;
            continue;
          }
          const char next = at(i + 1);
          if (next != '0' && next != '#' && sec->thousands == 0) {
            // The first comma of a scaling run counts the whole run, and the test for zero keeps
            // the later commas from counting again. "0,," gives 2, so sectionForm divides 1234567
            // by 1000 twice and shows "1".
            size_t run = 0;
            while (at(i + run) == ',') ++run;
            sec->thousands = static_cast<uint8_t>(std::min<size_t>(run, 255));
          }
          if (next == '0' || next == '?' || next == '#') {
            // A grouping comma follows a placeholder, so it starts a literal item of its own.
            // sectionForm relies on that: it looks for a literal that ends in a comma with a '#'
            // item after it.
            literal(*sec, ",");
          } else {
            sec->scale -= 3;
          }
          ++i;
          continue;
        }
        case '.':
          add(*sec, '.');
          afterPoint = true;
          ++i;
          continue;
        case '%':
          sec->percent = true;
          sec->scale += 2;
          literal(*sec, "%");
          ++i;
          continue;
        case 'E':
        case 'e':
          // The exponent code needs its plus sign. An 'E' followed by anything else stays a
          // letter.
          if (at(i + 1) == '+') {
            sec->scientific = true;
            add(*sec, 'e');
            i += 2;
          } else {
            literal(*sec, std::string_view(&s_[i], 1));
            ++i;
          }
          continue;
        case '\\':
          // With a backslash at the very end nothing is added, and i steps one past the end, which
          // the loop's "<" test allows for.
          if (i + 1 < s_.size()) literal(*sec, s_.substr(i + 1, 1));
          i += 2;
          continue;
        case '_':
        case '*':
          // Both codes take the next character as their argument, so the ")" of "_)" does not show
          // as text. The '_' later becomes a space control word with that character's code, while
          // '*' puts out nothing.
          if (i + 1 < s_.size()) {
            Item it;
            it.kind = static_cast<uint8_t>(ch);
            it.c = s_[i + 1];
            push(*sec, std::move(it));
            i += 2;
          } else {
            literal(*sec, std::string_view(&s_[i], 1));
            ++i;
          }
          continue;
        case '@':
          add(*sec, '@');
          // An '@' makes this the text section unless a bracket has already given it a condition.
          // compiledEntry looks for condition 1, and matches() refuses it for numbers.
          if (sec->condition == 0) sec->condition = 1;
          ++i;
          continue;
        case 'A':
        case 'P':
          sec->ampm = true;
          // "AM/PM" compiles to a marker, the literal "/" and a second marker, because "PM" also
          // ends in 'M'. dateItems stops at the first marker, so one of the two names shows.
          if (at(i + 1) == 'M') {
            add(*sec, 'A');
            i += 2;
          } else {
            add(*sec, 'P');
            ++i;
          }
          continue;
        case 'a':
        case 'p':
          sec->ampm = true;
          if (at(i + 1) == 'm') {
            add(*sec, 'a');
            i += 2;
          } else {
            add(*sec, 'p');
            ++i;
          }
          continue;
        // Date and time codes in either letter case, as Excel reads them.
        case 'd':
        case 'D': {
          // Takes at most four letters, so a fifth 'd' starts a new item. The kinds are not in
          // order of length: three letters give the short day name (8) and four the long one (7).
          const size_t n = runOf('d', i, 4);
          dateItem(*sec, n == 1 ? 5 : n == 2 ? 6 : n == 3 ? 8 : 7);
          i += n;
          continue;
        }
        case 'y':
        case 'Y': {
          // "y" and "yyyy" give the four-digit year, "yy" two digits.
          const size_t n = runOf('y', i, 4);
          dateItem(*sec, n == 2 ? 10 : 9);
          i += n;
          continue;
        }
        case 'h':
        case 'H': {
          const size_t n = runOf('h', i, 2);
          dateItem(*sec, n == 1 ? 13 : 14);
          hourSeen = true;
          i += n;
          continue;
        }
        case 's':
        case 'S': {
          const size_t n = runOf('s', i, 2);
          dateItem(*sec, n == 1 ? 21 : 22);
          i += n;
          continue;
        }
        case 'm':
        case 'M': {
          // An 'm' means minutes after an hour code in the same section or shortly before seconds.
          // In "m:s" the 's' is two characters on, in "mm:ss" three. Without these signs, as in
          // "m/d/yy", it is a month.
          const bool minutes = hourSeen || lowerAt(i + 2) == 's' || lowerAt(i + 3) == 's';
          const size_t n = runOf('m', i, minutes ? 2 : 4);
          if (minutes)
            dateItem(*sec, n == 1 ? 17 : 18);
          else
            dateItem(*sec, n == 1 ? 3 : n == 2 ? 4 : n == 3 ? 2 : 1);
          i += n;
          continue;
        }
        case '[': i = bracket(*sec, i, hourSeen); continue;
        case ';':
          // Must come before emplace_back, which may move the sections and leave sec pointing at
          // freed memory. For the same reason sec is set again right after it.
          finish(*sec);
          out.emplace_back();
          sec = &out.back();
          afterPoint = false;
          hourSeen = false;
          ++i;
          continue;
        default:
          literal(*sec, std::string_view(&s_[i], 1));
          ++i;
          continue;
      }
    }
    finish(*sec);
    return out;
  }

 private:
  // Reading past the end gives '\0', which matches no format code, so lookaheads such as i + 3
  // need no length check of their own.
  char at(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  char lowerAt(size_t i) const { return static_cast<char>(std::tolower(static_cast<unsigned char>(at(i)))); }
  // The run of a (lower-case) letter from i in either case, at most `most`.
  size_t runOf(char c, size_t i, size_t most) const {
    size_t n = 0;
    while (n < most && lowerAt(i + n) == c) ++n;
    return n;
  }
  static void push(Section& sec, Item it) {
    // Items beyond the limit are dropped without an error, while the section's flags and place
    // counts still grow.
    if (sec.items.size() < kMaxItems) sec.items.push_back(std::move(it));
  }
  static void add(Section& sec, uint8_t kind) {
    Item it;
    it.kind = kind;
    push(sec, std::move(it));
  }
  static void literal(Section& sec, std::string_view text) {
    if (text.empty()) return;
    // Neighbouring literal characters join into one item, which also saves room under the item
    // limit. Once an item holds 127 characters the next text starts a new one.
    if (!sec.items.empty() && sec.items.back().kind == kLiteral && sec.items.back().literal.size() < 127) {
      sec.items.back().literal.append(text);
      return;
    }
    Item it;
    it.kind = kLiteral;
    it.literal = std::string(text);
    push(sec, std::move(it));
  }
  static void dateItem(Section& sec, uint8_t kind) {
    sec.date = true;
    add(sec, kind);
  }
  // Runs when the section is complete, since the marker usually comes after the hours, as in "h:mm
  // AM/PM". The elapsed hours (15 and 16) keep their kinds, as they count past 12.
  static void finish(Section& sec) {
    if (!sec.ampm) return;
    for (Item& it : sec.items) {
      if (it.kind == 13)
        it.kind = 11;
      else if (it.kind == 14)
        it.kind = 12;
    }
  }

  // A "[" at i: elapsed times, colours, conditions, or a literal "[". The
  // position after what it took.
  size_t bracket(Section& sec, size_t i, bool& hourSeen) {
    // A locale and currency: "[$" the currency's text, then "-" and the
    // locale's number, "]": the text stands as a literal ("[$$-409]" a
    // dollar sign, "[$-407]" nothing).
    if (at(i + 1) == '$') {
      const size_t close = s_.find(']', i);
      if (close != std::string_view::npos) {
        const std::string_view inside = s_.substr(i + 2, close - i - 2);
        // Without a "-" find returns npos, and substr then takes the whole text. An empty result
        // adds no item.
        literal(sec, inside.substr(0, inside.find('-')));
        return close + 1;
      }
    }
    // Compares without regard to letter case, so "[red]" names the same colour as "[Red]". The
    // elapsed codes below are compared exactly.
    auto starts = [&](std::string_view w) {
      if (i + w.size() > s_.size()) return false;
      for (size_t k = 0; k < w.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s_[i + k])) != std::tolower(static_cast<unsigned char>(w[k])))
          return false;
      return true;
    };
    if (at(i + 2) == ']' || at(i + 3) == ']') {
      const size_t len = at(i + 2) == ']' ? 3 : 4;
      static const struct {
        const char* text;
        uint8_t kind;
      } kElapsed[] = {{"[h]", 15}, {"[m]", 19}, {"[s]", 23}, {"[hh]", 16}, {"[mm]", 20}, {"[ss]", 24}};
      for (const auto& e : kElapsed) {
        if (std::strlen(e.text) == len && s_.compare(i, len, e.text) == 0) {
          dateItem(sec, e.kind);
          // Makes the "mm" of "[h]:mm:ss" minutes, as a plain hour code would.
          if (e.kind == 15 || e.kind == 16) hourSeen = true;
          return i + len;
        }
      }
      literal(sec, "[");
      return i + 1;
    }
    static const char* const kColours[] = {"[Black]",   "[Blue]", "[Cyan]",  "[Green]",
                                           "[Magenta]", "[Red]",  "[White]", "[Yellow]"};
    for (size_t k = 0; k < 8; ++k) {
      if (starts(kColours[k])) {
        // The position in the list is the colour number that later goes out with the CW_cf word,
        // so the order of the names matters.
        sec.colour = static_cast<uint16_t>(k);
        return i + std::strlen(kColours[k]);
      }
    }
    if (starts("[Color")) {
      size_t j = i + 6;
      unsigned n = 0;
      bool digits = false;
      // The bound on n stops the digits before the number can overflow. Digits left over then
      // stand where the "]" should be, and the bracket becomes a literal "[".
      while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j])) && n < 100000) {
        n = n * 10 + static_cast<unsigned>(s_[j] - '0');
        digits = true;
        ++j;
      }
      if (digits && at(j) == ']') {
        // 65535 stands for "no colour" in a section, so a larger number is cut to one below it.
        sec.colour = static_cast<uint16_t>(std::min<unsigned>(n, 65534));
        return j + 1;
      }
    }
    // The two-character operators come first: "[<" would also match the start of "[<=" and "[<>".
    // The kinds given here are even; the conditions filled in by implicitConditions use the odd
    // number after the same comparison.
    static const struct {
      const char* text;
      uint8_t kind;
    } kConditions[] = {{"[>=", 8}, {"[<=", 10}, {"[<>", 12}, {"[<", 2}, {"[>", 4}, {"[=", 6}};
    for (const auto& c : kConditions) {
      if (!starts(c.text)) continue;
      const size_t from = i + std::strlen(c.text);
      const size_t close = s_.find(']', from);
      // An empty, unclosed or overlong number leaves the loop, and the "[" is then kept as literal
      // text.
      if (close == std::string_view::npos || close == from || close - from > 40) break;
      const std::string number(s_.substr(from, close - from));
      char* end = nullptr;
      const double v = std::strtod(number.c_str(), &end);
      // The whole text up to the "]" must be a number. Trailing characters or an infinite value
      // make the bracket a literal.
      if (end == nullptr || *end != '\0' || !std::isfinite(v)) break;
      sec.condition = c.kind;
      sec.conditionValue = v;
      return close + 1;
    }
    literal(sec, "[");
    return i + 1;
  }

  // A view of the caller's string. The items copy the text they need, so the compiled sections do
  // not depend on it after run().
  std::string_view s_;
};

// The conditions left implicit in the string.
void implicitConditions(std::vector<Section>& secs) {
  if (secs.empty()) return;
  if (secs[0].condition == 0) {
    // A single section, or a first one followed by a section with a condition, keeps condition 0
    // and takes any number. In "0;@" the second section has condition 1 from its '@', so the first
    // shows negative numbers too.
    if (secs.size() < 2 || secs[1].condition != 0) return;
    if (secs.size() == 2 || secs[2].condition != 0) {
      // Two number sections: zero and above use the first, below zero the second. conditionValue
      // is still 0 in both, which is what the comparisons need.
      secs[0].condition = 9;
      secs[1].condition = 3;
      return;
    }
    // Three number sections stand for positive, negative and zero in that order, and a fourth
    // without a condition takes the text.
    secs[0].condition = 5;
    secs[1].condition = 3;
    secs[2].condition = 7;
    if (secs.size() > 3 && secs[3].condition == 0) secs[3].condition = 1;
    return;
  }
  // The first section has a condition of its own here. The next one without any stays at 0 and
  // takes the remaining numbers, as the "0.0" of "[<100]0;0.0" does from 100 up; one directly
  // after it becomes the text section.
  for (size_t k = 0; k < secs.size(); ++k) {
    if (secs[k].condition != 0) continue;
    if (k + 1 < secs.size() && secs[k + 1].condition == 0) secs[k + 1].condition = 1;
    return;
  }
}

// Condition 0 accepts any number and 1 none. formatNumber takes the first section that matches, so
// the sections' order decides where conditions overlap.
bool matches(const Section& s, double x) {
  const double v = s.conditionValue;
  switch (s.condition) {
    case 0: return true;
    case 1: return false;
    case 2:
    case 3: return x < v;
    case 4:
    case 5: return x > v;
    case 6:
    case 7: return x == v;
    case 8:
    case 9: return x >= v;
    case 10:
    case 11: return x <= v;
    case 12:
    case 13: return x != v;
    default: return false;
  }
}

// The digits of a value with d decimals: "1235." for d = 0, "3.14" for 2.
std::string digitText(double x, int d) {
  if (d != 5) x = std::fabs(x);
  if (!std::isfinite(x)) x = 0;
  // The largest double has 309 integer digits. With a sign, the point, 30 decimals and the end
  // mark that still fits.
  char buf[400];
  if (d == 0) {
    // Rounds halves up before printing, where printf alone would usually round them to even: 2.5
    // gives "3.", not "2.". The final point lets sectionForm find the end of the integer digits in
    // the same way for any number of decimals.
    const double r = std::floor(x + 0.5);
    std::snprintf(buf, sizeof buf, "%.0f.", r);
  } else if (std::fabs(x) < 1e15) {
    QEL_OS_ftoa(buf, sizeof buf, x, std::min(d, kMaxDecimals));  // rounded half up
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", std::min(d, kMaxDecimals), x);
  }
  return buf;
}

// Days since 1970-01-01 to year, month (1-12) and day.
void civil(int64_t days, int64_t& y, int& m, int& d) {
  // Counts from 1 March of year 0, so that a leap day is the last day of its year. Day 0 becomes
  // 719468: era 4, day 135080 of the era, year 369 of it and day 306 of that year. This gives
  // month index 10, which is January, day 1, and the year 369 + 1600 + 1 = 1970.
  days += 719468;
  // An era is 400 years, or 146097 days. The subtraction makes the division round down for
  // negative days, which keeps doe from going below zero.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

struct DateFields {
  int64_t year = 1970;
  int month = 1, day = 1, weekday = 4, hour = 0, minute = 0, second = 0;
  int64_t totalSeconds = 0;
};

// The fields of a date serial of the 1900 date system: serial 1 is
// 1900-01-01, 60 the 29 February 1900 that the system counts, 61 1 March.
DateFields dateFields(double serial) {
  DateFields f;
  // The limits keep the seconds well within int64_t, as converting a larger double would be
  // undefined. A value that is not finite counts as 0.
  const double capped = std::isfinite(serial) ? std::clamp(serial, -1e9, 1e9) : 0.0;
  // 25569 is the serial of 1970-01-01. Adding a half before the floor rounds to the nearest
  // second, so a time stored slightly too low does not show one second early.
  int64_t seconds = static_cast<int64_t>(std::floor((capped - 25569.0) * 86400.0 + 0.5));
  // Serials below 61 move on by a day. Serial 1 gives -25568 days, which is 31 December 1899, and
  // the added day makes it 1 January 1900.
  if (capped < 61) seconds += 86400;
  // Elapsed time counts from serial 0 and leaves out the extra day: 1.5 gives 129600 seconds,
  // which "[h]" shows as 36.
  f.totalSeconds = static_cast<int64_t>(std::floor(capped * 86400.0 + 0.5));
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division cuts towards zero, so times before 1970 can leave a negative rest. Borrowing a day
  // brings it back to 0-86399.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  civil(days, f.year, f.month, f.day);
  // Day 0 was a Thursday and gives 4, so 0 is Sunday. Adding 11 keeps the sum positive for days
  // before 1970.
  f.weekday = static_cast<int>(((days % 7) + 11) % 7);
  f.hour = static_cast<int>(rest / 3600);
  f.minute = static_cast<int>(rest / 60 % 60);
  f.second = static_cast<int>(rest % 60);
  return f;
}

std::string number(int64_t v, bool two) {
  char buf[24];
  std::snprintf(buf, sizeof buf, two ? "%02lld" : "%lld", static_cast<long long>(v));
  return buf;
}

void dateItems(const Section& s, double x, Output& out) {
  const DateFields f = dateFields(x);
  const Names& n = names();
  bool afternoon = false;
  bool marker = false;
  // The markers are looked for before anything goes out, because the hour usually stands before
  // its marker but depends on it.
  for (const Item& it : s.items)
    marker = marker || it.kind == 'A' || it.kind == 'a' || it.kind == 'P' || it.kind == 'p';
  int hour = f.hour;
  if (marker) {
    afternoon = hour >= 12;
    // Hours 0 and 12 both show as 12, and 13 shows as 1. afternoon must be set first, from the
    // hour of the 24-hour day.
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  for (const Item& it : s.items) {
    switch (it.kind) {
      case kLiteral: out.text(it.literal); break;
      case 1: out.text(n.longMonth[static_cast<size_t>(f.month - 1)]); break;
      case 2: out.text(n.shortMonth[static_cast<size_t>(f.month - 1)]); break;
      case 3: out.text(number(f.month, false)); break;
      case 4: out.text(number(f.month, true)); break;
      case 5: out.text(number(f.day, false)); break;
      case 6: out.text(number(f.day, true)); break;
      case 7: out.text(n.longDay[static_cast<size_t>(f.weekday)]); break;
      case 8: out.text(n.shortDay[static_cast<size_t>(f.weekday)]); break;
      case 9: out.text(number(f.year, false)); break;
      // Keeps the two digits from 0 to 99 for negative years as well, which very low serials give.
      case 10: out.text(number(((f.year % 100) + 100) % 100, true)); break;
      case 11:
      case 13: out.text(number(hour, false)); break;
      case 12:
      case 14: out.text(number(hour, true)); break;
      case 15: out.text(number(f.totalSeconds / 3600, false)); break;
      case 16: out.text(number(f.totalSeconds / 3600, true)); break;
      case 17: out.text(number(f.minute, false)); break;
      case 18: out.text(number(f.minute, true)); break;
      case 19: out.text(number(f.totalSeconds / 60, false)); break;
      case 20: out.text(number(f.totalSeconds / 60, true)); break;
      case 21: out.text(number(f.second, false)); break;
      case 22: out.text(number(f.second, true)); break;
      case 23: out.text(number(f.totalSeconds, false)); break;
      case 24: out.text(number(f.totalSeconds, true)); break;
      case '_': out.word(CW_enspace, static_cast<unsigned char>(it.c)); break;
      case 'A':
      // Leaves the function, so the "/" and the second marker of "AM/PM" do not show.
      case 'P': out.text(afternoon ? n.afternoonUpper : n.morningUpper); return;
      case 'a':
      case 'p': out.text(afternoon ? n.afternoon : n.morning); return;
      default: break;
    }
  }
}

bool itemsAre(const Section& s, char kind) { return s.items.size() == 1 && s.items[0].kind == kind; }

bool holdsZeroPointZero(const Section& s) {
  // Adding to k instead of subtracting from the size keeps the unsigned arithmetic from wrapping
  // when there are fewer than two items.
  for (size_t k = 0; k + 2 < s.items.size(); ++k)
    if (s.items[k].kind == '0' && s.items[k + 1].kind == '.' && s.items[k + 2].kind == '0') return true;
  return false;
}

// Prints the value as digits first, then walks the items and hands those digits to the
// placeholders from left to right. Text collects in run and goes out before each control word, so
// both keep their order.
void sectionForm(const Section& s, double x, Output& out) {
  for (int k = 0; k < s.thousands && k < 10; ++k) x /= 1000.0;
  if (s.date) {
    dateItems(s, x, out);
    return;
  }
  bool hash = false;
  bool commaHash = false;
  for (size_t k = 0; k < s.items.size(); ++k) {
    hash = hash || s.items[k].kind == '#';
    if (s.items[k].kind == kLiteral && !s.items[k].literal.empty() && s.items[k].literal.back() == ',' &&
        k + 1 < s.items.size() && s.items[k + 1].kind == '#')
      commaHash = true;
  }
  // In a plain section the first integer placeholder takes the whole integer part and there is no
  // padding or grouping: "0.00" shows 12.5 as "12.50".
  const bool plain = !hash && (s.percent || itemsAre(s, '0') || holdsZeroPointZero(s));
  const double v = plain && s.percent ? x * 100.0 : x;
  const int decimals = std::min<int>(s.fractionPlaces, kMaxDecimals);
  const std::string t = digitText(v, decimals);
  const int64_t intDigits = static_cast<int64_t>(t.find('.') == std::string::npos ? t.size() : t.find('.'));
  // Marks the end of the digits without trailing zeros. A '#' or '?' in the fraction shows a digit
  // before this point, while '0' also shows the zeros after it.
  size_t trimmed = t.size();
  while (trimmed > 0 && t[trimmed - 1] == '0') --trimmed;
  const bool zero = x == 0;
  // The excess of integer digits over the placeholders (negative: fewer).
  int64_t pos = plain ? 0 : intDigits - s.integerPlaces;
  const int64_t excess = pos;
  // Grouping inside the first placeholder is needed when more than three digits fall on it. With
  // up to three, the comma literals of the format are enough: 123456 in "#,##0" puts "123" on the
  // first '#' and the literal adds the comma.
  const bool grouping = !plain && excess + 1 > 3 && commaHash;
  bool firstPlace = true;
  // A sign goes out for a negative value in a section without a condition. In one with a
  // condition, such as "(#,##0)" for negative numbers, the format's own characters show the sign.
  bool minusDone = !(x < 0 && s.condition == 0);
  // The decimal point waits for a fraction digit to follow it. "0.##" therefore shows 3 as "3",
  // without a bare point, and 3.5 as "3.5".
  bool pendingPoint = false;
  bool afterPoint = false;
  size_t fracAt = static_cast<size_t>(intDigits) + 1;
  std::string run;
  auto flush = [&] {
    out.text(run);
    run.clear();
  };
  auto integerDigits = [&](int64_t upto) {  // digits 0..upto, grouped when asked
    if (!grouping) {
      run.append(t, 0, static_cast<size_t>(upto + 1));
      return;
    }
    // With 1234567 in "#,##0" the first placeholder takes four digits: excess is 3, g is 1 and
    // first is 1. That gives "1", then ",234"; the format's own comma and the other three
    // placeholders add ",567".
    const int64_t g = (intDigits - 1) / 3 - 1;
    const int64_t first = excess + 1 - 3 * g;
    run.append(t, 0, static_cast<size_t>(std::max<int64_t>(first, 0)));
    for (int64_t k = first; k + 3 <= upto + 1; k += 3) {
      run += ',';
      run.append(t, static_cast<size_t>(k), 3);
    }
  };
  for (const Item& it : s.items) {
    const uint8_t k = it.kind;
    switch (k) {
      case kLiteral:
        // Drops the comma when the number has fewer digits than the section has integer places, so
        // 42 in "#,##0" does not show as ",42". Other text in the same literal stays.
        if (!it.literal.empty() && it.literal[0] == ',' && intDigits < s.integerPlaces && !plain) {
          if (it.literal.size() > 1) run += it.literal.substr(1);
          break;
        }
        run += it.literal;
        break;
      case '.':
        pendingPoint = true;
        afterPoint = true;
        break;
      case '#':
      case '0':
      case '?':
        if (!minusDone) {
          // The sign is a control word, so the text collected so far has to go out ahead of it.
          flush();
          out.word(CW_SYM_UNDERSCORE);
          minusDone = true;
        }
        if (!afterPoint) {
          // Integer part.
          if (plain) {
            if (firstPlace) run.append(t, 0, static_cast<size_t>(intDigits));
          } else if (pos < 0) {
            // Places to the left of the number's first digit: '0' pads with zeros, as 7 in "000"
            // gives "007", '?' pads with a space unless the value is zero, and '#' shows nothing.
            if (k == '0')
              run += '0';
            else if (k == '?' && !zero)
              run += ' ';
          } else if (firstPlace) {
            integerDigits(pos);
          } else if (pos < intDigits) {
            run += t[static_cast<size_t>(pos)];
          }
          firstPlace = false;
          ++pos;
          break;
        }
        {
          // Fraction part.
          const bool before = fracAt < trimmed;
          std::string digit;
          if (fracAt < t.size()) digit = t.substr(fracAt, 1);
          ++fracAt;
          if (k == '0' || ((k == '#' || k == '?') && before)) {
            if (pendingPoint) {
              run += '.';
              pendingPoint = false;
            }
            run += digit;
          } else if (k == '?' && !zero) {
            run += ' ';
          }
        }
        break;
      case '_':
        flush();
        out.word(CW_enspace, static_cast<unsigned char>(it.c));
        break;
      case 'A':
      case 'P':
      case 'a':
      case 'p': flush(); return;
      default: break;
    }
  }
  flush();
}

}  // namespace

// Entry 0 is Excel's General format until a FORMAT record names it.
FormatTable::FormatTable() { entries[0].general = true; }

namespace {
// Whether a format string is Excel's General format, in any letter case
// (Excel for the Macintosh writes "GENERAL").
bool isGeneral(std::string_view s) {
  constexpr std::string_view kGeneral = "general";
  // The equal length also keeps the index into kGeneral in range in the loop below.
  if (s.size() != kGeneral.size()) return false;
  for (size_t k = 0; k < s.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[k])) != kGeneral[k]) return false;
  return true;
}
}  // namespace

void storeFormat(FormatTable& table, const uint8_t* body, size_t length) {
  // Index and length byte take three bytes, and a shorter record is ignored. So is an index that
  // the table has no room for.
  if (length < 3) return;
  const uint16_t index = static_cast<uint16_t>(body[0] | (body[1] << 8));
  if (index >= 256) return;
  // The length byte may promise more characters than the record holds, so the bytes at hand set
  // the limit.
  const size_t n = std::min<size_t>(body[2], length - 3);
  FormatEntry& e = table.entries[index];
  // Clears sections compiled from an earlier string, so the new one is compiled at the next use.
  // It also ends entry 0's default as General, unless the new string says so again.
  e = FormatEntry{};
  e.hasString = true;
  e.string.assign(reinterpret_cast<const char*>(body + 3), n);
  e.general = isGeneral(e.string);
  table.count = std::max<uint16_t>(table.count, static_cast<uint16_t>(index + 1));
}

// The first call for an index writes to the table, so threads that share a table need a lock of
// their own. The result refers into the table, and a later storeFormat for the same index changes
// it.
const FormatEntry& compiledEntry(FormatTable& table, uint16_t index) {
  static const FormatEntry kNone{};
  if (index >= 256) return kNone;
  FormatEntry& e = table.entries[index];
  if (e.compiled) return e;
  // Set before the early returns, so an entry that ends up without sections is not looked up
  // again.
  e.compiled = true;
  if (e.general) return e;
  std::string_view s;
  if (e.hasString) {
    s = e.string;
  } else if (const char* b = builtinFormat(index)) {
    s = b;
  } else {
    return e;
  }
  // This string gets no sections, so its numbers go through generalForm and its labels stay as
  // they are.
  if (s == "General_)") return e;
  e.sections = Compiler(s).run();
  implicitConditions(e.sections);
  for (size_t k = 0; k < e.sections.size(); ++k) {
    // The first text section is the one used for labels, whether an '@' or its place as the fourth
    // section made it so.
    if (e.sections[k].condition == 1) {
      e.textSection = static_cast<int>(k);
      break;
    }
  }
  return e;
}

double rkValue(uint32_t rk) {
  double v = 0;
  // Bit 1 chooses an integer in the upper 30 bits, otherwise these are the top bits of a double.
  // Bit 0 asks for a hundredth of the value: 49383 is 12345 * 4 + 3, so it gives 123.45.
  if (rk & 2) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
    // An exponent field of zero means zero or a number too small to matter, and both become a
    // plain 0.
    if (((bits >> 52) & 0x7FF) == 0) v = 0;
  }
  if (rk & 1) v *= 0.01;
  return v;
}

std::string generalForm(double value, int width) {
  std::string t = digitText(value, 5);
  // A width of 0 or less gives an empty text here, whereas generalFormat takes it as no limit.
  if (width < 0) width = 0;
  if (t.size() <= static_cast<size_t>(width)) return t;
  const size_t point = t.find('.');
  // Cuts without rounding: five decimals of 3.14159 at width 4 give "3.14". The cut is allowed if
  // the integer part fits; otherwise the width is filled with "#", since missing integer digits
  // would show a wrong number.
  if (point != std::string::npos && point <= static_cast<size_t>(width)) return t.substr(0, static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width), '#');
}

std::string generalFormat(double value, int width) {
  if (!std::isfinite(value)) value = 0;
  auto text = [&](int decimals) {
    std::string t;
    char buf[400];
    if (decimals == 0) {
      // Rounded half up (the digit text of 0 decimals cuts the fraction).
      std::snprintf(buf, sizeof buf, "%s%.0f", value < 0 ? "-" : "", std::floor(std::fabs(value) + 0.5));
      t = buf;
    } else if (decimals == 5) {
      t = digitText(value, 5);
    } else if (std::fabs(value) < 1e15) {
      t = QEL_OS_ftoa(buf, sizeof buf, value, decimals);  // rounded half up, with its sign
    } else {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
      t = buf;
    }
    // Zeros are taken off just behind a decimal point, so 100 does not shrink to "1".
    if (t.find('.') != std::string::npos) {
      while (!t.empty() && t.back() == '0') t.pop_back();
      if (!t.empty() && t.back() == '.') t.pop_back();
    }
    // A small negative value can round to zero and keep its sign, as -0.3 does without decimals.
    if (t == "-0") t = "0";
    return t;
  };
  std::string t = text(5);
  if (width <= 0 || t.size() <= static_cast<size_t>(width)) return t;
  // Fewer decimals, as many as the width holds with the integer digits.
  const std::string whole = text(0);
  if (whole.size() > static_cast<size_t>(width)) return std::string(static_cast<size_t>(width), '#');
  // Starts with the decimals left after the integer digits and the point: 1234.5678 at width 7 has
  // room for two and gives "1234.57". The loop is needed because whole may lack the sign: -0.12345
  // at width 5 has the whole form "0", so three decimals are tried first, and "-0.123" is too
  // long; "-0.12" fits.
  for (int decimals = std::min(5, width - static_cast<int>(whole.size()) - 1); decimals > 0; --decimals) {
    t = text(decimals);
    if (t.size() <= static_cast<size_t>(width)) return t;
  }
  return whole;
}

void formatNumber(FormatTable& table, uint16_t index, double value, int width, Output& out) {
  names();
  const FormatEntry& e = compiledEntry(table, index);
  if (e.general) {
    out.text(generalFormat(value, width));
    return;
  }
  const Section* chosen = nullptr;
  for (const Section& s : e.sections) {
    if (matches(s, value)) {
      chosen = &s;
      break;
    }
  }
  // Reached when the entry has no sections or each one refuses the value, as "[<50]0" does with
  // 70.
  if (chosen == nullptr) {
    out.text(generalForm(value, width));
    return;
  }
  const bool colour = chosen->colour != 65535;
  if (colour) {
    // The group limits the colour to this cell's text. It has to be closed below under the same
    // test.
    out.open();
    out.word(CW_cf, chosen->colour);
  }
  if (chosen->scientific || chosen->fraction)
    out.text(generalForm(value, width));
  else
    sectionForm(*chosen, value, out);
  if (colour) out.close();
}

// The caller supplies the cell's text as a function, so plain labels and rich-text runs share this
// walk. It is called once for each '@'; a text section without one shows its literals and not the
// label.
void textItems(const Section& s, Output& out, const std::function<void()>& cellText) {
  const bool colour = s.colour != 65535;
  if (colour) {
    out.open();
    out.word(CW_cf, s.colour);
  }
  for (const Item& it : s.items) {
    if (it.kind == kLiteral)
      out.text(it.literal);
    else if (it.kind == '@')
      cellText();
    else if (it.kind == '_')
      out.word(CW_enspace, static_cast<unsigned char>(it.c));
  }
  if (colour) out.close();
}

void formatText(FormatTable& table, uint16_t index, std::string_view text, Output& out) {
  const FormatEntry& e = compiledEntry(table, index);
  // Without a text section the label goes out unchanged.
  if (e.textSection < 0) {
    out.text(text);
    return;
  }
  textItems(e.sections[static_cast<size_t>(e.textSection)], out, [&] { out.text(text); });
}

namespace {

// The names from the message table, loaded on first use; a cache reset
// loads them again.
std::mutex gNamesLock;
std::unique_ptr<Names> gNames;

// Relies on the message ids of each group being consecutive, from January to December and through
// the seven days in the order of DateFields::weekday.
Names loadNames() {
  Names n;
  auto load = [](uint32_t id) {
    char buf[64];
    MSG_LoadString(id, buf, sizeof buf);
    return utf8ToCp1252(buf, Cp1252Missing::Question, Utf8Broken::KeepText);
  };
  for (uint32_t k = 0; k < 12; ++k) {
    n.shortMonth[k] = load(MSG_MONTH_SHORT_FIRST + k);
    n.longMonth[k] = load(MSG_MONTH_LONG_FIRST + k);
  }
  for (uint32_t k = 0; k < 7; ++k) {
    n.shortDay[k] = load(MSG_DAY_SHORT_FIRST + k);
    n.longDay[k] = load(MSG_DAY_LONG_FIRST + k);
  }
  n.morning = load(MSG_MORNING_LOWER);
  n.afternoon = load(MSG_AFTERNOON_LOWER);
  n.morningUpper = load(MSG_MORNING_UPPER);
  n.afternoonUpper = load(MSG_AFTERNOON_UPPER);
  return n;
}

}  // namespace

// The lock covers the loading, not the use of the result. The reference ends with the next
// resetNames, so a caller must not keep it across a reset or let one run while it is in use.
const Names& names() {
  const std::lock_guard<std::mutex> lock(gNamesLock);
  if (!gNames) gNames = std::make_unique<Names>(loadNames());
  return *gNames;
}

void resetNames() {
  const std::lock_guard<std::mutex> lock(gNamesLock);
  // Destroys the names, and the next call of names() reads the message table again.
  gNames.reset();
}

}  // namespace tarvex::efl::excel
