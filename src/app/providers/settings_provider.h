#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoroqmltask.h>
#include <qcorotask.h>

class QJSEngine;
class QQmlEngine;
class QSettings;

namespace corvane {

// The user's persistent preferences, mirrored one key each in the preferences
// store (QSettings), which this class is the only writer of.
//
// Every setter runs in the same order: the property takes the new value, the
// write to the store is awaited, then `changed()` is emitted once. A failing
// write ends the setter's task with the error; the property keeps the new
// value and nothing is emitted. Every failed write, also one whose task
// nobody awaits (QML drops the setters' tasks), emits `writeFailed()` once.
// A failure does not outlast its write: the next one is judged on its own.
//
// QML reaches the start-up instance as the singleton `SettingsProvider`. The
// setters are invokable from QML as they stand (the write has finished when
// the call returns); `reset()`, `resolveDestinationDir()` and
// `resolveBackupDir()` give QML a task with `then(callback)`.
class SettingsProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString themeModeName READ themeModeName NOTIFY changed)
    // Folders read as the empty string when none is stored.
    Q_PROPERTY(QString destinationDir READ destinationDirPath NOTIFY changed)
    Q_PROPERTY(QString backupDir READ backupDirPath NOTIFY changed)
    Q_PROPERTY(QString customBinDir READ customBinDirPath NOTIFY changed)
    Q_PROPERTY(bool keepStructure READ keepStructure NOTIFY changed)
    Q_PROPERTY(bool convertHeic READ convertHeic NOTIFY changed)
    Q_PROPERTY(bool overwriteExisting READ overwriteExisting NOTIFY changed)
    Q_PROPERTY(bool deleteAfterTransfer READ deleteAfterTransfer NOTIFY changed)
    Q_PROPERTY(bool skipImported READ skipImported NOTIFY changed)
    Q_PROPERTY(bool showHiddenDefault READ showHiddenDefault NOTIFY changed)
    Q_PROPERTY(bool videoHardwareAcceleration READ videoHardwareAcceleration NOTIFY changed)
    Q_PROPERTY(double gridSize READ gridSize NOTIFY changed)

public:
    enum class ThemeMode { System, Light, Dark };
    Q_ENUM(ThemeMode)

    static constexpr double kDefaultGridSize = 160.0;
    static constexpr const char* kLanguageChosenKey = "language_chosen";

    // Sets every property to its default, then loads the stored values. The
    // store is not owned and must outlive this object.
    explicit SettingsProvider(QSettings* store, QObject* parent = nullptr);

    ThemeMode themeMode() const { return themeMode_; }
    QString themeModeName() const { return themeModeName(themeMode_); }
    std::optional<QString> destinationDir() const { return destinationDir_; }
    std::optional<QString> backupDir() const { return backupDir_; }
    std::optional<QString> customBinDir() const { return customBinDir_; }
    QString destinationDirPath() const { return destinationDir_.value_or(QString()); }
    QString backupDirPath() const { return backupDir_.value_or(QString()); }
    QString customBinDirPath() const { return customBinDir_.value_or(QString()); }
    bool keepStructure() const { return keepStructure_; }
    bool convertHeic() const { return convertHeic_; }
    bool overwriteExisting() const { return overwriteExisting_; }
    bool deleteAfterTransfer() const { return deleteAfterTransfer_; }
    // Transfers leave out items already imported to this computer.
    bool skipImported() const { return skipImported_; }
    bool showHiddenDefault() const { return showHiddenDefault_; }
    bool videoHardwareAcceleration() const { return videoHardwareAcceleration_; }
    double gridSize() const { return gridSize_; }

    // "system", "light" or "dark".
    static QString themeModeName(ThemeMode mode);

    // moc sees the QML form of these operations: the setters as plain
    // invokables (QML drops the task) and the rest returning a QmlTask, into
    // which the C++ task converts.
#ifdef Q_MOC_RUN
    Q_INVOKABLE void setThemeMode(corvane::SettingsProvider::ThemeMode mode);
    Q_INVOKABLE void setDestinationDir(const QVariant& path);
    Q_INVOKABLE void setBackupDir(const QVariant& path);
    Q_INVOKABLE void setCustomBinDir(const QVariant& path);
    Q_INVOKABLE void setKeepStructure(bool value);
    Q_INVOKABLE void setConvertHeic(bool value);
    Q_INVOKABLE void setOverwriteExisting(bool value);
    Q_INVOKABLE void setDeleteAfterTransfer(bool value);
    Q_INVOKABLE void setSkipImported(bool value);
    Q_INVOKABLE void setShowHiddenDefault(bool value);
    Q_INVOKABLE void setVideoHardwareAcceleration(bool value);
    Q_INVOKABLE void setGridSize(double value);
    Q_INVOKABLE QCoro::QmlTask reset();
    Q_INVOKABLE QCoro::QmlTask resolveDestinationDir();
    Q_INVOKABLE QCoro::QmlTask resolveDestinationDirOrError();
    Q_INVOKABLE QCoro::QmlTask resolveBackupDir();
#else
    QCoro::Task<> setThemeMode(ThemeMode mode);
    // Folder setters: none (or a null QString, which is what QML's null and
    // undefined arrive as) removes the key; any other string, also an empty
    // one, is stored.
    QCoro::Task<> setDestinationDir(std::optional<QString> path);
    QCoro::Task<> setBackupDir(std::optional<QString> path);
    // None or an empty string removes the key.
    QCoro::Task<> setCustomBinDir(std::optional<QString> path);
    QCoro::Task<> setDestinationDir(const QString& path) { return setDestinationDir(std::optional<QString>(path)); }
    QCoro::Task<> setBackupDir(const QString& path) { return setBackupDir(std::optional<QString>(path)); }
    QCoro::Task<> setCustomBinDir(const QString& path) { return setCustomBinDir(std::optional<QString>(path)); }
    // The forms QML calls: a JavaScript null or undefined is the empty
    // string (never the text "null"), whatever way the engine converts it.
    QCoro::Task<> setDestinationDir(const QVariant& path) { return setDestinationDir(fromQml(path)); }
    QCoro::Task<> setBackupDir(const QVariant& path) { return setBackupDir(fromQml(path)); }
    QCoro::Task<> setCustomBinDir(const QVariant& path) { return setCustomBinDir(fromQml(path)); }
    QCoro::Task<> setKeepStructure(bool value);
    QCoro::Task<> setConvertHeic(bool value);
    QCoro::Task<> setOverwriteExisting(bool value);
    QCoro::Task<> setDeleteAfterTransfer(bool value);
    QCoro::Task<> setSkipImported(bool value);
    QCoro::Task<> setShowHiddenDefault(bool value);
    QCoro::Task<> setVideoHardwareAcceleration(bool value);
    // Stored as given: the gallery's slider keeps it within its own range.
    QCoro::Task<> setGridSize(double value);

    // Removes the 12 setting keys one after the other, loads the defaults and
    // emits `changed()` once. "language_chosen" and the localization layer's
    // language key stay.
    QCoro::Task<> reset();

    // The folder to copy to when the user chose none: the "Corvane" folder in
    // the desktop's pictures folder if it exists (else the downloads folder,
    // else the home folder), created. A chosen folder is returned as it is,
    // neither tested nor created. Fails with the file-system error when the
    // folder cannot be made.
    QCoro::Task<QString> resolveDestinationDir();
    // The same for QML, which a failed task never answers: always yields
    // {path, error}, the path empty and the error's text set on failure.
    QCoro::Task<QVariantMap> resolveDestinationDirOrError();
    // The folder for device backups: the chosen one as it is, or "Backups" in
    // the application support folder, created.
    QCoro::Task<QString> resolveBackupDir();
#endif

    // When backup encryption of the phone `udid` was switched off to read its
    // photo library and has not been switched on again since; none when no
    // such record exists. The record outlives a crash or a kill of the
    // program, so that the phone's encryption is never left off unnoticed.
    // It is no preference: a reset leaves it.
    std::optional<QDateTime> encryptionOffSince(const QString& udid) const;
#ifndef Q_MOC_RUN
    // Records the time (none removes the record), then emits `changed()`;
    // fails like the setters when the write fails.
    QCoro::Task<> setEncryptionOffSince(QString udid, std::optional<QDateTime> since);
#endif

    // Writes true under "language_chosen"; changes no property, emits nothing.
    Q_INVOKABLE void markLanguageChosen();

    // Tests replace the downloads and pictures folder lookups (the real ones
    // never report none on Linux). The defaults are Paths::downloadsDir and
    // Paths::picturesDir.
    void setDownloadsDirLookup(std::function<QString()> lookup);
    void setPicturesDirLookup(std::function<QString()> lookup);

    // The instance that start-up made, handed to QML.
    static void setInstance(SettingsProvider* instance);
    static SettingsProvider* instance();
    static SettingsProvider* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void changed();
    // A write to the store failed (the window shows a toast).
    void writeFailed();

private:
    // A folder argument from QML: text as given; null, undefined or
    // anything else not text is the empty string.
    static std::optional<QString> fromQml(const QVariant& path);
    void load();
    // Stores value under key (an invalid value removes the key) and syncs;
    // false (and writeFailed()) when the store reports an error.
    bool writeNow(const QString& key, const QVariant& value);
    // writeNow() as a task that fails with the error.
    QCoro::Task<> write(QString key, QVariant value);
    QCoro::Task<> setBool(bool SettingsProvider::*field, const char* key, bool value);

    QSettings* store_;
    std::function<QString()> downloadsDirLookup_;
    std::function<QString()> picturesDirLookup_;

    ThemeMode themeMode_ = ThemeMode::System;
    std::optional<QString> destinationDir_;
    std::optional<QString> backupDir_;
    std::optional<QString> customBinDir_;
    bool keepStructure_ = true;
    bool convertHeic_ = false;
    bool overwriteExisting_ = false;
    bool deleteAfterTransfer_ = false;
    bool skipImported_ = true;
    bool showHiddenDefault_ = true;
    bool videoHardwareAcceleration_ = false;
    double gridSize_ = kDefaultGridSize;
};

}  // namespace corvane
