#!/usr/bin/env zsh
# The zsh completion of vtu and vtu-pc, run in a real interactive zsh on a
# pseudo-terminal: each command line is typed with a TAB after it, and the
# words the completion adds (after zsh's matching) are recorded.
# usage: check_zsh.zsh COMPLETION_DIR [LINES]
# With a file of LINES, prints what it offers for each line in place of the
# checks: the line, a tab, the words offered (sorted, blank-separated).
emulate -L zsh
setopt err_return no_unset
zmodload zsh/zpty
zmodload zsh/datetime
dir=${1:A}
lines=${2:+${2:A}}
here=${0:A:h}
work=$(mktemp -d)
trap 'zpty -d z 2>/dev/null; rm -rf $work' EXIT
cd $work
mkdir machines
touch keys.txt shot.png

zpty z zsh -f -i
# TAB runs the completion as complete-word does, numbered: every compadd that
# adds words writes them to out.N, and the end of completion N writes done.N.
# The test types a line and a TAB, waits for done.N, then clears the line
# with ^U; zsh stays in its line editor throughout.
zpty -w z "PS1=''; PS2=''; cd ${(q)work}; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'unsetopt auto_list list_ambiguous auto_menu menu_complete beep; integer k=0'
zpty -w z 'zle -C capture-complete complete-word _main_complete'
zpty -w z 'capture() { (( ++k )); zle capture-complete; print >done.$k }; zle -N capture; bindkey "^I" capture'
# (a compadd that only asks which words would match, -O, -A or -D, adds nothing)
zpty -w z 'compadd() { if [[ ${(j: :)@[1,(i)(-|--)]} == (|* )-[OAD]* ]]; then builtin compadd "$@"; return; fi; local -a w; builtin compadd -O w "$@"; (( $#w )) && print -rl -- $w >>out.$k; builtin compadd "$@"; }'
zpty -w z 'print ready'
ready=0
for i in {1..400}; do
  line=
  zpty -rt z line 2>/dev/null || { sleep 0.05; continue; }
  [[ $line == ready* ]] && { ready=1; break; }
done
(( ready )) || { print -u2 "FAIL: zsh did not start"; exit 1; }

integer n=0 failures=0
# offered LINE N: the words completed at the end of LINE (the Nth), sorted,
# on one line.
offered() {
  zpty -w -n z "$1"$'\t'
  local deadline=$(( EPOCHREALTIME + 30 )) junk
  while [[ ! -e done.$2 ]] && (( EPOCHREALTIME < deadline )); do
    zpty -rt z junk 2>/dev/null || sleep 0.02
  done
  zpty -w -n z $'\C-u'
  [[ -e done.$2 ]] || { print -r -- "(no completion ran)"; return; }
  [[ -e out.$2 ]] && print -r -- ${(j: :)${(ou)${(f)"$(<out.$2)"}}}
}
expect() {
  (( ++n ))
  local got="$(offered $1 $n)"
  if [[ $got != "$2" ]]; then
    print -ru2 -- "FAIL: zsh '$1' offers '$got', expected '$2'"
    (( ++failures ))
  fi
}

if [[ -n $lines ]]; then
  for row in "${(@f)$(<$lines)}"; do
    (( ++n ))
    print -r -- "$row"$'\t'"$(offered $row $n)"
  done
  exit 0
fi

# host options, their values after "=" or as the next word
expect 'vtu --gr' '--graphics'
expect 'vtu --ma' '--machine'
expect 'vtu --mo' '--modes'
expect 'vtu --modes=5' '50h 51h 52h 5h'
expect 'vtu --modes=12h,5' '50h 51h 52h 5h'
expect 'vtu --d' '--display --dos-output'
expect 'vtu --graphics=' 'auto kitty sixel symbols'
expect 'vtu --graphics=s' 'sixel symbols'
expect 'vtu --display=' 'auto none terminal window'
expect 'vtu --clock=v' 'virtual virtual:'
expect 'vtu --keys=E' 'END ENTER ESC'
expect 'vtu --keys=@k' 'keys.txt'
expect 'vtu --machine=' 'machines'
expect 'vtu --machine ' 'machines'
expect 'vtu --snapshots=m' 'machines'
expect 'vtu --trace=k' 'keys.txt'
expect 'vtu --capture=k' 'keys.txt'
# the program's own words
expect 'vtu --clock=real M6 a' 'autotest'
expect 'vtu --machine machines M3 c' 'chartest'
# vtu-pc
expect 'vtu-pc report ' 'machines'
expect 'vtu-pc --' '--help --machine --version --wait'
expect 'vtu-pc --machine=m' 'machines'
expect 'vtu-pc --machine machines st' 'status'
expect 'vtu-pc screenshot ' 'machines shot.png'
expect 'vtu-pc set monitor=' '8514 Extended_VESA Multi_Scan Multifrequency VESA VGA edid: edid:auto multisync'
expect 'vtu-pc set memory=' '0 1 2 3'
# the lines every shell completes alike
for row in "${(@f)$(grep -v '^#' $here/common.txt)}"; do
  expect "${row%%$'\t'*}" "${row#*$'\t'}"
done

if (( failures )); then
  print -u2 "$failures of $n zsh completions wrong"
  exit 1
fi
print "zsh completion: $n command lines"
