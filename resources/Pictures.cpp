#include "resources/Pictures.h"

namespace quillon {

QPixmap LoadPicture(int) { return QPixmap(); }

} // namespace quillon
