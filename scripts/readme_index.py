#!/usr/bin/env python3
"""The README's index of libraries and benchmarks, made from the sources.

The table of libraries (name, folder, header, exported prefixes) is made
from the library list of CMakeLists.txt, the headers in include/ and the
names their exported declarations carry, with "(some pending)" while the
folder's pending.cpp still defines a service; the list of benchmarks from
bench/*.cpp and the peer each file's opening comment names. Both stand in
README.md between "<!-- index:NAME -->" and "<!-- /index:NAME -->".
With --write the README is rewritten; with --check (the default) a README
whose index differs from what the sources give fails, naming the section.
"""
import os
import re
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def read(path):
    with open(os.path.join(TOP, path), encoding="utf-8") as f:
        return f.read()


def exported_names(header_text, macro):
    names = []
    for m in re.finditer(r"\b%s\b([^;{]*?)\(" % macro, header_text):
        ident = re.findall(r"[A-Za-z_][A-Za-z0-9_]*", m.group(1))
        if ident:
            names.append(ident[-1])
    return names


def prefixes(names):
    found = []
    for name in names:
        m = re.match(r"([A-Za-z][A-Za-z0-9]*_)", name)
        if m and m.group(1) not in found:
            found.append(m.group(1))
    # Upper-case prefixes first, each followed by its lower-case twin.
    upper = sorted(p for p in found if not p.islower())
    lower = sorted(p for p in found if p.islower())
    out = []
    for p in upper:
        twin = p.lower()
        out.append(f"`{p}`/`{twin}`" if twin in lower else f"`{p}`")
    out += [f"`{p}`" for p in lower if p.upper() not in upper]
    return ", ".join(out)


def pending_services(folder):
    """The functions the folder's pending.cpp defines (cmake/pending_list.cmake
    reads them the same way): a library is marked only while it has some."""
    path = os.path.join(TOP, folder, "pending.cpp")
    if not os.path.exists(path):
        return []
    heads = re.findall(r"TARVEX_API[^(;{}]*\(", read(path))
    return [m.group(1) for m in (re.search(r"([A-Za-z_][A-Za-z0-9_]*)[ \t]*\($", h) for h in heads) if m]


def library_rows():
    cml = read("CMakeLists.txt")
    block = re.search(r"set\(TARVEX_LIBRARIES\n(.*?)\n\)", cml, re.S).group(1)
    rows = []
    plat = "".join(read(os.path.join("platform/include/tarvexplat", h))
                   for h in sorted(os.listdir(os.path.join(TOP, "platform/include/tarvexplat"))))
    rows.append(("tarvexplat", "platform/", "`platform/include/tarvexplat.h` (and `tarvexplat/*.h`)",
                 "Windows API names (`GetPrivateProfileString`, `CreateFile`, `MessageBox`, ...), "
                 + prefixes(exported_names(plat, "PLAT_API"))))
    for lib, folder in re.findall(r'"([A-Za-z0-9]+):([^"]+)"', block):
        has_sources = any(f.endswith(".cpp") for _, _, files in os.walk(os.path.join(TOP, folder))
                          for f in files)
        if not has_sources:
            continue
        header = f"include/{lib}.h"
        if os.path.exists(os.path.join(TOP, header)):
            names = exported_names(read(header), "TARVEX_API")
            pre = prefixes(names) + (" (some pending)" if pending_services(folder) else "")
            rows.append((lib, folder + "/", f"`{header}`", pre))
        else:
            rows.append((lib, folder + "/", "", ""))
    # The client library stands for other programs: it links the platform
    # layer only.
    rows.append(("TARVEXPI", "automation/client/", "`include/tarvexpi.h`",
                 prefixes(exported_names(read("include/tarvexpi.h"), "TARVEX_API"))
                 + " (links `tarvexplat` only)"))
    # The main program exports its window procedures and start-up steps.
    rows.append(("tarvex", "app/", "`app/tarvexmain.h`",
                 "the main program: " + prefixes(exported_names(read("app/tarvexmain.h"), "TARVEX_API"))))
    out = ["| Library | Folder | Header | Exported prefixes |", "|---|---|---|---|"]
    for lib, folder, header, pre in rows:
        out.append(f"| `{lib}` | `{folder}` | {header} | {pre} |")
    return "\n".join(out)


def first_sentence(text):
    depth = 0
    for i, c in enumerate(text):
        depth += (c == "(") - (c == ")")
        if c == "." and depth == 0 and (i + 1 == len(text) or text[i + 1] == " "):
            return text[:i + 1]
    return text


def bench_rows():
    out = ["| Benchmark | What it measures, and its peer |", "|---|---|"]
    for name in sorted(os.listdir(os.path.join(TOP, "bench"))):
        if not name.endswith(".cpp"):
            continue
        text = read(os.path.join("bench", name))
        comment = []
        for line in text.splitlines():
            if not line.startswith("//"):
                break
            comment.append(line[2:].strip())
        first = first_sentence(" ".join(comment))
        out.append(f"| `bench_{name[:-4]}` | {first} |")
    return "\n".join(out)


SECTIONS = {"libraries": library_rows, "benchmarks": bench_rows}


def main():
    readme = read("README.md")
    new = readme
    missing = []
    for name, make in SECTIONS.items():
        pattern = re.compile(r"(<!-- index:%s -->)\n(?:.*?\n)?(<!-- /index:%s -->)" % (name, name), re.S)
        if not pattern.search(new):
            missing.append(name)
            continue
        new = pattern.sub(lambda m: m.group(1) + "\n" + make() + "\n" + m.group(2), new)
    if missing:
        print("README index: no section " + ", ".join(missing))
        return 1
    if "--write" in sys.argv:
        with open(os.path.join(TOP, "README.md"), "w", encoding="utf-8") as f:
            f.write(new)
        return 0
    if new != readme:
        old_lines, new_lines = readme.splitlines(), new.splitlines()
        for a, b in zip(old_lines, new_lines):
            if a != b:
                print(f"README index differs:\n  README:  {a}\n  sources: {b}")
                break
        print("README index: run scripts/readme_index.py --write")
        return 1
    print("README index: up to date")
    return 0


if __name__ == "__main__":
    sys.exit(main())
