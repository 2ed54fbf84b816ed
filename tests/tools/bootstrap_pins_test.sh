#!/usr/bin/env bash
# The sources the set-up script takes from the Debian archive are pinned by
# version and SHA-256 in scripts/pins, and a download that is not the pinned
# file is refused with a message that says so. The archive is played by a
# stand-in for apt-get that hands out files made here, so nothing leaves the
# machine.
set -euo pipefail
scripts="$1"
bootstrap="$scripts/bootstrap"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { printf 'FAIL %s\n' "$*"; failed=1; }

# expect WHAT STATUS TEXT COMMAND...: COMMAND ends with STATUS and prints TEXT among its lines.
expect() {
  local what="$1" want_status="$2" want_text="$3"; shift 3
  local out status=0
  out="$("$@" 2>&1)" || status=$?
  [ "$status" = "$want_status" ] || fail "$what: status $status, not $want_status: $out"
  case "$out" in *"$want_text"*) ;; *) fail "$what: no \"$want_text\" in: $out" ;; esac
}

# The repository's pins: one line per source, each with a version, a suite,
# a file of that version and 64 hexadecimal digits.
for name in qjs-src imgui; do
  line="$(awk -v n="$name" '$1 == n' "$scripts/pins")"
  read -r _ version suite file sha <<<"$line" || true
  [ -n "$line" ] || { fail "scripts/pins has no $name"; continue; }
  [[ "$sha" =~ ^[0-9a-f]{64}$ ]] || fail "$name: no SHA-256 in: $line"
  [[ "$suite" =~ ^(stable|testing)$ ]] || fail "$name: suite $suite"
  case "$file" in "${name}_${version%-*}"*) ;; *) fail "$name: $file is not of version $version" ;; esac
done

# A source package as the archive would hand it out: a .deb holding quickjs.h,
# and a tarball holding imgui.h, with pins of their own.
mkdir -p "$work/deb/usr/share/qjs/src" "$work/deb/DEBIAN" "$work/tar/imgui-1.0"
echo '/* quickjs */' >"$work/deb/usr/share/qjs/src/quickjs.h"
printf 'Package: qjs-src\nVersion: 9.9-1\nArchitecture: all\nMaintainer: t <t@t>\nDescription: t\n' >"$work/deb/DEBIAN/control"
dpkg-deb -b --root-owner-group "$work/deb" "$work/good.deb" >/dev/null
echo '/* imgui */' >"$work/tar/imgui-1.0/imgui.h"
tar -cJf "$work/good.tar.xz" -C "$work/tar" imgui-1.0
sha() { sha256sum "$1" | cut -d' ' -f1; }
pins_with() {  # pins_with QJS-SHA IMGUI-SHA
  printf '# test pins\nqjs-src 9.9-1 testing qjs-src_9.9-1_all.deb %s\nimgui 1.0-1 stable imgui_1.0.orig.tar.xz %s\n' "$1" "$2" >"$work/pins"
}

# The stand-in: "download qjs-src=V" and "source ... imgui=V" copy what
# $HANDS_OUT names into the folder, as the pinned file would be named.
cat >"$work/apt-get" <<'A'
#!/usr/bin/env bash
for a in "$@"; do
  case "$a" in
    update) exit 0 ;;
    qjs-src=*) cp "$HANDS_OUT" "qjs-src_${a#qjs-src=}_all.deb" || exit 1; exit 0 ;;
    imgui=*) v="${a#imgui=}"; cp "$HANDS_OUT" "imgui_${v%-*}.orig.tar.xz" || exit 1; exit 0 ;;
  esac
done
exit 1
A
chmod +x "$work/apt-get"
run() {  # run TP HANDS-OUT ARGS...
  local tp="$1" hands="$2"; shift 2
  ORV_THIRD_PARTY="$tp" ORV_PINS="$work/pins" ORV_APT_GET="$work/apt-get" HANDS_OUT="$hands" "$bootstrap" "$@"
}

pins_with "$(sha "$work/good.deb")" "$(sha "$work/good.tar.xz")"
mkdir -p "$work/ok"; cp "$work/good.deb" "$work/ok/qjs-src_9.9-1_all.deb"
expect "the pinned file" 0 "is the pinned qjs-src 9.9-1" \
  env ORV_PINS="$work/pins" ORV_THIRD_PARTY="$work/tp0" "$bootstrap" --check-pin qjs-src "$work/ok/qjs-src_9.9-1_all.deb"
cp "$work/good.tar.xz" "$work/wrong-name.deb"
expect "a file of another name" 1 "is not qjs-src 9.9-1: the pin in $work/pins names the file qjs-src_9.9-1_all.deb" \
  env ORV_PINS="$work/pins" ORV_THIRD_PARTY="$work/tp0" "$bootstrap" --check-pin qjs-src "$work/wrong-name.deb"
mkdir -p "$work/named"; cp "$work/good.tar.xz" "$work/named/qjs-src_9.9-1_all.deb"
expect "the pinned name with other bytes" 1 "refused: qjs-src_9.9-1_all.deb has the SHA-256 $(sha "$work/good.tar.xz"), not the $(sha "$work/good.deb")" \
  env ORV_PINS="$work/pins" ORV_THIRD_PARTY="$work/tp0" "$bootstrap" --check-pin qjs-src "$work/named/qjs-src_9.9-1_all.deb"
expect "a name with no pin" 1 "pins no nothing" \
  env ORV_PINS="$work/pins" ORV_THIRD_PARTY="$work/tp0" "$bootstrap" --check-pin nothing "$work/good.deb"
printf 'qjs-src 9.9-1 testing qjs-src_9.9-1_all.deb\n' >"$work/short-pins"
expect "a pin without its digest" 1 "the line of qjs-src has no SHA-256" \
  env ORV_PINS="$work/short-pins" ORV_THIRD_PARTY="$work/tp0" "$bootstrap" --check-pin qjs-src "$work/good.deb"

# The archive hands out the pinned bytes: they are unpacked and stamped with their pin.
expect "a pinned download" 0 "" run "$work/tp1" "$work/good.deb" --fetch-pinned qjs-src
[ -f "$work/tp1/quickjs/quickjs.h" ] || fail "the pinned download left no quickjs/quickjs.h"
[ "$(cat "$work/tp1/quickjs/.pin" 2>/dev/null)" = "9.9-1 qjs-src_9.9-1_all.deb $(sha "$work/good.deb")" ] \
  || fail "quickjs/.pin is not the pin"
expect "a pinned tarball" 0 "" run "$work/tp1" "$work/good.tar.xz" --fetch-pinned imgui
[ -f "$work/tp1/imgui/imgui.h" ] || fail "the pinned tarball left no imgui/imgui.h"
# Kept from before, the pinned download is used again without asking the archive.
expect "a kept download" 0 "" run "$work/tp1" /nonexistent --fetch-pinned qjs-src

# The archive hands out something else: refused, and nothing is made of it.
for what in qjs-src imgui; do
  other="$work/good.tar.xz"; [ "$what" = imgui ] && other="$work/good.deb"
  expect "another $what" 1 "has the SHA-256 $(sha "$other"), not the" run "$work/tp2" "$other" --fetch-pinned "$what"
done
[ ! -e "$work/tp2/quickjs" ] && [ ! -e "$work/tp2/imgui" ] || fail "a refused download was installed"
# The pin moved on: what was made from the old one is refused as a download now.
pins_with "$(sha "$work/good.tar.xz")" "$(sha "$work/good.deb")"
expect "a download under a moved pin" 1 "refused: qjs-src_9.9-1_all.deb has the SHA-256 $(sha "$work/good.deb")" \
  run "$work/tp1" "$work/good.deb" --fetch-pinned qjs-src

exit $failed
