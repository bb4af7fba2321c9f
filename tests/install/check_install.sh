#!/usr/bin/env bash
# `cmake --install` into an empty prefix puts there exactly the two
# executables, their manual pages, the copyright file and the completion for
# bash, zsh and fish (no library, test, benchmark or fuzzer), and the
# installed programs run from there.
# usage: check_install.sh CMAKE BUILD_DIR SOURCE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8  # the listing is sorted in byte order, whatever the caller's locale
cmake=$1 build=$2 source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
files=$(cd "$prefix" && find . -type f -o -type l | sort)
expected="./bin/vtu
./bin/vtu-pc
./share/bash-completion/completions/vtu
./share/bash-completion/completions/vtu-pc
./share/doc/vtu/copyright
./share/fish/vendor_completions.d/vtu-pc.fish
./share/fish/vendor_completions.d/vtu.fish
./share/man/man1/vtu-pc.1.gz
./share/man/man1/vtu.1.gz
./share/zsh/vendor-completions/_vtu"
[ "$files" = "$expected" ] || fail "installed files differ:$(printf '\n%s' "$(diff <(echo "$expected") <(echo "$files"))")"

for program in vtu vtu-pc; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  version=$("$prefix/bin/$program" --version) || fail "$program --version failed"
  # The GNU form: "PROGRAM (PACKAGE) VERSION", then the copyright and the licence.
  [ "$(sed -n 1p <<<"$version")" = "$program (vtu) 1.22" ] || fail "$program --version printed \"$version\""
  grep -q '^Copyright (C) [0-9]' <<<"$version" || fail "$program --version has no copyright line"
  grep -q '^License MIT' <<<"$version" || fail "$program --version has no licence line"
  cmp -s <(zcat "$prefix/share/man/man1/$program.1.gz") "$source/docs/man/$program.1" ||
    fail "share/man/man1/$program.1.gz is not docs/man/$program.1"
  cmp -s "$prefix/share/bash-completion/completions/$program" "$source/completion/vtu.bash" ||
    fail "the completion for $program is not completion/vtu.bash"
  cmp -s "$prefix/share/fish/vendor_completions.d/$program.fish" "$source/completion/$program.fish" ||
    fail "the fish completion for $program is not completion/$program.fish"
done
cmp -s "$prefix/share/zsh/vendor-completions/_vtu" "$source/completion/_vtu" ||
  fail "the zsh completion is not completion/_vtu"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "install: $(wc -l <<<"$files") files"
