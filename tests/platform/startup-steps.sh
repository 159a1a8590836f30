#!/bin/sh
# startup-steps.sh PROGRAM EXPECTED [ARGS...]: runs the program and compares the
# start-up steps it reports (the lines starting "Start-up") with the file EXPECTED.
program=$1 expected=$2
shift 2
"$program" "$@" 2>/dev/null | grep '^Start-up' | diff -u "$expected" -
