/*
 * Turns the routes a routing program returns into manifests, linking each accepted order to its
 * route's manifest and recording why the others were refused. processaArquivo reads a file and
 * feeds its routes to processaRetorno, which picks one transaction for the whole run or one per
 * route and ends with a message to the user. Within a run, iniciaExecucao must come first, then a
 * header, then importaRota for each route, which creates the manifest before checking and linking
 * its orders. The methods share the current header id, the date, user and freight default read at
 * the start, the cached statements and the result being built. Error counts travel up through
 * return values, while exceptions stop the run and are turned into a result of -1 in
 * processaRetorno.
 */
#include "operations/importacao.h"

#include "dbengine/database.h"
#include "dbengine/dialect.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "operations/errors.h"
#include "operations/importacaotexto.h"
#include "operations/transaction.h"
#include "ui/interaction/interaction.h"

#include <QStringList>
#include <QTime>
#include <exception>

namespace ops {

namespace {

const QString mensagemSucesso = QStringLiteral("Arquivo importado com sucesso!");
const QString mensagemInconsistencias = QStringLiteral(
    "Os pedidos listados não foram importados, existe(m) inconsistência(s) nos dados! Favor verique.");
const QString mensagemFalha =
    QStringLiteral("Não foi possível importar o arquivo. Ocorreu o seguinte erro: ");
const QString mensagemSemRota =
    QStringLiteral("O pedido está numa linha de rota 0, antes da primeira rota, e não tem romaneio.");
const QString mensagemSemPlaca = QStringLiteral("Placa não Cadastrada para a Rota: ");
// Only the list held in memory is cut to this length; gravaInconsistencia binds the whole text.
constexpr int tamanhoMensagemLista = 250;
// Scratch keys of VORTA.CLAUSULA_IN: this run's inconsistency ids, its manifests (read by the
// sequence adjustment), the orders linked to the current manifest.
constexpr int chaveInconsistencias = 1;
// Filled only when the return asks for the sequence adjustment, so otherwise AjustaOrdemPedidos
// finds no rows and does nothing.
constexpr int chaveRomaneios = 2;
constexpr int chavePedidosRomaneio = 3;

// PostgreSQL and SQLite keep an empty string apart from NULL, so an absent text is bound as NULL
// to read the same on every engine.
QVariant textoOuNulo(const QString& texto) {
    return texto.isEmpty() ? QVariant() : QVariant(texto);
}

// The same names in the same order as the SELECT of inconsistenciasGravadas, because that result
// may replace the list built in memory. A column added here has to be added there and in
// registraInconsistencia.
const QStringList& camposInconsistencia() {
    static const QStringList campos{"ID_INCONSISTENCIA", "SEQUENCIAL_ROMANEIO", "SEQUENCIAL_PEDIDO", "PLACA",
                                    "DESCRICAO_INCONSISTENCIA", "CODIGO_EMPRESA", "DATA_IMPORTACAO"};
    return campos;
}

} // namespace

// Must give the same form as the SQL expression codigoVeiculo builds for the same rule, or known
// vehicles stop being found. " ABC-1234 " becomes "ABC 1234" under HifenViraEspaco and "ABC1234"
// under the other two rules. The letters' case is left alone.
QString normalizaPlaca(const QString& placa, RegraPlaca regra) {
    if (regra == RegraPlaca::SemHifenSemEspacoSemAparar)
        return QString(placa).remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    // Trimming also drops tabs and line ends around the plate. The rule handled above removes just
    // hyphens and plain spaces, so a leading tab would stay in its result.
    QString normalizada = placa.trimmed();
    if (regra == RegraPlaca::HifenViraEspaco)
        return normalizada.replace(QLatin1Char('-'), QLatin1Char(' '));
    return normalizada.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
}

ImportacaoRotas::ImportacaoRotas(const OperationContext& contexto, const RegrasImportacao& regras)
    : contexto_(contexto)
    , regras_(regras) {
    resultado_.inconsistencias = dbengine::DataSet(camposInconsistencia());
}

ImportacaoRotas::ImportacaoRotas(const OperationContext& contexto, RegraPlaca regra)
    : ImportacaoRotas(contexto, RegrasImportacao::arquivo(regra)) {}

// For a return whose routes are already in memory; the other overload takes a function that hands
// over the routes one by one, so a large file need not be held as a whole list.
qint64 ImportacaoRotas::processaRetorno(const RetornoRotas& retorno) {
    return processaRetorno(retorno, [&retorno](const std::function<void(const Rota&)>& importa) {
        for (const Rota& rota : retorno.rotas)
            importa(rota);
    });
}

// Gives the header id on full success, 0 when the run ended with inconsistencies and -1 when it
// failed. Any std::exception from the reader, the effects or the database ends here, so callers
// learn of a failure from the result and the message.
qint64 ImportacaoRotas::processaRetorno(const RetornoRotas& retorno, const PercorreRotas& percorre) {
    // The object can serve several runs: nothing of the previous result may remain, and the empty
    // list needs its columns before the first record is appended.
    resultado_ = ResultadoImportacao{};
    resultado_.inconsistencias = dbengine::DataSet(camposInconsistencia());
    try {
        if (regras_.gravacao == PoliticaGravacao::CabecalhoPorRota)
            importaCadaRota(retorno, percorre);
        else
            importaNumaTransacao(retorno, percorre);
    } catch (const std::exception& erro) {
        // Ids already in idsRetorno stay there: with one transaction per route, the routes
        // committed before the failure remain stored. Inconsistencies recorded so far stay in the
        // list too.
        resultado_.resultado = -1;
        resultado_.mensagem = mensagemFalha + QString::fromUtf8(erro.what());
    }
    // After the transaction: on PostgreSQL a failed one could not let them go.
    comandos_.clear();
    // A result above 0 keeps the list from memory, which need not be empty: in a file layout, a
    // route with an unknown vehicle and no orders leaves a record but counts no error.
    if (regras_.inconsistenciasGravadas && resultado_.resultado == 0) {
        // The run is committed: a failing reread must not report it as failed. The list then
        // stays the run's own records.
        try {
            resultado_.inconsistencias = inconsistenciasGravadas();
        } catch (const dbengine::DatabaseError&) {
        }
    }
    mostraMensagem();
    return resultado_.resultado;
}

// The header, manifests, links and effects are committed together or not at all. An exception from
// any step leaves before the commit.
void ImportacaoRotas::importaNumaTransacao(const RetornoRotas& retorno, const PercorreRotas& percorre) {
    TransactionGuard transacao(contexto_.database);
    iniciaExecucao();
    gravaCabecalho(retorno.nomeArquivo);
    int erros = 0;
    percorre([&](const Rota& rota) { erros += importaRota(retorno, rota); });
    // The effects finish before the run is accepted or refused, so what they write through this
    // connection belongs to the same transaction and goes with a rollback.
    for (EfeitoImportacao* efeito : efeitos_)
        efeito->fimExecucao(*this, erros);
    if (erros > 0 && regras_.gravacao == PoliticaGravacao::TudoOuNada) {
        // The rollback undoes the database writes, but the inconsistency list lives in memory and
        // still tells the user what was wrong. A return that brings its own closing message gives
        // -1 instead of 0, which also keeps processaRetorno from rereading the stored records.
        transacao.rollback();
        const bool semLista = !retorno.mensagemSeHouverErros.isEmpty();
        resultado_.resultado = semLista ? -1 : 0;
        resultado_.mensagem = semLista ? retorno.mensagemSeHouverErros : mensagemInconsistencias;
        return;
    }
    // Reached with errors as well when the policy is not all or nothing: the accepted orders are
    // kept, and the file's contents are stored with them. A refused run has already returned, so
    // its contents are never sent to the database.
    if (ehArquivo()) {
        dbengine::Query arquivo(contexto_.database,
                                "UPDATE VORTA_VEN.RETORNO_ROTEIRIZADOR SET ARQUIVO = :ARQUIVO"
                                " WHERE ID_RETORNO_ROTEIRIZADOR = :ID");
        arquivo.failureEndsTransaction().bind("ARQUIVO", retorno.arquivo).bind("ID", idRetorno_).exec();
        // Has to wait until all routes are linked, and runs before the commit so that a failure in
        // it undoes the import as well.
        AjustaOrdemPedidos();
    }
    transacao.commit();
    resultado_.idsRetorno = {idRetorno_};
    // With header 57 and two refused orders, idsRetorno holds 57 but the result is 0: the rest was
    // stored, yet the run does not count as a success.
    resultado_.resultado = erros == 0 ? idRetorno_ : 0;
    resultado_.mensagem = erros == 0 ? mensagemSucesso : mensagemInconsistencias;
}

// Each route gets a header and a transaction of its own, so a failure in the third route leaves
// the first two stored. The effects' closing step has a separate transaction after the last route.
void ImportacaoRotas::importaCadaRota(const RetornoRotas& retorno, const PercorreRotas& percorre) {
    {
        // The inner block ends this guard before the first route opens its own transaction. The
        // commit makes the emptied scratch list permanent, whatever happens to the routes.
        TransactionGuard inicio(contexto_.database);
        iniciaExecucao();
        inicio.commit();
    }
    int erros = 0;
    percorre([&](const Rota& rota) {
        TransactionGuard transacao(contexto_.database);
        gravaCabecalho(retorno.nomeArquivo);
        erros += importaRota(retorno, rota);
        transacao.commit();
        // Added only after the commit, so the list never names a header that was not stored.
        resultado_.idsRetorno.push_back(idRetorno_);
    });
    TransactionGuard fim(contexto_.database);
    for (EfeitoImportacao* efeito : efeitos_)
        efeito->fimExecucao(*this, erros);
    fim.commit();
    // The check for an empty list also protects back(). Headers 10, 11 and 12 without errors give
    // 12; a single refused order among them gives 0.
    const bool semErros = erros == 0 && !resultado_.idsRetorno.empty();
    resultado_.resultado = semErros ? resultado_.idsRetorno.back() : 0;
    resultado_.mensagem = erros == 0 ? mensagemSucesso : mensagemInconsistencias;
}

// For failures before the import starts, when there is no transaction to undo. The user gets the
// same opening words as for a failure during the run.
qint64 ImportacaoRotas::falha(const QString& erro) {
    resultado_ = ResultadoImportacao{};
    resultado_.inconsistencias = dbengine::DataSet(camposInconsistencia());
    resultado_.mensagem = mensagemFalha + erro;
    mostraMensagem();
    return -1;
}

// Both 0 and -1 are shown as errors, so a run that stored part of its orders is not announced as a
// success.
void ImportacaoRotas::mostraMensagem() {
    if (resultado_.resultado > 0)
        contexto_.interaction.inform(resultado_.mensagem);
    else
        contexto_.interaction.error(resultado_.mensagem);
}

// The reader goes over the same bytes twice. The first pass, without a receiver, gives the data of
// the return and lets a malformed file fail before anything is written; the second hands each
// route to the import as it is read.
qint64 ImportacaoRotas::processaArquivo(const QString& caminho, const LeitorRetorno& leitor) {
    ArquivoRetorno arquivo;
    QString paginaDeCodigo;
    RetornoRotas retorno;
    try {
        arquivo = leArquivoRetorno(caminho, tamanhoMaximoRetornoMb());
        paginaDeCodigo = paginaDeCodigoEstacao();
        retorno = leitor(arquivo.bytes, paginaDeCodigo, {});
    } catch (const OperationError& erro) {
        // Only operation and database errors are turned into a result here; another kind, such as
        // UsageError, reaches the caller. In the second pass processaRetorno catches them all.
        return falha(erro.message());
    } catch (const dbengine::DatabaseError& erro) {
        return falha(erro.message());
    }
    retorno.nomeArquivo = arquivo.nome;
    // The lambdas hold references to the bytes and the code page, which is sound because
    // processaRetorno finishes the walk before it returns.
    return processaRetorno(retorno, [&](const std::function<void(const Rota&)>& importa) {
        leitor(arquivo.bytes, paginaDeCodigo, [&importa](Rota&& rota) { importa(rota); });
    });
}

void ImportacaoRotas::iniciaExecucao() {
    // The run's first statement writes (the scratch list), so on SQLite the run holds that
    // file's write lock from its start: a second run waits at its own first statement and never
    // interleaves its order checks with this run's.
    limpaClausulaIn(chaveInconsistencias);
    if (ehArquivo())
        limpaClausulaIn(chaveRomaneios);
    // Read once from the server, so that all headers and inconsistencies of the run carry the same
    // moment even if it lasts past midnight.
    dataImportacao_ = dbengine::Query(contexto_.database, "SELECT SYSDATE FROM DUAL").scalar();
    usuario_ = dbengine::Query(contexto_.database, "SELECT USER FROM DUAL").scalar().toString();
    const std::optional<int> frete = contexto_.company.fretePadrao();
    // The file layouts write "0" for an empty parameter; Visilog leaves the modality empty.
    if (frete)
        fretePadrao_ = ehArquivo() ? QVariant(QString::number(*frete)) : QVariant(*frete);
    else
        fretePadrao_ = ehArquivo() ? QVariant(QStringLiteral("0")) : QVariant();
}

// Sets idRetorno_, which the manifests and links written afterwards refer to. It must therefore
// run before importaRota, and once more for each route when every route has its own header.
void ImportacaoRotas::gravaCabecalho(const QString& nomeArquivo) {
    idRetorno_ = proximo("VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR");
    comando("INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA,"
            " DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO) VALUES (:ID, :EMPRESA, :DATA, :NOME, 'F')")
        .bind("ID", idRetorno_)
        .bind("EMPRESA", contexto_.company.codigo())
        .bind("DATA", dataImportacao_)
        .bind("NOME", textoOuNulo(nomeArquivo))
        .exec();
}

// Gives the number of errors of the route, not of the run. In a file layout with an unknown
// vehicle, a route of three orders gives 3, plus whatever the effects add.
int ImportacaoRotas::importaRota(const RetornoRotas& retorno, const Rota& rota) {
    // These orders come before any route, so there is no manifest to create and the effects are
    // not called. pedidoAceito refuses each of them, and the count equals the number of orders.
    if (rota.semRomaneio) {
        RotaImportada foraDeRota{rota};
        return importaPedidos(retorno, foraDeRota);
    }
    const qint64 romaneio = proximo("VORTA_VEN.SQ_ROMANEIO");
    if (!ehArquivo() && rota.placa.isEmpty()) {
        // The drawn number is not reused: the record names it, and no manifest has it.
        registraInconsistencia(romaneio, 0, QString(), mensagemSemPlaca + rota.codigoRota);
        return 1;
    }
    // An unknown vehicle is recorded but is no error by itself: in the file layouts each order of
    // the route counts one, so a route without orders is stored without vehicle.
    RotaImportada importada{rota, romaneio, codigoVeiculo(romaneio, rota.placa)};
    if (ehArquivo())
        criaRomaneio(romaneio, importada.veiculo, rota, retorno.ajustaSequencia);
    else
        criaRomaneioVisilog(romaneio, importada.veiculo, rota);
    int erros = 0;
    // Called once the manifest row exists and before any order is linked, so an effect can refer
    // to the manifest; an error it reports adds to the count but does not stop the orders.
    for (EfeitoImportacao* efeito : efeitos_)
        erros += efeito->inicioRota(*this, importada);
    erros += importaPedidos(retorno, importada);
    // A Visilog manifest exists to carry orders, so one whose orders were all refused is removed
    // again. This comes before fimRota, where an effect can tell the case by pedidosVinculados
    // being 0. File layouts keep the empty manifest.
    if (!ehArquivo() && importada.pedidosVinculados == 0)
        comando("DELETE FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO = :ROMANEIO")
            .bind("ROMANEIO", romaneio)
            .exec();
    for (EfeitoImportacao* efeito : efeitos_)
        erros += efeito->fimRota(*this, importada);
    return erros;
}

int ImportacaoRotas::importaPedidos(const RetornoRotas& retorno, RotaImportada& importada) {
    int erros = 0;
    for (const PedidoRota& pedido : importada.rota.pedidos) {
        // Checking and linking alternate order by order. If order 500 appears twice in the return,
        // the second check already sees the link made by the first and refuses it; checking all
        // orders beforehand would let both through.
        if (pedidoAceito(importada.romaneio, importada.veiculo, importada.rota, pedido)) {
            vinculaPedido(importada.romaneio, pedido, retorno.ordemNoPedido);
            ++importada.pedidosVinculados;
        } else {
            ++erros;
        }
    }
    return erros;
}

void ImportacaoRotas::criaRomaneio(qint64 romaneio, qint64 veiculo, const Rota& rota, bool ajustaSequencia) {
    dbengine::Query& insere = comando(R"(
INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, DATA_SAIDA, EXPORTACAO,
  TIPO_TRANSPORTE, EXPEDIDO, LIBERADO, VALOR_FRETE, LOCAL_EXPEDICAO, POSSUI_ROMANEIO_TRANSBORDO,
  CODIGO_MODALIDADE_FRETE, FRETE, KM_FINAL, KM_INICIAL, VALE, SOBRA, EM_EXPEDICAO, IMPRESSO_FATURAMENTO,
  IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, PAGAR_DESCARGA, PAGAR_ENTREGA, DESPESA_ADICIONAL_FRETE,
  EXPEDICAO_PALM, USUARIO_VISTO, CODIGO_VEICULO, VALOR_PEDAGIO, ID_RETORNO_ROTEIRIZADOR, POLYLINE_ROTEIRIZADOR)
VALUES (:ROMANEIO, :EMPRESA, SYSDATE, SYSDATE, 0, 'PR', 0, 1, 0, 'L', 0, :MODALIDADE, 'E', :KM, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, :USUARIO, :VEICULO, :PEDAGIO, :RETORNO, :TRAJETO))");
    // The cached statement keeps no vehicle apart from a known one through NULL: codigoVeiculo
    // gives 0 when it finds none, and 0 is not an equipment code.
    insere.bind("ROMANEIO", romaneio)
        .bind("EMPRESA", contexto_.company.codigo())
        .bind("MODALIDADE", fretePadrao_)
        .bind("KM", rota.kmFinal)
        .bind("USUARIO", usuario_)
        .bind("VEICULO", veiculo == 0 ? QVariant() : QVariant(veiculo))
        .bind("PEDAGIO", rota.valorPedagio)
        .bind("RETORNO", idRetorno_)
        .bind("TRAJETO", rota.trajeto ? QVariant(*rota.trajeto) : QVariant())
        .exec();
    if (ajustaSequencia)
        insereClausulaIn(chaveRomaneios, romaneio);
    // The scratch list must hold the orders of one manifest at a time; without this, those of the
    // previous route would still be in it.
    limpaClausulaIn(chavePedidosRomaneio);
}

// When several carriers match the owner's tax number, the ordering makes the one with the lowest
// number the choice on every run.
void ImportacaoRotas::criaRomaneioVisilog(qint64 romaneio, qint64 veiculo, const Rota& rota) {
    // The carrier whose entity has the tax number of the vehicle's owner; none leaves it empty.
    const QVariant transportadora =
        comando("SELECT T.SEQUENCIAL_TRANSPORTADORA FROM VORTA_FRO.EQUIPAMENTO Q"
                " JOIN VORTA_FRO.PROPRIETARIO P ON P.CODIGO_PROPRIETARIO = Q.CODIGO_PROPRIETARIO"
                " JOIN VORTA_VEN.ENTIDADE E ON E.CPF_CNPJ = P.CNPJ_CPF"
                " JOIN VORTA_VEN.TRANSPORTADORA T ON T.ID_ENTIDADE = E.ID_ENTIDADE"
                " WHERE Q.CODIGO_EQUIPAMENTO = :VEICULO ORDER BY T.SEQUENCIAL_TRANSPORTADORA")
            .bind("VEICULO", veiculo)
            .scalar();
    comando(R"(
INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, DATA_SAIDA, EXPORTACAO,
  TIPO_TRANSPORTE, EXPEDIDO, LIBERADO, VALOR_FRETE, LOCAL_EXPEDICAO, POSSUI_ROMANEIO_TRANSBORDO,
  CODIGO_MODALIDADE_FRETE, KM_FINAL, KM_INICIAL, VALE, SOBRA, EM_EXPEDICAO, IMPRESSO_FATURAMENTO,
  IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, PAGAR_DESCARGA, PAGAR_ENTREGA, DESPESA_ADICIONAL_FRETE,
  EXPEDICAO_PALM, USUARIO_VISTO, CODIGO_VEICULO, PLACA_VEICULO, SEQUENCIAL_TRANSPORTADORA, ID_RETORNO_ROTEIRIZADOR)
VALUES (:ROMANEIO, :EMPRESA, SYSDATE, SYSDATE, 0, 'TE', 0, 1, 0, 'L', 0, :MODALIDADE, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, :USUARIO, :VEICULO, :PLACA, :TRANSPORTADORA, :RETORNO))")
        .bind("ROMANEIO", romaneio)
        .bind("EMPRESA", contexto_.company.codigo())
        .bind("MODALIDADE", fretePadrao_)
        .bind("USUARIO", usuario_)
        .bind("VEICULO", veiculo)
        .bind("PLACA", rota.placa)
        .bind("TRANSPORTADORA", transportadora)
        .bind("RETORNO", idRetorno_)
        .exec();
}

// Stops at the first check that fails, so an order gets at most one record per attempt: one that
// is both linked and cancelled is reported as linked. The company check goes first because it also
// takes the row lock the later checks depend on.
bool ImportacaoRotas::pedidoAceito(qint64 romaneio, qint64 veiculo, const Rota& rota,
                                   const PedidoRota& pedido) {
    if (pedidoNaoEhEmpresaCorrente(romaneio, pedido.pedido, pedido.placa) ||
        pedidoTemRomaneio(romaneio, pedido.pedido, pedido.placa) ||
        pedidoCancelado(romaneio, pedido.pedido, pedido.placa))
        return false;
    // An order before the first route has no manifest to go to: say so, or the run would be
    // refused with nothing listed.
    if (rota.semRomaneio) {
        registraInconsistencia(romaneio, pedido.pedido, pedido.placa, mensagemSemRota);
        return false;
    }
    // The last two checks write no record: the route's "Veículo não cadastrado." stands for the
    // first, and the reader's own check has its closing message.
    return (!ehArquivo() || veiculo > 0) && pedido.aceitoPeloLeitor;
}

bool ImportacaoRotas::pedidoNaoEhEmpresaCorrente(qint64 romaneio, qint64 pedido, const QString& placa) {
    // The order's row stays locked until the run ends, so a concurrent run waits here and then
    // sees this run's link.
    QString sql = QStringLiteral("SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO"
                                 " WHERE SEQUENCIAL_PEDIDO = :PEDIDO AND CODIGO_EMPRESA = :EMPRESA");
    // SQLite has no FOR UPDATE; there the write lock taken by the run's first statement keeps
    // other runs out.
    if (contexto_.database.dialect().engine() == dbengine::Engine::PostgreSQL)
        sql += QStringLiteral(" FOR UPDATE");
    dbengine::Query& consulta = comando(sql);
    consulta.bind("PEDIDO", pedido).bind("EMPRESA", contexto_.company.codigo());
    // A number that does not exist at all gives no row either, and is recorded with the same
    // message as another company's order.
    if (!consulta.scalar().isNull())
        return false;
    registraInconsistencia(romaneio, pedido, placa, QStringLiteral("O pedido não é da empresa selecionada."));
    return true;
}

// Sees the links this run has made so far, since it reads in the same transaction. Because of the
// inner join, an order that names a manifest with no row in ROMANEIO counts as free.
bool ImportacaoRotas::pedidoTemRomaneio(qint64 romaneio, qint64 pedido, const QString& placa) {
    dbengine::Query& consulta =
        comando("SELECT R.SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO P JOIN VORTA_VEN.ROMANEIO R"
                " ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO"
                " WHERE P.SEQUENCIAL_PEDIDO = :PEDIDO AND P.CODIGO_EMPRESA = :EMPRESA");
    consulta.bind("PEDIDO", pedido).bind("EMPRESA", contexto_.company.codigo());
    const QVariant vinculado = consulta.scalar();
    if (vinculado.isNull())
        return false;
    registraInconsistencia(
        romaneio, pedido, placa,
        QStringLiteral("O pedido já está vinculado ao romaneio %1.").arg(vinculado.toLongLong()));
    return true;
}

bool ImportacaoRotas::pedidoCancelado(qint64 romaneio, qint64 pedido, const QString& placa) {
    dbengine::Query& consulta =
        comando("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :PEDIDO"
                " AND CODIGO_EMPRESA = :EMPRESA AND SITUACAO IN ('C', 'R')");
    consulta.bind("PEDIDO", pedido).bind("EMPRESA", contexto_.company.codigo());
    // COUNT gives a row even when nothing matches, so the test is against zero and not against
    // null as in the checks above.
    if (consulta.scalar().toLongLong() == 0)
        return false;
    registraInconsistencia(romaneio, pedido, placa, QStringLiteral("O pedido está cancelado ou reprovado."));
    return true;
}

// Gives 0 when no active vehicle matches, after recording it. Stored and received plates are
// brought to the same form before comparing: under SemHifenSemEspaco, a stored "ABC-1234" and a
// received "ABC 1234" both become "ABC1234". Of several matches the lowest code is taken.
qint64 ImportacaoRotas::codigoVeiculo(qint64 romaneio, const QString& placa) {
    QString armazenada;
    switch (regras_.placa) {
    case RegraPlaca::HifenViraEspaco:
        armazenada = QStringLiteral("REPLACE(TRIM(NUMERO_PLACA), '-', ' ')");
        break;
    case RegraPlaca::SemHifenSemEspaco:
        armazenada = QStringLiteral("REPLACE(REPLACE(TRIM(NUMERO_PLACA), '-', ''), ' ', '')");
        break;
    case RegraPlaca::SemHifenSemEspacoSemAparar:
        armazenada = QStringLiteral("REPLACE(REPLACE(NUMERO_PLACA, '-', ''), ' ', '')");
        break;
    }
    dbengine::Query& consulta = comando("SELECT CODIGO_EQUIPAMENTO FROM VORTA_FRO.EQUIPAMENTO"
                                        " WHERE ATIVO_INATIVO = 'A' AND " +
                                        armazenada + " = :PLACA ORDER BY CODIGO_EQUIPAMENTO");
    consulta.bind("PLACA", normalizaPlaca(placa, regras_.placa));
    const QVariant codigo = consulta.scalar();
    if (!codigo.isNull())
        return codigo.toLongLong();
    registraInconsistencia(romaneio, 0, placa, QStringLiteral("Veículo não cadastrado."));
    return 0;
}

// Goes by the order alone, across all runs, so records left by earlier imports of the same order
// disappear as well and only the newest reason remains.
void ImportacaoRotas::limpaInconsistenciaPedido(qint64 /*romaneio*/, qint64 pedido) {
    comando("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE SEQUENCIAL_PEDIDO = :PEDIDO")
        .bind("PEDIDO", pedido)
        .exec();
}

// Writes the link row of this return and then the order itself. The update of SEQUENCIAL_ROMANEIO
// is what makes pedidoTemRomaneio refuse the order from then on.
void ImportacaoRotas::vinculaPedido(qint64 romaneio, const PedidoRota& pedido, bool ordemNoPedido) {
    // The link's id drawn in the insert itself: one statement less per order.
    dbengine::Query& vinculo = comando(R"(
INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO (ID_RETORNO_ROTEIRIZADOR_PEDIDO, ID_RETORNO_ROTEIRIZADOR,
  CODIGO_EMPRESA, PLACA, ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO, CODIGO_ROTA_VISILOG)
VALUES (VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_PEDIDO.NEXTVAL, :RETORNO, :EMPRESA, :PLACA, :ORDEM, :PEDIDO, :ROTA))");
    const QVariant ordem = pedido.ordemCarregamento ? QVariant(*pedido.ordemCarregamento) : QVariant();
    vinculo.bind("RETORNO", idRetorno_)
        .bind("EMPRESA", contexto_.company.codigo())
        .bind("PLACA", textoOuNulo(pedido.placa))
        .bind("ORDEM", ordem)
        .bind("PEDIDO", pedido.pedido)
        .bind("ROTA", pedido.codigoRota ? QVariant(*pedido.codigoRota) : QVariant())
        .exec();

    QString colunas = QStringLiteral("SEQUENCIAL_ROMANEIO = :ROMANEIO, USUARIO_INCLUSAO_ROMANEIO = :USUARIO,"
                                     " DATA_INCLUSAO_ROMANEIO = SYSDATE");
    // Without both conditions the order's own loading sequence stays as it was; the link row gets
    // the sequence, or NULL, either way.
    const bool gravaOrdem = ordemNoPedido && pedido.ordemCarregamento;
    if (gravaOrdem)
        colunas += QStringLiteral(", ORDEM_CARREGAMENTO = :ORDEM");
    // Column names cannot be bound, so they become part of the text while their values go through
    // numbered placeholders: two extra columns use :EXTRA0 and :EXTRA1. The loop that binds them
    // must follow the same indexes.
    for (std::size_t indice = 0; indice < pedido.colunasExtras.size(); ++indice)
        colunas += QStringLiteral(", %1 = :EXTRA%2").arg(pedido.colunasExtras[indice].first).arg(indice);
    dbengine::Query& atualiza =
        comando("UPDATE VORTA_VEN.PEDIDO SET " + colunas + " WHERE SEQUENCIAL_PEDIDO = :PEDIDO");
    atualiza.bind("ROMANEIO", romaneio).bind("USUARIO", usuario_).bind("PEDIDO", pedido.pedido);
    if (gravaOrdem)
        atualiza.bind("ORDEM", ordem);
    for (std::size_t indice = 0; indice < pedido.colunasExtras.size(); ++indice)
        atualiza.bind(QStringLiteral("EXTRA%1").arg(indice), pedido.colunasExtras[indice].second);
    atualiza.exec();
    if (ehArquivo())
        insereClausulaIn(chavePedidosRomaneio, pedido.pedido);
}

void ImportacaoRotas::AjustaOrdemPedidos() {
    dbengine::Query romaneios(contexto_.database,
                              "SELECT NUMERO FROM VORTA.CLAUSULA_IN WHERE CHAVE = :CHAVE ORDER BY NUMERO");
    // The whole list is read before the first adjustment, so the function runs with no cursor open
    // on the scratch table.
    const dbengine::DataSet criados = romaneios.bind("CHAVE", chaveRomaneios).open();
    dbengine::Query& ajusta =
        comando("SELECT VORTA_VEN.PKG_ROMANEIO.AJUSTA_SEQUENCIA_PEDIDOS(:ROMANEIO) FROM DUAL");
    // The function is called for what it does in the database; the value it returns is dropped.
    for (int linha = 0; linha < criados.rowCount(); ++linha)
        ajusta.bind("ROMANEIO", criados.value(linha, 0).toLongLong()).scalar();
}

void ImportacaoRotas::limpaClausulaIn(int chave) {
    comando("DELETE FROM VORTA.CLAUSULA_IN WHERE CHAVE = :CHAVE").bind("CHAVE", chave).exec();
}

void ImportacaoRotas::insereClausulaIn(int chave, qint64 numero) {
    comando("INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:CHAVE, :NUMERO)")
        .bind("CHAVE", chave)
        .bind("NUMERO", numero)
        .exec();
}

// Keeps each record in up to three places: the list in memory, the scratch list of ids and, when
// the rules ask for it, the table. Old records of the order are deleted before the new one is
// inserted, or the delete would take the new one too.
void ImportacaoRotas::registraInconsistencia(qint64 romaneio, qint64 pedido, const QString& placa,
                                             const QString& texto) {
    // Order 0 marks a record about the route or its vehicle, which has no earlier records of an
    // order to replace.
    if (pedido != 0)
        limpaInconsistenciaPedido(romaneio, pedido);
    const qint64 id = proximo("VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_INCON");
    insereClausulaIn(chaveInconsistencias, id);
    if (regras_.inconsistenciasGravadas)
        gravaInconsistencia(id, romaneio, pedido, placa, texto);
    dbengine::DataSet& lista = resultado_.inconsistencias;
    lista.append();
    lista.setValue("ID_INCONSISTENCIA", id);
    lista.setValue("SEQUENCIAL_ROMANEIO", romaneio);
    lista.setValue("SEQUENCIAL_PEDIDO", pedido);
    lista.setValue("PLACA", textoOuNulo(placa));
    lista.setValue("DESCRICAO_INCONSISTENCIA", texto.left(tamanhoMensagemLista));
    lista.setValue("CODIGO_EMPRESA", contexto_.company.codigo());
    lista.setValue("DATA_IMPORTACAO", dataImportacao_);
    lista.post();
}

void ImportacaoRotas::gravaInconsistencia(qint64 id, qint64 romaneio, qint64 pedido, const QString& placa,
                                          const QString& texto) {
    // Stored with the server's date alone.
    QDateTime dia = dataImportacao();
    // A run at 14:35 is stored as 00:00 of that day, while the list in memory keeps the full time.
    dia.setTime(QTime(0, 0));
    comando("INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS (ID_INCONSISTENCIA, SEQUENCIAL_ROMANEIO,"
            " SEQUENCIAL_PEDIDO, DESCRICAO_INCONSISTENCIA, CODIGO_EMPRESA, DATA_IMPORTACAO, PLACA)"
            " VALUES (:ID, :ROMANEIO, :PEDIDO, :TEXTO, :EMPRESA, :DATA, :PLACA)")
        .bind("ID", id)
        .bind("ROMANEIO", romaneio)
        .bind("PEDIDO", pedido)
        .bind("TEXTO", texto)
        .bind("EMPRESA", contexto_.company.codigo())
        .bind("DATA", dia)
        .bind("PLACA", textoOuNulo(placa))
        .exec();
}

dbengine::DataSet ImportacaoRotas::inconsistenciasGravadas() {
    // An order recorded twice in the run keeps only its latest record: the list shows what is
    // stored now.
    dbengine::Query gravadas(contexto_.database, R"(
SELECT I.ID_INCONSISTENCIA, I.SEQUENCIAL_ROMANEIO, I.SEQUENCIAL_PEDIDO, I.PLACA, I.DESCRICAO_INCONSISTENCIA,
  I.CODIGO_EMPRESA, I.DATA_IMPORTACAO
FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS I
JOIN VORTA.CLAUSULA_IN C ON C.CHAVE = :CHAVE AND C.NUMERO = I.ID_INCONSISTENCIA
ORDER BY I.SEQUENCIAL_PEDIDO, I.ID_INCONSISTENCIA)");
    // If order 500 was recorded as id 8 and then as id 9, both ids are in the scratch list, but
    // row 8 was deleted and the join gives only 9.
    return gravadas.bind("CHAVE", chaveInconsistencias).open();
}

// The sequence name is an identifier and cannot be bound, hence the concatenation. Numbers may be
// drawn and never stored, so gaps are normal.
qint64 ImportacaoRotas::proximo(const QString& sequencia) {
    return comando("SELECT " + sequencia + ".NEXTVAL FROM DUAL").scalar().toLongLong();
}

// One prepared statement for each distinct SQL text, reused until processaRetorno clears the
// cache. Two callers with the same text share the same object, so each must bind every placeholder
// again before running it. The query lives behind a pointer, which keeps the returned reference
// valid while other statements are added.
dbengine::Query& ImportacaoRotas::comando(const QString& sql) {
    std::shared_ptr<dbengine::Query>& guardado = comandos_[sql];
    if (!guardado) {
        guardado = std::make_shared<dbengine::Query>(contexto_.database, sql);
        guardado->keepPrepared().failureEndsTransaction();
    }
    return *guardado;
}

} // namespace ops
