/* The answers of the system's font matching kept from one process to the
 * next: the families fontconfig lists, the styles of a family and the file
 * a family, weight and slant match. Setting up fontconfig reads and parses
 * its whole configuration, most of what a process's first text costs; a
 * process whose answers are all here never sets it up. The answers hold as
 * long as what fontconfig read to give them is as it was: its version, its
 * environment, the program's name, and the state (identity, size and times)
 * of every configuration file and folder and every font folder it used,
 * with the user's own configuration places where there are none. The memo
 * is one file in the user's configuration folder, replaced whole when an
 * answer is added; it holds a memo for each program and environment that
 * recorded answers, so that running one program does not make another set
 * fontconfig up again. */
#ifndef TARVEXPLAT_GDI_FONTMEMO_H
#define TARVEXPLAT_GDI_FONTMEMO_H

#include <string>
#include <vector>

namespace platgdi::fontmemo {

struct Style {
  int weight = 400;
  bool italic = false;
  std::string name;
};

struct Match {
  std::string file;
  int index = 0;
  std::string found;  // the family of the file
};

// Each lookup answers false when the memo holds no answer that still
// holds; the caller then asks fontconfig and records what it answered
// (recording reads fontconfig's configuration, so it comes after a query).
bool families(std::vector<std::string>& listed);
void recordFamilies(const std::vector<std::string>& listed);
bool styles(const std::string& family, std::vector<Style>& out);
void recordStyles(const std::string& family, const std::vector<Style>& styles);
bool match(const std::string& key, Match& out);
void recordMatch(const std::string& key, const Match& m);

// Forgets the memo held and reads it again from the folder (empty: the
// user's configuration folder), where it is kept from then on.
void reload(const std::string& folder);

// Counts a query put to fontconfig itself.
void countQuery();

}  // namespace platgdi::fontmemo

#endif
