#!/usr/bin/env bash
# Installs the dependencies, builds Tarvex in Release and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_TESTS=OFF -DTARVEX_BENCH=ON
cmake --build build/release
build/release/demo/tarvexdemo
# The viewing job: a G4 drawing made by ImageMagick (the committed sample
# when it is missing) is loaded, saved as a PNG copy and painted at fit.
out=build/main-job
mkdir -p "$out"
drawing=demo/samples/plan_g4.tif
if command -v convert >/dev/null; then
  convert -size 3400x2200 xc:white -fill none -stroke black -strokewidth 5 \
    -draw "rectangle 60,60 3340,2140" -draw "line 60,60 3340,2140" -draw "line 60,2140 3340,60" \
    -draw "circle 1700,1100 1700,1700" -monochrome -units PixelsPerInch -density 300 -compress Group4 "$out/drawing.tif"
  drawing="$out/drawing.tif"
fi
build/release/demo/tarvexview "$drawing" "$out"
echo "view: $out/view_at_fit.bmp, converted copy: $out/converted.png"
# The main program's job: tarvex itself, headless and in its own instance
# folder (its own preferences and message directory), opens the drawing
# from its command line, draws a line with the line tool (a drag between two
# window points), renders the document window into a PNG, saves a converted
# CALS copy of the page's raster, closes its frame and ends with 0.
# ImageMagick and GDAL read both files.
instance="$(pwd)/$out/instance"
rm -rf "$instance"; mkdir -m 700 -p "$instance"
XDG_CONFIG_HOME="$instance" XDG_RUNTIME_DIR="$instance" build/release/tarvex --headless \
  --draw-line 40,30,300,160 --capture "$out/view.png" --save-copy "$out/copy.cal" "$drawing"
echo "main program: $out/view.png, converted copy: $out/copy.cal"
if command -v identify >/dev/null; then identify "$out/view.png" "$out/copy.cal"; fi
# The frame job: the instance's preferences turn the status bar and button
# box 1 on ("Status" and "Ribbon" of "Initial Window"); the program captures
# the whole frame with its tool windows into frame.png and prints the status
# bar's page and layer fields.
/usr/bin/python3 - "$instance/tarvex/TARVEX.INI" <<'PY'
import configparser, sys
ini = configparser.ConfigParser(interpolation=None, strict=False)
ini.optionxform = str
ini.read(sys.argv[1], encoding="utf-8")
if not ini.has_section("Initial Window"):
    ini.add_section("Initial Window")
ini["Initial Window"]["Status"] = "1"
ini["Initial Window"]["Ribbon"] = "1"
with open(sys.argv[1], "w", encoding="utf-8") as f:
    ini.write(f, space_around_delimiters=False)
PY
XDG_CONFIG_HOME="$instance" XDG_RUNTIME_DIR="$instance" build/release/tarvex --headless \
  --capture-frame "$out/frame.png" "$drawing"
echo "main program, frame with its status bar and button box 1: $out/frame.png"
# The registration job: typebind registers the document types in the
# instance folder's registry (its silent mode); the open command the
# registry then holds for ".tif" (through its type's system verb) is
# printed, read from the store's text by Python.
XDG_CONFIG_HOME="$instance" XDG_RUNTIME_DIR="$instance" build/release/typebind autoset
/usr/bin/python3 - "$instance/tarvex/REGISTRY.REG" <<'PY'
import re, sys
keys, key = {}, None
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith("["):
        key = line[1:line.rindex("]")].upper()
    elif key and line.startswith("@="):
        keys[key] = re.sub(r'\\(.)', r'\1', line[3:-1])
root = "HKEY_CLASSES_ROOT\\"
kind = keys[root + ".TIF"]
print('open command for ".tif":', keys[root + kind.upper() + "\\SHELL\\TARVEXOPEN\\COMMAND"])
PY
if command -v gdal_translate >/dev/null; then
  for f in view.png copy.cal; do
    gdal_translate -q -of GTiff "$out/$f" "$out/$f.gdal.tif" && gdalinfo "$out/$f.gdal.tif" | grep -E "^Size is"
  done
fi
# The print job: the main program prints the drawing's page at actual size
# (turned as it fits best) on a file printer of A4 at 300 dpi into its
# folder; ghostscript counts the PDF job's pages and gives their size in
# points, ImageMagick measures the frame on the PNG sheet in inches: the
# drawing's size (3400 x 2200 pixels at 300 dpi, the frame 5 pixels in).
printed="$out/printed"
rm -rf "$printed"
XDG_CONFIG_HOME="$instance" XDG_RUNTIME_DIR="$instance" build/release/tarvex --headless --print "$printed" "$drawing"
pdfinfo_ps=$(ls /usr/share/ghostscript/*/lib/pdf_info.ps 2>/dev/null | head -1 || true)
if command -v gs >/dev/null && [ -n "$pdfinfo_ps" ]; then
  gs -q -dNODISPLAY -dNOSAFER -sFile="$printed/job-1.pdf" "$pdfinfo_ps" | grep -E "has|MediaBox"
fi
if command -v convert >/dev/null; then
  convert "$printed/page-1.png" -units PixelsPerInch -trim \
    -format "frame on the sheet: %[fx:w/resolution.x] x %[fx:h/resolution.y] inches\n" info:
fi
# The client job: tarvex runs headless in a fresh instance folder; a client
# that links the client library only subscribes to the terminate and close
# questions and the close-all and terminate events, opens the drawing
# through the transport and closes the frame: asked twice, it answers yes,
# hears both events, and both programs end with 0.
client_instance="$(pwd)/$out/client-instance"
rm -rf "$client_instance"; mkdir -m 700 -p "$client_instance"
XDG_CONFIG_HOME="$client_instance" XDG_RUNTIME_DIR="$client_instance" build/release/tarvex --headless --stay &
program=$!
XDG_CONFIG_HOME="$client_instance" XDG_RUNTIME_DIR="$client_instance" build/release/demo/tarvexclient "$drawing"
wait "$program"
echo "client job: the program ended with $?"
# The command bench job: tarvex runs headless with no file in a fresh
# instance folder; the sample client cmdbench sends the committed command
# script scripts/main_job.cmdbench (the drawing's path filled in) on one
# conversation: it opens the drawing as a request ("1,<window>"), exports
# its layer as a CALS copy, writes a 320 x 320 G4 preview, closes the window
# and ends the frame; both programs end 0, and gdalinfo and tiffinfo read
# the two files.
bench_instance="$(pwd)/$out/bench-instance"
rm -rf "$bench_instance"; mkdir -m 700 -p "$bench_instance"
sed -e "s|@DRAWING@|$(realpath "$drawing")|g" -e "s|@DIR@|$(realpath "$out")|g" scripts/main_job.cmdbench \
  > "$out/job.cmdbench"
XDG_CONFIG_HOME="$bench_instance" XDG_RUNTIME_DIR="$bench_instance" build/release/tarvex --headless &
program=$!
XDG_CONFIG_HOME="$bench_instance" XDG_RUNTIME_DIR="$bench_instance" build/release/cmdbench --headless --wait 60 \
  --script "$out/job.cmdbench" || { kill "$program"; exit 1; }
wait "$program"
echo "command bench job: the program ended with $?"
if command -v gdalinfo >/dev/null; then gdalinfo "$out/script_copy.cal" | grep -E "^Driver|^Size is"; fi
if command -v tiffinfo >/dev/null; then tiffinfo "$out/script_view.tif" | grep -E "Image Width|Compression"; fi
# The markup job: a copy of the drawing is marked up and kept. tarvex runs
# headless in a fresh instance folder and stays open; the line tool draws a
# line on the page's edit layer (a drag between two window points). The
# sample client sends the committed script scripts/markup_job.cmdbench: the
# document is changed ("10"), a text is placed on the same layer, the
# document is checked in (the drawing's copy stays as it is; beside it a
# list of the page's layers names it and the markup's own file), the list's
# name is asked, the document is unchanged again ("1"), the window closes
# and the frame ends. The list opened again is captured, and ImageMagick
# counts the capture's pixels in the markup's colour (red), and those of
# the drawing shown alone (none).
markup_instance="$(pwd)/$out/markup-instance"
rm -rf "$markup_instance"; mkdir -m 700 -p "$markup_instance"
cp "$drawing" "$out/markup.tif"
XDG_CONFIG_HOME="$markup_instance" XDG_RUNTIME_DIR="$markup_instance" build/release/tarvex --headless --stay \
  --draw-line 40,30,300,160 "$out/markup.tif" > "$out/markup_program.txt" &
program=$!
# The client starts once the line is drawn (the program then says where
# its document window lies).
for _ in $(seq 1200); do
  grep -q '^document window at' "$out/markup_program.txt" && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
said=$(XDG_CONFIG_HOME="$markup_instance" XDG_RUNTIME_DIR="$markup_instance" build/release/cmdbench --headless \
  --wait 60 --script scripts/markup_job.cmdbench) || { echo "$said"; kill "$program"; exit 1; }
echo "$said"
wait "$program"
list=$(printf '%s\n' "$said" | sed -n 's/^? \[GETPAGEFILENAME(0)\] -> //p')
echo "markup job: the work was saved in $list beside $out/markup.tif"
XDG_CONFIG_HOME="$markup_instance" XDG_RUNTIME_DIR="$markup_instance" build/release/tarvex --headless \
  --capture "$out/markup_alone.png" "$out/markup.tif"
XDG_CONFIG_HOME="$markup_instance" XDG_RUNTIME_DIR="$markup_instance" build/release/tarvex --headless \
  --capture "$out/markup_reopened.png" "$list"
echo "markup job: $list opened again: $out/markup_reopened.png"
if command -v convert >/dev/null; then
  red() { convert "$1" -alpha off -fuzz 30% -fill white +opaque '#ff0000' -fill black -opaque '#ff0000' -negate \
            -format '%[fx:round(mean*w*h)]' info:; }
  echo "markup job: red pixels (the line and the text): $(red "$out/markup_reopened.png") shown opened again," \
       "$(red "$out/markup_alone.png") in the drawing shown alone ($out/markup_alone.png)"
fi
# A colour page: ImageMagick draws a photo-like RGB TIFF, the main program
# shows it headless and captures the window; identify counts the capture's
# colours (many, not the one of a blank window).
if command -v convert >/dev/null; then
  convert -size 400x300 gradient:red-blue -fill green -draw "rectangle 40,40 160,120" \
    -fill yellow -draw "circle 280,180 340,220" -alpha off -depth 8 -compress LZW "$out/colour.tif"
  XDG_CONFIG_HOME="$instance" XDG_RUNTIME_DIR="$instance" build/release/tarvex --headless \
    --capture "$out/colour_view.png" "$out/colour.tif"
  echo "main program, colour page: $out/colour_view.png"
  identify -format "%f %m %wx%h %[type], %k colours\n" "$out/colour_view.png"
fi
# The scanning job: SANE is told of its "test" back end only (a private
# configuration folder, so no scanner of the machine or the network is
# asked) and of that back end's page: grey, 50 dpi, 80 x 100 mm, a grid
# (without its own settings file the back end scans 1 x 1 pixels). The main
# program inserts a page scanned from it after the drawing's first page
# (command 1201) and prints the page count and the size of the new page,
# which the window then shows: 157 x 196 pixels, as scanimage's page.
sane_conf="$(pwd)/$out/sane"
mkdir -p "$sane_conf"; echo test > "$sane_conf/dll.conf"
cat > "$sane_conf/test.conf" <<'CONF'
number_of_devices 1
mode Gray
depth 8
resolution 50.0
test-picture "Grid"
tl_x 0.0
tl_y 0.0
br_x 80.0
br_y 100.0
CONF
SANE_CONFIG_DIR="$sane_conf" XDG_CONFIG_HOME="$instance" XDG_RUNTIME_DIR="$instance" build/release/tarvex --headless \
  --command 1201 "$drawing"
# The deskewing job: the committed slanted scan is measured, turned straight
# and measured again; both angles are printed.
build/release/demo/tarvexdeskew demo/samples/slanted_g4.tif "$out"
# The storage job: the multi-page sample saved as a QMF document and as a
# multi-page TIFF file; the QMF document is reopened and its tree printed,
# and tiffinfo lists the TIFF file's pages.
build/release/demo/tarvexstore demo/samples/plan_g4.tif "$out"
if command -v tiffinfo >/dev/null; then tiffinfo "$out/sample_pages.tif" | grep -E "TIFF Directory|Image Width|Compression"; fi
# The redline job: the sample DXF drawing saved as a DGN design file (save
# code 108) and read back; GDAL's DGN driver counts the features of the file.
build/release/demo/tarvexredline demo/samples/plan_r12.dxf "$out"
if command -v ogrinfo >/dev/null; then ogrinfo -ro -so -al "$out/plan.dgn" | grep "Feature Count"; fi
# The IGES job: the curves Open CASCADE wrote are read into a vector layer;
# their polylines and texts are counted.
build/release/demo/tarvexiges demo/samples/curves_occt.igs
# The formatted-text job: the hand-written two-page sample report is laid
# out into pages; the page labels are printed and page 1 is drawn into a PNG.
build/release/demo/tarvextext demo/samples/report.rtf "$out"
if command -v identify >/dev/null; then identify "$out/text_page1.png"; fi
