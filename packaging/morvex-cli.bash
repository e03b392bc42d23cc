# bash completion for morvex-cli                           -*- shell-script -*-
#
# Loaded by bash-completion the first time morvex-cli is completed. Offers
# the commands, the options of the command already given (every option
# before it, as the program takes options on either side), the names an
# option takes, and file names where an option reads or writes a file.
# tst_cli holds these lists to the program's own.

_morvex_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --shape)
            COMPREPLY=($(compgen -W 'linear cosine' -- "$cur"))
            return
            ;;
        --distortion)
            COMPREPLY=($(compgen -W 'none grid lines waves scratches' -- "$cur"))
            return
            ;;
        --method)
            COMPREPLY=($(compgen -W 'ftransform smooth texture' -- "$cur"))
            return
            ;;
        --color)
            COMPREPLY=($(compgen -W 'black blue green red white' -- "$cur"))
            return
            ;;
        --area | --mask | --output | --final | --report)
            _filedir
            return
            ;;
        --size | --points | --rgb | --hsv | --area-color | --radius | --count-x | --count-y | \
            --seed | --count)
            # Numbers and ranges: nothing to offer but what the user types.
            return
            ;;
    esac
    $split && return

    local common='--help --help-all --version --accept-damaged-input --method --radius --convergence
        --shape --fill-gaps --distortion --count-x --count-y --seed --count --final --report
        --quiet'
    local synth_only='--size --points --rgb --hsv --color --area --area-color --output'
    local repair_only='--mask'

    # The command, and for repair whether its photo is given yet. The word
    # after an option that takes a value is that value, even one that reads
    # "synth".
    local command='' photo='' i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --size | --points | --rgb | --hsv | --color | --area | --area-color | --mask | \
                --method | --radius | --shape | --distortion | --count-x | --count-y | --seed | --count | \
                --output | --final | --report)
                ((i++))
                ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                elif [[ -z $photo ]]; then
                    photo=${words[i]}
                fi
                ;;
        esac
    done

    if [[ $cur == -* ]]; then
        case $command in
            synth) COMPREPLY=($(compgen -W "$common $synth_only" -- "$cur")) ;;
            repair) COMPREPLY=($(compgen -W "$common $repair_only" -- "$cur")) ;;
            *) COMPREPLY=($(compgen -W "$common $synth_only $repair_only" -- "$cur")) ;;
        esac
        return
    fi
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'synth repair' -- "$cur"))
    elif [[ $command == repair && -z $photo ]]; then
        _filedir
    fi
} &&
    complete -F _morvex_cli morvex-cli

# ex: filetype=sh
