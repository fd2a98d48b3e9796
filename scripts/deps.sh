#!/usr/bin/env bash
# Installs what Tarvex needs to build and test on Debian (run as root or with sudo).
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
PKGS=(build-essential cmake ninja-build clang libclang-rt-dev
      libgtest-dev libgmock-dev libbenchmark-dev libtiff-dev
      libtiff-tools imagemagick netpbm gdal-bin libjpeg-turbo-progs
      python3 python3-ezdxf crudini)
missing=()
for p in "${PKGS[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
