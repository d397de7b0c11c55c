// The progress memo of the web-service runs, without a screen.
#include "operations/memo.h"

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The memo under test keeps its lines in memory, so order, text and colour can be read back.
TEST(MemoTest, RecordsLinesInOrderWithTheirColours) {
    ops::MemoGravado memo;
    memo.exibirLog("Enviando Tipo Veículo...", ops::CorMemo::Preto);
    memo.exibirLog("Tipo Veículo enviado", ops::CorMemo::Verde);
    memo.exibirLog("Registro já integrado", ops::CorMemo::Destaque);
    // ASSERT, because the indexed reads below need the three lines to exist.
    ASSERT_EQ(memo.linhas().size(), 3);
    EXPECT_EQ(memo.linhas()[0].texto, "Enviando Tipo Veículo...");
    EXPECT_EQ(memo.linhas()[1].cor, ops::CorMemo::Verde);
    EXPECT_EQ(memo.linhas()[2].cor, ops::CorMemo::Destaque);
    // Black is the one plain colour; the other three are shown in bold.
    EXPECT_FALSE(ops::negrito(ops::CorMemo::Preto));
    for (const ops::CorMemo cor : {ops::CorMemo::Verde, ops::CorMemo::Vermelho, ops::CorMemo::Destaque})
        EXPECT_TRUE(ops::negrito(cor)) << ops::nomeCor(cor).toStdString();
}

// Standard output is pointed at a temporary file while the memo prints, then put back before the
// assertions.
TEST(MemoTest, ConsolePrintsEachLineWithItsColourName) {
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Text still buffered from earlier output would otherwise land in the capture.
    std::fflush(stdout);
    // Keeps a second descriptor for the real output, since the dup2 below replaces the first.
    const int saved = dup(STDOUT_FILENO);
    dup2(capture.handle(), STDOUT_FILENO);
    {
        ops::MemoConsole memo;
        memo.exibirLog("Enviando...", ops::CorMemo::Preto);
        memo.exibirLog("Concluído", ops::CorMemo::Verde);
        memo.exibirLog("Falhou", ops::CorMemo::Vermelho);
        memo.exibirLog("Já integrado", ops::CorMemo::Destaque);
    }
    // The memo's text has to reach the file before the descriptor is switched back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Opened anew by name, so reading starts at the beginning.
    QFile lido(capture.fileName());
    ASSERT_TRUE(lido.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(lido.readAll()),
              QString::fromUtf8(
                  "[black] Enviando...\n[green] Concluído\n[red] Falhou\n[highlight] Já integrado\n"));
}

} // namespace
