/*
 * Stores secrets as one JSON object in a file, keyed by name. No copy is kept in memory: each
 * lookup reads the file, and each change reads it, alters the object and writes it back whole. The
 * public calls take one shared lock around that sequence, while the helpers readStore() and
 * writeStore() rely on their caller holding it. moveFromSettings() builds on setValue() and
 * remove() to carry a value over from QSettings.
 */
#include "VntCredentialStore.h"
#include "VntLoggingCategory.h"
#include "VntWholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

VNT_LOGGING_CATEGORY(VntCredentialStoreLog, "VntCredentialStoreLog")

namespace {

// One mutex serves all store objects, since several of them may name the same file. It is not
// recursive, so a method that holds it must not call another public method that locks.
QMutex& storeMutex()
{
    static QMutex mutex;
    return mutex;
}

// Reads the whole store; a missing file is an empty store. Caller holds the lock.
QJsonObject readStore(const QString& filePath)
{
    QFile file(filePath);
    if (!file.exists()) {
        return QJsonObject();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(VntCredentialStoreLog) << "Credential store could not be read:" << filePath << file.errorString();
        return QJsonObject();
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // The content is secret: report the file, never its text.
        qCWarning(VntCredentialStoreLog) << "Credential store is damaged and is ignored:" << filePath;
        return QJsonObject();
    }
    return doc.object();
}

// Rewrites the whole store atomically with owner-only access. Caller holds the lock.
bool writeStore(const QString& filePath, const QJsonObject& store)
{
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(VntCredentialStoreLog) << "Credential store folder could not be created:" << info.absolutePath();
        return false;
    }

    // Written whole beside the old store and renamed over it, owner-only from
    // the first byte on.
    QString reason;
    if (!VntWholeFile::write(filePath, QJsonDocument(store).toJson(QJsonDocument::Compact), &reason, VntWholeFile::OwnerOnly)) {
        qCWarning(VntCredentialStoreLog) << "Credential store could not be written:" << filePath << reason;
        return false;
    }
    return true;
}

} // namespace

VntCredentialStore::VntCredentialStore()
    : _filePath(defaultFilePath())
{
}

VntCredentialStore::VntCredentialStore(const QString& filePath)
    : _filePath(filePath)
{
}

// Both the folder and the name come from the application's identity, and the default constructor
// asks only once, so the organisation and application names must be set before a store is created.
// Settings in /cfg/Org/App.conf give /cfg/Org/App.credentials for an application named App.
QString VntCredentialStore::defaultFilePath()
{
    const QSettings settings;
    const QString dir = QFileInfo(settings.fileName()).absolutePath();
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty()) {
        name = QStringLiteral("Aerodesk");
    }
    return QDir(dir).filePath(name + QStringLiteral(".credentials"));
}

bool VntCredentialStore::contains(const QString& key) const
{
    QMutexLocker lock(&storeMutex());
    return readStore(_filePath).contains(key);
}

QString VntCredentialStore::value(const QString& key, const QString& defaultValue) const
{
    QMutexLocker lock(&storeMutex());
    const QJsonObject store = readStore(_filePath);
    const auto it = store.constFind(key);
    // The default stands in only for a missing key; a stored empty string is returned as it is.
    return it == store.constEnd() ? defaultValue : it.value().toString();
}

bool VntCredentialStore::setValue(const QString& key, const QString& value)
{
    // Held from the read to the write: two threads that set different keys would otherwise both
    // start from the same old object, and the later write would drop the earlier one's key.
    QMutexLocker lock(&storeMutex());
    QJsonObject store = readStore(_filePath);
    const auto it = store.constFind(key);
    // An unchanged value needs no write, so repeated saves of the same settings leave the file
    // alone.
    if (it != store.constEnd() && it.value().toString() == value) {
        return true;
    }
    store.insert(key, value);
    if (!writeStore(_filePath, store)) {
        qCWarning(VntCredentialStoreLog) << "Secret not saved for key" << key;
        return false;
    }
    return true;
}

bool VntCredentialStore::remove(const QString& key)
{
    QMutexLocker lock(&storeMutex());
    QJsonObject store = readStore(_filePath);
    // A key that is not there counts as removed, and no file is created just to record its
    // absence.
    if (!store.contains(key)) {
        return true;
    }
    store.remove(key);
    return writeStore(_filePath, store);
}

// Takes no lock of its own, because remove() and setValue() each lock; holding the mutex here
// would deadlock.
bool VntCredentialStore::moveFromSettings(QSettings& settings, const QString& settingsKey, const QString& storeKey)
{
    if (!settings.contains(settingsKey)) {
        return true;
    }
    const QString plainValue = settings.value(settingsKey).toString();
    const bool stored = plainValue.isEmpty() ? remove(storeKey) : setValue(storeKey, plainValue);
    if (!stored) {
        qCWarning(VntCredentialStoreLog) << "Secret kept in the settings file, the credential store is not writable:" << settingsKey;
        return false;
    }
    // Comes after the store has succeeded. If the program stops in between, the value exists in
    // both places, and the next call finds it already stored and only clears the settings key.
    // sync() writes the removal out now instead of at some later time.
    settings.remove(settingsKey);
    settings.sync();
    qCDebug(VntCredentialStoreLog) << "Moved a secret from the settings file to the credential store:" << settingsKey;
    return true;
}
