#!/usr/bin/env bash
# Every function declared in the toolkit header must be exported by the
# shared library, and nothing else but those functions.
set -euo pipefail
lib=$1
header=$2
declared=$(grep -oE '^AQAPI [a-z]+ \*?(AQ[A-Za-z]+)\(' "$header" | sed -E 's/.*(AQ[A-Za-z]+)\(/\1/' | sort -u)
exported=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}' | sort -u)
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
extra=$(comm -13 <(echo "$declared") <(echo "$exported") | grep -v '^_' || true)
status=0
if [ -n "$missing" ]; then echo "declared but not exported:"; echo "$missing"; status=1; fi
if [ -n "$extra" ]; then echo "exported but not declared:"; echo "$extra"; status=1; fi
echo "$(echo "$declared" | wc -l) toolkit functions declared"
exit $status
