#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing tarnwick_qt needs.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # Qt 6 (the two SQL drivers are only recommended by qt6-base-dev: name them)
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev
  libqt6sql6-sqlite libqt6sql6-mysql qt6-qpa-plugins libxkbcommon-dev libgl-dev
  # database
  libsqlite3-dev sqlite3 mariadb-server mariadb-client libmariadb-dev
  # PDF: libmupdf-dev declares none of its link dependencies
  libmupdf-dev libfreetype-dev libharfbuzz-dev libjpeg-dev libopenjp2-7-dev
  libjbig2dec0-dev libgumbo-dev libmujs-dev zlib1g-dev
  # audio, MIDI, tags
  libvlc-dev libvlc-bin vlc-plugin-base vlc-plugin-fluidsynth timgm6mb-soundfont libtag1-dev
  # transliteration, JSON
  libicu-dev nlohmann-json3-dev
  # fonts: Qt draws no text on a bare system without one
  fonts-dejavu-core
  # test tools (mupdf-tools: mutool, the viewer benchmark's baseline and the demo
  # set's test)
  xvfb xauth imagemagick pulseaudio fluidsynth timidity sox espeak-ng mupdf-tools
  # the help guides' checker reads their words with their boxes (pdftotext -bbox)
  poppler-utils
  # the whole program under Xvfb: a window manager, real input, what the screen shows
  # (OCR, or the accessibility bridge on a D-Bus session); Xlib for the start-up
  # benchmark. The English data of the OCR is a package of its own; named here so
  # that the main road's test never depends on what pulls it in.
  openbox xdotool tesseract-ocr tesseract-ocr-eng python3-pyatspi at-spi2-core dbus-x11
  libx11-dev
  dbus-daemon dbus-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages are installed"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
