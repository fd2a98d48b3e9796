// The clipboard formats: nothing before registration; the internal format
// under its text and the proprietary one under the product name, distinct,
// in the registered range, and the same on a second registration.
#include <string>

#include "element_fixture.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

class ClipboardFormats : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    msg_ResetState();
    egf_ResetClipboardFormats();
  }
  void TearDown() override {
    egf_ResetClipboardFormats();
    msg_ResetState();
  }
  static std::string nameOf(UINT format) {
    char buf[128] = {};
    const int n = GetClipboardFormatName(format, buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
  }
};

TEST_F(ClipboardFormats, RegisteredOnceDistinctAndNamed) {
  EXPECT_EQ(EGF_GetProprietaryClipboardFormat(), 0u);
  EXPECT_EQ(EGF_GetProprietaryClipboardInternalFormat(), 0u);
  MSG_SetProductName("Tarvex");
  const UINT proprietary = EGF_RegisterProprietaryClipboardFormat();
  const UINT internal = EGF_GetProprietaryClipboardInternalFormat();
  EXPECT_GE(proprietary, 0xC000u);
  EXPECT_GE(internal, 0xC000u);
  EXPECT_NE(proprietary, internal);
  EXPECT_EQ(EGF_GetProprietaryClipboardFormat(), proprietary);
  EXPECT_EQ(nameOf(proprietary), "Tarvex");
  EXPECT_EQ(nameOf(internal), "Tarvex Interne Datei");
  EXPECT_EQ(EGF_RegisterProprietaryClipboardFormat(), proprietary) << "a second start registers the same";
  EXPECT_EQ(EGF_GetProprietaryClipboardInternalFormat(), internal);
}

}  // namespace
