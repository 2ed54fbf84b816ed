#!/bin/sh
# The Pine library's functions start on a 64-byte line (-falign-functions=64
# on orv_pine, CMakeLists.txt): its runner's tight loops run at a speed that
# depends on where they fall in a line, and a function that starts where the
# code before it happens to end moves them with every change elsewhere. Each
# function's section is aligned to 64 bytes and the function starts on a
# multiple of 64 in it. The parts the compiler moved out of line as unlikely
# (.text.unlikely) and the start-up code keep their own places.
# Usage: pine_code_lines.sh <liborv_pine.a>
lib="$1"
objdump -h -t "$lib" | awk '
  / file format / { delete align; next }
  $1 ~ /^[0-9]+$/ && $7 ~ /^2\*\*[0-9]+$/ { a = $7; sub(/^2\*\*/, "", a); align[$2] = a + 0; next }
  / F \.text/ {
    for (i = 1; i <= NF; i++) if ($i ~ /^\.text/) sec = $i
    if (sec != ".text" && sec !~ /^\.text\._Z/) next
    n++
    if ($1 !~ /[048c]0$/ || !(sec in align) || align[sec] < 6) {
      bad++
      if (bad <= 20) print "off a 64-byte line: " $NF " (" sec " aligned to 2**" align[sec] ", at 0x" $1 ")"
    }
  }
  END {
    if (n < 1000) { print "only " n " functions of the Pine library read: is it the library?"; exit 1 }
    if (bad) { print bad " of " n " functions off a 64-byte line"; exit 1 }
    print n " functions of the Pine library start on a 64-byte line"
  }'
