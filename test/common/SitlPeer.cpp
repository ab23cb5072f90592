#include "SitlPeer.h"

#include <QDir>

// The only source that knows where the checkout is (VNT_SOURCE_DIR, set for
// this file alone by test/common/CMakeLists.txt): the path differs between
// checkouts, and on every test source it would defeat the shared compiler cache.
#ifndef VNT_SOURCE_DIR
#error "VNT_SOURCE_DIR must name the source tree"
#endif

QString SitlPeer::directory()
{
    const QByteArray dir = qgetenv("VNT_SITL_DIR");
    if (!dir.isEmpty()) {
        return QString::fromLocal8Bit(dir);
    }
    return QDir::cleanPath(QStringLiteral(VNT_SOURCE_DIR "/../shared/sitl"));
}
