#pragma once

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
namespace VntSceneGraphChoice {

// Whether an OpenGL renderer name (GL_RENDERER) is a software rasteriser.
bool isSoftwareRasteriser(const QString& renderer);

// The renderer name of the default OpenGL context; empty without OpenGL.
QString openGLRenderer();

// Before the first window: picks the software scene graph when OpenGL is a
// software rasteriser or missing. Leaves the choice alone when the
// environment made it (QT_QUICK_BACKEND) or the platform draws offscreen.
// Returns the renderer name that decided, or empty when nothing changed.
QString choose();

} // namespace VntSceneGraphChoice
