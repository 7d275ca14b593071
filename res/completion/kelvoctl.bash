# bash completion for kelvoctl: commands, options and field names, all asked of the
# kelvoctl being completed, so they always match it.

_kelvoctl_fields()
{
    # The field list is long and never changes for one program: asked once per shell.
    if [[ -z ${_kelvoctl_field_cache-} || ${_kelvoctl_field_prog-} != "$1" ]]; then
        _kelvoctl_field_cache=$("$1" fields --names 2>/dev/null)
        _kelvoctl_field_prog=$1
    fi
    printf '%s\n' "$_kelvoctl_field_cache"
}

_kelvoctl()
{
    local prog=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local cmd="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --port | --usb | --log-frames | --timeout) ((i++)) ;;
        -*) ;;
        *) cmd=${COMP_WORDS[i]}; break ;;
        esac
    done

    case $prev in
    --port)
        COMPREPLY=($(compgen -W "$(ls /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/pts/[0-9]* 2>/dev/null)" -- "$cur"))
        return ;;
    --usb)
        COMPREPLY=($(compgen -W "$(ls /dev/hidraw* 2>/dev/null)" -- "$cur"))
        return ;;
    --log-frames)
        COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --timeout)
        return ;;
    esac

    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version --port --usb --log-frames --timeout" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$("$prog" --help 2>/dev/null | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')" -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$("$prog" "$cmd" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)" -- "$cur"))
        return
    fi

    case $cmd in
    get | fields)
        COMPREPLY=($(compgen -W "$(_kelvoctl_fields "$prog")" -- "$cur")) ;;
    set)
        compopt -o nospace 2>/dev/null
        COMPREPLY=($(compgen -S = -W "$(_kelvoctl_fields "$prog")" -- "$cur")) ;;
    show | diff | backup | restore | response | sheet)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -X '!*.@(dia|dat|DIA|DAT)' -- "$cur") $(compgen -d -- "$cur")) ;;
    *)
        COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -F _kelvoctl kelvoctl
