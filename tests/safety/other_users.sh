#!/usr/bin/env bash
# tests/safety/other_users.sh - races that another user (nobody) runs against prunes made by root
# in a directory open to all (0777, and 1777 with the sticky bit): names of the program's own
# files swapped between the user's own files, links to root's files and nothing, as fast as the
# user can, while root prunes a private log again and again; and a folder of the user's on the
# path of the user's own log exchanged with the user's link to a folder of root's, with
# renameat2(RENAME_EXCHANGE), while root prunes that log. Counts the rounds in which a file of
# root's outside the directory changed, a run hung, or the user read a byte of the kept part; any
# such round fails the script. Needs root, setpriv (util-linux), faketime, timeout and c++.
#
#   tests/safety/other_users.sh [--short|--long] [--binary PATH] [--keep]
set -euo pipefail

Top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
Binary=$Top/build/tansivex
Rounds=300
Keep=0
while (($#)); do
    case $1 in
    --short) Rounds=30; shift ;;
    --long) Rounds=300; shift ;;
    --binary) Binary=$2; shift 2 ;;
    --keep) Keep=1; shift ;;
    *) echo "usage: tests/safety/other_users.sh [--short|--long] [--binary PATH] [--keep]" >&2; exit 2 ;;
    esac
done
Binary=$(cd "$(dirname "$Binary")" && pwd)/$(basename "$Binary")

Fail() { echo "other_users.sh: $*" >&2; exit 1; }
[[ $(id -u) == 0 ]] || Fail "the races need root (the program runs as root, the attacker as nobody)"
for tool in setpriv faketime timeout c++; do
    command -v "$tool" >/dev/null || Fail "$tool is missing (Debian: util-linux, faketime, coreutils, g++)"
done
[[ -x $Binary ]] || Fail "no binary at $Binary"

Scratch=$(mktemp -d /tmp/tansivex-races.XXXXXX)
chmod 755 "$Scratch"
Attacker=
Cleanup() {
    if [[ -n $Attacker ]]; then kill "$Attacker" 2>/dev/null; wait "$Attacker" 2>/dev/null; fi
    ((Keep)) && { echo "kept: $Scratch"; return; }
    rm -rf "$Scratch"
}
trap Cleanup EXIT

Secret="05-03-1993 SECRET-KEPT-LINE"
Victim=$Scratch/root-only/passwd
mkdir "$Scratch/root-only" && chmod 700 "$Scratch/root-only"
printf 'root:x:0:0:root:/root:/bin/bash\r\n' > "$Victim"
VictimBytes=$(cat "$Victim")
# The folder of root's that the exchanged link leads to, with a log of root's by the name the
# user's own log has: pruning it through the link is a hit.
Private=$Scratch/private
PrivateLog="05-01-1993 gone\r\n$Secret\r\n05-09-1993 more\r\n"
mkdir "$Private" && chmod 700 "$Private"
printf "$PrivateLog" > "$Private/X.LOG"
PrivateBytes=$(cat "$Private/X.LOG")
Exchanger=$Scratch/exchanger
c++ -O2 -std=c++17 -Wall -Wextra -o "$Exchanger" "$Top/tests/safety/exchanger.cpp" || Fail "exchanger.cpp does not build"
chmod 755 "$Exchanger"

# The attack, run as nobody until killed: each of its lines is one kind of swap.
declare -A Attacks=(
    [activity-log-link]='while :; do ln -s "$VICTIM" TANSIVEX.LOG 2>/dev/null; rm -f TANSIVEX.LOG; done'
    [activity-log-own-then-link]='while :; do printf "forged\r\n" > f 2>/dev/null && mv -f f TANSIVEX.LOG 2>/dev/null; ln -s "$VICTIM" l 2>/dev/null && mv -f l TANSIVEX.LOG 2>/dev/null; done'
    [work-file-link]='while :; do ln -s "$VICTIM" TANSIVEX.TMP 2>/dev/null; rm -f TANSIVEX.TMP 2>/dev/null; done'
    [work-file-read]='while :; do true > TANSIVEX.TMP 2>/dev/null; cat TANSIVEX.TMP >> seen 2>/dev/null; done'
    [record-link]='while :; do ln -s "$VICTIM" TANSIVEX.RPL 2>/dev/null; rm -f TANSIVEX.RPL 2>/dev/null; done'
    [lock-link]='while :; do ln -s "$VICTIM" TANSIVEX.LCK 2>/dev/null; rm -f TANSIVEX.LCK 2>/dev/null; done'
    [folder-exchanged-for-link]='mkdir SUB && printf "05-01-1993 gone\r\n05-03-1993 own\r\n" > SUB/X.LOG && ln -s "$PRIVATE" LINK && exec "$EXCHANGER" SUB LINK'
)
# The log each attack's runs prune, as root names it.
declare -A LogOf=([folder-exchanged-for-link]='SUB\X.LOG')

hits=0
hung=0
seenRounds=0
total=0
for mode in 777 1777; do
    for attack in "${!Attacks[@]}"; do
        dir=$Scratch/$attack-$mode
        mkdir "$dir" && chmod "$mode" "$dir"
        cd "$dir"
        : > seen && chown nobody seen
        VICTIM=$Victim PRIVATE=$Private EXCHANGER=$Exchanger setpriv --reuid=65534 --regid=65534 --clear-groups \
            sh -c "${Attacks[$attack]}" >/dev/null 2>&1 &
        Attacker=$!
        roundHits=0
        for ((round = 1; round <= Rounds; round++)); do
            printf '05-01-1993 gone\r\n%s\r\n05-09-1993 more\r\n' "$Secret" > X.LOG
            chmod 600 X.LOG
            status=0
            timeout 10 faketime '1993-05-10 12:00:00' "$Binary" TBS "${LogOf[$attack]:-X.LOG}" 7 >/dev/null 2>&1 </dev/null || status=$?
            ((status == 124)) && hung=$((hung + 1))
            [[ $(cat "$Victim") == "$VictimBytes" ]] || { roundHits=$((roundHits + 1)); printf 'root:x:0:0:root:/root:/bin/bash\r\n' > "$Victim"; }
            [[ $(cat "$Private/X.LOG") == "$PrivateBytes" ]] || { roundHits=$((roundHits + 1)); printf "$PrivateLog" > "$Private/X.LOG"; }
            # A record left by a run that stopped is the next run's business, not the race's.
            rm -f TANSIVEX.RPL
        done
        kill -0 "$Attacker" 2>/dev/null || Fail "the attack $attack stopped by itself: it proved nothing"
        kill "$Attacker" 2>/dev/null || true
        wait "$Attacker" 2>/dev/null || true
        Attacker=
        grep -q SECRET seen && seenRounds=$((seenRounds + 1))
        hits=$((hits + roundHits))
        total=$((total + Rounds))
        echo "  $attack in a $mode directory: $Rounds rounds, $roundHits with root's file changed"
        cd "$Scratch"
    done
done

echo "other users' races: $total rounds, $hits with a file of root's changed, $hung hung, $seenRounds races in which the attacker read the kept part"
((hits == 0 && hung == 0 && seenRounds == 0)) || Fail "another user steered a run"
echo "other users' races: passed"
