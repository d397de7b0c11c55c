#!/usr/bin/env bash
# The whole Ravex loop on the demo's Ravex company (4) against ravex-sim planning over its fleet,
# headless (SQLite and, when ROTEIRIZACAO_TEST_PG names a server, PostgreSQL): orders sent, routes
# planned by the service and fetched back as manifests of their own import runs, listed by
# "Roteirizados" with their Ravex ids, a second retrieval finding nothing new, the undo refused
# under this layout, and a vehicle registered.
#   ravex_loop_test.sh BIN_FOLDER
set -u
bin=${1:?folder of roteirizacao and ravex-sim}
prog="$bin/roteirizacao"
sim="$bin/ravex-sim"
source "$(dirname "$0")/testlib.sh"
engine_script_setup
password="p4ss-$$-$RANDOM"
today=$(date +%d/%m/%Y)
rows() { "$prog" sql --db "$db" -c "$1" 2>/dev/null | tail -n +2; }

for engine in "${engines[@]}"; do
    rm -rf "$work/db"
    engine_db "$engine" "ravex_loop_$$"
    run 0 "init-db" "$prog" init-db --db "$db" --demo --orders 300 --seed 5
    "$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_API SET USUARIO = 'ravex-teste', SENHA = '$password'" \
        >/dev/null
    plates=$(rows "SELECT NUMERO_PLACA FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EMPRESA = 4
        AND ATIVO_INATIVO = 'A' AND NUMERO_PLACA IS NOT NULL ORDER BY CODIGO_EQUIPAMENTO" | paste -sd, -)
    [ -n "$plates" ] || { fail "$engine: the demo's Ravex company has no active vehicle"; continue; }
    carriers=()
    while IFS=$'\t' read -r cnpj nome; do
        [ -n "$cnpj" ] && carriers+=(--transportadora "$cnpj:$nome")
    done < <(rows "SELECT DISTINCT P.CNPJ_CPF, P.DESCRICAO FROM VORTA_FRO.EQUIPAMENTO E, VORTA_FRO.PROPRIETARIO P
        WHERE P.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO AND E.CODIGO_EMPRESA = 4 AND E.ATIVO_INATIVO = 'A'")
    stop_sim
    start_ravex_sim "$password" --fleet "$plates" --orders-per-route 2 "${carriers[@]}"
    "$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_RECURSO
        SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, 'http://127.0.0.1:8583', '$address')" >/dev/null

    mapfile -t pending < <("$prog" orders --db "$db" --company 4 --from "$(date -d '-30 days' +%d/%m/%Y)" \
        --to "$today" | awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
        { print $col["SEQUENCIAL_PEDIDO"] }' | head -n 4)
    if [ "${#pending[@]}" -lt 4 ]; then
        fail "$engine: the demo's Ravex company has fewer than 4 orders pending in the last 30 days"
        continue
    fi
    orders=$(IFS=,; echo "${pending[*]}")

    run 0 "send" "$prog" send --db "$db" --company 4 --orders "$orders" --yes
    out_has "send" "^\[green\] Pedido integrado com sucesso\.\.\."
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO IN ($orders)
        AND ID_INTEGRACAO_RAVEX IS NOT NULL")" = 4 ] || fail "$engine: not every order kept its Ravex id"

    # Two routes of two orders, each its own import run.
    run 0 "import" "$prog" import --db "$db" --company 4 --yes
    mapfile -t ids < <(sed -n 's/^id: //p' "$work/out")
    [ "${#ids[@]}" = 2 ] || fail "$engine: expected two routes imported, got: ${ids[*]}"
    [ "$(value "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO P, VORTA_VEN.ROMANEIO R
        WHERE P.SEQUENCIAL_PEDIDO IN ($orders) AND R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO
          AND R.ID_INTEGRACAO_RAVEX IS NOT NULL AND R.TIPO_TRANSPORTE = 'PR'")" = 4 ] ||
        fail "$engine: the orders are not linked to Ravex manifests"

    # "Roteirizados": the runs of today, and one run's manifest with its orders and Ravex ids.
    run 0 "routes" "$prog" routes --db "$db" --company 4 --from "$today" --to "$today"
    out_has "routes" "Retorno Integração RAVEX"
    run 0 "details" "$prog" routes --db "$db" --company 4 --id "${ids[0]}" --format json
    out_has "details" '"ID_INTEGRACAO_RAVEX": *"[0-9A-Za-z_-]\+"'

    # Nothing new planned: the next retrieval stores nothing and ends normally.
    run 0 "import again" "$prog" import --db "$db" --company 4 --yes
    out_lacks "import again" "^id: "
    out_has "import again" "Nenhuma Roteirização Disponível"

    run 1 "undo" "$prog" undo --db "$db" --company 4 --id "${ids[0]}" --yes
    out_has "undo" "Processo desfazer rota Ravex não permitido."

    vehicle=$(value "SELECT MIN(E.CODIGO_EQUIPAMENTO) FROM VORTA_FRO.EQUIPAMENTO E, VORTA_FRO.PROPRIETARIO P
        WHERE E.CODIGO_EMPRESA = 4 AND E.ATIVO_INATIVO = 'A' AND P.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO
          AND P.CNPJ_CPF IS NOT NULL")
    run 0 "fleet" "$prog" fleet --db "$db" --company 4 --vehicles "$vehicle" --yes
    out_has "fleet" "^\[green\] Veículo enviado com sucesso\.\.\."

    ! grep -qF -- "$password" "$work/out" "$work/err" "$work/requests.log" || fail "$engine: the password was shown"
done
stop_sim

if [ "$failures" -gt 0 ]; then
    echo "ravex loop: $failures failure(s)"
    exit 1
fi
echo "ravex loop: all checks passed (${engines[*]})"
