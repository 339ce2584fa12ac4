#!/usr/bin/env bash
# Installs what is missing, from Debian's packages, and does nothing when everything is there.
#   scripts/bootstrap.sh                   what the build, the host tool and the test bed need:
#       the i386 architecture, the mingw-w64 cross compilers for x86 and x64, Wine (64-bit with
#       its 32-bit half), GoogleTest's sources, CMake, zip and unzip, and the host tool's
#       header-only JSON and command-line libraries (nlohmann-json3-dev, libcli11-dev), and
#       python3 (the check of the includes' structure)
#   scripts/bootstrap.sh --release BUILD   that, and what the release and its tests need: LLVM
#       (llvm-dlltool), clang and lld, Free Pascal (compiler, RTL, fpcmake) and its sources,
#       wixl and msitools, faketime, osslsigncode and openssl, ansible-core (the fleet
#       snippets' test runs the Ansible task's conditions), python3-jsonschema (the SDK's advice
#       table is checked against its schema), and for the window's tests Xvfb
#       and ImageMagick (its screenshots as PNG); then Free Pascal for Windows
#       hosts is built into BUILD/fpc when missing (scripts/fpc-cross.sh, once per build tree)
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686)
have_cmd x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64)
have_cmd wine || need+=(wine)
have_pkg wine32:i386 || need+=(wine32:i386)
have_pkg wine64 || need+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
have_cmd cmake || need+=(cmake)
have_cmd make || need+=(make)
have_cmd zip || need+=(zip)
have_cmd unzip || need+=(unzip)
have_pkg nlohmann-json3-dev || need+=(nlohmann-json3-dev)
have_pkg libcli11-dev || need+=(libcli11-dev)
have_cmd python3 || need+=(python3)

release=
if [ "${1:-}" = --release ]; then
  release=${2:?bootstrap: --release needs the build tree}
fi
if [ -n "$release" ]; then
  have_cmd llvm-dlltool || need+=(llvm)
  have_cmd clang || need+=(clang)
  have_cmd lld-link || need+=(lld)
  have_cmd ppcx64 || need+=(fp-compiler fp-units-rtl)
  have_cmd fpcmake || need+=(fp-utils)
  have_pkg fpc-source || need+=(fpc-source)
  have_cmd wixl || need+=(wixl)
  have_cmd msibuild || need+=(msitools)
  have_cmd faketime || need+=(faketime)
  have_cmd osslsigncode || need+=(osslsigncode)
  have_cmd Xvfb || need+=(xvfb)
  have_pkg imagemagick || need+=(imagemagick)
  have_cmd openssl || need+=(openssl)
  have_cmd ansible-playbook || need+=(ansible-core)
  have_pkg python3-jsonschema || need+=(python3-jsonschema)
fi

fpc_cross() { [ -z "$release" ] || "$(dirname "$0")/fpc-cross.sh" "$release"; }
if [ ${#need[@]} -eq 0 ]; then
  fpc_cross
  exit 0
fi

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "bootstrap: installing ${need[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fpc_cross
