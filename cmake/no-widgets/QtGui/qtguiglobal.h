// Every Qt Gui header includes this one first. session/ finds this file before Qt's own, so that a
// Gui header fails there even when written with its folder (<QtGui/QImage>).
#error "Qt Gui belongs to app/ and resources/ only: session/ uses Qt Core and Qt Network"
