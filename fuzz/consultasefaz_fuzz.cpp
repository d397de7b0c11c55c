// libFuzzer target: the reading of the Manager eDoc's registry answer (the record and the result)
// and the text rules it uses, on any bytes. The database lookups are stand-ins.
#include "operations/consultasefaz.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const ops::ConsultasDoCadastro consultas{
        .cidade = [](const QString& codigoIbge, const QString& uf) { return codigoIbge + '/' + uf; },
        .inscricaoCliente = [] { return QStringLiteral("123456789012"); },
    };
    const ops::LeituraCadastro leitura = ops::leRespostaCadastro(text, consultas);
    if (leitura.resultado != ops::CadastroHabilitado && leitura.resultado != ops::CadastroNaoHabilitado &&
        leitura.resultado != ops::SemResposta)
        __builtin_trap();

    // The first line as a tag, the rest as the text it is looked for in.
    const qsizetype newline = text.indexOf(u'\n');
    if (newline >= 0)
        (void)ops::GetValueTag(text.left(newline), text.mid(newline + 1));
    (void)ops::GetValueTag(QStringLiteral("cStat"), text);
    (void)ops::FindString(QStringLiteral("EXCEPTION"), text);

    // An entity is never shorter than what it stands for.
    if (ops::decodeHtmlEntities(text).size() > text.size())
        __builtin_trap();
    return 0;
}
