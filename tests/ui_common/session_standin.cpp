// Stand-ins for the session utilities, for builds of this suite without the session library.
#include "session/sessionutils.h"

namespace session {

QDateTime DataHoraServidor() {
    return QDateTime::currentDateTime();
}
int EmpresaAtual() {
    return 1;
}
QString NomeEmpresa(double codigoEmpresa) {
    return codigoEmpresa <= 0 ? QStringLiteral("<Todas>") : QStringLiteral("EMPRESA");
}

} // namespace session
