#!/bin/sh
# Regenerates the demo stream examples/demo.mp2: draws the three slides with
# libjpeg-turbo, then lets build-stream write one minute of 128 kbit/s
# stereo at 48 kHz whose variable X-PAD carries the labels of labels.txt and
# the slides. Run from anywhere after the project has been built
# (cmake --workflow --preset default); KORVANE may name another tool binary.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
korvane=${KORVANE:-"$here/../build/default/tools/korvane"}
images=$(mktemp -d)
trap 'rm -rf "$images"' EXIT

c++ -std=c++17 -O2 "$here/make_demo_images.cpp" $(pkg-config --cflags --libs libturbojpeg) -o "$images/make_demo_images"
"$images/make_demo_images" "$here"

cd "$here"
"$korvane" build-stream --rate 48 --bitrate 128 --mode stereo --xpad variable --xpad-size 46 \
    --labels labels.txt --label-hold 10 --charset utf-8 \
    --slides slide1-sunset.jpg slide2-bars.jpg slide3-rings.jpg --slide-interval 21 \
    --duration 60 -o demo.mp2
