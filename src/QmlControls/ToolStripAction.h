/*
 * Holds the state of one tool strip action as QML properties: what is shown, whether it can be
 * used or checked, and an optional drop panel. Writes go through the setters, which store the
 * value and signal it to the bound button; a click comes back the other way through triggered().
 * The class only keeps this state and applies no rules between the properties.
 */
#pragma once

#include <QObject>
#include <QString>

// Only a pointer to the component is kept and passed on here, so the declaration is enough; code
// that uses the component itself must include its header.
class QQmlComponent;

// One action of a vertical tool strip (fly and plan views). The strip's button
// for the action emits triggered() when clicked. Setters signal only on a
// change, except dropPanelComponent, which signals on every write.
class ToolStripAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool           enabled             READ enabled             WRITE setEnabled             NOTIFY enabledChanged)
    Q_PROPERTY(bool           visible             READ visible             WRITE setVisible             NOTIFY visibleChanged)
    Q_PROPERTY(bool           checkable           READ checkable           WRITE setCheckable           NOTIFY checkableChanged)
    Q_PROPERTY(bool           checked             READ checked             WRITE setChecked             NOTIFY checkedChanged)
    Q_PROPERTY(bool           showAlternateIcon   READ showAlternateIcon   WRITE setShowAlternateIcon   NOTIFY showAlternateIconChanged)
    Q_PROPERTY(QString        text                READ text                WRITE setText                NOTIFY textChanged)
    Q_PROPERTY(QString        iconSource          READ iconSource          WRITE setIconSource          NOTIFY iconSourceChanged)
    Q_PROPERTY(QString        alternateIconSource READ alternateIconSource WRITE setAlternateIconSource NOTIFY alternateIconSourceChanged)
    Q_PROPERTY(QQmlComponent* dropPanelComponent  READ dropPanelComponent  WRITE setDropPanelComponent  NOTIFY dropPanelComponentChanged)

public:
    explicit ToolStripAction(QObject* parent = nullptr) : QObject(parent) {}

    bool           enabled() const             { return _enabled; }
    bool           visible() const             { return _visible; }
    bool           checkable() const           { return _checkable; }
    bool           checked() const             { return _checked; }
    bool           showAlternateIcon() const   { return _showAlternateIcon; }
    QString        text() const                { return _text; }
    QString        iconSource() const          { return _iconSource; }
    QString        alternateIconSource() const { return _alternateIconSource; }
    // Null until a component is set, so callers must allow for an action without a drop panel.
    QQmlComponent* dropPanelComponent() const  { return _dropPanelComponent; }

    void setEnabled(bool enabled);
    void setVisible(bool visible);
    void setCheckable(bool checkable);
    void setChecked(bool checked);
    void setShowAlternateIcon(bool showAlternateIcon);
    void setText(const QString& text);
    void setIconSource(const QString& iconSource);
    void setAlternateIconSource(const QString& alternateIconSource);
    void setDropPanelComponent(QQmlComponent* dropPanelComponent);

signals:
    // The signals that carry an argument pass the value just stored.
    void enabledChanged(bool enabled);
    void visibleChanged(bool visible);
    void checkableChanged(bool checkable);
    void checkedChanged(bool checked);
    void showAlternateIconChanged(bool showAlternateIcon);
    void textChanged(QString text);
    void iconSourceChanged(QString iconSource);
    void alternateIconSourceChanged(QString alternateIconSource);
    void dropPanelComponentChanged();
    // No method of this class emits this; whoever emits it supplies source.
    void triggered(QObject* source);

private:
    // A new action is shown and usable without any setup, but is neither checkable nor checked.
    bool           _enabled            = true;
    bool           _visible            = true;
    bool           _checkable          = false;
    // Independent of _checkable: setChecked() stores true even for an action that is not
    // checkable.
    bool           _checked            = false;
    bool           _showAlternateIcon  = false;
    QString        _text;
    QString        _iconSource;
    QString        _alternateIconSource;
    // This class never deletes the component, so its owner must keep it alive while the action
    // refers to it.
    QQmlComponent* _dropPanelComponent = nullptr;
};
