// Prints what the workbench's three file choosers offer, for the window
// test: for each dialog one line per entry of its filter list, then the
// pattern it starts with.  Needs a display.
#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Group.H>

#include <cstdio>
#include <vector>

#include "workbench/fltkwindow.h"

namespace {

using namespace quorix::workbench;

void print_entries(const char* dialog, Fl_Widget* top) {
    std::vector<Fl_Widget*> todo{top};
    while (!todo.empty()) {
        Fl_Widget* widget = todo.back();
        todo.pop_back();
        if (auto* choice = dynamic_cast<Fl_Choice*>(widget)) {
            for (int i = 0; i < choice->size() - 1; ++i)
                std::printf("%s entry %s\n", dialog, choice->text(i));
        } else if (Fl_Group* group = widget->as_group()) {
            for (int i = 0; i < group->children(); ++i) todo.push_back(group->child(i));
        }
    }
}

}  // namespace

int main() {
    for (const Dialog& dialog : DIALOGS) {
        auto chooser = file_chooser(dialog, "");
        chooser->show();
        Fl::check();
        print_entries(dialog.name, chooser->newButton->window());
        std::printf("%s pattern %s\n", dialog.name, chooser->filter());
        chooser->hide();
    }
    return 0;
}
