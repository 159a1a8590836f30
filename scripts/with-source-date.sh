#!/bin/sh
# with-source-date.sh EPOCH_FILE COMMAND [ARGUMENTS...]: runs the command (a compile)
# with SOURCE_DATE_EPOCH set to the number in EPOCH_FILE (scripts/source-date.cmake
# writes it), so that __DATE__ and __TIME__ are the source's time, not the clock's.
epoch=$(cat "$1") || exit 1
shift
SOURCE_DATE_EPOCH=$epoch exec "$@"
