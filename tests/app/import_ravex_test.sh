#!/usr/bin/env bash
# roteirizacao import under the Ravex layout end to end against ravex-sim (SQLite and, when
# ROTEIRIZACAO_TEST_PG names a server, PostgreSQL): the planned routes imported with one "id: N"
# per route, a second retrieval stopped by the orders already linked, a plate without vehicle,
# the options the layout does not take, and a declined question.
#   import_ravex_test.sh BIN_FOLDER
set -u
bin=${1:?folder of roteirizacao and ravex-sim}
prog="$bin/roteirizacao"
sim="$bin/ravex-sim"
source "$(dirname "$0")/testlib.sh"
engine_script_setup
password="p4ss-$$-$RANDOM"
ids_printed() { sed -n 's/^id: \([0-9][0-9]*\)$/\1/p' "$work/out"; }
manifest_of() { value "SELECT COALESCE(SEQUENCIAL_ROMANEIO, 0) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = $1"; }

# Two routes: 7001 with orders 101 and 102, 7002 with 103; a third, 7003, whose plate no vehicle has.
cat >"$work/routes.json" <<'JSON'
[{"id": "7001", "placa": "ABC-1234", "distanciaAjustadaemMetros": 12000,
  "itens": [{"numero": "101", "ordemCarregamento": 1}, {"numero": "102", "ordemCarregamento": null}]},
 {"id": "7002", "placa": "XYZ9876", "distanciaAjustadaemMetros": "3000",
  "itens": [{"numero": "103", "ordemCarregamento": 1}]}]
JSON
cat >"$work/unknown.json" <<'JSON'
[{"id": "7003", "placa": "ZZZ-0000", "distanciaAjustadaemMetros": 1000,
  "itens": [{"numero": "104", "ordemCarregamento": 1}]}]
JSON

start_ravex() { # route table
    stop_sim
    rm -f "$work/ready"
    RAVEX_SIM_PASSWORD=$password "$sim" --user ravex-teste --http-port 0 --ready-file "$work/ready" \
        --routes "$1" --log "$work/requests.log" >/dev/null 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
    address=$(head -n 1 "$work/ready" 2>/dev/null)
    [ -n "$address" ] || { echo "ravex-sim did not start: $(cat "$work/sim.err")"; exit 1; }
}
# The registry pointed at the simulator just started, whose tokens are new.
point_registry() {
    "$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = CASE NOME_RECURSO
        WHEN 'Authenticate' THEN '$address/oauth/token' WHEN 'obterRotas' THEN '$address/api/v1/rotas?'
        ELSE '$address/api/v1/rotas/:id_rota/itens' END;
        UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = NULL" >/dev/null
}

for engine in "${engines[@]}"; do
    rm -rf "$work/db"
    engine_db "$engine" "import_ravex_$$"
    run 0 "init-db" "$prog" init-db --db "$db"
    run 0 "rows" "$prog" sql --db "$db" -c "
        INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (4, 'Ravex');
        INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, LAYOUT_INTEGRACAO, ID_API_RAVEX,
            FRETE_PADRAO) VALUES (4, 4, 'X', 90, 2);
        INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA)
            VALUES (90, 'Ravex', 'ravex-teste', '$password');
        INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, FREQUENCIA)
            VALUES (900, 90, 'Authenticate', 5);
        INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, FREQUENCIA)
            VALUES (901, 90, 'obterRotas', 5);
        INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, FREQUENCIA)
            VALUES (902, 90, 'obterItensRota', 5);
        INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO) VALUES (501, 'ABC 1234', 'A');
        INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO) VALUES (502, 'XYZ9876', 'A');
        INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO) VALUES (101, 4, 'A');
        INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO) VALUES (102, 4, 'A');
        INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO) VALUES (103, 4, 'A');
        INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO) VALUES (104, 4, 'A')"
    start_ravex "$work/routes.json"
    point_registry

    # Wrong usage: the layout takes neither a file nor a period.
    run 2 "file under Ravex" "$prog" import --db "$db" --company 4 --file "$work/routes.json" --yes
    run 2 "period under Ravex" "$prog" import --db "$db" --company 4 --from 01/12/2026 --to 02/12/2026 --yes

    run 1 "declined" "$prog" import --db "$db" --company 4
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR")" = 0 ] || fail "a declined retrieval stored routes"

    run 0 "retrieval" "$prog" import --db "$db" --company 4 --yes
    out_has "retrieval" "^\[green\] Roteirização id: 7001 concluída...$"
    out_has "retrieval" "^\[green\] Roteirização id: 7002 concluída...$"
    out_lacks "retrieval" "^\[red\]"
    grep -qF -- "$password" "$work/out" "$work/err" && fail "retrieval: the password was printed"
    ids=$(ids_printed | tr '\n' ' ')
    [ "$(ids_printed | wc -l)" = 2 ] || fail "retrieval printed ids '$ids'"
    first=$(ids_printed | head -n 1)
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE ID_RETORNO_ROTEIRIZADOR = $first")" = 2 ] ||
        fail "route 7001 did not link its two orders"
    [ "$(value "SELECT ID_INTEGRACAO_RAVEX FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO = $(manifest_of 101)")" = 7001 ] ||
        fail "order 101 is not in the manifest of route 7001"
    [ "$(manifest_of 101)" = "$(manifest_of 102)" ] && [ "$(manifest_of 103)" != "$(manifest_of 101)" ] ||
        fail "orders in the wrong manifests"
    run 0 "routes --id" "$prog" routes --db "$db" --company 4 --id "$first"
    [ "$(($(wc -l <"$work/out") - 1))" = 2 ] || fail "routes --id lists $(($(wc -l <"$work/out") - 1)) orders"

    # The same routes again (the pointer set back): every order is linked already, the run stops.
    "$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = NULL
        WHERE ID_INTEGRACAO_RECURSO = 901" >/dev/null
    run 1 "again" "$prog" import --db "$db" --company 4 --yes
    out_has "again" "^\[red\] Pedido já está vinculado a um romaneio$"
    [ -z "$(ids_printed)" ] || fail "again: printed ids"
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR")" = 2 ] || fail "again: stored a route"

    # A plate without a vehicle: its inconsistency row, status 1.
    start_ravex "$work/unknown.json"
    point_registry
    run 1 "unknown plate" "$prog" import --db "$db" --company 4 --yes
    out_has "unknown plate" "^\[red\] Atenção! Veículo não cadastrado, verifique no console de integração$"
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE PLACA = 'ZZZ-0000'")" = 1 ] ||
        fail "unknown plate: no inconsistency row"
    [ "$(manifest_of 104)" = 0 ] || fail "unknown plate: order 104 linked"
    stop_sim
done

if [ "$failures" -gt 0 ]; then
    echo "import (Ravex): $failures failure(s)"
    exit 1
fi
echo "import (Ravex): all checks passed (${engines[*]})"
