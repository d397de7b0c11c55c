#!/usr/bin/env bash
# roteirizacao routes and undo end to end on a small demo host database (SQLite and, when
# ROTEIRIZACAO_TEST_PG names a server, PostgreSQL). The demo's runs: 1 and 6 of company 1,
# 2 to 4 of company 2, 5 of company 3 (without a stored file), each on shipped manifests.
#   routes_test.sh BIN_FOLDER SOURCE_FOLDER
set -u
bin=${1:?folder of roteirizacao}
prog="$bin/roteirizacao"
source "$(dirname "$0")/testlib.sh"
export XDG_DATA_HOME="$work/data"

cleanup() {
    drop_pg_databases
    rm -rf "$work"
}
trap cleanup EXIT

value() { "$prog" sql --db "$db" -c "$1" 2>/dev/null | sed -n 2p; }
values() { "$prog" sql --db "$db" -c "$1" 2>/dev/null | tail -n +2 | tr '\n' ' '; }
runs_of() { value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE ID_RETORNO_ROTEIRIZADOR = $1"; }
# One column of the tsv in $work/out, all rows, space-separated.
column_of() {
    awk -F'\t' -v c="$1" 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next } { printf "%s ", $col[c] }' "$work/out"
}

engines=(sqlite)
if [ -n "${ROTEIRIZACAO_TEST_PG:-}" ] && [ -n "$psql_bin" ]; then
    engines+=(postgresql)
fi

today=$(date +%d/%m/%Y)
period=(--from "$(date -d '-400 days' +%d/%m/%Y)" --to "$today")

for engine in "${engines[@]}"; do
    engine_db "$engine" "routes_$$"
    run 0 "init-db" "$prog" init-db --db "$db" --demo --orders 200 --seed 3

    # Wrong usage.
    for arguments in "routes ${period[*]}" "routes --company 2" "routes --company 2 ${period[*]} --format xml" \
        "routes --company 2 --id x" "undo --company 2" "undo --id 3" "undo --company 2 --id 0"; do
        # shellcheck disable=SC2086
        run 2 "$arguments is wrong usage" "$prog" $arguments --db "$db"
    done

    # The list: the company's runs in run order, the stored file's size instead of its bytes.
    run 0 "routes of company 2" "$prog" routes --db "$db" --company 2 "${period[@]}"
    out_has "list header" "^CODIGO_EMPRESA	ID_RETORNO_ROTEIRIZADOR	DATA_IMPORTACAO	SITUACAODESC	SITUACAO	ARQUIVO_BYTES	NOME_ARQUIVO	INCONSISTENCIAS$"
    [ "$(column_of ID_RETORNO_ROTEIRIZADOR)" = "2 3 4 " ] || fail "company 2 lists $(column_of ID_RETORNO_ROTEIRIZADOR)"
    [ "$(column_of SITUACAODESC)" = "Finalizado Finalizado Finalizado " ] || fail "situations: $(column_of SITUACAODESC)"
    stored=$(value "SELECT LENGTH(ARQUIVO) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE ID_RETORNO_ROTEIRIZADOR = 2")
    [ "$(column_of ARQUIVO_BYTES | cut -d' ' -f1)" = "$stored" ] || fail "ARQUIVO_BYTES: $(column_of ARQUIVO_BYTES)"
    run 0 "routes of company 3" "$prog" routes --db "$db" --company 3 "${period[@]}" --format json
    out_has "a run without file" '"ARQUIVO_BYTES": 0'
    out_has "json names the run" '"ID_RETORNO_ROTEIRIZADOR": 5'

    # The period counts whole days: the day of run 3 alone lists run 3 alone.
    day=$(value "SELECT DATA_IMPORTACAO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE ID_RETORNO_ROTEIRIZADOR = 3")
    day=$(date -d "${day:0:10}" +%d/%m/%Y)
    run 0 "routes of one day" "$prog" routes --db "$db" --company 2 --from "$day" --to "$day"
    [ "$(column_of ID_RETORNO_ROTEIRIZADOR)" = "3 " ] || fail "one day lists $(column_of ID_RETORNO_ROTEIRIZADOR)"

    # Details: one line per order of the run, under its current manifest.
    run 0 "details of run 3" "$prog" routes --db "$db" --company 2 --id 3
    out_has "details header" "^SEQUENCIAL_ROMANEIO	DATA_SAIDA	HORA_SAIDA	ROMANEIO_ID_INTEGRACAO_RAVEX	NUMERO_PLACA	MODELO	PROPRIETARIO	SEQUENCIAL_PEDIDO	"
    linked=$(values "SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE ID_RETORNO_ROTEIRIZADOR = 3 ORDER BY 1")
    [ -n "$linked" ] && [ "$(column_of SEQUENCIAL_PEDIDO)" = "$linked" ] || fail "run 3's orders: $(column_of SEQUENCIAL_PEDIDO), linked: $linked"
    first=${linked%% *}
    manifest=$(value "SELECT SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = $first")
    plate=$(value "SELECT E.NUMERO_PLACA FROM VORTA_VEN.ROMANEIO R JOIN VORTA_FRO.EQUIPAMENTO E ON E.CODIGO_EQUIPAMENTO = R.CODIGO_VEICULO WHERE R.SEQUENCIAL_ROMANEIO = $manifest")
    out_has "the order under its manifest and vehicle" "^$manifest	.*	$plate	.*	$first	"
    run 0 "details as json" "$prog" routes --db "$db" --company 2 --id 3 --format json
    out_has "manifests hold their orders" '"PEDIDOS": \['
    out_has "json order" "\"SEQUENCIAL_PEDIDO\": $first,"
    run 1 "another company's run" "$prog" routes --db "$db" --company 1 --id 3
    err_has "another company's run" "Retorno 3 não encontrado na empresa 1."

    # Undo: declined without --yes, refused on shipped manifests, done once they are not shipped.
    run 0 "undo declined" "$prog" undo --db "$db" --company 2 --id 3
    out_has "undo declined" "^\[confirmation\] Deseja desfazer a rota importada pelo sistema?$"
    out_lacks "undo declined" "^\[information\]"
    [ "$(runs_of 3)" = 1 ] || fail "a declined undo removed run 3"

    run 1 "undo refused" "$prog" undo --db "$db" --company 2 --id 3 --yes
    out_has "undo refused" "^\[information\] A rota não pode ser desfeita, verifique o motivo no campo inconsistências.$"
    out_has "refusal reason" "^inconsistencias: A rota não pode ser desfeita: o romaneio $manifest já foi expedido.$"
    [ "$(runs_of 3)" = 1 ] || fail "a refused undo removed run 3"

    "$prog" sql --db "$db" -c "UPDATE VORTA_VEN.ROMANEIO SET EXPEDIDO = 0 WHERE SEQUENCIAL_ROMANEIO IN
        (SELECT P.SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO P JOIN VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L
         ON L.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO WHERE L.ID_RETORNO_ROTEIRIZADOR = 3)" >/dev/null
    run 0 "undo done" "$prog" undo --db "$db" --company 2 --id 3 --yes
    out_has "undo done" "^\[information\] Processo desfazer rota concluído.$"
    [ "$(runs_of 3)" = 0 ] || fail "run 3 is still recorded"
    [ "$(value "SELECT SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = $first")" = '\N' ] ||
        fail "order $first still on a manifest"
    run 0 "routes after the undo" "$prog" routes --db "$db" --company 2 "${period[@]}"
    [ "$(column_of ID_RETORNO_ROTEIRIZADOR)" = "2 4 " ] || fail "after the undo: $(column_of ID_RETORNO_ROTEIRIZADOR)"
    run 1 "undo of a run gone" "$prog" undo --db "$db" --company 2 --id 3 --yes
    err_has "undo of a run gone" "Retorno 3 não encontrado na empresa 2."

    # Ravex (company 4): refused before the server.
    "$prog" sql --db "$db" -c "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR,
        CODIGO_EMPRESA, DATA_IMPORTACAO, SITUACAO) VALUES (90, 4, SYSDATE, 'P')" >/dev/null
    run 0 "routes of the Ravex company" "$prog" routes --db "$db" --company 4 "${period[@]}"
    [ "$(column_of SITUACAODESC)" = "Pendente " ] || fail "Ravex run: $(column_of SITUACAODESC)"
    run 1 "undo under Ravex" "$prog" undo --db "$db" --company 4 --id 90 --yes
    out_has "undo under Ravex" "^\[information\] Processo desfazer rota Ravex não permitido.$"
    [ "$(runs_of 90)" = 1 ] || fail "the Ravex run was undone"
done

for command in routes undo; do
    run 0 "$command --help" "$prog" "$command" --help
    out_has "$command --help" "^  $command \[--db URL\] --company N"
done

[ "$failures" -eq 0 ] && echo "routes: all checks passed (${engines[*]})"
exit "$failures"
