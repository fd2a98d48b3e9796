// A stand-in for the main program in the client library's tests: it links
// the platform layer only, makes a "Tarvex:Frame" window and answers every
// request block as the script file says, telling the test what came:
//   --out=FD        where it tells (first line "pid N", then "frame H")
//   --dir=PATH      the per-user directory to take part in
//   --script=FILE   read anew for each block: "result N" and any number of
//                   "put AT HEX" lines (bytes written into the block at AT
//                   before it goes back)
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
std::string g_script;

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
  say("frame");
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  plat_IpcStop();
  return 0;
}
