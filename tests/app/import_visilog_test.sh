#!/usr/bin/env bash
# roteirizacao import under the Visilog layout end to end, against visilog-sim, on a small demo
# host database (SQLite and, when ROTEIRIZACAO_TEST_PG names a server, PostgreSQL): the demo's
# routes of company 3 fetched and imported (what was accepted kept, the refused order stored), an
# empty period, the service's failures, missing settings, the undo.
#   import_visilog_test.sh BIN_FOLDER
set -u
bin=${1:?folder of roteirizacao and visilog-sim}
prog="$bin/roteirizacao"
sim="$bin/visilog-sim"
source "$(dirname "$0")/testlib.sh"
engine_script_setup
password='s3nha"\demo'
path=/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx
runs() { value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE CODIGO_EMPRESA = 3"; }
requests() { cat "$work/requests.log" 2>/dev/null | grep -c .; }
no_secret() { ! grep -qF -- "$password" "$work/out" "$work/err" || fail "$1: the password was printed"; }

for engine in "${engines[@]}"; do
    stop_sim
    rm -rf "$work/db" "$work/ret" "$work/requests.log"
    engine_db "$engine" "import_visilog_$$"
    run 0 "init-db" "$prog" init-db --db "$db" --demo --orders 300 --seed 7
    run 0 "demo-returns" "$prog" demo-returns --db "$db" --dir "$work/ret"
    table="$work/ret/rotas_visilog_empresa_03.txt"
    [ -s "$table" ] || { fail "no Visilog routes table"; continue; }
    today=$(sed -n 's/^\([0-9][0-9]\/[0-9][0-9]\/[0-9]\{4\}\)\t.*/\1/p' "$table" | head -n 1)
    # Failure days for the service's own failures.
    printf 'falha\t01/01/2020\tfault\tServi%%C3%%A7o em manuten%%C3%%A7%%C3%%A3o\n' >>"$table"
    printf 'falha\t02/01/2020\ttexto\tErro interno do servidor\n' >>"$table"
    printf 'falha\t03/01/2020\thttp\t503\n' >>"$table"
    # An answer that echoes the password it was asked with.
    printf 'falha\t04/01/2020\ttexto\tF:senha s3nha%%22%%5Cdemo recusada\n' >>"$table"

    rm -f "$work/ready"
    VISILOG_SIM_PASSWORD=$password "$sim" --table "$table" --http-port 0 --conta 1001 --user visilog-demo \
        --ready-file "$work/ready" --log "$work/requests.log" >/dev/null 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
    address=$(head -n 1 "$work/ready" 2>/dev/null)
    [ -n "$address" ] || { fail "visilog-sim did not start: $(cat "$work/sim.err")"; continue; }
    "$prog" sql --db "$db" -c "UPDATE VORTA.CONFIG_VORTA SET ENDERECO_WS_VISILOG = '$address$path', CONTA_VISILOG = 1001;
        UPDATE VORTA_VEN.PARAMETROS SET SENHA_WS_VISILOG = 's3nha\"\\demo' WHERE CODIGO_EMPRESA = 3" >/dev/null

    # Wrong usage: the Visilog layout takes a period, the file layouts a file.
    run 2 "file under Visilog" "$prog" import --db "$db" --company 3 --file "$table" --yes
    run 2 "one date alone" "$prog" import --db "$db" --company 3 --from "$today" --yes
    run 2 "not a date" "$prog" import --db "$db" --company 3 --from 31/02/2026 --to "$today" --yes
    run 2 "period under Pathfind" "$prog" import --db "$db" --company 1 --from "$today" --to "$today" --yes
    [ "$(requests)" = 0 ] || fail "wrong usage reached the service"

    # The demo's routes: the refused order stored, every other order linked, the unknown plate's
    # manifest without vehicle.
    before=$(runs)
    run 1 "Visilog import" "$prog" import --db "$db" --company 3 --from "$today" --to "$today" --yes
    out_has "Visilog import" "^\[error\] Os pedidos listados não foram importados"
    out_has "stored rows" "^ID_INCONSISTENCIA	SEQUENCIAL_ROMANEIO	SEQUENCIAL_PEDIDO	PLACA	DESCRICAO_INCONSISTENCIA"
    out_has "unknown plate" "	0	SEM-0000	Veículo não cadastrado\.	"
    no_secret "Visilog import"
    [ "$(runs)" = "$((before + 1))" ] || fail "$(($(runs) - before)) Visilog runs stored"
    id=$(value "SELECT MAX(ID_RETORNO_ROTEIRIZADOR) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE CODIGO_EMPRESA = 3")
    [ "$(value "SELECT NOME_ARQUIVO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE ID_RETORNO_ROTEIRIZADOR = $id")" = WSVisilog.txt ] ||
        fail "the run is not named WSVisilog.txt"
    orders=$(grep -v '^#' "$table" | grep -vc '^falha')
    linked=$(value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE ID_RETORNO_ROTEIRIZADOR = $id")
    [ "$linked" = "$((orders - 1))" ] || fail "run $id linked $linked of $((orders - 1)) orders"
    printed=$(grep -c '^[0-9][0-9]*	' "$work/out")
    [ "$printed" = 2 ] || fail "$printed stored rows printed, expected the refused order and the unknown plate"
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE ID_RETORNO_ROTEIRIZADOR = $id AND CODIGO_VEICULO = 0
        AND PLACA_VEICULO = 'SEM-0000' AND TIPO_TRANSPORTE = 'TE'")" = 1 ] || fail "no manifest of the unknown plate"
    run 0 "routes" "$prog" routes --db "$db" --company 3 --from "$today" --to "$today"
    out_has "routes" "^3	$id	.*	WSVisilog.txt	"

    # The same period again: every order is linked already; nothing more is linked.
    run 1 "Visilog again" "$prog" import --db "$db" --company 3 --from "$today" --to "$today" --yes
    out_has "Visilog again" "O pedido já está vinculado ao romaneio"
    again=$(value "SELECT MAX(ID_RETORNO_ROTEIRIZADOR) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE CODIGO_EMPRESA = 3")
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE ID_RETORNO_ROTEIRIZADOR = $again")" = 0 ] ||
        fail "the second run linked orders again"
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE ID_RETORNO_ROTEIRIZADOR = $again")" = 0 ] ||
        fail "the second run kept manifests without orders"

    # A period without routes: the warning, nothing imported.
    before=$(runs)
    run 0 "empty period" "$prog" import --db "$db" --company 3 --from 01/01/2019 --to 31/12/2019 --yes
    out_has "empty period" "^\[warning\] Não foi Encontrada rotas Ativas nesse Período!$"
    [ "$(runs)" = "$before" ] || fail "an empty period stored a run"

    # The service's failures reach the user with their text; nothing is stored.
    run 1 "fault" "$prog" import --db "$db" --company 3 --from 01/01/2020 --to 01/01/2020 --yes
    err_has "fault" "^\[error\] .*Serviço em manutenção"
    no_secret "fault"
    run 1 "not JSON" "$prog" import --db "$db" --company 3 --from 02/01/2020 --to 02/01/2020 --yes
    out_has "not JSON" "^\[error\] Não foi possível importar o arquivo. Ocorreu o seguinte erro: A resposta do serviço de rotas Visilog não pôde ser lida: Erro interno do servidor"
    run 1 "HTTP error" "$prog" import --db "$db" --company 3 --from 03/01/2020 --to 03/01/2020 --yes
    err_has "HTTP error" "^\[error\] .*503"
    run 1 "answer echoing the password" "$prog" import --db "$db" --company 3 --from 04/01/2020 --to 04/01/2020 --yes
    out_has "answer echoing the password" "não pôde ser lida: F:senha \*\*\* recusada"
    no_secret "answer echoing the password"
    [ "$(runs)" = "$before" ] || fail "a failure stored a run"

    # A missing setting is named before any request.
    "$prog" sql --db "$db" -c "UPDATE VORTA.CONFIG_VORTA SET CONTA_VISILOG = NULL" >/dev/null
    sent=$(requests)
    run 1 "no account" "$prog" import --db "$db" --company 3 --from "$today" --to "$today" --yes
    err_has "no account" "^\[error\] .*CONTA_VISILOG"
    [ "$(requests)" = "$sent" ] || fail "a request went out without the account"

    # The run is undone like a file's.
    run 0 "undo" "$prog" undo --db "$db" --company 3 --id "$id" --yes
    out_has "undo" "Processo desfazer rota concluído."
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE ID_RETORNO_ROTEIRIZADOR = $id")" = 0 ] ||
        fail "the undo left links"
    grep -qF -- "$password" "$work/requests.log" && fail "the simulator's log holds the password"
done
stop_sim

if [ "$failures" -gt 0 ]; then
    echo "import (Visilog): $failures failure(s)"
    exit 1
fi
echo "import (Visilog): all checks passed (${engines[*]})"
