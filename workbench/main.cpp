// quorix8j6: the workbench, one window that runs the compiler, the loader,
// the disassembler and the linker one per button.
#include <FL/Fl.H>

#include "workbench/fltkwindow.h"

int main() {
    quorix::workbench::FltkDesktop desktop;
    quorix::workbench::Tfquorix8j6 form(desktop);
    quorix::workbench::MainWindow window(form);
    form.handle("FormCreate", &form);
    window.show();
    return Fl::run();
}
