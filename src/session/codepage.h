#pragma once

#include <QLatin1String>
#include <QString>
#include <initializer_list>

// The workstation's single-byte code pages as both directions of the planners' text files see
// them: the remittance writers encode in it, the return readers decode from it.
namespace session {

// The code page when the settings name none.
inline QString paginaDeCodigoPadrao() {
    return QStringLiteral("windows-1252");
}

// Whether NOME is one of NOMES, case aside ("CP1252" is "cp1252").
inline bool mesmoNome(const QString& nome, std::initializer_list<const char*> nomes) {
    for (const char* candidato : nomes)
        if (nome.compare(QLatin1String(candidato), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

inline bool ehCp1252(const QString& paginaDeCodigo) {
    return mesmoNome(paginaDeCodigo, {"windows-1252", "cp1252"});
}

inline bool ehLatin1(const QString& paginaDeCodigo) {
    return mesmoNome(paginaDeCodigo, {"iso-8859-1", "latin1"});
}

// Windows-1252 for the bytes 0x80-0x9F (0: the byte has no character); the other bytes are the
// Latin-1 code points of the same number.
inline constexpr char16_t cp1252Alto[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character of BYTE in windows-1252; 0 for the five bytes it leaves undefined.
constexpr char16_t cp1252ParaUnicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? cp1252Alto[byte - 0x80] : char16_t(byte);
}

} // namespace session
