#!/usr/bin/env bash
# roteirizacao send end to end on a small demo host database (SQLite and, when
# ROTEIRIZACAO_TEST_PG names a server, PostgreSQL), with the registry check answered by edoc-sim.
#   send_test.sh BIN_FOLDER SOURCE_FOLDER
set -u
bin=${1:?folder of roteirizacao}
prog="$bin/roteirizacao"
sim="$bin/edoc-sim"
source "$(dirname "$0")/testlib.sh"
sim_pid=""
export XDG_DATA_HOME="$work/data" # the demo's remittance folders
export ROTEIRIZACAO_CONFIG="$work/roteirizacao.conf"
: >"$ROTEIRIZACAO_CONFIG"

cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    drop_pg_databases
    rm -rf "$work"
}
trap cleanup EXIT

value() { "$prog" sql --db "$db" -c "$1" 2>/dev/null | sed -n 2p; }
sent() { value "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO"; }

engines=(sqlite)
if [ -n "${ROTEIRIZACAO_TEST_PG:-}" ] && [ -n "$psql_bin" ]; then
    engines+=(postgresql)
fi

today=$(date +%d/%m/%Y)
from=$(date -d '-90 days' +%d/%m/%Y)
period=(--from "$from" --to "$today")

# One column of the pending list of COMPANY, for the first row where COLUMN2 = VALUE2 (or any).
pending_value() { # company column [column2 value2]
    "$prog" orders --db "$db" --company "$1" "${period[@]}" | awk -F'\t' -v c="$2" -v c2="${3:-}" -v v2="${4:-}" '
        NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
        c2 == "" || $col[c2] == v2 { print $col[c]; exit }'
}

for engine in "${engines[@]}"; do
    engine_db "$engine" "send_$$"
    rm -rf "$work/data"
    run 0 "init-db" "$prog" init-db --db "$db" --demo --orders 300 --seed 3
    # Companies 1 to 5 have layouts 3, 5, 2, 4, 1.
    folder=$(value "SELECT CAMINHO_GRAVACAO_ARQUIVO_EXP FROM VORTA_VEN.PARAMETROS WHERE CODIGO_EMPRESA = 1")
    case "$folder" in "$work/data/roteirizacao/remessa/"*) ;; *) fail "demo remittance folder: $folder" ;; esac

    # Wrong usage: nothing runs.
    first=$(pending_value 1 SEQUENCIAL_PEDIDO)
    before=$(sent)
    for arguments in "--company 1" "--company 1 --orders $first --all" "--company 1 --orders x,1" \
        "--company 1 --orders 99999999" "--company 1 --orders $first --resend"; do
        # shellcheck disable=SC2086
        run 2 "send $arguments is wrong usage" "$prog" send --db "$db" "${period[@]}" $arguments --yes
    done
    err_has "an order of another list" "order $first is not in the sent list"
    [ "$(sent)" = "$before" ] || fail "wrong usage recorded orders"

    # Declined: the question, nothing else.
    run 0 "send declined" "$prog" send --db "$db" "${period[@]}" --company 1 --orders "$first"
    out_has "send declined" "^\[confirmation\] Confirma a geração dos Arquivos de Roteirização de Remessa"
    out_lacks "send declined" "^file: "
    [ "$(sent)" = "$before" ] || fail "a declined sending recorded orders"

    # Layout 4 sends through the web service.
    run 0 "send under Ravex" "$prog" send --db "$db" "${period[@]}" --company 4 --all --yes
    out_has "send under Ravex" "^\[information\] O envio de pedidos ao Ravex 2.0 ainda não está disponível"

    # No remittance folder: its message, status 1.
    "$prog" sql --db "$db" -c "UPDATE VORTA_VEN.PARAMETROS SET CAMINHO_GRAVACAO_ARQUIVO_EXP = NULL WHERE CODIGO_EMPRESA = 1" >/dev/null
    run 1 "send without a remittance folder" "$prog" send --db "$db" "${period[@]}" --company 1 --orders "$first" --yes
    out_has "without a folder" "^\[error\] OPERAÇÃO NÃO PERMITIDA! É necessário configurar o \"Caminho Arquivo Exportação\""
    "$prog" sql --db "$db" -c "UPDATE VORTA_VEN.PARAMETROS SET CAMINHO_GRAVACAO_ARQUIVO_EXP = '$folder' WHERE CODIGO_EMPRESA = 1" >/dev/null

    # The registry check: a customer the registry does not enable loses its order's mark; with
    # no order left the sending stops at its message.
    checked=$(pending_value 1 SEQUENCIAL_PEDIDO TIPO_PESSOA J)
    cnpj=$("$prog" sql --db "$db" -c "SELECT C.CGC FROM VORTA_VEN.PEDIDO P JOIN VORTA_FIN.CLIENTE C
        ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE) WHERE P.SEQUENCIAL_PEDIDO = $checked" | sed -n 2p)
    "$prog" sql --db "$db" -c "UPDATE VORTA_VEN.CATEGORIA_PEDIDO SET CONSULTA_SIT_CLIENTE_SEFAZ = 1" >/dev/null
    printf '%s nao_habilitado\n' "$cnpj" >"$work/table.txt"
    rm -f "$work/ready"
    EDOC_SIM_PASSWORD=demo-edoc "$sim" --table "$work/table.txt" --http-port 0 --user demo --grupo DEMO \
        --ready-file "$work/ready" >/dev/null 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
    port=$(sed -n 's|^http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/ready" 2>/dev/null)
    if [ -z "$port" ]; then
        fail "edoc-sim did not start: $(cat "$work/sim.err")"
    else
        "$prog" sql --db "$db" -c "UPDATE VORTA_NFE.PARAMETROS SET EDOC_HOST = 'http://127.0.0.1', EDOC_PORTA = $port" >/dev/null
        run 1 "send of a blocked customer's order" "$prog" send --db "$db" "${period[@]}" --company 1 --orders "$checked" --yes
        out_has "the check's line" "^check: $checked	.*BLOQUEADO"
        out_has "nothing left to send" "^\[error\] OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um pedido"
        [ "$(value "SELECT SITUACAO_SINTEGRA FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = $checked")" = B ] ||
            fail "the blocked order is not held back"
    fi
    kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_pid=""
    "$prog" sql --db "$db" -c "UPDATE VORTA_VEN.CATEGORIA_PEDIDO SET CONSULTA_SIT_CLIENTE_SEFAZ = 0" >/dev/null

    # Every layout that writes files (companies 1, 2, 3 and 5: layouts 3, 5, 2 and 1): the files in the company's
    # remittance folder, every pending order recorded as sent, then all of them sent again.
    for company_files in "1 REMESSA_CLIENTE- REMESSA_PRODUTO- REMESSA_PEDIDO-" \
        "2 REMESSA_CLIENTE- Pedido- Produto-" "3 CLI PED" "5 CLI PED"; do
        read -r company prefixes <<<"$company_files"
        pending=$("$prog" orders --db "$db" --company "$company" "${period[@]}" | tail -n +2 | wc -l)
        [ "$pending" -gt 0 ] || { fail "company $company has no pending order"; continue; }
        before=$(sent)
        run 0 "send for company $company" "$prog" send --db "$db" "${period[@]}" --company "$company" --all --yes
        for prefix in $prefixes; do
            out_has "company $company writes $prefix" "^file: $work/data/roteirizacao/remessa/empresa_0$company/$prefix"
        done
        [ "$(sent)" = $((before + pending)) ] || fail "company $company: $(sent) sent, expected $((before + pending))"
        left=$("$prog" orders --db "$db" --company "$company" "${period[@]}" | tail -n +2 | wc -l)
        [ "$left" = 0 ] || fail "company $company: $left orders still pending"
        run 0 "resend for company $company" "$prog" send --db "$db" "${period[@]}" --company "$company" \
            --resend --all --yes
        out_has "resend question" "^\[confirmation\] Confima a geração dos Arquivos de Remessa"
        for prefix in $prefixes; do
            out_has "company $company writes $prefix again" "^file: .*/$prefix"
        done
        [ "$(sent)" = $((before + pending)) ] || fail "company $company: the resend added rows"
    done
done

[ "$failures" -eq 0 ] && echo "send: all checks passed (${engines[*]})"
exit "$failures"
