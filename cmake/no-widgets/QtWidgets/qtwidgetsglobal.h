// Every Qt Widgets header includes this one first. The libraries without a window (session/, the
// windowless run of app/) find this file before Qt's own, so that a widget header fails there
// even when written with its folder (<QtWidgets/QWidget>).
#error "Qt Widgets belong to the window's code only: this library runs without a window"
