#include "operations/importacao.h"

#include "dbengine/database.h"
#include "dbengine/dialect.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "operations/errors.h"
#include "operations/importacaotexto.h"
#include "operations/transaction.h"
#include "ui/interaction/interaction.h"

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
constexpr int tamanhoMensagemLista = 250;
// Scratch keys of VORTA.CLAUSULA_IN: this run's inconsistency ids, its manifests (read by the
// sequence adjustment), the orders linked to the current manifest.
constexpr int chaveInconsistencias = 1;
constexpr int chaveRomaneios = 2;
constexpr int chavePedidosRomaneio = 3;

QVariant textoOuNulo(const QString& texto) {
    return texto.isEmpty() ? QVariant() : QVariant(texto);
}

} // namespace

QString normalizaPlaca(const QString& placa, RegraPlaca regra) {
    QString normalizada = placa.trimmed();
    if (regra == RegraPlaca::HifenViraEspaco)
        return normalizada.replace(QLatin1Char('-'), QLatin1Char(' '));
    return normalizada.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
}

ImportacaoRotas::ImportacaoRotas(const OperationContext& contexto, RegraPlaca regra)
    : contexto_(contexto)
    , regra_(regra)
    , inconsistencias_({"ID_INCONSISTENCIA", "SEQUENCIAL_ROMANEIO", "SEQUENCIAL_PEDIDO", "PLACA",
                        "DESCRICAO_INCONSISTENCIA", "CODIGO_EMPRESA", "DATA_IMPORTACAO"}) {}

qint64 ImportacaoRotas::processaRetorno(const RetornoRotas& retorno) {
    return processaRetorno(retorno, [&retorno](const std::function<void(const Rota&)>& importa) {
        for (const Rota& rota : retorno.rotas)
            importa(rota);
    });
}

qint64 ImportacaoRotas::processaRetorno(const RetornoRotas& retorno, const PercorreRotas& percorre) {
    inconsistencias_ = dbengine::DataSet(inconsistencias_.fieldNames());
    qint64 resultado = -1;
    try {
        TransactionGuard transacao(contexto_.database);
        const int erros = importaRotas(retorno, percorre);
        if (erros > 0) {
            transacao.rollback();
            const bool semLista = !retorno.mensagemSeHouverErros.isEmpty();
            resultado = semLista ? -1 : 0;
            mensagem_ = semLista ? retorno.mensagemSeHouverErros : mensagemInconsistencias;
        } else {
            dbengine::Query arquivo(contexto_.database,
                                    "UPDATE VORTA_VEN.RETORNO_ROTEIRIZADOR SET ARQUIVO = :ARQUIVO"
                                    " WHERE ID_RETORNO_ROTEIRIZADOR = :ID");
            arquivo.failureEndsTransaction().bind("ARQUIVO", retorno.arquivo).bind("ID", idRetorno_).exec();
            AjustaOrdemPedidos();
            transacao.commit();
            resultado = idRetorno_;
            mensagem_ = mensagemSucesso;
        }
    } catch (const std::exception& erro) {
        resultado = -1;
        mensagem_ = mensagemFalha + QString::fromUtf8(erro.what());
    }
    // After the transaction: on PostgreSQL a failed one could not let them go.
    comandos_.clear();
    if (resultado > 0)
        contexto_.interaction.inform(mensagem_);
    else
        contexto_.interaction.error(mensagem_);
    return resultado;
}

qint64 ImportacaoRotas::falha(const QString& erro) {
    inconsistencias_ = dbengine::DataSet(inconsistencias_.fieldNames());
    mensagem_ = mensagemFalha + erro;
    contexto_.interaction.error(mensagem_);
    return -1;
}

qint64 ImportacaoRotas::processaArquivo(const QString& caminho, const LeitorRetorno& leitor) {
    ArquivoRetorno arquivo;
    QString paginaDeCodigo;
    RetornoRotas retorno;
    try {
        arquivo = leArquivoRetorno(caminho, tamanhoMaximoRetornoMb());
        paginaDeCodigo = paginaDeCodigoEstacao();
        retorno = leitor(arquivo.bytes, paginaDeCodigo, {});
    } catch (const OperationError& erro) {
        return falha(erro.message());
    } catch (const dbengine::DatabaseError& erro) {
        return falha(erro.message());
    }
    retorno.nomeArquivo = arquivo.nome;
    return processaRetorno(retorno, [&](const std::function<void(const Rota&)>& importa) {
        leitor(arquivo.bytes, paginaDeCodigo, [&importa](Rota&& rota) { importa(rota); });
    });
}

int ImportacaoRotas::importaRotas(const RetornoRotas& retorno, const PercorreRotas& percorre) {
    // The run's first statement writes (the scratch list), so on SQLite the run holds that
    // file's write lock from its start: a second run waits at its own first statement and never
    // interleaves its order checks with this run's.
    limpaClausulaIn(chaveInconsistencias);
    limpaClausulaIn(chaveRomaneios);
    idRetorno_ = proximo("VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR");
    dataImportacao_ = dbengine::Query(contexto_.database, "SELECT SYSDATE FROM DUAL").scalar();
    usuario_ = dbengine::Query(contexto_.database, "SELECT USER FROM DUAL").scalar().toString();
    const std::optional<int> frete = contexto_.company.fretePadrao();
    fretePadrao_ = frete ? QString::number(*frete) : QStringLiteral("0");

    dbengine::Query cabecalho(
        contexto_.database,
        "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA,"
        " DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO) VALUES (:ID, :EMPRESA, :DATA, :NOME, 'F')");
    cabecalho.bind("ID", idRetorno_)
        .bind("EMPRESA", contexto_.company.codigo())
        .bind("DATA", dataImportacao_)
        .bind("NOME", textoOuNulo(retorno.nomeArquivo))
        .exec();

    int erros = 0;
    percorre([&](const Rota& rota) {
        qint64 romaneio = 0;
        qint64 veiculo = 0;
        if (!rota.semRomaneio) {
            romaneio = proximo("VORTA_VEN.SQ_ROMANEIO");
            // An unknown vehicle is recorded but is no error by itself: each order of the route
            // counts one, so a route without orders is stored without vehicle.
            veiculo = codigoVeiculo(romaneio, rota.placa);
            criaRomaneio(romaneio, veiculo, rota, retorno.ajustaSequencia);
            erros += romaneioCriado(romaneio, rota);
        }
        for (const PedidoRota& pedido : rota.pedidos) {
            if (pedidoAceito(romaneio, veiculo, rota, pedido))
                vinculaPedido(romaneio, pedido, retorno.ordemNoPedido);
            else
                ++erros;
        }
    });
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
    limpaClausulaIn(chavePedidosRomaneio);
}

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
    return veiculo > 0 && pedido.aceitoPeloLeitor;
}

bool ImportacaoRotas::pedidoNaoEhEmpresaCorrente(qint64 romaneio, qint64 pedido, const QString& placa) {
    // The order's row stays locked until the run ends, so a concurrent run waits here and then
    // sees this run's link.
    QString sql = QStringLiteral("SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO"
                                 " WHERE SEQUENCIAL_PEDIDO = :PEDIDO AND CODIGO_EMPRESA = :EMPRESA");
    if (contexto_.database.dialect().engine() == dbengine::Engine::PostgreSQL)
        sql += QStringLiteral(" FOR UPDATE");
    dbengine::Query& consulta = comando(sql);
    consulta.bind("PEDIDO", pedido).bind("EMPRESA", contexto_.company.codigo());
    if (!consulta.scalar().isNull())
        return false;
    registraInconsistencia(romaneio, pedido, placa, QStringLiteral("O pedido não é da empresa selecionada."));
    return true;
}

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
    if (consulta.scalar().toLongLong() == 0)
        return false;
    registraInconsistencia(romaneio, pedido, placa, QStringLiteral("O pedido está cancelado ou reprovado."));
    return true;
}

qint64 ImportacaoRotas::codigoVeiculo(qint64 romaneio, const QString& placa) {
    const QString armazenada = regra_ == RegraPlaca::HifenViraEspaco
                                   ? QStringLiteral("REPLACE(TRIM(NUMERO_PLACA), '-', ' ')")
                                   : QStringLiteral("REPLACE(REPLACE(TRIM(NUMERO_PLACA), '-', ''), ' ', '')");
    dbengine::Query& consulta = comando("SELECT CODIGO_EQUIPAMENTO FROM VORTA_FRO.EQUIPAMENTO"
                                        " WHERE ATIVO_INATIVO = 'A' AND " +
                                        armazenada + " = :PLACA ORDER BY CODIGO_EQUIPAMENTO");
    consulta.bind("PLACA", normalizaPlaca(placa, regra_));
    const QVariant codigo = consulta.scalar();
    if (!codigo.isNull())
        return codigo.toLongLong();
    registraInconsistencia(romaneio, 0, placa, QStringLiteral("Veículo não cadastrado."));
    return 0;
}

void ImportacaoRotas::limpaInconsistenciaPedido(qint64 /*romaneio*/, qint64 pedido) {
    comando("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE SEQUENCIAL_PEDIDO = :PEDIDO")
        .bind("PEDIDO", pedido)
        .exec();
}

void ImportacaoRotas::vinculaPedido(qint64 romaneio, const PedidoRota& pedido, bool ordemNoPedido) {
    // The link's id drawn in the insert itself: one statement less per order.
    dbengine::Query& vinculo = comando(R"(
INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO (ID_RETORNO_ROTEIRIZADOR_PEDIDO, ID_RETORNO_ROTEIRIZADOR,
  CODIGO_EMPRESA, PLACA, ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO)
VALUES (VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_PEDIDO.NEXTVAL, :RETORNO, :EMPRESA, :PLACA, :ORDEM, :PEDIDO))");
    const QVariant ordem = pedido.ordemCarregamento ? QVariant(*pedido.ordemCarregamento) : QVariant();
    vinculo.bind("RETORNO", idRetorno_)
        .bind("EMPRESA", contexto_.company.codigo())
        .bind("PLACA", textoOuNulo(pedido.placa))
        .bind("ORDEM", ordem)
        .bind("PEDIDO", pedido.pedido)
        .exec();

    QString colunas = QStringLiteral("SEQUENCIAL_ROMANEIO = :ROMANEIO, USUARIO_INCLUSAO_ROMANEIO = :USUARIO,"
                                     " DATA_INCLUSAO_ROMANEIO = SYSDATE");
    const bool gravaOrdem = ordemNoPedido && pedido.ordemCarregamento;
    if (gravaOrdem)
        colunas += QStringLiteral(", ORDEM_CARREGAMENTO = :ORDEM");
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
    insereClausulaIn(chavePedidosRomaneio, pedido.pedido);
}

void ImportacaoRotas::AjustaOrdemPedidos() {
    dbengine::Query romaneios(contexto_.database,
                              "SELECT NUMERO FROM VORTA.CLAUSULA_IN WHERE CHAVE = :CHAVE ORDER BY NUMERO");
    const dbengine::DataSet criados = romaneios.bind("CHAVE", chaveRomaneios).open();
    dbengine::Query& ajusta =
        comando("SELECT VORTA_VEN.PKG_ROMANEIO.AJUSTA_SEQUENCIA_PEDIDOS(:ROMANEIO) FROM DUAL");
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

void ImportacaoRotas::registraInconsistencia(qint64 romaneio, qint64 pedido, const QString& placa,
                                             const QString& texto) {
    if (pedido != 0)
        limpaInconsistenciaPedido(romaneio, pedido);
    const qint64 id = proximo("VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_INCON");
    insereClausulaIn(chaveInconsistencias, id);
    inconsistencias_.append();
    inconsistencias_.setValue("ID_INCONSISTENCIA", id);
    inconsistencias_.setValue("SEQUENCIAL_ROMANEIO", romaneio);
    inconsistencias_.setValue("SEQUENCIAL_PEDIDO", pedido);
    inconsistencias_.setValue("PLACA", textoOuNulo(placa));
    inconsistencias_.setValue("DESCRICAO_INCONSISTENCIA", texto.left(tamanhoMensagemLista));
    inconsistencias_.setValue("CODIGO_EMPRESA", contexto_.company.codigo());
    inconsistencias_.setValue("DATA_IMPORTACAO", dataImportacao_);
    inconsistencias_.post();
}

qint64 ImportacaoRotas::proximo(const QString& sequencia) {
    return comando("SELECT " + sequencia + ".NEXTVAL FROM DUAL").scalar().toLongLong();
}

dbengine::Query& ImportacaoRotas::comando(const QString& sql) {
    std::shared_ptr<dbengine::Query>& guardado = comandos_[sql];
    if (!guardado) {
        guardado = std::make_shared<dbengine::Query>(contexto_.database, sql);
        guardado->keepPrepared().failureEndsTransaction();
    }
    return *guardado;
}

} // namespace ops
