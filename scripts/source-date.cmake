# cmake -DSOURCE_DIR=... -DOUTPUT=... -P source-date.cmake: writes the time the
# build takes as its own, in seconds since 1970 (UTC), to OUTPUT, and touches the file
# only when the time changes. The time comes from the source, never from the clock,
# so that two builds of one source carry the same build time and build id:
#   - SOURCE_DATE_EPOCH from the environment, when it is a plain number;
#   - else the time of the last commit, when the source is a git work tree;
#   - else 946728000, 2000-01-01 12:00:00 UTC (build id 120001).
# The compile of the build stamp gets it as SOURCE_DATE_EPOCH, which the compiler
# honours for __DATE__ and __TIME__ (scripts/with-source-date.sh).
set(epoch "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_program(GIT_PROGRAM git)
  if(GIT_PROGRAM)
    execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE commit RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND commit MATCHES "^[0-9]+$")
      set(epoch "${commit}")
    endif()
  endif()
endif()
if(epoch STREQUAL "")
  set(epoch 946728000)
endif()
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL "${epoch}\n")
  file(WRITE "${OUTPUT}" "${epoch}\n")
endif()
