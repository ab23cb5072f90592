#pragma once

#include <QAbstractListModel>
#include <QList>

// An ordered, observable list of QObjects for QML views and for the owners that
// keep them. Rows expose the object ("object", 256) and its objectName ("text", 257).
//
// Ownership: the model never owns its objects, and QML never collects them:
// parentless objects get C++ ownership towards QML when inserted and when get()
// hands them out (objects with a parent QML leaves alone anyway). Only
// clearAndDeleteContents() deletes them (through deleteLater).
//
// Dirty tracking: any insertion or removal marks the list dirty, and so does an
// object that has a dirtyChanged(bool) signal and reports true. setDirty(false)
// clears the list and the objects' own "dirty" properties.
//
// Owners rebuilding the list bracket the work with beginReset()/endReset() so
// views see a single reset.
//
// Indexes outside the list are ignored with a warning. GUI thread only.
class QmlObjectListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit QmlObjectListModel(QObject* parent = nullptr);
    ~QmlObjectListModel() override;

    Q_PROPERTY(int  count READ count                NOTIFY countChanged)
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)

    static constexpr int ObjectRole = Qt::UserRole;         // 256
    static constexpr int TextRole   = Qt::UserRole + 1;     // 257

    Q_INVOKABLE QObject* get(int index);

    int  count() const;
    bool dirty() const { return _dirty; }
    void setDirty(bool dirty);

    // The object at index cast to T; nullptr for another class or an index outside the list.
    template<class T>
    T value(int index) const
    {
        if (index < 0 || index >= _objectList.count()) {
            return nullptr;
        }
        return qobject_cast<T>(_objectList[index]);
    }

    void append(QObject* object);
    void append(const QList<QObject*>& objects);
    void insert(int index, QObject* object);
    void insert(int index, const QList<QObject*>& objects);

    // Removes without deleting and disconnects the object's dirty signal. Returns the
    // object, or nullptr when the index is outside the list or the object is not in it.
    QObject* removeAt(int index);
    QObject* removeOne(QObject* object);

    // Empties the list; objects are neither deleted nor disconnected, dirty is untouched.
    void clear();
    // Schedules every object for deletion, then clears.
    void clearAndDeleteContents();

    // Replaces the whole list and returns the previous one, objects untouched.
    QList<QObject*> swapObjectList(const QList<QObject*>& newList);

    bool contains(QObject* object) const { return _objectList.contains(object); }
    int  indexOf(QObject* object) const { return _objectList.indexOf(object); }
    QObject* operator[](int index) const;
    const QList<QObject*>& objectList() const { return _objectList; }

    void beginReset();
    void endReset();

    // QAbstractListModel
    int      rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool     setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool     insertRows(int position, int rows, const QModelIndex& index = QModelIndex()) override;
    bool     removeRows(int position, int rows, const QModelIndex& index = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged(int count);
    void dirtyChanged(bool dirty);

private slots:
    void _childDirtyChanged(bool dirty);

private:
    void _adopt(QObject* object);
    static void _keepFromQmlCollector(QObject* object);
    void _markDirty();

    QList<QObject*> _objectList;
    bool            _dirty      = false;
    bool            _outerReset = false;
};
