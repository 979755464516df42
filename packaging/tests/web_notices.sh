#!/usr/bin/env bash
# The web site's notices against the wasm's inputs: the wasm is linked again with a link map,
# and every archive and object that gives it code is an entry of third-party.txt for the web
# site; the site carries the notices (naming each of those entries) and the licence, and the
# page links to them. A list without zlib must fail the same check.
#   web_notices.sh WEB_BUILD_DIR LIST SITE
set -u
source "$(dirname "$0")/../../tests/script_lib.bash"
export LC_ALL=C
web=$1 list=$2 site=$3
make_work_folder

# The link again, told to show its linker's command, and that command with a map.
link=$(sed -E 's# -o [^ ]+# -o '"$work"'/vux.js -v#' "$web/CMakeFiles/vux_web.dir/link.txt")
(cd "$web" && eval "$link") >"$work/link.txt" 2>&1 || { fail "the link failed: $(tail -3 "$work/link.txt")"; exit 1; }
wasm_ld=$(grep -E '^ *"?[^ ]*wasm-ld' "$work/link.txt" | tail -1)
[ -n "$wasm_ld" ] || { fail "emcc showed no wasm-ld command"; exit 1; }
(cd "$web" && eval "$wasm_ld --Map=$work/map.txt") >"$work/ld.txt" 2>&1 ||
  { fail "wasm-ld failed: $(tail -3 "$work/ld.txt")"; exit 1; }
grep -oE '[^ ]+\.(a|o)(\([^)]*\))?:' "$work/map.txt" | sed -E 's/\(.*//; s/:$//; s#.*/##' | sort -u >"$work/inputs.txt"
[ "$(wc -l <"$work/inputs.txt")" -ge 5 ] || { fail "the map names $(wc -l <"$work/inputs.txt") inputs"; exit 1; }

# unlisted LIST: the inputs no web entry of LIST stands for.
unlisted() {
  mapfile -t patterns < <(awk -F' [|] ' '/^[^#]/ && NF == 7 && (" " $1 " ") ~ / web / { print $2 }' "$1" |
                          tr ' ' '\n' | grep -v '^-$')
  local input pattern listed
  while read -r input; do
    listed=0
    for pattern in "${patterns[@]}"; do
      # shellcheck disable=SC2053
      [[ $input == $pattern ]] && listed=1
    done
    [ $listed = 1 ] || echo "$input"
  done <"$work/inputs.txt"
}
missing=$(unlisted "$list")
[ -z "$missing" ] || fail "the wasm is linked from $(echo $missing), which the list has no web entry for"
grep -v 'libvux_zlib' "$list" >"$work/list.txt"
unlisted "$work/list.txt" | grep -qx libvux_zlib.a || fail "a list without zlib passed the check"

# The site's notices name every web entry and carry licence texts; the page links to them.
notices=$site/THIRD-PARTY-NOTICES.txt
[ -s "$site/LICENSE.txt" ] || fail "the site has no LICENSE.txt"
[ -s "$notices" ] || { fail "the site has no notices"; exit 1; }
while IFS= read -r name; do
  grep -qF -- "$name" "$notices" || fail "the site's notices do not name $name"
done < <(awk -F' [|] ' '/^[^#]/ && NF == 7 && (" " $1 " ") ~ / web / { print $3 }' "$list")
for text in "GNU LESSER GENERAL PUBLIC LICENSE" "Apache License" "Permission is hereby granted"; do
  grep -qF "$text" "$notices" || fail "the site's notices lack the text of '$text'"
done
grep -q 'href="THIRD-PARTY-NOTICES.txt"' "$site/index.html" || fail "the page does not link to the notices"
# Kept for offline use with the rest of the site, so that the link works there too.
for f in THIRD-PARTY-NOTICES.txt LICENSE.txt; do
  grep -qF "\"$f\"" "$site/sw.js" || fail "the service worker does not keep $f"
done

[ $failures -eq 0 ] && echo "web notices: $(wc -l <"$work/inputs.txt") inputs of the wasm, each listed"
exit $((failures > 0))
