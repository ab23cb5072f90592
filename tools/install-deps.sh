#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Aerodesk needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential dpkg-dev cmake ninja-build ccache pkg-config python3 git
  qtbase5-dev qtbase5-dev-tools qtbase5-private-dev qtdeclarative5-dev qtdeclarative5-private-dev
  qtquickcontrols2-5-dev qtlocation5-dev qtpositioning5-dev libqt5sql5-sqlite
  libqt5serialport5-dev libqt5svg5-dev qtmultimedia5-dev libqt5texttospeech5-dev
  qtspeech5-flite-plugin libqt5charts5-dev qttools5-dev-tools libqt5opengl5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls2
  qml-module-qtquick-controls qml-module-qtquick-layouts qml-module-qtquick-dialogs
  qml-module-qtquick-templates2 qml-module-qtlocation qml-module-qtpositioning
  qml-module-qtmultimedia qml-module-qtcharts qml-module-qtgraphicaleffects
  qml-module-qtqml-models2 qml-module-qtquick-shapes qml-module-qt-labs-settings
  qml-module-qtquick-extras qml-module-qttest
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libsdl2-dev libxcb1-dev zlib1g-dev libshp-dev libgeographiclib-dev libssl-dev
  # the USB firmware updater of the vendor's flight controller
  libusb-1.0-0-dev
  libbenchmark-dev clang libclang-rt-14-dev socat
  # test-only: gdalinfo cross-checks the GeoTIFF corners the station computes
  gdal-bin
  # test-only: a certificate for the loopback HTTPS server of the download tests
  openssl
  # test-only: exiftool reads back the GPS tags the geotagging writes
  libimage-exiftool-perl
  # test-only: ffmpeg/ffprobe send and check video streams on loopback; GStreamer's
  # RTSP server (from Python) serves the RTSP cases
  ffmpeg gir1.2-gst-rtsp-server-1.0 python3-gi
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  fonts-open-sans fonts-nanum
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash "$(dirname "$0")/fetch-qtlocation-src.sh"
