#include "SettingsFact.h"
#include "FactMetaData.h"
#include "VntCredentialStore.h"
#include "VntLoggingCategory.h"

#include <QQmlEngine>
#include <QSettings>

VNT_LOGGING_CATEGORY(SettingsFactLog, "SettingsFactLog")

SettingsFact::SettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent, bool secret)
    : Fact(0, metaData->name(), metaData->type(), parent)
    , _settingsGroup(settingsGroup)
    , _secret(secret)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    // The core plugin may change the metadata (its default, say) and hide the setting.
    _visible = Fact::adjustSettingMetaData(settingsGroup, *metaData);

    setMetaData(metaData, false /* setDefaultFromMetaData */);

    if (metaData->defaultValueAvailable()) {
        const QVariant loaded = _secret ? _loadSecretValue(metaData) : _loadValue(metaData);
        // The stored text is taken as whatever the conversion makes of it:
        // an unreadable number loads as 0 and stays in the file until changed.
        QVariant typedValue;
        QString  errorString;
        metaData->convertAndValidateRaw(loaded, true /* convertOnly */, typedValue, errorString);
        // Nothing listens yet; forcing keeps the value's exact type even when
        // it equals the initial 0.
        forceSetRawValue(typedValue);
    }

    connect(this, &Fact::rawValueChanged, this, &SettingsFact::_rawValueChanged);
}

QString SettingsFact::secretKey(const QString& settingsGroup, const QString& name)
{
    return QStringLiteral("settings/") + (settingsGroup.isEmpty() ? name : settingsGroup + QLatin1Char('/') + name);
}

QVariant SettingsFact::_loadValue(FactMetaData* metaData)
{
    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }
    if (_visible) {
        return settings.value(name(), metaData->rawDefaultValue());
    }
    // Hidden settings are held at their default.
    settings.setValue(name(), metaData->rawDefaultValue());
    return metaData->rawDefaultValue();
}

QVariant SettingsFact::_loadSecretValue(FactMetaData* metaData)
{
    const QString key = secretKey(_settingsGroup, name());
    VntCredentialStore store;

    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }

    if (!_visible) {
        const QString defaultValue = metaData->rawDefaultValue().toString();
        if (defaultValue.isEmpty()) {
            store.remove(key);
        } else {
            store.setValue(key, defaultValue);
        }
        settings.remove(name());
        return metaData->rawDefaultValue();
    }

    if (settings.contains(name())) {
        // An older settings file holds the secret in clear (and the start-up
        // sweep could not move it): try again, keeping it where it is on failure.
        const QString plainValue = settings.value(name()).toString();
        store.moveFromSettings(settings, name(), key);
        return plainValue;
    }
    return store.value(key, metaData->rawDefaultValue().toString());
}

void SettingsFact::_rawValueChanged(const QVariant& value)
{
    if (_secret) {
        const QString key = secretKey(_settingsGroup, name());
        const QString text = value.toString();
        VntCredentialStore store;
        if (text.isEmpty() ? !store.remove(key) : !store.setValue(key, text)) {
            qCWarning(SettingsFactLog) << "Secret setting could not be saved:" << name();
        }
        return;
    }

    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }
    settings.setValue(name(), value);
}
