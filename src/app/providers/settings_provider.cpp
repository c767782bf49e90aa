#include "providers/settings_provider.h"

#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QSettings>

#include <qcoroqml.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace corvane {

namespace {

QPointer<SettingsProvider> g_instance;

constexpr const char* kThemeMode = "theme_mode";
constexpr const char* kDestinationDir = "destination_dir";
constexpr const char* kBackupDir = "backup_dir";
constexpr const char* kCustomBinDir = "custom_bin_dir";
constexpr const char* kKeepStructure = "keep_structure";
constexpr const char* kConvertHeic = "convert_heic";
constexpr const char* kOverwriteExisting = "overwrite_existing";
constexpr const char* kDeleteAfterTransfer = "delete_after_transfer";
constexpr const char* kSkipImported = "skip_imported";
constexpr const char* kShowHiddenDefault = "show_hidden_default";
constexpr const char* kVideoHwAccel = "video_hw_accel";
constexpr const char* kGridSize = "grid_size";

// The keys a reset removes, in the order it removes them.
constexpr const char* kSettingKeys[] = {
    kThemeMode,           kDestinationDir,    kBackupDir,    kCustomBinDir,
    kKeepStructure,       kConvertHeic,       kOverwriteExisting,
    kDeleteAfterTransfer, kSkipImported,      kShowHiddenDefault, kVideoHwAccel,
    kGridSize,
};

QString key(const char* name) { return QString::fromLatin1(name); }

// One record per phone; phone identifiers are hexadecimal digits and dashes.
QString encryptionOffKey(const QString& udid) { return QStringLiteral("encryption_off/") + udid; }

// The settings file is hand-editable, so values of the wrong type load as
// absent: a boolean must read as a boolean (the INI file holds "true" or
// "false"), a number as a finite number, a folder as a string.
std::optional<bool> readBool(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
    }
    return std::nullopt;
}

std::optional<double> readDouble(const QVariant& value) {
    bool ok = false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        number = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        number = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        break;
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<QString> readString(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// A null QString is what QML's null and undefined arrive as: it counts as none.
std::optional<QString> noneIfNull(std::optional<QString> path) {
    if (path && path->isNull())
        return std::nullopt;
    return path;
}

// Creates path with all missing parents; throws with the file-system error.
QString makeFolder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw std::runtime_error(QStringLiteral("cannot create folder %1: %2")
                                     .arg(path, QString::fromStdString(error.message()))
                                     .toStdString());
    return path;
}

}  // namespace

SettingsProvider::SettingsProvider(QSettings* store, QObject* parent)
    : QObject(parent),
      store_(store),
      downloadsDirLookup_(&Paths::downloadsDir),
      picturesDirLookup_(&Paths::picturesDir) {
    Q_ASSERT(store_);
    load();
}

QString SettingsProvider::themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

void SettingsProvider::load() {
    const QString theme = store_->value(key(kThemeMode)).toString();
    themeMode_ = theme == QLatin1String("light")  ? ThemeMode::Light
                 : theme == QLatin1String("dark") ? ThemeMode::Dark
                                                  : ThemeMode::System;
    destinationDir_ = readString(store_->value(key(kDestinationDir)));
    backupDir_ = readString(store_->value(key(kBackupDir)));
    customBinDir_ = readString(store_->value(key(kCustomBinDir)));
    keepStructure_ = readBool(store_->value(key(kKeepStructure))).value_or(true);
    convertHeic_ = readBool(store_->value(key(kConvertHeic))).value_or(false);
    overwriteExisting_ = readBool(store_->value(key(kOverwriteExisting))).value_or(false);
    deleteAfterTransfer_ = readBool(store_->value(key(kDeleteAfterTransfer))).value_or(false);
    skipImported_ = readBool(store_->value(key(kSkipImported))).value_or(true);
    showHiddenDefault_ = readBool(store_->value(key(kShowHiddenDefault))).value_or(true);
    videoHardwareAcceleration_ = readBool(store_->value(key(kVideoHwAccel))).value_or(false);
    gridSize_ = readDouble(store_->value(key(kGridSize))).value_or(kDefaultGridSize);
}

bool SettingsProvider::writeNow(const QString& name, const QVariant& value) {
    // A QSettings object keeps the first error it met and reports it for good,
    // so one failed write (a full disk, a folder that cannot be written for a
    // moment, a file edited into a malformed state) would fail every later one.
    // Each write goes through a store of its own over the same file; stores
    // of one file share its contents within the process, so the long-lived
    // store reads what was written here.
    QSettings file(store_->fileName(), store_->format());
    if (value.isValid())
        file.setValue(name, value);
    else
        file.remove(name);
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    qWarning("SettingsProvider: cannot write setting %s to %s (%s)", qPrintable(name), qPrintable(file.fileName()),
             file.status() == QSettings::AccessError ? "access error" : "format error");
    Q_EMIT writeFailed();
    return false;
}

QCoro::Task<> SettingsProvider::write(QString name, QVariant value) {
    if (!writeNow(name, value))
        throw std::runtime_error(
            QStringLiteral("cannot write setting %1 to %2").arg(name, store_->fileName()).toStdString());
    co_return;
}

// The setters hand write() named locals: g++ 12 destroys temporaries that sit
// inside a co_await expression twice.
QCoro::Task<> SettingsProvider::setBool(bool SettingsProvider::*field, const char* name, bool value) {
    this->*field = value;
    QPointer<SettingsProvider> self(this);
    const QString storeKey = key(name);
    const QVariant storeValue = value;
    co_await write(storeKey, storeValue);
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<> SettingsProvider::setThemeMode(ThemeMode mode) {
    themeMode_ = mode;
    QPointer<SettingsProvider> self(this);
    const QString storeKey = key(kThemeMode);
    const QVariant storeValue = themeModeName(mode);
    co_await write(storeKey, storeValue);
    if (self)
        Q_EMIT self->changed();
}

std::optional<QString> SettingsProvider::fromQml(const QVariant& path) {
    if (path.typeId() == QMetaType::QString && !path.toString().isNull())
        return path.toString();
    return QString(QLatin1String(""));
}

QCoro::Task<> SettingsProvider::setDestinationDir(std::optional<QString> path) {
    destinationDir_ = noneIfNull(std::move(path));
    QPointer<SettingsProvider> self(this);
    const QString storeKey = key(kDestinationDir);
    const QVariant storeValue = destinationDir_ ? QVariant(*destinationDir_) : QVariant();
    co_await write(storeKey, storeValue);
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<> SettingsProvider::setBackupDir(std::optional<QString> path) {
    backupDir_ = noneIfNull(std::move(path));
    QPointer<SettingsProvider> self(this);
    const QString storeKey = key(kBackupDir);
    const QVariant storeValue = backupDir_ ? QVariant(*backupDir_) : QVariant();
    co_await write(storeKey, storeValue);
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<> SettingsProvider::setCustomBinDir(std::optional<QString> path) {
    customBinDir_ = path && !path->isEmpty() ? path : std::nullopt;
    QPointer<SettingsProvider> self(this);
    const QString storeKey = key(kCustomBinDir);
    const QVariant storeValue = customBinDir_ ? QVariant(*customBinDir_) : QVariant();
    co_await write(storeKey, storeValue);
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<> SettingsProvider::setKeepStructure(bool value) {
    return setBool(&SettingsProvider::keepStructure_, kKeepStructure, value);
}

QCoro::Task<> SettingsProvider::setConvertHeic(bool value) {
    return setBool(&SettingsProvider::convertHeic_, kConvertHeic, value);
}

QCoro::Task<> SettingsProvider::setOverwriteExisting(bool value) {
    return setBool(&SettingsProvider::overwriteExisting_, kOverwriteExisting, value);
}

QCoro::Task<> SettingsProvider::setDeleteAfterTransfer(bool value) {
    return setBool(&SettingsProvider::deleteAfterTransfer_, kDeleteAfterTransfer, value);
}

QCoro::Task<> SettingsProvider::setSkipImported(bool value) {
    return setBool(&SettingsProvider::skipImported_, kSkipImported, value);
}

QCoro::Task<> SettingsProvider::setShowHiddenDefault(bool value) {
    return setBool(&SettingsProvider::showHiddenDefault_, kShowHiddenDefault, value);
}

QCoro::Task<> SettingsProvider::setVideoHardwareAcceleration(bool value) {
    return setBool(&SettingsProvider::videoHardwareAcceleration_, kVideoHwAccel, value);
}

QCoro::Task<> SettingsProvider::setGridSize(double value) {
    gridSize_ = value;
    QPointer<SettingsProvider> self(this);
    const QString storeKey = key(kGridSize);
    const QVariant storeValue = value;
    co_await write(storeKey, storeValue);
    if (self)
        Q_EMIT self->changed();
}

std::optional<QDateTime> SettingsProvider::encryptionOffSince(const QString& udid) const {
    const QVariant value = store_->value(encryptionOffKey(udid));
    if (!value.isValid())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    // A damaged record still says that encryption may be off.
    return time.isValid() ? time : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

QCoro::Task<> SettingsProvider::setEncryptionOffSince(QString udid, std::optional<QDateTime> since) {
    QPointer<SettingsProvider> self(this);
    const QString storeKey = encryptionOffKey(udid);
    const QVariant storeValue = since ? QVariant(since->toUTC().toString(Qt::ISODate)) : QVariant();
    co_await write(storeKey, storeValue);
    if (self)
        Q_EMIT self->changed();
}

void SettingsProvider::markLanguageChosen() { writeNow(key(kLanguageChosenKey), true); }

QCoro::Task<> SettingsProvider::reset() {
    QPointer<SettingsProvider> self(this);
    for (const char* name : kSettingKeys) {
        const QString storeKey = key(name);
        const QVariant storeValue = QVariant();
        co_await write(storeKey, storeValue);
        if (!self)
            co_return;
    }
    load();
    Q_EMIT changed();
}

QCoro::Task<QString> SettingsProvider::resolveDestinationDir() {
    if (destinationDir_ && !destinationDir_->isEmpty()) {
        // A copy: QCoro's co_return of an lvalue moves from it, which
        // emptied the stored folder for every later call.
        const QString chosen = *destinationDir_;
        co_return chosen;
    }
    // The desktop's pictures folder (named in user-dirs.dirs, so "Bilder" or
    // "تصاویر" on a localized desktop), else downloads, else home.
    QString base = picturesDirLookup_ ? picturesDirLookup_() : QString();
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = qEnvironmentVariable("USERPROFILE");
        const QString downloads = downloadsDirLookup_ ? downloadsDirLookup_() : QString();
        base = downloads.isEmpty() ? home : downloads;
    }
    const QString folder = makeFolder(QDir(base).filePath(QStringLiteral("Corvane")));
    co_return folder;
}

QCoro::Task<QVariantMap> SettingsProvider::resolveDestinationDirOrError() {
    QString path;
    QString error;
    try {
        auto resolving = resolveDestinationDir();
        path = co_await resolving;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    co_return QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("error"), error}};
}

QCoro::Task<QString> SettingsProvider::resolveBackupDir() {
    if (backupDir_ && !backupDir_->isEmpty()) {
        // A copy: QCoro's co_return of an lvalue moves from it, which
        // emptied the stored folder for every later call.
        const QString chosen = *backupDir_;
        co_return chosen;
    }
    const QString folder = makeFolder(QDir(Paths::supportDir()).filePath(QStringLiteral("Backups")));
    co_return folder;
}

void SettingsProvider::setDownloadsDirLookup(std::function<QString()> lookup) {
    downloadsDirLookup_ = std::move(lookup);
}

void SettingsProvider::setPicturesDirLookup(std::function<QString()> lookup) {
    picturesDirLookup_ = std::move(lookup);
}

void SettingsProvider::setInstance(SettingsProvider* instance) { g_instance = instance; }

SettingsProvider* SettingsProvider::instance() { return g_instance; }

SettingsProvider* SettingsProvider::create(QQmlEngine*, QJSEngine*) {
    // The tasks that reset() and the resolvers hand to QML.
    QCoro::Qml::registerTypes();
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
