#include "remittance/arquivoremessa.h"

#include "dbengine/errors.h"
#include "operations/errors.h"
#include "operations/operationcontext.h"
#include "session/sessionutils.h"
#include "ui/interaction/interaction.h"

#include <QDir>
#include <QFileInfo>

namespace remessa {

QString mensagemSemPasta() {
    return QStringLiteral(
        "OPERAÇÃO NÃO PERMITIDA! É necessário configurar o \"Caminho Arquivo Exportação\" nos "
        "Parâmetros Venda aba \"Roteirização\". Por favor verifique.");
}

QString mensagemDoErro(const std::exception& erro) {
    if (const auto* databaseError = dynamic_cast<const dbengine::DatabaseError*>(&erro))
        return databaseError->message();
    if (const auto* operationError = dynamic_cast<const ops::OperationError*>(&erro))
        return operationError->message();
    return QString::fromUtf8(erro.what());
}

void CriaPasta(const QString& pasta) {
    if (!QDir().mkpath(pasta) || !QFileInfo(pasta).isDir())
        throw ops::OperationError(QStringLiteral("Não foi possível criar a pasta %1.").arg(pasta));
}

QString caminhoNaPasta(const QString& pasta, const QString& nome) {
    if (pasta.endsWith(u'/') || pasta.endsWith(QDir::separator()))
        return pasta + nome;
    return pasta + QDir::separator() + nome;
}

QString NomeLivre(const QString& pasta, const QString& base, const QString& extensao) {
    QString caminho = caminhoNaPasta(pasta, base + extensao);
    for (int numero = 1; QFileInfo::exists(caminho); ++numero)
        caminho = caminhoNaPasta(pasta, base + u'_' + QString::number(numero) + extensao);
    return caminho;
}

QString NomeArquivoDatado(const QString& pasta, const QString& prefixo, QDate data, const QString& extensao) {
    return NomeLivre(pasta, prefixo + u'-' + data.toString(QStringLiteral("dd-MM-yyyy")), extensao);
}

QString NomeArquivoDatado(const QString& pasta, const QString& prefixo, const QString& extensao) {
    return NomeArquivoDatado(pasta, prefixo, session::DataHoraServidor().date(), extensao);
}

ArquivoTexto::ArquivoTexto(const QString& caminho, const Estacao& estacao)
    : caminho_(caminho)
    , estacao_(estacao)
    , file_(caminho) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ops::OperationError(
            QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(caminho, file_.errorString()));
}

ArquivoTexto::~ArquivoTexto() {
    if (file_.isOpen())
        file_.close();
}

void ArquivoTexto::grava(const QByteArray& bytes) {
    if (!file_.isOpen() || file_.write(bytes) != bytes.size())
        throw ops::OperationError(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(caminho_, file_.errorString()));
}

void ArquivoTexto::escreve(const QString& trecho) {
    grava(estacao_.codifica(trecho));
}

void ArquivoTexto::terminaLinha() {
    grava(QByteArrayLiteral("\r\n"));
}

void ArquivoTexto::fecha() {
    if (!file_.isOpen())
        return;
    const bool gravado = file_.flush();
    file_.close();
    if (!gravado)
        throw ops::OperationError(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(caminho_, file_.errorString()));
}

ExecucaoEscritor::ExecucaoEscritor(const ops::OperationContext& ctx, QString textoErro)
    : ctx_(ctx)
    , textoErro_(std::move(textoErro)) {}

ExecucaoEscritor::~ExecucaoEscritor() {
    fechaArquivos();
}

ArquivoTexto& ExecucaoEscritor::criaArquivo(const QString& pasta, const QString& prefixo,
                                            const QString& extensao) {
    CriaPasta(pasta);
    auto arquivo = std::make_unique<ArquivoTexto>(NomeArquivoDatado(pasta, prefixo, extensao));
    if (caminhoInformado_.isEmpty())
        caminhoInformado_ = arquivo->caminho();
    arquivos_.push_back(std::move(arquivo));
    return *arquivos_.back();
}

void ExecucaoEscritor::iniciaProgresso(int linhas, const QString& caminho) {
    ctx_.progress.start(QStringLiteral("..."), linhas);
    ctx_.progress.setLabel(QStringLiteral("Gerando arquivo ") + caminho + QStringLiteral("..."));
}

void ExecucaoEscritor::posicao(int escritas) {
    ctx_.progress.setPosition(escritas);
}

QString ExecucaoEscritor::executa(const std::function<void(ExecucaoEscritor&)>& trabalho) {
    try {
        trabalho(*this);
        for (const auto& arquivo : arquivos_)
            arquivo->fecha();
    } catch (const EnvioInterrompido&) {
        throw;
    } catch (const std::exception& erro) {
        ctx_.interaction.error(textoErro_ + mensagemDoErro(erro));
        fechaArquivos();
        if (arquivos_.empty())
            throw EnvioInterrompido();
    }
    return caminhoInformado_;
}

void ExecucaoEscritor::fechaArquivos() noexcept {
    for (const auto& arquivo : arquivos_) {
        try {
            arquivo->fecha();
        } catch (const std::exception&) {
            // What could be written stays in the folder; the error was already reported.
        }
    }
}

} // namespace remessa
