# bash completion for vtu and vtu-pc.
#
# Installed twice, as share/bash-completion/completions/vtu and .../vtu-pc, so
# that bash-completion loads it for either command; it needs nothing from
# bash-completion itself. To try it from the source tree:
#   . completion/vtu.bash
#
# The word under the cursor is taken from COMP_LINE as the user typed it
# ("--machine=DIR" is one word here, where COMP_WORDS would split it at "="),
# and the candidates are cut back to what readline replaces: the part after
# the word's last COMP_WORDBREAKS character ("@" and "$" are kept).

# _vtu_split: _vtu_words gets the words before the cursor's word (quotes and
# backslashes removed), _vtu_cur the cursor's word up to the cursor.
_vtu_split() {
  local line=${COMP_LINE:0:COMP_POINT} word= quote= c i have=0
  _vtu_words=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $quote ]]; then
      if [[ $c == "$quote" ]]; then quote=; else word+=$c; fi
    elif [[ $c == \\ ]]; then
      ((i++))
      word+=${line:i:1}
      have=1
    elif [[ $c == [\"\'] ]]; then
      quote=$c
      have=1
    elif [[ $c == [[:space:]] ]]; then
      ((have)) && _vtu_words+=("$word")
      word= have=0
    else
      word+=$c
      have=1
    fi
  done
  _vtu_cur=$word
}

# _vtu_offer CANDIDATE...: the candidates that start with the current word
# (compared without regard to case when none matches exactly), cut back to
# what readline replaces. A candidate ending in "=", ",", ":", ".", "@" or
# "/" takes no space after it, as more of the word follows.
_vtu_offer() {
  local cur=$_vtu_cur c matches=() prefix= breaks i
  for c in "$@"; do
    [[ $c == "$cur"* ]] && matches+=("$c")
  done
  if ((${#matches[@]} == 0)); then
    for c in "$@"; do
      [[ ${c,,} == "${cur,,}"* ]] && matches+=("$cur${c:${#cur}}")
    done
  fi
  breaks=${COMP_WORDBREAKS-}
  for ((i = ${#cur} - 1; i >= 0; i--)); do
    c=${cur:i:1}
    if [[ $c != [[:space:]\"\'] && $breaks == *"$c"* ]]; then
      # readline keeps "@" and "$" in the word it replaces
      if [[ $c == [@\$] ]]; then prefix=${cur:0:i}; else prefix=${cur:0:i+1}; fi
      break
    fi
  done
  for c in "${matches[@]}"; do
    [[ $c == "$prefix" ]] && continue
    COMPREPLY+=("${c#"$prefix"}")
    [[ $c == *[=,:.@/] ]] && compopt -o nospace 2>/dev/null
  done
  return 0
}

# _vtu_paths PREFIX KIND: PREFIX followed by each directory (KIND d) or file
# (KIND f) whose name starts with the current word after PREFIX; KIND png
# gives directories and PNG files. Directories end in "/". After an "@"
# readline would quote it as a file name character, so the names are then
# given as they are.
_vtu_paths() {
  local prefix=$1 kind=$2 rest=${_vtu_cur#"$1"} p list=()
  case $kind in
    d) mapfile -t list < <(compgen -d -- "$rest") ;;
    f) mapfile -t list < <(compgen -f -- "$rest") ;;
    png) mapfile -t list < <(compgen -d -- "$rest"; compgen -f -X '!*.[pP][nN][gG]' -- "$rest") ;;
  esac
  if [[ $prefix == *@ ]]; then
    for p in "${list[@]}"; do
      [[ -d $p ]] && p+=/
      _vtu_offer "$prefix$p"
    done
  else
    compopt -o filenames 2>/dev/null
    for p in "${list[@]}"; do
      _vtu_offer "$prefix$p"
    done
  fi
}

_vtu_host_options=(--machine= --modes= --keys= --keys=@ --display= --graphics= --dos-output --record= --snapshots=
                   --trace= --capture= --clock= --wait= --exact-timing --force-timing --help --version -h -V --)
# The host options whose value may also be the next word ("--machine DIR").
_vtu_value_options=(--machine --modes --keys --display --graphics --record --snapshots --trace --capture --clock --wait)

# _vtu_takes_value WORD: WORD is a host option whose value is the next word.
_vtu_takes_value() {
  local o
  for o in "${_vtu_value_options[@]}"; do [[ $1 == "$o" ]] && return 0; done
  return 1
}
_vtu_key_tokens=(ESC ENTER UP DOWN LEFT RIGHT HOME END PGUP PGDN TAB SPACE BKSP
                 F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 KP0 KP1 KP2 KP3 KP4 KP5 KP6 KP7 KP8 KP9)
# The modes the Mode Test list offers, for "ModeXXX".
_vtu_modes=(0 1 2 3 4 5 6 7 D E F 10 11 12 13 50 51 52 101 102 103 104 105 106 107
            110 111 112 113 114 115 116 117)

# _vtu_host_value [NAME]: the values of the host option in the current word
# ("--display=..."), or of NAME when the current word is its value alone.
_vtu_host_value() {
  local name value prefix
  if (($#)); then
    name=$1 value=$_vtu_cur prefix=
  else
    name=${_vtu_cur%%=*} value=${_vtu_cur#*=} prefix=${_vtu_cur%%=*}=
  fi
  case $name in
    --machine | --snapshots) _vtu_paths "$prefix" d ;;
    --trace | --record | --capture) _vtu_paths "$prefix" f ;;
    --keys)
      if [[ $value == @* ]]; then
        _vtu_paths "$prefix@" f
      else
        _vtu_offer "$prefix@" "${_vtu_key_tokens[@]/#/$prefix}"
      fi
      ;;
    --modes)
      # The modes of the list so far, then one more: "12h,101h".
      [[ $value == *,* ]] && prefix+=${value%,*},
      local m list=()
      for m in "${_vtu_modes[@]}"; do list+=("$prefix${m}h"); done
      _vtu_offer "${list[@]}"
      ;;
    --display) _vtu_offer "$prefix"{auto,terminal,window,none} ;;
    --graphics) _vtu_offer "$prefix"{auto,kitty,sixel,symbols} ;;
    --clock) _vtu_offer "$prefix"{real,virtual,virtual:} ;;
  esac
}

# _vtu_advanced: "M7" and the refresh list "M7,x1,x2,x3,x4", one choice at a
# time (x1 0-1, x2 0-2, x3 0-2, x4 0-1).
_vtu_advanced() {
  local head=${_vtu_cur:0:2} typed=${_vtu_cur:2} highest=(1 2 2 1) n d list=()
  typed=${typed%,}
  n=$((${#typed} / 2))
  for ((d = 0; d < n; d++)); do
    ((${typed:2*d+1:1} <= highest[d])) || return 0
  done
  if [[ -z $typed && $_vtu_cur != *, ]]; then
    list=("$head" "$head,")
  elif ((n < 3)); then
    for ((d = 0; d <= highest[n]; d++)); do list+=("$head$typed,$d,"); done
  elif ((n == 3)); then
    for ((d = 0; d <= highest[n]; d++)); do list+=("$head$typed,$d"); done
  else
    list=("$_vtu_cur")
  fi
  _vtu_offer "${list[@]}"
}

_vtu() {
  COMPREPLY=()
  _vtu_split
  local w program=() host_done=0 value_of=
  for w in "${_vtu_words[@]:1}"; do
    if [[ -n $value_of ]]; then
      value_of=
    elif ((host_done)); then
      program+=("$w")
    elif [[ $w == -- ]]; then
      host_done=1
    elif _vtu_takes_value "$w"; then
      value_of=$w
    elif [[ $w != --* ]]; then
      host_done=1
      program+=("$w")
    fi
  done
  local cur=$_vtu_cur
  if [[ -n $value_of ]]; then
    _vtu_host_value "$value_of"
    return 0
  fi
  if ((!host_done)) && [[ $cur == --*=* ]]; then
    _vtu_host_value
    return 0
  fi
  if ((!host_done)) && [[ $cur == -* ]]; then
    _vtu_offer "${_vtu_host_options[@]}"
    return 0
  fi
  case ${#program[@]} in
    0)
      if [[ $cur =~ ^[Mm]7(,[0-9])*,?$ ]]; then
        _vtu_advanced
      else
        ((host_done)) || [[ -n $cur ]] || _vtu_offer "${_vtu_host_options[@]}"
        _vtu_offer M1 M2 M3 M4 M5 M6 M7 M7, /NA "/?" "${_vtu_modes[@]/#/Mode}"
      fi
      ;;
    1)
      [[ ${program[0]} == [Mm][1-7]* ]] && _vtu_offer autotest chartest log
      ;;
    2)
      if [[ ${program[0]} == [Mm][1-7]* ]]; then
        case ${program[1],,} in autotest | chartest | log) _vtu_offer pause ;; esac
      fi
      ;;
  esac
  return 0
}

_vtu_pc_straps=(id= memory= gc18= codepage= dbcs5001= dbcs5001bx= dbcs4b80= int7a= program= monitor=)
_vtu_pc_monitors=(VGA 8514 Multi_Scan Multifrequency VESA Extended_VESA multisync edid: edid:auto)

# _vtu_pc_registers BLOCK COUNT: BLOCK.00= to the last index, in hex.
_vtu_pc_registers() {
  local i list=()
  for ((i = 0; i < $2; i++)); do list+=("$(printf '%s.%02X=' "$1" "$i")"); done
  _vtu_offer "${list[@]}"
}

# _vtu_pc_setting: a NAME=VALUE of "vtu-pc set".
_vtu_pc_setting() {
  local cur=$_vtu_cur name=${_vtu_cur%%=*}
  if [[ $cur == *=* ]]; then
    case ${name,,} in
      memory) _vtu_offer "$name="{0,1,2,3} ;;
      codepage) _vtu_offer "$name="{437,932} ;;
      monitor) _vtu_offer "${_vtu_pc_monitors[@]/#/$name=}" ;;
    esac
    return 0
  fi
  case ${cur,,} in
    seq.*) _vtu_pc_registers "${cur%%.*}" 5 ;;
    gc.*) _vtu_pc_registers "${cur%%.*}" 256 ;;
    crtc.*) _vtu_pc_registers "${cur%%.*}" 256 ;;
    attr.*) _vtu_pc_registers "${cur%%.*}" 21 ;;
    *) _vtu_offer "${_vtu_pc_straps[@]}" misc= seq. gc. crtc. attr. ;;
  esac
}

_vtu_pc() {
  COMPREPLY=()
  _vtu_split
  local w command= args=0 machine_value=0
  for w in "${_vtu_words[@]:1}"; do
    if ((machine_value)); then
      machine_value=0
    elif [[ -n $command ]]; then
      ((args++))
    elif [[ $w == --machine ]]; then
      machine_value=1
    elif [[ $w != -* ]]; then
      command=$w
    fi
  done
  local cur=$_vtu_cur
  if [[ -z $command ]]; then
    if ((machine_value)); then
      _vtu_paths "" d
    elif [[ $cur == --machine=* ]]; then
      _vtu_paths --machine= d
    elif [[ $cur == -* ]]; then
      _vtu_offer --machine= --wait= --help --version -h -V
    else
      _vtu_offer status set reset screenshot boot report advise modeline monitors
    fi
    return 0
  fi
  case $command in
    status | monitors) ((args == 0)) && _vtu_offer --json ;;
    advise)
      # Each flag once.
      local f flags=()
      for f in --json --verbose; do [[ " ${_vtu_words[*]} " == *" $f "* ]] || flags+=("$f"); done
      ((args < 2 && ${#flags[@]})) && _vtu_offer "${flags[@]}"
      ;;
    modeline) _vtu_offer --json ;;
    boot) ((args < 2)) && _vtu_offer --verbose --dos-output ;;
    screenshot) ((args == 0)) && _vtu_paths "" png ;;
    report) ((args == 0)) && _vtu_paths "" d ;;
    set) _vtu_pc_setting ;;
  esac
  return 0
}

complete -F _vtu vtu
complete -F _vtu_pc vtu-pc
