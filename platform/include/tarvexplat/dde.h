/* Dynamic data exchange between the user's processes: the DDE management
 * library (instances, string handles, data handles, conversations and
 * transactions, with Windows' names and numbers) and the helpers of raw
 * DDE messages (packed lParams). Services are found through "dde-<SERVICE>"
 * entries of the per-user directory; everything travels by value over the
 * message exchange of tarvexplat/ipc.h, which DdeInitialize joins. A thread
 * that waits in a transaction answers the transactions and sends that reach
 * it meanwhile, so a callback that pumps messages is entered again. */
#ifndef TARVEXPLAT_DDE_H
#define TARVEXPLAT_DDE_H

#include "tarvexplat/types.h"
#include "tarvexplat/win.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct plat_hsz* HSZ;
typedef struct plat_hddedata* HDDEDATA;
typedef struct plat_hconv* HCONV;
typedef struct plat_hconvlist* HCONVLIST;
typedef HDDEDATA (*PFNCALLBACK)(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                uintptr_t data1, uintptr_t data2);

#ifndef CF_TEXT
#define CF_TEXT 1
#endif
#define CP_WINANSI 1004

/* Transaction kinds: the class in the high bits, the number in the low. */
#define XTYPF_NOBLOCK 0x0002u
#define XTYPF_NODATA 0x0004u
#define XTYPF_ACKREQ 0x0008u
#define XCLASS_MASK 0xFC00u
#define XCLASS_BOOL 0x1000u
#define XCLASS_DATA 0x2000u
#define XCLASS_FLAGS 0x4000u
#define XCLASS_NOTIFICATION 0x8000u
#define XTYP_ERROR (0x0000u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_ADVDATA (0x0010u | XCLASS_FLAGS)
#define XTYP_ADVREQ (0x0020u | XCLASS_DATA | XTYPF_NOBLOCK)
#define XTYP_ADVSTART (0x0030u | XCLASS_BOOL)
#define XTYP_ADVSTOP (0x0040u | XCLASS_NOTIFICATION)
#define XTYP_EXECUTE (0x0050u | XCLASS_FLAGS)
#define XTYP_CONNECT (0x0060u | XCLASS_BOOL | XTYPF_NOBLOCK)
#define XTYP_CONNECT_CONFIRM (0x0070u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_XACT_COMPLETE (0x0080u | XCLASS_NOTIFICATION)
#define XTYP_POKE (0x0090u | XCLASS_FLAGS)
#define XTYP_REGISTER (0x00A0u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_REQUEST (0x00B0u | XCLASS_DATA)
#define XTYP_DISCONNECT (0x00C0u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_UNREGISTER (0x00D0u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_WILDCONNECT (0x00E0u | XCLASS_DATA | XTYPF_NOBLOCK)
#define XTYP_MASK 0x00F0u
#define XTYP_SHIFT 4

/* What a callback answers for XCLASS_FLAGS transactions. */
#define DDE_FACK 0x8000u
#define DDE_FBUSY 0x4000u
#define DDE_FNOTPROCESSED 0x0000u

#define APPCMD_CLIENTONLY 0x00000010u
#define APPCMD_FILTERINITS 0x00000020u
#define CBF_SKIP_CONNECT_CONFIRMS 0x00040000u
#define CBF_SKIP_REGISTRATIONS 0x00080000u
#define CBF_SKIP_UNREGISTRATIONS 0x00100000u
#define CBF_SKIP_DISCONNECTS 0x00200000u

#define DNS_REGISTER 0x0001u
#define DNS_UNREGISTER 0x0002u

#define HDATA_APPOWNED 0x0001u
#define TIMEOUT_ASYNC 0xFFFFFFFFu

#define DMLERR_NO_ERROR 0
#define DMLERR_ADVACKTIMEOUT 0x4000
#define DMLERR_BUSY 0x4001
#define DMLERR_DATAACKTIMEOUT 0x4002
#define DMLERR_DLL_NOT_INITIALIZED 0x4003
#define DMLERR_DLL_USAGE 0x4004
#define DMLERR_EXECACKTIMEOUT 0x4005
#define DMLERR_INVALIDPARAMETER 0x4006
#define DMLERR_LOW_MEMORY 0x4007
#define DMLERR_MEMORY_ERROR 0x4008
#define DMLERR_NOTPROCESSED 0x4009
#define DMLERR_NO_CONV_ESTABLISHED 0x400A
#define DMLERR_POKEACKTIMEOUT 0x400B
#define DMLERR_POSTMSG_FAILED 0x400C
#define DMLERR_REENTRANCY 0x400D
#define DMLERR_SERVER_DIED 0x400E
#define DMLERR_SYS_ERROR 0x400F
#define DMLERR_UNADVACKTIMEOUT 0x4010
#define DMLERR_UNFOUND_QUEUE_ID 0x4011

typedef struct tagHSZPAIR {
  HSZ hszSvc;
  HSZ hszTopic;
} HSZPAIR;

typedef struct tagCONVCONTEXT {
  UINT cb;
  UINT wFlags;
  UINT wCountryID;
  int iCodePage;
  DWORD dwLangID;
  DWORD dwSecurity;
} CONVCONTEXT;

/* What DdeQueryConvInfo tells of a conversation (the fields kept). */
typedef struct tagCONVINFO {
  DWORD cb;
  HCONV hConvPartner;
  HSZ hszSvcPartner;
  HSZ hszServiceReq;
  HSZ hszTopic;
  UINT wStatus;
  HWND hwndPartner;
} CONVINFO;
#define ST_CONNECTED 0x0001u
#define ST_ADVISE 0x0002u
#define ST_ISLOCAL 0x0004u
#define ST_CLIENT 0x0010u

/* Instances. The callback gets the transactions of the instance's
 * conversations, on the thread that called DdeInitialize, while it waits
 * for messages or for another transaction. */
PLAT_API UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD command, DWORD reserved);
PLAT_API BOOL DdeUninitialize(DWORD instance);
PLAT_API UINT DdeGetLastError(DWORD instance);

/* String handles: one handle per text without case, counted. The handles a
 * callback is given are its own until it returns; DdeKeepStringHandle
 * keeps one beyond it. */
PLAT_API HSZ DdeCreateStringHandle(DWORD instance, const char* text, int codePage);
PLAT_API BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz);
PLAT_API BOOL DdeKeepStringHandle(DWORD instance, HSZ hsz);
/* The text's length; with a buffer (size > 0) copies at most size-1 bytes. */
PLAT_API DWORD DdeQueryString(DWORD instance, HSZ hsz, char* out, DWORD size, int codePage);
/* 0 when equal (without case), -1 or 1 in the order of the texts. */
PLAT_API int DdeCmpStringHandles(HSZ a, HSZ b);

/* Data handles. A handle made with HDATA_APPOWNED stays the maker's to
 * free; any other is handed over by the transaction or callback answer
 * that carries it. Data a callback is given lives until it returns. */
PLAT_API HDDEDATA DdeCreateDataHandle(DWORD instance, const void* data, DWORD size, DWORD offset, HSZ item,
                                      UINT format, UINT command);
PLAT_API HDDEDATA DdeAddData(HDDEDATA data, const void* bytes, DWORD size, DWORD offset);
/* Copies from offset, at most size bytes; with no buffer answers the size. */
PLAT_API DWORD DdeGetData(HDDEDATA data, void* out, DWORD size, DWORD offset);
PLAT_API unsigned char* DdeAccessData(HDDEDATA data, DWORD* size);
PLAT_API BOOL DdeUnaccessData(HDDEDATA data);
PLAT_API BOOL DdeFreeDataHandle(HDDEDATA data);

/* Services, conversations, transactions. */
PLAT_API HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command);
PLAT_API HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, const CONVCONTEXT* context);
PLAT_API BOOL DdeDisconnect(HCONV conv);
PLAT_API HCONVLIST DdeConnectList(DWORD instance, HSZ service, HSZ topic, HCONVLIST previous,
                                  const CONVCONTEXT* context);
PLAT_API HCONV DdeQueryNextServer(HCONVLIST list, HCONV previous);
PLAT_API BOOL DdeDisconnectList(HCONVLIST list);
PLAT_API UINT DdeQueryConvInfo(HCONV conv, DWORD transaction, CONVINFO* info);
/* Data: bytes and their count, or a data handle with size 0xFFFFFFFF.
 * Execute and poke answer TRUE when acknowledged; request answers the data
 * (the caller frees it); advise start and stop TRUE when accepted. The
 * result word gets the partner's flags (DDE_FACK, DDE_FBUSY). */
PLAT_API HDDEDATA DdeClientTransaction(const void* data, DWORD size, HCONV conv, HSZ item, UINT format, UINT type,
                                       DWORD timeoutMs, DWORD* result);
/* Every advise link on the topic and item gets the item's data (asked
 * from the server's callback with XTYP_ADVREQ) as XTYP_ADVDATA. */
PLAT_API BOOL DdePostAdvise(DWORD instance, HSZ topic, HSZ item);

/* Raw DDE messages. Atoms and memory blocks named by them travel by value
 * between processes; each side frees its own copies. */
#define WM_DDE_FIRST 0x03E0
#define WM_DDE_INITIATE 0x03E0
#define WM_DDE_TERMINATE 0x03E1
#define WM_DDE_ADVISE 0x03E2
#define WM_DDE_UNADVISE 0x03E3
#define WM_DDE_ACK 0x03E4
#define WM_DDE_DATA 0x03E5
#define WM_DDE_REQUEST 0x03E6
#define WM_DDE_POKE 0x03E7
#define WM_DDE_EXECUTE 0x03E8
#define WM_DDE_LAST 0x03E8
#define HWND_BROADCAST ((HWND)(uintptr_t)0xFFFF)
/* The two values of a posted WM_DDE_ACK (and the other posted DDE messages
 * with two values) in one lParam; FreeDDElParam frees it. */
PLAT_API LPARAM PackDDElParam(UINT message, uintptr_t low, uintptr_t high);
PLAT_API BOOL UnpackDDElParam(UINT message, LPARAM packed, uintptr_t* low, uintptr_t* high);
PLAT_API BOOL FreeDDElParam(UINT message, LPARAM packed);
/* Test hook: packed lParams not yet freed. */
PLAT_API int plat_DdePackedCount(void);
/* Test hook: string handles, data handles and conversations held. */
PLAT_API void plat_DdeCounts(int* strings, int* data, int* conversations);
/* Test hook: forgets every instance, handle and conversation, and numbers
 * them from 1 again. */
PLAT_API void plat_DdeReset(void);
/* Test hook: with no conversation open, the next one is numbered 1. */
PLAT_API void plat_DdeNumberFromOne(void);

#ifdef __cplusplus
}
#endif
#endif
