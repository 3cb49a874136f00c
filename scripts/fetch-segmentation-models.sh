#!/usr/bin/env bash
# Puts the person-segmentation network of `tavo-vision matte` into <build>/share/tavo/models, where the tool
# looks for it beside its bin folder. It comes in MediaPipe's selfie-segmentation npm package (Apache-2.0),
# fetched through npm itself, which knows where its registry is; the version and the files' digests are
# pinned, so a build always runs the network its tests were written against. The package's landscape network
# comes along: `matte` does not run it, but the network runner's tests do (it has operators the other lacks).
set -euo pipefail
build=${1:?usage: fetch-segmentation-models.sh <build folder>}
models="$build/share/tavo/models"
package="@mediapipe/selfie_segmentation@0.1.1675465747"
digests="8d13b7fae74af625c641226813616a2117bd6bca19eb3b75574621fc08557f27  selfie_segmentation.tflite
4aafe6223bb8dac6fac8ca8ed56852870a33051ef3f6238822d282a109962894  selfie_segmentation_landscape.tflite"

if (cd "$models" 2>/dev/null && sha256sum --status -c - <<<"$digests"); then
  exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "npm is needed to fetch $package" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent "$package" >/dev/null)
tar -xzf "$tmp"/*.tgz -C "$tmp" package/selfie_segmentation.tflite package/selfie_segmentation_landscape.tflite
(cd "$tmp/package" && sha256sum --quiet -c - <<<"$digests") || {
  echo "$package does not hold the networks this build expects" >&2
  exit 1
}
mkdir -p "$models"
cp "$tmp/package/selfie_segmentation.tflite" "$tmp/package/selfie_segmentation_landscape.tflite" "$models/"
# The package's own modes are odd (some files executable, some unreadable to others).
chmod 644 "$models/selfie_segmentation.tflite" "$models/selfie_segmentation_landscape.tflite"
