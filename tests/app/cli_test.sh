#!/usr/bin/env bash
# The command line end to end on a small SQLite host database: init-db, sql, orders and the host
# program opening the screen for a screenshot.
set -u
bin=${1:?folder of roteirizacao}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db="sqlite:$work/db"
failures=0

check() { # description, expected status, command...
    local description=$1 expected=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: $description: status $status, expected $expected"
        sed 's/^/  | /' "$work/out" "$work/err" | head -20
        failures=$((failures + 1))
    fi
}
expect_output() { # description, pattern
    grep -q -- "$2" "$work/out" || { echo "FAIL: $1: output lacks '$2'"; head -5 "$work/out"; failures=$((failures + 1)); }
}

check "init-db with demo data" 0 "$bin/roteirizacao" init-db --db "$db" --demo --orders 300 --seed 3
check "init-db refuses an existing database" 1 "$bin/roteirizacao" init-db --db "$db"
check "sql prints rows as TSV" 0 "$bin/roteirizacao" sql --db "$db" -c "SELECT COUNT(*) AS PEDIDOS FROM VORTA_VEN.PEDIDO;"
expect_output "sql header and value" $'^PEDIDOS'
grep -qx "300" "$work/out" || { echo "FAIL: sql count"; failures=$((failures + 1)); }
printf 'UPDATE VORTA_FIS.EMPRESA\n   SET NOME_FANTASIA = NOME_FANTASIA\n WHERE CODIGO_EMPRESA = 1;\nSELECT CODIGO_EMPRESA FROM VORTA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = 1;\n' >"$work/script.sql"
check "sql runs a file of statements" 0 "$bin/roteirizacao" sql --db "$db" --file "$work/script.sql"
expect_output "sql file result" "^CODIGO_EMPRESA"
check "sql reports a failing statement" 1 "$bin/roteirizacao" sql --db "$db" -c "SELECT * FROM VORTA_VEN.NAO_EXISTE;"
check "sql without a statement is wrong usage" 2 "$bin/roteirizacao" sql --db "$db"

today=$(date +%d/%m/%Y)
from=$(date -d '-90 days' +%d/%m/%Y)
for list in pending held sent; do
    check "orders --list $list" 0 "$bin/roteirizacao" orders --db "$db" --company 1 --from "$from" --to "$today" --list "$list"
    expect_output "orders $list header" $'SEQUENCIAL_PEDIDO'
done
check "orders as JSON" 0 "$bin/roteirizacao" orders --db "$db" --company 1 --from "$from" --to "$today" --format json
expect_output "orders JSON array" '^\['
check "orders without dates is wrong usage" 2 "$bin/roteirizacao" orders --db "$db" --company 1
check "unknown command is wrong usage" 2 "$bin/roteirizacao" frobnicate

check "open saves a screenshot" 0 env QT_QPA_PLATFORM=offscreen "$bin/roteirizacao" open --db "$db" \
    --screenshot "$work/screen.png" --click B_Localizar
[ "$(head -c 4 "$work/screen.png" | tail -c 3)" = "PNG" ] || { echo "FAIL: screenshot is not a PNG"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "command line: all checks passed"
exit "$failures"
