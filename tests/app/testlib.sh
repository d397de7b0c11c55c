# What the command-line tests share: a work folder, the failure count, running a command with its
# expected status, checks on what it printed, and PostgreSQL databases of the test (dropped at the
# end by drop_pg_databases). Sourced by the test scripts after they set prog.
work=$(mktemp -d)
failures=0
pg_databases=()
psql_bin=$(ls /usr/lib/postgresql/*/bin/psql 2>/dev/null | sort -V | tail -n 1)

fail() {
    echo "FAIL [$engine]: $*"
    failures=$((failures + 1))
}

# run EXPECTED_STATUS DESCRIPTION COMMAND...: stdout in $work/out, stderr in $work/err.
run() {
    local expected=$1 description=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    if [ "$status" -ne "$expected" ]; then
        fail "$description: status $status, expected $expected"
        sed 's/^/  | /' "$work/out" "$work/err" | head -20
    fi
}
out_has() { grep -q -- "$2" "$work/out" || { fail "$1: stdout lacks '$2'"; head -5 "$work/out"; }; }
out_lacks() { ! grep -q -- "$2" "$work/out" || fail "$1: stdout has '$2'"; }
err_has() { grep -q -- "$2" "$work/err" || { fail "$1: stderr lacks '$2'"; head -5 "$work/err"; }; }

# A simulator a script started in the background: its pid in sim_pid, stopped by stop_sim (and at
# exit by the end-to-end scripts' clean-up).
sim_pid=""
stop_sim() {
    [ -n "$sim_pid" ] || return 0
    kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_pid=""
}

# start_ravex_sim PASSWORD [OPTION...]: ravex-sim ($sim) for user ravex-teste in the background on
# a free port, logging its requests to $work/requests.log; its address in address, its pid in
# sim_pid. Exits the script when it does not start.
start_ravex_sim() {
    local password=$1
    shift
    rm -f "$work/ready"
    RAVEX_SIM_PASSWORD=$password "$sim" --user ravex-teste --http-port 0 --ready-file "$work/ready" \
        --log "$work/requests.log" "$@" >/dev/null 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
    address=$(head -n 1 "$work/ready" 2>/dev/null)
    [ -n "$address" ] || { echo "ravex-sim did not start: $(cat "$work/sim.err")"; exit 1; }
}

pg_query_value() { sed -n "s/.*[?&]$1=\([^&]*\).*/\1/p" <<<"$ROTEIRIZACAO_TEST_PG"; }
pg_admin() {
    "$psql_bin" -X -q -v ON_ERROR_STOP=1 -h "$(pg_query_value host)" -p "$(pg_query_value port)" \
        -U postgres -d postgres -c "$1"
}
pg_new_database() { # name: created, and dropped at the end
    pg_admin "CREATE DATABASE $1" >/dev/null || return 1
    pg_databases+=("$1")
}
pg_url() { echo "postgresql://postgres@/$1?host=$(pg_query_value host)&port=$(pg_query_value port)"; }
drop_pg_databases() {
    for name in "${pg_databases[@]}"; do
        pg_admin "DROP DATABASE IF EXISTS $name WITH (FORCE)" >/dev/null 2>&1
    done
}
# engine_db ENGINE NAME: sets db to a new database of ENGINE: the folder sqlite:$work/db, or the
# PostgreSQL database NAME (dropped at the end).
engine_db() {
    if [ "$1" = sqlite ]; then
        db="sqlite:$work/db"
    else
        pg_new_database "$2" || fail "cannot create $2"
        db=$(pg_url "$2")
    fi
}

# What the end-to-end scripts of one database share (call after setting prog): the engines to run
# (SQLite, and PostgreSQL when ROTEIRIZACAO_TEST_PG names a server), a private settings file and
# data folder, the clean-up at exit, and value STATEMENT: the first value a statement gives in $db.
engine_script_setup() {
    engines=(sqlite)
    if [ -n "${ROTEIRIZACAO_TEST_PG:-}" ] && [ -n "$psql_bin" ]; then
        engines+=(postgresql)
    fi
    export XDG_DATA_HOME="$work/data"
    export ROTEIRIZACAO_CONFIG="$work/roteirizacao.conf"
    : >"$ROTEIRIZACAO_CONFIG"
    trap 'stop_sim; drop_pg_databases; rm -rf "$work"' EXIT
}
value() { "$prog" sql --db "$db" -c "$1" 2>/dev/null | sed -n 2p; }
