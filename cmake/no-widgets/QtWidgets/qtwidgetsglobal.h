// Every Qt Widgets header includes this one first. session/ finds this file before Qt's own, so
// that a widget header fails there even when written with its folder (<QtWidgets/QWidget>).
#error "Qt Widgets belong to app/ only: session/ uses Qt Core and Qt Network"
