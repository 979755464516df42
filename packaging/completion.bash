# bash completion for vux-intro and vux-pattern. The options come from the program's own --help,
# so they are always the ones it takes; the files each option writes or reads are completed by
# their endings.
_vux_run() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    --screenshot)
      _filedir png
      return
      ;;
    --wav)
      _filedir wav
      return
      ;;
    --video)
      _filedir '@(mp4|mkv|gif)'
      return
      ;;
    --text-dump | --input)
      _filedir
      return
      ;;
    --video-format)
      mapfile -t COMPREPLY < <(compgen -W 'mp4 mkv gif' -- "$cur")
      return
      ;;
    --capture-dir)
      _filedir -d
      return
      ;;
    --video-size)
      mapfile -t COMPREPLY < <(compgen -W '640x480 960x720 1280x960 1440x1080 1920x1440' -- "$cur")
      return
      ;;
    --frames | --time | --scale)
      return
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '$(_parse_help "$1")' -- "$cur")
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
  fi
} && complete -F _vux_run vux-intro vux-pattern
