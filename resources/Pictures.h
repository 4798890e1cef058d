// The program's pictures, drawn by code: application icon, toolbar buttons, splash.
#pragma once

#include <QPixmap>

namespace quillon {

inline constexpr int kIconResource = 128; // application icon (also menu, toolbar, strings)
inline constexpr int kSplashBitmap = 140; // 500 x 200

// The picture of a resource id (the icon for 128, the splash for 140), or a null pixmap.
QPixmap LoadPicture(int resourceId);

// The toolbar's buttons (resource 128): a 32 x 15 strip of two 16 x 15 images.
QPixmap LoadToolBarStrip();

} // namespace quillon
