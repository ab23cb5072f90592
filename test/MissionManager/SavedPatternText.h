#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The compact JSON text a pattern saves, with each "Items" and
// "VisualTransectPoints" array (generated, and pinned by other tests)
// replaced by its length: every key and value of the pattern's own sections, byte for byte,
// so a key saved under a wrong name fails even where loading shares the name.
inline QJsonObject withItemsCounted(QJsonObject object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if ((it.key() == QLatin1String("Items") || it.key() == QLatin1String("VisualTransectPoints")) && it.value().isArray()) {
            it.value() = it.value().toArray().count();
        } else if (it.value().isObject()) {
            it.value() = withItemsCounted(it.value().toObject());
        }
    }
    return object;
}

inline QByteArray savedPatternText(const QJsonObject& object)
{
    return QJsonDocument(withItemsCounted(object)).toJson(QJsonDocument::Compact);
}
