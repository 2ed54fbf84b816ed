#!/bin/sh
# Interface headers stay light: only the saved forms (*_doc.hpp) read JSON,
# and no header pulls in the App record or the toolkit. Every panel header
# is included by many files, so one heavy include costs the whole build. The
# JSON library's forward declarations are light and may name its type.
#   tests/checks/app_headers.sh [repository]    (the one this script is in when not given)
root=${1:-$(dirname "$0")/../..}
cd "$root/app" || exit 2
bad=$(grep -rnE '#include +["<](app/app\.hpp|imgui\.h|imgui_internal\.h|base/json_read\.hpp|data/json\.hpp|nlohmann/)' --include='*.hpp' . |
      grep -vE '^\./([a-z_/]+_doc\.hpp):[0-9]+:#include +"base/json_read\.hpp"' |
      grep -vE ':[0-9]+:#include +<nlohmann/json_fwd\.hpp>')
if [ -n "$bad" ]; then
    echo "heavy includes in interface headers:"
    echo "$bad"
    exit 1
fi
echo "interface headers are light"
