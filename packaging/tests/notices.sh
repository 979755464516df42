#!/usr/bin/env bash
# The notices against what the build really links: every library a program or the video module
# names (readelf's NEEDED entries) is an entry of third-party.txt for that artefact, and every
# library they load, directly or in turn (ldd), appears in the notices. A list without SDL2 must
# fail the same check, so that the check is seen to bite.
#   notices.sh LIST NOTICES INTRO PATTERN MODULE
set -u
source "$(dirname "$0")/../../tests/script_lib.bash"
export LC_ALL=C
list=$1 notices=$2 intro=$3 pattern=$4 module=$5
make_work_folder

# The sonames an artefact's entries stand for, one shell pattern a line.
patterns_for() {
  awk -F' [|] ' -v artefact="$2" '/^[^#]/ && NF == 7 {
    n = split($1, a, " ")
    for (i = 1; i <= n; i++) if (a[i] == artefact) print $2
  }' "$1" | tr ' ' '\n' | grep -v '^-$'
}

# owner[PATH]: the Debian package each library file belongs to (none without dpkg), whichever of
# /lib and /usr/lib its package names, from one dpkg call.
declare -A owner
find_owners() {
  command -v dpkg >/dev/null || return 0
  local path real candidates=() line
  for path in "$@"; do
    real=$(readlink -f "$path")
    candidates+=("$path" "$real" "${path#/usr}" "/usr$path" "${real#/usr}" "/usr$real")
  done
  while IFS= read -r line; do
    owner[${line#*: }]=${line%%[:,]*}
  done < <(dpkg -S "${candidates[@]}" 2>/dev/null)
  for path in "$@"; do
    real=$(readlink -f "$path")
    for c in "$path" "$real" "${path#/usr}" "/usr$path" "${real#/usr}" "/usr$real"; do
      [ -n "${owner[$c]:-}" ] && { owner[$path]=${owner[$c]}; break; }
    done
  done
}

# unlisted LIST ARTEFACT FILE: prints each library FILE names that LIST does not list.
unlisted() {
  local needed lib pattern listed
  needed=$(readelf -d "$3" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  [ -n "$needed" ] || { echo "(readelf names no library in $3)"; return; }
  mapfile -t patterns < <(patterns_for "$1" "$2")
  for lib in $needed; do
    listed=0
    for pattern in "${patterns[@]}"; do
      # shellcheck disable=SC2053
      [[ $lib == $pattern ]] && listed=1
    done
    [ $listed = 1 ] || echo "$lib"
  done
}

[ -s "$notices" ] || fail "no notices in $notices"
for pair in "programs $intro" "programs $pattern" "video $module"; do
  artefact=${pair%% *} file=${pair#* }
  missing=$(unlisted "$list" "$artefact" "$file")
  [ -z "$missing" ] || fail "$(basename "$file") loads $(echo $missing) but the list has no $artefact entry for it"
  # Everything it loads, directly or in turn, by its name or by its package's.
  libs=$(ldd "$file" | awk '$2 == "=>" && $3 ~ /^\// { print $1 " " $3 }')
  [ -n "$libs" ] || fail "ldd lists nothing for $file"
  find_owners $(awk '{ print $2 }' <<<"$libs")
  while read -r soname path; do
    grep -qF -- "$soname" "$notices" && continue
    package=${owner[$path]:-}
    [ -n "$package" ] && grep -qw -- "$package" "$notices" && continue
    fail "$(basename "$file") loads $soname (${package:-no package}), which the notices do not name"
  done <<<"$libs"
done

# The same check with SDL2 taken out of the list finds it.
grep -v '^programs | libSDL2' "$list" >"$work/list.txt"
unlisted "$work/list.txt" programs "$intro" | grep -qx "libSDL2-2.0.so.0" ||
  fail "a list without SDL2 passed the check"

[ $failures -eq 0 ] && echo "notices: every library named"
exit $((failures > 0))
