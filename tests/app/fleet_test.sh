#!/usr/bin/env bash
# roteirizacao fleet end to end against ravex-sim (SQLite and, when ROTEIRIZACAO_TEST_PG names a
# server, PostgreSQL): two vehicles registered with one login, a second run sending nothing, a
# vehicle whose owner Ravex does not know, a company of another layout, wrong usage.
#   fleet_test.sh BIN_FOLDER
set -u
bin=${1:?folder of roteirizacao and ravex-sim}
prog="$bin/roteirizacao"
sim="$bin/ravex-sim"
source "$(dirname "$0")/testlib.sh"
engine_script_setup
password="p4ss-$$-$RANDOM"
cnpj=11222333000181

start_ravex_sim "$password" --transportadora "$cnpj:Transportes do Teste"

# The simulator writes a line once its answer is sent: a moment is left for the last one.
log_lines() {
    sleep 0.2
    if [ -e "$work/requests.log" ]; then grep -c '' "$work/requests.log"; else echo 0; fi
}
mark_requests() { mark=$(log_lines); }
# requests METHOD PATH: how many the simulator answered since the last mark_requests.
requests() {
    sleep 0.2
    tail -n +$((mark + 1)) "$work/requests.log" 2>/dev/null | grep -c -- "^$1	$2	"
}

for engine in "${engines[@]}"; do
    rm -rf "$work/db"
    engine_db "$engine" "fleet_$$"
    run 0 "init-db" "$prog" init-db --db "$db"
    resources="INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA)
        VALUES (90, 'Ravex', 'ravex-teste', '$password');"
    id=900
    for resource in Authenticate=/oauth/token enviarTipoVeiculo=/api/v1/tipos-veiculo \
        localizarTransportadora=/api/v1/transportadoras/ enviarVeiculo=/api/v1/veiculos; do
        resources+="INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API,
            NOME_RECURSO, STORED_PROCEDURE, FREQUENCIA) VALUES ($id, 90, '${resource%%=*}', '$address${resource#*=}', 5);"
        id=$((id + 1))
    done
    run 0 "rows" "$prog" sql --db "$db" -c "$resources
        INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (4, 'RAVEX');
        INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (3, 'PATHFIND');
        INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, LAYOUT_INTEGRACAO, ID_API_RAVEX)
            VALUES (4, 4, 'X', 90);
        INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, LAYOUT_INTEGRACAO, ID_API_RAVEX)
            VALUES (3, 3, 'X', 90);
        INSERT INTO VORTA_FRO.TIPO_FROTA (CODIGO_TIPO, DESCRICAO, CAPACIDADE_KG, CAPACIDADE_M3, TIPO_CARROCERIA)
            VALUES (10, 'TRUCK', 12000.5, 40.25, '02');
        INSERT INTO VORTA_FRO.PROPRIETARIO (CODIGO_PROPRIETARIO, DESCRICAO, CNPJ_CPF) VALUES (20, 'Transportes', '$cnpj');
        INSERT INTO VORTA_FRO.PROPRIETARIO (CODIGO_PROPRIETARIO, DESCRICAO, CNPJ_CPF) VALUES (21, 'Sem Cadastro', NULL);
        INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, CODIGO_PROPRIETARIO, CODIGO_TIPO,
            NUMERO_PATRIMONIO, TARA_KG) VALUES (30, 'ABC1D23', 20, 10, 'F30', 7000.5);
        INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, CODIGO_PROPRIETARIO, CODIGO_TIPO,
            NUMERO_PATRIMONIO, TARA_KG) VALUES (31, 'XYZ9K88', 20, 10, 'F31', 7200);
        INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, CODIGO_PROPRIETARIO, CODIGO_TIPO,
            NUMERO_PATRIMONIO, TARA_KG) VALUES (32, 'OWN0E01', 21, 10, 'F32', 7000)"

    mark_requests
    for arguments in "--company 4" "--vehicles 30" "--company 4 --vehicles" "--company 4 --vehicles 30,x" \
        "--company 4 --vehicles 0" "--company 4 --vehicles 30,,31" "--company 4 --vehicles 30 --force"; do
        run 2 "fleet $arguments is wrong usage" "$prog" fleet --db "$db" $arguments
        err_has "fleet $arguments" "^usage: roteirizacao"
    done
    [ "$(log_lines)" = "$mark" ] || fail "wrong usage sent requests"

    run 1 "another layout" "$prog" fleet --db "$db" --company 3 --vehicles 30
    err_has "another layout" "^\[error\] company 3 does not use the Ravex 2.0 layout"
    [ "$(log_lines)" = "$mark" ] || fail "a company of another layout sent requests"

    run 0 "registration" "$prog" fleet --db "$db" --company 4 --vehicles 30,31
    [ "$(grep -c '^\[green\] Veículo enviado com sucesso\.\.\.$' "$work/out")" = 2 ] ||
        fail "registration: not two vehicles sent"
    [ "$(grep -c '^\[green\] Tipo Veículo enviado com sucesso\.\.\.$' "$work/out")" = 1 ] ||
        fail "registration: the type was not sent once"
    out_lacks "registration" "^\[red\]"
    grep -qF -- "$password" "$work/out" "$work/err" && fail "registration: the password was printed"
    [ "$(requests POST /oauth/token)" = 1 ] || fail "registration: the runs did not share one login"
    [ "$(requests GET /api/v1/transportadoras/$cnpj)" = 1 ] || fail "registration: the owner was not looked up once"
    [ "$(value "SELECT COUNT(*) FROM VORTA_FRO.EQUIPAMENTO WHERE ID_INTEGRACAO_RAVEX IS NOT NULL")" = 2 ] ||
        fail "registration: the vehicles' ids were not stored"
    [ -n "$(value "SELECT COALESCE(ID_INTEGRACAO_RAVEX, '') FROM VORTA_FRO.PROPRIETARIO WHERE CODIGO_PROPRIETARIO = 20")" ] ||
        fail "registration: the owner's id was not stored"

    run 0 "second run" "$prog" fleet --db "$db" --company 4 --vehicles 31,30
    out_lacks "second run" "^\[black\] Enviando"
    out_lacks "second run" "^\[black\] Localizando"
    [ "$(requests POST /api/v1/veiculos)" = 2 ] || fail "second run: a vehicle was sent again"
    [ "$(requests POST /oauth/token)" = 1 ] || fail "second run: the stored token was not reused"

    run 1 "owner unknown" "$prog" fleet --db "$db" --company 4 --vehicles 30,32
    out_has "owner unknown" "^\[highlight\] Transportadora não localizada$"
    [ -z "$(value "SELECT COALESCE(ID_INTEGRACAO_RAVEX, '') FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EQUIPAMENTO = 32")" ] ||
        fail "owner unknown: the vehicle got an id"

    run 1 "vehicle missing" "$prog" fleet --db "$db" --company 4 --vehicles 99
    out_has "vehicle missing" "^\[red\] Veículo não encontrado: 99$"
done
grep -qF -- "$password" "$work/requests.log" 2>/dev/null && fail "the simulator's log holds the password"
stop_sim

if [ "$failures" -gt 0 ]; then
    echo "fleet: $failures failure(s)"
    exit 1
fi
echo "fleet: all checks passed (${engines[*]})"
