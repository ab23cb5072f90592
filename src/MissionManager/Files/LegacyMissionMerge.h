#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

// The order of the items of a layout-1 mission file. Such a file keeps its
// simple items and its survey items in two lists; each item carries its first
// sequence number. The mission is rebuilt by walking the sequence numbers:
// a survey item goes in where its first number comes up, simple items fill
// the rest in file order.
//
// A survey whose number never comes up (the file's numbers do not fit
// together) fails the merge instead of leaving the walk without an end.
class LegacyMissionMerge
{
    Q_DECLARE_TR_FUNCTIONS(LegacyMissionMerge)

public:
    // One placed item: a simple item (index into the simple list) or a
    // survey item (index into the survey list).
    struct Placement {
        bool isComplex;
        int  index;
    };

    // simpleCount simple items whose next sequence number is one past their
    // own (given by simpleNextSequence(i)); survey items given by their first
    // and last sequence numbers. Fills order on success; on failure names the
    // survey item that was left over.
    template<typename SimpleNext>
    static bool order(int simpleCount, SimpleNext simpleNextSequence,
                      const QList<QPair<int, int>>& complexSequences,
                      QList<Placement>& order, QString& errorString)
    {
        order.clear();
        int nextSequenceNumber = 1;
        int simpleIndex = 0;
        int complexIndex = 0;
        while (simpleIndex < simpleCount || complexIndex < complexSequences.count()) {
            if (complexIndex < complexSequences.count() && complexSequences[complexIndex].first == nextSequenceNumber) {
                order.append({ true, complexIndex });
                nextSequenceNumber = complexSequences[complexIndex].second + 1;
                complexIndex++;
                continue;
            }
            if (simpleIndex >= simpleCount) {
                errorString = tr("Complex item with id %1 does not follow the mission's items (next id %2).")
                                  .arg(complexSequences[complexIndex].first).arg(nextSequenceNumber);
                return false;
            }
            order.append({ false, simpleIndex });
            nextSequenceNumber = simpleNextSequence(simpleIndex);
            simpleIndex++;
        }
        return true;
    }
};
