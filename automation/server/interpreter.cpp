/* The interpreter of the execute language: a text of bracketed commands,
 * each a name and a parenthesised argument list, cut up in place. Each
 * command's name is found in the command table (without case, blanks and
 * dashes) and its handler runs with the argument texts; a request runs one
 * command and keeps its answer text. */
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::api {
namespace {

constexpr int16_t kEchoError = 4;
constexpr int16_t kEchoResult = 5;
constexpr int32_t kErrorTextSize = 128;
// The argument count travels as a 16-bit number in the request block's
// world: a longer list is refused as a syntax error.
constexpr size_t kMaxArguments = 65535;

struct InterpreterState {
  ApiHandlerHooks hooks{};
  bool hooked = false;
};

InterpreterState& state() {
  static InterpreterState s;
  return s;
}

void logText(const std::string& text, int line) {
  MSG_LogMsg_Named(-1, MSG_PLAIN_TEXT, reinterpret_cast<intptr_t>(text.c_str()), 0, "ddeexec", line);
}

void echo(int16_t kind, const char* text) { API_NotifyAPIInUse(kind, text); }

ApiDdeHandler findBoundHandler(const char* handlerName) {
  const InterpreterState& s = state();
  if (s.hooked) return s.hooks.findHandler != nullptr ? s.hooks.findHandler(handlerName, s.hooks.user) : nullptr;
  return tableHandler(handlerName);
}

// The text is cut up in place while it is read: `r` reads, `w` writes. A
// backslash dropped before a quote moves the rest of the text one place to
// the left, which the two positions do without moving it: every character
// read is written back at `w`, and terminators are written at `w`.
class Reader {
 public:
  explicit Reader(char* text) : t_(text) {}

  // Blanks and opening brackets before a command; false at the end.
  bool skipToCommand() {
    while (t_[r_] == '[' || t_[r_] == ' ') ++r_;
    return t_[r_] != '\0';
  }

  // The name up to an opening parenthesis, a closing bracket or the end;
  // then the argument list. False on a syntax error.
  bool readCommand(char** name, std::vector<char*>& args) {
    args.clear();
    *name = t_ + w_;
    while (t_[r_] != '\0' && t_[r_] != '(' && t_[r_] != ']') t_[w_++] = t_[r_++];
    const char stop = t_[r_];
    t_[w_] = '\0';
    if (stop == '\0') return true;
    ++w_;
    ++r_;
    if (stop == ']') return true;
    return readArguments(args);
  }

  // After a command of an execute text: past a closing bracket; false at
  // the end of the text.
  bool toNextCommand() {
    if (t_[r_] == ']') ++r_;
    if (t_[r_] == '\0') return false;
    return skipToCommand();
  }

 private:
  enum class State { Before, Quoted, Plain, After };

  bool quoteEscape() const { return t_[r_] == '\\' && t_[r_ + 1] == '"'; }

  bool readArguments(std::vector<char*>& args) {
    State st = State::Before;
    bool inQuote = false;
    for (;;) {
      const char c = t_[r_];
      if (c == '\0') {
        if (inQuote) return false;  // a quote still open at the end
        t_[w_] = '\0';
        return true;
      }
      if (c == ')' && !inQuote) {
        t_[w_++] = '\0';
        ++r_;
        return true;
      }
      switch (st) {
        case State::Before:
          if (c == ' ') {
            ++r_;
            break;
          }
          if (args.size() >= kMaxArguments) return false;
          if (c == '"') {
            inQuote = true;
            ++r_;
            args.push_back(t_ + w_);
            st = State::Quoted;
          } else {
            args.push_back(t_ + w_);
            st = State::Plain;
          }
          break;
        case State::Quoted:
          if (c == '"') {
            t_[w_++] = '\0';
            ++r_;
            inQuote = false;
            st = State::After;
          } else if (quoteEscape()) {
            t_[w_++] = '"';
            r_ += 2;
          } else {
            t_[w_++] = c;
            ++r_;
          }
          break;
        case State::Plain:
          if (c == ',') {
            st = State::After;
          } else if (quoteEscape()) {
            t_[w_++] = '"';
            r_ += 2;
          } else {
            t_[w_++] = c;
            ++r_;
          }
          break;
        case State::After:
          if (c == ' ') {
            ++r_;
          } else if (c == ',') {
            t_[w_++] = '\0';
            ++r_;
            st = State::Before;
            if (t_[r_] == ')') {
              if (args.size() >= kMaxArguments) return false;
              args.push_back(t_ + w_);  // ended by the parenthesis' terminator
            }
          } else {
            return false;
          }
          break;
      }
    }
  }

  char* t_;
  size_t r_ = 0;
  size_t w_ = 0;
};

// Blanks and dashes leave the name, in place.
void normaliseName(char* name) {
  char* out = name;
  for (const char* p = name; *p != '\0'; ++p)
    if (*p != ' ' && *p != '-') *out++ = *p;
  *out = '\0';
}

int32_t runCommand(char* name, std::vector<char*>& args, char* result) {
  normaliseName(name);
  const char* tableName = findCommand(name);
  if (tableName == nullptr) {
    logText(std::string("Unknown DDE function - ") + name, __LINE__);
    echo(kEchoError, "   Unknown DDE function");
    return API_ERR_NO_COMMAND;
  }
  std::string handlerName = std::string("DDE_") + tableName;
  for (char& ch : handlerName) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  ApiDdeHandler handler = findBoundHandler(handlerName.c_str());
  if (handler == nullptr) {
    logText("Can't find handler for " + handlerName, __LINE__);
    echo(kEchoError, "   Cannot find DDE function");
    return API_ERR_NO_COMMAND;
  }
  // A text where a number is due, or a number too large for its field, is
  // refused before the command does anything.
  int32_t code = checkArguments(tableName, static_cast<int32_t>(args.size()), args.data());
  if (code == API_OK) code = handler(static_cast<int32_t>(args.size()), args.data(), result);
  if (code != 0) {
    char text[kErrorTextSize] = "";
    api_GetErrorText(code, sizeof text, text);
    char line[kErrorTextSize + 32];
    snprintf(line, sizeof line, "   (ERROR:%d) %s", code, text);
    echo(kEchoError, line);
  } else if (result != nullptr) {
    echo(kEchoResult, result);
  }
  return code;
}

}  // namespace

void resetInterpreter() { state() = InterpreterState{}; }

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t api_ExecuteCommandString(int16_t mode, char* text, char** result) {
  if (result != nullptr) *result = nullptr;
  if (text == nullptr) return API_ERR_NO_TEXT;
  const bool request = mode == API_MODE_REQUEST;
  echo(request ? API_MODE_REQUEST : API_MODE_EXECUTE, text);
  char* buffer = nullptr;
  if (request) {
    buffer = static_cast<char*>(RMM_CallocName(API_RESULT_SIZE, 1, "ddeexec", __LINE__));
    if (buffer == nullptr) return API_ERR_NO_MEMORY;
    if (result != nullptr)
      *result = buffer;
  }
  int32_t running = API_ERR_NO_TEXT;
  Reader reader(text);
  std::vector<char*> args;
  bool more = reader.skipToCommand();
  while (more) {
    char* name = nullptr;
    if (!reader.readCommand(&name, args)) break;  // a syntax error ends the text
    more = !request && reader.toNextCommand();
    running = runCommand(name, args, buffer);
  }
  if (request && result == nullptr) RMM_Free(buffer);
  return running;
}

TARVEX_API ApiDdeHandler api_FindHandler(const char* handlerName) { return tableHandler(handlerName); }

TARVEX_API ApiPlainHandler api_FindPlainHandler(const char* plainName) { return anyPlainHandler(plainName); }

TARVEX_API const char* api_CommandName(int32_t index) { return commandName(index); }

TARVEX_API int32_t api_CommandCount(void) { return commandCount(); }

TARVEX_API void api_SetHandlerHooks(const ApiHandlerHooks* hooks) {
  InterpreterState& s = state();
  s.hooked = hooks != nullptr;
  s.hooks = hooks != nullptr ? *hooks : ApiHandlerHooks{};
}

TARVEX_API void api_WriteResult(char* result, const char* commandName, const char* fmt, ...) {
  if (result == nullptr || fmt == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf(result, API_RESULT_SIZE, fmt, ap);
  va_end(ap);
  if (n >= API_RESULT_SIZE) {
    // Cut on a character boundary: a UTF-8 sequence the cut split goes.
    size_t start = API_RESULT_SIZE - 2;
    while (start > 0 && (static_cast<unsigned char>(result[start]) & 0xC0) == 0x80) --start;
    const unsigned char lead = static_cast<unsigned char>(result[start]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (start + length > API_RESULT_SIZE - 1) result[start] = '\0';
    logText(std::string("DDE Result too long - ") + (commandName != nullptr ? commandName : ""), __LINE__);
  }
}

}  // extern "C"
