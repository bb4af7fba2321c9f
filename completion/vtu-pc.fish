# fish completion for vtu-pc: the same words as the bash completion
# (completion/vtu.bash). Installed as share/fish/vendor_completions.d/vtu-pc.fish.
# To try it from the source tree:  source completion/vtu-pc.fish

# Prints the command and the words after it; returns 1 before the command.
function __vtu_pc_command_words
    set -l words (commandline -opc)
    set -e words[1]
    set -l machine_value 0
    set -l found 0
    for w in $words
        if test $found = 1
            echo $w
        else if test $machine_value = 1
            set machine_value 0
        else if test "$w" = --machine
            set machine_value 1
        else if not string match -q -- '-*' $w
            set found 1
            echo $w
        end
    end
    test $found = 1
end

function __vtu_pc_no_command
    not __vtu_pc_command_words >/dev/null
end

# __vtu_pc_command NAME [MAX]: the command is NAME (with at most MAX words after it).
function __vtu_pc_command
    set -l words (__vtu_pc_command_words)
    test "$words[1]" = $argv[1]; or return 1
    test (count $argv) -lt 2; or test (count $words) -le $argv[2]
end

function __vtu_pc_setting
    set -l cur (commandline -ct)
    set -l name (string replace -r '=.*' '' -- $cur)
    if string match -q '*=*' -- $cur
        switch (string lower -- $name)
            case memory
                printf "$name=%s\n" 0 1 2 3
            case codepage
                printf "$name=%s\n" 437 932
            case monitor
                printf "$name=%s\n" VGA 8514 Multi_Scan Multifrequency VESA Extended_VESA multisync edid: edid:auto
        end
        return
    end
    set -l block (string replace -r '\..*' '' -- $cur)
    set -l n 0
    switch (string lower -- $cur)
        case 'seq.*'
            set n 5
        case 'gc.*' 'crtc.*'
            set n 256
        case 'attr.*'
            set n 21
        case '*'
            printf '%s\n' id= memory= gc18= codepage= dbcs5001= dbcs5001bx= dbcs4b80= int7a= program= monitor= misc= seq. gc. crtc. attr.
            return
    end
    for i in (seq 0 (math $n - 1))
        printf '%s.%02X=\n' $block $i
    end
end

# Directories and PNG files, for screenshot.
function __vtu_pc_png
    for f in (commandline -ct)*
        if test -d $f
            echo $f/
        else if string match -qi -- '*.png' $f
            echo $f
        end
    end
end

complete -c vtu-pc -f
complete -c vtu-pc -n __vtu_pc_no_command -l machine -x -a '(__fish_complete_directories)' -d 'the machine directory'
complete -c vtu-pc -n __vtu_pc_no_command -l wait -x -d 'seconds to wait for a machine another run holds'
complete -c vtu-pc -n __vtu_pc_no_command -s h -l help -d 'the usage'
complete -c vtu-pc -n __vtu_pc_no_command -s V -l version -d 'the version'
complete -c vtu-pc -n __vtu_pc_no_command -a status -d 'straps, registers, mode, Monitor Type and timing'
complete -c vtu-pc -n __vtu_pc_no_command -a set -d 'change straps and registers'
complete -c vtu-pc -n __vtu_pc_no_command -a reset -d 'power-on values (the straps stay)'
complete -c vtu-pc -n __vtu_pc_no_command -a screenshot -d 'the picture the monitor shows now'
complete -c vtu-pc -n __vtu_pc_no_command -a boot -d 'power cycle, then C:\AUTOEXEC.BAT'
complete -c vtu-pc -n __vtu_pc_no_command -a report -d 'write DIR/index.html from its snapshots'
complete -c vtu-pc -n __vtu_pc_no_command -a advise -d 'which Monitor Type fits the monitor'
complete -c vtu-pc -n __vtu_pc_no_command -a modeline -d 'the exact signal of each mode as an X11 Modeline'
complete -c vtu-pc -n __vtu_pc_no_command -a monitors -d "the host's outputs and their monitors"
complete -c vtu-pc -n '__vtu_pc_command status 1' -l json -d 'one JSON object'
complete -c vtu-pc -n '__vtu_pc_command advise 2' -l json -d 'one JSON object'
complete -c vtu-pc -n '__vtu_pc_command advise 2' -l verbose -d 'every mode of every choice'
complete -c vtu-pc -n '__vtu_pc_command monitors 1' -l json -d 'one JSON object'
complete -c vtu-pc -n '__vtu_pc_command modeline' -l json -d 'one JSON object'
complete -c vtu-pc -n '__vtu_pc_command report 1' -x -a '(__fish_complete_directories)'
complete -c vtu-pc -n '__vtu_pc_command boot 2' -l verbose -d 'show each line as run or skipped'
complete -c vtu-pc -n '__vtu_pc_command boot 2' -l dos-output -d 'the DOS line ends also in a pipe or file'
complete -c vtu-pc -n '__vtu_pc_command screenshot 1' -a '(__vtu_pc_png)'
complete -c vtu-pc -n '__vtu_pc_command set' -a '(__vtu_pc_setting)'
