#!/usr/bin/env bash
# Fuzzes the packet reader: packets handed to a host with one joined client (or to
# the client), from the peer's address or from an unknown one, sealed by the target
# with a valid CRC and the session's keys (or sent raw, to fuzz the seal check); the
# target seeds its corpus with well-formed packets of each chunk kind.
#   scripts/fuzz-network.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
fuzz_build fuzz_network tests/fuzz/fuzz_network.cpp tests/support/NetMachines.cpp "${units[@]}"
fuzz_run fuzz_network "${1:-120}" 1201
