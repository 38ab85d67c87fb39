#!/usr/bin/env bash
# Fails when an include runs back up the layers. Each folder (with its sub-folders) may include its own headers and those of the
# folders below it: data, then exchange, then receiver (it reads the exchange's table of modulations), then
# platform, then forms; the tool's command line sits on data and exchange only. Headers are found by name,
# and every name is unique across src/ and tools/.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# Folder and what it may include besides itself.
declare -A allowed=(
    [src/data]=""
    [src/exchange]="src/data"
    [src/receiver]="src/data src/exchange"
    [src/platform]="src/data src/exchange src/receiver"
    [src/forms]="src/data src/exchange src/receiver src/platform"
    [tools]="src/data src/exchange"
)

# Which folder holds each of our headers.
declare -A home=()
for folder in "${!allowed[@]}"; do
    while IFS= read -r h; do
        home[$(basename "$h")]=$folder
    done < <(find "$folder" -name '*.h')
done

status=0
for folder in "${!allowed[@]}"; do
    while IFS=: read -r file line header; do
        target=${home[$header]:-}
        [ -z "$target" ] && continue # a header of Qt, SQLite or a generated ui_*.h
        [ "$target" = "$folder" ] && continue
        case " ${allowed[$folder]} " in
        *" $target "*) ;;
        *)
            echo "$file:$line: includes $header from $target, a layer above $folder" >&2
            status=1
            ;;
        esac
    done < <(grep -rHn --include='*.cpp' --include='*.h' '^#include "' "$folder" 2>/dev/null |
        sed -E 's/^([^:]+):([0-9]+):#include "([^"]+)".*/\1:\2:\3/')
done
[ $status -eq 0 ] && echo "no include runs back up the layers"
exit $status
