// A stand-in for the main program in the client library's tests: it links
// the platform layer only, makes a "Tarvex:Frame" window and answers every
// request block as the script file says, telling the test what came:
//   --out=FD        where it tells (first line "pid N", then "frame H")
//   --dir=PATH      the per-user directory to take part in
//   --script=FILE   read anew for each block: "result N" and any number of
//                   "put AT HEX" lines (bytes written into the block at AT
//                   before it goes back)
//   --dde           also a DDE server "Tarvex", topic "imaging": an execute
//                   is told as "execute TEXT" and acknowledged, except
//                   "[fail]" (not processed); a request for ITEM answers
//                   "1,ITEM" and is told as "request ITEM"; an advise
//                   start or stop is told as "advstart ITEM", "advstop ITEM"
//   --replies=FILE  read anew for each request: lines "ITEM<TAB>REPLY" give
//                   the reply to ITEM ("-" for none); the first match holds;
//                   an ITEM ending in "*" matches every item it begins
// Each block is told as "block NAME SIZE HEX" (the whole block as it came).
// Like the main program it writes the block back whatever the result, so
// the tests see that the library copies results only on 0.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarvexplat.h"

namespace {

int g_out = 2;
UINT g_cmd = 0, g_result = 0;
std::string g_script, g_replies;

void say(const std::string& line) {
  const std::string l = line + "\n";
  if (write(g_out, l.data(), l.size()) < 0) _exit(3);
}

void answer(WPARAM pid, LPARAM address) {
  HANDLE process = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  unsigned char header[45] = {};
  if (!ReadProcessMemory(process, reinterpret_cast<void*>(address), header, sizeof header, nullptr)) return;
  const size_t size = header[0] | (header[1] << 8);
  std::vector<unsigned char> block(size < 45 ? 45 : size);
  ReadProcessMemory(process, reinterpret_cast<void*>(address), block.data(), block.size(), nullptr);
  char name[34] = {};
  memcpy(name, header + 8, 33);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : block) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  say("block " + std::string(name) + " " + std::to_string(size) + " " + hex);
  int32_t result = 0;
  std::ifstream in(g_script);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "result") {
      words >> result;
    } else if (word == "put") {
      size_t at = 0;
      std::string bytes;
      words >> at >> bytes;
      for (size_t i = 0; i + 1 < bytes.size() && at < block.size(); i += 2, ++at)
        block[at] = static_cast<unsigned char>(strtoul(bytes.substr(i, 2).c_str(), nullptr, 16));
    }
  }
  WriteProcessMemory(process, reinterpret_cast<void*>(address), block.data(), size, nullptr);
  const DWORD thread = header[41] | (header[42] << 8) | (header[43] << 16) | (DWORD{header[44]} << 24);
  PostThreadMessage(thread, g_result, static_cast<WPARAM>(static_cast<intptr_t>(result)), 0);
  CloseHandle(process);
}

DWORD g_dde = 0;
HSZ g_service = nullptr, g_topic = nullptr;

std::string itemText(HSZ hsz) {
  char text[256] = {};
  DdeQueryString(g_dde, hsz, text, sizeof text, CP_WINANSI);
  return text;
}

HDDEDATA ddeCallback(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, uintptr_t, uintptr_t) {
  switch (type) {
    case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(uintptr_t{hsz1 == g_topic ? 1u : 0u});
    case XTYP_EXECUTE: {
      char text[512] = {};
      DdeGetData(data, text, sizeof text - 1, 0);
      say(std::string("execute ") + text);
      return reinterpret_cast<HDDEDATA>(uintptr_t{strcmp(text, "[fail]") == 0 ? DDE_FNOTPROCESSED : DDE_FACK});
    }
    case XTYP_ADVSTART: say("advstart " + itemText(hsz2)); return reinterpret_cast<HDDEDATA>(uintptr_t{1});
    case XTYP_ADVSTOP: say("advstop " + itemText(hsz2)); return nullptr;
    case XTYP_REQUEST: {
      const std::string item = itemText(hsz2);
      say("request " + item);
      std::string reply = "1," + item;
      std::ifstream in(g_replies);
      std::string line;
      while (!g_replies.empty() && std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // "ITEM*" stands for every item that begins with ITEM.
        const bool prefix = tab > 0 && line[tab - 1] == '*';
        const size_t length = prefix ? tab - 1 : tab;
        if (line.compare(0, length, item, 0, length) != 0 || (!prefix && tab != item.size()) || item.size() < length)
          continue;
        reply = line.substr(tab + 1);
        if (reply == "-") return nullptr;
        break;
      }
      return DdeCreateDataHandle(g_dde, reply.c_str(), static_cast<DWORD>(reply.size() + 1), 0, hsz2, CF_TEXT, 0);
    }
    default: return nullptr;
  }
}

LRESULT frameProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == g_cmd && g_cmd != 0) {
    answer(w, l);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, msg, w, l);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const size_t eq = a.find('=');
    const std::string key = a.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
    if (key == "--out") {
      g_out = atoi(value.c_str());
      say("pid " + std::to_string(getpid()));
    } else if (key == "--dir") {
      plat_IpcSetDirectory(value.c_str());
    } else if (key == "--script") {
      g_script = value;
    } else if (key == "--replies") {
      g_replies = value;
    } else if (key == "--dde") {
      g_dde = 1;
    }
  }
  if (!plat_IpcStart()) return 2;
  g_cmd = RegisterWindowMessage("TA_API:Cmd");
  g_result = RegisterWindowMessage("TA_API:CmdResult");
  WNDCLASS wc{};
  wc.lpfnWndProc = frameProc;
  wc.lpszClassName = "Tarvex:Frame";
  RegisterClass(&wc);
  HWND frame = CreateWindow("Tarvex:Frame", "Tarvex", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                            nullptr);
  if (frame == nullptr) return 2;
  if (g_dde != 0) {
    g_dde = 0;
    DdeInitialize(&g_dde, ddeCallback, APPCMD_FILTERINITS, 0);
    g_service = DdeCreateStringHandle(g_dde, "Tarvex", CP_WINANSI);
    g_topic = DdeCreateStringHandle(g_dde, "imaging", CP_WINANSI);
    DdeNameService(g_dde, g_service, nullptr, DNS_REGISTER);
  }
  say("frame");
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  if (g_dde != 0) {
    DdeFreeStringHandle(g_dde, g_service);
    DdeFreeStringHandle(g_dde, g_topic);
    DdeUninitialize(g_dde);
  }
  plat_IpcStop();
  return 0;
}
