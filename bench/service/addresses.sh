#!/usr/bin/env bash
# Prints the load benchmarks' fixed mix of 4,096 addresses over the whole IPv4 range, one a line.
RANDOM=42
for _ in $(seq 4096); do
    echo "$((RANDOM % 223 + 1)).$((RANDOM % 256)).$((RANDOM % 256)).$((RANDOM % 256))"
done
