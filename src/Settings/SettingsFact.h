#pragma once

#include "Fact.h"

class FactMetaData;

// A Fact whose raw value lives in the settings file, under a settings-file
// group (empty: the top level) and the fact's name as key. Construction reads
// the stored value (or the metadata default); every later raw-value change is
// written back at once. A fact that the core plugin hides is reset to its
// default at every start.
//
// A secret fact (map-service tokens) keeps its value in the credential store
// instead of the settings file; a plain value found in the settings file (an
// older file) moves to the store at start (SettingsGroup) or at the latest on
// first read. Secret values are never logged.
//
// GUI thread only.
class SettingsFact : public Fact
{
    Q_OBJECT

public:
    Q_PROPERTY(bool visible READ visible CONSTANT)

    SettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent = nullptr, bool secret = false);

    bool    visible() const       { return _visible; }
    void    setVisible(bool vis)  { _visible = vis; }
    QString settingsGroup() const { return _settingsGroup; }
    bool    isSecret() const      { return _secret; }

    // The credential-store key of a secret setting.
    static QString secretKey(const QString& settingsGroup, const QString& name);

private slots:
    void _rawValueChanged(const QVariant& value);

private:
    QVariant _loadValue(FactMetaData* metaData);
    QVariant _loadSecretValue(FactMetaData* metaData);

    QString _settingsGroup;
    bool    _visible = true;
    bool    _secret  = false;
};
