#pragma once

// Small helpers for the host rows and return records that several suites start from.
#include "dbengine/database.h"
#include "dbengine/query.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <utility>

namespace testsupport {

// Columns of a row and their values.
using ValoresLinha = QList<QPair<QString, QVariant>>;

// Inserts one row of VALORES into TABELA, every value bound.
inline void insereLinha(dbengine::Database& db, const QString& tabela, const ValoresLinha& valores) {
    QStringList colunas, parametros;
    for (const auto& [coluna, valor] : valores) {
        colunas << coluna;
        parametros << ":" + coluna;
    }
    dbengine::Query query(db, "INSERT INTO " + tabela + " (" + colunas.join(", ") + ") VALUES (" +
                                  parametros.join(", ") + ")");
    for (const auto& [coluna, valor] : valores)
        query.bind(coluna, valor);
    query.exec();
}

// A company with its sales parameters: layout code, routing every situation, the emission-date
// filter; EXTRAS ("COLUMN = value, ...") sets further parameters.
inline void insereEmpresa(dbengine::Database& db, int codigo, const QString& nome, int layout,
                          const QString& extras = {}) {
    dbengine::Query(db, "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:C, :N)")
        .bind("C", codigo)
        .bind("N", nome)
        .exec();
    dbengine::Query(db, "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS,"
                        " ROTEIRIZAR_PEDIDOS, ROTEIRIZAR_PEDIDOS_FILTRO) VALUES (:C, :L, 'A', 'E')")
        .bind("C", codigo)
        .bind("L", layout)
        .exec();
    if (!extras.isEmpty())
        dbengine::Query(db, "UPDATE VORTA_VEN.PARAMETROS SET " + extras + " WHERE CODIGO_EMPRESA = :C")
            .bind("C", codigo)
            .exec();
}

// The resource NOME of registry account ID_API at URL, without a pointer (replacing resource ID).
inline void registraRecurso(dbengine::Database& db, int id, qint64 idApi, const QString& nome, const QString& url) {
    dbengine::Query(db, "DELETE FROM VORTA_MAT.INTEGRACAO_RECURSO WHERE ID_INTEGRACAO_RECURSO = :ID").bind("ID", id).exec();
    dbengine::Query(db, "INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO,"
                        " STORED_PROCEDURE, PONTEIRO_INTEGRACAO, FREQUENCIA) VALUES (:ID, :API, :NOME, :URL, NULL, 5)")
        .bind("ID", id)
        .bind("API", idApi)
        .bind("NOME", nome)
        .bind("URL", url)
        .exec();
}

// A fixed-width record of WIDTH characters with each field's text at its 1-based position.
inline QString registroFixo(int largura, std::initializer_list<std::pair<int, QString>> campos) {
    QString linha(largura, u' ');
    for (const auto& [posicao, texto] : campos)
        linha.replace(posicao - 1, texto.size(), texto);
    return linha;
}

} // namespace testsupport
