#pragma once

#include "operations/operationcontext.h"
#include "remittance/estacao.h"

#include <QDate>
#include <QFile>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What every remittance writer shares: the folder, the dated file names, the text files in the
// workstation's code page, the progress and what an error does to the sending.
namespace remessa {

// The sending stops here. The user has already been told why, so the sending ends without a
// further message and its caller reloads nothing it would not reload after a normal end.
class EnvioInterrompido : public std::exception {
public:
    const char* what() const noexcept override { return "envio interrompido"; }
};

// The message shown when the company has no remittance folder; the sending then stops.
QString mensagemSemPasta();

// The start of a writer's error message about the file of CONTEUDO ("clientes", "produtos", ...):
// "Não foi possível gerar o arquivo de remessa para CONTEUDO! \rOcorreu o seguinte erro: ", the
// error's own text follows.
QString textoErroRemessa(const QString& conteudo);

// "Arquivo gerado com sucesso!": told once the file is in the folder under its final name.
QString mensagemArquivoGerado();

// The text of an error as raised: a database error's own message, else what().
QString mensagemDoErro(const std::exception& erro);

// Creates PASTA with every missing parent; an OperationError when it cannot be created.
void CriaPasta(const QString& pasta);

// PASTA joined with NOME by the platform's folder separator.
QString caminhoNaPasta(const QString& pasta, const QString& nome);

// The first free name BASE + EXTENSAO, BASE_1 + EXTENSAO, BASE_2 + EXTENSAO, ... in PASTA, as a
// full path: an existing file is never overwritten. Under a publication the folder is locked first
// and the names the publication already holds are taken as well.
QString NomeLivre(const QString& pasta, const QString& base, const QString& extensao);

// "<pasta>/<PREFIXO>-dd-mm-yyyy<extensao>" for DATA, with "_N" when taken.
QString NomeArquivoDatado(const QString& pasta, const QString& prefixo, QDate data,
                          const QString& extensao = QStringLiteral(".txt"));
// The same for the server's date today.
QString NomeArquivoDatado(const QString& pasta, const QString& prefixo,
                          const QString& extensao = QStringLiteral(".txt"));

// The files of a sending appear together and only when complete. While a publication is current
// (one per thread, the innermost), every remittance file is written under a hidden temporary name
// beside its final name (caminhoTemporario) and renamed into place by publica(), which the sending
// calls just before it commits its bookkeeping: a run killed at any moment leaves no cut file
// under a final name. The publication holds the lock of every folder it names files in
// (".roteirizacao-remessa.lock"), so two sendings into one folder never take the same name; when
// it takes a folder's lock it removes the temporary files that killed runs left there (no live
// run can own them then). Files not yet published when the publication ends are published then.
class PublicacaoArquivos {
public:
    PublicacaoArquivos();
    ~PublicacaoArquivos();
    PublicacaoArquivos(const PublicacaoArquivos&) = delete;
    PublicacaoArquivos& operator=(const PublicacaoArquivos&) = delete;

    // The current publication of this thread, or null.
    static PublicacaoArquivos* atual();

    // Locks PASTA for the rest of the publication (nothing when PASTA does not exist); an
    // OperationError when another run keeps it locked for longer than a sending takes.
    void bloqueiaPasta(const QString& pasta);
    // Takes CAMINHO_FINAL for a file of this publication and gives the path to write it at.
    QString registra(const QString& caminhoFinal);
    bool registrado(const QString& caminhoFinal) const;
    // Renames every registered file that was written into its final name, in the order they were
    // registered (an existing file of that name is replaced: the spreadsheets ask first).
    void publica();
    // The final paths of the files published so far, in order.
    const QStringList& publicados() const { return publicados_; }
    // Removes every file of the publication, published or not, and publishes nothing more: the
    // bookkeeping that was to go with them was not committed.
    void descarta() noexcept;

private:
    struct Arquivo {
        QString final;
        bool publicado = false;
    };
    PublicacaoArquivos* anterior_;
    std::vector<Arquivo> arquivos_;
    bool descartada_ = false;
    std::vector<std::pair<QString, std::unique_ptr<QLockFile>>> travas_;
    QStringList publicados_;
};

// The hidden name a file is written under until it is published: ".NAME.parcial" in its folder.
QString caminhoTemporario(const QString& caminhoFinal);

// The publication of a writer run outside any sending (the initial loads, a writer called alone):
// one of its own, published when the writer ends; under a sending, nothing.
class PublicacaoDoEscritor {
public:
    PublicacaoDoEscritor() {
        if (!PublicacaoArquivos::atual())
            propria_.emplace();
    }
    // Publishes the writer's files now when the publication is its own.
    void publica() {
        if (propria_)
            propria_->publica();
    }

private:
    std::optional<PublicacaoArquivos> propria_;
};

// Where a file that will be known as CAMINHO_FINAL is written: under the current publication its
// temporary name, else the final name itself.
QString caminhoDeEscrita(const QString& caminhoFinal);

// A remittance text file: created (emptied) on construction, each line encoded in the
// workstation's code page and ended with CR LF. Errors are OperationErrors naming the file.
// caminho() is its final name; under a publication it is written at its temporary name.
class ArquivoTexto {
public:
    explicit ArquivoTexto(const QString& caminho, const Estacao& estacao = Estacao::atual());
    ~ArquivoTexto();
    ArquivoTexto(const ArquivoTexto&) = delete;
    ArquivoTexto& operator=(const ArquivoTexto&) = delete;

    const QString& caminho() const { return caminho_; }
    // Appends TRECHO to the current line.
    void escreve(const QString& trecho);
    // Ends the current line.
    void terminaLinha();
    void escreveLinha(const QString& linha) {
        escreve(linha);
        terminaLinha();
    }
    // Writes out what is buffered and closes the file; further writes fail.
    void fecha();
    bool aberto() const { return file_.isOpen(); }

private:
    void grava(const QByteArray& bytes);

    QString caminho_;
    Estacao estacao_;
    QFile file_;
};

// One run of a writer under the rules every writer follows. The writer creates its files through
// the run, reports progress through it, and runs its work through executa():
//
//   - an error before any file existed: the writer's message followed by the error's own text
//     is shown as an error, then the sending stops (EnvioInterrompido);
//   - an error after a file was created: the same message; the files are closed with what was
//     written so far and left in the folder, and the writer reports its path as after a normal
//     end, so the sending goes on.
class ExecucaoEscritor {
public:
    // TEXTO_ERRO: e.g. "Não foi possível gerar o arquivo de remessa para clientes! \rOcorreu o
    // seguinte erro: ".
    ExecucaoEscritor(const ops::OperationContext& ctx, QString textoErro);
    ~ExecucaoEscritor();
    ExecucaoEscritor(const ExecucaoEscritor&) = delete;
    ExecucaoEscritor& operator=(const ExecucaoEscritor&) = delete;

    const ops::OperationContext& ctx() const { return ctx_; }

    // Creates PASTA with its parents and a file with the dated name of PREFIXO in it.
    ArquivoTexto& criaArquivo(const QString& pasta, const QString& prefixo,
                              const QString& extensao = QStringLiteral(".txt"));
    // The path the writer reports: the first file created unless the writer names another one.
    QString caminhoInformado() const { return caminhoInformado_; }
    void informaCaminho(const QString& caminho) { caminhoInformado_ = caminho; }

    // Progress of a file of LINHAS rows: "...", the maximum, then "Gerando arquivo <caminho>...".
    void iniciaProgresso(int linhas, const QString& caminho);
    // Before each row: the number of rows already written.
    void posicao(int escritas);

    // Runs TRABALHO under the error rule, then publishes the files when the publication is the
    // run's own; gives caminhoInformado() either way, or throws EnvioInterrompido when the error
    // came before any file existed. A publication that fails is reported as the writer's error
    // and stops the run as well: no file appeared under its final name.
    QString executa(const std::function<void(ExecucaoEscritor&)>& trabalho);
    // Whether the run reported an error (a writer says it succeeded only when it did not).
    bool erroInformado() const { return erroInformado_; }

private:
    void informaErro(const std::exception& erro);
    void fechaArquivos() noexcept;

    PublicacaoDoEscritor publicacao_; // first: it publishes after the files were closed
    ops::OperationContext ctx_;
    QString textoErro_;
    QString caminhoInformado_;
    bool erroInformado_ = false;
    std::vector<std::unique_ptr<ArquivoTexto>> arquivos_;
};

} // namespace remessa
