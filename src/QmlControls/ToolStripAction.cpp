/*
 * Implements the action's setters. All but one go through a shared helper that compares, stores
 * and then signals, so a write of the current value ends there and cannot keep two bound
 * properties triggering each other. The drop panel setter stores and signals directly.
 */
#include "ToolStripAction.h"

namespace {

// Stores value and emits signal only when it differs.
template<class T, class Signal>
void assignAndNotify(ToolStripAction* action, T& member, const T& value, Signal signal)
{
    // The member is stored before the signal goes out, so a slot that reads the getter already
    // sees the new value. For example, setChecked(true) on a new action signals once, and a second
    // setChecked(true) does nothing.
    if (member != value) {
        member = value;
        emit (action->*signal)(value);
    }
}

}

void ToolStripAction::setEnabled(bool enabled)                 { assignAndNotify(this, _enabled, enabled, &ToolStripAction::enabledChanged); }
void ToolStripAction::setVisible(bool visible)                 { assignAndNotify(this, _visible, visible, &ToolStripAction::visibleChanged); }
void ToolStripAction::setCheckable(bool checkable)             { assignAndNotify(this, _checkable, checkable, &ToolStripAction::checkableChanged); }
void ToolStripAction::setChecked(bool checked)                 { assignAndNotify(this, _checked, checked, &ToolStripAction::checkedChanged); }
void ToolStripAction::setShowAlternateIcon(bool show)          { assignAndNotify(this, _showAlternateIcon, show, &ToolStripAction::showAlternateIconChanged); }
void ToolStripAction::setText(const QString& text)             { assignAndNotify(this, _text, text, &ToolStripAction::textChanged); }
void ToolStripAction::setIconSource(const QString& source)     { assignAndNotify(this, _iconSource, source, &ToolStripAction::iconSourceChanged); }
void ToolStripAction::setAlternateIconSource(const QString& source) { assignAndNotify(this, _alternateIconSource, source, &ToolStripAction::alternateIconSourceChanged); }

void ToolStripAction::setDropPanelComponent(QQmlComponent* dropPanelComponent)
{
    // The signal has no argument, so it does not fit assignAndNotify(), which passes the value
    // along.
    _dropPanelComponent = dropPanelComponent;
    emit dropPanelComponentChanged();
}
