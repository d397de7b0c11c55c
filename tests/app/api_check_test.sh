#!/usr/bin/env bash
# roteirizacao api-check end to end against ravex-sim (SQLite and, when ROTEIRIZACAO_TEST_PG names
# a server, PostgreSQL): a Ravex company that logs in, a wrong password, a company without
# web-service parameters, a Ravex company without its account, wrong usage.
#   api_check_test.sh BIN_FOLDER
set -u
bin=${1:?folder of roteirizacao and ravex-sim}
prog="$bin/roteirizacao"
sim="$bin/ravex-sim"
source "$(dirname "$0")/testlib.sh"
engine_script_setup
password="p4ss-$$-$RANDOM"
wrong="errada-$$-$RANDOM"
no_secret() {
    ! grep -qF -- "$password" "$work/out" "$work/err" || fail "$1: the password was printed"
    ! grep -qF -- "$wrong" "$work/out" "$work/err" || fail "$1: the wrong password was printed"
}

start_ravex_sim "$password"

for engine in "${engines[@]}"; do
    rm -rf "$work/db"
    engine_db "$engine" "api_check_$$"
    run 0 "init-db" "$prog" init-db --db "$db"
    run 0 "registry" "$prog" sql --db "$db" -c "
        INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA)
            VALUES (90, 'Ravex', 'ravex-teste', '$password');
        INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO,
            STORED_PROCEDURE, FREQUENCIA) VALUES (900, 90, 'Authenticate', '$address/oauth/token', 5);
        INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_INTEGRACAO) VALUES (1, NULL);
        INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_INTEGRACAO, ID_API_RAVEX) VALUES (4, 'X', 90);
        INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_INTEGRACAO, ID_API_RAVEX) VALUES (5, 'X', NULL)"

    run 2 "no company" "$prog" api-check --db "$db"
    run 2 "unknown option" "$prog" api-check --db "$db" --company 4 --yes

    run 0 "Ravex login" "$prog" api-check --db "$db" --company 4
    out_lacks "Ravex login" "^\[red\]"
    no_secret "Ravex login"
    [ -n "$(value "SELECT COALESCE(TOKEN, '') FROM VORTA_MAT.INTEGRACAO_API WHERE ID_INTEGRACAO_API = 90")" ] ||
        fail "the login kept no token"

    # A fresh login with a password the service refuses.
    "$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_API SET SENHA = '$wrong', TOKEN = NULL;
        UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = NULL" >/dev/null
    run 1 "wrong password" "$prog" api-check --db "$db" --company 4
    out_has "wrong password" "^\[red\] "
    no_secret "wrong password"
    [ "$(value "SELECT COALESCE(TOKEN, '') FROM VORTA_MAT.INTEGRACAO_API WHERE ID_INTEGRACAO_API = 90")" = "" ] ||
        fail "a refused login kept a token"

    # Company 2 has no row and company 1 no layout: no web service, no login resource.
    run 1 "no parameters" "$prog" api-check --db "$db" --company 2
    out_has "no parameters" "^\[red\] Atenção, recurso login não parametrizado"

    run 1 "Ravex without account" "$prog" api-check --db "$db" --company 5
    out_has "Ravex without account" "^\[red\] Atenção, API para comunicação com sistema de monitoramento não parametrizada"
done

# The demo's Ravex company reaches the local simulator through its registry account.
engine=sqlite
db="sqlite:$work/demo"
run 0 "demo" "$prog" init-db --db "$db" --demo --orders 20
[ "$(value "SELECT P.LAYOUT_INTEGRACAO || ' ' || A.USUARIO || ' ' || R.STORED_PROCEDURE
    FROM VORTA_VEN.PARAMETROS P, VORTA_MAT.INTEGRACAO_API A, VORTA_MAT.INTEGRACAO_RECURSO R
    WHERE P.CODIGO_EMPRESA = 4 AND A.ID_INTEGRACAO_API = P.ID_API_RAVEX
      AND R.ID_INTEGRACAO_API = A.ID_INTEGRACAO_API AND R.NOME_RECURSO = 'Authenticate'")" = \
    "X ravex-demo http://127.0.0.1:8583/oauth/token" ] || fail "the demo's Ravex company has no local login"
for recurso in enviarPedido enviarItensPedido obterRotas obterItensRota enviarTipoVeiculo localizarTransportadora \
    enviarVeiculo; do
    [ "$(value "SELECT COUNT(*) FROM VORTA_MAT.INTEGRACAO_RECURSO WHERE NOME_RECURSO = '$recurso'
        AND STORED_PROCEDURE LIKE 'http://127.0.0.1:8583/%'")" = 1 ] || fail "the demo lacks resource $recurso"
done
# Its account with the test simulator's password and address logs in.
"$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_API SET USUARIO = 'ravex-teste', SENHA = '$password';
    UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = '$address/oauth/token'
    WHERE NOME_RECURSO = 'Authenticate'" >/dev/null
run 0 "demo login" "$prog" api-check --db "$db" --company 4
no_secret "demo login"
run 1 "demo company without web service" "$prog" api-check --db "$db" --company 1
grep -qF -- "$password" "$work/requests.log" && fail "the simulator's log holds the password"
stop_sim

if [ "$failures" -gt 0 ]; then
    echo "api-check: $failures failure(s)"
    exit 1
fi
echo "api-check: all checks passed (${engines[*]})"
