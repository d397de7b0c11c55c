#!/usr/bin/env bash
# roteirizacao send under the Ravex layout end to end against ravex-sim (SQLite and, when
# ROTEIRIZACAO_TEST_PG names a server, PostgreSQL): wrong usage, two orders of the demo's Ravex
# company sent in one call with the memo printed, an order the service refuses (status 1, not
# recorded) sent again once it accepts, and no secret printed.
#   send_ravex_test.sh BIN_FOLDER
set -u
bin=${1:?folder of roteirizacao and ravex-sim}
prog="$bin/roteirizacao"
sim="$bin/ravex-sim"
source "$(dirname "$0")/testlib.sh"
engine_script_setup
password="p4ss-$$-$RANDOM"

# start_sim: a ravex-sim with the test's account that refuses the third order it is sent; its
# address in address.
start_sim() {
    stop_sim
    rm -f "$work/ready"
    RAVEX_SIM_PASSWORD=$password "$sim" --user ravex-teste --http-port 0 --ready-file "$work/ready" \
        --log "$work/requests.log" --fail pedidos=refuse@3 >/dev/null 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
    address=$(head -n 1 "$work/ready" 2>/dev/null)
    [ -n "$address" ] || { echo "ravex-sim did not start: $(cat "$work/sim.err")"; exit 1; }
}

no_secret() {
    ! grep -qF -- "$password" "$work/out" "$work/err" || fail "$1: the password was printed"
}
recorded() { value "SELECT COALESCE(MAX(SITUACAO_INTEGRACAO || NOME_ARQUIVO), '-') FROM VORTA_VEN.PEDIDO_INTEGRACAO
    WHERE SEQUENCIAL_PEDIDO = $1"; }

today=$(date +%d/%m/%Y)
for engine in "${engines[@]}"; do
    rm -rf "$work/db"
    engine_db "$engine" "send_ravex_$$"
    run 0 "init-db" "$prog" init-db --db "$db" --demo --orders 300 --seed 3
    # Company 4 is the demo's Ravex company; its account gets the test simulator's password.
    "$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_API SET USUARIO = 'ravex-teste', SENHA = '$password';
        UPDATE VORTA_VEN.PARAMETROS SET ID_EMPRESA_RAVEX = 'UNIDADE-4' WHERE CODIGO_EMPRESA = 4" >/dev/null
    mapfile -t pending < <("$prog" orders --db "$db" --company 4 --from "$(date -d '-30 days' +%d/%m/%Y)" \
        --to "$today" | awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
        { print $col["SEQUENCIAL_PEDIDO"] }' | head -n 3)
    if [ "${#pending[@]}" -lt 3 ]; then
        fail "the demo's Ravex company has fewer than 3 orders pending in the last 30 days"
        continue
    fi
    first=${pending[0]} second=${pending[1]} third=${pending[2]}
    start_sim
    "$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_RECURSO
        SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, 'http://127.0.0.1:8583', '$address')
        WHERE ID_INTEGRACAO_API = 1" >/dev/null
    sent_before=$(value "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO")

    # Wrong usage: nothing is sent.
    run 2 "--all under Ravex" "$prog" send --db "$db" --company 4 --all --yes
    err_has "--all under Ravex" "not --all"
    run 2 "an unknown order" "$prog" send --db "$db" --company 4 --orders "$first,99999999" --yes
    err_has "an unknown order" "order 99999999 is not in the pending list"
    run 2 "an order outside the period" "$prog" send --db "$db" --company 4 --orders "$first" \
        --from 01/01/2001 --to 31/01/2001
    run 2 "--resend under Ravex" "$prog" send --db "$db" --company 4 --orders "$first" --resend
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO")" = "$sent_before" ] ||
        fail "wrong usage recorded orders"

    # Two orders in one call, in the default period.
    run 0 "two orders" "$prog" send --db "$db" --company 4 --orders "$first,$second"
    [ "$(grep -c '^\[green\] Pedido integrado com sucesso\.\.\.$' "$work/out")" = 2 ] ||
        fail "two orders: not two integrations"
    out_has "two orders" "^\[black\] Enviando Pedido$"
    out_lacks "two orders" "^\[red\]"
    no_secret "two orders"
    [ "$(recorded "$first") $(recorded "$second")" = "EAPI EAPI" ] || fail "two orders: not recorded as sent"
    [ -n "$(value "SELECT ID_INTEGRACAO_RAVEX FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = $second")" ] ||
        fail "two orders: no Ravex id kept"
    run 2 "an order already sent" "$prog" send --db "$db" --company 4 --orders "$first"

    # The third order the service is sent is refused: status 1, not recorded; sent again it is
    # accepted, and only the order and its items go.
    run 1 "a refused order" "$prog" send --db "$db" --company 4 --orders "$third" --yes
    out_has "a refused order" "^\[red\] Atenção! Falha no Envio do Pedido - .*, verique no console de integração$"
    no_secret "a refused order"
    [ "$(recorded "$third")" = "-" ] || fail "a refused order was recorded"
    run 0 "the refused order again" "$prog" send --db "$db" --company 4 --orders "$third" --yes
    out_lacks "the refused order again" "^\[black\] Enviando Produto"
    out_lacks "the refused order again" "^\[black\] Enviando Ponto"
    out_has "the refused order again" "^\[green\] Pedido integrado com sucesso"
    [ "$(recorded "$third")" = "EAPI" ] || fail "the refused order was not recorded once accepted"
done
stop_sim
grep -qF -- "$password" "$work/requests.log" && fail "the simulator's log holds the password"

if [ "$failures" -gt 0 ]; then
    echo "send (Ravex): $failures failure(s)"
    exit 1
fi
echo "send (Ravex): all checks passed (${engines[*]})"
