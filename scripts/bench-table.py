#!/usr/bin/env python3
"""Runs benchmark programs and prints one Markdown table of ours against the peer.

Each program from build/release/bench runs once, pinned with taskset to the
core given (--core), with --benchmark_repetitions=N and JSON output; a
program measures its own peer in the same run: the repetitions of all its
cases are interleaved (Google Benchmark's random interleaving), and cases
that time both sides themselves alternate them inside each repetition. Per case the table shows the warm median ratio
ours/peer with its spread over the repetitions, the first run in a fresh
process of ours and of the peer (the programs' "first_ms" and
"peer_first_ms" counters, medians over the repetitions) and their ratio,
and the absolute warm medians.

A case that reports a "ratio" counter (both sides timed in one case) uses
that counter and its own "peer_first_ms"; one with a ratio per step
("read_ratio_to_gdal") gives a row per step, with the step's own first-run
counters ("write_first_ms", "peer_write_first_ms") where it has them; a
"times the peer" counter ("x_tokenizer") takes the peer's first run from
"tokenizer_first_ms" when the case names it so. Other cases are paired with the
peer's case by the program's naming: the table PAIRS below, or else a case
whose name differs only in the side's word (Tarvex, Ours against Libtiff,
Cairo, Peer, ...). Cases with no peer are listed with their own figures.

Beside the benchmarks, the whole program as a user times it (--whole; on by
default when every benchmark program runs): the main program
(build/release/tarvex, --program) started as `tarvex --headless --capture
out.png FILE` on files made in a temporary folder, each start a separate
process pinned to the same core, against a peer program on the same file:
a bare start and stop on a 64 x 64 G4 page against ImageMagick's `identify`,
with the configuration folder kept from the run before (warm) and with a new
empty one (fresh: the first start of a user, who has no settings, font
database or font-match memo yet); the E-size G4 drawing (8800 x 6800) fitted
into a PNG against `vipsthumbnail` to the same size, fresh and warm; a DXF
drawing of 50,000 lines to a PNG against `gdal_rasterize` and
`gdal_translate` to the same size. Ours and the peer run in pairs, in a
random order within each pair, and the table gives the median of the pairs'
ratios and both sides' milliseconds (wall clock, or with --cpu the processes'
CPU time), each with its spread. Every row also gives
the load average (1 minute) while it ran, lowest and highest.

Example:
  scripts/bench-table.py --core 1 --reps 5 bench_ccitt bench_png
  scripts/bench-table.py --only streams,byteorder --reps 3 --filter 'Getc|GetByte'
  scripts/bench-table.py --whole-only --reps 9 --core 6
"""

import argparse
import json
import os
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

# (ours, peer, peer's name) per program, by case name without its arguments
# (or with its first arguments, when both sides are one benchmark's
# arguments).
PAIRS = {
    "bench_byteorder": [("BM_ExportedGetU32BE", "BM_LibtiffSwabThenSum", "libtiff"),
                        ("BM_InlineGetU32BE", "BM_LibtiffSwabThenSum", "libtiff")],
    "bench_ccitt": [("BM_Tarvex_DecodeG4_MSB", "BM_Libtiff_DecodeG4", "libtiff"),
                    ("BM_Tarvex_DecodeG4_TBL", "BM_Libtiff_DecodeG4", "libtiff"),
                    ("BM_Tarvex_DecodeG3_2D_MSB", "BM_Libtiff_DecodeG3_2D", "libtiff"),
                    ("BM_Tarvex_DecodeG3_2D_TBL", "BM_Libtiff_DecodeG3_2D", "libtiff"),
                    ("BM_Tarvex_EncodeG4_FromTBL", "BM_Libtiff_EncodeG4", "libtiff"),
                    ("BM_Dense_Tarvex_G4_MSB", "BM_Dense_Libtiff_G4_MSB", "libtiff"),
                    ("BM_Tiles16_Tarvex_G4_MSB", "BM_Tiles16_Libtiff_G4", "libtiff")],
    "bench_client_calls": [("BM_CallServerGetAPIDataSize", "BM_PostedBlockAndReply", "posted block floor"),
                           ("BM_ActiveWindowWrapperOrBare/0", "BM_ActiveWindowWrapperOrBare/1", "bare call")],
    "bench_clipboard": [("BM_ClipboardPngToDib", "BM_LibpngDecode", "libpng")],
    "bench_deskew": [("BM_Tarvex_GetDeskewAngle", "BM_Leptonica_FindSkew", "leptonica"),
                     ("BM_Tarvex_Despeckle3", "BM_Leptonica_SelectBySize3", "leptonica"),
                     ("BM_Tarvex_DeskewKeepSize", "BM_Leptonica_RotateShear", "leptonica")],
    "bench_doc_load": [("BM_Document_OpenAndLoadPage", "BM_Libtiff_OpenAndDecode", "libtiff")],
    "bench_doc_open": [("BM_CreateDocumentObj", "BM_LibtiffReadDirectory", "libtiff"),
                       ("BM_ReadHeaderChain", "BM_LibtiffReadDirectory", "libtiff")],
    "bench_element_mer": [("BM_EelCalcObjectMer", "BM_CairoPathExtents", "cairo")],
    "bench_etx_build": [("BM_BuildTreeDelaysOff", "BM_RtfTokenizerFloor", "tokenizer")],
    "bench_font_draw": [("BM_FontDrawString", "BM_CairoShowText", "cairo_show_text"),
                        ("BM_FontDrawString", "BM_FreeTypeCachedGlyphs", "FreeType cached"),
                        ("BM_FontDrawString", "BM_FreeTypeRender", "FreeType")],
    "bench_import_edt": [("BM_NativeRead", "BM_NativeFloor", "memchr floor"),
                         ("BM_ProbeChain", "BM_ProbeFloor", "memchr floor")],
    "bench_import_iges": [("BM_OursRead", "BM_OcctRead", "Open CASCADE")],
    "bench_import_office": [("BM_WordOursStreamToLastToken", "BM_WordLibwvParseToText", "libwv"),
                            ("BM_ExcelOursBookToLastToken", "BM_ExcelFreexlEveryCell", "FreeXL")],
    "bench_import_wpd": [("BM_OursProbeToLastToken", "BM_LibwpdParseToText", "libwpd")],
    "bench_ipc": [("BM_PostedMessageAndReply", "BM_RawSeqpacketPingPong", "seqpacket floor"),
                  ("BM_DdeRequest100", "BM_RawSeqpacketPingPong", "seqpacket floor"),
                  ("BM_ProgramGetLastDDEError", "BM_DdeRequest100", "bare DDE request")],
    "bench_jpeg": [("BM_Decode_Ours", "BM_Decode_LibjpegTurbo", "libjpeg-turbo"),
                   ("BM_Encode_Ours", "BM_Encode_LibjpegTurbo", "libjpeg-turbo")],
    "bench_layout": [("BM_ReadAndLayOutEverySheet", "BM_TokenizerFloor", "tokenizer")],
    "bench_lzw": [("BM_LzwStage", "BM_LzwLibtiff", "libtiff")],
    "bench_merge": [("BM_Tarvex_MergeTwoSheets", "BM_LibtiffLeptonica_OrTwoSheets", "libtiff+leptonica"),
                    ("BM_Tarvex_MergeTwoSheets", "BM_Vips_BooleanOrTwoSheets", "libvips")],
    "bench_message_loop": [("BM_ProgramLoop", "BM_BareLoop", "bare loop")],
    "bench_multipage_save": [("BM_WriteTIFFMultipage_16G4Pages", "BM_Libtiff_Write16G4Pages", "libtiff")],
    "bench_office_tokens": [("BM_RtfTokens", "BM_RtfFloorMemchr", "memchr floor"),
                            ("BM_TextTokens", "BM_TextFloorMemchr", "memchr floor")],
    "bench_ole_storage": [("BM_Ours", "BM_Gsf", "libgsf")],
    "bench_png": [("BM_InflateStage", "BM_InflateZlib", "zlib"),
                  ("BM_Adam7Source", "BM_Adam7Libpng", "libpng")],
    "bench_print_tiles": [("BM_Tarvex_APIPrintTiled", "BM_Peer_PrintImageSheets", "PIL_PrintImage")],
    "bench_raster_display": [("BM_Display_FirstAtFit", "BM_Libtiff_DecodeEveryStrip", "libtiff"),
                             ("BM_Display_RepaintOneToOne", "BM_Libtiff_DecodeStripsUnderArea", "libtiff")],
    "bench_raster_load": [("BM_Load_ReducedCopy", "BM_Libtiff_DecodeEveryStrip", "libtiff"),
                          ("BM_Load_KeepCompressed", "BM_Libtiff_DecodeEveryStrip", "libtiff")],
    "bench_raster_save": [("BM_SaveRast_G4Tiff", "BM_Libtiff_EncodeG4", "libtiff"),
                          ("BM_DocSave_RasterLayerG4", "BM_Libtiff_EncodeG4File", "libtiff")],
    "bench_scale_clean": [("BM_Tarvex_ScaleToGray_Sheet", "BM_Leptonica_ScaleToGray_Sheet",
                           "libtiff + leptonica pixScaleToGrayFast"),
                          ("BM_Tarvex_ScaleToGray_Sheet", "BM_Leptonica_ScaleToGray8Area_Sheet",
                           "libtiff + leptonica pixScaleToGray8, pixScaleAreaMap"),
                          ("BM_Tarvex_ScaleToGray_Sheet", "BM_Vips_Shrink_Sheet", "libvips"),
                          ("BM_Tarvex_ScaleTT_Sheet", "BM_Vips_ResizeNearest_Sheet", "libvips"),
                          ("BM_Tarvex_Scale_Photo", "BM_Vips_ResizeNearest_Photo", "libvips"),
                          ("BM_Tarvex_Despeckle", "BM_Leptonica_SelectBySize", "leptonica")],
    "bench_streams": [("BM_StreamGetByte", "BM_StdioGetc", "stdio"),
                      ("BM_StreamRead4", "BM_StdioFread4", "stdio")],
    "bench_x11_repaint": [("BM_RepaintWindow", "BM_BareXShmPutImage", "XShmPutImage")],
}

# The peer of the cases that time both sides themselves ("ratio" counter).
RATIO_PEERS = {
    "bench_clipboard": "libpng",
    "bench_import_dgn": "GDAL DGN",
    "bench_import_dsi": "GDAL DGN",
    "bench_import_dwg": "DXF twin",
    "bench_import_dxf": "ezdxf",
    "bench_import_dxf[ratio_to_ogr]": "OGR DXF",
    "bench_import_mi": "DXF reader",
    "bench_etx_build": "tokenizer",
    "bench_layout": "tokenizer",
    "bench_import_plot/BM_HpglRead": "hp2xx",
    "bench_import_plot/BM_WmfRead": "libwmf",
    "bench_import_plot/BM_ProbeChain": "memchr floor",
    "bench_selection_feedback": "cairo",
    "bench_tool_drag": "cairo",
    "bench_viewlib_repaint": "direct drawing",
    "bench_x11_repaint": "bare XShmPutImage",
}

# The words that name our side and the peer's side in a case name.
OURS_WORDS = ("Tarvex", "Ours")
PEER_WORDS = ("Libtiff", "Leptonica", "Cairo", "Peer", "Vips", "Libpng", "Zlib", "LibjpegTurbo", "Gsf",
              "Occt", "FreeType", "Floor", "Gdal", "Ezdxf", "Dxf")

FIRST_KEYS = ("first_ms",)


def ms(value, unit):
    return value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def split_name(name):
    """Case name without its repetition suffixes into (base, arguments)."""
    base, _, args = name.partition("/")
    return base, args


def run_program(path, core, reps, bench_filter, min_time, interleave):
    # The report goes to a file: some peer libraries print on standard output.
    with tempfile.TemporaryDirectory(prefix="bench-table-") as folder:
        out = os.path.join(folder, "report.json")
        command = ["taskset", "-c", str(core), path, "--benchmark_out=" + out, "--benchmark_out_format=json",
                   "--benchmark_repetitions=%d" % reps]
        if interleave:
            command.append("--benchmark_enable_random_interleaving=true")
        if bench_filter:
            command.append("--benchmark_filter=" + bench_filter)
        if min_time:
            command.append("--benchmark_min_time=" + min_time)
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
        if done.returncode != 0:
            sys.stderr.write("%s ended %d: %s\n" % (path, done.returncode, done.stderr.strip()[-400:]))
        try:
            with open(out, encoding="utf-8") as report:
                return json.load(report)
        except (OSError, json.JSONDecodeError):
            sys.stderr.write("%s: no JSON report\n" % path)
            return None


# Which time of a case the table reads: "real_time" (wall clock) or, with
# --cpu on a machine whose other cores are busy, "cpu_time".
TIME_KEY = "real_time"


def collect(report):
    """Per case (run_name): lists of warm ms, counters, in repetition order."""
    cases = {}
    order = []
    for b in report.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        if name not in cases:
            cases[name] = {"ms": [], "counters": {}}
            order.append(name)
        case = cases[name]
        case["ms"].append(ms(b[TIME_KEY], b.get("time_unit", "ns")))
        for key, value in b.items():
            if isinstance(value, (int, float)) and key not in (
                    "real_time", "cpu_time", "iterations", "repetitions", "repetition_index", "threads",
                    "family_index", "per_family_instance_index"):
                case["counters"].setdefault(key, []).append(float(value))
    return order, cases


def median(values):
    return statistics.median(values) if values else None


def ratio_counters(case):
    """The counters of a case that times both sides itself: "ratio", one per
    step ("read_ratio_to_gdal", "write_ratio_to_gdal"), or "times the peer"
    ("x_tokenizer", "x_dxf_twin"; not their first-run forms "x_..._first")."""
    return [key for key in case["counters"]
            if key == "ratio" or re.match(r"^([a-z0-9]+_)?ratio_", key)
            or (key.startswith("x_") and not key.endswith("_first"))]


def first_keys(key):
    """The first-run counters of ours and of the peer for a ratio counter."""
    ours, peer = list(FIRST_KEYS), ["peer_first_ms"]
    if key.startswith("x_"):
        peer.insert(0, key[2:] + "_first_ms")  # x_tokenizer: tokenizer_first_ms
    elif key != "ratio":
        stem = key.split("ratio")[0].rstrip("_")  # read_ratio_to_gdal: read
        if stem:
            ours.insert(0, stem + "_first_ms")
            peer.insert(0, "peer_%s_first_ms" % stem)
    return ours, peer


def first_of(case, peer=False, keys=None):
    """The median first run of a case (counters given, or the usual ones)."""
    if keys is None:
        keys = ("peer_first_ms",) if peer else FIRST_KEYS
    for key in keys:
        values = [v for v in case["counters"].get(key, []) if v > 0]
        if values:
            return median(values)
    return None


def fmt(value, digits=3):
    if value is None:
        return "—"
    if value >= 100:
        return "%.0f" % value
    return ("%%.%dg" % digits) % value


def spread(values):
    return "%s (%s–%s)" % (fmt(median(values)), fmt(min(values)), fmt(max(values)))


def guess_peer(base, bases):
    """A peer case whose name differs from base only in the side's word."""
    for ours in OURS_WORDS:
        if ours not in base:
            continue
        for peer in PEER_WORDS:
            candidate = base.replace(ours, peer)
            for other in bases:
                if other == candidate or other.startswith(candidate + "_"):
                    return other, peer.lower()
    return None


def matching_peers(name, peer_names):
    """The peer's cases for one of ours: the same arguments; else those whose
    arguments start with ours (a peer with a further argument); else the
    peer's only case when it has one."""
    args = split_name(name)[1]
    same = [n for n in peer_names if split_name(n)[1] == args]
    if same:
        return same
    longer = [n for n in peer_names if args and split_name(n)[1].startswith(args + "/")]
    if longer:
        return longer
    return peer_names if len(peer_names) == 1 else []


def pair_row(program, name, peer_name, peer_label, cases):
    ours, peer = cases[name], cases[peer_name]
    count = min(len(ours["ms"]), len(peer["ms"]))
    ratios = [ours["ms"][i] / peer["ms"][i] for i in range(count) if peer["ms"][i] > 0]
    first, peer_first = first_of(ours), first_of(peer)
    return [program, name, "%s (%s)" % (peer_label, peer_name), spread(ratios) if ratios else "—", fmt(first),
            fmt(peer_first), fmt(first / peer_first) if first and peer_first else "—", fmt(median(ours["ms"])),
            fmt(median(peer["ms"]))]


def rows_for(program, report):
    order, cases = collect(report)
    rows = []
    paired = set()
    by_base = {}
    for name in order:
        by_base.setdefault(split_name(name)[0], []).append(name)
    pairs = list(PAIRS.get(program, []))
    listed = {p[0] for p in pairs} | {p[1] for p in pairs}
    for base in by_base:
        if base in listed:
            continue
        guessed = guess_peer(base, by_base)
        if guessed:
            pairs.append((base, guessed[0], guessed[1]))
    for name in order:
        case = cases[name]
        for key in ratio_counters(case):
            ours_keys, peer_keys = first_keys(key)
            first, peer_first = first_of(case, keys=ours_keys), first_of(case, keys=peer_keys)
            label = RATIO_PEERS.get("%s[%s]" % (program, key),
                                    RATIO_PEERS.get(program + "/" + split_name(name)[0], RATIO_PEERS.get(program, "peer")))
            label += " (in the case)"
            shown = name if key == "ratio" else "%s [%s]" % (name, key)
            rows.append([program, shown, label, spread(case["counters"][key]), fmt(first), fmt(peer_first),
                         fmt(first / peer_first) if first and peer_first else "—", fmt(median(case["ms"])), "—"])
            paired.add(name)
    def named(key):
        if "/" not in key:
            return by_base.get(key, [])
        return [n for n in order if n == key or n.startswith(key + "/")]

    for ours_base, peer_base, peer_label in pairs:
        for name in named(ours_base):
            if name in paired and ratio_counters(cases[name]):
                continue
            peer_names = named(peer_base)
            if "/" in peer_base:
                # Both sides are arguments of one benchmark: the rest must agree.
                rest = name[len(ours_base):]
                peer_names = [n for n in peer_names if n[len(peer_base):] == rest]
            for peer_name in matching_peers(name, peer_names) if "/" not in peer_base else peer_names:
                rows.append(pair_row(program, name, peer_name, peer_label, cases))
                paired.add(name)
                paired.add(peer_name)
    for name in order:
        if name in paired:
            continue
        case = cases[name]
        rows.append([program, name, "—", "—", fmt(first_of(case)), "—", "—", fmt(median(case["ms"])), "—"])
    return rows


# ---- the whole program ----

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tool(name):
    """A peer program from the system's own folder (never what PATH finds first)."""
    for folder in ("/usr/bin", "/bin"):
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return None


def write_pbm(path, width, height, draw):
    """A PBM (P4) of width x height whose rows draw(rows, row_bytes) inks."""
    row_bytes = (width + 7) // 8
    rows = bytearray(row_bytes * height)
    draw(rows, row_bytes)
    with open(path, "wb") as out:
        out.write(b"P4\n%d %d\n" % (width, height))
        out.write(rows)


def esize_drawing(rows, row_bytes):
    """An E-size sheet at 200 dpi: a border, a grid of views with boxes,
    hatching and dimension-like lines, drawn from a fixed sequence."""
    width, height = row_bytes * 8, len(rows) // row_bytes

    def hline(y, x0, x1, thick=2):
        for t in range(thick):
            if 0 <= y + t < height:
                for x in range(max(0, x0), min(width, x1)):
                    rows[(y + t) * row_bytes + (x >> 3)] |= 0x80 >> (x & 7)

    def vline(x, y0, y1, thick=2):
        for y in range(max(0, y0), min(height, y1)):
            base = y * row_bytes
            for t in range(thick):
                if 0 <= x + t < width:
                    rows[base + ((x + t) >> 3)] |= 0x80 >> ((x + t) & 7)

    def diagonal(x0, y0, length):
        for k in range(length):
            x, y = x0 + k, y0 + k
            if 0 <= x < width and 0 <= y < height:
                rows[y * row_bytes + (x >> 3)] |= 0x80 >> (x & 7)

    seed = 7
    def rand(n):
        nonlocal seed
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        return (seed >> 8) % n

    for t in (0, 12):
        hline(60 + t, 60 + t, width - 60 - t, 4)
        hline(height - 64 - t, 60 + t, width - 60 - t, 4)
        vline(60 + t, 60 + t, height - 60 - t, 4)
        vline(width - 64 - t, 60 + t, height - 60 - t, 4)
    for view_x in range(200, width - 1600, 1700):
        for view_y in range(200, height - 1600, 1600):
            hline(view_y, view_x, view_x + 1500)
            hline(view_y + 1400, view_x, view_x + 1500)
            vline(view_x, view_y, view_y + 1400)
            vline(view_x + 1500, view_y, view_y + 1400)
            for _ in range(12):
                x, y = view_x + 50 + rand(1200), view_y + 50 + rand(1100)
                w, h = 40 + rand(250), 40 + rand(250)
                hline(y, x, x + w)
                hline(y + h, x, x + w)
                vline(x, y, y + h)
                vline(x + w, y, y + h)
            for k in range(0, 240, 16):
                diagonal(view_x + 100 + k, view_y + 900, 300)
    for _ in range(300):
        hline(200 + rand(height - 400), 200 + rand(width - 2000), 200 + rand(width - 400), 1)


def make_whole_files(folder):
    """The files the whole-program rows open: answers their paths, or None
    when a tool to make them is missing."""
    pnmtotiff, python = tool("pnmtotiff"), tool("python3")
    if pnmtotiff is None or python is None:
        return None
    files = {}
    for name, width, height, draw in (("page64", 64, 64, lambda rows, rb: None),
                                      ("esize", 8800, 6800, esize_drawing)):
        pbm = os.path.join(folder, name + ".pbm")
        write_pbm(pbm, width, height, draw)
        tif = os.path.join(folder, name + ".tif")
        with open(tif, "wb") as out:
            if subprocess.run([pnmtotiff, "-g4", pbm], stdout=out, stderr=subprocess.DEVNULL).returncode != 0:
                return None
        os.remove(pbm)
        files[name] = tif
    dxf = os.path.join(folder, "lines50k.dxf")
    if subprocess.run([python, os.path.join(SOURCE_DIR, "bench", "data", "make_lines_dxf.py"), "50000", dxf],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return None
    files["dxf"] = dxf
    return files


def png_size(path):
    """Width and height of a PNG from its header, or None."""
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


class Whole:
    """Runs the main program and the peers as separate processes on one core."""

    def __init__(self, program, core, folder):
        self.program = program
        self.core = str(core)
        self.folder = folder
        self.warm = os.path.join(folder, "config-warm")
        os.makedirs(self.warm, exist_ok=True)
        self.runtime = os.path.join(folder, "runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.out = os.path.join(folder, "out")
        os.makedirs(self.out, exist_ok=True)
        self.fresh_count = 0

    def timed(self, argv, env=None):
        """Seconds of one run of argv pinned to the core (wall clock, or the
        process's CPU time with --cpu); None when it failed."""
        command = ["taskset", "-c", self.core] + argv
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        seconds = time.perf_counter() - start
        if TIME_KEY == "cpu_time":
            seconds = usage.ru_utime + usage.ru_stime
        return seconds if child.returncode == 0 else None

    def ours_env(self, config):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = config
        # The program's sockets in a folder of the run's own: a start never
        # finds another user's running program.
        env["XDG_RUNTIME_DIR"] = self.runtime
        env.pop("DISPLAY", None)
        return env

    def ours(self, path, fresh, png):
        """The main program capturing the file into png, with the kept
        configuration folder or a new empty one."""
        config = self.warm
        if fresh:
            self.fresh_count += 1
            config = os.path.join(self.folder, "config-fresh-%d" % self.fresh_count)
            os.makedirs(config)
        seconds = self.timed([self.program, "--headless", "--capture", png, path], self.ours_env(config))
        if fresh:
            shutil.rmtree(config, ignore_errors=True)
        return seconds


def whole_cases(w, files):
    """(case, peer name, ours(), peer()) for every whole-program row."""
    identify, vipsthumbnail = tool("identify"), tool("vipsthumbnail")
    rasterize, translate = tool("gdal_rasterize"), tool("gdal_translate")
    out = w.out
    cases = []
    small, esize, dxf = files["page64"], files["esize"], files["dxf"]
    ours_png = os.path.join(out, "ours.png")
    # The sizes the peers draw to: what ours captured.
    w.ours(esize, False, ours_png)
    esize_size = png_size(ours_png)
    w.ours(dxf, False, ours_png)
    dxf_size = png_size(ours_png)
    w.ours(small, False, ours_png)
    if identify:
        for fresh in (False, True):
            cases.append(("Bare start and stop, 64 x 64 G4 page, %s configuration" % ("fresh" if fresh else "warm"),
                          "identify", lambda fresh=fresh: w.ours(small, fresh, ours_png),
                          lambda: w.timed([identify, small])))
    if vipsthumbnail and esize_size:
        size = "%dx%d" % esize_size
        for fresh in (True, False):
            cases.append(("E-size G4 8800 x 6800 to a fitted %s PNG, %s configuration"
                          % (size.replace("x", " x "), "fresh" if fresh else "warm"),
                          "vipsthumbnail", lambda fresh=fresh: w.ours(esize, fresh, ours_png),
                          lambda: w.timed([vipsthumbnail, esize, "--size", size, "-o",
                                           os.path.join(out, "vips.png")])))
    if rasterize and translate and dxf_size:
        def gdal():
            tif, png = os.path.join(out, "gdal.tif"), os.path.join(out, "gdal.png")
            first = w.timed([rasterize, "-q", "-burn", "0", "-init", "255", "-ot", "Byte", "-ts",
                             str(dxf_size[0]), str(dxf_size[1]), dxf, tif])
            second = w.timed([translate, "-q", "-of", "PNG", tif, png]) if first is not None else None
            for leftover in (tif, png, png + ".aux.xml"):
                if os.path.exists(leftover):
                    os.remove(leftover)
            return first + second if second is not None else None
        cases.append(("DXF of 50,000 lines to a fitted %d x %d PNG, warm configuration" % dxf_size,
                      "gdal_rasterize + gdal_translate", lambda: w.ours(dxf, False, ours_png), gdal))
    return cases


def whole_rows(program, core, reps):
    """The whole-program rows: paired, interleaved runs of separate processes."""
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench-whole-") as folder:
        files = make_whole_files(folder)
        if files is None:
            sys.stderr.write("the whole-program files could not be made (netpbm, python3 and ezdxf wanted)\n")
            return rows
        w = Whole(program, core, folder)
        for case, peer_name, ours, peer in whole_cases(w, files):
            sys.stderr.write("timing %s\n" % case)
            ours_s, peer_s, ratios, loads = [], [], [], []
            for _ in range(reps):
                loads.append(os.getloadavg()[0])
                order = [("ours", ours), ("peer", peer)]
                random.shuffle(order)
                got = {}
                for side, run in order:
                    got[side] = run()
                if got["ours"] is None or got["peer"] is None:
                    continue
                ours_s.append(got["ours"])
                peer_s.append(got["peer"])
                ratios.append(got["ours"] / got["peer"])
            loads.append(os.getloadavg()[0])
            if not ratios:
                sys.stderr.write("%s: no run succeeded\n" % case)
                continue
            rows.append(["tarvex (whole program)", case, peer_name, spread(ratios), "—", "—", "—",
                         spread([1e3 * v for v in ours_s]), spread([1e3 * v for v in peer_s]), load_range(loads)])
    return rows


def load_range(loads):
    return "%.1f–%.1f" % (min(loads), max(loads))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="*", help="benchmark programs (bench_ccitt or ccitt); default: all built")
    parser.add_argument("--only", default="", help="comma-separated programs to run (names as above)")
    parser.add_argument("--reps", type=int, default=5, help="repetitions of every case (default 5)")
    parser.add_argument("--core", default="0", help="the core each program is pinned to with taskset (default 0)")
    parser.add_argument("--filter", default="", help="a --benchmark_filter regular expression for every program")
    parser.add_argument("--min-time", default="", help="--benchmark_min_time in seconds for every program (e.g. 0.05)")
    parser.add_argument("--bench-dir", default=os.path.join("build", "release", "bench"),
                        help="where the programs are (default build/release/bench)")
    parser.add_argument("--no-interleave", action="store_true",
                        help="run each case's repetitions together (default: the repetitions of all cases of a "
                             "program interleaved, so that ours and the peer meet the same machine)")
    parser.add_argument("--json", default="", help="also write every program's JSON report into this folder")
    parser.add_argument("--cpu", action="store_true",
                        help="read the cases' CPU time instead of their wall-clock time (a loaded machine)")
    parser.add_argument("--whole", action="store_true",
                        help="also time the whole program (default when every benchmark program runs)")
    parser.add_argument("--no-whole", action="store_true", help="leave the whole-program rows out")
    parser.add_argument("--whole-only", action="store_true", help="only the whole-program rows")
    parser.add_argument("--program", default="",
                        help="the main program for the whole-program rows (default: tarvex beside the bench folder)")
    options = parser.parse_args()
    if options.cpu:
        global TIME_KEY
        TIME_KEY = "cpu_time"

    def canonical(name):
        name = os.path.basename(name.strip())
        return name if name.startswith("bench_") else "bench_" + name

    programs = [canonical(p) for p in options.programs]
    whole = options.whole_only or options.whole or (not programs and not options.only and not options.no_whole)
    if options.whole_only:
        programs = []
    elif not programs:
        if not os.path.isdir(options.bench_dir):
            parser.error("no folder %s: build the benchmarks first (see the README)" % options.bench_dir)
        programs = sorted(f for f in os.listdir(options.bench_dir) if f.startswith("bench_")
                          and os.access(os.path.join(options.bench_dir, f), os.X_OK))
    if options.only:
        wanted = {canonical(p) for p in options.only.split(",") if p.strip()}
        programs = [p for p in programs if p in wanted] if options.programs else sorted(wanted)
    if options.reps < 1:
        parser.error("--reps must be at least 1")

    rows = []
    for program in programs:
        path = os.path.join(options.bench_dir, program)
        load_before = os.getloadavg()[0]
        if not os.access(path, os.X_OK):
            sys.stderr.write("%s: not built\n" % path)
            continue
        sys.stderr.write("running %s\n" % program)
        report = run_program(path, options.core, options.reps, options.filter, options.min_time,
                             not options.no_interleave)
        if report is None:
            continue
        if options.json:
            os.makedirs(options.json, exist_ok=True)
            with open(os.path.join(options.json, program + ".json"), "w", encoding="utf-8") as out:
                json.dump(report, out, indent=1)
        loads = load_range([load_before, os.getloadavg()[0]])
        rows.extend(row + [loads] for row in rows_for(program, report))
    if whole:
        program = options.program or os.path.join(os.path.dirname(os.path.abspath(options.bench_dir)), "tarvex")
        if os.access(program, os.X_OK):
            rows.extend(whole_rows(program, options.core, options.reps))
        else:
            sys.stderr.write("%s: not built; no whole-program rows\n" % program)

    print("| Program | Case | Peer | Warm ratio ours/peer, median (min–max) | First run ms | Peer first run ms "
          "| First-run ratio | Warm median ms | Peer warm median ms | Load average |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(str(cell).replace("|", "\\|") for cell in row) + " |")
    return 0 if rows else 1


if __name__ == "__main__":
    sys.exit(main())
