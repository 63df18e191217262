#!/usr/bin/env bash
# Gathers the retail font families into a folder of the build tree:
# fetch_retail_fonts.sh <dest>. A family the system's font packages already
# give (Debian packages Inter, Roboto, Open Sans, Lato and Noto Sans) is taken
# from there; the others are fetched from the npm registry (@fontsource
# packages). Never fails the build: a family that can be had neither way is
# drawn in the system's fallback font.
set -uo pipefail
dest="${1:?destination folder}"
mkdir -p "$dest"
# package name and family name, one pair a line
families=(
  "inter|Inter" "roboto|Roboto" "open-sans|Open Sans" "poppins|Poppins" "lato|Lato"
  "montserrat|Montserrat" "nunito|Nunito" "noto-sans|Noto Sans" "mukta|Mukta" "source-sans-3|Source Sans 3"
)
version=5.3.0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
system_families=""
if command -v fc-list >/dev/null 2>&1; then
  system_families="$(fc-list : family 2>/dev/null | tr ',' '\n')"
fi
have_npm=1
command -v npm >/dev/null 2>&1 || have_npm=0
for pair in "${families[@]}"; do
  p="${pair%%|*}"
  family="${pair#*|}"
  if compgen -G "$dest/$p-latin-400-normal.woff" >/dev/null; then
    continue
  fi
  if grep -qxF "$family" <<<"$system_families"; then
    echo "retail fonts: $family comes from the system's font packages" >&2
    continue
  fi
  if ((!have_npm)); then
    echo "retail fonts: $family not fetched (no npm); the system font stands in" >&2
    continue
  fi
  if ! (cd "$work" && timeout 90 npm pack "@fontsource/$p@$version" --silent --fetch-retries=1 >/dev/null 2>&1); then
    echo "retail fonts: could not fetch @fontsource/$p; the system font stands in" >&2
    # The registry is out of reach: do not wait for each of the others.
    have_npm=0
    continue
  fi
  tgz="$(ls "$work"/fontsource-"$p"-*.tgz 2>/dev/null | head -n1)"
  [[ -n "$tgz" ]] || continue
  mkdir -p "$work/$p"
  tar -xzf "$tgz" -C "$work/$p" 2>/dev/null || continue
  # WOFF (zlib) rather than WOFF2: the application renames the faces as it
  # loads them, since these static cuts carry their variable source's names.
  for w in 400 500 600 700 800 900; do
    f="$work/$p/package/files/$p-latin-$w-normal.woff"
    [[ -f "$f" ]] && cp "$f" "$dest/"
  done
  rm -rf "$work/$p" "$tgz"
done
touch "$dest/.fetched"
exit 0
