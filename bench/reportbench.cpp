// Times the workbench's message area on a large report: the real window
// compiles a source of ERRORLINES lines with two errors each (a report of
// five lines a source line, plus three), first into the empty area, then
// once more below what is there, and then the Clear button.  Each figure
// runs from the click to the window drawn again.  Message boxes are
// answered at once; the area's lines are checked against the error file's
// and what the display holds against them, so that a figure never comes
// from a report that went wrong.
//
//   reportbench FOLDER [ERRORLINES]    (default 5000: a 25,003-line report)
#include <FL/Fl.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "context/toolcontext.h"
#include "workbench/fltkwindow.h"

namespace {

using namespace quorix::workbench;
using Clock = std::chrono::steady_clock;

// Answers every box at once, so that only the window's own work is timed.
struct AnsweringDesktop : FltkDesktop {
    void show_message(const std::string&) override {}
};

void write_source(const std::string& name, int lines) {
    std::ofstream source(name);
    source << "program big;\nbegin\n";
    for (int i = 0; i < lines; ++i) source << "  @;\n";  // an illegal character and symbol
    source << "end.\n";
}

size_t count_lines(const std::string& name) {
    std::ifstream file(name);
    size_t n = 0;
    for (std::string line; std::getline(file, line);) ++n;
    return n;
}

// Lets the window take and draw whatever is pending, as its loop does.
void settle() {
    do Fl::check();
    while (Fl::ready());
    Fl::flush();
}

// The text the window's message area displays.
const Fl_Text_Buffer* displayed_text() {
    Fl_Window* window = Fl::first_window();
    for (int i = 0; window && i < window->children(); ++i)
        if (auto* display = dynamic_cast<Fl_Text_Display*>(window->child(i))) return display->buffer();
    return nullptr;
}

bool displays_all(const Memo& memo) {
    const Fl_Text_Buffer* text = displayed_text();
    if (!text) return false;
    char* shown = text->text();
    bool same = memo.ShownText() == shown;
    std::free(shown);
    return same;
}

double timed_click(Tfquorix8j6& form, Widget& button) {
    Clock::time_point start = Clock::now();
    form.handle(button.desc.handler, &button);
    settle();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: reportbench FOLDER [ERRORLINES]\n");
        return 2;
    }
    std::string folder = argv[1];
    int lines = argc > 2 ? std::atoi(argv[2]) : 5000;
    std::string source = folder + "/big.pas";
    write_source(source, lines);

    AnsweringDesktop desktop;
    Tfquorix8j6 form(desktop);
    MainWindow window(form);
    form.handle("FormCreate", &form);
    window.show();
    for (int i = 0; i < 20; ++i) settle();

    form.esource.typed(source);
    form.handle(form.esource.desc.handler, &form.esource);
    double first = timed_click(form, form.bCompile);
    size_t report = count_lines(quorix::context::TOOLCONTEXT().ERRORFILENAME);
    if (form.merrorfile.Lines().size() != report || !displays_all(form.merrorfile)) {
        std::fprintf(stderr, "the area does not show the %zu lines of the error file\n", report);
        return 1;
    }
    double second = timed_click(form, form.bCompile);
    if (form.merrorfile.Lines().size() != 2 * report || !displays_all(form.merrorfile)) {
        std::fprintf(stderr, "the area does not show both reports\n");
        return 1;
    }
    double clear = timed_click(form, form.bclear);
    std::printf("report of %zu lines into the empty area:  %8.3f s\n", report, first);
    std::printf("the same report below it (%zu lines):   %8.3f s\n", 2 * report, second);
    std::printf("Clear:                                      %8.3f s\n", clear);
    return 0;
}
