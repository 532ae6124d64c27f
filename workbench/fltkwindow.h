// The workbench window on FLTK: built from the window's description and
// bound to the form, with FLTK's own boxes and file chooser as its desktop.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "workbench/form.h"

class Fl_Double_Window;
class Fl_File_Chooser;

namespace quorix::workbench {

// FLTK's own file chooser for DIALOG, starting at NAME when it is not empty.
// It offers the dialog's one filter entry and nothing more.
std::unique_ptr<Fl_File_Chooser> file_chooser(const Dialog& dialog, const std::string& name);

class FltkDesktop : public Desktop {
public:
    void show_message(const std::string& text) override;
    bool choose_file(const Dialog& dialog, std::string& name) override;
    bool open_document(const std::string& name) override;
    void end_program(int exitcode) override;
};

class MemoView;

class MainWindow {
public:
    explicit MainWindow(Tfquorix8j6& form);
    ~MainWindow();
    void show();

    // What a widget's event raises.
    struct Binding {
        Tfquorix8j6* form;
        Component* sender;
        const char* handler;
    };

private:
    void add_control(const Control& control);
    void add_menu();
    Binding* bind(Component* sender, const char* handler);

    Tfquorix8j6& form_;
    std::unique_ptr<MemoView> memo_view_;  // its text outlives the window's memo
    std::unique_ptr<Fl_Double_Window> window_;
    std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace quorix::workbench
