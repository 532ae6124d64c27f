// Prints the text on the desktop's clipboard, for the window test, which
// reads the workbench's message area by copying it.  Exit code 1 when no
// text arrives within five seconds.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>

namespace {

class Receiver : public Fl_Box {
public:
    Receiver() : Fl_Box(0, 0, 1, 1) {}
    int handle(int event) override {
        if (event != FL_PASTE) return Fl_Box::handle(event);
        std::fwrite(Fl::event_text(), 1, static_cast<size_t>(Fl::event_length()), stdout);
        std::exit(0);
    }
};

}  // namespace

int main() {
    Fl_Window window(0, 0, 1, 1);
    Receiver receiver;
    window.end();
    window.border(0);
    window.show();
    Fl::add_timeout(5.0, [](void*) { std::exit(1); });
    Fl::paste(receiver, 1);
    return Fl::run();
}
