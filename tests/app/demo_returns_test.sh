#!/usr/bin/env bash
# roteirizacao demo-returns end to end on a small demo host database (SQLite and, when
# ROTEIRIZACAO_TEST_PG names a server, PostgreSQL): the files, their bytes and the orders they route.
#   demo_returns_test.sh BIN_FOLDER SOURCE_FOLDER
set -u
bin=${1:?folder of roteirizacao}
prog="$bin/roteirizacao"
source "$(dirname "$0")/testlib.sh"
engine_script_setup

# The orders named in a return file, comma-separated.
pathfind_orders() { # file
    LC_ALL=C awk 'substr($0, 1, 6) != "HEADER" && index($0, "POLY") == 0 { print substr($0, 44, 15) + 0 }' "$1" |
        paste -sd,
}
roadnet_orders() { cut -d';' -f5 "$1" | paste -sd,; }

# Every order of the list is of COMPANY, sent, in no manifest and neither cancelled nor reproved.
check_orders() { # description company orders
    local count expected
    expected=$(tr ',' '\n' <<<"$3" | grep -c .)
    [ "$expected" -gt 0 ] || { fail "$1: no order in the file"; return; }
    count=$(value "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO P JOIN VORTA_VEN.PEDIDO_INTEGRACAO I
        ON I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO AND I.SITUACAO_INTEGRACAO = 'E'
        WHERE P.SEQUENCIAL_PEDIDO IN ($3) AND P.CODIGO_EMPRESA = $2 AND P.SITUACAO NOT IN ('C', 'R')
        AND NOT EXISTS (SELECT 1 FROM VORTA_VEN.ROMANEIO R WHERE R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO)")
    [ "$count" = "$expected" ] || fail "$1: $count of $expected orders are sent, unrouted orders of company $2"
}

# Windows line ends only, and windows-1252 rather than UTF-8.
check_bytes() { # file
    local lines crlf
    lines=$(LC_ALL=C grep -c '' "$1")
    crlf=$(LC_ALL=C grep -c $'\r$' "$1")
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$1: $crlf of $lines lines end with CR LF"
    [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$1: the last line does not end with CR LF"
    ! LC_ALL=C grep -q $'\xc2' "$1" || fail "$1: UTF-8 bytes"
}

for engine in "${engines[@]}"; do
    if [ "$engine" = sqlite ]; then
        db="sqlite:$work/db"
    else
        name="demoret_$$"
        pg_new_database "$name" || fail "cannot create $name"
        db=$(pg_url "$name")
    fi
    dir="$work/returns-$engine"

    run 2 "demo-returns without --dir is wrong usage" "$prog" demo-returns --db "$db"
    err_has "without --dir" "--dir PATH is required"
    [ "$engine" = sqlite ] && {
        run 1 "demo-returns without a database" "$prog" demo-returns --db "sqlite:$work/none" --dir "$dir"
        err_has "without a database" "no host database at"
        [ -e "$dir" ] && fail "demo-returns without a database created $dir"
    }

    run 0 "init-db" "$prog" init-db --db "$db" --demo --orders 300 --seed 3
    run 0 "demo-returns" "$prog" demo-returns --db "$db" --dir "$dir"
    out_has "demo-returns" "^file: $dir/retorno_pathfind_empresa_01.txt$"
    out_has "demo-returns" "^file: $dir/retorno_roadnet_empresa_02.txt$"
    out_has "demo-returns" "company 1 (Pathfind): [0-9]* routes"

    pathfind="$dir/retorno_pathfind_empresa_01.txt"
    roadnet="$dir/retorno_roadnet_empresa_02.txt"
    for file in "$pathfind" "$roadnet"; do
        [ -f "$file" ] || { fail "$file missing"; continue; }
        check_bytes "$file"
    done
    [ -f "$pathfind" ] && [ -f "$roadnet" ] || continue
    LC_ALL=C awk 'NR == 1 && length($0) != 91 { exit 1 }' "$pathfind" || fail "the first header is not 90 characters"
    LC_ALL=C grep -q $'^POLY\xb4' "$pathfind" || fail "no path record with its windows-1252 acute accent"
    check_orders "Pathfind file" 1 "$(pathfind_orders "$pathfind")"
    check_orders "Roadnet file" 2 "$(roadnet_orders "$roadnet")"
    ! grep -q -- '-' <(cut -d';' -f1 "$roadnet") || fail "Roadnet plates keep their hyphen"

    # Once the orders are in manifests, the next files route others.
    before=$(pathfind_orders "$pathfind")
    "$prog" sql --db "$db" -c "INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA) VALUES (999999, 1);
        UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = 999999 WHERE SEQUENCIAL_PEDIDO IN ($before)" >/dev/null
    run 0 "demo-returns again" "$prog" demo-returns --db "$db" --dir "$dir"
    after=$(pathfind_orders "$pathfind")
    common=$(comm -12 <(tr ',' '\n' <<<"$before" | sort) <(tr ',' '\n' <<<"$after" | sort) | grep -c .)
    [ "$common" = 0 ] || fail "routed orders are named again: $common"
    check_orders "Pathfind file after routing" 1 "$after"
done

[ "$failures" -eq 0 ] && echo "demo-returns: all checks passed (${engines[*]})"
exit "$failures"
