#!/bin/sh
# exit-report.sh PROGRAM [ARGUMENTS...]: runs the program until the power button
# that ENGINE_POWER_AFTER_FRAMES presses, and checks that it leaves with code 91
# after its exit report: the map frames' update and draw times, a line for each pool
# (the global pool first) and no refused allocation. The program's standard error
# passes through.
program=$1
shift
out=$("$program" "$@")
code=$?
fail() {
    echo "$1" >&2
    printf '%s\n' "$out" | grep '^Exit report' >&2
    exit 1
}
[ "$code" -eq 91 ] || fail "exit code $code, expected 91"
report=$(printf '%s\n' "$out" | grep '^Exit report: ')
number='[0-9]+'
ms='[0-9]+\.[0-9]{3}'
printf '%s\n' "$report" | sed -n 1p |
    grep -Eqx "Exit report: map frame update \[$number\] frames, average \[$ms\] ms, peak \[$ms\] ms" ||
    fail "no update line first"
printf '%s\n' "$report" | sed -n 2p |
    grep -Eqx "Exit report: map frame draw \[$number\] frames, average \[$ms\] ms, peak \[$ms\] ms" ||
    fail "no draw line second"
printf '%s\n' "$report" | sed -n 3p |
    grep -Eqx "Exit report: pool \[Global\] size \[$number\] peak \[$number\] in use \[$number\] refused \[0\]" ||
    fail "no global pool line third"
printf '%s\n' "$report" | tail -n 1 | grep -qx 'Exit report: refused allocations \[0\]' ||
    fail "no refusal count last, or a refusal"
# Every pool has its line, and none refused anything.
pools=$(printf '%s\n' "$report" | grep -c '^Exit report: pool \[')
[ "$pools" -ge 5 ] || fail "only $pools pools listed"
printf '%s\n' "$report" | grep '^Exit report: pool \[' | grep -qv 'refused \[0\]$' && fail "a pool refused"
exit 0
