#!/usr/bin/env bash
# check_ts.sh LUPDATE TS WORKDIR ROOT SOURCE...: fails, listing them, where the
# sources have messages that TS lacks or leaves unfinished, or TS keeps
# messages the sources no longer have.
set -euo pipefail
lupdate=$1 ts=$2 work=$3 root=$4
shift 4
copy="$work/$(basename "$ts")"
cp "$ts" "$copy"
"$lupdate" -silent -I "$root" -locations none -no-ui-lines "$@" -ts "$copy" >/dev/null
if grep -q -E 'type="(unfinished|vanished|obsolete)"' "$copy"; then
  echo "$(basename "$ts"): messages not translated, or no longer in the sources" \
       "(./scripts/translations updates it):" >&2
  # Each such message's source text.
  awk '/<message/ { m = "" } /<source>/ { m = $0 } /type="(unfinished|vanished|obsolete)"/ { print "  " m }' \
    "$copy" | sed -E 's#</?source>##g' >&2
  exit 1
fi
