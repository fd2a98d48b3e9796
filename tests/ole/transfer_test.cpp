// The data-transfer object, made through the registry as the in-process
// server of its class: renderings stored and read back in order, emptied,
// a global block handed out that the consumer's release leaves alone,
// enumeration of the formats, a storage copied into the caller's, and the
// server's unload answer under a lock.
#include <string>

#include "tarvex31.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/ole.h"
#include "reset_all.h"

namespace {

using tarvex::test::TempDir;
using tarvex::test::UserFolder;

// Creates the data object through COM, as a consumer would, and checks what it stores, hands out
// and enumerates. The fixture registers the built library as the class's server and then asks for
// an instance. Ownership is the main thread: blocks and storages given with SetData belong to the
// object, which is watched through the global block count. DllCanUnloadNow shows whether objects
// or locks remain, and it is asked again after each test to catch leaks.
constexpr CLSID kTransferTransferClass = {0x7A4C9E11, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}};

// An index of -1 stands for the whole content, and the null is for no particular target device.
FORMATETC format(uint16_t cf, DWORD tymed = TYMED_HGLOBAL) { return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, tymed}; }

HGLOBAL text(const char* s) {
  // The extra byte is for the terminator, which textOf relies on to find the end.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, strlen(s) + 1);
  memcpy(GlobalLock(g), s, strlen(s) + 1);
  GlobalUnlock(g);
  return g;
}

std::string textOf(HGLOBAL g) {
  std::string s(static_cast<const char*>(GlobalLock(g)));
  GlobalUnlock(g);
  return s;
}

class Transfer : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    const std::string library = std::string(TARVEX_BINARY_DIR) + "/libtarvex31.so";
    // Must come before the creation below, which finds the library through this key.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "CLSID\\{7A4C9E11-3B5D-11D2-8F61-0C2D4E6F8A9B}\\InprocServer32", REG_SZ,
                          library.c_str(), 0),
              ERROR_SUCCESS);
    ASSERT_EQ(CoCreateInstance(&kTransferTransferClass, nullptr, CLSCTX_INPROC_SERVER, &IID_IDataObject,
                               reinterpret_cast<void**>(&data_)),
              S_OK);
  }
  void TearDown() override {
    // Null when a test has released the object itself. Such a test has to clear the pointer, or it
    // would be released twice.
    if (data_) data_->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }
  TempDir dir_{"transfer"};
  UserFolder user_{dir_.path()};
  IDataObject* data_ = nullptr;
};

TEST_F(Transfer, RenderingsOfOneFormatKeepBothAndTheFirstIsRead) {
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an object lives";
  // Counted before anything is stored, so that the later checks do not depend on blocks allocated
  // elsewhere.
  const int blocks = plat_GlobalBlockCount();
  for (const char* s : {"first", "second"}) {
    FORMATETC f = format(1);
    STGMEDIUM m;
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = text(s);
    EXPECT_EQ(data_->SetData(&f, &m, TRUE), S_OK);
  }
  FORMATETC f = format(1);
  STGMEDIUM m;
  // FALSE would leave the medium with the caller, which the object does not accept. The medium is
  // not filled in here, so the refusal has to come without using it.
  EXPECT_EQ(data_->SetData(&f, &m, FALSE), E_FAIL);
  STGMEDIUM got;
  ASSERT_EQ(data_->GetData(&f, &got), S_OK);
  EXPECT_EQ(got.tymed, DWORD(TYMED_HGLOBAL));
  // The handle is noted because the medium is no longer usable after ReleaseStgMedium.
  const HGLOBAL handed = got.hGlobal;
  EXPECT_EQ(textOf(handed), "first");
  // The consumer's release gives back the data object's reference; the
  // stored block stays.
  ReleaseStgMedium(&got);
  EXPECT_EQ(textOf(handed), "first");
  // Exactly the two stored blocks: GetData handed out the stored one and made no copy.
  EXPECT_EQ(plat_GlobalBlockCount(), blocks + 2);
  // Wrong aspect, medium or format: nothing.
  FORMATETC other = format(1, TYMED_ISTREAM);
  EXPECT_EQ(data_->QueryGetData(&other), S_FALSE);
  EXPECT_EQ(data_->GetData(&other, &got), DV_E_FORMATETC);
  other = format(2);
  EXPECT_EQ(data_->GetData(&other, &got), DV_E_FORMATETC);
  EXPECT_EQ(data_->GetData(nullptr, &got), DV_E_FORMATETC);
  EXPECT_EQ(data_->QueryGetData(&f), S_OK);
  EXPECT_EQ(data_->DAdvise(&f, 0, nullptr, nullptr), E_FAIL);
  // Emptied, the blocks are freed and nothing matches.
  EXPECT_EQ(data_->SetData(nullptr, nullptr, TRUE), S_OK);
  EXPECT_EQ(data_->QueryGetData(&f), S_FALSE);
  EXPECT_EQ(plat_GlobalBlockCount(), blocks);
}

TEST_F(Transfer, FormatsAreEnumeratedForReadingOnly) {
  for (uint16_t cf : {1, 2, 3}) {
    FORMATETC f = format(cf);
    STGMEDIUM m;
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = text("x");
    ASSERT_EQ(data_->SetData(&f, &m, TRUE), S_OK);
  }
  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(data_->EnumFormatEtc(DATADIR_SET, &e), E_FAIL);
  ASSERT_EQ(data_->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC out[4];
  ULONG n = 0;
  // Leaving out the count is allowed only when a single format is asked for, as the clone does
  // below. The refused call must not advance either, since the next one still gets formats 1 and
  // 2.
  EXPECT_EQ(e->Next(2, out, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(2, out, &n), S_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(out[1].cfFormat, 2);
  IEnumFORMATETC* clone = nullptr;
  // The clone takes over the position after two formats, so its first answer is format 3 and its
  // second finds nothing.
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(out[0].cfFormat, 3);
  EXPECT_EQ(clone->Next(1, out, nullptr), S_FALSE);
  clone->Release();
  EXPECT_EQ(e->Reset(), S_OK);
  // Past the end, so it is refused and the position stays at 0. Skipping 2 then leaves one of the
  // three formats, and a request for four returns that one.
  EXPECT_EQ(e->Skip(3), S_FALSE);
  EXPECT_EQ(e->Skip(2), S_OK);
  EXPECT_EQ(e->Next(4, out, &n), S_OK);
  EXPECT_EQ(n, 1u);
  // The enumerator keeps the object: released last, it goes last.
  data_->Release();
  data_ = nullptr;
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  e->Release();
}

TEST_F(Transfer, AStorageRenderingIsCopiedIntoTheCallersStorage) {
  IStorage* source = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&source), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(source->CreateStream(u"CONTENTS", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
  ULONG n = 0;
  s->Write("drawing", 7, &n);
  s->Release();
  FORMATETC f = format(0xC001, TYMED_ISTORAGE);
  STGMEDIUM m;
  m.tymed = TYMED_ISTORAGE;
  m.pstg = source;
  ASSERT_EQ(data_->SetData(&f, &m, TRUE), S_OK);  // the object owns the storage now
  IStorage* target = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&target), S_OK);
  STGMEDIUM here;
  here.tymed = TYMED_ISTORAGE;
  here.pstg = target;
  // The caller supplies the storage and keeps it, so target is released at the end. The source is
  // not, as it went to the object.
  EXPECT_EQ(data_->GetDataHere(&f, &here), S_OK);
  ASSERT_EQ(target->OpenStream(u"CONTENTS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
  char buf[16] = {};
  s->Read(buf, sizeof buf, &n);
  EXPECT_EQ(std::string(buf, n), "drawing");
  s->Release();
  // The same format number with another medium must not match the stored storage.
  FORMATETC global = format(0xC001);
  EXPECT_EQ(data_->GetDataHere(&global, &here), DV_E_FORMATETC);
  target->Release();
}

TEST_F(Transfer, TheServersClassObjectAndUnloading) {
  void* out = nullptr;
  // The class is known here but a class object does not offer this interface, whereas the next
  // call names an unknown class. Each case has its own code.
  EXPECT_EQ(DllGetClassObject(&kTransferTransferClass, &IID_IDataObject, &out), E_NOINTERFACE);
  EXPECT_EQ(DllGetClassObject(&IID_IUnknown, &IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(&kTransferTransferClass, &IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // Aggregated: only the inner IUnknown is handed out, and the data
  // interface counts on the outer object.
  struct Outer final : IUnknown {
    HRESULT QueryInterface(const IID&, void** o) override {
      *o = nullptr;
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
  } outer;
  // An aggregated object may be asked for IUnknown alone, so any other interface is refused at
  // creation.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IDataObject, &out), E_NOINTERFACE);
  IUnknown* inner = nullptr;
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  IDataObject* part = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&part)), S_OK);
  EXPECT_EQ(outer.refs, 2u) << "the interface's reference is the outer object's";
  part->AddRef();
  EXPECT_EQ(outer.refs, 3u);
  part->Release();
  EXPECT_EQ(part->QueryInterface(IID_IDataObject, &out), E_NOINTERFACE) << "asked of the outer object";
  // Comes before the inner release, because the interface belongs to the inner object and holds no
  // reference on it, only on the outer one.
  part->Release();
  EXPECT_EQ(outer.refs, 1u);
  inner->Release();
  data_->Release();
  data_ = nullptr;
  // The factory is still held at this point, so a reference to the class object does not keep the
  // library loaded. LockServer does, as the next lines show.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  factory->Release();
}

}  // namespace
