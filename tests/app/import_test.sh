#!/usr/bin/env bash
# roteirizacao import end to end on a small demo host database (SQLite and, when
# ROTEIRIZACAO_TEST_PG names a server, PostgreSQL): the demo's return files imported, listed,
# refused a second time, undone and imported again; files the readers refuse.
#   import_test.sh BIN_FOLDER SOURCE_FOLDER
set -u
bin=${1:?folder of roteirizacao}
prog="$bin/roteirizacao"
source "$(dirname "$0")/testlib.sh"
engine_script_setup
runs() { value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"; }
linked() { value "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE ID_RETORNO_ROTEIRIZADOR = $1"; }
id_printed() { sed -n 's/^id: \([0-9][0-9]*\)$/\1/p' "$work/out"; }

for engine in "${engines[@]}"; do
    rm -rf "$work/db" "$work/ret"
    engine_db "$engine" "import_$$"
    run 0 "init-db" "$prog" init-db --db "$db" --demo --orders 300 --seed 5
    run 0 "demo-returns" "$prog" demo-returns --db "$db" --dir "$work/ret"
    pathfind="$work/ret/retorno_pathfind_empresa_01.txt"
    roadnet="$work/ret/retorno_roadnet_empresa_02.txt"
    [ -s "$pathfind" ] && [ -s "$roadnet" ] || fail "demo return files missing"

    # Wrong usage.
    run 2 "no company" "$prog" import --db "$db" --file "$pathfind" --yes
    run 2 "no file" "$prog" import --db "$db" --company 1 --yes

    # Declined: nothing imported, and no success.
    before=$(runs)
    run 1 "import declined" "$prog" import --db "$db" --company 1 --file "$pathfind"
    out_has "import declined" "^\[confirmation\] Deseja Confirmar o Processo de Retorno?$"
    [ "$(runs)" = "$before" ] || fail "a declined import wrote a run"

    # Pathfind: the file kept byte for byte, its orders linked, the run in the routed list.
    run 0 "Pathfind import" "$prog" import --db "$db" --company 1 --file "$pathfind" --yes
    out_has "Pathfind import" "^\[information\] Arquivo importado com sucesso!$"
    id=$(id_printed)
    [ -n "$id" ] || fail "Pathfind import printed no id"
    orders=$(LC_ALL=C awk 'substr($0, 1, 6) != "HEADER" && index($0, "POLY") == 0' "$pathfind" | grep -c .)
    [ "$(linked "$id")" = "$orders" ] || fail "run $id linked $(linked "$id") of $orders orders"
    stored=$(value "SELECT LENGTH(ARQUIVO) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE ID_RETORNO_ROTEIRIZADOR = $id")
    [ "$stored" = "$(stat -c %s "$pathfind")" ] || fail "stored $stored bytes of $(stat -c %s "$pathfind")"
    run 0 "routes --id" "$prog" routes --db "$db" --company 1 --id "$id"
    [ "$(($(wc -l <"$work/out") - 1))" = "$orders" ] || fail "routes --id lists $(($(wc -l <"$work/out") - 1)) orders"

    # The same file again: every order is already routed; the rows come as tsv, nothing stored.
    before=$(runs)
    run 1 "Pathfind again" "$prog" import --db "$db" --company 1 --file "$pathfind" --yes
    out_has "Pathfind again" "^\[error\] Os pedidos listados não foram importados"
    out_has "inconsistency header" "^ID_INCONSISTENCIA	SEQUENCIAL_ROMANEIO	SEQUENCIAL_PEDIDO	PLACA	DESCRICAO_INCONSISTENCIA"
    out_has "inconsistency row" "	O pedido já está vinculado ao romaneio [0-9]*\.	"
    [ "$(grep -c 'já está vinculado' "$work/out")" = "$orders" ] || fail "not every order reported as routed"
    [ "$(runs)" = "$before" ] || fail "a run with inconsistencies was stored"

    # Roadnet: imported, undone, imported again.
    run 0 "Roadnet import" "$prog" import --db "$db" --company 2 --file "$roadnet" --yes
    first=$(id_printed)
    [ "$(linked "$first")" = "$(grep -c . "$roadnet")" ] || fail "Roadnet run linked $(linked "$first") orders"
    run 0 "undo" "$prog" undo --db "$db" --company 2 --id "$first" --yes
    out_has "undo" "Processo desfazer rota concluído."
    run 0 "Roadnet after undo" "$prog" import --db "$db" --company 2 --file "$roadnet" --yes
    second=$(id_printed)
    [ -n "$second" ] && [ "$second" != "$first" ] || fail "the second Roadnet import printed '$second'"

    # Files the readers refuse: nothing written, the reason printed, status 1.
    before=$(runs)
    printf 'HEADER  ABC-1234\r\n' >"$work/short.txt"
    run 1 "short first line" "$prog" import --db "$db" --company 1 --file "$work/short.txt" --yes
    # The reason is the error itself, on one line.
    out_has "short first line" "^\[error\] Não foi possível importar o arquivo. Ocorreu o seguinte erro: linha 1: O arquivo selecionado não é válido. Cabeçalho com tamanho diferente de 90"
    out_lacks "short first line" "Operation aborted"
    [ "$(grep -vc '^\[' "$work/out")" = 0 ] || fail "short first line: a message of more than one line"
    # An order record one byte too long would shift every field after it.
    { head -n 1 "$pathfind"
      LC_ALL=C awk 'NR > 1 && substr($0, 1, 6) != "HEADER" && index($0, "POLY") == 0 { print; exit }' "$pathfind" |
          sed 's/^\(.\{20\}\)/\10/'; } >"$work/long.txt"
    run 1 "record one byte longer" "$prog" import --db "$db" --company 1 --file "$work/long.txt" --yes
    out_has "record one byte longer" "^\[error\] .*linha 2: o registro de pedido tem [0-9]* caracteres"
    : >"$work/empty.txt"
    run 1 "empty Roadnet file" "$prog" import --db "$db" --company 2 --file "$work/empty.txt" --yes
    out_has "empty Roadnet file" "^\[error\] .*o arquivo está vazio"
    # Neither a FIFO nor a device is read, and nothing waits on them.
    mkfifo "$work/fifo.txt"
    ln -sf /dev/zero "$work/zero.txt"
    for special in fifo zero; do
        run 1 "$special" timeout 20 "$prog" import --db "$db" --company 2 --file "$work/$special.txt" --yes
        out_has "$special" "^\[error\] .*não é um arquivo comum"
    done
    rm -f "$work/fifo.txt" "$work/zero.txt"
    printf 'ABC1234;1;1;2026-13-01;1;1\r\n' >"$work/bad-date.txt"
    run 1 "invalid date" "$prog" import --db "$db" --company 2 --file "$work/bad-date.txt" --yes
    out_has "invalid date" "^\[error\] Não foi possível importar o arquivo. Ocorreu o seguinte erro: .*linha 1"
    run 1 "missing file" "$prog" import --db "$db" --company 2 --file "$work/none.txt" --yes
    out_has "missing file" "^\[error\] Não foi possível importar o arquivo. Ocorreu o seguinte erro: "
    [ "$(runs)" = "$before" ] || fail "a refused file left a run"

    # Companies without a return file (the Ravex layout fetches its routes), and unknown companies.
    run 2 "Ravex company" "$prog" import --db "$db" --company 4 --file "$pathfind" --yes
    err_has "Ravex company" "--file, --from and --to are not taken under the Ravex layout"
    run 1 "unknown company" "$prog" import --db "$db" --company 99 --file "$pathfind" --yes
    err_has "unknown company" "Empresa 99 não encontrada."
done

if [ "$failures" -gt 0 ]; then
    echo "import: $failures failure(s)"
    exit 1
fi
echo "import: all checks passed (${engines[*]})"
