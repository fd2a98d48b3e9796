// Storage descriptors (kinds, the copied name, opening and existence) and
// the document-management entry points, which answer without doing anything.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex12.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex_test.h"

namespace {

using tarvex::test::TempDir;

// Checks the life of a storage descriptor, which is made from a kind, a byte count and data, asked
// through STG_Exists and STG_Open, and then freed. For the file kind the data is a whole FileSpec,
// which descriptorSpecOf fills from a folder and a name. The last test calls the ODMA functions
// and expects 0 from each that answers, with the caller's buffers untouched.
FileSpec descriptorSpecOf(const std::string& dir, const std::string& name) {
  FileSpec s{};
  std::snprintf(s.directory, sizeof s.directory, "%s", dir.c_str());
  std::snprintf(s.name, sizeof s.name, "%s", name.c_str());
  return s;
}

TEST(StorageDescriptor, KindsOutsideTheRangeGiveNone) {
  const char name[] = "x";
  struct Case { uint32_t kind; bool made; };
  // Only the low 16 bits of the kind count: 0x10000 + 4224 is accepted and stored as 4224, while
  // 0xFFFFFFFF becomes 65535 and is refused.
  const Case cases[] = {{4223, false}, {4224, true}, {4225, true}, {4226, true}, {4227, true}, {4228, false},
                        {0, false}, {0x10000 + 4224, true}, {0x10000 + 4228, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    StorageDescriptor* d = STG_CreateDescriptor(c.kind, 1, name);
    EXPECT_EQ(d != nullptr, c.made) << c.kind;
    if (d != nullptr) EXPECT_EQ(d->kind, static_cast<uint16_t>(c.kind));
    // For a refused kind this frees a null pointer, which must be harmless.
    STG_FreeDescriptor(d);
  }
}

TEST(StorageDescriptor, CopiesTheDataAndAddsAZero) {
  // The empty text checks that a length of 0 still gives a descriptor with its closing zero.
  for (const std::string& text : {std::string(), std::string("a"), std::string("some name"), std::string(600, 'q')}) {
    StorageDescriptor* d = STG_CreateDescriptor(4226, static_cast<uint32_t>(text.size()), text.data());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->length, text.size());
    EXPECT_EQ(d->reserved1, 0u);
    EXPECT_EQ(d->reserved2, 0u);
    EXPECT_EQ(std::memcmp(d->data, text.data(), text.size()), 0);
    EXPECT_EQ(d->data[text.size()], 0);  // n copied bytes, then a zero: n + 1 readable bytes
    STG_FreeDescriptor(d);
  }
  STG_FreeDescriptor(nullptr);
}

TEST(StorageDescriptor, OnlyTheFileKindOpensAndExists) {
  TempDir dir("stg");
  ASSERT_TRUE(tarvex::test::writeFile(dir.path() + "/doc.qmf", "content"));
  const FileSpec there = descriptorSpecOf(dir.path(), "doc.qmf");
  const FileSpec missing = descriptorSpecOf(dir.path(), "none.qmf");
  struct Case { uint32_t kind; const FileSpec* spec; bool opens; int32_t exists; };
  // The kinds 4225 to 4227 get the same existing file as 4224, so their refusal comes from the
  // kind and not from a missing file.
  const Case cases[] = {{4224, &there, true, 1}, {4224, &missing, false, 0},
                        {4225, &there, false, 0}, {4226, &there, false, 0}, {4227, &there, false, 0}};
  for (const Case& c : cases) {
    StorageDescriptor* d = STG_CreateDescriptor(c.kind, sizeof(FileSpec), c.spec);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(STG_Exists(d), c.exists) << c.kind << " " << c.spec->name;
    Stream* s = STG_Open(d, FLR_MODE_READ);
    EXPECT_EQ(s != nullptr, c.opens) << c.kind << " " << c.spec->name;
    if (s != nullptr) {
      // One byte more than is read, so the zero left at the end closes the string for the
      // comparison.
      char got[8] = {};
      EXPECT_EQ(FLR_Read(s, got, 7), 7);
      EXPECT_STREQ(got, "content");
      FLR_Close(s);
    }
    STG_FreeDescriptor(d);
  }
  // A file descriptor too short for a file name names nothing.
  StorageDescriptor* shortOne = STG_CreateDescriptor(4224, 4, "abcd");
  ASSERT_NE(shortOne, nullptr);
  EXPECT_EQ(STG_Open(shortOne, FLR_MODE_READ), nullptr);
  EXPECT_EQ(STG_Exists(shortOne), 0);
  STG_FreeDescriptor(shortOne);
  EXPECT_EQ(STG_Open(nullptr, FLR_MODE_READ), nullptr);
  EXPECT_EQ(STG_Exists(nullptr), 0);
}

TEST(DocumentManagement, EveryEntryPointAnswersThatItHandledNothing) {
  char buffer[32];
  // A known filling makes a write by ODMA_FileImport visible afterwards.
  std::memset(buffer, 'z', sizeof buffer);
  int marker = 7;
  ODMA_RegisterApp(nullptr);
  ODMA_Enable(0);
  ODMA_Enable(1);
  struct Case { const char* name; int32_t answer; };
  // The calls run in the order listed while the table is built, after the registration and both
  // ODMA_Enable calls; the loop below only compares the stored answers.
  const Case cases[] = {
      {"ODMA_Present", ODMA_Present()},
      {"ODMA_IsDocODMA", ODMA_IsDocODMA("doc")},
      {"ODMA_OpenDoc", ODMA_OpenDoc("doc")},
      {"ODMA_CloseDoc", ODMA_CloseDoc("doc")},
      {"ODMA_FileOpen", ODMA_FileOpen()},
      {"ODMA_FileImport", ODMA_FileImport(buffer)},
      {"ODMA_FileExport", ODMA_FileExport(nullptr, &marker, 1, 1)},
      {"ODMA_FileSave", ODMA_FileSave(nullptr, &marker, 0, 1)},
      {"ODMA_LayerExport", ODMA_LayerExport(&marker)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, 0) << c.name;
  ODMA_UnRegisterApp();
  for (char ch : buffer) EXPECT_EQ(ch, 'z');  // the import buffer is not written
  // The marker went to the export, save and layer export calls, and none of them may change it.
  EXPECT_EQ(marker, 7);
}

}  // namespace
