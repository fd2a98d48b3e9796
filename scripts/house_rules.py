#!/usr/bin/python3
"""Checks the house rules the review keeps finding broken, so that the test
command keeps them instead:

  byteorder   a local helper that reads or writes 16-, 32- or 64-bit values
              byte by byte (or through memcpy) outside include/base/tarvex_byteorder.h
  message-id  a bare number as the message id of a MSG_* call
  colours     a copy of the sixteen standard colours (include/tarvex_colours.h)
  doc-format  a bare number for a DOC_FORMAT_* value (include/tarvex_types.h)
  file-size   a product source file over 1,500 lines
  readme      "to come" or "pending" in README.md while every pending.cpp is empty
  base        the platform layer including a header of include/ outside
              include/base (the leaf utilities it shares with the libraries):
              the libraries build on the platform, never the other way
  skip        a test skip for a missing tool or library that bypasses
              TARVEX_SKIP_MISSING (and so TARVEX_REQUIRE_TOOLS), or one keyed
              on a call into the product
  test-names  a function two test files of one test program define at file
              level: the program compiles its files several to a translation
              unit, where the second would quietly overload the first

Run from anywhere: /usr/bin/python3 scripts/house_rules.py [rule...]. Prints
each breach as file:line: rule: what, and exits 1 when there is one."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Folders that are not product code.
NOT_PRODUCT = {"tests", "fuzz", "bench", "demo", "build", "scripts", "cmake", ".git"}
SOURCE = (".cpp", ".h", ".c", ".cc")
MAX_LINES = 1500
# Files others are splitting now. This list must only shrink: a file leaves
# it when it is split, and no file joins it.
TOO_LONG_FOR_NOW = set()


def files(under_tests=False):
    for d, ds, fs in os.walk(ROOT):
        rel = os.path.relpath(d, ROOT)
        top = rel.split(os.sep)[0]
        if top.startswith("build") or top == ".git":
            ds[:] = []
            continue
        if rel != "." and (top != "tests" if under_tests else top in NOT_PRODUCT):
            ds[:] = []
            continue
        if rel == "." and under_tests:
            continue
        for f in sorted(fs):
            if f.endswith(SOURCE):
                yield os.path.normpath(os.path.join(rel, f))


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def line_of(text, at):
    return text.count("\n", 0, at) + 1


# A function defined at file scope with a pointer or string parameter whose
# short body moves single bytes by 8, 16 or 24 bits, or copies 2, 4 or 8
# bytes through memcpy.
FUNCTION = re.compile(
    r"^(?:(?:static|inline|constexpr)\s+)*(?:std::)?(?:u?int(?:8|16|32|64)_t|unsigned(?:\s+(?:short|int|long))?"
    r"|int|long|short|void)\s+(\w+)\s*\(([^)]*)\)\s*(?:const\s*)?\{?",
    re.M)
BYTE_SHIFT = re.compile(
    r"\w+\s*\[\s*[1-7]\s*\]\s*\)?\s*<<\s*(?:8|16|24)\b"       # p[1] << 8
    r"|\[\s*[1-7]\s*\]\s*=\s*[^;]*>>\s*(?:8|16|24)\b"           # p[1] = v >> 8
    r"|>>\s*\(\s*8\s*\*\s*\w+\s*\)"                              # v >> (8 * i)
    r"|memcpy\s*\(\s*&\w+\s*,\s*\w+\s*,\s*[248]\s*\)"            # memcpy(&v, p, 2)
    r"|memcpy\s*\(\s*\w+\s*,\s*&\w+\s*,\s*[248]\s*\)")           # memcpy(p, &v, 4)


def check_byteorder(report):
    for path in files():
        if path == os.path.join("include", "base", "tarvex_byteorder.h"):
            continue
        text = read(path)
        for m in FUNCTION.finditer(text):
            if "*" not in m.group(2) and "string" not in m.group(2):
                continue
            start = m.end()
            depth = text[m.start():m.end()].count("{")
            i = start
            if depth == 0:
                i = text.find("{", start)
                if i < 0 or text[start:i].strip():
                    continue
                depth, i = 1, i + 1
            body_start = i
            while depth > 0 and i < len(text):
                depth += {"{": 1, "}": -1}.get(text[i], 0)
                i += 1
            body = text[body_start:i]
            three_bytes = "[2]" in body and "[3]" not in body and re.search(r">>\s*16|<<\s*16", body)
            if body.count("\n") <= 6 and BYTE_SHIFT.search(body) and not three_bytes:
                report(path, line_of(text, m.start()), "byteorder",
                       f"{m.group(1)}() moves bytes itself: use tarvex::bo from tarvex_byteorder.h")


# The message id's place among the arguments of each message service.
MESSAGE_ID_ARGUMENT = {
    "MSG_LogMsg_Named": 1, "MSG_DispError_Named": 2, "MSG_DispWarning_Named": 2, "MSG_DispInfo": 0,
    "MSG_DispTimedError": 2, "MSG_DispTimedWarning": 2, "MSG_DispTimedInfo": 0, "MSG_LogMsgLine": 0,
    "MSG_LoadString": 0,
}
NUMBER = re.compile(r"-?(?:0x[0-9a-fA-F]+|\d+)[uU]?")


def arguments(text, at):
    """The top-level arguments of the call whose '(' ends just before `at`."""
    depth, current, out = 0, "", []
    for c in text[at:]:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                out.append(current.strip())
                return out
            depth -= 1
        if c == "," and depth == 0:
            out.append(current.strip())
            current = ""
        else:
            current += c
    return out


def check_message_ids(report):
    call = re.compile(r"\b(" + "|".join(MESSAGE_ID_ARGUMENT) + r")\s*\(")
    for path in files():
        text = read(path)
        for m in call.finditer(text):
            args = arguments(text, m.end())
            place = MESSAGE_ID_ARGUMENT[m.group(1)]
            if len(args) > place and NUMBER.fullmatch(args[place]) and args[place] != "0":
                report(path, line_of(text, m.start()), "message-id",
                       f"{m.group(1)} with message id {args[place]}: name it in tarvex_messages.h")


def check_colours(report):
    table = read(os.path.join("include", "tarvex_colours.h"))
    body = table[table.index("kStandardColours"):]
    standard = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{6})", body)[:16]]
    hexes = re.compile(r"\b0x([0-9A-Fa-f]{1,8})\b")
    for path in files():
        if path == os.path.join("include", "tarvex_colours.h"):
            continue
        text = read(path)
        values = [(int(m.group(1), 16), m.start()) for m in hexes.finditer(text)]
        # Eight or more values in a row that follow the table from any entry on.
        k = 0
        while k < len(values):
            best = 0
            for j in range(16):
                n = 0
                while k + n < len(values) and j + n < 16 and values[k + n][0] == standard[j + n]:
                    n += 1
                best = max(best, n)
            if best >= 8:
                report(path, line_of(text, values[k][1]), "colours",
                       "a copy of the standard colours: use kStandardColours from tarvex_colours.h")
                k += best
            else:
                k += 1


def check_doc_formats(report):
    types = read(os.path.join("include", "tarvex_types.h"))
    codes = {v for v in re.findall(r"#define DOC_FORMAT_\w+ (\d+)", types) if int(v) >= 200}
    alternatives = "|".join(sorted(codes))
    patterns = [
        re.compile(r"constexpr\s+\w+\s+k\w*(?:Format|MultiPage)\w*\s*=\s*(?:" + alternatives + r")\s*;"),
        re.compile(r"\b\w*[Ff]ormat\w*\s*=\s*(?:" + alternatives + r")\s*;"),
        re.compile(r"\bcode\s*==\s*(?:" + alternatives + r")\b"),
        re.compile(r"\{\s*(?:" + alternatives + r")\s*,\s*\d+\s*,\s*\"[A-Z]{3}\""),
    ]
    for path in files():
        text = read(path)
        for p in patterns:
            for m in p.finditer(text):
                report(path, line_of(text, m.start()), "doc-format",
                       f"'{m.group(0).strip()}': write the DOC_FORMAT_* name")


def check_file_sizes(report):
    for path in files():
        lines = read(path).count("\n")
        if lines > MAX_LINES and path not in TOO_LONG_FOR_NOW:
            report(path, lines, "file-size", f"{lines} lines, over {MAX_LINES}: split it")
    for path in sorted(TOO_LONG_FOR_NOW):
        if os.path.exists(os.path.join(ROOT, path)) and read(path).count("\n") <= MAX_LINES:
            report("scripts/house_rules.py", 1, "file-size", f"{path} is split now: take it off TOO_LONG_FOR_NOW")


def check_readme(report):
    pending_defined = False
    for path in files():
        if os.path.basename(path) == "pending.cpp":
            text = re.sub(r"/\*.*?\*/|//[^\n]*", "", read(path), flags=re.S)
            if re.search(r"\)\s*\{", text):
                pending_defined = True
    if pending_defined:
        return
    text = read("README.md")
    for m in re.finditer(r"[^\n]*(?:to come|pending)[^\n]*", text, re.I):
        report("README.md", line_of(text, m.start()), "readme",
               f"'{m.group(0).strip()[:70]}' while every pending.cpp is empty")


# A skip for something missing: its message names what is needed.
MISSING = re.compile(r"GTEST_SKIP\(\)\s*<<\s*\"(?:needs|missing|requires|no tool|not installed)", re.I)
# A call into the product's own API (DOC_GetProperty, OEM_ParseCmdLine, plat_...).
PRODUCT_CALL = re.compile(r"\b(?:[A-Z]{2,4}_[A-Za-z]\w*|[a-z]{3,4}_[A-Z]\w*)\s*\(")


def check_skips(report):
    helper = os.path.join("tests", "common", "tarvex_test.h")
    for path in files(under_tests=True):
        if path == helper:
            continue
        text = read(path)
        for m in re.finditer(r"GTEST_SKIP\(\)", text):
            start = text.rfind("\n", 0, m.start()) + 1
            before = text[text.rfind("\n", 0, max(start - 1, 0)) + 1:m.start()]
            line = text[start:text.find("\n", m.start())]
            if MISSING.search(line):
                report(path, line_of(text, m.start()), "skip",
                       "a skip for something missing: use TARVEX_SKIP_MISSING, which TARVEX_REQUIRE_TOOLS turns into a failure")
            elif re.search(r"\bif\s*\(", line) and PRODUCT_CALL.search(line[:line.find("GTEST_SKIP")]):
                report(path, line_of(text, m.start()), "skip",
                       "a skip keyed on the product's own behaviour: assert it")
            del before

# A function defined at file level in a test file: its name, with the line
# opening its body or going on to more parameters.
TEST_FUNCTION = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:(?:static|inline|constexpr)\s+)*"
                           r"[A-Za-z_][\w:<>,\s*&]*?[\s*&]([A-Za-z_]\w*)\s*\(.*(?:\{|,)\s*$")
NOT_A_NAME = {"if", "for", "while", "switch", "return", "sizeof"}


def check_test_names(report):
    """No two test files of one program define the same file-level function."""
    seen = {}
    for path in files(under_tests=True):
        parts = path.split(os.sep)
        if len(parts) != 3 or not path.endswith(".cpp"):
            continue
        for number, line in enumerate(read(path).split("\n"), 1):
            m = TEST_FUNCTION.match(line)
            if not m or m.group(1) in NOT_A_NAME or m.group(1).startswith("TEST"):
                continue
            key = (parts[1], m.group(1))
            first = seen.setdefault(key, (path, number))
            if first[0] != path:
                report(path, number, "test-names",
                       f"{m.group(1)} is also defined in {first[0]}:{first[1]}: give one of them a name of its file")


def check_base(report):
    """The platform layer reaches into include/ only for include/base."""
    include = os.path.join(ROOT, "include")
    upward = {f for f in os.listdir(include) if f.endswith(SOURCE)}
    for path in files():
        if path.split(os.sep)[0] != "platform":
            continue
        text = read(path)
        for m in re.finditer(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
            if m.group(1) in upward:
                report(path, line_of(text, m.start()), "base",
                       f"the platform includes {m.group(1)} of the libraries: only include/base is below it")


RULES = {
    "byteorder": check_byteorder,
    "message-id": check_message_ids,
    "colours": check_colours,
    "doc-format": check_doc_formats,
    "file-size": check_file_sizes,
    "readme": check_readme,
    "skip": check_skips,
    "base": check_base,
    "test-names": check_test_names,
}


def main(argv):
    chosen = argv[1:] or list(RULES)
    breaches = []
    for name in chosen:
        RULES[name](lambda path, line, rule, what: breaches.append(f"{path}:{line}: {rule}: {what}"))
    for b in breaches:
        print(b)
    print(f"house rules: {len(breaches)} breaches of {', '.join(chosen)}")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
