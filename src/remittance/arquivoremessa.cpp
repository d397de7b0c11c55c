/*
 * Creates remittance text files under temporary names and renames them to their final names when
 * the run ends. ExecucaoEscritor runs a writer's work; the work asks it for files, and each
 * ArquivoTexto gets its write path from caminhoDeEscrita. With a publication current on the
 * thread, that call registers the final name, locks the folder and hands back the temporary name;
 * without one, the final name is written directly. executa() closes the files before publishing,
 * so no buffered text is still unwritten at the rename. The folder locks last until the
 * publication is destroyed.
 */
#include "remittance/arquivoremessa.h"

#include "dbengine/errors.h"
#include "operations/errors.h"
#include "operations/operationcontext.h"
#include "session/sessionutils.h"
#include "ui/interaction/interaction.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace remessa {

QString mensagemSemPasta() {
    return QStringLiteral(
        "OPERAÇÃO NÃO PERMITIDA! É necessário configurar o \"Caminho Arquivo Exportação\" nos "
        "Parâmetros Venda aba \"Roteirização\". Por favor verifique.");
}

QString textoErroRemessa(const QString& conteudo) {
    return QStringLiteral("Não foi possível gerar o arquivo de remessa para %1! \rOcorreu o seguinte erro: ")
        .arg(conteudo);
}

QString mensagemArquivoGerado() {
    return QStringLiteral("Arquivo gerado com sucesso!");
}

// The specific types are tried first because their message() is already a QString; the text of
// what() is bytes and is read as UTF-8. The pointer form of dynamic_cast gives null on a mismatch
// instead of throwing.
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

// A folder that already ends in a separator gets no second one: "r/" and "A.txt" give "r/A.txt".
// The plain slash is tested as well because Qt accepts it on every platform.
// PublicacaoArquivos::registrado compares paths as text, so names must be built here the same way
// each time.
QString caminhoNaPasta(const QString& pasta, const QString& nome) {
    if (pasta.endsWith(u'/') || pasta.endsWith(QDir::separator()))
        return pasta + nome;
    return pasta + QDir::separator() + nome;
}

namespace {

// Top of a per-thread stack linked through anterior_. It owns nothing: each publication puts
// itself here and restores the previous one when it ends, so publications must end in the reverse
// order of their creation.
thread_local PublicacaoArquivos* publicacaoAtual = nullptr;

const QString sufixoTemporario = QStringLiteral(".parcial");
const QString nomeTrava = QStringLiteral(".roteirizacao-remessa.lock");

// How long a sending waits for another one writing into the same folder.
constexpr std::chrono::minutes esperaPelaPasta{5};

// Makes the path absolute so that a relative and an absolute spelling compare equal; symbolic
// links are not resolved.
QString pastaCanonica(const QString& pasta) {
    return QFileInfo(pasta).absoluteFilePath();
}

// The temporary files a killed run left in PASTA.
void removeTemporarios(const QString& pasta) {
    QDir dir(pasta);
    // The pattern is ".*.parcial", which leaves the lock file alone. The Hidden filter is needed
    // because names with a leading dot are hidden on Unix and would otherwise not be listed.
    for (const QString& nome : dir.entryList({u'.' + QStringLiteral("*") + sufixoTemporario},
                                             QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(nome);
}

} // namespace

PublicacaoArquivos::PublicacaoArquivos()
    : anterior_(publicacaoAtual) {
    publicacaoAtual = this;
}

PublicacaoArquivos::~PublicacaoArquivos() {
    try {
        // Does nothing for files already published or after descarta(). The locks in travas_ are
        // released only after this body, so these renames still happen under them.
        publica();
    } catch (const std::exception&) {
        // The error of the run that ends here is the one to report; what could not be renamed
        // stays under its temporary name and the folder's next publication removes it.
    }
    publicacaoAtual = anterior_;
}

PublicacaoArquivos* PublicacaoArquivos::atual() {
    return publicacaoAtual;
}

void PublicacaoArquivos::bloqueiaPasta(const QString& pasta) {
    if (!QFileInfo(pasta).isDir())
        return;
    const QString canonica = pastaCanonica(pasta);
    // A folder already held must return here: a second QLockFile on it would wait for this
    // publication's own lock, and the cleanup below would delete the temporary files this
    // publication is still writing.
    for (const auto& [bloqueada, trava] : travas_)
        if (bloqueada == canonica)
            return;
    auto trava = std::make_unique<QLockFile>(caminhoNaPasta(canonica, nomeTrava));
    // A lock is stale only when the run that holds it is gone, however long it has been held.
    trava->setStaleLockTime(std::chrono::milliseconds::zero());
    if (!trava->tryLock(esperaPelaPasta))
        throw ops::OperationError(
            QStringLiteral("Outra remessa está gravando arquivos na pasta %1; tente novamente.").arg(pasta));
    removeTemporarios(canonica);
    travas_.emplace_back(canonica, std::move(trava));
}

QString PublicacaoArquivos::registra(const QString& caminhoFinal) {
    // Written in place, such a name would fail or write elsewhere; renamed onto, it would vanish.
    const QFileInfo final(caminhoFinal);
    if (final.isSymLink() || final.isDir())
        throw ops::OperationError(QStringLiteral("Não foi possível criar o arquivo %1: o nome é de uma pasta ou "
                                                 "de um atalho.")
                                      .arg(caminhoFinal));
    bloqueiaPasta(final.absolutePath());
    arquivos_.push_back({caminhoFinal});
    return caminhoTemporario(caminhoFinal);
}

bool PublicacaoArquivos::registrado(const QString& caminhoFinal) const {
    return std::any_of(arquivos_.cbegin(), arquivos_.cend(),
                       [&](const Arquivo& arquivo) { return arquivo.final == caminhoFinal; });
}

// A published file is removed under its final name, an unpublished one under its temporary name.
// The flag set at the end keeps the destructor's publica() from doing anything.
void PublicacaoArquivos::descarta() noexcept {
    for (const Arquivo& arquivo : arquivos_)
        QFile::remove(arquivo.publicado ? arquivo.final : caminhoTemporario(arquivo.final));
    publicados_.clear();
    descartada_ = true;
}

// May be called repeatedly: published entries are skipped, as are names whose temporary file does
// not exist, such as one that failed to open. A failed rename does not stop the loop; the
// remaining files are still renamed, then one error lists the failures. Those stay unpublished, so
// the next call tries them again.
void PublicacaoArquivos::publica() {
    if (descartada_)
        return;
    QStringList falhas;
    for (Arquivo& arquivo : arquivos_) {
        const QString temporario = caminhoTemporario(arquivo.final);
        if (arquivo.publicado || !QFileInfo::exists(temporario))
            continue;
        // rename() replaces the target in one step, which QFile::rename does not do.
        if (std::rename(QFile::encodeName(temporario).constData(),
                        QFile::encodeName(arquivo.final).constData()) != 0) {
            falhas << arquivo.final;
            continue;
        }
        arquivo.publicado = true;
        publicados_ << arquivo.final;
    }
    if (!falhas.isEmpty())
        throw ops::OperationError(
            QStringLiteral("Não foi possível gravar o arquivo %1.").arg(falhas.join(QStringLiteral(", "))));
}

// "/r/A.txt" gives ".A.txt.parcial" in "/r". Staying in the same folder keeps the rename within
// one file system.
QString caminhoTemporario(const QString& caminhoFinal) {
    const QFileInfo final(caminhoFinal);
    return caminhoNaPasta(final.path(), u'.' + final.fileName() + sufixoTemporario);
}

// Not a mere lookup: under a publication it registers the name and may wait for the folder's lock,
// so call it only for a file about to be written.
QString caminhoDeEscrita(const QString& caminhoFinal) {
    PublicacaoArquivos* publicacao = PublicacaoArquivos::atual();
    return publicacao ? publicacao->registra(caminhoFinal) : caminhoFinal;
}

QString NomeLivre(const QString& pasta, const QString& base, const QString& extensao) {
    PublicacaoArquivos* publicacao = PublicacaoArquivos::atual();
    if (publicacao)
        publicacao->bloqueiaPasta(pasta);
    const auto ocupado = [publicacao](const QString& caminho) {
        return QFileInfo::exists(caminho) || (publicacao && publicacao->registrado(caminho));
    };
    QString caminho = caminhoNaPasta(pasta, base + extensao);
    for (int numero = 1; ocupado(caminho); ++numero)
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
    , file_(caminhoDeEscrita(caminho)) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ops::OperationError(
            QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(caminho, file_.errorString()));
}

ArquivoTexto::~ArquivoTexto() {
    if (file_.isOpen())
        file_.close();
}

// A short write counts as a failure. QFile buffers, so a full disk may show up only at the flush
// in fecha().
void ArquivoTexto::grava(const QByteArray& bytes) {
    if (!file_.isOpen() || file_.write(bytes) != bytes.size())
        throw ops::OperationError(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(caminho_, file_.errorString()));
}

void ArquivoTexto::escreve(const QString& trecho) {
    grava(estacao_.codifica(trecho));
}

// The file is opened without QIODevice::Text, so these two bytes reach the disk unchanged on every
// platform.
void ArquivoTexto::terminaLinha() {
    grava(QByteArrayLiteral("\r\n"));
}

void ArquivoTexto::fecha() {
    if (!file_.isOpen())
        return;
    // The flush is made separately because close() returns no result. The destructor ignores such
    // a failure, so a writer that needs to know must call fecha().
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
    // The folder must exist before the name is chosen, since bloqueiaPasta locks nothing in a
    // folder that is missing.
    CriaPasta(pasta);
    auto arquivo = std::make_unique<ArquivoTexto>(NomeArquivoDatado(pasta, prefixo, extensao));
    if (caminhoInformado_.isEmpty())
        caminhoInformado_ = arquivo->caminho();
    arquivos_.push_back(std::move(arquivo));
    // The reference stays valid when more files are added, because the vector holds pointers and
    // not the files themselves.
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
        // Closing inside the try puts a failed final flush under the same error rule as a failed
        // write.
        for (const auto& arquivo : arquivos_)
            arquivo->fecha();
    } catch (const EnvioInterrompido&) {
        throw;
    } catch (const std::exception& erro) {
        informaErro(erro);
        fechaArquivos();
        // The file list decides the outcome. If the query fails before criaArquivo, the list is
        // empty and the run stops; if the tenth row fails, the nine lines already written are
        // kept, published below and their path returned.
        if (arquivos_.empty())
            throw EnvioInterrompido();
    }
    try {
        publicacao_.publica();
    } catch (const std::exception& erro) {
        informaErro(erro);
        throw EnvioInterrompido();
    }
    return caminhoInformado_;
}

void ExecucaoEscritor::informaErro(const std::exception& erro) {
    erroInformado_ = true;
    ctx_.interaction.error(textoErro_ + mensagemDoErro(erro));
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
