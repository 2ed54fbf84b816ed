#!/bin/sh
# Rules of docs/ARCHITECTURE.md that a search can hold:
# - the toolkit (Dear ImGui) is called only from the files of toolkit_files.txt;
# - a .cpp of app/ reads JSON only as a saved form (*_doc.cpp) or when it is
#   named in json_files.txt;
# - a state header (*_state.hpp) includes no painter, toolkit, JSON reader or App;
# - a thread that is let go (detached) is a base::NamedThread, whose end the
#   window's exit waits for. A plain std::thread is let go only where waiting
#   for it is what must not happen: the reapers of programs the user opened
#   (platform/process.cpp, platform/relaunch.cpp), the watcher of the ending
#   signals, which lasts as long as the process (platform/stop_signals.cpp),
#   and a WebSocket's name lookup, which cannot be cut short and is left to
#   end on its own (data/ws_connection.cpp);
# - a time meets a zone in core/zone_rules alone: the zone library's own
#   look-ups (get_info, to_local, to_sys, zoned_time) keep the last offset a
#   zone file lists for ever, where the rule the file closes with goes on;
# - no file of the program is longer than 1,000 lines (the built-in
#   certificates, data/tls_roots.cpp, are data): split it by what it does;
# - every module opens with a comment on what it is for: a header, and a .cpp
#   that has no header of its own (its first line past `#pragma once`);
# - every call that writes the workspace takes the right to write
#   (core::StoreWrite), so a function handed none (a panel while it draws)
#   cannot write and compile: the compiler holds that, not this file. The
#   right is made (app/store_write_origin.hpp included) only in the files of
#   store_write_origins.txt: the frame, which hands it to its steps (the
#   agent's tools among them), the window's start and close and the
#   background process;
# - the workspace's connection without the right (core/workspace_reads.hpp)
#   is core's own: no file outside core/ includes it.
# A file that leaves a list goes out of it in the same change (the check says so).
root=$1
here=$(dirname "$0")
cd "$root" || exit 2
fail=0

listed() {  # $1: list file, stdin: files found; prints those not listed
  grep -vxF -f "$1"
}

toolkit=$(grep -rlE 'ImGui::' app --include='*.cpp' --include='*.hpp' | sort)
new=$(printf '%s\n' "$toolkit" | listed "$here/toolkit_files.txt")
if [ -n "$new" ]; then echo "calls the toolkit outside the ui rooms (paint through Painter, or list it):"; echo "$new"; fail=1; fi
gone=$(printf '%s\n' "$toolkit" > /tmp/orv_toolkit.$$; grep -vxF -f /tmp/orv_toolkit.$$ "$here/toolkit_files.txt"; rm -f /tmp/orv_toolkit.$$)
if [ -n "$gone" ]; then echo "no longer call the toolkit (take them out of toolkit_files.txt):"; echo "$gone"; fail=1; fi

json=$(grep -rlE '#include +["<](data/json\.hpp|base/json_read\.hpp|nlohmann/json\.hpp)' app --include='*.cpp' | grep -v '_doc\.cpp$' | sort)
new=$(printf '%s\n' "$json" | listed "$here/json_files.txt")
if [ -n "$new" ]; then echo "reads JSON outside a saved form (*_doc.cpp), not listed in json_files.txt:"; echo "$new"; fail=1; fi
gone=$(printf '%s\n' "$json" > /tmp/orv_json.$$; grep -vxF -f /tmp/orv_json.$$ "$here/json_files.txt"; rm -f /tmp/orv_json.$$)
if [ -n "$gone" ]; then echo "no longer read JSON (take them out of json_files.txt):"; echo "$gone"; fail=1; fi

bad=$(find app -name '*_state.hpp' -exec grep -HnE '#include +["<](app/ui/painter\.hpp|app/app\.hpp|imgui\.h|imgui_internal\.h|data/json\.hpp|base/json_read\.hpp|nlohmann/)' {} +)
if [ -n "$bad" ]; then echo "state headers with a painter, the toolkit, JSON or the App:"; echo "$bad"; fail=1; fi

detached=$(grep -rlE 'std::thread' base platform core series data engine pine script agent app --include='*.cpp' |
           xargs grep -lE '\.detach\(\)' 2>/dev/null |
           grep -vxE 'base/thread\.cpp|platform/process\.cpp|platform/relaunch\.cpp|platform/stop_signals\.cpp|data/ws_connection\.cpp')
if [ -n "$detached" ]; then echo "a plain std::thread let go (make it a base::NamedThread):"; echo "$detached"; fail=1; fi

product='base platform core series data engine pine script agent app'
# One awk over many files (an awk for each file was most of this check's time).
long=$(find $product \( -name '*.cpp' -o -name '*.hpp' \) ! -path data/tls_roots.cpp -exec awk '
         FNR == 1 && NR > 1 && n > 1000 { print f ": " n " lines" }
         { f = FILENAME; n = FNR }
         END { if (n > 1000) print f ": " n " lines" }' {} +)
if [ -n "$long" ]; then echo "files over 1,000 lines (split them by what they do):"; echo "$long"; fail=1; fi

zoned=$(grep -rnE '(->|\.)(get_info|to_local|to_sys)\(|date::(zoned_time|make_zoned|zoned_seconds)' $product --include='*.cpp' --include='*.hpp' |
        grep -vE '^core/zone_rules\.(cpp|hpp):')
if [ -n "$zoned" ]; then echo "times read in a zone outside core/zone_rules (call core::zone_info, zone_local_info, zone_to_local or zone_to_sys):"; echo "$zoned"; fail=1; fi

unsaid=$(find $product \( -name '*.cpp' -o -name '*.hpp' \) | sort | while read -r f; do
  case $f in *.cpp) [ -f "${f%.cpp}.hpp" ] && continue ;; esac
  printf '%s\n' "$f"
done | tr '\n' '\0' | xargs -0 -r awk '/^#pragma once/ || /^[ \t]*$/ { next } { if ($0 !~ /^\/\//) print FILENAME; nextfile }')
if [ -n "$unsaid" ]; then echo "modules that do not open with a comment on what they are for:"; echo "$unsaid"; fail=1; fi

origins=$(grep -rlE 'StoreWriteOrigin' $product --include='*.cpp' --include='*.hpp' | sort |
          grep -vxE 'core/store_write\.hpp|app/store_write_origin\.hpp')
new=$(printf '%s\n' "$origins" | grep -v '^$' | listed "$here/store_write_origins.txt")
if [ -n "$new" ]; then echo "make the right to write the workspace outside the frame and the listed places (take it as a parameter from the caller):"; echo "$new"; fail=1; fi
gone=$(printf '%s\n' "$origins" > /tmp/orv_origins.$$; grep -vxF -f /tmp/orv_origins.$$ "$here/store_write_origins.txt"; rm -f /tmp/orv_origins.$$)
if [ -n "$gone" ]; then echo "no longer make the right to write (take them out of store_write_origins.txt):"; echo "$gone"; fail=1; fi

reads=$(grep -rlE '#include "core/workspace_reads\.hpp"' $product --include='*.cpp' --include='*.hpp' | sort | grep -vE '^core/')
if [ -n "$reads" ]; then echo "reach the workspace's connection without the right to write (take the right from the caller and use Workspace::db):"; echo "$reads"; fail=1; fi

[ $fail = 0 ] && echo "toolkit calls, JSON readers, state headers, threads, zone look-ups, file lengths, module comments, the right to write and the connection keep their rules"
exit $fail
