# fish completion for vtu: the same words as the bash completion
# (completion/vtu.bash). Installed as share/fish/vendor_completions.d/vtu.fish.
# To try it from the source tree:  source completion/vtu.fish

# The words of the command line after "vtu", split into host options and the
# program's words: prints the program's words (none while the host options
# go on). Returns 1 while the host options go on.
function __vtu_program_words
    set -l words (commandline -opc)
    set -e words[1]
    set -l value_of 0
    set -l done 0
    for w in $words
        if test $done = 1
            echo $w
        else if test $value_of = 1
            set value_of 0
        else if test "$w" = --
            set done 1
        else if contains -- $w --machine --modes --keys --display --graphics --record --snapshots --trace --capture --clock --wait
            set value_of 1
        else if not string match -q -- '--*' $w
            set done 1
            echo $w
        end
    end
    test $done = 1
end

# Host options are offered until the program's first word or "--".
function __vtu_host_options
    not __vtu_program_words >/dev/null
end

# __vtu_program_word N: the current word is the program's Nth.
function __vtu_program_word
    set -l program (__vtu_program_words)
    set -l current (commandline -ct)
    # "vtu --" with nothing after it is still a host option being typed.
    if test (count $program) -eq 0
        __vtu_host_options; or return 1
        string match -q -- '-*' $current; and return 1
    end
    test (count $program) -eq (math $argv[1] - 1)
end

function __vtu_first_word
    set -l cur (commandline -ct)
    if string match -qr '^[Mm]7(,[0-9])*,?$' -- $cur
        set -l head (string sub -l 2 -- $cur)
        set -l typed (string replace -r ',$' '' -- (string sub -s 3 -- $cur))
        set -l highest 1 2 2 1
        set -l n (math (string length -- "$typed") / 2)
        for d in (seq 1 $n)
            test (string sub -s (math 2 \* $d) -l 1 -- $typed) -le $highest[$d]; or return
        end
        if test -z "$typed"; and not string match -q '*,' -- $cur
            printf '%s\n' $head $head,
        else if test $n -lt 4
            set -l suffix ,
            test $n -eq 3; and set suffix ''
            for d in (seq 0 $highest[(math $n + 1)])
                echo $head$typed,$d$suffix
            end
        else
            echo $cur
        end
        return
    end
    printf '%s\n' M1 M2 M3 M4 M5 M6 M7 M7, /NA '/?'
    for m in 0 1 2 3 4 5 6 7 D E F 10 11 12 13 50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 115 116 117
        echo Mode$m
    end
end

function __vtu_keyword_allowed
    set -l program (__vtu_program_words)
    string match -qr '^[Mm][1-7]' -- $program[1]
end

function __vtu_pause_allowed
    set -l program (__vtu_program_words)
    string match -qr '^[Mm][1-7]' -- $program[1]
    and contains -- (string lower -- $program[2]) autotest chartest log
end

# The key script: its tokens, or "@" and a file.
function __vtu_keys
    set -l v (string replace -r '^--keys=' '' -- (commandline -ct))
    if string match -q '@*' -- $v
        set -l rest (string sub -s 2 -- $v)
        for f in $rest*
            if test -d $f
                echo @$f/
            else
                echo @$f
            end
        end
        return
    end
    printf '%s\n' @ ESC ENTER UP DOWN LEFT RIGHT HOME END PGUP PGDN TAB SPACE BKSP F{1,2,3,4,5,6,7,8,9,10,11,12} KP{0,1,2,3,4,5,6,7,8,9}
end

# The list of --modes: the modes so far, then one more ("12h,101h").
function __vtu_mode_list
    set -l v (string replace -r '^--modes=' '' -- (commandline -ct))
    set -l done ''
    string match -q '*,*' -- $v; and set done (string replace -r '[^,]*$' '' -- $v)
    for m in 0 1 2 3 4 5 6 7 D E F 10 11 12 13 50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 115 116 117
        echo $done{$m}h
    end
end

complete -c vtu -f
complete -c vtu -n __vtu_host_options -l machine -x -a '(__fish_complete_directories)' -d 'the machine directory'
complete -c vtu -n __vtu_host_options -l modes -x -a '(__vtu_mode_list)' -d 'the modes the log keyword tests'
complete -c vtu -n __vtu_host_options -l keys -x -a '(__vtu_keys)' -d 'type these keys (@FILE reads them)'
complete -c vtu -n __vtu_host_options -l display -x -a 'auto terminal window none' -d 'the display'
complete -c vtu -n __vtu_host_options -l graphics -x -a 'auto kitty sixel symbols' -d 'how graphics screens are shown'
complete -c vtu -n __vtu_host_options -l dos-output -d 'the DOS line ends also in a pipe or file'
complete -c vtu -n __vtu_host_options -l record -r -F -d 'write the keys typed as a key script'
complete -c vtu -n __vtu_host_options -l snapshots -x -a '(__fish_complete_directories)' -d 'save the screen at every wait'
complete -c vtu -n __vtu_host_options -l trace -r -F -d 'write every port access'
complete -c vtu -n __vtu_host_options -l capture -r -F -d 'write what the monitor showed as an animated WebP'
complete -c vtu -n __vtu_host_options -l clock -x -a 'real virtual virtual:' -d 'the clock the program reads'
complete -c vtu -n __vtu_host_options -l wait -x -d 'seconds to wait for a machine another run holds'
complete -c vtu -n __vtu_host_options -l exact-timing -d "the output under the full-screen window on the card's own timings"
complete -c vtu -n __vtu_host_options -l force-timing -d "also timings the output's monitor cannot take"
complete -c vtu -n __vtu_host_options -s h -l help -d 'the usage of the host options'
complete -c vtu -n __vtu_host_options -s V -l version -d 'the version'
complete -c vtu -n '__vtu_program_word 1' -a '(__vtu_first_word)'
complete -c vtu -n '__vtu_program_word 2; and __vtu_keyword_allowed' -a 'autotest chartest log'
complete -c vtu -n '__vtu_program_word 3; and __vtu_pause_allowed' -a pause
