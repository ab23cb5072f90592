/*
 * Loads a group's metadata map at construction and turns its entries into SettingsFacts when the
 * subclass accessors ask for them. Fact creation and the move of secrets both consult
 * _secretFactNames, so a subclass must fill that set in its constructor, before either runs.
 */
#include "SettingsGroup.h"
#include "SettingsManager.h"
#include "VntCredentialStore.h"

#include <QQmlEngine>
#include <QSettings>
#include <cstdlib>

// The group resources are compiled into this static library.
static void initSettingsResources()
{
    // Resources in a static library must be registered explicitly, before the first metadata file
    // is read; the static makes this happen once however many groups are built.
    static const bool initialised = [] {
        Q_INIT_RESOURCE(VntSettings);
        return true;
    }();
    Q_UNUSED(initialised)
}

SettingsGroup::SettingsGroup(const QString& name, const QString& settingsGroup, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _settingsGroup(settingsGroup)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    initSettingsResources();
    _nameToMetaDataMap = FactMetaData::createMapFromJsonFile(resourcePath(name), this);
}

QString SettingsGroup::resourcePath(const QString& name)
{
    return QStringLiteral(":/json/%1.SettingsGroup.json").arg(name);
}

SettingsManager* SettingsGroup::settingsManager() const
{
    // Null when the parent is missing or is not a SettingsManager.
    return qobject_cast<SettingsManager*>(parent());
}

void SettingsGroup::setVisible(bool vis)
{
    _visible = vis;
    emit visibleChanged();
}

SettingsFact* SettingsGroup::_createSettingsFact(const QString& factName)
{
    FactMetaData* metaData = _nameToMetaDataMap.value(factName, nullptr);
    if (!metaData) {
        // An accessor without metadata is a build error that must not reach a user.
        qCritical() << "Fact name " << factName << "not found in" << resourcePath(_name);
        std::exit(-1);
    }
    return new SettingsFact(_settingsGroup, metaData, this, _secretFactNames.contains(factName));
}

void SettingsGroup::moveSecretsToCredentialStore()
{
    if (_secretFactNames.isEmpty()) {
        return;
    }
    VntCredentialStore store;
    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }
    for (const QString& factName : qAsConst(_secretFactNames)) {
        // The key comes from the same function SettingsFact uses, so the fact later finds the
        // moved value.
        store.moveFromSettings(settings, factName, SettingsFact::secretKey(_settingsGroup, factName));
    }
}
