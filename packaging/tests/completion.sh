#!/usr/bin/env bash
# The shell completion: after "--" it offers exactly the options of the program's --help, and
# after --video only the files a video can be written to (and folders).
#   completion.sh COMPLETION PROGRAM
set -u
source "$(dirname "$0")/../../tests/script_lib.bash"
export LC_ALL=C
completion=$1 program=$2
make_work_folder
library=/usr/share/bash-completion/bash_completion
[ -f "$library" ] || { echo "FAIL: bash-completion is not installed (./build.sh test installs it)"; exit 1; }

# The program under its installed name, found on the path as the completion runs it.
mkdir "$work/bin" "$work/files" "$work/files/sub"
ln -s "$program" "$work/bin/vux-intro"
touch "$work/files/a.mp4" "$work/files/b.txt" "$work/files/c.gif" "$work/files/d.mkv"

# complete WORD...: what the completion offers for the command line WORD..., one a line, sorted.
complete_line() {
  PATH="$work/bin:$PATH" bash --norc --noprofile -c '
    source "$1"; source "$2"; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _vux_run vux-intro "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}"' _ "$library" "$completion" "$@" | sort
}

# The long options, also where a short one comes first ("-h, --help").
want=$("$program" --help | grep -oE '^ +(-[A-Za-z], )?--[a-z-]+(, --[a-z-]+)?' |
  sed -E 's/^ +(-[A-Za-z], )?//' | tr -d ' ' | tr ',' '\n' | sort)
[ -n "$want" ] || fail "--help lists no options"
got=$(complete_line vux-intro --)
[ "$got" = "$want" ] || fail "after -- it offers: $(echo $got); --help has: $(echo $want)"
got=$(complete_line vux-intro --head)
[ "$got" = "--headless" ] || fail "--head completes to: $got"

got=$(cd "$work/files" && complete_line vux-intro --video "")
[ "$got" = "$(printf 'a.mp4\nc.gif\nd.mkv\nsub')" ] || fail "after --video it offers: $(echo $got)"
got=$(complete_line vux-intro --video-format "")
[ "$got" = "$(printf 'gif\nmkv\nmp4')" ] || fail "after --video-format it offers: $(echo $got)"
got=$(cd "$work/files" && complete_line vux-intro --capture-dir "")
[ "$got" = "sub" ] || fail "after --capture-dir it offers: $(echo $got)"
got=$(cd "$work/files" && complete_line vux-intro --frames "")
[ -z "$got" ] || fail "after --frames it offers: $(echo $got)"

[ $failures -eq 0 ] && echo "completion: the options of --help and the files by their endings"
exit $((failures > 0))
