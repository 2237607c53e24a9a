#!/bin/sh
# A dolvar that does no chip work, for the campaign to be held against: a download
# goes to the real dolvar (CAMPAIGN_REAL_DOLVAR), every other command is refused with
# a text, or with CAMPAIGN_STAND_IN=say-ok reported done without being done. A
# campaign that lets either pass would pass a program that does nothing.
# With CAMPAIGN_STAND_IN=forget-missing (one command a run) every command goes to the
# real dolvar but a download of a file that is not there, which is refused here, so that the
# real one never learns that a download was asked for: its next chip operation acts
# on the download the writer held before, which the campaign must not let pass either.
# CAMPAIGN_STAND_IN=forget-missing-deny does the same and then reports each command
# other than a download refused, whatever it did to the chip.
refuse_or_say_ok() {
    if [ "$CAMPAIGN_STAND_IN" = say-ok ]; then
        echo "Complete and ok"
        return 0
    fi
    echo "The writer refuses the command: this program does no chip work !"
    return 1
}

# Whether the command is a download of a file that is not there.
download_of_a_missing_file() {
    case "$1" in
    -[Dd]) ;;
    *) return 1 ;;
    esac
    for a in "$@"; do
        case "$a" in
        /[Ff]*) [ -e "${a#/?}" ] && return 1 ;;
        esac
    done
    return 0
}

set -f # a parameter is never a pattern
if [ "$1" != "-CON" ]; then
    # The real dolvar takes this process's place, so that a signal meant for the run
    # reaches the program that downloads.
    case "$CAMPAIGN_STAND_IN" in
    forget-missing*)
        if download_of_a_missing_file "$@"; then
            echo "ERR_0003: Failed to find the file"
            exit 1
        fi
        case "$1" in
        -[Dd]*) exec "$CAMPAIGN_REAL_DOLVAR" "$@" ;;
        esac
        [ "$CAMPAIGN_STAND_IN" = forget-missing ] && exec "$CAMPAIGN_REAL_DOLVAR" "$@"
        "$CAMPAIGN_REAL_DOLVAR" "$@"
        echo "The writer refuses the command: this program does no chip work !"
        exit 1
        ;;
    esac
    case "$1" in
    -[Dd]*) exec "$CAMPAIGN_REAL_DOLVAR" "$@" ;;
    esac
    refuse_or_say_ok
    exit $?
fi
# The console: one command a line, each after the prompt. A download runs the real
# dolvar, which dies with the console when the console is killed.
pdeathsig=
if command -v setpriv >/dev/null 2>&1; then
    pdeathsig="setpriv --pdeathsig KILL --"
fi
printf -- '-'
while IFS= read -r line; do
    case "$line" in
    [Qq]) exit 0 ;;
    "") ;;
    [Dd]*)
        printf '\n'
        $pdeathsig "$CAMPAIGN_REAL_DOLVAR" -$line
        ;;
    *)
        printf '\n'
        refuse_or_say_ok
        ;;
    esac
    printf -- '-'
done
exit 0
