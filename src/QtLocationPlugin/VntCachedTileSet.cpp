#include "VntCachedTileSet.h"

#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(VntCachedTileSetLog, "VntCachedTileSetLog")

VntCachedTileSet::VntCachedTileSet(const QString& name)
    : _name(name)
{
}

VntCachedTileSet::~VntCachedTileSet() = default;

void VntCachedTileSet::setSelected(bool selected)
{
    // Stored and announced even when unchanged: the view counts selections
    // from these announcements.
    _selected = selected;
    emit selectedChanged();
}
