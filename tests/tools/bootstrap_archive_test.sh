#!/usr/bin/env bash
# The set-up script takes its Debian mirror and signing key from the machine's
# apt sources, in the one-line and the deb822 form, whatever host they name.
set -euo pipefail
bootstrap="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# check NAME EXPECTED: runs the script on $work/NAME's sources.list and parts/.
check() {
  local dir="$work/$1" want="$2" got
  printf 'Dir::Etc::sourcelist "%s/sources.list";\nDir::Etc::sourceparts "%s/parts";\n' "$dir" "$dir" >"$dir/apt.conf"
  got="$(APT_CONFIG="$dir/apt.conf" ORV_THIRD_PARTY="$dir/tp" "$bootstrap" --archive "$dir/key.asc")"
  if [ "$got" != "$want" ]; then
    printf 'FAIL %s\n  want: %q\n  got:  %q\n' "$1" "$want" "$got"
    failed=1
  fi
}
mk() { mkdir -p "$work/$1/parts"; }

mk one-line
cat >"$work/one-line/sources.list" <<'L'
# the security suite is not the archive
deb http://sec.example/debian-security bookworm-security main
deb [arch=amd64 signed-by=/keys/archive.gpg] http://mirror.example/debian/ bookworm contrib main # note
L
check one-line $'http://mirror.example/debian\t/keys/archive.gpg'

mk no-key
printf 'deb-src http://src.example/debian stable main\ndeb http://plain.example/debian stable main\n' >"$work/no-key/parts/a.list"
check no-key $'http://plain.example/debian\t'

mk deb822
cat >"$work/deb822/parts/debian.sources" <<'L'
Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb deb-src
# a mirror close by
URIs: http://near.example/debian http://far.example/debian
Suites: trixie trixie-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
L
check deb822 $'http://near.example/debian\t/usr/share/keyrings/debian-archive-keyring.gpg'

mk inline-key
cat >"$work/inline-key/parts/debian.sources" <<'L'
Types: deb
URIs: https://inline.example/debian
Suites: stable
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGabc
 -----END PGP PUBLIC KEY BLOCK-----
L
check inline-key "$(printf 'https://inline.example/debian\t%s' "$work/inline-key/key.asc")"
if [ "$(cat "$work/inline-key/key.asc")" != $'-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINBGabc\n-----END PGP PUBLIC KEY BLOCK-----' ]; then
  echo "FAIL inline-key: the key file"; failed=1
fi

mk none
printf 'deb http://x.example/debian bookworm-backports main\n' >"$work/none/sources.list"
check none ""

exit $failed
