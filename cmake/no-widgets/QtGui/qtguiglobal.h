// Every Qt Gui header includes this one first. The libraries without a window (session/, the
// windowless run of app/) find this file before Qt's own, so that a Gui header fails there even
// when written with its folder (<QtGui/QImage>).
#error "Qt Gui belongs to the window's code only: this library runs without a window"
