#!/usr/bin/env bash
# roteirizacao load end to end on a small demo host database (SQLite and, when ROTEIRIZACAO_TEST_PG
# names a server, PostgreSQL): the page's lists, every load of company 1 (Pathfind) and company 2
# (Roadnet) writing its file, a load the layout does not offer, a company without remittance folder,
# wrong usage, and the vehicles of company 4 (Ravex) registered with ravex-sim, a failing vehicle
# before a good one, then none marked.
#   load_test.sh BIN_FOLDER
set -u
bin=${1:?folder of roteirizacao and ravex-sim}
prog="$bin/roteirizacao"
sim="$bin/ravex-sim"
source "$(dirname "$0")/testlib.sh"
engine_script_setup
password="p4ss-$$-$RANDOM"

# The one path of the "file:" lines of the last run; fails unless there is exactly one.
written_file() { # description prefix
    local files
    files=$(sed -n 's/^file: //p' "$work/out")
    [ "$(grep -c . <<<"$files")" = 1 ] || { fail "$1: not one file written: $files"; return 1; }
    case "$(basename "$files")" in "$2"-*) ;; *) fail "$1: $files is not a $2 file" ;; esac
    [ -s "$files" ] || fail "$1: $files is empty"
    file=$files
}
# all_lines_long FILE N: every line of FILE is N characters long without its CR LF (the files are
# in a single-byte code page), and there is at least one.
all_lines_long() {
    [ -s "$1" ] && LC_ALL=C awk -v n="$2" '{ sub(/\r$/, ""); if (length($0) != n) bad = 1 } END { exit bad }' "$1"
}
folder_files() { find "$work/data/roteirizacao/remessa/empresa_0$1" -type f 2>/dev/null | wc -l; }

for engine in "${engines[@]}"; do
    rm -rf "$work/db" "$work/data"
    engine_db "$engine" "load_$$"
    run 0 "init-db" "$prog" init-db --db "$db" --demo --orders 300 --seed 3

    # The page's lists.
    run 0 "groups list" "$prog" load --db "$db" --company 1 --products --list
    [ "$(head -n 1 "$work/out")" = "CODIGO_GRUPO	GRUPO	CODIGO_FAMILIA	FAMILIA" ] || fail "groups list: header $(head -n 1 "$work/out")"
    group=$(awk -F'\t' 'NR == 2 { print $3 ":" $1 }' "$work/out")
    [ -n "$group" ] || fail "groups list: no group"
    run 0 "vehicles list json" "$prog" load --db "$db" --company 1 --vehicles --list --format json
    out_has "vehicles list json" '"NUMERO_PLACA": '
    out_has "vehicles list json" '"ID_INTEGRACAO_RAVEX": '
    run 0 "customers list" "$prog" load --db "$db" --company 1 --customers --list
    [ "$(grep -c . "$work/out")" -gt 1 ] || fail "customers list: no customer in the last 360 days"
    run 0 "customers list of a period without orders" "$prog" load --db "$db" --company 1 --customers --list \
        --from 01/01/2000 --to 31/01/2000
    [ "$(grep -c . "$work/out")" = 1 ] || fail "customers list of 2000: rows printed"

    # Company 1, Pathfind: the three files.
    run 0 "pathfind products" "$prog" load --db "$db" --company 1 --products --groups "$group" --yes
    out_has "pathfind products" "^\[information\] Arquivo gerado com sucesso!$"
    written_file "pathfind products" REMESSA_PRODUTO && all_lines_long "$file" 153 ||
        fail "pathfind products: a line is not 153 characters"
    run 0 "pathfind vehicles" "$prog" load --db "$db" --company 1 --vehicles --all --yes
    written_file "pathfind vehicles" REMESSA_VEICULO && all_lines_long "$file" 71 ||
        fail "pathfind vehicles: a line is not 71 characters"
    run 0 "pathfind customers" "$prog" load --db "$db" --company 1 --customers
    written_file "pathfind customers" REMESSA_CLIENTE && all_lines_long "$file" 237 ||
        fail "pathfind customers: a line is not 237 characters"

    # Company 2, Roadnet: products and customers; its vehicles are no load of the layout.
    run 0 "roadnet products" "$prog" load --db "$db" --company 2 --products --all --yes
    written_file "roadnet products" REMESSA_PRODUTO &&
        { head -n 1 "$file" | grep -q '^[^;]*;[^;]*;'$'\r''$' || fail "roadnet products: $(head -n 1 "$file")"; }
    run 0 "roadnet customers" "$prog" load --db "$db" --company 2 --customers --from 01/01/2000 \
        --to "$(date +%d/%m/%Y)"
    out_has "roadnet customers" "^\[information\] Arquivo gerado com sucesso!$"
    written_file "roadnet customers" REMESSA_CLIENTE && all_lines_long "$file" 237 ||
        fail "roadnet customers: a line is not 237 characters"
    before=$(folder_files 2)
    run 1 "roadnet vehicles" "$prog" load --db "$db" --company 2 --vehicles --all --yes
    out_has "roadnet vehicles" "^\[error\] Carga de veículos não disponível para o layout da empresa\.$"
    [ "$(folder_files 2)" = "$before" ] || fail "roadnet vehicles: a file was written"

    # Company 2 without a remittance folder: told so, nothing written.
    "$prog" sql --db "$db" -c "UPDATE VORTA_VEN.PARAMETROS SET CAMINHO_GRAVACAO_ARQUIVO_EXP = NULL
        WHERE CODIGO_EMPRESA = 2" >/dev/null
    run 1 "no remittance folder" "$prog" load --db "$db" --company 2 --products --all --yes
    out_has "no remittance folder" "^\[error\] OPERAÇÃO NÃO PERMITIDA! É necessário configurar o \"Caminho Arquivo Exportação\""
    out_lacks "no remittance folder" "^file: "
    [ "$(folder_files 2)" = "$before" ] || fail "no remittance folder: a file was written"

    # Company 5, the generic layout (1): no load of the page.
    [ "$(value "SELECT LAYOUT_EXPORTACAO_DADOS FROM VORTA_VEN.PARAMETROS WHERE CODIGO_EMPRESA = 5")" = 1 ] ||
        fail "company 5 is not of layout 1"
    run 1 "layout 1 customers" "$prog" load --db "$db" --company 5 --customers
    out_has "layout 1 customers" "^\[error\] Carga de clientes não disponível para o layout da empresa\.$"
    out_lacks "layout 1 customers" "^file: "
    [ "$(folder_files 5)" = 0 ] || fail "layout 1: a file was written"

    # The question unanswered: nothing written, status 0.
    before=$(folder_files 1)
    run 0 "no --yes" "$prog" load --db "$db" --company 1 --products --all
    out_has "no --yes" "^\[confirmation\] Deseja gerar a carga inicial dos produtos selecionados?$"
    out_lacks "no --yes" "^file: "
    [ "$(folder_files 1)" = "$before" ] || fail "no --yes: a file was written"

    # Wrong usage: nothing runs.
    for arguments in "--products --all" "--company 1" "--company 1 --products" "--company 1 --products --vehicles --all" \
        "--company 1 --products --groups 1" "--company 1 --products --groups 1:x" "--company 1 --products --groups 999:1" \
        "--company 1 --products --all --groups $group" "--company 1 --products --codes 1" \
        "--company 1 --vehicles --codes 0" "--company 1 --vehicles --codes 999999" "--company 1 --vehicles --all --list" \
        "--company 1 --customers --from 01/01/2026" "--company 1 --customers --to 01/01/2026" \
        "--company 1 --customers --all" "--company 1 --customers --from 02/01/2026 --to 01/01/2026" \
        "--company 1 --products --all --format json" "--company 1 --products --list --format xml" \
        "--company 1 --vehicles --all --from 01/01/2026 --to 02/01/2026"; do
        run 2 "load $arguments is wrong usage" "$prog" load --db "$db" $arguments --yes
        err_has "load $arguments" "^usage: roteirizacao"
    done
    [ "$(folder_files 1)" = "$before" ] || fail "wrong usage wrote a file"

    # Company 4, Ravex: its vehicles registered one run each; a vehicle whose owner Ravex does not
    # know fails and the next one still registers.
    good=$(value "SELECT MIN(CODIGO_EQUIPAMENTO) FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EMPRESA = 4 AND ATIVO_INATIVO = 'A'")
    owner=$(value "SELECT P.CNPJ_CPF FROM VORTA_FRO.PROPRIETARIO P JOIN VORTA_FRO.EQUIPAMENTO E
        ON E.CODIGO_PROPRIETARIO = P.CODIGO_PROPRIETARIO WHERE E.CODIGO_EQUIPAMENTO = $good")
    start_ravex_sim "$password" --transportadora "$owner:Transportes do Teste"
    "$prog" sql --db "$db" -c "UPDATE VORTA_MAT.INTEGRACAO_API SET USUARIO = 'ravex-teste', SENHA = '$password';
        UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, 'http://127.0.0.1:8583', '$address');
        INSERT INTO VORTA_FRO.PROPRIETARIO (CODIGO_PROPRIETARIO, DESCRICAO) VALUES (9901, 'Sem Cadastro');
        INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO, CODIGO_PROPRIETARIO,
            CODIGO_TIPO, CODIGO_EMPRESA, NUMERO_PATRIMONIO, TARA_KG) VALUES (9902, 'OWN0E01', 'A', 9901, 1, 4, 'F9902', 7000)" >/dev/null
    run 1 "ravex vehicles" "$prog" load --db "$db" --company 4 --vehicles --codes "9902,$good" --yes
    out_has "ravex vehicles" "^\[confirmation\] Deseja gerar a carga inicial dos veículos selecionados?$"
    out_has "ravex vehicles" "^\[highlight\] Transportadora não localizada$"
    [ "$(grep -c '^\[green\] Veículo enviado com sucesso\.\.\.$' "$work/out")" = 1 ] ||
        fail "ravex vehicles: not one vehicle sent"
    out_lacks "ravex vehicles" "^file: "
    [ -n "$(value "SELECT COALESCE(ID_INTEGRACAO_RAVEX, '') FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EQUIPAMENTO = $good")" ] ||
        fail "ravex vehicles: the good vehicle got no id"
    [ -z "$(value "SELECT COALESCE(ID_INTEGRACAO_RAVEX, '') FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EQUIPAMENTO = 9902")" ] ||
        fail "ravex vehicles: the vehicle of an unknown owner got an id"
    grep -qF -- "$password" "$work/out" "$work/err" && fail "ravex vehicles: the password was printed"
    run 0 "ravex vehicle again" "$prog" load --db "$db" --company 4 --vehicles --codes "$good" --yes
    run 1 "ravex products" "$prog" load --db "$db" --company 4 --products --all --yes
    out_has "ravex products" "^\[error\] Carga de produtos não disponível para o layout da empresa\.$"
    [ "$(folder_files 4)" = 0 ] || fail "ravex: a file was written"
    # No active vehicle: --all marks none, which the registration refuses as the files do.
    "$prog" sql --db "$db" -c "UPDATE VORTA_FRO.EQUIPAMENTO SET ATIVO_INATIVO = 'I'" >/dev/null
    run 1 "ravex without vehicles" "$prog" load --db "$db" --company 4 --vehicles --all --yes
    out_has "ravex without vehicles" "^\[error\] OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um veículo\. Por favor verifique\.$"
    out_lacks "ravex without vehicles" "^\[green\] "
    stop_sim
done

if [ "$failures" -gt 0 ]; then
    echo "load: $failures failure(s)"
    exit 1
fi
echo "load: all checks passed (${engines[*]})"
