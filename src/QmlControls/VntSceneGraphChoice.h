#pragma once

#include <QByteArray>
#include <QString>

// Which scene graph draws the windows.
//
// Where OpenGL is only a software rasteriser (Mesa's llvmpipe or softpipe,
// as on a virtual display or a machine without a graphics driver), every
// frame under OpenGL redraws the whole window on the CPU. Qt Quick's
// software scene graph redraws only the parts that changed, which costs a
// fraction of that for a window whose instruments and map items move a few
// times a second. Lines, polygons and circles of the maps and the tinted
// icons have drawings of their own for it.
//
// Asking OpenGL for its renderer means making a context, which loads the
// driver: for the software rasteriser that is LLVM, a few hundred
// milliseconds of start-up spent on a library the software scene graph then
// never uses. Where the display itself shows that OpenGL can only be the
// software rasteriser, no context is made.
namespace VntSceneGraphChoice {

// Whether an OpenGL renderer name (GL_RENDERER) is a software rasteriser.
bool isSoftwareRasteriser(const QString& renderer);

// The renderer name of the default OpenGL context; empty without OpenGL.
QString openGLRenderer();

// What the display and the environment tell about OpenGL before any context exists.
struct DisplayFacts {
    QString    platform;            // the Qt platform plugin ("xcb", "wayland", ...)
    QByteArray glIntegration;       // QT_XCB_GL_INTEGRATION
    // Extensions of the X server.
    bool       glx        = false;  // OpenGL through GLX
    bool       dri2       = false;  // direct rendering on the graphics card
    bool       dri3       = false;
    bool       nvidiaGlx  = false;  // NVIDIA's own GLX ("NV-GLX"), which needs neither
    // Environment settings of the OpenGL library that bypass direct rendering
    // (LIBGL_ALWAYS_INDIRECT) or pick its vendor library (__GLX_VENDOR_LIBRARY_NAME).
    bool       indirectRendering = false;
    bool       vendorLibraryNamed = false;
};

// The facts of the running application's display (the X server's
// extensions on xcb; one round trip).
DisplayFacts displayFacts();

// True when the facts leave OpenGL no renderer but the software rasteriser:
// GLX on an X server that offers no direct rendering (a virtual display, a
// VNC server), where Mesa's GLX can only draw through its own rasteriser.
// False whenever a graphics card could be behind it: then only a context can tell.
bool softwareRasteriserOnly(const DisplayFacts& facts);

// Before the first window: picks the software scene graph when OpenGL is a
// software rasteriser or missing. Leaves the choice alone when the
// environment made it (QT_QUICK_BACKEND) or the platform draws offscreen.
// Returns what decided (the renderer name, "none" without OpenGL, or
// noDirectRendering when the display told), or empty when nothing changed.
QString choose();

extern const char* const noDirectRendering;   // "no direct rendering"

} // namespace VntSceneGraphChoice
