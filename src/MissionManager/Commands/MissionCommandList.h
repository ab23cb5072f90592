#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class MissionCommandUIInfo;

// The command descriptions of one MavCmdInfo resource, loaded at construction.
//
// A file that fails part-way is only warned about on the log: the descriptions
// read before the failure stay reachable by id, but commandIds() stays empty, so
// the list contributes nothing when the command tree merges lists.
class MissionCommandList : public QObject
{
    Q_OBJECT

public:
    // baseCommandList: the file holds full command objects (names, defaults);
    // otherwise override objects. An empty path loads nothing.
    MissionCommandList(const QString& jsonFilename, bool baseCommandList, QObject* parent = nullptr);

    // The description of command, or null.
    MissionCommandUIInfo* uiInfoForCommand(int command) const;

    // Every command id of the file, ascending; empty when the file failed.
    const QList<int>& commandIds() const { return _ids; }

private:
    void _loadMavCmdInfoJson(const QString& jsonFilename, bool baseCommandList);

    QMap<int, MissionCommandUIInfo*> _infoMap;
    QList<int>                       _ids;
};
