#!/usr/bin/env bash
# The programs of a portable build hold no x87 floating-point instruction:
# all their extended arithmetic is done in integers. The mnemonic is matched
# after the address's colon, so that an address such as "fadd:" is no match.
set -euo pipefail
fail=0
for program in "$@"; do
  count=$(objdump -d --no-show-raw-insn "$program" |
    grep -cE ':\sf(ld|ldt|st|stp|stpt|mul|mulp|div|divp|divr|divrp|add|addp|sub|subp|subr|subrp|sqrt|ild|ist|istp|isttp|xch|ucom|ucomi|ucomip|comi|comip|ldz|ld1|chs|abs|nstcw|ldcw|rndint|scale|prem|prem1)\b' || true)
  echo "$(basename "$program"): $count x87 instructions"
  [ "$count" -eq 0 ] || fail=1
done
exit "$fail"
