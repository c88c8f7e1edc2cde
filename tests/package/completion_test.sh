#!/usr/bin/env bash
# tests/package/completion_test.sh - the bash completion as installed, loaded on demand by Debian's
# bash-completion the way an interactive bash finds it, and typed at a real bash in a tmux pane:
# the log types as the first word of the three-argument form, file names elsewhere.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need cmake tmux bash
loader=/usr/share/bash-completion/bash_completion
[ -f "$loader" ] || unavailable "bash-completion is not installed ($loader)"

prefix=$(install_prefix "$build_dir")
destdir=$(install_into_scratch "$build_dir")

# The shell: no profile, prompt "$ ", completions found under the DESTDIR's share/ only.
mkdir -p "$scratch/home" "$scratch/board/SUB"
touch "$scratch/board/NIGHTLY.PRM" "$scratch/board/SAMPLE.LOG"
cat > "$scratch/bashrc" <<RC
PS1='$ '
export HOME='$scratch/home' BASH_COMPLETION_USER_DIR='$scratch/none' XDG_DATA_DIRS='$destdir$prefix/share'
source '$loader'
cd '$scratch/board'
RC
tmux_() { tmux -S "$scratch/tmux.socket" -f /dev/null "$@"; }
tmux_ new-session -d -x 120 -y 30 "bash --noprofile --rcfile '$scratch/bashrc' -i" ||
    unavailable "tmux cannot start a session"
cleanups+=("tmux -S '$scratch/tmux.socket' kill-server 2> /dev/null")

# The pane's text without trailing blank lines and blanks at the line ends.
pane() { tmux_ capture-pane -p | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# Waits up to five seconds for the pane's last line, or the whole pane, to be the expected text.
wait_for() {  # expected, whole|last
    local tries
    for ((tries = 0; tries < 50; tries++)); do
        if [ "$2" = whole ]; then shown=$(pane); else shown=$(pane | tail -n 1); fi
        [ "$shown" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
wait_for '$' last || unavailable "no prompt from bash in tmux: $(pane)"

# Types the text and a Tab, and expects the line to read as given; then clears line and screen.
completes() {  # typed, line afterwards
    tmux_ send-keys -l "$1"
    tmux_ send-keys Tab
    wait_for "\$ $2" last || fail "'$1<Tab>' gave '$shown', not '\$ $2'"
    tmux_ send-keys C-u C-l
    wait_for '$' whole || fail "the pane did not clear: $(pane)"
}
# Types the text, a Tab and a mark: the line must read as typed, with the mark right after it.
offers_nothing() {  # typed
    tmux_ send-keys -l "$1"
    tmux_ send-keys Tab
    tmux_ send-keys -l '#'
    wait_for "\$ $1#" last || fail "'$1<Tab>' gave '$shown', not '\$ $1'"
    tmux_ send-keys C-u C-l
    wait_for '$' whole || fail "the pane did not clear: $(pane)"
}
# Types the text and two Tabs, and expects the candidates listed under the line.
lists() {  # typed, listing
    tmux_ send-keys -l "$1"
    tmux_ send-keys Tab Tab
    wait_for "$(printf '$ %s\n%s\n$ %s' "$1" "$2" "$1")" whole || fail "'$1<Tab><Tab>' gave:
$shown"
    tmux_ send-keys C-u C-l
    wait_for '$' whole || fail "the pane did not clear: $(pane)"
}

completes 'tansivex TR' 'tansivex TRIBBS'
completes 'tansivex tr' 'tansivex TRIBBS'                # the program upper-cases the type
completes 'tansivex -n TR' 'tansivex -n TRIBBS'
completes 'tansivex --dry-run SLF' 'tansivex --dry-run SLFILES'
lists 'tansivex T' 'TANSIVEX  TBS       TIC       TRIBBS    TVAULT'
completes 'tansivex TBS SA' 'tansivex TBS SAMPLE.LOG'   # the log file
lists 'tansivex tbs S' 'SAMPLE.LOG  SUB/'
completes 'tansivex NI' 'tansivex NIGHTLY.PRM'          # a parameter file
completes 'tansivex @NI' 'tansivex @NIGHTLY.PRM'
completes 'tansivex --v' 'tansivex --version'
completes 'tansivex --q' 'tansivex --quiet'
completes 'tansivex --k' 'tansivex --keep-going'
completes 'tansivex --on' 'tansivex --on-or-after'
completes 'tansivex --archive-k' 'tansivex --archive-keep='    # no blank: the days follow
completes 'tansivex --archive=OLD TR' 'tansivex --archive=OLD TRIBBS'
completes 'tansivex --archive --archive-keep=30 TBS SA' 'tansivex --archive --archive-keep=30 TBS SAMPLE.LOG'
completes 'tansivex --ch' 'tansivex --check'
completes 'tansivex -c -q @NI' 'tansivex -c -q @NIGHTLY.PRM'
# Any run of options stands in front; --help and --version only alone.
completes 'tansivex -q --k' 'tansivex -q --keep-going'
lists 'tansivex -n --' '--archive        --archive=       --dry-run        --on-or-after
--archive-keep=  --check          --keep-going     --quiet'
completes 'tansivex -q -k TR' 'tansivex -q -k TRIBBS'
completes 'tansivex -n --on-or-after TBS SA' 'tansivex -n --on-or-after TBS SAMPLE.LOG'
completes 'tansivex --quiet @NI' 'tansivex --quiet @NIGHTLY.PRM'
# Days, a second word after a parameter file or after an unknown type: nothing to offer.
offers_nothing 'tansivex TBS SAMPLE.LOG N'
offers_nothing 'tansivex -q -k TBS SAMPLE.LOG N'
offers_nothing 'tansivex NIGHTLY.PRM SA'
offers_nothing 'tansivex FOO SA'

finish
