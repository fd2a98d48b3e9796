#!/usr/bin/env python3
"""The map of which of the system's libraries call which.

Reads the built shared libraries of a build folder (lib<name>.so): a library
calls another when a symbol it leaves undefined is one the other exports.
With --write the map is written to cmake/library_calls.txt; with --check
(the default) a call between two libraries that the map does not list fails,
so that a new dependency between libraries is added to the map on purpose.
Calls the map lists but the build no longer has are reported, not failed.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Libraries that stand for other programs and never load beside the
# system's libraries (the client library carries its own allocator): their
# exports answer no other library's calls.
STANDALONE = {"TARVEXPI"}
MAP = os.path.join(HERE, "..", "cmake", "library_calls.txt")


def symbols(path, undefined):
    args = ["nm", "-D", "--undefined-only" if undefined else "--defined-only", path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if not parts:
            continue
        name = parts[-1].split("@")[0]
        # The libraries' exports are C names; mangled C++ names are the
        # standard library's templates, which each library instantiates.
        if name.startswith("_Z"):
            continue
        if undefined or (len(parts) >= 3 and parts[1] in "TDBRi"):
            names.add(name)
    return names


def edges(build):
    libs = {}
    for name in sorted(os.listdir(build)):
        if name.startswith("lib") and name.endswith(".so") and (
                name.startswith("libtarvex") or name.startswith("libTARVEX")):
            libs[name[3:-3]] = os.path.join(build, name)
    owner = {}
    for lib, path in libs.items():
        if lib in STANDALONE:
            continue
        for sym in symbols(path, False):
            owner.setdefault(sym, lib)
    found = set()
    for lib, path in libs.items():
        for sym in symbols(path, True):
            other = owner.get(sym)
            if other and other != lib:
                found.add((lib, other))
    return found


def read_map():
    listed = set()
    with open(MAP) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                a, arrow, b = line.split()
                listed.add((a, b))
    return listed


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build = args[0] if args else os.path.join(HERE, "..", "build", "test")
    found = edges(build)
    if not found:
        print(f"library map: no libraries in {build}")
        return 1
    if "--write" in sys.argv:
        with open(MAP, "w") as f:
            f.write("# Which of the system's libraries call which: '<caller> -> <callee>'.\n"
                    "# Made by scripts/library_map.py --write from a build; the tests fail on a\n"
                    "# call between libraries that is not listed here. Add a line on purpose.\n")
            for a, b in sorted(found):
                f.write(f"{a} -> {b}\n")
        both = sum(1 for a, b in found if (b, a) in found) // 2
        print(f"library map: {len(found)} calls written, {both} pairs call each other")
        return 0
    listed = read_map()
    new = sorted(found - listed)
    gone = sorted(listed - found)
    for a, b in gone:
        print(f"library map: {a} -> {b} is listed but no longer called (remove the line)")
    for a, b in new:
        print(f"library map: NEW CALL {a} -> {b}: not in cmake/library_calls.txt")
    if new:
        print("library map: add the lines above to cmake/library_calls.txt if the calls are meant")
        return 1
    print(f"library map: {len(found)} calls, all listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
