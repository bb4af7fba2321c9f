#!/usr/bin/env bash
# The bash completion of vtu and vtu-pc: what it offers for a table of
# command lines, completed at the end of the line, in a folder that holds a
# directory, a key script and a PNG.
# usage: check_completion.sh COMPLETION_FILE [LINES]
# With a file of LINES, prints what it offers for each line in place of the
# checks: the line, a tab, the words offered (sorted, blank-separated).
set -uo pipefail
export LC_ALL=C
completion=$(realpath "$1")
lines=${2:+$(realpath "$2")}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir machines
touch keys.txt shot.png

# shellcheck source=/dev/null
. "$completion"
for command in vtu vtu-pc; do
  complete -p "$command" >/dev/null 2>&1 || {
    echo "FAIL: $completion registers no completion for $command" >&2
    exit 1
  }
done

# offered LINE: what the completion offers at the end of LINE, sorted, one
# line separated by blanks.
offered() {
  local line=$1 function
  function=$(complete -p "${line%% *}" | sed -E 's/.*-F ([^ ]+).*/\1/')
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" "${line%% *}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0 checked=0
# expect LINE OFFERED: the completion of LINE offers exactly OFFERED.
expect() {
  local got
  got=$(offered "$1")
  checked=$((checked + 1))
  if [[ $got != "$2" ]]; then
    echo "FAIL: '$1' offers '$got', expected '$2'" >&2
    failures=$((failures + 1))
  fi
}

# bash's own word breaks: readline replaces only what follows "=" or ":",
# and "@" with what follows it.
COMP_WORDBREAKS=$' \t\n"\'@><=;|&(:'
if [[ -n $lines ]]; then
  while IFS= read -r line; do printf '%s\t%s\n' "$line" "$(offered "$line")"; done <"$lines"
  exit 0
fi
# host options
expect 'vtu --gr' '--graphics='
expect 'vtu --ca' '--capture='
expect 'vtu --c' '--capture= --clock='
expect 'vtu --capture=k' 'keys.txt'
expect 'vtu --ma' '--machine='
expect 'vtu --w' '--wait='
expect 'vtu --mo' '--modes='
expect 'vtu --modes=10' '101h 102h 103h 104h 105h 106h 107h 10h'
expect 'vtu --modes=12h,5' '12h,50h 12h,51h 12h,52h 12h,5h'
expect 'vtu --modes 11' '110h 111h 112h 113h 114h 115h 116h 117h 11h'
expect 'vtu -h ' ''
expect 'vtu-pc advise --verbose -' '--json'
expect 'vtu --k' '--keys= --keys=@'
expect 'vtu --d' '--display= --dos-output'
expect 'vtu --dos' '--dos-output'
expect 'vtu --graphics=' 'auto kitty sixel symbols'
expect 'vtu --graphics=s' 'sixel symbols'
expect 'vtu --display=' 'auto none terminal window'
expect 'vtu --display=w' 'window'
expect 'vtu --clock=v' 'virtual virtual:'
expect 'vtu --clock=virtual:' ''
expect 'vtu --keys=E' 'END ENTER ESC'
expect 'vtu --keys=@k' '@keys.txt'
expect 'vtu --keys=@' '@keys.txt @machines/ @shot.png'
expect 'vtu --machine=' 'machines'
expect 'vtu --snapshots=m' 'machines'
expect 'vtu --trace=k' 'keys.txt'
expect 'vtu --record=s' 'shot.png'
expect 'vtu --machine=machines --disp' '--display='
# a value as the next word
expect 'vtu --machine ' 'machines'
expect 'vtu --graphics k' 'kitty'
expect 'vtu --keys @k' '@keys.txt'
expect 'vtu --keys E' 'END ENTER ESC'
expect 'vtu --machine machines M3 ' 'autotest chartest log'
expect 'vtu --display none --dos-output M3 log ' 'pause'
# the program's own words
expect 'vtu m7,0,' 'm7,0,0, m7,0,1, m7,0,2,'
expect 'vtu mode11' 'mode11 mode110 mode111 mode112 mode113 mode114 mode115 mode116 mode117'
expect 'vtu m' 'm1 m2 m3 m4 m5 m6 m7 m7, mode0 mode1 mode10 mode101 mode102 mode103 mode104 mode105 mode106 mode107 mode11 mode110 mode111 mode112 mode113 mode114 mode115 mode116 mode117 mode12 mode13 mode2 mode3 mode4 mode5 mode50 mode51 mode52 mode6 mode7 modeD modeE modeF'
expect 'vtu --clock=real m6 a' 'autotest'
expect 'vtu M7,1,2,2,1 c' 'chartest'
expect 'vtu -- --g' ''
# vtu-pc
expect 'vtu-pc a' 'advise'
expect 'vtu-pc advise --json ' '--verbose'
expect 'vtu-pc r' 'report reset'
expect 'vtu-pc report ' 'machines'
expect 'vtu-pc report machines ' ''
expect 'vtu-pc --' '--help --machine= --version --wait='
expect 'vtu-pc -' '--help --machine= --version --wait= -V -h'
expect 'vtu-pc --machine ' 'machines'
expect 'vtu-pc --machine machines s' 'screenshot set status'
expect 'vtu-pc -V ' 'advise boot modeline monitors report reset screenshot set status'
expect 'vtu-pc --machine=m' 'machines'
expect 'vtu-pc --machine=machines st' 'status'
expect 'vtu-pc status --json ' ''
expect 'vtu-pc boot --verbose --d' '--dos-output'
expect 'vtu-pc screenshot ' 'machines shot.png'
expect 'vtu-pc set monitor=' '8514 Extended_VESA Multi_Scan Multifrequency VESA VGA edid: edid:auto multisync'
expect 'vtu-pc set monitor=Multi' 'Multi_Scan Multifrequency'
expect 'vtu-pc set memory=' '0 1 2 3'
expect 'vtu-pc set codepage=' '437 932'
expect 'vtu-pc set GC.F' 'GC.F0= GC.F1= GC.F2= GC.F3= GC.F4= GC.F5= GC.F6= GC.F7= GC.F8= GC.F9= GC.FA= GC.FB= GC.FC= GC.FD= GC.FE= GC.FF='
expect 'vtu-pc set crtc.1' 'crtc.10= crtc.11= crtc.12= crtc.13= crtc.14= crtc.15= crtc.16= crtc.17= crtc.18= crtc.19= crtc.1A= crtc.1B= crtc.1C= crtc.1D= crtc.1E= crtc.1F='
# the lines every shell completes alike
mapfile -t rows < <(grep -v '^#' "$here/common.txt")
for row in "${rows[@]}"; do
  expect "${row%%$'\t'*}" "${row#*$'\t'}"
done
# Without "=" and "@" among the word breaks readline replaces the whole word.
COMP_WORDBREAKS=$' \t\n"\'><;|&(:'
expect 'vtu --graphics=k' '--graphics=kitty'
expect 'vtu --keys=@k' '--keys=@keys.txt'
expect 'vtu-pc set monitor=V' 'monitor=VESA monitor=VGA'

if ((failures)); then
  echo "$failures of $checked completions wrong" >&2
  exit 1
fi
echo "completion: $checked command lines"
