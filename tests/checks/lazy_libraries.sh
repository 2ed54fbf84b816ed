#!/bin/sh
# The libraries the program opens with their first use (the network, the
# desktop notifications, the SVG drawing) must not be linked as well: a call
# of one of their functions outside the files that open them links the
# library again without a word, and its loading comes back into every start.
# Usage: lazy_libraries.sh <program>
program="$1"
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "no libraries read from $program"; exit 1; }
bad=$(printf '%s\n' "$needed" | grep -E '^lib(curl|notify|rsvg|cairo|glib|gio|gobject|gdk_pixbuf)')
if [ -n "$bad" ]; then
    echo "$program links what it should open on first use:"
    printf '  %s\n' $bad
    exit 1
fi
