#pragma once

#include "dbengine/database.h"
#include "net/tlsoptions.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTranslator;

namespace session {

// The translation dispatcher: 1 Portuguese (the source texts), 2 Spanish, 3 English. A Qt
// translator is installed for the active language when a translation for it is shipped.
class LanguageDispatcher {
public:
    static constexpr int Portuguese = 1;
    static constexpr int Spanish = 2;
    static constexpr int English = 3;

    int activeLanguage() const { return active_; }
    void setActiveLanguage(int language);
    static QStringList languageNames() { return {"Portuguese", "Spanish", "English"}; }

private:
    int active_ = Portuguese;
    std::unique_ptr<QTranslator> translator_;
};

// The grid suite's own texts, read from "traducaodevexpress.ini" beside the host program when it
// exists: one section per language in the file's order (LANGUAGE INDEX 1 is the first), lines
// KEY=TEXT under the suite's resource names (keys without regard to case; UTF-8, else the
// Windows single-byte code page). Inactive until a file is loaded.
class GridLocalizer {
public:
    bool loadFile(const QString& path, int languageIndex);
    bool isActive() const { return active_; }
    QString text(const QString& key, const QString& fallback) const;

private:
    bool active_ = false;
    QHash<QString, QString> texts_;
};

// Installation settings that stay out of the code: the stand-alone connection, the role's
// password and the certificate authorities trusted for https. Kept in the host program's settings
// file ("roteirizacao.conf" in the user's configuration folder, or the file named by
// ROTEIRIZACAO_CONFIG).
struct InstallationSettings {
    QString serverName; // URL of the host database, or host[:port]/dbname of a PostgreSQL server
    QString userName;
    QString password;
    QString rolePassword;
    QString caFile; // [network] ca_file, absolute (a relative path is taken from the file's folder)
    // [workstation]: what the Windows regional settings of the workstation gave the remittance
    // files. Unset keys are empty (separators: none), and the files take the pt-BR defaults.
    QString codePage;                        // code_page, e.g. "windows-1252"
    std::optional<QString> decimalSeparator; // decimal_separator
    std::optional<QString> groupSeparator;   // grouping_separator ("" : no grouping)
    QString longTimeFormat;                  // long_time_format, e.g. "hh:mm:ss"

    net::TlsOptions tlsOptions() const { return {caFile}; }

    static QString filePath();
    static InstallationSettings load();
};

// The library's session data module: the one database connection Database1 ("Data_Base"), the
// translation dispatcher and the grid localiser.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* parent = nullptr);
    ~TDataModule_Library() override;

    dbengine::Database Database1;
    LanguageDispatcher siLangDispatcher_Main;
    GridLocalizer cxLocalizer;

    void DataModuleCreate();
    void Database1AfterConnect(dbengine::Database& database);
    void SetEmpresa(double codigo_empresa);

    // The stored parameter list of a stand-alone connection (replaced entirely by DBSync).
    static QStringList storedParameterList(const InstallationSettings& settings);
};

// The data module of the loaded library (nullptr before load and after LibExit).
TDataModule_Library* dataModule();
void setDataModule(TDataModule_Library* module);

// The grid suite's own text KEY as the loaded library's localiser translates it; FALLBACK when
// no translation is loaded or it lacks the key.
QString gridText(const QString& key, const QString& fallback);

// Converts a parameter to an integer; missing or non-numeric gives FALLBACK.
int integerParameter(const QString& value, int fallback);
// Converts a parameter to a number ("2.0" is 2; the workstation's decimal comma is also read);
// missing or non-numeric gives FALLBACK.
double numberParameter(const QString& value, double fallback);

} // namespace session
