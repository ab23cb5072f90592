// The parameter editor page on the main window's engine against a simulated
// vehicle: it loads without QML warnings (also as the setup view's last page),
// its search narrows the list, its edit dialog writes PARAM_SET that the
// vehicle echoes, and its tools save, compare, send and reset parameters.
#include "../Vehicle/VehicleTestFixture.h"

#include "Fact.h"
#include "QmlObjectListModel.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_command_long.h"

#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <memory>

using VntQmlTest::findItem;

// Each test that needs a vehicle connects its own, under a system id no other test function uses,
// and makes a fresh page on the one main window. The window and the lists of collected warnings
// and messages are shared by the whole run, so a test that checks a list clears it first. Buttons
// are mostly pressed by emitting their signal; real mouse and key events are kept for the checks
// on row clicks and keyboard focus.
class ParameterEditorPageTest : public QObject
{
    Q_OBJECT

private:
    using Connected = ConnectedVehicle;

    // The values are chosen against the defaults described below: roll gain 6.5 and cell count 4
    // equal theirs, yaw gain 2.5 and capacity 4000 do not. The tests count on this split, on the
    // two groups Rates and Battery, and on the order of names within them, so a changed value or
    // an added parameter shows up in their expected lists.
    static bool _connect(Connected& c, uint8_t systemId)
    {
        const bool connected = c.connectWithParameters(systemId, [](SimulatedParameterServer* server) {
            server->setFloat(QStringLiteral("ATT_ROLL_P"), 6.5f);
            server->setFloat(QStringLiteral("ATT_YAW_P"), 2.5f);
            server->setInt(QStringLiteral("BAT_CAP"), MAV_PARAM_TYPE_INT32, 4000);
            server->setInt(QStringLiteral("BAT_CELLS"), MAV_PARAM_TYPE_INT32, 4);
            // 5 is binary 101, so bits 0 and 2 start set; editorsByKind relies on that. This
            // parameter gets no description here, and no expected list of names contains it.
            server->setInt(QStringLiteral("SYS_FLAGS"), MAV_PARAM_TYPE_INT32, 5);
        });
        // The descriptions are only applied once the connection has succeeded; on failure the
        // caller's QVERIFY ends the test.
        if (!connected) {
            return false;
        }
        c.describe(QStringLiteral("ATT_ROLL_P"), QStringLiteral("Attitude"), QStringLiteral("Rates"), QStringLiteral("Roll gain"), 6.5);
        c.describe(QStringLiteral("ATT_YAW_P"), QStringLiteral("Attitude"), QStringLiteral("Rates"), QStringLiteral("Yaw gain"), 3.0);
        c.describe(QStringLiteral("BAT_CAP"), QStringLiteral("Standard"), QStringLiteral("Battery"), QStringLiteral("Battery capacity"), 5000);
        c.describe(QStringLiteral("BAT_CELLS"), QStringLiteral("Standard"), QStringLiteral("Battery"), QStringLiteral("Number of cells"), 4);
        return true;
    }

    // Looks the parameter up on component 1, the same number that stands in the second column of a
    // saved file. Callers only borrow the pointer and must not delete it.
    static Fact* _fact(Connected& c, const char* name)
    {
        return c.parameters->getParameter(1, QString::fromLatin1(name));
    }

    // Gives null when there is no main window or it is not a Qt Quick window. initTestCase checks
    // this once, and the other methods then use the result unchecked.
    static QQuickWindow* _window()
    {
        return qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
    }

    // The page made on the main window's engine and shown on top of its
    // content, so that it opens its dialogs through the window. It lies in
    // the window's content, as the setup view's pages do: where the
    // keyboard goes when a dialog closes depends on it.
    static QQuickItem* _createPage()
    {
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        // The component may be a local: the object it creates does not depend on it afterwards. A
        // qrc address loads synchronously, so create() can follow at once.
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/SetupParameterEditor.qml")));
        auto* page = qobject_cast<QQuickItem*>(component.create());
        if (!page) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // The QML property and the C++ getter of the same name can differ: an ApplicationWindow
        // has its own contentItem, while QQuickWindow::contentItem() is the root of the whole
        // scene. If both give the same item, the page would not lie where the setup view's pages
        // do, and the focus checks would prove nothing.
        auto* content = _window()->property("contentItem").value<QQuickItem*>();
        if (!content || content == _window()->contentItem()) {
            qWarning() << "the main window has no content of its own";
            delete page;
            return nullptr;
        }
        // This sets the visual parent only, not the QObject parent, so the caller still owns the
        // page; the tests hold it in a unique_ptr.
        page->setParentItem(content);
        // Nothing anchors the page, so it needs an explicit size; a list view creates rows only
        // for the area it covers.
        page->setSize(QSizeF(900, 600));
        // Above the window's banners, which a vehicle message may show at any time.
        page->setZ(1e6);
        return page;
    }

    // Reads the names from the controller's model and not from the rows on screen. The tests can
    // therefore compare them right after a change, while the view's own count is polled with
    // QTRY_COMPARE. A missing model gives an empty list; the controller itself must not be null.
    static QStringList _shownNames(QObject* controller)
    {
        QStringList names;
        auto* list = controller->property("parameters").value<QmlObjectListModel*>();
        for (int i = 0; list && i < list->count(); ++i) {
            names.append(list->value<Fact*>(i)->name());
        }
        return names;
    }

    // Calls the page's QML function, whose untyped argument and result travel as QVariant, and
    // waits until the dialog reports itself opened. Returns null if the call fails, no dialog
    // comes back or it does not open within kVntWaitMs, so callers must check before using it.
    static QObject* _openEditDialog(QQuickItem* page, Fact* fact)
    {
        QVariant frame;
        if (!QMetaObject::invokeMethod(page, "showEditDialog", Q_RETURN_ARG(QVariant, frame),
                                       Q_ARG(QVariant, QVariant::fromValue(fact)))) {
            return nullptr;
        }
        QObject* dialog = frame.value<QObject*>();
        return dialog && QTest::qWaitFor([dialog]() { return dialog->property("opened").toBool(); }, kVntWaitMs) ? dialog : nullptr;
    }

    // Emits the button's clicked signal directly, without mouse, geometry or focus. It does not
    // toggle a checkable button as a real click would. A null frame or an unknown name gives
    // false.
    static bool _click(QObject* frame, const char* name)
    {
        QObject* button = frame ? frame->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
        return button && QMetaObject::invokeMethod(button, "clicked");
    }

    // Waits for the dialog to be destroyed, not just hidden. The QPointer turns null by itself
    // when the object dies, and the copy taken here does so too; a raw pointer would dangle. A
    // frame that is already null counts as closed.
    static bool _closed(QPointer<QObject> frame)
    {
        return QTest::qWaitFor([&frame]() { return frame.isNull(); }, kVntWaitMs);
    }

    // An unreadable file gives an empty list, which the caller notices by the number of lines.
    // Empty lines are dropped, so the newline at the end adds no entry.
    static QStringList _readLines(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return {};
        }
        return QTextStream(&file).readAll().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        // Registered by name so that messages can be carried in queued signals and in QVariants.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // The console is captured before the user interface starts, so that output from its start
        // is covered as well; cleanupTestCase undoes the steps in reverse order.
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(_window());
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    // Without a vehicle the page says so and still loads cleanly.
    void loadsWithoutVehicle()
    {
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage());
        QVERIFY(page);
        // Lets work queued during creation run, so that warnings it raises are in the list before
        // the check.
        QCoreApplication::processEvents();
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        QObject* list = findItem(page.get(), QStringLiteral("parameterList"));
        QVERIFY(list);
        // The list exists without a vehicle but is hidden, hence the two separate checks.
        QVERIFY(!list->property("visible").toBool());
    }

    // Groups come first; a search narrows the list to the parameters that
    // match, the modified-only filter to those off their default; clearing
    // both shows the first group again.
    void searchNarrowsTheList()
    {
        Connected c;
        QVERIFY(_connect(c, 71));
        VntQmlTest::qmlWarnings().clear();
        // Declared after the vehicle, so it is destroyed first: the page goes away while the facts
        // it shows still exist.
        std::unique_ptr<QQuickItem> page(_createPage());
        QVERIFY(page);
        QObject* controller = findItem(page.get(), QStringLiteral("controller"));
        QObject* search = findItem(page.get(), QStringLiteral("searchField"));
        QObject* list = findItem(page.get(), QStringLiteral("parameterList"));
        QVERIFY(controller && search && list);

        // The group shown at first is Battery from the Standard category, although Attitude was
        // described earlier and comes first in the alphabet.
        QCOMPARE(_shownNames(controller), QStringList({ "BAT_CAP", "BAT_CELLS" }));
        QTRY_COMPARE(list->property("count").toInt(), 2);

        // No parameter name contains "gain", so this match can only come from the descriptions.
        search->setProperty("text", QStringLiteral("gain"));
        QCOMPARE(_shownNames(controller), QStringList({ "ATT_ROLL_P", "ATT_YAW_P" }));
        // Case does not matter: "roll GAIN" finds "Roll gain" and drops the yaw gain, which
        // matched the shorter text.
        search->setProperty("text", QStringLiteral("roll GAIN"));
        QCOMPARE(_shownNames(controller), QStringList({ "ATT_ROLL_P" }));
        QTRY_COMPARE(list->property("count").toInt(), 1);

        // The search is emptied first so that the next list is the work of the filter alone.
        search->setProperty("text", QString());
        QObject* modifiedOnly = findItem(page.get(), QStringLiteral("modifiedOnlyCheckBox"));
        QVERIFY(modifiedOnly);
        // Setting the property does not emit clicked, and emitting clicked does not change the
        // property. Both are done, state first, to give the page what a real click gives it.
        modifiedOnly->setProperty("checked", true);
        QVERIFY(QMetaObject::invokeMethod(modifiedOnly, "clicked"));
        // Off their defaults: the yaw gain (2.5 against 3) and the capacity (4000 against 5000).
        QCOMPARE(_shownNames(controller), QStringList({ "ATT_YAW_P", "BAT_CAP" }));

        modifiedOnly->setProperty("checked", false);
        QVERIFY(QMetaObject::invokeMethod(modifiedOnly, "clicked"));
        QCOMPARE(_shownNames(controller), QStringList({ "BAT_CAP", "BAT_CELLS" }));

        // Choosing a group ends the search and the filter, in the controls too.
        search->setProperty("text", QStringLiteral("yaw"));
        // Search and filter are both on before the group is chosen, so the checks below show that
        // one click clears the two of them.
        modifiedOnly->setProperty("checked", true);
        QVERIFY(QMetaObject::invokeMethod(modifiedOnly, "clicked"));
        QObject* rates = findItem(page.get(), QStringLiteral("groupButton_Rates"));
        QObject* battery = findItem(page.get(), QStringLiteral("groupButton_Battery"));
        QVERIFY(rates && battery);
        // While a search is on, the group that holds its match is not marked as chosen.
        QVERIFY(!rates->property("checked").toBool());
        QVERIFY(QMetaObject::invokeMethod(rates, "clicked"));
        QCOMPARE(_shownNames(controller), QStringList({ "ATT_ROLL_P", "ATT_YAW_P" }));
        QCOMPARE(search->property("text").toString(), QString());
        QVERIFY(!modifiedOnly->property("checked").toBool());
        QVERIFY(rates->property("checked").toBool());
        // The second click also shows that the group buttons exclude each other: Rates loses its
        // mark when Battery gets it.
        QVERIFY(QMetaObject::invokeMethod(battery, "clicked"));
        QVERIFY(!rates->property("checked").toBool());
        QVERIFY(battery->property("checked").toBool());
        QCOMPARE(_shownNames(controller), QStringList({ "BAT_CAP", "BAT_CELLS" }));
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // Save writes the value the vehicle echoes; a text the fact refuses keeps
    // the dialog open and writes nothing; Cancel writes nothing; the default
    // is restored on request.
    void editDialogWritesTheVehicle()
    {
        Connected c;
        QVERIFY(_connect(c, 72));
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage());
        QVERIFY(page);
        Fact* roll = _fact(c, "ATT_ROLL_P");
        Fact* capacity = _fact(c, "BAT_CAP");

        // A click on a row of the list opens that parameter's dialog.
        auto* list = qobject_cast<QQuickItem*>(findItem(page.get(), QStringLiteral("parameterList")));
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 2);
        QQuickItem* secondRow = nullptr;
        // itemAtIndex gives null until the view has created the row, so the call is repeated.
        // Index 1 is BAT_CELLS, the second name of the Battery group, and the title is compared
        // with it below.
        QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, secondRow), Q_ARG(int, 1))
                    && secondRow);
        // A message the station showed meanwhile would take the click.
        QObject* messages = _window()->findChild<QObject*>(QStringLiteral("messageDialog"));
        QVERIFY(messages);
        QVERIFY(QMetaObject::invokeMethod(messages, "close"));
        // Closing may play a transition during which the popup is still visible and would still
        // cover the row.
        QTRY_VERIFY(!messages->property("visible").toBool());
        // The click takes window coordinates, so the middle of the row is mapped from the row to
        // the scene.
        const QPointF centre = secondRow->mapToScene(QPointF(secondRow->width() / 2, secondRow->height() / 2));
        QTest::mouseClick(_window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QObject* title = nullptr;
        QTRY_VERIFY((title = _window()->findChild<QObject*>(QStringLiteral("dialogTitle"))) != nullptr);
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("BAT_CELLS"));
        // The title is only a part inside the dialog. Climbing the QObject parents to the first
        // QQuickPopup finds the dialog itself, whose destruction _closed waits for; if there is
        // none, the loop ends on null and the next check fails.
        QPointer<QObject> dialog = title->parent();
        while (dialog && !dialog->inherits("QQuickPopup")) {
            dialog = dialog->parent();
        }
        QVERIFY(dialog);
        QVERIFY(_click(dialog, "rejectButton"));
        QVERIFY(_closed(dialog));

        dialog = _openEditDialog(page.get(), roll);
        QVERIFY(dialog);
        QObject* field = dialog->findChild<QObject*>(QStringLiteral("valueField"));
        QVERIFY(field);
        // The field starts with the cooked value, the form shown to the user, and not with the raw
        // one.
        QCOMPARE(field->property("text").toString(), roll->cookedValueString());

        field->setProperty("text", QStringLiteral("not a number"));
        QVERIFY(_click(dialog, "acceptButton"));
        QObject* error = dialog->findChild<QObject*>(QStringLiteral("errorLabel"));
        QVERIFY(error && error->property("visible").toBool());
        QVERIFY(!error->property("text").toString().isEmpty());
        QVERIFY(dialog->property("opened").toBool());

        // Editing the text alone hides the error, before Save is pressed again.
        field->setProperty("text", QStringLiteral("7.25"));
        QVERIFY(!error->property("visible").toBool());
        QVERIFY(_click(dialog, "acceptButton"));
        QVERIFY(_closed(dialog));
        // The count covers the whole test, so exactly 1 also proves that the refused text sent
        // nothing.
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("ATT_ROLL_P")), 1);
        // Waits for the vehicle's echo, so that the value read next is the confirmed one. 7.25 is
        // exact in a float and can be compared directly.
        QTRY_COMPARE(c.parameters->pendingWrites(), false);
        QCOMPARE(roll->rawValue().toFloat(), 7.25f);

        dialog = _openEditDialog(page.get(), capacity);
        QVERIFY(dialog);
        dialog->findChild<QObject*>(QStringLiteral("valueField"))->setProperty("text", QStringLiteral("1234"));
        QVERIFY(_click(dialog, "rejectButton"));
        QVERIFY(_closed(dialog));
        // That nothing was sent cannot be polled for: a count of 0 would pass at once. The pause
        // gives a stray write time to arrive first.
        QTest::qWait(200);
        QCOMPARE(c.server->setRequests(QStringLiteral("BAT_CAP")), 0);
        QCOMPARE(capacity->rawValue().toInt(), 4000);

        dialog = _openEditDialog(page.get(), capacity);
        QVERIFY(dialog);
        // This button writes and closes by itself, with no Save after it: the capacity goes from
        // 4000 to its default 5000 in one request.
        QVERIFY(_click(dialog, "resetToDefaultButton"));
        QVERIFY(_closed(dialog));
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("BAT_CAP")), 1);
        QTRY_COMPARE(capacity->rawValue().toInt(), 5000);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // Enumerations are chosen from a list, bitmasks bit by bit; Save writes
    // the value they make.
    void editorsByKind()
    {
        Connected c;
        QVERIFY(_connect(c, 76));
        Fact* cells = _fact(c, "BAT_CELLS");
        // The metadata is set before the dialog opens, since it decides which editor the dialog
        // shows.
        cells->metaData()->setEnumInfo({ "3S", "4S", "6S" }, { 3, 4, 6 });
        Fact* flags = _fact(c, "SYS_FLAGS");
        flags->metaData()->setBitmaskInfo({ "Bit 0", "Bit 1", "Bit 2" }, { 1, 2, 4 });
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage());
        QVERIFY(page);

        QPointer<QObject> dialog = _openEditDialog(page.get(), cells);
        QVERIFY(dialog);
        QObject* combo = dialog->findChild<QObject*>(QStringLiteral("enumCombo"));
        QVERIFY(combo && combo->property("visible").toBool());
        QVERIFY(!dialog->findChild<QObject*>(QStringLiteral("valueField"))->property("visible").toBool());
        // The list works with positions, the parameter with values: 4 is at position 1 of { 3, 4,
        // 6 }, and choosing position 2 must write 6, not 2.
        QCOMPARE(combo->property("currentIndex").toInt(), 1);
        combo->setProperty("currentIndex", 2);
        QVERIFY(_click(dialog, "acceptButton"));
        QVERIFY(_closed(dialog));
        QTRY_COMPARE(cells->rawValue().toInt(), 6);

        // Named values inside a range are presets: the number is typed in.
        Fact* yaw = _fact(c, "ATT_YAW_P");
        // With a range from 0 to 10 the named values 1 and 5 no longer limit the input. The
        // current 2.5 is neither of them, so the field has to show the number and not a text
        // starting with "Unknown", and 3.5 must be accepted though it has no name.
        yaw->metaData()->setRawMin(0.0);
        yaw->metaData()->setRawMax(10.0);
        yaw->metaData()->setEnumInfo({ "Soft", "Firm" }, { 1.0, 5.0 });
        dialog = _openEditDialog(page.get(), yaw);
        QVERIFY(dialog);
        QVERIFY(!dialog->findChild<QObject*>(QStringLiteral("enumCombo"))->property("visible").toBool());
        QObject* field = dialog->findChild<QObject*>(QStringLiteral("valueField"));
        QVERIFY(field && field->property("visible").toBool());
        QVERIFY(!field->property("text").toString().startsWith(QStringLiteral("Unknown")));
        QCOMPARE(field->property("text").toString().toDouble(), 2.5);
        field->setProperty("text", QStringLiteral("3.5"));
        QVERIFY(_click(dialog, "acceptButton"));
        QVERIFY(_closed(dialog));
        QTRY_COMPARE(yaw->rawValue().toDouble(), 3.5);

        dialog = _openEditDialog(page.get(), flags);
        QVERIFY(dialog);
        QObject* bits[3] = {};
        for (int i = 0; i < 3; ++i) {
            bits[i] = findItem(dialog, QStringLiteral("bitmaskCheckBox%1").arg(i));
            QVERIFY(bits[i]);
        }
        // The value 5 is 1 + 4, so the first and third boxes are checked.
        QCOMPARE(bits[0]->property("checked").toBool(), true);
        QCOMPARE(bits[1]->property("checked").toBool(), false);
        QCOMPARE(bits[2]->property("checked").toBool(), true);
        // Clearing bit 0 and setting bit 1 turns 5 into 5 - 1 + 2 = 6. The count of 1 below shows
        // that both changes go out as one write on Save, not one per box.
        bits[0]->setProperty("checked", false);
        bits[1]->setProperty("checked", true);
        QVERIFY(_click(dialog, "acceptButton"));
        QVERIFY(_closed(dialog));
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("SYS_FLAGS")), 1);
        QTRY_COMPARE(flags->rawValue().toInt(), 6);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // Saving through the file dialog writes every parameter of the vehicle;
    // loading the file back after a change lists that difference, and only
    // the checked differences are sent.
    void saveCompareAndSend()
    {
        Connected c;
        QVERIFY(_connect(c, 73));
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage());
        QVERIFY(page);
        QObject* fileDialog = findItem(page.get(), QStringLiteral("fileDialog"));
        QVERIFY(fileDialog);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());

        // A file that cannot be read is reported and opens no comparison.
        VntQmlTest::appMessages().clear();
        const QString missing = folder.filePath(QStringLiteral("missing.params"));
        // Emits the dialog's signal with a path, as if the operator had chosen that file, so no
        // file browser has to be worked.
        QVERIFY(QMetaObject::invokeMethod(fileDialog, "acceptedForLoad", Q_ARG(QString, missing)));
        QTRY_VERIFY(!VntQmlTest::appMessages().isEmpty());
        QVERIFY2(VntQmlTest::appMessages().first().contains(QStringLiteral("Unable to open file: %1").arg(missing)),
                 qPrintable(VntQmlTest::appMessages().join('\n')));
        // Gives a comparison opened late by mistake time to appear; its send button is the sign
        // that it is there.
        QTest::qWait(100);
        QVERIFY(!_window()->findChild<QObject*>(QStringLiteral("sendDiffButton")));

        // The name is given without an extension, and "copter.params" is read back: the page adds
        // the ending. The file is read on the next line, so it must be complete when the signal's
        // handlers return.
        QVERIFY(QMetaObject::invokeMethod(fileDialog, "acceptedForSave", Q_ARG(QString, folder.filePath(QStringLiteral("copter")))));
        const QStringList lines = _readLines(folder.filePath(QStringLiteral("copter.params")));
        QVERIFY2(lines.size() > 4, qPrintable(lines.join('\n')));
        QCOMPARE(lines.first(), QStringLiteral("# Onboard parameters for Vehicle 73"));
        // The columns, separated by tabs, are vehicle, component, name, value and MAVLink type,
        // where 6 is INT32 and 9 is REAL32. Floats are written with 18 decimals.
        QVERIFY(lines.contains(QStringLiteral("73\t1\tBAT_CAP\t4000\t6")));
        QVERIFY(lines.contains(QStringLiteral("73\t1\tBAT_CELLS\t4\t6")));
        QVERIFY(lines.contains(QStringLiteral("73\t1\tATT_ROLL_P\t6.500000000000000000\t9")));

        // The vehicle moves away from the file on two parameters.
        _fact(c, "BAT_CAP")->setRawValue(4500);
        _fact(c, "BAT_CELLS")->setRawValue(6);
        // Both writes must be confirmed before the file is loaded, or the comparison could meet
        // values still on their way. Each of the two parameters has now had one write request.
        QTRY_COMPARE(c.parameters->pendingWrites(), false);

        QVERIFY(QMetaObject::invokeMethod(fileDialog, "acceptedForLoad", Q_ARG(QString, folder.filePath(QStringLiteral("copter.params")))));
        QObject* send = nullptr;
        QTRY_VERIFY((send = _window()->findChild<QObject*>(QStringLiteral("sendDiffButton"))) != nullptr);
        QObject* controller = findItem(page.get(), QStringLiteral("controller"));
        auto* diffs = controller->property("diffList").value<QmlObjectListModel*>();
        // The file holds all parameters, but only the two changed ones are listed.
        QCOMPARE(diffs->count(), 2);
        QCOMPARE(diffs->get(0)->property("name").toString(), QStringLiteral("BAT_CAP"));
        QCOMPARE(diffs->get(0)->property("fileValue").toString(), QStringLiteral("4000"));
        QCOMPARE(diffs->get(0)->property("vehicleValue").toString(), QStringLiteral("4500"));
        // Unchecks BAT_CELLS, the second difference, so that only BAT_CAP is sent.
        diffs->get(1)->setProperty("load", false);

        QVERIFY(QMetaObject::invokeMethod(send, "clicked"));
        // The first request was the change to 4500, the second is the file's 4000 sent back.
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("BAT_CAP")), 2);
        QTRY_COMPARE(_fact(c, "BAT_CAP")->rawValue().toInt(), 4000);
        QTest::qWait(200);
        // Still only the request from the change above: the unchecked difference was not sent, and
        // the vehicle keeps 6.
        QCOMPARE(c.server->setRequests(QStringLiteral("BAT_CELLS")), 1);
        QCOMPARE(_fact(c, "BAT_CELLS")->rawValue().toInt(), 6);
        // Sending empties the list, including the difference that was left unchecked.
        QCOMPARE(diffs->count(), 0);
        QTRY_VERIFY(!_window()->findChild<QObject*>(QStringLiteral("sendDiffButton")));
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // Reset asks for confirmation; only the confirmed reset reaches the vehicle.
    void resetAllAsksFirst()
    {
        Connected c;
        QVERIFY(_connect(c, 74));
        c.sim->setCommandAnswer(MAV_CMD_PREFLIGHT_STORAGE, SimulatedVehicle::CommandAnswer::Accept);
        std::unique_ptr<QQuickItem> page(_createPage());
        QVERIFY(page);

        // Counts the matching commands among all those received so far, so the result is a running
        // total. Both parameters are compared too, since the same command with other values would
        // not be this reset.
        auto resets = [&c]() {
            int count = 0;
            for (const mavlink_message_t& message : c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
                mavlink_command_long_t command;
                mavlink_msg_command_long_decode(&message, &command);
                if (command.command == MAV_CMD_PREFLIGHT_STORAGE && command.param1 == 2.0f && command.param2 == -1.0f) {
                    ++count;
                }
            }
            return count;
        };

        // Cancel comes first and both rounds share one count: a total of 1 at the end means that
        // only the confirmed round sent the command. Had Cancel sent one as well, it would be 2.
        for (const char* button : { "rejectButton", "acceptButton" }) {
            QVariant frame;
            QVERIFY(QMetaObject::invokeMethod(page.get(), "showResetConfirmation", Q_RETURN_ARG(QVariant, frame)));
            QPointer<QObject> dialog = frame.value<QObject*>();
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->property("opened").toBool());
            QVERIFY(_click(dialog, button));
            QVERIFY(_closed(dialog));
        }
        QTRY_COMPARE(resets(), 1);
        // A second command could still be on its way when the count first reaches 1, so it is
        // checked again after a pause.
        QTest::qWait(200);
        QCOMPARE(resets(), 1);
    }

    // "Reset All" opened as the operator does it, while typing a search:
    // the mouse on "Tools" and on the menu's entry. However the dialog
    // closes, the search field has the keyboard again and the next key
    // types into it.
    void resetAllGivesFocusBack_data()
    {
        QTest::addColumn<QString>("close");     // "cancel", "reset" (clicked) or "escape"
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Reset") << "reset";
        QTest::newRow("Escape") << "escape";
    }

    void resetAllGivesFocusBack()
    {
        QFETCH(QString, close);
        Connected c;
        QVERIFY(_connect(c, 77));
        c.sim->setCommandAnswer(MAV_CMD_PREFLIGHT_STORAGE, SimulatedVehicle::CommandAnswer::Accept);
        std::unique_ptr<QQuickItem> page(_createPage());
        QVERIFY(page);
        // Keys go where the window's keyboard goes: the operator's window has it.
        _window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window(), kVntWaitMs));
        // A message the station showed meanwhile would take the clicks.
        QObject* messages = _window()->findChild<QObject*>(QStringLiteral("messageDialog"));
        QVERIFY(messages);
        QVERIFY(QMetaObject::invokeMethod(messages, "close"));
        QTRY_VERIFY(!messages->property("visible").toBool());
        // Unlike _click this sends a real mouse press and release, which can move the keyboard
        // focus and is hit by whatever lies on top. The position is worked out at the moment of
        // the click, so the item must have stopped moving; waitUntilSettled comes first for that
        // reason.
        auto click = [](QQuickItem* item) {
            QTest::mouseClick(_window(), Qt::LeftButton, Qt::NoModifier, VntQmlTest::sceneRect(item).center().toPoint());
        };
        auto* search = qobject_cast<QQuickItem*>(findItem(page.get(), QStringLiteral("searchField")));
        auto* tools = qobject_cast<QQuickItem*>(findItem(page.get(), QStringLiteral("toolsButton")));
        QVERIFY(search && tools);
        QVERIFY(VntQmlTest::waitUntilSettled(_window(), tools));
        click(search);
        QTRY_VERIFY(search->hasActiveFocus());
        // The first half of "batt"; the rest is typed after the dialog has closed, to show that
        // the same field gets the keys.
        VntQmlTest::typeKeys(_window(), QStringLiteral("ba"));
        QCOMPARE(search->property("text").toString(), QStringLiteral("ba"));

        click(tools);
        auto* menu = findItem(page.get(), QStringLiteral("toolsMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem* entry = nullptr;
        // The menu's entries are searched by their text, and returning true ends the walk at the
        // first match. A reworded entry leaves the pointer null and fails the check below.
        VntQmlTest::visitItems(menu->property("contentItem").value<QObject*>(), [&entry](QObject* object) {
            if (object->property("text").toString() == QLatin1String("Reset all to firmware's defaults")) {
                entry = qobject_cast<QQuickItem*>(object);
            }
            return entry != nullptr;
        });
        QVERIFY(entry);
        QVERIFY(VntQmlTest::waitUntilSettled(_window(), entry));
        click(entry);
        QObject* title = nullptr;
        // The text is part of the condition, so a title belonging to another dialog is not taken
        // for this one.
        QTRY_VERIFY((title = _window()->findChild<QObject*>(QStringLiteral("dialogTitle"))) != nullptr
                    && title->property("text").toString() == QLatin1String("Reset All"));
        QPointer<QObject> dialog = title->parent();
        while (dialog && !dialog->inherits("QQuickPopup")) {
            dialog = dialog->parent();
        }
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The field must really have lost the keyboard here, or finding it there at the end would
        // prove nothing.
        QVERIFY(!search->hasActiveFocus());

        if (close == QLatin1String("escape")) {
            // The character 0x1b is Escape, sent to the window as a key and not to a certain item.
            VntQmlTest::typeKeys(_window(), QStringLiteral("\x1b"));
        } else {
            auto* button = dialog->findChild<QQuickItem*>(close == QLatin1String("reset") ? QStringLiteral("acceptButton")
                                                                                           : QStringLiteral("rejectButton"));
            QVERIFY(button);
            QVERIFY(VntQmlTest::waitUntilSettled(_window(), button));
            click(button);
        }
        QVERIFY(_closed(dialog));
        // Focus is checked only when dialog and menu are both gone, as either could hold it while
        // closing.
        QTRY_VERIFY(!menu->property("visible").toBool());
        // On failure the message names the class and object name of the item that has the
        // keyboard, or "nothing".
        QVERIFY2(search->hasActiveFocus(), qPrintable(QStringLiteral("the keyboard is with %1").arg(
            _window()->activeFocusItem() ? QString::fromLatin1(_window()->activeFocusItem()->metaObject()->className()) + ' '
                                               + _window()->activeFocusItem()->objectName() : QStringLiteral("nothing"))));
        // (A field given the keyboard selects its text: End keeps it.)
        QTest::keyClick(_window(), Qt::Key_End);
        VntQmlTest::typeKeys(_window(), QStringLiteral("tt"));
        QCOMPARE(search->property("text").toString(), QStringLiteral("batt"));
    }

    // The setup view's last button shows the parameter editor.
    void setupViewHostsTheEditor()
    {
        Connected c;
        QVERIFY(_connect(c, 75));
        VntQmlTest::qmlWarnings().clear();
        // The test does not switch back from the setup view, so a test added after it would start
        // with that view showing on the shared window.
        QVERIFY(QMetaObject::invokeMethod(_window(), "showSetupView"));
        QObject* setupLoader = findItem(_window(), QStringLiteral("setupViewLoader"));
        QVERIFY(setupLoader);
        QObject* setupView = nullptr;
        // A Loader's item is null until its content has been created, so both loaders in this test
        // are polled for it.
        QTRY_VERIFY((setupView = setupLoader->property("item").value<QObject*>()) != nullptr);
        QObject* button = nullptr;
        QTRY_VERIFY((button = findItem(setupView, QStringLiteral("parametersButton"))) != nullptr);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QObject* pageLoader = findItem(setupView, QStringLiteral("setupPageLoader"));
        QVERIFY(pageLoader);
        // The address is set as soon as the button's handlers have run, while the page itself may
        // come later; that is why only the item is waited for.
        QCOMPARE(pageLoader->property("source").toUrl(), QUrl(QStringLiteral("qrc:/qml/SetupParameterEditor.qml")));
        QObject* page = nullptr;
        QTRY_VERIFY((page = pageLoader->property("item").value<QObject*>()) != nullptr);
        QVERIFY(button->property("checked").toBool());
        QVERIFY(findItem(page, QStringLiteral("controller")));
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it, or its meta-object code would be missing at link time.
VNT_TEST_APP_MAIN(ParameterEditorPageTest)
#include "ParameterEditorPageTest.moc"
