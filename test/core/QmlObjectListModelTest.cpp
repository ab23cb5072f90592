/*
 * Exercises a Qt list model that holds QObject pointers, through its C++ calls, its item model
 * interface and a QML engine. Each test builds its own model and uses signal spies to count what
 * the model announces. Three concerns run through the tests: row and count signals, a dirty flag
 * that travels between the list and its children, and who may delete the listed objects. Adding or
 * removing an object makes the list dirty, so many tests call setDirty(false) before the step they
 * examine.
 */
#include "QmlControls/QmlObjectListModel.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

namespace {

// An object whose changes the list tracks.
class DirtyObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)

public:
    explicit DirtyObject(const QString& name = QString()) { setObjectName(name); }

    bool dirty() const { return _dirty; }
    void setDirty(bool dirty)
    {
        // Emitting only on a real change lets the tests count one signal per change of the flag.
        if (dirty != _dirty) {
            _dirty = dirty;
            emit dirtyChanged(dirty);
        }
    }

signals:
    void dirtyChanged(bool dirty);

private:
    bool _dirty = false;
};

// An object with a dirtyChanged(bool) signal but no "dirty" property.
class SignalOnlyObject : public QObject
{
    Q_OBJECT
signals:
    // The list can listen to this signal, but there is no flag for setDirty(false) to clear.
    void dirtyChanged(bool dirty);
};

// Returns the first argument of each recorded emission in order, so one comparison checks both how
// many signals came and what they carried. The spied signal must have an argument.
QList<bool> boolArguments(const QSignalSpy& spy)
{
    QList<bool> values;
    for (const QList<QVariant>& args : spy) {
        values.append(args.at(0).toBool());
    }
    return values;
}

} // namespace

class QmlObjectListModelTest : public QObject
{
    Q_OBJECT

private slots:
    void insertAppendAndRoles()
    {
        QmlObjectListModel model;
        DirtyObject a("a"), b("b"), c("c"), d("d");
        QSignalSpy rowsSpy(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);

        model.append(&a);
        model.insert(0, &b);                                       // b a
        model.append(QList<QObject*>{ &c, &d });                   // b a c d

        QCOMPARE(model.count(), 4);
        QCOMPARE(model.get(0), &b);
        QCOMPARE(model.get(1), &a);
        QCOMPARE(model.get(2), &c);
        QCOMPARE(model.get(3), &d);
        QCOMPARE(model.value<DirtyObject*>(2), &c);
        // Asking for a type the object does not have gives null, not a wrongly cast pointer.
        QCOMPARE(model.value<QmlObjectListModel*>(2), nullptr);

        // The list of two is one announcement of rows 2 and 3.
        QCOMPARE(rowsSpy.count(), 3);
        // Arguments 1 and 2 of rowsInserted are the first and last new row; argument 0 is the
        // parent index.
        QCOMPARE(rowsSpy.at(2).at(1).toInt(), 2);
        QCOMPARE(rowsSpy.at(2).at(2).toInt(), 3);
        // The count is announced once per call, not per object: three calls for four objects.
        QCOMPARE(countSpy.count(), 3);
        QCOMPARE(countSpy.last().at(0).toInt(), 4);

        // Adding an object marks it as C++-owned, which the garbage collection test at the end
        // depends on.
        QCOMPARE(QQmlEngine::objectOwnership(&c), QQmlEngine::CppOwnership);

        const QHash<int, QByteArray> roles = model.roleNames();
        // 256 is Qt::UserRole, where a model's own roles may start; the "text" role returns the
        // object's name.
        QCOMPARE(roles.value(256), QByteArray("object"));
        QCOMPARE(roles.value(257), QByteArray("text"));
        QCOMPARE(model.data(model.index(1), 256).value<QObject*>(), &a);
        QCOMPARE(model.data(model.index(1), 257).toString(), QString("a"));
        QVERIFY(!model.data(model.index(1), Qt::DisplayRole).isValid());

        QCOMPARE(model.get(-1), nullptr);
        QCOMPARE(model.get(4), nullptr);
        QVERIFY(!model.data(model.index(4), 256).isValid());
        QVERIFY(!model.data(QModelIndex(), 256).isValid());
    }

    void setDataReplacesOnlyObjectRole()
    {
        QmlObjectListModel model;
        DirtyObject a("a"), b("b");
        model.append(&a);
        // append made the list dirty; clearing that lets the checks below show that replacing an
        // object does not.
        model.setDirty(false);
        QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);

        QVERIFY(!model.setData(model.index(0), QVariant::fromValue<QObject*>(&b), 257));
        QCOMPARE(model.get(0), &a);
        QVERIFY(model.setData(model.index(0), QVariant::fromValue<QObject*>(&b), 256));
        QCOMPARE(model.get(0), &b);
        // The refused write to the text role announced nothing.
        QCOMPARE(changedSpy.count(), 1);
        QVERIFY(!model.dirty());

        // A value without an object leaves an empty entry; the row stays.
        QVERIFY(model.setData(model.index(0), QVariant(QStringLiteral("not an object")), 256));
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.get(0), nullptr);
        // An empty entry has to be readable too: its text is an empty string.
        QCOMPARE(model.data(model.index(0), 257).toString(), QString());
        QVERIFY(!model.setData(QModelIndex(), QVariant::fromValue<QObject*>(&b), 256));
        QCOMPARE(changedSpy.count(), 2);
        QVERIFY(!model.dirty());
    }

    void indexesOutsideTheListAreIgnored()
    {
        QmlObjectListModel model;
        DirtyObject a("a"), b("b");
        model.append(&a);
        model.setDirty(false);
        QSignalSpy rowsInsertedSpy(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy rowsRemovedSpy(&model, &QAbstractItemModel::rowsRemoved);

        // ignoreMessage must come before the call that warns, and the test fails if the exact text
        // never arrives. The two numbers are the index passed and the current count.
        QTest::ignoreMessage(QtWarningMsg, "Invalid index index:count -1 1");
        model.insert(-1, &b);
        QTest::ignoreMessage(QtWarningMsg, "Invalid index index:count 2 1");
        model.insert(2, QList<QObject*>{ &b });
        QTest::ignoreMessage(QtWarningMsg, "Invalid index index:count 1 1");
        QCOMPARE(model.removeAt(1), nullptr);
        QTest::ignoreMessage(QtWarningMsg, "Invalid index index:count -1 1");
        QCOMPARE(model.removeAt(-1), nullptr);
        // An object that is not in the list gives null, just as a bad index does.
        QCOMPARE(model.removeOne(&b), nullptr);
        QTest::ignoreMessage(QtWarningMsg, "Invalid position position:count 1 1");
        QVERIFY(!model.insertRows(1, 1));

        QCOMPARE(model.count(), 1);
        QCOMPARE(model.get(0), &a);
        QVERIFY(!model.dirty());
        QCOMPARE(rowsInsertedSpy.count(), 0);
        QCOMPARE(rowsRemovedSpy.count(), 0);
    }

    void removeRowsClampsToTheList()
    {
        QmlObjectListModel model;
        DirtyObject a, b, c;
        model.append(QList<QObject*>{ &a, &b, &c });
        QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);

        // Three rows from position 2 of a list of 3 run past the end, so the call warns and
        // removes just row 2. The signal therefore reports first and last row as 2.
        QTest::ignoreMessage(QtWarningMsg, "Invalid rows position:rows:count 2 3 3");
        model.removeRows(2, 3);
        QCOMPARE(model.count(), 2);
        QCOMPARE(model.get(1), &b);
        QCOMPARE(removedSpy.count(), 1);
        QCOMPARE(removedSpy.at(0).at(1).toInt(), 2);
        QCOMPARE(removedSpy.at(0).at(2).toInt(), 2);

        // Position 2 now equals the count, so there is no row left to clamp to and nothing is
        // removed.
        QTest::ignoreMessage(QtWarningMsg, "Invalid position position:count 2 2");
        model.removeRows(2, 1);
        QCOMPARE(model.count(), 2);
        QCOMPARE(removedSpy.count(), 1);
    }

    void insertAndRemoveMakeDirty()
    {
        QmlObjectListModel model;
        QObject plain;
        QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);

        model.append(&plain);
        QVERIFY(model.dirty());
        // The model is the parent, so this object is still freed after removeOne only hands it
        // back.
        model.append(new QObject(&model));
        QCOMPARE(boolArguments(dirtySpy), QList<bool>{ true });   // only on the change

        model.setDirty(false);
        QCOMPARE(model.removeAt(0), &plain);                      // stays alive
        QVERIFY(model.dirty());
        QCOMPARE(model.count(), 1);

        model.setDirty(false);
        QCOMPARE(model.removeOne(model.get(0)) != nullptr, true);
        QVERIFY(model.dirty());
    }

    void childDirtyChanges()
    {
        QmlObjectListModel model;
        DirtyObject child;
        model.append(&child);
        // The child's flag is already false, so its setter would emit nothing; the signal is
        // emitted by hand to reach the list.
        QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);

        // A child reporting false while the list is dirty: the list stays dirty and says so again.
        emit child.dirtyChanged(false);
        QVERIFY(model.dirty());
        QCOMPARE(boolArguments(dirtySpy), QList<bool>{ true });

        // setDirty(true) on a dirty list is silent.
        dirtySpy.clear();
        model.setDirty(true);
        QCOMPARE(dirtySpy.count(), 0);

        // A clean list becomes dirty through its child.
        model.setDirty(false);
        // Cleaning the list emits a false of its own, which must not count below.
        dirtySpy.clear();
        child.setDirty(true);
        QVERIFY(model.dirty());
        QCOMPARE(boolArguments(dirtySpy), QList<bool>{ true });
    }

    void setDirtyFalseClearsChildren()
    {
        QmlObjectListModel model;
        DirtyObject a, b;
        SignalOnlyObject signalOnly;
        QObject plain;
        model.append(QList<QObject*>{ &a, &signalOnly, &plain, &b });
        a.setDirty(true);
        b.setDirty(true);
        // Created after both children turned dirty, so the spy records only what setDirty(false)
        // causes.
        QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);

        // Clearing a and b makes each emit false, which the list passes on, and then the list
        // reports its own change: 2 + 1 = 3 signals. The other two objects have no dirty flag and
        // add none.
        model.setDirty(false);
        QVERIFY(!a.dirty());
        QVERIFY(!b.dirty());
        QVERIFY(!model.dirty());
        // Each child's report, then the list's own.
        QCOMPARE(boolArguments(dirtySpy), (QList<bool>{ false, false, false }));
    }

    // removeAt stops listening to the object, while clear only empties the list. A cleared object
    // that lives on can therefore still make the empty list dirty.
    void clearKeepsConnectionsRemoveAtBreaksThem()
    {
        QmlObjectListModel model;
        DirtyObject cleared, removed;
        model.append(&removed);
        model.removeAt(0);
        model.append(&cleared);
        model.clear();
        // Must follow the adding and removing above, which leave the list dirty.
        model.setDirty(false);

        removed.setDirty(true);
        QVERIFY(!model.dirty());
        cleared.setDirty(true);
        QVERIFY(model.dirty());
    }

    void resetBrackets()
    {
        QmlObjectListModel model;
        DirtyObject a, b;
        model.append(&a);
        QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
        QSignalSpy aboutSpy(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);

        model.beginReset();
        model.clear();
        // Between beginReset and endReset clear stays silent about the count. It also opens no
        // reset of its own, so a single pair of reset signals is seen at the end.
        QCOMPARE(countSpy.count(), 0);
        model.append(&b);                           // inserts still announce themselves
        QCOMPARE(countSpy.count(), 1);
        model.endReset();
        QCOMPARE(countSpy.count(), 1);
        QCOMPARE(aboutSpy.count(), 1);
        QCOMPARE(resetSpy.count(), 1);

        countSpy.clear();
        model.clear();
        QCOMPARE(countSpy.count(), 1);
        QCOMPARE(countSpy.at(0).at(0).toInt(), 0);

        QTest::ignoreMessage(QtWarningMsg, "QmlObjectListModel::endReset begin not set");
        resetSpy.clear();
        // Without a matching beginReset the call warns but still emits modelReset.
        model.endReset();
        QCOMPARE(resetSpy.count(), 1);

        model.beginReset();
        // Cleared after the first beginReset, so the one signal counted below comes from the
        // repeated call.
        aboutSpy.clear();
        QTest::ignoreMessage(QtWarningMsg, "QmlObjectListModel::beginReset already set");
        model.beginReset();
        QCOMPARE(aboutSpy.count(), 1);
        model.endReset();
    }

    void swapAndDeleteContents()
    {
        QmlObjectListModel model;
        DirtyObject a, b;
        model.append(&a);
        model.setDirty(false);

        // The old objects are handed back to the caller, not deleted, and the dirty flag stays as
        // it was.
        const QList<QObject*> old = model.swapObjectList(QList<QObject*>{ &b });
        QCOMPARE(old, QList<QObject*>{ &a });
        QCOMPARE(model.get(0), &b);
        QVERIFY(!model.dirty());

        QPointer<QObject> owned = new QObject;
        // Besides adding the heap object, this takes b out of the list; clearAndDeleteContents
        // must not be given an object on the stack.
        model.swapObjectList(QList<QObject*>{ owned.data() });
        model.clearAndDeleteContents();
        QCOMPARE(model.count(), 0);
        QVERIFY(!owned.isNull());                   // deleted later, through the event loop
        // No event loop runs here, so the pending deletion is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(owned.isNull());
        QVERIFY(!model.dirty());
    }

    // A parentless object a method call hands to QML becomes QML's to collect
    // unless marked C++-owned; objects of the list never go, whether they were
    // parentless when added or lost their parent later.
    void qmlNeverCollectsListedObjects_data()
    {
        QTest::addColumn<bool>("parentedWhenAdded");
        QTest::newRow("parentless when added") << false;
        QTest::newRow("parent removed after adding") << true;
    }

    void qmlNeverCollectsListedObjects()
    {
        QFETCH(bool, parentedWhenAdded);
        QObject parent;
        QmlObjectListModel model;
        // The model lives on the stack and has no parent, so without this newQObject would let the
        // engine delete it.
        QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
        QPointer<QObject> listed = new QObject(parentedWhenAdded ? &parent : nullptr);
        listed->setObjectName(QStringLiteral("listed"));
        model.append(listed.data());
        // Both rows go on with a parentless object; in the second, the parent guarded it only
        // while it was being added.
        listed->setParent(nullptr);

        {
            QQmlEngine engine;
            engine.globalObject().setProperty(QStringLiteral("model"), engine.newQObject(&model));
            // Returning the object from get wraps it for JavaScript, the point at which the engine
            // could claim it.
            QCOMPARE(engine.evaluate(QStringLiteral("model.get(0).objectName")).toString(), QStringLiteral("listed"));
            engine.collectGarbage();
            // The collector may delete an object through deleteLater, so pending deletions are run
            // before looking at the pointer.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!listed.isNull());
        }
        // Checked again because destroying the engine releases its remaining wrappers as well.
        QVERIFY(!listed.isNull());
        // With neither a parent nor QML owning it, the object is left to the test to delete.
        delete listed.data();
    }
};

QTEST_GUILESS_MAIN(QmlObjectListModelTest)
#include "QmlObjectListModelTest.moc"
