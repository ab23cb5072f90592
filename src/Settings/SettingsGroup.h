#pragma once

#include "FactMetaData.h"
#include "SettingsFact.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqml.h>

class SettingsManager;

// Declares one setting of a group: a read-only, constant QML property of type
// Fact* named after the setting, its accessor, and the pointer the accessor
// fills on first use. Use inside the class body of a SettingsGroup subclass.
#define DEFINE_SETTINGFACT(NAME)                                \
private:                                                        \
    Fact* _##NAME##Fact = nullptr;                              \
public:                                                         \
    Q_PROPERTY(Fact* NAME READ NAME CONSTANT)                   \
    Fact* NAME();

// Defines the accessor declared by DEFINE_SETTINGFACT: the setting's fact,
// created (and so read from the settings file) on the first call.
#define DECLARE_SETTINGSFACT(CLASS, NAME)                       \
    Fact* CLASS::NAME()                                         \
    {                                                           \
        if (!_##NAME##Fact) {                                   \
            _##NAME##Fact = _createSettingsFact(QStringLiteral(#NAME)); \
        }                                                       \
        return _##NAME##Fact;                                   \
    }

// Like DECLARE_SETTINGSFACT, but runs SETUP (a statement using the new fact
// as `fact`) once, right after the fact is created.
#define DECLARE_SETTINGSFACT_SETUP(CLASS, NAME, SETUP)          \
    Fact* CLASS::NAME()                                         \
    {                                                           \
        if (!_##NAME##Fact) {                                   \
            Fact* fact = _createSettingsFact(QStringLiteral(#NAME)); \
            _##NAME##Fact = fact;                               \
            SETUP;                                              \
        }                                                       \
        return _##NAME##Fact;                                   \
    }

// Registers a settings class as an uncreatable QML type of "Vantora.SettingsManager".
#define VNT_REGISTER_SETTINGS_TYPE(CLASS) \
    qmlRegisterUncreatableType<CLASS>("Vantora.SettingsManager", 1, 0, #CLASS, QStringLiteral("Reference only"))

// One group of user preferences. Its settings are SettingsFacts whose metadata
// comes from the compiled-in resource ":/json/<name>.SettingsGroup.json" and
// whose values live in the settings file under the group's settings-file
// group (empty: the top level). GUI thread only.
class SettingsGroup : public QObject
{
    Q_OBJECT

public:
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)

    // name: the resource's name; settingsGroup: the group in the settings file.
    SettingsGroup(const QString& name, const QString& settingsGroup, QObject* parent = nullptr);

    QString name() const          { return _name; }
    QString settingsGroup() const { return _settingsGroup; }

    // The resource path of a group name.
    static QString resourcePath(const QString& name);

    // The settings manager this group belongs to, if any (tests build groups alone).
    SettingsManager* settingsManager() const;

    // Moves the plain values of the group's secret settings that an older
    // settings file holds into the credential store. Called by the settings
    // manager at start, so that no secret waits in the file until its setting
    // is first read.
    void moveSecretsToCredentialStore();

signals:
    void visibleChanged();

public slots:
    virtual bool visible() const { return _visible; }
    // Emits visibleChanged also when the flag does not change.
    virtual void setVisible(bool vis);

protected:
    // A new settings fact for a name of the group's resource. A name the
    // resource does not define is a programming error: the process logs it
    // and exits with status -1.
    SettingsFact* _createSettingsFact(const QString& factName);

    // Names whose values are secrets: kept in the credential store, never in
    // the settings file. Set by a subclass's constructor.
    QSet<QString> _secretFactNames;

    bool                                 _visible = true;
    const QString                        _name;
    const QString                        _settingsGroup;
    FactMetaData::NameToMetaDataMap_t    _nameToMetaDataMap;
};
