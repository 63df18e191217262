#!/usr/bin/env bash
# Fetches the retail font families (npm @fontsource packages) into a folder of
# the build tree: fetch_retail_fonts.sh <dest>. Never fails the build: without
# the registry the application falls back to the system fonts.
set -uo pipefail
dest="${1:?destination folder}"
mkdir -p "$dest"
packages=(inter roboto open-sans poppins lato montserrat nunito noto-sans mukta source-sans-3)
version=5.3.0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
have_npm=1
command -v npm >/dev/null 2>&1 || have_npm=0
for p in "${packages[@]}"; do
  if compgen -G "$dest/$p-latin-400-normal.woff" >/dev/null; then
    continue
  fi
  if ((!have_npm)); then
    echo "retail fonts: $p not fetched; the system font stands in" >&2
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
