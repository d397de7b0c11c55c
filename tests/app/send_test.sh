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

# Company 1's orders pending again: no bookkeeping, an empty remittance folder.
unsend_company_1() {
    "$prog" sql --db "$db" -c "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO IN
        (SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO WHERE CODIGO_EMPRESA = 1)" >/dev/null
    rm -rf "$folder"
}

# The order numbers of the Pathfind orders files FILES..., one a line (columns 44 to 58).
orders_of_files() { cut -c44-58 "$@" | sed 's/^0*//'; }

# Each of company 1's orders recorded once, in the one orders file of its bookkeeping row, and no
# order in two files. Sets recorded to the number of company 1's orders recorded.
check_files_against_bookkeeping() { # description
    local file
    : >"$work/in_files"
    for file in "$folder"/REMESSA_PEDIDO-*; do
        [ -e "$file" ] || continue
        orders_of_files "$file" | sed "s|\$|	$(basename "$file")|" >>"$work/in_files"
    done
    sort "$work/in_files" -o "$work/in_files"
    [ -z "$(cut -f1 "$work/in_files" | uniq -d)" ] || fail "$1: an order in two files"
    "$prog" sql --db "$db" -c "SELECT I.SEQUENCIAL_PEDIDO, I.NOME_ARQUIVO FROM VORTA_VEN.PEDIDO_INTEGRACAO I
        JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = I.SEQUENCIAL_PEDIDO WHERE P.CODIGO_EMPRESA = 1" |
        tail -n +2 | sed 's|\t.*[/\\]|\t|' | sort >"$work/recorded"
    recorded=$(wc -l <"$work/recorded")
    diff "$work/in_files" "$work/recorded" >/dev/null ||
        fail "$1: files and bookkeeping differ: $(diff "$work/in_files" "$work/recorded" | head -3 | tr '\n' ' ')"
}

# A second connection claims one of the orders and records it as another sending would, and
# commits only after a sending of all of them has started: that sending waits for it and leaves
# that order out with a warning.
hold_and_record_then_send() {
    local taken pending pid status held=ok
    taken=$(pending_value 1 SEQUENCIAL_PEDIDO)
    pending=$("$prog" orders --db "$db" --company 1 "${period[@]}" | tail -n +2 | wc -l)
    rm -f "$work/session" "$work/claimed"
    mkfifo "$work/session"
    local record="INSERT INTO PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO,
        SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (990001, $taken, 'L', 'E', 'outra-remessa.txt');"
    if [ "$engine" = sqlite ]; then
        command -v sqlite3 >/dev/null || { echo "skipped on sqlite: no sqlite3 shell"; rm -f "$work/session"; return; }
        sqlite3 -bail "${db#sqlite:}/VORTA_VEN.db" <"$work/session" >/dev/null 2>"$work/session.err" &
        exec 7>"$work/session"
        printf '%s\n' "BEGIN IMMEDIATE;" "$record" ".shell touch $work/claimed" >&7
    else
        "$psql_bin" -X -q -v ON_ERROR_STOP=1 "$(pg_url "send_$$")" <"$work/session" >/dev/null 2>"$work/session.err" &
        exec 7>"$work/session"
        printf '%s\n' "BEGIN;" "SELECT 1 FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = $taken FOR UPDATE;" \
            "SET search_path = vorta_ven;" "$record" "\\! touch $work/claimed" >&7
    fi
    local session_pid=$!
    for _ in $(seq 100); do [ -e "$work/claimed" ] && break; sleep 0.1; done
    [ -e "$work/claimed" ] || fail "the second connection did not claim: $(cat "$work/session.err")"
    "$prog" send --db "$db" "${period[@]}" --company 1 --all --yes >"$work/out" 2>"$work/err" &
    pid=$!
    sleep 1
    kill -0 "$pid" 2>/dev/null || held="the sending did not wait for the claim"
    echo "COMMIT;" >&7
    exec 7>&-
    wait "$session_pid"
    wait "$pid"
    status=$?
    [ "$held" = ok ] || fail "$held"
    [ "$status" = 0 ] || { fail "sending after a claim: status $status"; head -5 "$work/out" "$work/err"; }
    out_has "the order taken" "^\[warning\] 1 dos pedidos selecionados já tinham sido enviados por outra remessa"
    [ "$(value "SELECT NOME_ARQUIVO FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO = $taken")" = outra-remessa.txt ] ||
        fail "the order another sending recorded was recorded again"
    orders_of_files "$folder"/REMESSA_PEDIDO-* | grep -qx "$taken" && fail "the order taken is in this sending's file"
    # The order taken belongs to the other sending's file, which this folder does not have.
    "$prog" sql --db "$db" -c "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO = $taken" >/dev/null
    check_files_against_bookkeeping "after a claim"
    [ "$recorded" = "$((pending - 1))" ] || fail "after a claim: $recorded of $((pending - 1)) orders recorded"
    rm -f "$work/session"
}

# Three sendings of all pending orders at once: one writes the remittance, the others wait for it
# and send nothing; every order is recorded once, in the one orders file.
three_sendings_at_once() {
    local pending i writers=0 pids=()
    pending=$("$prog" orders --db "$db" --company 1 "${period[@]}" | tail -n +2 | wc -l)
    for i in 1 2 3; do
        "$prog" send --db "$db" "${period[@]}" --company 1 --all --yes >"$work/out$i" 2>"$work/err$i" &
        pids+=($!)
    done
    for i in 1 2 3; do
        wait "${pids[$((i - 1))]}"
        local status=$?
        if grep -q "^file: " "$work/out$i"; then
            writers=$((writers + 1))
            [ "$status" = 0 ] || fail "the sending that wrote exited $status"
        else
            [ "$status" = 1 ] || fail "a sending that wrote nothing exited $status"
            grep -q "^\[error\] \(Nenhum pedido foi enviado\|OPERAÇÃO NÃO PERMITIDA! É necessário selecionar\)" \
                "$work/out$i" || fail "a sending that wrote nothing did not say so: $(head -3 "$work/out$i" "$work/err$i")"
        fi
    done
    [ "$writers" = 1 ] || fail "$writers of three simultaneous sendings wrote files"
    [ "$(ls "$folder"/REMESSA_PEDIDO-* 2>/dev/null | wc -l)" = 1 ] || fail "three sendings: $(ls "$folder")"
    check_files_against_bookkeeping "three sendings"
    [ "$recorded" = "$pending" ] || fail "three sendings: $recorded of $pending orders recorded"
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

    # Layout 4 sends through the web service, order by order (send_ravex_test.sh).
    run 2 "send --all under Ravex" "$prog" send --db "$db" "${period[@]}" --company 4 --all --yes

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

    # Sendings of the same orders at once. Company 1's orders are made pending again.
    unsend_company_1
    hold_and_record_then_send
    unsend_company_1
    three_sendings_at_once
done

[ "$failures" -eq 0 ] && echo "send: all checks passed (${engines[*]})"
exit "$failures"
