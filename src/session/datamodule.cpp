/*
 * Prepares the session's database connection, its settings and its translated texts. Building the
 * module turns the installation settings into connection parameters, installs the hook that runs
 * after a connect, and loads the grid texts. The hook then sets the role, the server's NLS
 * parameters and the company, in that order. Free functions reach the module through one shared
 * pointer, which the owner sets with setDataModule because the constructor does not.
 */
#include "session/datamodule.h"
#include "session/sessionutils.h"

#include "dbengine/dialect.h"
#include "dbengine/query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTranslator>
#include <cmath>
#include <vector>

namespace session {

namespace {
// Not owned here; the module's destructor clears it.
TDataModule_Library* currentModule = nullptr;

const QStringList fixedParameters = {
    "NET PROTOCOL=TNS",          "OPEN MODE=READ/WRITE", "SCHEMA CACHE SIZE=8",
    "LANGDRIVER=BLLT1PT0",       "SQLQRYMODE=SERVER",    "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
    "SCHEMA CACHE TIME=-1",      "MAX ROWS=-1",          "BATCH COUNT=200",
    "ENABLE SCHEMA CACHE=FALSE", "SCHEMA CACHE DIR=",    "ENABLE BCD=FALSE",
    "ENABLE INTEGERS=FALSE",     "LIST SYNONYMS=NONE",   "ROWSET SIZE=20",
    "BLOBS TO CACHE=6144",       "BLOB SIZE=8192",       "DEFAULT COMPANY=1",
};
} // namespace

TDataModule_Library* dataModule() {
    return currentModule;
}
void setDataModule(TDataModule_Library* module) {
    currentModule = module;
}

// Spaces around the number are accepted: " 7 " gives 7, while "2.0" and an empty text give
// FALLBACK.
int integerParameter(const QString& value, int fallback) {
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok ? number : fallback;
}

double numberParameter(const QString& value, double fallback) {
    const QString text = value.trimmed();
    // The C locale goes first, so "2.500" is 2.5 even on a workstation that groups thousands with
    // a dot. "1,5" fails there and is left to the system locale.
    for (const QLocale& locale : {QLocale::c(), QLocale::system()}) {
        bool ok = false;
        const double number = locale.toDouble(text, &ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return fallback;
}

// A number outside 1 to 3 selects Portuguese.
void LanguageDispatcher::setActiveLanguage(int language) {
    active_ = (language >= Portuguese && language <= English) ? language : Portuguese;
    // The old translator goes before the early return below, so switching back to Portuguese
    // restores the source texts.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    if (active_ == Portuguese || !QCoreApplication::instance())
        return;
    // Translations are shipped beside the program as roteirizacao_es.qm / roteirizacao_en.qm.
    const QString suffix = active_ == Spanish ? "es" : "en";
    auto translator = std::make_unique<QTranslator>();
    if (translator->load("roteirizacao_" + suffix, QCoreApplication::applicationDirPath())) {
        // Qt does not take ownership of an installed translator, so translator_ must keep it
        // alive. When the file does not load, active_ still reports the chosen language and the
        // source texts are shown.
        QCoreApplication::installTranslator(translator.get());
        translator_ = std::move(translator);
    }
}

namespace {

// Text of a translation file: UTF-8 when it is valid UTF-8, else the Windows single-byte code
// page its editor wrote (its letters of Portuguese are those of Latin-1).
QString decodedText(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end count as an error, so such a text also falls
    // back to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The sections of an ini text in order, each with its KEY=TEXT lines (keys in lower case).
std::vector<QHash<QString, QString>> iniSections(const QString& text) {
    std::vector<QHash<QString, QString>> sections;
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // The name in brackets is dropped: sections are told apart by position only.
            sections.emplace_back();
            continue;
        }
        // The first "=" divides the line, so "A=B=C" gives key "a" and text "B=C". Lines without a
        // key, or before the first section, are skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (sections.empty() || equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // One pair of quotes is removed, which lets a text keep its outer spaces. The size test
        // stops a single quote mark from counting as both ends.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A key repeated within a section keeps its last text.
        sections.back().insert(line.left(equals).trimmed().toLower(), value);
    }
    return sections;
}

} // namespace

bool GridLocalizer::loadFile(const QString& path, int languageIndex) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::vector<QHash<QString, QString>> sections = iniSections(decodedText(file.readAll()));
    // Index 1 is sections[0]. Returning here, or when the file does not open, leaves the texts
    // loaded earlier in use.
    if (languageIndex < 1 || languageIndex > int(sections.size()))
        return false;
    texts_ = std::move(sections[std::size_t(languageIndex - 1)]);
    active_ = true;
    return true;
}

QString GridLocalizer::text(const QString& key, const QString& fallback) const {
    return active_ ? texts_.value(key.toLower(), fallback) : fallback;
}

QString gridText(const QString& key, const QString& fallback) {
    return currentModule ? currentModule->cxLocalizer.text(key, fallback) : fallback;
}

QString InstallationSettings::filePath() {
    const QString fromEnvironment = qEnvironmentVariable("ROTEIRIZACAO_CONFIG");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/roteirizacao.conf";
}

namespace {
// A separator as written: an unquoted "," reads as a list of two empty texts, joined back here.
std::optional<QString> separatorSetting(const QSettings& file, const QString& key) {
    // Keeps a missing key (no value) apart from a key present but empty, which for grouping means
    // no grouping.
    if (!file.contains(key))
        return std::nullopt;
    const QVariant value = file.value(key);
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
}
} // namespace

// Missing keys, or a missing file, give empty fields rather than an error.
InstallationSettings InstallationSettings::load() {
    const QString path = filePath();
    QSettings file(path, QSettings::IniFormat);
    InstallationSettings settings;
    settings.serverName = file.value("database/server").toString();
    settings.userName = file.value("database/user").toString();
    settings.password = file.value("database/password").toString();
    settings.rolePassword = file.value("database/role_password").toString();
    // An empty value must stay empty, since resolving it would yield the folder itself.
    // "certs/ca.pem" beside /etc/app/x.conf becomes /etc/app/certs/ca.pem, and an absolute path
    // stays as it is.
    if (const QString caFile = file.value("network/ca_file").toString(); !caFile.isEmpty())
        settings.caFile = QFileInfo(path).absoluteDir().absoluteFilePath(caFile);
    settings.codePage = file.value("workstation/code_page").toString().trimmed();
    settings.decimalSeparator = separatorSetting(file, "workstation/decimal_separator");
    settings.groupSeparator = separatorSetting(file, "workstation/grouping_separator");
    settings.longTimeFormat = file.value("workstation/long_time_format").toString().trimmed();
    return settings;
}

QStringList TDataModule_Library::storedParameterList(const InstallationSettings& settings) {
    QStringList list = fixedParameters;
    list << "SERVER NAME=" + settings.serverName << "USER NAME=" + settings.userName
         << "PASSWORD=" + settings.password;
    return list;
}

TDataModule_Library::TDataModule_Library(QObject* parent)
    : QObject(parent)
    , Database1(QStringLiteral("Data_Base")) {
    setObjectName("DataModule_Library");
    Database1.setParams(storedParameterList(InstallationSettings::load()));
    // Must be set before the first connect, or that session would start without its role and
    // company.
    Database1.afterConnect = [this](dbengine::Database& database) { Database1AfterConnect(database); };
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library() {
    // Another module may have been registered since, and its pointer must survive.
    if (currentModule == this)
        currentModule = nullptr;
}

void TDataModule_Library::DataModuleCreate() {
    // The program's folder is known only through the application object; without one the localizer
    // stays inactive.
    if (!QCoreApplication::instance())
        return;
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath("traducaodevexpress.ini");
    // The result is ignored because the file is optional: gridText then returns its fallbacks.
    cxLocalizer.loadFile(file, 1);
}

void TDataModule_Library::Database1AfterConnect(dbengine::Database& database) {
    // The role is granted by the server; SQLite has no roles.
    const QString rolePassword = InstallationSettings::load().rolePassword;
    if (database.dialect().engine() == dbengine::Engine::PostgreSQL && !rolePassword.isEmpty())
        dbengine::Query(database, "SET ROLE VORTA_USER").exec();
    // Runs after SET ROLE, so on PostgreSQL this call and the company's are made under that role.
    dbengine::Query(database, "SELECT VORTA.SET_NLS_PARAMETERS() FROM DUAL").open();
    // The parameter arrives as text; a missing or unreadable one selects company 1.
    SetEmpresa(numberParameter(database.param("DEFAULT COMPANY"), 1));
}

void TDataModule_Library::SetEmpresa(double codigo_empresa) {
    DefineEmpresaSessao(Database1, codigo_empresa);
}

} // namespace session
