#pragma once

#include <QString>

class QSettings;

// Keeps secrets (map-service tokens, link passwords) out of the settings file.
//
// The secrets live in one small file beside the settings file that only its
// owner may read or write (mode 0600). Every change rewrites the file
// atomically, with the restrictive mode set before the new content becomes
// visible. Values are never logged.
//
// Each call reads or rewrites the file under a process-wide lock, so the
// store may be used from any thread.
class VntCredentialStore
{
public:
    // A store backed by the default file: "<application name>.credentials"
    // in the folder of the process's default settings file.
    VntCredentialStore();
    // A store backed by the given file (tests, or a second store).
    explicit VntCredentialStore(const QString& filePath);

    static QString defaultFilePath();

    QString filePath() const { return _filePath; }

    bool    contains(const QString& key) const;
    // The stored value, or defaultValue when the key is not stored.
    QString value(const QString& key, const QString& defaultValue = QString()) const;
    // Stores the value; false (with a warning naming the key only) when the file cannot be written.
    bool    setValue(const QString& key, const QString& value);
    // Removes the key; true when it is gone afterwards.
    bool    remove(const QString& key);

    // Moves a secret that settings hold in clear (written by an older
    // version) into the store under storeKey; an empty value removes the
    // stored one. The settings lose the key only once the store has the
    // value, so a store that cannot be written loses nothing. True when the
    // settings no longer hold the key (also when they never did).
    bool    moveFromSettings(QSettings& settings, const QString& settingsKey, const QString& storeKey);

private:
    QString _filePath;
};
