// The program's pictures, drawn by code: application icon, toolbar buttons, splash.
#pragma once

#include "resources/Ids.h"

#include <QIcon>
#include <QPixmap>

namespace quillon {

// The application icon shares its id with the menu, toolbar and strings; the splash is 500 x 200.
inline constexpr int kIconResource = IDR_MAINFRAME;
inline constexpr int kSplashBitmap = IDB_SPLASH;

// The picture of a resource id (the icon for 128, the splash for 140), or a null pixmap.
QPixmap LoadPicture(int resourceId);

// The application icon drawn at `size` x `size` pixels (32 is the icon of resource 128), or a
// null pixmap for a size below 1.
QPixmap LoadApplicationIcon(int size);

// The application icon drawn at each of the icon theme's sizes, so that the window system and the
// desktop pick the picture that fits instead of scaling one.
QIcon LoadApplicationIconSet();

// The toolbar's buttons (resource 128): a 32 x 15 strip of two 16 x 15 images.
QPixmap LoadToolBarStrip();

} // namespace quillon
