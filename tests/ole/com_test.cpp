// The process's object services: ids as registry text and back, class
// objects registered and found, external locks, and the running object
// table.
#include <string>

#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/ole.h"

namespace {

// Exercises class-object registration, external locks and the active-object table with a factory
// that lives on the stack. Its public count shows which references the services take and give
// back. Both tests that register something undo it before the factory goes out of scope, since the
// tables would otherwise be left pointing at a dead object. The same id serves for the text round
// trip and for the lookups.
constexpr CLSID kClass = {0x7A4C9E10, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}};

class Counted final : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      AddRef();
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Nothing is deleted at zero, because the object belongs to the test's stack frame and its count
  // is read after releases.
  ULONG Release() override { return --refs; }
  // The failure code differs from REGDB_E_CLASSNOTREG, so a caller that gets E_OUTOFMEMORY back
  // knows that this factory was found and asked.
  HRESULT CreateInstance(IUnknown*, const IID&, void** out) override {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  ULONG refs = 1;
};

TEST(ComIds, RegistryTextRoundTrip) {
  // 32 hex digits, four dashes and two braces make 38 characters, and the terminator makes 39.
  WCHAR wide[39];
  ASSERT_EQ(StringFromGUID2(&kClass, wide, 39), 39);
  EXPECT_EQ(std::u16string(wide), u"{7A4C9E10-3B5D-11D2-8F61-0C2D4E6F8A9B}");
  EXPECT_EQ(StringFromGUID2(&kClass, wide, 38), 0);
  CLSID back{};
  // Parses the buffer after the refused call above, so that call must have left the earlier text
  // intact.
  EXPECT_EQ(CLSIDFromString(wide, &back), S_OK);
  EXPECT_TRUE(back == kClass);
  for (const char16_t* bad : {u"", u"{7A4C9E10-3B5D-11D2-8F61-0C2D4E6F8A9B", u"{7A4C9E10+3B5D-11D2-8F61-0C2D4E6F8A9B}",
                              u"{7A4C9E10-3B5D-11D2-8F61-0C2D4E6F8A9B}x"})
    EXPECT_EQ(CLSIDFromString(bad, &back), E_INVALIDARG) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
  EXPECT_EQ(OleBuildVersion() >> 16, 23u);
}

TEST(ComClasses, RegisteredObjectsAreFoundUntilRevoked) {
  Counted factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(&kClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // One reference is the test's own, the other the registration's.
  EXPECT_EQ(factory.refs, 2u);
  void* found = nullptr;
  EXPECT_EQ(CoGetClassObject(&kClass, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory, &found), S_OK);
  EXPECT_EQ(found, static_cast<IClassFactory*>(&factory));
  static_cast<IClassFactory*>(found)->Release();
  // Starts as a non-null value so that the null expected below proves the failed call cleared it.
  void* made = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(&kClass, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown, &made), E_OUTOFMEMORY);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(factory.refs, 1u);
  tarvex::test::TempDir dir("com");
  tarvex::test::UserFolder user(dir.path());
  EXPECT_EQ(CoGetClassObject(&kClass, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory, &found), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoGetClassObject(&kClass, CLSCTX_INPROC_SERVER, nullptr, &IID_IClassFactory, &found), REGDB_E_CLASSNOTREG);
}

TEST(ComClasses, ExternalLocksAndActiveObjects) {
  Counted object;
  EXPECT_EQ(CoLockObjectExternal(&object, TRUE, TRUE), S_OK);
  EXPECT_EQ(CoLockObjectExternal(&object, TRUE, TRUE), S_OK);
  // Locks add up and each holds a reference: 1 + 2 gives 3 below. One unlock leaves 2, and the
  // disconnect drops the lock that remains.
  EXPECT_EQ(plat_ExternalLockCount(&object), 2);
  EXPECT_EQ(object.refs, 3u);
  EXPECT_EQ(CoLockObjectExternal(&object, FALSE, TRUE), S_OK);
  EXPECT_EQ(object.refs, 2u);
  EXPECT_EQ(CoDisconnectObject(&object, 0), S_OK);
  EXPECT_EQ(plat_ExternalLockCount(&object), 0);
  EXPECT_EQ(object.refs, 1u);
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(&object, &kClass, ACTIVEOBJECT_WEAK, &cookie), S_OK);
  EXPECT_EQ(object.refs, 1u) << "a weak registration holds no reference";
  IUnknown* active = nullptr;
  EXPECT_EQ(GetActiveObject(&kClass, nullptr, &active), S_OK);
  EXPECT_EQ(active, static_cast<IUnknown*>(&object));
  active->Release();
  EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
  EXPECT_EQ(GetActiveObject(&kClass, nullptr, &active), MK_E_UNAVAILABLE);
}

}  // namespace
