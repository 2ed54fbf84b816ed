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
#   end on its own (data/ws_connection.cpp).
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

[ $fail = 0 ] && echo "toolkit calls, JSON readers, state headers and threads keep their rules"
exit $fail
