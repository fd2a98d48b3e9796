#!/usr/bin/python3
"""scripts/bench-table.py: how it pairs cases and reads their counters, on
reports shaped as Google Benchmark writes them, one whole run of a stand-in
benchmark program, and the pieces of the whole-program rows (the files it
makes, the runs of a stand-in main program with a kept and a fresh
configuration folder)."""

import importlib.util
import io
import os
import re
import stat
import struct
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "bench-table.py")

spec = importlib.util.spec_from_file_location("bench_table", SCRIPT)
bench_table = importlib.util.module_from_spec(spec)
spec.loader.exec_module(bench_table)


def run(name, real_time, unit="ms", **counters):
    """One repetition of a case as the JSON report lists it."""
    entry = {"name": name, "run_name": name, "run_type": "iteration", "real_time": real_time, "cpu_time": real_time,
             "time_unit": unit, "iterations": 10, "repetitions": 3, "repetition_index": 0, "threads": 1}
    entry.update(counters)
    return entry


def report(*entries):
    aggregate = {"name": "BM_X_median", "run_name": "BM_X", "run_type": "aggregate", "real_time": 1.0,
                 "time_unit": "ms", "aggregate_name": "median"}
    return {"context": {}, "benchmarks": list(entries) + [aggregate]}


def rows_by_case(program, rep):
    return {row[1]: row for row in bench_table.rows_for(program, rep)}


class Pairing(unittest.TestCase):
    def test_named_pair_gives_ratio_spread_and_first_runs(self):
        rows = rows_by_case("bench_streams", report(
            run("BM_StreamGetByte", 10, first_ms=12), run("BM_StdioGetc", 5, first_ms=6),
            run("BM_StreamGetByte", 12, first_ms=14), run("BM_StdioGetc", 4, first_ms=8)))
        row = rows["BM_StreamGetByte"]
        self.assertEqual(row[2], "stdio (BM_StdioGetc)")
        self.assertEqual(row[3], "2.5 (2–3)")      # 10/5 and 12/4
        self.assertEqual(row[4:7], ["13", "7", "1.86"])
        self.assertEqual(row[7:9], ["11", "4.5"])
        self.assertNotIn("BM_StdioGetc", rows)  # listed as the peer, not on its own

    def test_time_units_are_converted_to_ms(self):
        rows = rows_by_case("bench_streams", report(run("BM_StreamRead4", 2000, unit="us"),
                                                    run("BM_StdioFread4", 4, unit="ms")))
        self.assertEqual(rows["BM_StreamRead4"][7:9], ["2", "4"])
        self.assertEqual(rows["BM_StreamRead4"][3], "0.5 (0.5–0.5)")

    def test_same_arguments_pair_and_a_peer_with_a_further_argument(self):
        rows = bench_table.rows_for("bench_import_iges", report(
            run("BM_OursRead/0", 2), run("BM_OursRead/2", 1),
            run("BM_OcctRead/0/0", 4), run("BM_OcctRead/0/1", 8)))
        paired = {(r[1], r[2]) for r in rows}
        self.assertIn(("BM_OursRead/0", "Open CASCADE (BM_OcctRead/0/0)"), paired)
        self.assertIn(("BM_OursRead/0", "Open CASCADE (BM_OcctRead/0/1)"), paired)
        # No peer case with its arguments: listed alone, not against another file's.
        alone = [r for r in rows if r[1] == "BM_OursRead/2"]
        self.assertEqual(len(alone), 1)
        self.assertEqual(alone[0][2], "—")

    def test_both_sides_as_arguments_of_one_benchmark(self):
        rows = rows_by_case("bench_client_calls", report(
            run("BM_ActiveWindowWrapperOrBare/0/iterations:10000", 0.02, first_ms=0.4),
            run("BM_ActiveWindowWrapperOrBare/1/iterations:10000", 0.01, first_ms=0.2)))
        row = rows["BM_ActiveWindowWrapperOrBare/0/iterations:10000"]
        self.assertEqual(row[2], "bare call (BM_ActiveWindowWrapperOrBare/1/iterations:10000)")
        self.assertEqual(row[3:7], ["2 (2–2)", "0.4", "0.2", "2"])
        self.assertNotIn("BM_ActiveWindowWrapperOrBare/1/iterations:10000", rows)

    def test_side_word_guess_when_the_program_is_not_listed(self):
        rows = rows_by_case("bench_new", report(run("BM_Lines_Ours", 3, first_ms=4), run("BM_Lines_Cairo", 6)))
        self.assertEqual(rows["BM_Lines_Ours"][2], "cairo (BM_Lines_Cairo)")
        self.assertEqual(rows["BM_Lines_Ours"][3], "0.5 (0.5–0.5)")

    def test_ratio_counter_case(self):
        rows = rows_by_case("bench_tool_drag", report(
            run("BM_LineDragRatio", 30, ratio=0.1, first_ms=2, peer_first_ms=20),
            run("BM_LineDragRatio", 31, ratio=0.3, first_ms=4, peer_first_ms=20)))
        row = rows["BM_LineDragRatio"]
        self.assertEqual(row[2], "cairo (in the case)")
        self.assertEqual(row[3], "0.2 (0.1–0.3)")
        self.assertEqual(row[4:7], ["3", "20", "0.15"])

    def test_ratio_per_step_takes_the_steps_first_runs(self):
        rows = rows_by_case("bench_import_dsi", report(run(
            "BM_Lines", 100, read_ratio_to_gdal=0.03, write_ratio_to_gdal=0.2, first_ms=1, peer_first_ms=10,
            write_first_ms=3, peer_write_first_ms=6)))
        self.assertEqual(rows["BM_Lines [read_ratio_to_gdal]"][4:7], ["1", "10", "0.1"])
        self.assertEqual(rows["BM_Lines [write_ratio_to_gdal]"][4:7], ["3", "6", "0.5"])

    def test_times_the_peer_counter_takes_the_peers_named_first_run(self):
        rows = rows_by_case("bench_etx_build", report(run(
            "BM_BuildAgainstTokenizer", 100, x_tokenizer=2.7, x_tokenizer_first=3.3, first_ms=33,
            tokenizer_first_ms=10)))
        self.assertEqual(list(rows), ["BM_BuildAgainstTokenizer [x_tokenizer]"])
        self.assertEqual(rows["BM_BuildAgainstTokenizer [x_tokenizer]"][3:7], ["2.7 (2.7–2.7)", "33", "10", "3.3"])

    def test_failed_first_runs_and_failed_cases_are_left_out(self):
        failed = run("BM_StdioGetc", 5)
        failed["error_occurred"] = True
        rows = rows_by_case("bench_streams", report(
            run("BM_StreamGetByte", 10, first_ms=0), run("BM_StreamGetByte", 10, first_ms=8), failed))
        self.assertEqual(rows["BM_StreamGetByte"][2:5], ["—", "—", "8"])

    def test_cpu_time_when_asked(self):
        entry_a, entry_b = run("BM_StreamGetByte", 10), run("BM_StdioGetc", 5)
        entry_a["cpu_time"], entry_b["cpu_time"] = 3, 6
        saved = bench_table.TIME_KEY
        try:
            bench_table.TIME_KEY = "cpu_time"
            rows = rows_by_case("bench_streams", report(entry_a, entry_b))
        finally:
            bench_table.TIME_KEY = saved
        self.assertEqual(rows["BM_StreamGetByte"][3], "0.5 (0.5–0.5)")
        self.assertEqual(rows["BM_StreamGetByte"][7:9], ["3", "6"])

    def test_a_ratio_counter_named_by_its_own_peer(self):
        rows = rows_by_case("bench_import_dxf", report(run(
            "BM_ReadLines50k", 20, ratio_to_ogr=0.25, x_ezdxf=80, first_ms=30, peer_first_ms=100)))
        self.assertEqual(rows["BM_ReadLines50k [ratio_to_ogr]"][2:7],
                         ["OGR DXF (in the case)", "0.25 (0.25–0.25)", "30", "100", "0.3"])
        self.assertEqual(rows["BM_ReadLines50k [x_ezdxf]"][2], "ezdxf (in the case)")

    def test_older_first_run_counter_name(self):
        rows = rows_by_case("bench_gdi", report(run("BM_Lines_Ours", 3, first_ms=4),
                                                run("BM_Lines_Cairo", 6, first_ms=2)))
        self.assertEqual(rows["BM_Lines_Ours"][4:7], ["4", "2", "2"])


FAKE_PROGRAM = """#!/usr/bin/python3
import json, sys
args = dict(a.split("=", 1) for a in sys.argv[1:] if "=" in a)
with open("ARGS", "w") as f:
    f.write(" ".join(sys.argv[1:]))
print("a peer library's chatter on standard output")
runs = []
for i in range(int(args["--benchmark_repetitions"])):
    runs.append({"name": "BM_Tarvex_Thing", "run_name": "BM_Tarvex_Thing", "run_type": "iteration",
                 "real_time": 2.0, "time_unit": "ms", "first_ms": 3.0})
    runs.append({"name": "BM_Libtiff_Thing", "run_name": "BM_Libtiff_Thing", "run_type": "iteration",
                 "real_time": 4.0, "time_unit": "ms", "first_ms": 5.0})
with open(args["--benchmark_out"], "w") as f:
    json.dump({"context": {}, "benchmarks": runs}, f)
"""


class WholeRun(unittest.TestCase):
    def test_runs_the_program_pinned_with_the_options_and_prints_one_table(self):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "bench_fake")
            with open(program, "w", encoding="utf-8") as f:
                f.write(FAKE_PROGRAM.replace("ARGS", os.path.join(folder, "args.txt")))
            os.chmod(program, stat.S_IRWXU)
            core = str(min(os.sched_getaffinity(0)))
            argv = ["bench-table.py", "--bench-dir", folder, "--core", core, "--reps", "3", "--filter", "Thing",
                    "--only", "fake"]
            out, err = io.StringIO(), io.StringIO()
            saved = sys.argv
            try:
                sys.argv = argv
                with redirect_stdout(out), redirect_stderr(err):
                    code = bench_table.main()
            finally:
                sys.argv = saved
            self.assertEqual(code, 0, err.getvalue())
            with open(os.path.join(folder, "args.txt"), encoding="utf-8") as f:
                passed = f.read().split()
            self.assertIn("--benchmark_repetitions=3", passed)
            self.assertIn("--benchmark_filter=Thing", passed)
            self.assertIn("--benchmark_enable_random_interleaving=true", passed)
            lines = out.getvalue().splitlines()
            self.assertEqual(len(lines), 3, out.getvalue())
            self.assertTrue(lines[0].startswith("| Program | Case | Peer |"))
            self.assertRegex(lines[2], "^" + re.escape("| bench_fake | BM_Tarvex_Thing | libtiff (BM_Libtiff_Thing) "
                                                       "| 0.5 (0.5–0.5) | 3 | 5 | 0.6 | 2 | 4 | ")
                             + r"\d+\.\d–\d+\.\d \|$")


# A stand-in main program: writes down its arguments, its configuration
# folder and whether that folder was empty, and writes the capture's file.
FAKE_MAIN = """#!/usr/bin/python3
import os, sys
config = os.path.join(os.environ["XDG_CONFIG_HOME"], "tarvex")
with open("LOG", "a") as f:
    f.write("%s %s %d\\n" % (" ".join(sys.argv[1:]), os.environ["XDG_CONFIG_HOME"], int(not os.path.exists(config))))
os.makedirs(config, exist_ok=True)
open(os.path.join(config, "TARVEX.INI"), "w").close()
open(sys.argv[sys.argv.index("--capture") + 1], "wb").write(b"png")
sys.exit(1 if sys.argv[-1].endswith("bad") else 0)
"""


class WholeProgram(unittest.TestCase):
    def test_kept_and_fresh_configuration_folders(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "log.txt")
            program = os.path.join(folder, "tarvex")
            with open(program, "w", encoding="utf-8") as f:
                f.write(FAKE_MAIN.replace("LOG", log))
            os.chmod(program, stat.S_IRWXU)
            w = bench_table.Whole(program, min(os.sched_getaffinity(0)), folder)
            png = os.path.join(folder, "out.png")
            self.assertIsNotNone(w.ours("page.tif", False, png))
            self.assertIsNotNone(w.ours("page.tif", False, png))
            self.assertIsNotNone(w.ours("page.tif", True, png))
            self.assertIsNone(w.ours("page.bad", False, png))
            with open(log, encoding="utf-8") as f:
                lines = [line.split() for line in f.read().splitlines()]
            self.assertEqual(lines[0][:4], ["--headless", "--capture", png, "page.tif"])
            # The kept folder is empty at the first start only; a fresh one
            # always is, and goes after its run.
            self.assertEqual([line[-1] for line in lines], ["1", "0", "1", "0"])
            self.assertEqual(lines[0][-2], lines[1][-2])
            self.assertNotEqual(lines[2][-2], lines[0][-2])
            self.assertFalse(os.path.exists(lines[2][-2]))
            self.assertTrue(os.path.isdir(w.runtime))

    def test_png_size_and_pbm(self):
        with tempfile.TemporaryDirectory() as folder:
            png = os.path.join(folder, "a.png")
            with open(png, "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR" + struct.pack(">II", 1280, 962) + b"\x08\x02")
            self.assertEqual(bench_table.png_size(png), (1280, 962))
            self.assertIsNone(bench_table.png_size(os.path.join(folder, "missing.png")))
            pbm = os.path.join(folder, "a.pbm")

            def draw(rows, row_bytes):
                rows[row_bytes + 1] = 0x80  # the pixel at 8, 1

            bench_table.write_pbm(pbm, 12, 3, draw)
            with open(pbm, "rb") as f:
                self.assertEqual(f.read(), b"P4\n12 3\n" + bytes([0, 0, 0, 0x80, 0, 0]))


if __name__ == "__main__":
    unittest.main()
