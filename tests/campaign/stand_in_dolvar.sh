#!/bin/sh
# A dolvar that does no chip work, for the campaign to be held against: a download
# goes to the real dolvar (CAMPAIGN_REAL_DOLVAR), every other command is refused with
# a text, or with CAMPAIGN_STAND_IN=say-ok reported done without being done. A
# campaign that lets either pass would pass a program that does nothing.
refuse_or_say_ok() {
    if [ "$CAMPAIGN_STAND_IN" = say-ok ]; then
        echo "Complete and ok"
        return 0
    fi
    echo "The writer refuses the command: this program does no chip work !"
    return 1
}

set -f # a parameter is never a pattern
if [ "$1" != "-CON" ]; then
    # The real dolvar takes this process's place, so that a signal meant for the run
    # reaches the program that downloads.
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
