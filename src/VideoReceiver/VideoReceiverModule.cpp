#include "VideoReceiverModule.h"

#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

#include <atomic>

VNT_LOGGING_CATEGORY(VideoReceiverModuleLog, "VideoReceiverModuleLog")

namespace {
// The module's own categories, listed from the start like every other (the
// console page switches them before the module is loaded; the rules apply
// when it is).
const VntLoggingCategory moduleCategories[] = {
    VntLoggingCategory("FFmpegVideoReceiverLog"),  VntLoggingCategory("VideoClondPushWorkerLog"),
    VntLoggingCategory("VideoDecoderChoiceLog"),   VntLoggingCategory("VideoDecodingWorkerLog"),
    VntLoggingCategory("VideoFrameConverterLog"),  VntLoggingCategory("VideoRecordingWorkerLog"),
};
} // namespace

namespace VideoReceiverModule {

namespace {

constexpr const char* kScaleName      = "vntScaleVideoPicture";
constexpr const char* kFreeScalerName = "vntFreeVideoPictureScaler";

// The scaler of a module this program loaded, for any thread (the item
// converts on the scene graph's).
std::atomic<PictureScaler::Scale> loadedScale{nullptr};
std::atomic<PictureScaler::Free>  loadedFree{nullptr};

struct State {
    bool           tried = false;
    CreateFunction factory = nullptr;
    QString        error;
    QLibrary*      library = nullptr;   // kept loaded for the process's life
};

State& state()
{
    static State s;
    return s;
}

} // namespace

QStringList searchPaths()
{
    QStringList paths;
    if (QCoreApplication::instance()) {
        paths << QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kFileName));
    }
#ifdef VNT_VIDEO_MODULE_BUILD_DIR
    const QString built = QDir(QStringLiteral(VNT_VIDEO_MODULE_BUILD_DIR)).filePath(QLatin1String(kFileName));
    if (!paths.contains(built)) {
        paths << built;
    }
#endif
    return paths;
}

CreateFunction factory(QString* error)
{
    State& s = state();
    if (!s.tried) {
        s.tried = true;
        // A program linked with the module has it already.
        s.factory = reinterpret_cast<CreateFunction>(dlsym(RTLD_DEFAULT, kFactoryName));
        QStringList failures;
        const QStringList paths = s.factory ? QStringList() : searchPaths();
        for (const QString& path : paths) {
            if (!QFileInfo::exists(path)) {
                failures << QStringLiteral("%1: no such file").arg(path);
                continue;
            }
            auto* library = new QLibrary(path);
            // Every symbol now: a module that does not fit this program fails
            // here, with the missing name, rather than at its first call.
            library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (!library->load()) {
                failures << library->errorString();
                delete library;
                continue;
            }
            s.factory = reinterpret_cast<CreateFunction>(library->resolve(kFactoryName));
            if (!s.factory) {
                failures << library->errorString();
                library->unload();
                delete library;
                continue;
            }
            s.library = library;
            loadedFree  = reinterpret_cast<PictureScaler::Free>(library->resolve(kFreeScalerName));
            loadedScale = reinterpret_cast<PictureScaler::Scale>(library->resolve(kScaleName));
            qCDebug(VideoReceiverModuleLog) << "video module loaded from" << path;
            break;
        }
        if (!s.factory) {
            s.error = failures.isEmpty() ? QStringLiteral("%1 was not found").arg(QLatin1String(kFileName))
                                         : failures.join(QStringLiteral("; "));
            qCWarning(VideoReceiverModuleLog) << "video module not loaded:" << s.error;
        }
    }
    if (error) {
        *error = s.error;
    }
    return s.factory;
}

bool isLoaded()
{
    return dlsym(RTLD_DEFAULT, kFactoryName) != nullptr || state().library != nullptr;
}

PictureScaler pictureScaler()
{
    PictureScaler f;
    f.scale = loadedScale.load();
    f.free  = loadedFree.load();
    if (!f.scale || !f.free) {
        // A program linked with the module has them from the start.
        f.scale = reinterpret_cast<PictureScaler::Scale>(dlsym(RTLD_DEFAULT, kScaleName));
        f.free  = reinterpret_cast<PictureScaler::Free>(dlsym(RTLD_DEFAULT, kFreeScalerName));
    }
    return f.scale && f.free ? f : PictureScaler();
}

} // namespace VideoReceiverModule
