#!/usr/bin/env bash
# The command line end to end: roteirizacao's commands on a small SQLite host database and, when
# ROTEIRIZACAO_TEST_PG names a server, on a PostgreSQL database of its own; then the checks that
# need no database, and scripts/pg-cluster.
#   cli_test.sh BIN_FOLDER SOURCE_FOLDER
set -u
bin=${1:?folder of roteirizacao}
source_dir=${2:?source folder}
prog="$bin/roteirizacao"
source "$(dirname "$0")/testlib.sh"
tab=$'\t'

cleanup() {
    drop_pg_databases
    rm -rf "$work"
}
trap cleanup EXIT

out_is() { # description, expected stdout
    diff <(printf '%s\n' "$2") "$work/out" >"$work/diff" || { fail "$1: stdout differs"; cat "$work/diff"; }
}
err_empty() { [ ! -s "$work/err" ] || { fail "$1: stderr not empty"; head -5 "$work/err"; }; }
value() { # URL, statement: the single value it gives
    "$prog" sql --db "$1" -c "$2" 2>/dev/null | sed -n 2p
}

engines=(sqlite)
if [ -n "${ROTEIRIZACAO_TEST_PG:-}" ] && [ -n "$psql_bin" ]; then
    engines+=(postgresql)
fi

# --- Per engine ----------------------------------------------------------------------------------

for engine in "${engines[@]}"; do
    if [ "$engine" = sqlite ]; then
        db="sqlite:$work/db"
        missing="sqlite:$work/none"
        killed_db="sqlite:$work/killed"
        slow="WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40000000) SELECT COUNT(*) FROM c"
    else
        for name in db empty killed; do
            pg_new_database "cli_$$_$name" || fail "cannot create the PostgreSQL database cli_$$_$name"
        done
        db=$(pg_url "cli_$$_db")
        missing=$(pg_url "cli_$$_empty")
        killed_db=$(pg_url "cli_$$_killed")
        slow="SELECT pg_sleep(8)"
    fi

    # init-db: arguments first, then an existing database refused unless --replace.
    for arguments in "--demo --orders -1" "--demo --orders x" "--demo --orders 5000001" \
        "--demo --seed -3" "--orders 10" "--demo --frobnicate"; do
        # shellcheck disable=SC2086
        run 2 "init-db $arguments is wrong usage" "$prog" init-db --db "$missing" $arguments
    done
    [ "$engine" = sqlite ] && [ -e "$work/none" ] && fail "wrong usage of init-db created $work/none"
    run 1 "sql on a database without the host schema" "$prog" sql --db "$missing" -c "SELECT 1"
    err_has "missing database" "no host database at .*; run roteirizacao init-db"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "missing database: more than one line"
    [ "$engine" = sqlite ] && [ -e "$work/none" ] && fail "sql on a missing folder created it"
    run 1 "orders on a database without the host schema" "$prog" orders --db "$missing" --company 1 \
        --from 01/01/2024 --to 31/01/2024
    err_has "orders on a missing database" "no host database"

    run 0 "init-db with demo data" "$prog" init-db --db "$db" --demo --orders 300 --seed 3
    err_empty "init-db without a terminal shows no progress"
    run 1 "init-db refuses an existing database" "$prog" init-db --db "$db"
    err_has "init-db refusal" "already holds a host database; init-db --replace"
    run 0 "init-db --replace recreates it" "$prog" init-db --db "$db" --replace --demo --orders 200 --seed 4
    [ "$(value "$db" "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO")" = 200 ] || fail "--replace: not 200 orders"

    # A killed init-db leaves nothing that later runs refuse.
    "$prog" init-db --db "$killed_db" --demo --orders 400000 >/dev/null 2>&1 &
    pid=$!
    sleep 2
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    run 1 "a killed init-db left no host database" "$prog" sql --db "$killed_db" -c "SELECT 1"
    err_has "after a killed init-db" "no host database"
    run 0 "init-db after a killed one" "$prog" init-db --db "$killed_db" --demo --orders 50
    [ "$(value "$killed_db" "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO")" = 50 ] || fail "rerun: not 50 orders"

    # sql: statement boundaries, rows of RETURNING, null against empty text, escapes.
    printf '%s\n' "SELECT 1 AS a; SELECT 2 AS b;" "-- a comment that ends like a statement;" \
        "SELECT NULL AS n, '' AS e, 'x${tab}y\\z' AS t; /* also; here */" \
        "INSERT INTO VORTA_FIN.REGIAO_VENDA (SEQUENCIAL_REGIAO_VENDA, NOME) VALUES (99, 'Zona')" \
        "    RETURNING sequencial_regiao_venda AS id, nome AS nome;" \
        "SELECT 3 AS c -- the last statement needs no ;" >"$work/script.sql"
    run 0 "sql runs a file" "$prog" sql --db "$db" --file "$work/script.sql"
    out_is "sql output" "$(printf '%s\n' a 1 b 2 $'n\te\tt' $'\\N\t\tx\\ty\\\\z' $'id\tnome' $'99\tZona' c 3)"

    printf 'BEGIN\n  VORTA.SET_NLS_PARAMETERS();\nEND;\n' >"$work/block.sql"
    run 0 "a block of routine calls over lines" "$prog" sql --db "$db" --file "$work/block.sql"
    [ "$(sed -n 2p "$work/out")" = 1 ] || fail "the block of routine calls gave $(sed -n 2p "$work/out")"
    run 0 "a script from a pipe" "$prog" sql --db "$db" --file <(echo "SELECT 7 AS sete;")
    out_is "a script from a pipe" "$(printf '%s\n' sete 7)"

    # One transaction by default: a failure undoes the statements before it.
    name() { value "$db" "SELECT NOME FROM VORTA_FIN.REGIAO_VENDA WHERE SEQUENCIAL_REGIAO_VENDA = 99"; }
    printf '%s\n' "UPDATE VORTA_FIN.REGIAO_VENDA SET NOME = 'Mudou'" " WHERE SEQUENCIAL_REGIAO_VENDA = 99;" \
        "SELECT nada FROM tabela_que_nao_existe;" >"$work/failing.sql"
    run 1 "a failing statement" "$prog" sql --db "$db" --file "$work/failing.sql"
    err_has "the failing statement's line" "^\[error\] line 3: "
    err_has "the failing statement's text" "in: SELECT nada FROM tabela_que_nao_existe"
    [ "$(name)" = Zona ] || fail "the transaction was not rolled back: $(name)"
    run 1 "a failing statement with --autocommit" "$prog" sql --db "$db" --autocommit --file "$work/failing.sql"
    [ "$(name)" = Mudou ] || fail "--autocommit did not keep the first statement: $(name)"

    long="SELECT nada FROM tabela_que_nao_existe WHERE $(printf 'coluna = 1 AND %.0s' $(seq 40)) 1 = 1"
    run 1 "a long failing statement" "$prog" sql --db "$db" -c "$long"
    shown=$(sed -n 's/^    in: //p' "$work/err")
    [ "${#shown}" -le 201 ] && [ "${shown: -1}" = "…" ] || fail "the statement is not cut to 200 characters: ${#shown}"

    printf "UPDATE VORTA_FIN.REGIAO_VENDA SET NOME = 'Latin' WHERE SEQUENCIAL_REGIAO_VENDA = 99;\nSELECT 'ol\xe1';\n" \
        >"$work/latin1.sql"
    run 1 "sql refuses a file that is not UTF-8" "$prog" sql --db "$db" --file "$work/latin1.sql"
    err_has "not UTF-8" "line 2: not UTF-8"
    [ "$(name)" = Mudou ] || fail "a file that is not UTF-8 ran in part"

    # A script that begins and ends its own transactions runs as written: what it commits stays,
    # what it rolls back or leaves open goes. SCRIPT (\n between statements), status, name after.
    set_name() { echo "UPDATE VORTA_FIN.REGIAO_VENDA SET NOME = '$1' WHERE SEQUENCIAL_REGIAO_VENDA = 99;"; }
    while IFS='|' read -r description script status expected; do
        printf '%b\n' "$script" >"$work/own.sql"
        run "$status" "sql: $description" "$prog" sql --db "$db" --file "$work/own.sql"
        [ "$(name)" = "$expected" ] || fail "sql: $description: the name is $(name), not $expected"
        run "$status" "sql from a pipe: $description" "$prog" sql --db "$db" --file <(printf '%b\n' "$script")
        [ "$(name)" = "$expected" ] || fail "sql from a pipe: $description: the name is $(name), not $expected"
    done <<EOF_SCRIPTS
BEGIN and COMMIT|BEGIN;\n$(set_name Propria)\nCOMMIT;|0|Propria
BEGIN TRANSACTION and ROLLBACK|begin transaction;\n$(set_name Desfeita)\nROLLBACK;|0|Propria
BEGIN and END|-- its own\nBEGIN;\n$(set_name Fim)\nEND;|0|Fim
a failure inside its transaction|$(set_name Antes)\nBEGIN;\n$(set_name Dentro)\nSELECT nada FROM tabela_que_nao_existe;\nCOMMIT;|1|Antes
a transaction left open|BEGIN;\n$(set_name Aberta)|1|Antes
transaction words in strings and comments|$(set_name Texto)\nSELECT 'BEGIN; COMMIT;' AS t; -- COMMIT;\n/* BEGIN; */ SELECT nada FROM tabela_que_nao_existe;|1|Antes
savepoints inside the one transaction|$(set_name Salvo)\nSAVEPOINT s;\n$(set_name Voltou)\nROLLBACK TO SAVEPOINT s;\nRELEASE SAVEPOINT s;|0|Salvo
EOF_SCRIPTS
    printf 'BEGIN;\n%s\n' "$(set_name Aberta)" >"$work/own.sql"
    before=$(name)
    for autocommit in "" --autocommit; do
        # shellcheck disable=SC2086
        run 1 "sql $autocommit: a transaction left open" "$prog" sql --db "$db" $autocommit --file "$work/own.sql"
        err_has "$autocommit: a transaction left open" "did not commit: that transaction was rolled back"
        [ "$(name)" = "$before" ] || fail "sql $autocommit: a transaction left open: the name is $(name)"
    done

    # Output reaches a pipe line by line: the first rows arrive while a slow statement runs.
    rm -f "$work/fifo" && mkfifo "$work/fifo"
    "$prog" sql --db "$db" --autocommit -c "SELECT 'first' AS w; $slow;" >"$work/fifo" 2>/dev/null &
    pid=$!
    exec 3<"$work/fifo"
    read -r -t 20 -u 3 header
    read -r -t 20 -u 3 first
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its first row was read: not line by line"
    [ "${header:-}/${first:-}" = "w/first" ] || fail "first lines through a pipe: ${header:-}/${first:-}"
    exec 3<&-
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null

    # orders
    today=$(date +%d/%m/%Y)
    from=$(date -d '-90 days' +%d/%m/%Y)
    for list in pending held sent; do
        run 0 "orders --list $list" "$prog" orders --db "$db" --company 1 --from "$from" --to "$today" --list "$list"
        out_has "orders $list header" "SEQUENCIAL_PEDIDO"
    done
    run 0 "orders as JSON" "$prog" orders --db "$db" --company 1 --from "$from" --to "$today" --format json
    out_has "orders JSON array" '^\['
    # Dates print as the wall-clock fields they hold, the time only when there is one.
    run 0 "orders, pending" "$prog" orders --db "$db" --company 1 --from "$from" --to "$today"
    listed=$(sed -n 2p "$work/out" | cut -f2)
    emitted=$(value "$db" "SELECT DATA_EMISSAO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = $listed")
    "$prog" sql --db "$db" -c "UPDATE VORTA_VEN.PEDIDO SET DATA_ENTREGA = '2024-03-05 07:08:09'
        WHERE SEQUENCIAL_PEDIDO = $listed" >/dev/null || fail "setting a delivery time"
    for format in tsv json; do
        run 0 "orders as $format after a delivery time" "$prog" orders --db "$db" --company 1 --from "$from" \
            --to "$today" --format "$format"
        out_has "$format: date with its time" "05/03/2024 07:08:09"
        out_has "$format: date without a time" "$(date -d "$emitted" +%d/%m/%Y)[^ 0-9]"
    done
    for arguments in "--company 1" "--company 1 --from $today --to $from" "--company 0 --from $from --to $today" \
        "--company 1 --from $from --to $today --list all"; do
        # shellcheck disable=SC2086
        run 2 "orders $arguments is wrong usage" "$prog" orders --db "$db" $arguments
    done
    # Dates outside the years 1900 to 9999 are wrong usage for every command that takes them.
    for date in 01/01/-2026 31/12/1899 01/01/0000 29/02/2023; do
        run 2 "orders --from $date" "$prog" orders --db "$db" --company 1 --from "$date" --to "$today"
        run 2 "orders --to $date" "$prog" orders --db "$db" --company 1 --from 01/01/1900 --to "$date"
        run 2 "routes --from $date" "$prog" routes --db "$db" --company 1 --from "$date" --to "$today"
        run 2 "send --from $date" "$prog" send --db "$db" --company 1 --from "$date" --to "$today" --all
        err_has "send --from $date" "from 01/01/1900 to 31/12/9999"
    done
    run 0 "orders from 1900 to 9999" "$prog" orders --db "$db" --company 1 --from 01/01/1900 --to 31/12/9999
    out_has "orders from 1900 to 9999" "SEQUENCIAL_PEDIDO"
    run 0 "routes from 1900 to 9999" "$prog" routes --db "$db" --company 1 --from 01/01/1900 --to 31/12/9999
    run 1 "orders for an unknown company" "$prog" orders --db "$db" --company 77 --from "$from" --to "$today"
    err_has "unknown company" "Empresa 77 não encontrada."

    # open
    for arguments in "--language 0" "--language 4" "--company x"; do
        # shellcheck disable=SC2086
        run 2 "open $arguments is wrong usage" env QT_QPA_PLATFORM=offscreen "$prog" open --db "$db" $arguments
    done
    run 1 "open for an unknown company" env QT_QPA_PLATFORM=offscreen "$prog" open --db "$db" --company 77 \
        --screenshot "$work/x.png"
    err_has "open, unknown company" "Empresa 77 não encontrada."
    run 1 "open without a display" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" open --db "$db"
    err_has "open without a display" "QT_QPA_PLATFORM=offscreen roteirizacao open --screenshot"
    run 1 "open on a missing database" env QT_QPA_PLATFORM=offscreen "$prog" open --db "$missing" \
        --screenshot "$work/x.png"
    err_has "open on a missing database" "no host database"
    run 0 "open saves a screenshot" env QT_QPA_PLATFORM=offscreen "$prog" open --db "$db" \
        --screenshot "$work/screen.png" --click B_Localizar
    [ "$(head -c 4 "$work/screen.png" | tail -c 3)" = "PNG" ] || fail "the screenshot is not a PNG"
    # An operation that ends on the error form ends the program with status 1.
    "$prog" sql --db "$db" -c "ALTER TABLE VORTA_FIN.REPRESENTANTE RENAME TO REPRESENTANTE_FORA" >/dev/null
    run 1 "open ending with an error" env QT_QPA_PLATFORM=offscreen "$prog" open --db "$db" \
        --screenshot "$work/screen.png" --click B_Localizar
    out_has "open ending with an error" "^\[error\] "
    # A database error is one line: the engine's message, without the driver's words.
    run 1 "orders ending with a database error" "$prog" orders --db "$db" --company 1 --from "$from" --to "$today"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "a database error takes $(wc -l <"$work/err") lines: $(cat "$work/err")"
    ! grep -q "Unable to\|ERROR:" "$work/err" || fail "a database error shows the driver's words: $(cat "$work/err")"
    grep -qi "^\[error\] .*representante" "$work/err" || fail "a database error: $(cat "$work/err")"
done
engine=any

# --- No database ---------------------------------------------------------------------------------

for arguments in "-h" "--help" "help" "init-db --help" "open --help" "sql -h" "orders --help"; do
    # shellcheck disable=SC2086
    run 0 "$arguments" "$prog" $arguments
    out_has "$arguments shows the usage" "^usage: roteirizacao"
    err_empty "$arguments"
done
run 0 "--version" "$prog" --version
out_has "--version" "^roteirizacao [0-9]"
for arguments in "" "frobnicate" "sql --db sqlite:///tmp/x -c SELECT" "sql --db mysql://x/y -c SELECT" \
    "sql --db postgresql://h:99999/x -c SELECT" "sql -c"; do
    # shellcheck disable=SC2086
    run 2 "'$arguments' is wrong usage" "$prog" $arguments
    err_has "'$arguments'" "^usage: roteirizacao"
done

# A malformed --db is wrong usage that says why, and never shows the password it holds.
while read -r url; do
    run 2 "--db $url is wrong usage" "$prog" sql --db "$url" -c "SELECT 1"
    err_has "--db $url" "^roteirizacao: "
    ! grep -q "redo9\|Segr" "$work/err" || fail "--db $url: the password shows: $(head -n 1 "$work/err")"
done <<'EOF_URLS'
postgresql://u:Segredo9@db:abc/vendas
postgresql://u:Segredo9@db:99999/vendas
postgresql://u:Segredo9@db:/vendas
postgresql://u:Segredo9@db
postgresql://u:Segredo9@db/vendas?sslmode=require
postgresql://u:Segredo9@[::1/vendas
postgresql://u:Segredo9/vendas
postgresql://u:Seg/redo9@db:x/vendas
postgresql:/u:Segredo9@db/vendas
mysql://u:Segredo9@db/vendas
sqlite://u:Segredo9@db/vendas
postgresql://db/vendas?user=u&password=Segredo9&port=x
EOF_URLS

# A value of 100 KB is echoed cut, in lines of a sensible length (a line may echo two values).
big=$(head -c 100000 /dev/zero | tr '\0' 7)
# Usage errors go to stderr, an operation's messages to stdout: both are looked at.
longest_line() { awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }' "$work/out" "$work/err"; }
while IFS='|' read -r status description; do
    eval "arguments=($description)"
    run "$status" "a 100 KB value: $description" "$prog" "${arguments[@]}"
    [ "$(longest_line)" -le 600 ] || fail "a 100 KB value: $description: a line of $(longest_line) characters"
    cat "$work/out" "$work/err" | grep -q -- "…" || fail "a 100 KB value: $description: no line cut with '…'"
done <<'EOF_LONG'
2|orders --company "$big" --from 01/01/2024 --to 31/01/2024
2|orders --company 1 --from "$big" --to 31/01/2024
2|routes --company 1 --id "$big"
2|send --company 1 --from 01/01/2024 --to 31/01/2024 --orders "1,$big"
2|sql --db sqlite:x -c SELECT "$big"
2|"$big"
2|sql --db "postgresql://u@h/vendas?$big=1" -c SELECT
2|sql --db "sqlite://$big" -c SELECT
1|sql --db "sqlite:$work/$big" -c SELECT
1|sql --db "sqlite:$work/db" --file "$work/$big"
1|import --db "sqlite:$work/db" --company 1 --file "$work/$big" --yes
EOF_LONG

# Progress of a long generation, on a terminal only.
if command -v script >/dev/null; then
    script -qefc "'$prog' init-db --db 'sqlite:$work/progress' --demo --orders 3000" /dev/null >"$work/out" 2>&1
    out_has "progress on a terminal" "demo orders"
fi

# Memory does not grow with the number of orders generated.
if [ -x /usr/bin/time ]; then
    peak() { /usr/bin/time -f %M "$prog" init-db --db "sqlite:$work/size$1" --demo --orders "$1" 2>&1 >/dev/null | tail -n 1; }
    small=$(peak 10000)
    large=$(peak 150000)
    [ $((large - small)) -lt 56000 ] || fail "init-db memory grows with orders: ${small} KB, then ${large} KB"
fi

# open without --db makes the demo database again when it is incomplete.
export XDG_DATA_HOME="$work/data"
demo="sqlite:$work/data/roteirizacao/demo-db"
"$prog" init-db --db "$demo" >/dev/null
run 0 "open recreates an incomplete demo database" env QT_QPA_PLATFORM=offscreen "$prog" open \
    --screenshot "$work/demo.png"
out_has "open recreates the demo database" "creating the demo database"
[ "$(value "$demo" "SELECT COUNT(*) FROM VORTA_FIS.EMPRESA")" -gt 0 ] || fail "the demo database has no company"

# pg-cluster stop deletes only what pg-cluster start made.
mkdir -p "$work/not-a-cluster" && touch "$work/not-a-cluster/keep"
run 1 "pg-cluster stop on a foreign folder" "$source_dir/scripts/pg-cluster" stop "$work/not-a-cluster"
[ -e "$work/not-a-cluster/keep" ] || fail "pg-cluster stop deleted a folder it did not make"

[ "$failures" -eq 0 ] && echo "command line: all checks passed (${engines[*]})"
exit "$failures"
