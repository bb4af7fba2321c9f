# The fish completion of vtu and vtu-pc, run in fish: what `complete -C`
# offers for a table of command lines, in a folder that holds a directory, a
# key script and a PNG.
# usage: fish --no-config check_fish.fish COMPLETION_DIR [LINES]
# With a file of LINES, prints what it offers for each line in place of the
# checks: the line, a tab, the words offered (sorted, blank-separated).
set -l dir (realpath $argv[1])
set -l lines
set -q argv[2]; and set lines (realpath $argv[2])
set -l here (dirname (realpath (status filename)))
source $dir/vtu.fish
source $dir/vtu-pc.fish
set -l work (mktemp -d)
cd $work
mkdir machines
touch keys.txt shot.png

set -g failures 0
set -g checked 0
# expect LINE OFFERED: fish offers exactly OFFERED (sorted, blank-separated).
function expect
    set -g checked (math $checked + 1)
    set -l got (complete -C"$argv[1]" | string replace -r '\t.*' '' | sort | string join ' ')
    if test "$got" != "$argv[2]"
        echo "FAIL: fish '$argv[1]' offers '$got', expected '$argv[2]'" >&2
        set -g failures (math $failures + 1)
    end
end

if test -n "$lines"
    while read -l line
        printf '%s\t%s\n' $line (complete -C"$line" | string replace -r '\t.*' '' | sort | string join ' ')
    end <$lines
    cd /
    rm -rf $work
    exit 0
end

# host options, their values after "=" or as the next word
expect 'vtu --gr' '--graphics'
expect 'vtu --ma' '--machine'
expect 'vtu --d' '--display --dos-output'
expect 'vtu --graphics=' '--graphics=auto --graphics=kitty --graphics=sixel --graphics=symbols'
expect 'vtu --graphics s' 'sixel symbols'
expect 'vtu --modes=5' '--modes=50h --modes=51h --modes=52h --modes=5h'
expect 'vtu --modes=12h,5' '--modes=12h,50h --modes=12h,51h --modes=12h,52h --modes=12h,5h'
expect 'vtu -' '--capture --clock --display --dos-output --exact-timing --force-timing --graphics --help --keys --machine --modes --record --snapshots --trace --version --wait -V -h'
expect 'vtu --display=' '--display=auto --display=none --display=terminal --display=window'
expect 'vtu --clock=v' '--clock=virtual --clock=virtual:'
expect 'vtu --keys=E' '--keys=END --keys=ENTER --keys=ESC'
expect 'vtu --keys=@k' '--keys=@keys.txt'
expect 'vtu --keys @' '@keys.txt @machines/ @shot.png'
expect 'vtu --machine ' 'machines/'
expect 'vtu --snapshots=m' '--snapshots=machines/'
expect 'vtu --trace=k' '--trace=keys.txt'
expect 'vtu --capture=k' '--capture=keys.txt'
# the program's own words
expect 'vtu --clock=real M6 a' 'autotest'
expect 'vtu --machine machines M3 c' 'chartest'
expect 'vtu -- --g' ''
# vtu-pc
expect 'vtu-pc report ' 'machines/'
expect 'vtu-pc -' '--help --machine --version --wait -V -h'
expect 'vtu-pc --machine=m' '--machine=machines/'
expect 'vtu-pc --machine machines st' 'status'
expect 'vtu-pc status --json ' ''
expect 'vtu-pc screenshot ' 'machines/ shot.png'
expect 'vtu-pc set monitor=' 'monitor=8514 monitor=Extended_VESA monitor=Multi_Scan monitor=Multifrequency monitor=VESA monitor=VGA monitor=edid: monitor=edid:auto monitor=multisync'
expect 'vtu-pc set memory=' 'memory=0 memory=1 memory=2 memory=3'
# the lines every shell completes alike
for row in (string match -v -r '^#' < $here/common.txt)
    set -l parts (string split -m 1 \t -- $row)
    expect $parts[1] "$parts[2]"
end

cd /
rm -rf $work
if test $failures -gt 0
    echo "$failures of $checked fish completions wrong" >&2
    exit 1
end
echo "fish completion: $checked command lines"
