#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it as a user
# would get it: the file name, the files and their places, a Depends that
# covers every shared library the executables need, and the programs and
# manual pages run from a root the package was unpacked into, away from the
# source tree; lintian finds no error or warning, and the executables carry
# Debian's hardening.
# usage: tools/package_test.sh   (JOBS=N for the build)
set -uo pipefail
export LC_ALL=C.UTF-8  # listings are sorted in byte order, whatever the caller's locale
cd "$(dirname "$0")/.." || exit 1
source_dir=$(pwd)
jobs=${JOBS:-$(nproc)}
build=build/release

cmake --preset release >/dev/null || exit 1
cmake --build --preset release -j "$jobs" >/dev/null || exit 1
rm -f "$build"/vtu_*.deb
cpack_log=$(cd "$build" && cpack -G DEB 2>&1) || {
  echo "$cpack_log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
}

passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...: one check, counted
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $what" >&2
    failed=$((failed + 1))
  fi
}

version=$(sed -nE 's/^project\(vtu VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
debs=("$build"/vtu_*.deb)
deb=$build/vtu_${version}_${arch}.deb
check "one package named vtu_${version}_${arch}.deb (found ${debs[*]})" \
  test "${#debs[@]}" -eq 1 -a -f "$deb"
[ -f "$deb" ] || deb=${debs[0]}
[ -f "$deb" ] || exit 1

check "cpack warns of nothing:
$cpack_log" bash -c '! grep -qiE "warning|error" <<<"$1"' _ "$cpack_log"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package is vtu" test "$(field Package)" = vtu
check "Version is $version" test "$(field Version)" = "$version"
check "Maintainer, Section and Description are filled" \
  test -n "$(field Maintainer)" -a "$(field Section)" = utils -a -n "$(field Description)"
check "the description's lines are at most 80 characters" \
  bash -c '! dpkg-deb -f "$1" Description | grep -qE "^.{81}"' _ "$deb"

# lintian: no error and no warning; of the informational tags, none about
# hardening or unneeded sections (the spelling of the program's own text is
# overridden, with its reason, in the package).
lintian_out=$(lintian -I --pedantic --fail-on error,warning "$deb" 2>&1)
lintian_status=$?
check "lintian passes (status $lintian_status):
$lintian_out" test "$lintian_status" -eq 0
check "lintian finds no error or warning:
$lintian_out" bash -c '! grep -qE "^[EW]: " <<<"$1"' _ "$lintian_out"
check "lintian finds the hardening and stripping complete:
$lintian_out" bash -c '! grep -qE "hardening-no-|binary-has-unneeded-section" <<<"$1"' _ "$lintian_out"

listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected="./usr/bin/vtu
./usr/bin/vtu-pc
./usr/share/bash-completion/completions/vtu
./usr/share/bash-completion/completions/vtu-pc
./usr/share/doc/vtu/changelog.gz
./usr/share/doc/vtu/copyright
./usr/share/fish/vendor_completions.d/vtu-pc.fish
./usr/share/fish/vendor_completions.d/vtu.fish
./usr/share/lintian/overrides/vtu
./usr/share/man/man1/vtu-pc.1.gz
./usr/share/man/man1/vtu.1.gz
./usr/share/zsh/vendor-completions/_vtu"
check "the package holds exactly the executables, pages, completion and documents; it holds:
$listing" test "$listing" = "$expected"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg -x "$deb" "$root" || exit 1

# Depends: every library the executables name must come from a package that
# Depends lists, and the five known ones must be there.
depends=$(field Depends)
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g' | sort -u)
for package in libc6 libstdc++6 zlib1g libwebp7 libwebpmux3 libchafa0 libsdl2-2.0-0; do
  check "Depends names $package: $depends" grep -qx "$package" <<<"$depends_names"
done
covered() {  # covered SONAME: a package that ships SONAME is in Depends
  local owners
  owners=$(dpkg -S "*/$1" 2>/dev/null | sed -E 's/:.*//; s/,/\n/g' | sed -E 's/[[:space:]]//g' | sort -u)
  [ -n "$owners" ] && grep -qxF -f <(echo "$owners") <<<"$depends_names"
}
for program in vtu vtu-pc; do
  for soname in $(readelf -d "$root/usr/bin/$program" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
    check "$program needs $soname, whose package Depends does not name: $depends" covered "$soname"
  done
done

# The programs run from the unpacked root, in a folder of their own, with
# nothing of the source or build tree named in them.
run_dir=$work/run
mkdir -p "$run_dir"
for program in vtu vtu-pc; do
  check "$program --version" test "$(cd "$run_dir" && "$root/usr/bin/$program" --version | head -1)" = "$program (vtu) ${version}"
done
# In a pipe the banner's DOS line ends are host ones; --dos-output keeps them.
m3_expected=$(printf '%s\n%s\n%s\n' \
  "               Norvane Mode Test Utility V ${version}" \
  "                (C) Copyright Norvane Corporation. All rights reserved." \
  "Monitor Type (3) Multi_Scan compatible" | od -An -c)
m3_got=$(cd "$run_dir" && "$root/usr/bin/vtu" --machine="$work/machine" --display=none M3 </dev/null | od -An -c)
m3_status=${PIPESTATUS[0]}
check "vtu M3 exits 0 (it exited $m3_status)" test "$m3_status" -eq 0
check "vtu M3 prints the banner and Monitor Type 3; it printed:
$m3_got" test "$m3_got" = "$m3_expected"
m3_dos_expected=$(printf '%s\n\r%s\n\r%s\n' \
  "               Norvane Mode Test Utility V ${version}" \
  "                (C) Copyright Norvane Corporation. All rights reserved." \
  "Monitor Type (3) Multi_Scan compatible" | od -An -c)
m3_dos_got=$(cd "$run_dir" && "$root/usr/bin/vtu" --machine="$work/machine" --display=none --dos-output M3 </dev/null | od -An -c)
check "vtu --dos-output M3 keeps the DOS line ends; it printed:
$m3_dos_got" test "$m3_dos_got" = "$m3_dos_expected"
# Hardening as lintian cannot see it all: full RELRO, bind-now, PIE, the
# stack protector and fortified functions.
for program in vtu vtu-pc; do
  elf=$root/usr/bin/$program
  check "$program has full RELRO" bash -c 'readelf -lW "$1" | grep -q GNU_RELRO && readelf -dW "$1" | grep -qE "BIND_NOW|FLAGS.*NOW"' _ "$elf"
  check "$program is position independent" bash -c 'readelf -hW "$1" | grep -q "DYN (Position-Independent Executable"' _ "$elf"
  check "$program has the stack protector" bash -c 'readelf -sW --dyn-syms "$1" | grep -q __stack_chk_fail' _ "$elf"
  check "$program uses fortified functions" bash -c 'readelf -sW --dyn-syms "$1" | grep -qE "__[a-z]+_chk@"' _ "$elf"
  check "$program has no .comment or .note section" bash -c '! readelf -SW "$1" | grep -qE "\] \.(comment|note) "' _ "$elf"
done
check "the copyright file is machine-readable and covers the fonts" \
  bash -c 'grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$1" &&
           grep -q "^Files: src/emu/bios/font_data.inc" "$1" && grep -q "^License: Expat" "$1"' _ \
  "$root/usr/share/doc/vtu/copyright"
status=$(cd "$run_dir" && "$root/usr/bin/vtu-pc" --machine="$work/machine" status)
check "vtu-pc status shows the Monitor Type vtu M3 recorded" grep -q "^Monitor Type 3 Multi_Scan" <<<"$status"
for program in vtu vtu-pc; do
  check "$program names no source or build path" \
    bash -c '! grep -qF -e "$1" -e "$2" "$3"' _ "$source_dir" "$source_dir/$build" "$root/usr/bin/$program"
done

# The manual pages render without warnings; the completion registers both.
for page in vtu vtu-pc; do
  gz=$root/usr/share/man/man1/$page.1.gz
  text=$(MANWIDTH=80 man --warnings -l "$gz" 2>"$work/man.err" | col -b)
  check "man -l $page.1.gz renders without warnings: $(cat "$work/man.err")" \
    test -n "$text" -a ! -s "$work/man.err"
  check "$page(1) starts with its NAME" grep -q "^ *$page - " <<<"$text"
  check "the completion file $page registers vtu and vtu-pc" \
    bash -c '. "$1" && complete -p vtu && complete -p vtu-pc' _ \
    "$root/usr/share/bash-completion/completions/$page" >/dev/null
  check "the fish completion $page.fish offers the commands' words" \
    bash -c 'fish --no-config -c "source \$argv[1]; complete -C\"$2 --h\"" "$1" | grep -q "^--help"' _ \
    "$root/usr/share/fish/vendor_completions.d/$page.fish" "$page"
done
check "the zsh completion _vtu is for both commands" \
  grep -qx '#compdef vtu vtu-pc' "$root/usr/share/zsh/vendor-completions/_vtu"

echo "package $(basename "$deb"): $depends"
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
