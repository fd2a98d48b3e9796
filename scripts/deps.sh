#!/usr/bin/env bash
# Installs what Tarvex needs to build, test and benchmark on Debian 12
# (installs packages: run as root or with sudo).
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
PKGS=(
  # Build tools.
  build-essential cmake ninja-build clang libclang-rt-dev ccache
  # LLVM's linker: the sanitizer build links its 180 programs with it, in
  # half the time of the system linker.
  lld
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # Libraries the system builds on: compression, outline fonts, PNG.
  zlib1g-dev libfreetype-dev libfontconfig-dev fonts-liberation2 libpng-dev
  # Independent tools the tests make and check files with.
  libtiff-tools imagemagick netpbm gdal-bin libjpeg-turbo-progs
  python3-ezdxf python3-fonttools python3-xlrd hp2xx plotutils groff
  # Compound files: olefile and gsf read what the storages write.
  python3-olefile libgsf-bin
  # The resource compiler whose dialog templates ours are compared with.
  binutils-mingw-w64-x86-64
  ghostscript libwmf-bin unrtf pngcheck libwpd-tools crudini ncompress
  # Metafiles as an office suite writes them (soffice --convert-to wmf).
  libreoffice-draw-nogui
  # Office files: gnumeric writes Excel 95 workbooks, catdoc and antiword
  # print them and Word files, LibreOffice reads both headless.
  gnumeric catdoc antiword libreoffice-writer-nogui libreoffice-calc-nogui
  # IGES files as Open CASCADE writes and reads them (the IGES tests' helper
  # program and the IGES benchmark's peer).
  libocct-data-exchange-dev
  # The X11 back end of the windows (Xlib, MIT-SHM) and its tests: a
  # virtual X server, input made by xdotool, screenshots by xwd, and a
  # window manager (twm) for the tests that walk the menus as a person.
  libx11-dev libxext-dev xvfb xdotool x11-apps twm
  # Other programs reading the clipboard on the display.
  xclip
  # Scanning: SANE (loaded at run time; its header for building), and
  # scanimage, whose pages the scanned pages are compared with.
  libsane1 libsane-dev sane-utils
  # Hershey stroke font files the font tests read.
  hershey-fonts-data
  # Peers the benchmarks compare with (libtiff also serves the tests).
  libtiff-dev libturbojpeg0-dev libjpeg62-turbo-dev libcairo2-dev libgsf-1-dev
  libvips-dev libleptonica-dev libwmf-dev libgdal-dev libwpd-dev librevenge-dev
  libwv-dev libfreexl-dev
  # The whole program's peers as a user times it: vipsthumbnail (a fitted
  # picture of a drawing); identify and gdal_rasterize come with the tools above.
  libvips-tools
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
