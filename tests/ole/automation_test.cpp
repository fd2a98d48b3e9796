// The automation server in process: the application class registered at
// OLE start, the application object through its class factory (a wrong
// interface refused while the program goes on), its members by name
// (shown, program name, application, quit), the lock held while shown and
// the Automation switch.
#include <string>

#include "tarvex16.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/oleauto.h"
#include "reset_all.h"

namespace {

using tarvex::test::TempDir;
using tarvex::test::UserFolder;

// Must stay equal to the CLSID text that the registry check below expects for
// Tarvex.Application.1.
constexpr CLSID kAppClass = {0x7A4C9E13, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}};

class Automation : public tarvex::test::ProcessTest {
 protected:
  // There is no matching SetUp: each test calls OLE_Initialize itself, because the command line it
  // passes decides how the object starts.
  void TearDown() override { OLE_Uninitialize(); }
  // The caller owns the returned reference and must Release it. EXPECT_EQ does not stop the test,
  // so a failed creation can return nullptr and callers check for that first.
  IDispatch* object() {
    IDispatch* d = nullptr;
    EXPECT_EQ(CoCreateInstance(&kAppClass, nullptr, CLSCTX_LOCAL_SERVER, &IID_IDispatch, reinterpret_cast<void**>(&d)),
              S_OK);
    return d;
  }
  // The failure text copies four characters of the name, so a name needs at least four; "Quit"
  // just fits.
  DISPID id(IDispatch* d, const char16_t* name) {
    WCHAR* names[] = {const_cast<WCHAR*>(name)};
    DISPID out = 0;
    EXPECT_EQ(d->GetIDsOfNames(IID_IUnknown, names, 1, 0, &out), S_OK) << std::string(name, name + 4);
    return out;
  }
  // With an argument, the call carries one value named DISPID_PROPERTYPUT, as Automation requires
  // for a property put. Without one, both arrays are null and both counts 0, which suits gets and
  // methods.
  HRESULT call(IDispatch* d, const char16_t* name, WORD flags, VARIANT* result, VARIANT* arg = nullptr) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{arg, arg ? &put : nullptr, arg ? 1u : 0u, arg ? 1u : 0u};
    return d->Invoke(id(d, name), IID_IUnknown, 0, flags, &params, result, nullptr, nullptr);
  }
  // Declared before user_, which is built from its path; members are built in this order and
  // destroyed in reverse.
  TempDir dir_{"automation"};
  UserFolder user_{dir_.path()};
};

TEST_F(Automation, TheApplicationObjectAnswersByName) {
  std::string line = "plan.tif";
  // The command line is passed as a writable buffer, since OLE_Initialize may edit it in place.
  ASSERT_EQ(OLE_Initialize(nullptr, line.data(), nullptr), 1);
  EXPECT_EQ(OLE_IsAutomationInvocation(), 0);
  char text[256];
  LONG size = sizeof text;
  ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Tarvex.Application.1\\CLSID", text, &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "{7A4C9E13-3B5D-11D2-8F61-0C2D4E6F8A9B}");
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(&kAppClass, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  void* wrong = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IStorage, &wrong), E_NOINTERFACE);
  factory->Release();
  IDispatch* d = object();
  ASSERT_NE(d, nullptr);
  UINT count = 0;
  EXPECT_EQ(d->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  // The count is 1, so index 0 is the sole valid one and 1 is just past the end.
  EXPECT_EQ(d->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  ASSERT_EQ(d->GetTypeInfo(0, 0, &info), S_OK);
  info->Release();
  WCHAR* unknown[] = {const_cast<WCHAR*>(u"Explode")};
  DISPID none = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_IUnknown, unknown, 1, 0, &none), DISP_E_UNKNOWNNAME);
  // The program name is its full path.
  VARIANT v;
  ASSERT_EQ(call(d, u"FullName", DISPATCH_PROPERTYGET, &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  const std::string expected = std::string(QEL_GetSystemPath()) + "/tarvex";
  EXPECT_EQ(std::u16string(v.bstrVal), std::u16string(expected.begin(), expected.end()));
  // Frees the returned string before v is used for the next result.
  VariantClear(&v);
  ASSERT_EQ(call(d, u"application", DISPATCH_PROPERTYGET, &v), S_OK);
  // The result is the same object, not a second one; clearing v then drops the reference it
  // carries.
  EXPECT_EQ(v.pdispVal, d);
  VariantClear(&v);
  // Started by the user: held (shown); hiding lets go, showing holds again.
  ASSERT_EQ(call(d, u"Visible", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
  VARIANT no;
  no.vt = VT_BOOL;
  no.boolVal = VARIANT_FALSE;
  EXPECT_EQ(call(d, u"Visible", DISPATCH_PROPERTYPUT, nullptr, &no), S_OK);
  ASSERT_EQ(call(d, u"Visible", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_FALSE);
  EXPECT_EQ(plat_ExternalLockCount(d), 0);
  VARIANT yes;
  // An integer 1 instead of a VT_BOOL: the put has to accept other numeric types, although
  // VARIANT_TRUE itself is -1.
  yes.vt = VT_I4;
  yes.lVal = 1;
  EXPECT_EQ(call(d, u"Visible", DISPATCH_PROPERTYPUT, nullptr, &yes), S_OK);
  EXPECT_EQ(plat_ExternalLockCount(d), 1);
  EXPECT_EQ(d->Invoke(99, IID_IUnknown, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  // Quit drops the clients' locks.
  EXPECT_EQ(call(d, u"Quit", DISPATCH_METHOD, nullptr), S_OK);
  // The lock count falls from 1 to 0, but d still holds its own reference until the Release below.
  EXPECT_EQ(plat_ExternalLockCount(d), 0);
  d->Release();
}

TEST_F(Automation, StartedForAutomationTheObjectIsNotHeld) {
  std::string line = "/Automation";
  ASSERT_EQ(OLE_Initialize(nullptr, line.data(), nullptr), 1);
  // The switch is cut from the caller's buffer. Comparing c_str() matters: the std::string still
  // has its length of 11, and only the text up to the first null is empty.
  EXPECT_STREQ(line.c_str(), "");
  EXPECT_EQ(OLE_IsAutomationInvocation(), 1);
  IDispatch* d = object();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(plat_ExternalLockCount(d), 0);
  OLE_ShowTarvex(1);
  EXPECT_EQ(plat_ExternalLockCount(d), 1);
  // Showing twice keeps the count at 1, so the single hide below brings it back to 0.
  OLE_ShowTarvex(1);
  EXPECT_EQ(plat_ExternalLockCount(d), 1) << "only a change of state locks";
  OLE_ShowTarvex(0);
  EXPECT_EQ(plat_ExternalLockCount(d), 0);
  d->Release();
}

}  // namespace
