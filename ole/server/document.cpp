/* Embedded documents: the holder that ties one document window of the
 * main program to one OLE object, and the object itself with its object,
 * data and persistence parts. A container keeps the document in its
 * storage as the stream "CONTENTS", the bytes of the document file the
 * program writes for the window; loading copies the stream into a
 * temporary file that the frame opens, deleted with the holder.
 *
 * The holder lives until its window is unlinked or its object's last
 * reference goes. A holder destroyed while the container still holds the
 * object leaves the object disconnected (its calls answer E_UNEXPECTED)
 * until the container releases it; only then is its memory freed. */
#include <cstring>
#include <new>
#include <string>

#include "ole_internal.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvexplat/storage.h"
#include "tarvex_properties.h"

namespace tarvex::ole {
namespace {

// The property holds a global block whose content is the holder's address, not the holder itself;
// linkWindow writes it and holderOf copies it back out.
constexpr const char* kDataProperty = "CTarvexDoc::Data";
constexpr const char* kContainerProperty = "CTarvexDoc::ContainerApp";
constexpr const char16_t* kContents = u"CONTENTS";
// The piece size for copying documents between files and streams: 150000 bytes go as 65000, 65000
// and 20000.
constexpr DWORD kBlock = 65000;
// Both messages are sent to the frame rather than posted, because the result of the send is the
// new window's handle; zero means that no window was opened.
constexpr UINT kNewEmbeddedWindow = WM_USER + 11;
constexpr UINT kOpenEmbeddedFile = WM_USER + 13;

class DocOleObject;

// The document holder.
struct CTarvexDoc {
  // The holder takes no counted reference on the object. The object points back through holder_,
  // and destroyHolder clears that link before it frees the holder.
  DocOleObject* object = nullptr;
  // The window can be destroyed without this field changing, so code that uses it goes through
  // liveWindow.
  HWND window = nullptr;
  // Allocated with new[] and reused by a repeated load; destroyHolder deletes the file and then
  // the name.
  char* temporaryFile = nullptr;  // the file "CONTENTS" was read into
  UINT embedSource = 0;
  UINT descriptor = 0;
  // Set by an edit (OLE_Advise with code 4), by a new embedded window and by destroyHolder;
  // cleared after a complete Save. notify(3) asks the container to save only while it is set.
  int32_t dirty = 0;
  UINT native = 0;
};

// The buffer starts as zeros, so a load that writes nothing gives an empty string.
std::string message(uint32_t id) {
  char text[256] = {};
  MSG_LoadString(id, text, sizeof text);
  return text;
}

// Converts in two passes, first for the length and then for the text. The length -1 makes the
// count include the closing zero, which pop_back removes: "Doc" counts 4 and returns 3 characters.
// Empty text counts 1 and returns an empty string.
std::u16string wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(size_t(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.pop_back();
  return out;
}

// The reverse of wide, with the same two passes; null gives an empty string. A character may need
// several bytes: "é" counts 2 plus the closing zero.
std::string narrow(const WCHAR* text) {
  if (!text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

// A moveable shared global block holding the bytes.
HGLOBAL globalBlock(const void* bytes, size_t size) {
  // The block belongs to the caller until a window property, a medium or another owner takes it
  // over. A failed allocation or lock returns null and leaves nothing allocated.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (!block) return nullptr;
  void* at = GlobalLock(block);
  if (!at) {
    GlobalFree(block);
    return nullptr;
  }
  memcpy(at, bytes, size);
  GlobalUnlock(block);
  return block;
}

// RemoveProp hands the block back without freeing it, so it is freed here. A property that is not
// set is passed over, which lets callers use this before setting a new value.
void freeProperty(HWND window, const char* name) {
  if (HANDLE block = RemoveProp(window, name)) GlobalFree(block);
}

// Finds the holder of a window, or null when the window is gone or carries no holder. The address
// is copied out while the block is locked, and a block too small to hold an address is ignored.
CTarvexDoc* holderOf(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  HANDLE block = GetProp(window, kDataProperty);
  if (!block) return nullptr;
  CTarvexDoc* holder = nullptr;
  if (const void* at = GlobalLock(block)) {
    if (GlobalSize(block) >= sizeof holder) memcpy(&holder, at, sizeof holder);
    GlobalUnlock(block);
  }
  return holder;
}

void linkWindow(CTarvexDoc* holder, HWND window) {
  if (!holder || !window) return;
  // SetProp would replace an earlier handle without freeing its block, so the old one is removed
  // first. Linking the same window twice is therefore harmless.
  freeProperty(window, kDataProperty);
  if (HGLOBAL block = globalBlock(&holder, sizeof holder)) SetProp(window, kDataProperty, block);
  holder->window = window;
}

// Answers null for a missing holder, an unlinked window and a window destroyed meanwhile, so
// callers need one test for all three.
HWND liveWindow(const CTarvexDoc* holder) {
  return holder && holder->window && IsWindow(holder->window) ? holder->window : nullptr;
}

// Pixels and hundredths of millimetres at the screen's resolution.
int screenDpi(int index) {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, index) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  // The fallback also keeps toMm100 from dividing by zero when the device reports nothing.
  return dpi > 0 ? dpi : 96;
}
// An inch is 2540 hundredths of a millimetre: 192 pixels at 96 dpi give 5080. The product is
// formed in 64 bits because 32 bits would overflow from about 845000 pixels on.
LONG toMm100(LONG pixels, int dpi) { return LONG(int64_t(pixels) * 2540 / dpi); }
// Division cuts the fraction off, so a round trip can shrink a size: 100 units at 96 dpi give 3
// pixels, and 3 pixels give back 79 units.
LONG toPixels(LONG mm100, int dpi) { return LONG(int64_t(mm100) * dpi / 2540); }

// Writes the window's document into the stream: the bytes written, or -1.
int64_t writeDocument(CTarvexDoc* holder, IStream* stream) {
  // The document takes a detour over a file: the program writes the window's document to a file
  // whose name it returns in the buffer, and that file is copied into the stream and deleted. The
  // stream is written from its current position, so callers place it first.
  HWND window = liveWindow(holder);
  if (!window || !stream) return -1;
  char name[FLR_FULLNAME_SIZE] = {};
  if (QDF_OleWriteFile(window, name) != 0) return -1;
  HANDLE file = CreateFile(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Starts as a failure so that a file that cannot be opened is reported; 0 is a valid result and
  // means an empty document.
  int64_t total = -1;
  if (file != INVALID_HANDLE_VALUE) {
    total = 0;
    auto* buffer = new (std::nothrow) char[kBlock];
    if (!buffer) total = -1;
    while (buffer) {
      DWORD got = 0;
      if (!ReadFile(file, buffer, kBlock, &got, nullptr)) {
        total = -1;
        break;
      }
      // A successful read of no bytes is the end of the file.
      if (got == 0) break;
      ULONG written = 0;
      // A stream may accept fewer bytes than offered without failing, for example when its storage
      // is full; the document would then be cut short, so this counts as a failure.
      if (FAILED(stream->Write(buffer, got, &written)) || written != got) {
        total = -1;
        break;
      }
      total += got;
    }
    delete[] buffer;
    CloseHandle(file);
  }
  // The file was opened without sharing, so it must be closed before it can be deleted. Failed
  // copies come through here too and leave no file behind.
  DeleteFile(name);
  return total;
}

// Copies the stream into the holder's temporary file and has the frame
// open it; the window it opens is linked. 0, or -1.
int32_t readDocument(CTarvexDoc* holder, IStream* stream) {
  // A holder carries one document: loading is refused while its window still exists.
  if (liveWindow(holder)) return -1;
  OleApp* a = app();
  if (!a || !a->frame) return -1;
  if (!holder->temporaryFile) {
    char folder[FLR_FULLNAME_SIZE] = {};
    char name[FLR_FULLNAME_SIZE] = {};
    // With too small a buffer GetTempPath returns the size it needs instead of failing, so a
    // result as large as the buffer is an error as well.
    const DWORD n = GetTempPath(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder || GetTempFileName(folder, "OLE", 0, name) == 0) return -1;
    holder->temporaryFile = new (std::nothrow) char[strlen(name) + 1];
    if (!holder->temporaryFile) {
      // GetTempFileName has already created the file, and with no stored name destroyHolder could
      // not find it later.
      DeleteFile(name);
      return -1;
    }
    strcpy(holder->temporaryFile, name);
  }
  // CREATE_ALWAYS empties the file, so a load after an earlier failed one keeps nothing of the
  // former content.
  HANDLE file = CreateFile(holder->temporaryFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  bool ok = true;
  auto* buffer = new (std::nothrow) char[kBlock];
  ok = buffer != nullptr;
  while (ok) {
    ULONG got = 0;
    if (FAILED(stream->Read(buffer, kBlock, &got))) ok = false;
    // No bytes read ends the loop with ok still true; a failed read ends it with ok false.
    if (!ok || got == 0) break;
    DWORD written = 0;
    if (!WriteFile(file, buffer, got, &written, nullptr) || written != got) ok = false;
  }
  delete[] buffer;
  CloseHandle(file);
  // The temporary file stays after a failure; the next load reuses its name, and destroyHolder
  // deletes it.
  if (!ok) return -1;
  // The file is closed by now, since the frame could not open it while this exclusive handle
  // existed. SendMessage returns after the frame has handled the request, so the name stays valid
  // throughout.
  auto window = reinterpret_cast<HWND>(
      SendMessage(a->frame, kOpenEmbeddedFile, 0, reinterpret_cast<LPARAM>(holder->temporaryFile)));
  if (!window) return -1;
  linkWindow(holder, window);
  return 0;
}

// The object and its three parts. Each part's QueryInterface, AddRef and
// Release go to the controlling unknown.
class DocOleObject final : public com::ComObject<IUnknown> {
 public:
  class ObjectPart final : public com::ComPart<IOleObject> {
   public:
    explicit ObjectPart(DocOleObject* o) : ComPart(o), o_(o) {}
    HRESULT SetClientSite(IOleClientSite* site) override;
    HRESULT GetClientSite(IOleClientSite** out) override;
    HRESULT SetHostNames(const WCHAR* containerApp, const WCHAR* containerObject) override;
    HRESULT Close(DWORD option) override;
    HRESULT SetMoniker(DWORD, IUnknown*) override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IUnknown** out) override {
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject** out) override;
    HRESULT DoVerb(LONG verb, void*, IOleClientSite*, LONG, HWND, const void*) override;
    // OLE_S_USEREG tells the caller to take the answer from the class's registry entries;
    // GetUserType and GetMiscStatus do the same.
    HRESULT EnumVerbs(IUnknown** out) override {
      if (out) *out = nullptr;
      return OLE_S_USEREG;
    }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetUserClassID(CLSID* out) override {
      if (!out) return E_POINTER;
      *out = kClassIds[kDocumentClass];
      return S_OK;
    }
    HRESULT GetUserType(DWORD, WCHAR** out) override {
      if (out) *out = nullptr;
      return OLE_S_USEREG;
    }
    HRESULT SetExtent(DWORD aspect, SIZE* size) override;
    HRESULT GetExtent(DWORD aspect, SIZE* size) override;
    HRESULT Advise(IAdviseSink* sink, DWORD* connection) override;
    // The advise holder is made by the first Advise, so without one there is no connection to end.
    HRESULT Unadvise(DWORD connection) override {
      return o_->oleAdvise_ ? o_->oleAdvise_->Unadvise(connection) : E_FAIL;
    }
    HRESULT EnumAdvise(IUnknown** out) override {
      if (out) *out = nullptr;
      return o_->oleAdvise_ ? o_->oleAdvise_->EnumAdvise(out) : E_FAIL;
    }
    HRESULT GetMiscStatus(DWORD, DWORD* status) override {
      if (status) *status = 0;
      return OLE_S_USEREG;
    }
    HRESULT SetColorScheme(const void*) override { return E_NOTIMPL; }

   private:
    // A plain pointer, not a counted reference: the part is a member of this object and lives
    // exactly as long, and a reference of its own would keep the object from ever reaching zero.
    DocOleObject* o_;
  };

  class DataPart final : public com::ComPart<IDataObject> {
   public:
    explicit DataPart(DocOleObject* o) : ComPart(o), o_(o) {}
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override {
      if (!format || !medium) return E_INVALIDARG;
      if (o_->holder_ && format->cfFormat == o_->holder_->embedSource && (format->tymed & TYMED_ISTORAGE)) {
        medium->tymed = TYMED_ISTORAGE;
        return S_OK;
      }
      return DV_E_FORMATETC;
    }
    // Aspect and medium are bit sets, so one common bit is enough: a request for storage or global
    // memory matches "Embed Source", which is offered as storage. The zero test keeps an unset
    // format from matching an empty request. GetData asks here first and then chooses among its
    // own cases.
    HRESULT QueryGetData(FORMATETC* format) override {
      if (!format || !(format->dwAspect & DVASPECT_CONTENT)) return S_FALSE;
      for (const FORMATETC& offered : o_->formats_)
        if (offered.cfFormat != 0 && offered.cfFormat == format->cfFormat && (offered.tymed & format->tymed))
          return S_OK;
      return S_FALSE;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
      if (out) out->ptd = nullptr;
      return DATA_S_SAMEFORMATETC;
    }
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
      if (!format || !medium) return E_INVALIDARG;
      if (format->cfFormat == o_->native_ && o_->native_ != 0 && (format->tymed & TYMED_HGLOBAL) &&
          (format->dwAspect & DVASPECT_CONTENT)) {
        // With release set the caller has given the medium away, so it is freed here; when the
        // format is refused it stays the caller's.
        if (release) ReleaseStgMedium(medium);
        return S_OK;
      }
      return DV_E_FORMATETC;
    }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
      // The registry's format list of the class is not enumerated.
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC* format, DWORD flags, IUnknown* sink, DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override {
      return o_->dataAdvise_ ? o_->dataAdvise_->Unadvise(connection) : E_FAIL;
    }
    HRESULT EnumDAdvise(IUnknown** out) override {
      if (out) *out = nullptr;
      return o_->dataAdvise_ ? o_->dataAdvise_->EnumAdvise(out) : E_FAIL;
    }

   private:
    DocOleObject* o_;
  };

  class PersistPart final : public com::ComPart<IPersistStorage> {
   public:
    explicit PersistPart(DocOleObject* o) : ComPart(o), o_(o) {}
    HRESULT GetClassID(CLSID* out) override {
      if (!out) return E_POINTER;
      *out = kClassIds[kDocumentClass];
      return S_OK;
    }
    HRESULT IsDirty() override { return o_->holder_ && o_->holder_->dirty ? S_OK : S_FALSE; }
    HRESULT InitNew(IStorage* storage) override;
    HRESULT Load(IStorage* storage) override;
    HRESULT Save(IStorage* storage, BOOL sameAsLoad) override;
    HRESULT SaveCompleted(IStorage* storage) override;
    // Lets go of the storage and its stream; SaveCompleted supplies the next pair. A Save in
    // between finds no stream_ and creates one in the storage it is given.
    HRESULT HandsOffStorage() override {
      o_->dropStorage();
      return S_OK;
    }

   private:
    DocOleObject* o_;
  };

  // The object starts without a reference and the holder takes none; the first QueryInterface by a
  // client counts the first one. The holder's format numbers must be registered before this runs,
  // because they are copied here.
  explicit DocOleObject(CTarvexDoc* holder)
      : ComObject(0), holder_(holder), object_(this), data_(this), persist_(this) {
    // Kept in the object as well, since SetData compares against it even after the holder is gone.
    native_ = uint16_t(holder->native);
    // The two arrays run in parallel: ids[1], "Embed Source", goes with media[1], a storage, and
    // ids[3], the bitmap, with a GDI handle. Clipboard format numbers fit in 16 bits, the width of
    // the field in FORMATETC.
    const uint16_t ids[5] = {uint16_t(holder->native), uint16_t(holder->embedSource), uint16_t(holder->descriptor),
                           CF_BITMAP, CF_METAFILEPICT};
    const DWORD media[5] = {TYMED_HGLOBAL, TYMED_ISTORAGE, TYMED_HGLOBAL, TYMED_GDI, TYMED_MFPICT};
    for (int i = 0; i < 5; ++i) formats_[i] = {ids[i], nullptr, DVASPECT_CONTENT, -1, media[i]};
  }

  // The interfaces are the parts, counted by the object.
  HRESULT queryOther(const IID& iid, void** out) override {
    if (iid == IID_IPersist || iid == IID_IPersistStorage)
      *out = static_cast<IPersistStorage*>(&persist_);
    else if (iid == IID_IDataObject)
      *out = static_cast<IDataObject*>(&data_);
    else if (iid == IID_IOleObject)
      *out = static_cast<IOleObject*>(&object_);
    else
      return E_NOINTERFACE;
    // The count belongs to the whole object, so a reference taken through one part may be released
    // through another.
    AddRef();
    return S_OK;
  }
  void lastReleased() override;
  bool unreferenced() const { return references() == 0; }

  // Notification codes of the object.
  void notify(int32_t code) {
    // A code whose receiver is missing does nothing, so callers need not know whether the
    // container has set a site or asked for advice.
    switch (code) {
      case 0:
        if (oleAdvise_) oleAdvise_->SendOnSave();
        break;
      case 1:
        if (oleAdvise_) oleAdvise_->SendOnClose();
        break;
      case 3:
        // The container usually answers by calling Save on the persistence part, so holder_ must
        // still be set; a document without changes is not saved again.
        if (holder_ && holder_->dirty && site_) site_->SaveObject();
        break;
      case 4:
        if (dataAdvise_) dataAdvise_->SendOnDataChange(&data_, 0, 0);
        break;
      case 5:
      // One call serves both codes: 5 reports the window as shown, 6 as hidden.
      case 6:
        if (site_) site_->OnShowWindow(code == 5);
        break;
      case 7:
        if (site_) site_->ShowObject();
        break;
      default:
        break;
    }
  }

  void dropStorage() {
    // The pointers are cleared afterwards, so calling this again releases nothing twice and leaves
    // the object ready for another storage.
    if (stream_) stream_->Release();
    if (storage_) storage_->Release();
    stream_ = nullptr;
    storage_ = nullptr;
  }

  // The holder goes: everything the object holds is let go; the object
  // stays until its last reference.
  void disconnect() {
    dropStorage();
    if (site_) site_->Release();
    if (oleAdvise_) oleAdvise_->Release();
    if (dataAdvise_) dataAdvise_->Release();
    site_ = nullptr;
    oleAdvise_ = nullptr;
    dataAdvise_ = nullptr;
    // From here on the parts find no holder: Save, Load and Close answer E_UNEXPECTED, and
    // liveWindow gives null for the calls that need a window.
    holder_ = nullptr;
  }

  CTarvexDoc* holder_;
  // Set while the object is being torn down, so that a count falling to zero again does not start
  // a second teardown.
  bool dying_ = false;
  int32_t embedded_ = 0;
  // While this is set, InitNew and Load are refused: an object is given its storage once.
  IStorage* storage_ = nullptr;
  IStream* stream_ = nullptr;
  IDataAdviseHolder* dataAdvise_ = nullptr;
  IOleAdviseHolder* oleAdvise_ = nullptr;
  IOleClientSite* site_ = nullptr;
  uint16_t native_ = 0;
  FORMATETC formats_[5];
  ObjectPart object_;
  DataPart data_;
  PersistPart persist_;
};

void destroyHolder(CTarvexDoc* holder);

// Balances the OLE_AddObject in createHolder, so an object that was never counted there must be
// deleted directly instead.
void freeObject(DocOleObject* object) {
  delete object;
  OLE_ObjectDestroyed();
}

void DocOleObject::lastReleased() {
  // destroyHolder takes and releases a reference of its own, which brings the count to zero a
  // second time; that call ends here and leaves the freeing to destroyHolder.
  if (dying_) return;
  dying_ = true;
  if (holder_) destroyHolder(holder_);  // frees this object too
  else freeObject(this);
}

// Reached in two ways: from the object's last Release, with dying_ already set, and from outside,
// as when the window is unlinked, where the container may still hold references. The end of the
// object block tells the two apart.
void destroyHolder(CTarvexDoc* holder) {
  if (!holder) return;
  if (HWND window = liveWindow(holder)) {
    // The window may have been linked to another holder since; its properties then belong to that
    // one and stay.
    if (holderOf(window) == holder) {
      freeProperty(window, kDataProperty);
      freeProperty(window, kContainerProperty);
    }
  }
  if (DocOleObject* object = holder->object) {
    // Marked dirty because notify(3) skips an unchanged document. The save, hide and close notices
    // go out before disconnect, which drops the site and the advise holder they need.
    holder->dirty = 1;
    object->notify(3);
    object->notify(6);
    object->notify(1);
    // This reference keeps the object alive while CoDisconnectObject lets go of the connections
    // from outside, which may be the last ones.
    object->AddRef();
    CoDisconnectObject(object, 0);
    // Remembers whether the last Release led here, because dying_ is set for the next Release in
    // either case.
    const bool dying = object->dying_;
    object->dying_ = true;  // this Release frees nothing
    object->Release();
    object->disconnect();
    holder->object = nullptr;
    // Example: with two references left in the container, the count goes to 3 and back to 2, so
    // the object stays, disconnected, and dying_ is reset. Its last Release then finds no holder
    // and calls freeObject. When the teardown began with the last Release, the count goes from 0
    // to 1 and back, and the object is freed here.
    if (dying || object->unreferenced())
      freeObject(object);
    else
      object->dying_ = false;  // freed at its last Release
  }
  if (holder->temporaryFile) {
    DeleteFile(holder->temporaryFile);
    delete[] holder->temporaryFile;
  }
  delete holder;
}

// The window may be null: it is then linked later by InitNew, Load or OLE_LinkWindow. The new
// object has no reference yet, so the caller must take one or destroy the holder itself.
CTarvexDoc* createHolder(HWND window) {
  auto* holder = new (std::nothrow) CTarvexDoc();
  if (!holder) {
    MSG_LogMsg_Named(-1, MSG_OLE_OBJECT_FAILED, 0, 0, "ole", __LINE__);
    return nullptr;
  }
  // The three formats are registered before the object is made, whose constructor copies their
  // numbers.
  holder->embedSource = RegisterClipboardFormat("Embed Source");
  holder->descriptor = RegisterClipboardFormat("Object Descriptor");
  holder->native = RegisterClipboardFormat(message(MSG_OLE_NATIVE_FORMAT).c_str());
  holder->object = new (std::nothrow) DocOleObject(holder);
  if (!holder->object || !holder->embedSource || !holder->descriptor || !holder->native) {
    MSG_LogMsg_Named(-1, MSG_OLE_OBJECT_FAILED, 0, 0, "ole", __LINE__);
    // The object is not counted yet, so it is deleted directly; with the pointer cleared,
    // destroyHolder sends no notices and frees only the holder.
    delete holder->object;
    holder->object = nullptr;
    destroyHolder(holder);
    return nullptr;
  }
  if (window) linkWindow(holder, window);
  OLE_AddObject();
  return holder;
}

HRESULT writeUserType(IStorage* storage, uint16_t native) {
  const std::u16string type = wide(message(MSG_OLE_USER_TYPE));
  return WriteFmtUserTypeStg(storage, native, type.c_str());
}

// ---- object part ----

HRESULT DocOleObject::ObjectPart::SetClientSite(IOleClientSite* site) {
  if (o_->site_) o_->site_->Release();
  // Null is allowed and detaches the object from its container; the site notices then do nothing.
  o_->site_ = site;
  if (site) site->AddRef();
  return S_OK;
}

HRESULT DocOleObject::ObjectPart::GetClientSite(IOleClientSite** out) {
  if (!out) return E_POINTER;
  *out = o_->site_;
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT DocOleObject::ObjectPart::SetHostNames(const WCHAR* containerApp, const WCHAR* containerObject) {
  o_->embedded_ = 1;
  HWND window = liveWindow(o_->holder_);
  if (window) {
    const std::string name = narrow(containerApp);
    freeProperty(window, kContainerProperty);
    if (HGLOBAL block = globalBlock(name.c_str(), name.size() + 1)) SetProp(window, kContainerProperty, block);
    // The window's page is named after the container's document:
    // "<user type> in <object>".
    auto* docwin = static_cast<DocwinData*>(COM_GetDocWinObject(window));
    if (docwin && OBJ_GetClass(docwin) == OBJCLASS_DOCWIN && docwin->currentPage) {
      const std::string title = message(MSG_OLE_USER_TYPE) + " in " + narrow(containerObject);
      DOC_SetProperty(docwin->currentPage, PROP_NAME, reinterpret_cast<intptr_t>(title.c_str()));
      VIW_SetWindowText(docwin);
    }
    OLE_UpdateMenus(window);
  }
  return S_OK;
}

HRESULT DocOleObject::ObjectPart::Close(DWORD option) {
  CTarvexDoc* holder = o_->holder_;
  // The holder is gone, so there is no document left to close.
  if (!holder) return E_UNEXPECTED;
  HWND window = liveWindow(holder);
  bool save = false;
  // An unchanged document closes without saving and without a question. Options other than these
  // two close without saving here.
  if (option == OLECLOSE_SAVEIFDIRTY) {
    save = holder->dirty != 0;
  } else if (option == OLECLOSE_PROMPTSAVE && holder->dirty) {
    const int answer = MessageBox(window, message(MSG_OLE_ASK_UPDATE).c_str(), message(MSG_OLE_ASK_CAPTION).c_str(),
                                  MB_YESNOCANCEL);
    // Cancel ends the call before anything is saved or closed, and the container learns of it from
    // the result.
    if (answer == IDCANCEL) return OLE_E_PROMPTSAVECANCELLED;
    save = answer == IDYES;
  }
  if (save) {
    // The container is first asked to store the object, and the advise sinks are told of the save
    // afterwards.
    o_->notify(3);
    o_->notify(0);
  }
  // Posted rather than sent, so the window closes after this call has returned and not while the
  // object is still at work in it.
  if (window) PostMessage(window, WM_CLOSE, 0, 0);
  return S_OK;
}

HRESULT DocOleObject::ObjectPart::DoVerb(LONG verb, void*, IOleClientSite*, LONG, HWND, const void*) {
  // The standard verbs run from OLEIVERB_HIDE (-3) to OLEIVERB_PRIMARY (0). Hide has its own
  // branch; the other three show the window. A verb of 1 is refused.
  if (verb < OLEIVERB_HIDE || verb > OLEIVERB_PRIMARY) return OLEOBJ_S_INVALIDVERB;
  HWND window = liveWindow(o_->holder_);
  if (!window) return E_UNEXPECTED;
  // Climbs to the outermost window. If that is the program's frame, it is shown or hidden through
  // COM_UI_ShowTarvex; a separate top window is handled directly.
  HWND top = window;
  while (HWND parent = GetParent(top)) top = parent;
  OleApp* a = app();
  const bool frame = a && top == a->frame;
  if (verb == OLEIVERB_HIDE) {
    if (frame)
      COM_UI_ShowTarvex(0);
    else
      ShowWindow(top, SW_HIDE);
    o_->notify(6);
    return S_OK;
  }
  if (frame)
    COM_UI_ShowTarvex(1);
  else
    ShowWindow(top, SW_SHOWNORMAL);
  SetFocus(window);
  o_->notify(7);
  o_->notify(5);
  return S_OK;
}

HRESULT DocOleObject::ObjectPart::SetExtent(DWORD aspect, SIZE* size) {
  if (aspect != DVASPECT_CONTENT || !size) return E_FAIL;
  HWND window = liveWindow(o_->holder_);
  if (!window) return E_FAIL;
  // The size arrives in 0.01 mm: 5080 wide at 96 dpi becomes 192 pixels. It applies to the whole
  // window with its borders, as in GetExtent.
  const int cx = toPixels(size->cx, screenDpi(LOGPIXELSX));
  const int cy = toPixels(size->cy, screenDpi(LOGPIXELSY));
  // SWP_NOMOVE makes the two zeros for the position count for nothing.
  SetWindowPos(window, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
  // Called on the object directly, so unlike OLE_Advise with code 4 it does not mark the document
  // as changed.
  o_->notify(4);
  InvalidateRect(window, nullptr, TRUE);
  return S_OK;
}

HRESULT DocOleObject::ObjectPart::GetExtent(DWORD aspect, SIZE* size) {
  if (aspect != DVASPECT_CONTENT || !size) return E_FAIL;
  HWND window = liveWindow(o_->holder_);
  RECT r{};
  if (!window || !GetWindowRect(window, &r)) return E_FAIL;
  size->cx = toMm100(r.right - r.left, screenDpi(LOGPIXELSX));
  size->cy = toMm100(r.bottom - r.top, screenDpi(LOGPIXELSY));
  return S_OK;
}

HRESULT DocOleObject::ObjectPart::Advise(IAdviseSink* sink, DWORD* connection) {
  // The advise holder is made at the first request; after a failure the pointer is null again, so
  // a later call tries anew.
  if (!o_->oleAdvise_ && FAILED(CreateOleAdviseHolder(&o_->oleAdvise_))) {
    o_->oleAdvise_ = nullptr;
    return E_OUTOFMEMORY;
  }
  return o_->oleAdvise_->Advise(sink, connection);
}

// ---- data part ----

HRESULT DocOleObject::DataPart::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  CTarvexDoc* holder = o_->holder_;
  if (!holder || QueryGetData(format) != S_OK) return DV_E_FORMATETC;
  HWND window = liveWindow(holder);
  if (format->cfFormat == holder->embedSource && window) {
    // "Embed Source" is a storage in memory with the same "CONTENTS" stream that Save writes, plus
    // the class and user type, so a receiver can load an object from it.
    IStorage* storage = nullptr;
    if (FAILED(plat_StgCreateInMemory(&storage))) return E_OUTOFMEMORY;
    IStream* stream = nullptr;
    bool ok = SUCCEEDED(WriteClassStg(storage, &kClassIds[kDocumentClass])) &&
              SUCCEEDED(writeUserType(storage, o_->native_)) &&
              SUCCEEDED(storage->CreateStream(kContents, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                              0, &stream));
    if (ok) ok = writeDocument(holder, stream) >= 0;
    // The stream is released before the storage is handed over or discarded; it may be null when
    // an earlier step failed.
    if (stream) stream->Release();
    if (!ok) {
      storage->Release();
      return STG_E_WRITEFAULT;
    }
    medium->tymed = TYMED_ISTORAGE;
    medium->pstg = storage;
    // With no release object the receiver owns the storage and frees it through ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  if (format->cfFormat == CF_BITMAP && window) {
    RECT client{};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    if (!dc) return E_OUTOFMEMORY;
    HDC memory = CreateCompatibleDC(dc);
    // Made for the window's context, not the memory one: a new memory context holds a monochrome
    // bitmap, and a bitmap compatible with it would have no colours.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
    ReleaseDC(window, dc);
    if (!bitmap) {
      if (memory) DeleteDC(memory);
      return E_OUTOFMEMORY;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    const int32_t drawn = VIW_OleRenderBitmap(COM_GetDocWinObject(window), memory);
    // The bitmap must be out of the memory context before it is deleted or passed on, since GDI
    // does not delete a selected bitmap and another context could not select it.
    SelectObject(memory, old);
    DeleteDC(memory);
    if (drawn != 0) {
      DeleteObject(bitmap);
      return E_FAIL;
    }
    medium->tymed = TYMED_GDI;
    medium->hBitmap = bitmap;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  // The native format is never given; the descriptor and the metafile
  // picture are made only for the clipboard's renderings.
  return DV_E_FORMATETC;
}

HRESULT DocOleObject::DataPart::DAdvise(FORMATETC* format, DWORD flags, IUnknown* sink, DWORD* connection) {
  // Zero means no connection, so failed calls leave a number that stands for none.
  if (connection) *connection = 0;
  if (!sink) return E_INVALIDARG;
  if (!o_->dataAdvise_ && FAILED(CreateDataAdviseHolder(&o_->dataAdvise_))) {
    o_->dataAdvise_ = nullptr;
    return E_OUTOFMEMORY;
  }
  // The sink comes as a plain IUnknown, so its advise interface is asked for first. The advise
  // holder keeps its own reference, which is why this one is released whatever the result.
  IAdviseSink* adviseSink = nullptr;
  if (FAILED(sink->QueryInterface(IID_IAdviseSink, reinterpret_cast<void**>(&adviseSink))) || !adviseSink)
    return E_INVALIDARG;
  const HRESULT hr = o_->dataAdvise_->Advise(this, format, flags, adviseSink, connection);
  adviseSink->Release();
  return hr;
}

// ---- persistence part ----

HRESULT DocOleObject::PersistPart::InitNew(IStorage* storage) {
  CTarvexDoc* holder = o_->holder_;
  if (!holder) return E_UNEXPECTED;
  // A storage is already set by an earlier InitNew or Load.
  if (o_->storage_) return E_UNEXPECTED;
  if (!storage) return STG_E_INVALIDPOINTER;
  // A window linked beforehand is used as it is; otherwise the frame opens an empty one. That one
  // is marked dirty because its stream holds no document yet.
  if (!liveWindow(holder)) {
    OleApp* a = app();
    HWND window = a && a->frame ? reinterpret_cast<HWND>(SendMessage(a->frame, kNewEmbeddedWindow, 0,
                                                                     reinterpret_cast<LPARAM>(holder)))
                                : nullptr;
    if (!window) return E_OUTOFMEMORY;
    linkWindow(holder, window);
    holder->dirty = 1;
  }
  IStream* stream = nullptr;
  // The stream is created empty and kept open, so that a later Save with sameAsLoad can write into
  // it.
  HRESULT hr = storage->CreateStream(kContents, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = WriteClassStg(storage, &kClassIds[kDocumentClass])) ||
      FAILED(hr = writeUserType(storage, o_->native_))) {
    stream->Release();
    return hr;
  }
  // The storage is kept only after each step has succeeded; after a failure storage_ is still null
  // and the call can be repeated.
  storage->AddRef();
  o_->storage_ = storage;
  o_->stream_ = stream;
  return S_OK;
}

HRESULT DocOleObject::PersistPart::Load(IStorage* storage) {
  CTarvexDoc* holder = o_->holder_;
  if (!holder || o_->storage_) return E_UNEXPECTED;
  if (!storage) return STG_E_INVALIDPOINTER;
  IStream* stream = nullptr;
  // Opened for writing as well, although loading just reads: the stream is kept for a later Save
  // to the same storage.
  if (FAILED(storage->OpenStream(kContents, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stream)) || !stream)
    return STG_E_READFAULT;
  // The window is opened and linked here; the storage is taken over only when that has worked.
  if (readDocument(holder, stream) != 0) {
    stream->Release();
    return STG_E_READFAULT;
  }
  storage->AddRef();
  o_->storage_ = storage;
  o_->stream_ = stream;
  return S_OK;
}

HRESULT DocOleObject::PersistPart::Save(IStorage* storage, BOOL sameAsLoad) {
  CTarvexDoc* holder = o_->holder_;
  if (!holder) return E_UNEXPECTED;
  if (!storage) return STG_E_INVALIDPOINTER;
  IStream* stream = nullptr;
  if (sameAsLoad && o_->stream_) {
    stream = o_->stream_;
    // This extra reference lets the single Release after writing serve both branches, while
    // stream_ keeps its own.
    stream->AddRef();
    // The stream is written again from its start: what a longer document
    // left behind is cut off.
    if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)) || FAILED(stream->SetSize(0))) {
      stream->Release();
      return STG_E_WRITEFAULT;
    }
  } else {
    // Used for another storage, and also for the same one when no stream is held, as after
    // HandsOffStorage.
    HRESULT hr = storage->CreateStream(kContents, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr) || !stream) return FAILED(hr) ? hr : STG_E_WRITEFAULT;
    writeUserType(storage, o_->native_);
  }
  const int64_t written = writeDocument(holder, stream);
  stream->Release();
  if (written < 0) return STG_E_WRITEFAULT;
  // Cleared after the whole document has been written; a failed save leaves the mark, so the
  // document is offered for saving again.
  holder->dirty = 0;
  return S_OK;
}

HRESULT DocOleObject::PersistPart::SaveCompleted(IStorage* storage) {
  // Null means that the container stays with the present storage, so nothing changes.
  if (!storage) return S_OK;
  IStream* stream = nullptr;
  // The new stream is opened before the old pair is dropped, so a failure leaves the object with
  // what it had.
  const HRESULT hr = storage->OpenStream(kContents, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stream);
  if (FAILED(hr)) return hr;
  // Counted before dropStorage, because the storage may be the one already held, whose last
  // reference could otherwise go there.
  storage->AddRef();
  o_->dropStorage();
  o_->storage_ = storage;
  o_->stream_ = stream;
  return S_OK;
}

// ---- renderings for the clipboard and for dragging ----

// The object descriptor: the class, the aspect, the size (0.01 mm), no
// point, status 1, and the user type as both the full name and the source,
// written field by field (little-endian) with the texts behind.
HGLOBAL objectDescriptor(HWND window) {
  RECT r{};
  if (!GetWindowRect(window, &r)) return nullptr;
  const std::u16string type = wide(message(MSG_OLE_USER_TYPE));
  // The size of the fixed fields: 4 for the length, 16 for the class, 4 for the aspect, 8 for the
  // size, 8 for the point, 4 for the status and 8 for the two offsets. It must change with the
  // fields written below.
  constexpr uint32_t kFixed = 52;
  // The user type "Doc" takes (3 + 1) * 2 = 8 bytes; the total is then 52 + 16 = 68, with the
  // texts at offsets 52 and 60.
  const uint32_t textBytes = uint32_t(type.size() + 1) * 2;
  std::string b;
  auto u16 = [&](uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
  };
  // Writes the low half first, so the bytes come out little-endian whatever the machine's own
  // order.
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const CLSID& id = kClassIds[kDocumentClass];
  u32(kFixed + 2 * textBytes);
  u32(id.Data1);
  u16(id.Data2);
  u16(id.Data3);
  for (uint8_t c : id.Data4) b += char(c);
  u32(DVASPECT_CONTENT);
  u32(uint32_t(toMm100(r.right - r.left, screenDpi(LOGPIXELSX))));
  u32(uint32_t(toMm100(r.bottom - r.top, screenDpi(LOGPIXELSY))));
  u32(0);
  u32(0);
  u32(1);
  // The two offsets count from the start of the block; the texts follow in this order, each with
  // its closing zero.
  u32(kFixed);
  u32(kFixed + textBytes);
  for (int twice = 0; twice < 2; ++twice) {
    for (char16_t c : type) u16(c);
    u16(0);
  }
  return globalBlock(b.data(), b.size());
}

// The metafile picture: the window's client area drawn by the view library
// into a metafile in MM_ANISOTROPIC, its size in 0.01 mm.
HGLOBAL metafilePicture(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  HDC dc = CreateMetaFile(nullptr);
  if (!dc) return nullptr;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // The window extent in client pixels lets whoever plays the metafile stretch it to a rectangle
  // of its own.
  SetWindowExtEx(dc, client.right, client.bottom, nullptr);
  const int32_t drawn = VIW_OleRenderMetafile(COM_GetDocWinObject(window), dc);
  // Closed even after a failed drawing, because closing turns the context into the metafile handle
  // that has to be deleted.
  HMETAFILE metafile = CloseMetaFile(dc);
  if (!metafile || drawn != 0) {
    if (metafile) DeleteMetaFile(metafile);
    return nullptr;
  }
  METAFILEPICT picture{MM_ANISOTROPIC, toMm100(client.right, screenDpi(LOGPIXELSX)),
                       toMm100(client.bottom, screenDpi(LOGPIXELSY)), metafile};
  HGLOBAL block = globalBlock(&picture, sizeof picture);
  // The block carries just the handle. Once it is made, the metafile goes with it to the new
  // owner; without it the metafile is still ours to delete.
  if (!block) DeleteMetaFile(metafile);
  return block;
}

// A new data-transfer object holding the document's renderings, in this
// order: "Embed Source", "Object Descriptor", a bitmap, a metafile picture
// (the native format is never made). One that cannot be made is left out.
HRESULT makeRenderings(CTarvexDoc* holder, IDataObject** out) {
  *out = nullptr;
  HWND window = liveWindow(holder);
  if (!window || !holder->object) return E_FAIL;
  IDataObject* data = nullptr;
  HRESULT hr = CoCreateInstance(&kClassIds[kTransferClass], nullptr, CLSCTX_INPROC_SERVER, &IID_IDataObject,
                                reinterpret_cast<void**>(&data));
  if (FAILED(hr)) return hr;
  IDataObject* source = nullptr;
  holder->object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&source));
  int offered = 0;
  auto offer = [&](UINT format, DWORD tymed, STGMEDIUM& medium) {
    FORMATETC f{uint16_t(format), nullptr, DVASPECT_CONTENT, -1, tymed};
    // With TRUE a successful SetData takes the medium over; after a refusal it still belongs to
    // this function and is released here.
    if (SUCCEEDED(data->SetData(&f, &medium, TRUE))) ++offered;
    else ReleaseStgMedium(&medium);
  };
  auto fromSource = [&](UINT format, DWORD tymed) {
    FORMATETC f{uint16_t(format), nullptr, DVASPECT_CONTENT, -1, tymed};
    STGMEDIUM medium;
    // A rendering that GetData cannot make is passed over, and the others are still offered.
    if (source && SUCCEEDED(source->GetData(&f, &medium))) offer(format, tymed, medium);
  };
  fromSource(holder->embedSource, TYMED_ISTORAGE);
  if (HGLOBAL descriptor = objectDescriptor(window)) {
    STGMEDIUM medium;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = descriptor;
    offer(holder->descriptor, TYMED_HGLOBAL, medium);
  }
  fromSource(CF_BITMAP, TYMED_GDI);
  if (HGLOBAL picture = metafilePicture(window)) {
    STGMEDIUM medium;
    medium.tymed = TYMED_MFPICT;
    medium.hMetaFilePict = picture;
    offer(CF_METAFILEPICT, TYMED_MFPICT, medium);
  }
  if (source) source->Release();
  // An empty transfer object is of no use to a drag or the clipboard, so it counts as a failure.
  if (offered == 0) {
    data->Release();
    return E_FAIL;
  }
  *out = data;
  return S_OK;
}

// The source of a drag of a document: Escape cancels, letting go of the
// left button drops, the system's cursors show the effect.
class DocDropSource final : public com::ComObject<IDropSource> {
 public:
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    // Escape is looked at first, so it cancels even when the button is let go at the same moment.
    if (escapePressed) return DRAGDROP_S_CANCEL;
    return (keyState & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ~DocDropSource() = default;
};

HRESULT DocOleObject::ObjectPart::GetClipboardData(DWORD, IDataObject** out) {
  if (!out) return E_POINTER;
  return makeRenderings(o_->holder_, out);
}

}  // namespace
}  // namespace tarvex::ole

using namespace tarvex::ole;

TARVEX_API void OLE_LinkWindow(void* holder, HWND window) {
  if (!app()) return;
  linkWindow(static_cast<CTarvexDoc*>(holder), window);
}

TARVEX_API void OLE_UnlinkWindow(HWND window) {
  if (!app() || !window) return;
  // The holder must be read before its property is freed, which is the only way from the window to
  // it.
  CTarvexDoc* holder = holderOf(window);
  freeProperty(window, kDataProperty);
  freeProperty(window, kContainerProperty);
  if (holder) {
    // Cleared because the window is going and its properties are already freed; destroyHolder then
    // leaves the window alone.
    holder->window = nullptr;
    destroyHolder(holder);
  }
}

TARVEX_API int32_t OLE_IsEmbeddedObject(HWND window) {
  if (!app()) return 0;
  return holderOf(window) ? 1 : 0;
}

TARVEX_API int32_t OLE_Advise(HWND window, int32_t code) {
  if (!app()) return -1;
  CTarvexDoc* holder = holderOf(window);
  if (!holder || !holder->object) return -1;
  // An edit makes the document differ from what the container holds.
  if (code == 4) holder->dirty = 1;
  // The change mark is set before the notice goes out, so a container that asks IsDirty in reply
  // gets the new state.
  holder->object->notify(code);
  return 0;
}

TARVEX_API HRESULT ole_CreateDocumentObject(const IID* iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!iid || !app()) return E_UNEXPECTED;
  // The object starts without a window; the container's InitNew or Load provides it.
  CTarvexDoc* holder = createHolder(nullptr);
  if (!holder) return E_OUTOFMEMORY;
  const HRESULT hr = holder->object->QueryInterface(*iid, out);
  // The refused query took no reference, so no later Release would free the object and its holder.
  // After a success the caller's reference keeps both alive.
  if (FAILED(hr)) destroyHolder(holder);
  return hr;
}

// The renderings of a window's document: its own holder's, or those of a
// holder lent to it for the moment (destroyed with its last reference).
static HRESULT windowRenderings(HWND window, IDataObject** data) {
  CTarvexDoc* holder = holderOf(window);
  // A window that is not embedded has no holder; the one made for it must leave no trace on the
  // window afterwards.
  const bool temporary = holder == nullptr;
  if (temporary && !(holder = createHolder(window))) return E_OUTOFMEMORY;
  // The renderings hold the object while they are made: its last release
  // (the temporary holder's) destroys the holder.
  IUnknown* held = nullptr;
  holder->object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held));
  const HRESULT hr = makeRenderings(holder, data);
  if (temporary) {
    // Unlinked before the last reference goes, so the window no longer counts as embedded and
    // destroyHolder does not touch it.
    freeProperty(window, kDataProperty);
    holder->window = nullptr;
  }
  // For a temporary holder this is the last reference, and lastReleased destroys the holder; for
  // the window's own holder it just returns the reference taken above.
  if (held) held->Release();
  else if (temporary) destroyHolder(holder);
  return hr;
}

TARVEX_API int32_t OLE_InitiateDrag(HWND window) {
  if (!app() || !window || !IsWindow(window)) return -1;
  IDataObject* data = nullptr;
  if (FAILED(windowRenderings(window, &data))) return -1;
  auto* source = new (std::nothrow) DocDropSource();
  if (!source) {
    data->Release();
    return -1;
  }
  DWORD effect = DROPEFFECT_NONE;
  // Runs until the drag ends, asking the source at each change of the keys or buttons whether to
  // go on.
  const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  source->Release();
  data->Release();
  // 1 means dropped and 0 cancelled or failed; the earlier returns of -1 mean that the drag never
  // began.
  return hr == DRAGDROP_S_DROP ? 1 : 0;
}

TARVEX_API int32_t OLE_DocumentToClipboard(HWND window, int32_t) {
  OleApp* a = app();
  if (!a || !window || !IsWindow(window)) return -1;
  IDataObject* data = nullptr;
  if (FAILED(windowRenderings(window, &data))) return -1;
  if (a->clipboard) {
    // If the clipboard still refers to the program's earlier object, its data is rendered there
    // before the reference is given up.
    if (OleIsCurrentClipboard(a->clipboard) == S_OK) OleFlushClipboard();
    a->clipboard->Release();
    a->clipboard = nullptr;
  }
  const HRESULT set = OleSetClipboard(data);
  // On success the reference passes to a->clipboard, to be compared and released by the next copy.
  if (SUCCEEDED(set)) a->clipboard = data;
  else data->Release();
  return SUCCEEDED(set) ? 0 : -1;
}
