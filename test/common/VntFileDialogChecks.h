#pragma once

#include "VntTestWaits.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>

// The platform file dialog a page opened, as the operator sees it: the
// station's QML file dialog shows the widget dialog of the application.
namespace VntFileDialogChecks
{
    // The file dialog shown now, or null when none shows within the wait.
    inline QFileDialog* shownFileDialog()
    {
        QFileDialog* shown = nullptr;
        (void)QTest::qWaitFor([&shown]() {
            const QWidgetList widgets = QApplication::topLevelWidgets();
            for (QWidget* widget : widgets) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog && dialog->isVisible()) {
                    shown = dialog;
                    return true;
                }
            }
            return false;
        }, kVntWaitMs);
        return shown;
    }

    // The folder the shown dialog lists, as a clean absolute path ("" without a dialog).
    inline QString shownFolder()
    {
        QFileDialog* dialog = shownFileDialog();
        return dialog ? QDir::cleanPath(dialog->directory().absolutePath()) : QString();
    }
}
