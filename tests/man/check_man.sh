#!/usr/bin/env bash
# The manual pages render without a warning, and they document what the
# --help texts list:
#   - every word of `vtu --help` that starts with "--" is in vtu(1), and every
#     "--" option of vtu(1)'s OPTIONS section is in `vtu --help`;
#   - every command, every "--" option and every strap and register name of
#     `vtu-pc --help` is in vtu-pc(1), the commands in the same order.
# usage: check_man.sh VTU VTU_PC MAN_DIR
set -uo pipefail
vtu=$1 vtu_pc=$2 man_dir=$3
export LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# warnings PAGE: fails the test on any warning of groff or man about PAGE.
warnings() {
  local page=$1 err
  err=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$err" ] || fail "groff warns about $page: $err"
  err=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$err" ] || fail "man warns about $page: $err"
}

# render PAGE: the page as plain text, one space between words, no hyphenation.
render() {
  MANWIDTH=100 man --nh --nj -l "$1" 2>/dev/null | col -b
}

# section TEXT NAME: the lines of one section of a rendered page.
section() {
  awk -v name="$2" '/^[A-Z]/ { on = ($0 == name); next } on' <<<"$1"
}

# has TEXT WORD: WORD stands in TEXT as a word of its own.
has() {
  grep -qE -- "(^|[^[:alnum:]_.-])$(sed 's/[.[\*^$]/\\&/g' <<<"$2")([^[:alnum:]_-]|$)" <<<"$1"
}

# long_options TEXT: the words starting with "--", without "=..." and "--" alone.
long_options() {
  grep -oE -- '--[a-z][a-z0-9-]*' <<<"$1" | sort -u
}

for page in vtu.1 vtu-pc.1; do
  if [ -f "$man_dir/$page" ]; then warnings "$man_dir/$page"; else fail "$man_dir/$page is missing"; fi
done
vtu_page=$(render "$man_dir/vtu.1")
pc_page=$(render "$man_dir/vtu-pc.1")

for heading in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -qx "$heading" <<<"$vtu_page" || fail "vtu(1) has no section $heading"
  grep -qx "$heading" <<<"$pc_page" || fail "vtu-pc(1) has no section $heading"
done
grep -qx "COMMANDS" <<<"$pc_page" || fail "vtu-pc(1) has no section COMMANDS"

vtu_help=$("$vtu" --help) || fail "vtu --help failed"
pc_help=$("$vtu_pc" --help) || fail "vtu-pc --help failed"

# vtu: --help and the OPTIONS section name the same options.
help_options=$(long_options "$vtu_help")
[ -n "$help_options" ] || fail "vtu --help lists no option"
for o in $help_options; do
  has "$vtu_page" "$o" || fail "vtu --help lists $o, vtu(1) does not"
done
page_options=$(long_options "$(section "$vtu_page" OPTIONS)")
for o in $page_options; do
  has "$vtu_help" "$o" || fail "vtu(1) OPTIONS has $o, vtu --help does not"
done

# block TEXT HEADING: the lines after the line HEADING, up to an empty line.
block() {
  awk -v h="$2" '$0 == h { on = 1; next } /^$/ { on = 0 } on' <<<"$1"
}

# vtu-pc: the commands (the first word of each entry of the list), their
# options, and the names that set takes.
pc_commands=$(block "$pc_help" "Commands:" | grep -oE '^  [a-z][a-z-]*' | sed 's/^ *//' | sort -u)
[ -n "$pc_commands" ] || fail "vtu-pc --help lists no command"
pc_commands_section=$(section "$pc_page" COMMANDS)
for c in $pc_commands; do
  grep -qE "^ {7}$c( |$)" <<<"$pc_commands_section" || fail "vtu-pc --help lists $c, vtu-pc(1) COMMANDS does not"
done
# ...and every command of the COMMANDS section is in --help.
for c in $(grep -oE '^ {7}[a-z][a-z-]*' <<<"$pc_commands_section" | sed 's/^ *//' | sort -u); do
  grep -qx "$c" <<<"$pc_commands" || fail "vtu-pc(1) COMMANDS has $c, vtu-pc --help does not"
done
# ...in the order of --help, which is that of vtu-pc's table of commands.
help_order=$(block "$pc_help" "Commands:" | grep -oE '^  [a-z][a-z-]*' | sed 's/^ *//' | awk '!seen[$0]++' | tr '\n' ' ')
page_order=$(grep -oE '^ {7}[a-z][a-z-]*' <<<"$pc_commands_section" | sed 's/^ *//' | awk '!seen[$0]++' | tr '\n' ' ')
[ "$help_order" = "$page_order" ] || fail "vtu-pc(1) COMMANDS lists $page_order; vtu-pc --help lists $help_order"
for o in $(long_options "$pc_help"); do
  has "$pc_page" "$o" || fail "vtu-pc --help lists $o, vtu-pc(1) does not"
done
# Every NAME=... of the help's list of straps and registers.
set_names=$(block "$pc_help" "Straps and registers (set NAME=VALUE):" |
  grep -oE '(^|[ ])[a-z][a-z0-9]*(\.NN)?=' | sed -E 's/^ //; s/=$//' | sort -u)
straps_section=$(section "$pc_page" "STRAPS AND REGISTERS")
for n in $set_names; do
  grep -qE -- "(^|[ ,])$(sed 's/\./\\./g' <<<"$n")=" <<<"$straps_section" ||
    fail "vtu-pc --help names $n for set, vtu-pc(1) STRAPS AND REGISTERS does not"
done
[ "$(wc -w <<<"$set_names")" -ge 15 ] || fail "vtu-pc --help lists $(wc -w <<<"$set_names") straps and registers: $set_names"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "man pages: $(wc -w <<<"$help_options") vtu options, $(wc -w <<<"$pc_commands") vtu-pc commands, $(wc -w <<<"$set_names") set names checked"
