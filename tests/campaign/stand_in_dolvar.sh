#!/bin/sh
# A dolvar that does no chip work, for the campaign to be held against: a download
# goes to the real dolvar (CAMPAIGN_REAL_DOLVAR), every other command is refused with
# a text, or with CAMPAIGN_STAND_IN=say-ok reported done without being done. A
# campaign that lets either pass would pass a program that does nothing.
answer() {
    case "$1" in
    -[Dd]*) "$CAMPAIGN_REAL_DOLVAR" "$@"; return $? ;;
    esac
    if [ "$CAMPAIGN_STAND_IN" = say-ok ]; then
        echo "Complete and ok"
        return 0
    fi
    echo "The writer refuses the command: this program does no chip work !"
    return 1
}

set -f # a parameter is never a pattern
if [ "$1" != "-CON" ]; then
    answer "$@"
    exit $?
fi
# The console: one command a line, each after the prompt.
printf -- '-'
while IFS= read -r line; do
    case "$line" in
    [Qq]) exit 0 ;;
    "") ;;
    *) printf '\n'; answer -$line ;;
    esac
    printf -- '-'
done
exit 0
