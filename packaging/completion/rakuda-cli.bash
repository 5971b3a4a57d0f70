# bash completion for rakuda-cli: its commands, each command's options as its --help lists
# them, files where a command takes one, and the names of the stored reserve sets.

# The options the command's help names ("-o", "--output", ...).
_rakuda_cli_options() {
    rakuda-cli "$@" --help 2>/dev/null |
        grep -oE '(^|[[ ,(|])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[[ ,(|]*//' |
        grep -vE '^-[a-zA-Z]{2,}$' | sort -u
}

# The names of the reserve sets, as `sets list` prints them (after its heading line).
_rakuda_cli_set_names() {
    local name
    while IFS=$'\t' read -r name _; do
        [[ $name == "$1"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done < <(rakuda-cli sets list 2>/dev/null | tail -n +2)
}

_rakuda_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command=${COMP_WORDS[1]} IFS=$'\n'
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W $'convert\nextract\nget\nreg\nserial\nsets\nsettings\n--help\n--version' -- "$cur"))
        return
    fi
    case $command in
    sets)
        local sub=${COMP_WORDS[2]}
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W $'list\nshow\nnew\ndelete\nexport\nimport\nrun\n--help' -- "$cur"))
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_rakuda_cli_options sets)" -- "$cur"))
        elif [[ $sub == new && ($prev == -o || $prev == --output) ]]; then
            COMPREPLY=($(compgen -d -- "$cur"))
        elif [[ $sub == export || $sub == import || $prev == -i || $prev == --input ]]; then
            COMPREPLY=($(compgen -f -- "$cur"))
        elif [[ $sub == show || $sub == delete || $sub == run ]]; then
            [[ $sub == run ]] && COMPREPLY=($(compgen -W $'/ALL\n/AD\n/AD:\n/HT:' -- "$cur"))
            _rakuda_cli_set_names "$cur"
        fi
        ;;
    reg)
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W $'export\nimport\n--help' -- "$cur"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        ;;
    get | extract | serial | convert | settings)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_rakuda_cli_options "$command")" -- "$cur"))
        elif [[ $prev == -o || $prev == --output ]]; then
            COMPREPLY=($(compgen -d -- "$cur"))
        elif [[ $prev == --policy ]]; then
            COMPREPLY=($(compgen -W $'ask\noverwrite\nskip\nrename' -- "$cur"))
        elif [[ $prev == --referer ]]; then
            COMPREPLY=($(compgen -W 'auto' -- "$cur"))
        elif [[ $command != serial ]]; then
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        ;;
    esac
}

complete -F _rakuda_cli rakuda-cli
