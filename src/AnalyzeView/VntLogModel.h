#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

// One log kept on the vehicle, as the log download page lists it. id is the
// log's place in the list from 0; the vehicle's own id may be one higher
// (LogDownloadController's id offset). The setters always notify, so the page
// re-reads a value even when it did not change. GUI thread only.
class VntLogEntry : public QObject
{
    Q_OBJECT

    Q_PROPERTY(uint      id       READ id       CONSTANT)
    Q_PROPERTY(QDateTime time     READ time     NOTIFY timeChanged)
    Q_PROPERTY(uint      size     READ size     NOTIFY sizeChanged)
    Q_PROPERTY(QString   sizeStr  READ sizeStr  NOTIFY sizeChanged)
    Q_PROPERTY(bool      received READ received NOTIFY receivedChanged)
    Q_PROPERTY(bool      selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString   status   READ status   NOTIFY statusChanged)

public:
    // Pending, with no time, size 0, neither received nor selected.
    explicit VntLogEntry(uint32_t logId, QObject* parent = nullptr);

    uint32_t  id() const       { return _id; }
    QDateTime time() const     { return _time; }
    uint32_t  size() const     { return _size; }
    QString   sizeStr() const;
    bool      received() const { return _received; }
    bool      selected() const { return _selected; }
    QString   status() const   { return _status; }

    void setTime(const QDateTime& time);
    void setSize(uint32_t size);
    void setReceived(bool received);
    void setSelected(bool selected);
    void setStatus(const QString& status);

signals:
    void idChanged();
    void timeChanged();
    void sizeChanged();
    void receivedChanged();
    void selectedChanged();
    void statusChanged();

private:
    uint32_t  _id;
    QDateTime _time;
    uint32_t  _size     = 0;
    bool      _received = false;
    bool      _selected = false;
    QString   _status;
};

// The list of the vehicle's logs: one role, "logEntry" (Qt::UserRole + 1),
// holding the VntLogEntry. The model owns its entries (C++ ownership for QML)
// and deletes them later when cleared. GUI thread only.
class VntLogModel : public QAbstractListModel
{
    Q_OBJECT

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int logEntryRole = Qt::UserRole + 1;

    explicit VntLogModel(QObject* parent = nullptr);
    // Deletes the entries it still holds.
    ~VntLogModel() override;

    int count() const { return _entries.count(); }
    // The entry at index, or null out of range.
    Q_INVOKABLE VntLogEntry* get(int index) const;
    VntLogEntry* operator[](int index) const { return get(index); }
    // True when an entry is selected. Not a notifying property: the page
    // asks again when it changes the selection or the controller says so.
    Q_INVOKABLE bool anySelected() const;
    // Selects the entries first to last and no other (the page's click and
    // Shift-click; a loop in the page over every entry held the window).
    Q_INVOKABLE void selectOnly(int first, int last);

    // Takes the entry over.
    void append(VntLogEntry* entry);
    // Takes the entries over, appended as one insertion (a list of thousands
    // of logs is one change for the view, not thousands).
    void append(const QList<VntLogEntry*>& entries);
    // Removes every entry (deleted later); an empty list stays silent.
    void clear();

    int      rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<VntLogEntry*> _entries;
};

