#!/usr/bin/env bash
# Kills `roteirizacao import` and `roteirizacao send` with SIGKILL at spread-out moments on each
# engine (SQLite, and PostgreSQL when ROTEIRIZACAO_TEST_PG names a server) and checks what a kill
# may leave:
#   import: the run's header, manifests and links all exist or none does; no order is linked
#           twice; the rerun imports, and its undo works.
#   send:   every order recorded is in exactly one orders file under a final name, the one its
#           bookkeeping names; no file under a final name holds an unrecorded order (without
#           recorded orders the folder shows no file at all); the rerun sends exactly the orders
#           left unrecorded. A kill in the instant between the files' renames and the commit
#           leaves the whole remittance under final names and nothing recorded: counted apart.
# Each kill comes after a random delay within the length of an undisturbed run of the operation.
#   crash_harness.sh BIN_FOLDER [KILLS] [ORDERS]
# KILLS per operation and engine (3 by default: the short run of the test suite; 100 or more for
# the long run), ORDERS in the demo database of the sendings (1500 by default). Prints one line of
# figures per operation and engine; exit status = the number of failed checks.
set -u
bin=${1:?folder of roteirizacao}
kills=${2:-3}
send_orders=${3:-1500}
prog="$bin/roteirizacao"
source "$(dirname "$0")/../app/testlib.sh"
engine_script_setup

today=$(date +%d/%m/%Y)
from=$(date -d '-90 days' +%d/%m/%Y)
period=(--from "$from" --to "$today")

now_ms() { date +%s%3N; }
# A delay in seconds, uniform within 0 .. MILLISECONDS.
random_delay() { awk -v ms="$1" -v r="$RANDOM" 'BEGIN { printf "%.3f", ms * r / 32767 / 1000 }'; }

# Runs COMMAND... in the background and kills it with SIGKILL after a random delay within
# MILLISECONDS; sets killed=1 when it was still running then.
run_and_kill() { # milliseconds command...
    local limit=$1
    shift
    "$@" >"$work/killed.out" 2>&1 &
    local pid=$!
    sleep "$(random_delay "$limit")"
    killed=0
    if kill -9 "$pid" 2>/dev/null; then killed=1; fi
    wait "$pid" 2>/dev/null
}

# ----- import ------------------------------------------------------------------------------------

import_runs() { value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE CODIGO_EMPRESA = 1"; }
last_run() { value "SELECT MAX(ID_RETORNO_ROTEIRIZADOR) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE CODIGO_EMPRESA = 1"; }
run_links() { value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE ID_RETORNO_ROTEIRIZADOR = $1"; }
run_manifests() { value "SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE ID_RETORNO_ROTEIRIZADOR = $1"; }
orphans() {
    value "SELECT (SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO R WHERE R.ID_RETORNO_ROTEIRIZADOR IS NOT NULL AND NOT EXISTS
        (SELECT 1 FROM VORTA_VEN.RETORNO_ROTEIRIZADOR T WHERE T.ID_RETORNO_ROTEIRIZADOR = R.ID_RETORNO_ROTEIRIZADOR))
        + (SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L WHERE NOT EXISTS
        (SELECT 1 FROM VORTA_VEN.RETORNO_ROTEIRIZADOR T WHERE T.ID_RETORNO_ROTEIRIZADOR = L.ID_RETORNO_ROTEIRIZADOR))"
}
linked_twice() {
    value "SELECT COUNT(*) FROM (SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO
        GROUP BY SEQUENCIAL_PEDIDO HAVING COUNT(*) > 1) T"
}
undo_run() { # id description
    "$prog" undo --db "$db" --company 1 --id "$1" --yes >"$work/undo.out" 2>&1 ||
        fail "$2: the undo of run $1 failed: $(head -2 "$work/undo.out")"
}

# Imports the demo's Pathfind return file, then kills imports of it; every kill leaves the
# company without a run or with one complete run, which is undone before the next kill.
crash_imports() {
    engine_db "$engine" "crash_import_$$"
    rm -rf "$work/db" "$work/data" "$work/ret"
    "$prog" init-db --db "$db" --demo --orders 300 --seed 7 >/dev/null || { fail "init-db"; return; }
    "$prog" demo-returns --db "$db" --dir "$work/ret" >/dev/null || { fail "demo-returns"; return; }
    local file="$work/ret/retorno_pathfind_empresa_01.txt" import=(import --db "$db" --company 1 --yes)
    local start elapsed links manifests id outcome_none=0 outcome_all=0 i runs_before
    # The demo has runs of its own; a kill leaves as many, or one more.
    runs_before=$(import_runs)
    start=$(now_ms)
    "$prog" "${import[@]}" --file "$file" >"$work/import.out" 2>&1 || { fail "the undisturbed import failed"; return; }
    elapsed=$(($(now_ms) - start))
    id=$(last_run)
    links=$(run_links "$id")
    manifests=$(run_manifests "$id")
    [ "$links" -gt 0 ] && [ "$manifests" -gt 0 ] || { fail "the undisturbed import linked nothing"; return; }
    undo_run "$id" "undisturbed import"
    for ((i = 1; i <= kills; i++)); do
        run_and_kill "$elapsed" "$prog" "${import[@]}" --file "$file"
        [ "$(orphans)" = 0 ] || fail "import kill $i: manifests or links without their run"
        [ "$(linked_twice)" = 0 ] || fail "import kill $i: an order linked twice"
        case "$(($(import_runs) - runs_before))" in
        0) outcome_none=$((outcome_none + 1)) ;;
        1)
            outcome_all=$((outcome_all + 1))
            id=$(last_run)
            [ "$(run_links "$id")" = "$links" ] && [ "$(run_manifests "$id")" = "$manifests" ] ||
                fail "import kill $i: run $id has $(run_links "$id") links and $(run_manifests "$id") manifests"
            undo_run "$id" "import kill $i"
            ;;
        *) fail "import kill $i: $(import_runs) runs, $runs_before before" ;;
        esac
        # The rerun imports the whole file.
        if "$prog" "${import[@]}" --file "$file" >"$work/rerun.out" 2>&1; then
            id=$(last_run)
            [ "$(run_links "$id")" = "$links" ] || fail "import kill $i: the rerun linked $(run_links "$id")"
            [ "$(linked_twice)" = 0 ] || fail "import kill $i: the rerun linked an order twice"
            undo_run "$id" "import kill $i, rerun"
        else
            fail "import kill $i: the rerun failed: $(grep -m1 '^\[error\]' "$work/rerun.out")"
        fi
    done
    echo "import [$engine]: $kills kills within ${elapsed} ms: $outcome_none left nothing, $outcome_all a complete run"
}

# ----- send --------------------------------------------------------------------------------------

folder_of_company_1() { value "SELECT CAMINHO_GRAVACAO_ARQUIVO_EXP FROM VORTA_VEN.PARAMETROS WHERE CODIGO_EMPRESA = 1"; }
unsend() {
    "$prog" sql --db "$db" -c "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO" >/dev/null
    rm -rf "$folder"
}
# The order numbers of Pathfind orders files, one a line (columns 44 to 58 of each line).
orders_of_files() { cut -c44-58 "$@" | sed 's/^0*//'; }

# Checks the folder against the bookkeeping; sets recorded to the number of orders recorded. With
# a second argument (the orders of a sending), a kill between the renames and the commit is no
# failure: nothing recorded and one complete remittance of all those orders under final names;
# window is then set to 1.
check_sending() { # description [orders]
    local file sets=0 shown
    window=0
    : >"$work/in_files"
    for file in "$folder"/REMESSA_PEDIDO-*; do
        [ -e "$file" ] || continue
        sets=$((sets + 1))
        orders_of_files "$file" | sed "s|\$|	$(basename "$file")|" >>"$work/in_files"
    done
    sort "$work/in_files" -o "$work/in_files"
    [ -z "$(cut -f1 "$work/in_files" | uniq -d)" ] || fail "$1: an order in two files"
    "$prog" sql --db "$db" -c "SELECT SEQUENCIAL_PEDIDO, NOME_ARQUIVO FROM VORTA_VEN.PEDIDO_INTEGRACAO" |
        tail -n +2 | sed 's|\t.*[/\\]|\t|' | sort >"$work/recorded"
    shown=$(find "$folder" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | wc -l)
    if [ -n "${2:-}" ] && [ ! -s "$work/recorded" ] && [ "$sets" = 1 ] && [ "$shown" = 3 ] &&
        [ "$(wc -l <"$work/in_files")" = "$2" ]; then
        window=1
        recorded=0
        return
    fi
    diff -q "$work/in_files" "$work/recorded" >/dev/null ||
        fail "$1: files and bookkeeping differ ($(wc -l <"$work/in_files") orders in files, $(wc -l <"$work/recorded") recorded)"
    recorded=$(wc -l <"$work/recorded")
    # Each sending shows its customers, products and orders files, and nothing else.
    [ "$shown" = $((3 * sets)) ] || fail "$1: $shown files under final names for $sets sendings"
}

# Kills sendings of company 1's pending orders (Pathfind); after each kill the folder and the
# bookkeeping agree, and the rerun sends exactly what was left.
crash_sendings() {
    engine_db "$engine" "crash_send_$$"
    rm -rf "$work/db" "$work/data"
    "$prog" init-db --db "$db" --demo --orders "$send_orders" --seed 11 >/dev/null || { fail "init-db"; return; }
    folder=$(folder_of_company_1)
    # The demo has orders sent already: every order of the period becomes pending.
    unsend
    local send=(send --db "$db" "${period[@]}" --company 1 --all --yes)
    local pending start elapsed outcome_none=0 outcome_all=0 outcome_window=0 i
    pending=$("$prog" orders --db "$db" --company 1 "${period[@]}" | tail -n +2 | wc -l)
    start=$(now_ms)
    "$prog" "${send[@]}" >"$work/send.out" 2>&1 || { fail "the undisturbed sending failed"; return; }
    elapsed=$(($(now_ms) - start))
    check_sending "undisturbed sending"
    [ "$recorded" = "$pending" ] || fail "the undisturbed sending recorded $recorded of $pending orders"
    for ((i = 1; i <= kills; i++)); do
        unsend
        run_and_kill "$elapsed" "$prog" "${send[@]}"
        check_sending "send kill $i" "$pending"
        if [ "$window" = 1 ]; then
            # The remittance is complete but unrecorded: the rerun would send it again. It goes,
            # as a dispatcher would remove it, before the rerun.
            outcome_window=$((outcome_window + 1))
            find "$folder" -maxdepth 1 -type f ! -name '.*' -delete
        fi
        case "$recorded" in
        0) [ "$window" = 1 ] || outcome_none=$((outcome_none + 1)) ;;
        "$pending") outcome_all=$((outcome_all + 1)) ;;
        *) fail "send kill $i: $recorded of $pending orders recorded" ;;
        esac
        local before=$recorded
        "$prog" "${send[@]}" >"$work/rerun.out" 2>&1
        local status=$?
        if [ "$before" = "$pending" ]; then
            [ "$status" = 1 ] && grep -q "^\[error\] OPERAÇÃO NÃO PERMITIDA! É necessário selecionar" "$work/rerun.out" ||
                fail "send kill $i: the rerun with nothing pending: status $status"
        else
            [ "$status" = 0 ] || fail "send kill $i: the rerun failed: $(grep -m1 '^\[error\]' "$work/rerun.out")"
        fi
        # Everything is recorded now, each order once, in the file of the run that recorded it.
        check_sending "send kill $i, rerun"
        [ "$recorded" = "$pending" ] || fail "send kill $i: after the rerun $recorded of $pending recorded"
        [ -z "$(find "$folder" -maxdepth 1 -name '.*.parcial' 2>/dev/null)" ] ||
            fail "send kill $i: the rerun left temporary files"
    done
    echo "send [$engine]: $kills kills within ${elapsed} ms ($pending orders): $outcome_none left nothing," \
        "$outcome_all all sent, $outcome_window between the renames and the commit"
}

for engine in "${engines[@]}"; do
    crash_imports
    crash_sendings
done

[ "$failures" -eq 0 ] && echo "crash harness: all checks passed (${engines[*]})"
exit "$failures"
