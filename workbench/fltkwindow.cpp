#include "workbench/fltkwindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "workbench/opener.h"

namespace quorix::workbench {

namespace {

constexpr int MENU_HEIGHT = WINDOW.height - WINDOW.client_height;
constexpr int FONT_SIZE = 12;
constexpr int LABEL_SIZE = 11;  // the labels' captions fit their widths

void fire(Fl_Widget*, void* data) {
    auto* binding = static_cast<MainWindow::Binding*>(data);
    binding->form->handle(binding->handler, binding->sender);
}

// FLTK reads "@" in a label as the start of a symbol.
std::string plain_label(const std::string& text) {
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '@') label += '@';
    }
    return label;
}

// An edit raises editing-done on Enter and whenever the focus moves from it
// to another control of its window, never when the program sets its text.
class EditingInput : public Fl_Input {
public:
    EditingInput(int x, int y, int w, int h, MainWindow::Binding* done)
        : Fl_Input(x, y, w, h), done_(done) {}

    int handle(int event) override {
        if (event == FL_KEYBOARD &&
            (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            fire(this, done_);
            return 1;
        }
        int used = Fl_Input::handle(event);
        if (event == FL_UNFOCUS && Fl::focus() && Fl::focus()->top_window() == top_window())
            fire(this, done_);
        return used;
    }

private:
    MainWindow::Binding* done_;
};

// A speed button is clicked without taking the focus, so the edit being
// typed in raises no editing-done.
class SpeedButton : public Fl_Button {
public:
    SpeedButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) { clear_visible_focus(); }
    int handle(int event) override {
        if (event == FL_FOCUS || event == FL_UNFOCUS) return 0;
        return Fl_Button::handle(event);
    }
};

// The window's picture: drawn, not loaded, so the program needs no file.
class Picture : public Fl_Box {
public:
    Picture(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    void draw() override {
        fl_color(fl_rgb_color(32, 64, 128));
        fl_rectf(x(), y(), w(), h());
        fl_color(FL_WHITE);
        fl_font(FL_HELVETICA_BOLD, 96);
        fl_draw("Q", x(), y() - 10, w(), h(), FL_ALIGN_CENTER);
        fl_font(FL_HELVETICA_BOLD, 18);
        fl_draw("8J6", x(), y() + h() - 30, w(), 24, FL_ALIGN_CENTER);
    }
};

// The speed buttons' 16 x 16 picture: a folder.
const char* const FOLDER_XPM[] = {
    "16 16 3 1",
    "  c None",
    "o c #806020",
    "y c #F0C040",
    "                ",
    "                ",
    " ooooo          ",
    " oyyyyo         ",
    " oyyyyyoooooooo ",
    " oyyyyyyyyyyyyo ",
    " oyyyyyyyyyyyyo ",
    " oyyyyyyyyyyyyo ",
    " oyyyyyyyyyyyyo ",
    " oyyyyyyyyyyyyo ",
    " oyyyyyyyyyyyyo ",
    " oyyyyyyyyyyyyo ",
    " oyyyyyyyyyyyyo ",
    " oooooooooooooo ",
    "                ",
    "                ",
};

Fl_Pixmap& folder_picture() {
    static Fl_Pixmap picture(FOLDER_XPM);
    return picture;
}

// Closing the window ends the program; Escape does not close it.
void window_callback(Fl_Widget* window, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    window->hide();
}

void run_modal(Fl_Window& window) {
    window.show();
    while (window.shown()) Fl::wait();
}

// A focusable control comes before every other one, in its tab order, since
// FLTK moves the focus in the order of the children.
std::vector<const Control*> in_tab_order() {
    std::vector<const Control*> order;
    for (const Control& c : CONTROLS) order.push_back(&c);
    std::stable_sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
        auto key = [](const Control* c) { return c->tab == NO_TAB ? int(CONTROLS.size()) : c->tab; };
        return key(a) < key(b);
    });
    return order;
}

// FLTK's chooser puts "All Files (*)" and "Custom Filter" after the given
// filter; they go, so the filter keeps its one entry.
void keep_first_filter(Fl_File_Chooser& chooser) {
    std::vector<Fl_Widget*> todo{chooser.newButton->window()};
    while (!todo.empty()) {
        Fl_Widget* widget = todo.back();
        todo.pop_back();
        if (auto* choice = dynamic_cast<Fl_Choice*>(widget)) {
            while (choice->size() > 2) choice->remove(1);  // size() counts the end mark
            choice->value(0);
        } else if (Fl_Group* group = widget->as_group()) {
            for (int i = 0; i < group->children(); ++i) todo.push_back(group->child(i));
        }
    }
}

// The user's input that a busy window drops; every other event, among them
// the desktop's own, goes its usual way.
int busy_dispatch(int event, Fl_Window* window) {
    switch (event) {
        case FL_PUSH: case FL_RELEASE: case FL_DRAG: case FL_MOVE: case FL_MOUSEWHEEL:
        case FL_ENTER: case FL_LEAVE: case FL_KEYDOWN: case FL_KEYUP: case FL_SHORTCUT:
        case FL_CLOSE: case FL_PASTE: case FL_DND_ENTER: case FL_DND_DRAG: case FL_DND_LEAVE:
        case FL_DND_RELEASE:
            return 0;
        default:
            return Fl::handle_(event, window);
    }
}

void draw_while_busy() {
    Fl_Event_Dispatch usual = Fl::event_dispatch();
    Fl::event_dispatch(busy_dispatch);
    Fl::check();
    Fl::event_dispatch(usual);
}

}  // namespace

// The message area.  Appended lines collect and reach the display in one
// piece when the window's loop is about to wait, so a report of any length
// lays out and scrolls once.  A report that takes a while is shown as it
// grows: after DRAW_EVERY of appending, what has come is shown and the
// window takes what the desktop asks of it (exposed parts redrawn), while
// the user's input is dropped, since a step blocks the window to its end.
class MemoView {
public:
    MemoView(Memo& memo, int x, int y, int w, int h);
    ~MemoView();
    MemoView(const MemoView&) = delete;
    MemoView& operator=(const MemoView&) = delete;

private:
    static constexpr std::chrono::milliseconds DRAW_EVERY{100};
    void append(const std::string& line);
    void clear();
    static void show_pending(void* view);

    Memo& memo_;
    Fl_Text_Buffer text_;  // declared before the display, which detaches from it
    Fl_Text_Display* display_;
    std::string pending_;
    bool has_lines_ = false;  // the next line needs a line end before it
    std::chrono::steady_clock::time_point pending_since_;
};

MemoView::MemoView(Memo& memo, int x, int y, int w, int h)
    : memo_(memo), display_(new Fl_Text_Display(x, y, w, h)) {
    display_->buffer(&text_);
    display_->textsize(FONT_SIZE);
    // A fixed font keeps an error's "^" under the column it marks.
    display_->textfont(FL_COURIER);
    display_->color(FL_WHITE);
    memo.on_append = [this](const std::string& line) { append(line); };
    memo.on_clear = [this] { clear(); };
    Fl::add_check(show_pending, this);
}

MemoView::~MemoView() {
    Fl::remove_check(show_pending, this);
    memo_.on_append = nullptr;
    memo_.on_clear = nullptr;
}

void MemoView::append(const std::string& line) {
    auto now = std::chrono::steady_clock::now();
    if (pending_.empty()) pending_since_ = now;
    if (has_lines_) pending_ += '\n';
    has_lines_ = true;
    pending_ += Memo::Shown(line);
    if (now - pending_since_ < DRAW_EVERY) return;
    show_pending(this);
    draw_while_busy();
}

void MemoView::clear() {
    pending_.clear();
    has_lines_ = false;
    text_.text("");
}

void MemoView::show_pending(void* view) {
    auto* self = static_cast<MemoView*>(view);
    if (self->pending_.empty()) return;
    self->text_.append(self->pending_.c_str());
    self->pending_.clear();
    self->display_->insert_position(self->text_.length());
    self->display_->show_insert_position();
}

void FltkDesktop::show_message(const std::string& text) {
    std::string label = plain_label(text);
    fl_font(FL_HELVETICA, FONT_SIZE);
    int tw = 0, th = 0;
    fl_measure(label.c_str(), tw, th);
    int w = std::max(tw + 40, 240), h = th + 80;
    Fl_Window box(w, h, APPLICATION_TITLE);
    Fl_Box message(20, 15, w - 40, th + 10);
    message.copy_label(label.c_str());
    message.labelsize(FONT_SIZE);
    Fl_Return_Button ok((w - 80) / 2, h - 42, 80, 28, "OK");
    ok.labelsize(FONT_SIZE);
    ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    box.end();
    box.set_modal();
    if (Fl_Window* main = Fl::first_window())
        box.position(main->x() + (main->w() - w) / 2, main->y() + (main->h() - h) / 2);
    run_modal(box);
}

std::unique_ptr<Fl_File_Chooser> file_chooser(const Dialog& dialog, const std::string& name) {
    std::string filter = filter_description(dialog) + " (" + filter_pattern(dialog) + ")";
    bool open = dialog.kind == DialogKind::open;
    auto chooser = std::make_unique<Fl_File_Chooser>(
        ".", filter.c_str(), open ? Fl_File_Chooser::SINGLE : Fl_File_Chooser::CREATE,
        open ? "Open" : "Save");
    keep_first_filter(*chooser);
    if (!name.empty()) chooser->value(name.c_str());
    return chooser;
}

bool FltkDesktop::choose_file(const Dialog& dialog, std::string& name) {
    std::unique_ptr<Fl_File_Chooser> chooser = file_chooser(dialog, name);
    chooser->show();
    while (chooser->shown()) Fl::wait();
    if (chooser->count() == 0 || !chooser->value()) return false;
    name = chooser->value();
    return true;
}

bool FltkDesktop::open_document(const std::string& name) {
    return start_detached({"xdg-open", name});
}

void FltkDesktop::end_program(int exitcode) { std::exit(exitcode); }

MainWindow::MainWindow(Tfquorix8j6& form) : form_(form) {
    window_ = std::make_unique<Fl_Double_Window>(WINDOW.left, WINDOW.top, WINDOW.width,
                                                 WINDOW.height, WINDOW.caption);
    window_->callback(window_callback);
    for (const Control* control : in_tab_order()) add_control(*control);
    add_menu();
    window_->end();
}

MainWindow::~MainWindow() = default;

void MainWindow::show() { window_->show(); }

MainWindow::Binding* MainWindow::bind(Component* sender, const char* handler) {
    bindings_.push_back(std::make_unique<Binding>(Binding{&form_, sender, handler}));
    return bindings_.back().get();
}

void MainWindow::add_control(const Control& c) {
    int x = c.left, y = c.top + MENU_HEIGHT, w = c.width, h = c.height;
    Component* component = form_.component(c.name);
    switch (c.kind) {
        case Kind::label: {
            auto* label = new Fl_Box(FL_NO_BOX, x, y, w, h, c.caption);
            label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
            label->labelsize(LABEL_SIZE);
            break;
        }
        case Kind::edit: {
            auto* edit = static_cast<Edit*>(component);
            auto* input = new EditingInput(x, y, w, h, bind(edit, c.handler));
            input->textsize(FONT_SIZE);
            input->when(FL_WHEN_CHANGED);
            input->callback([](Fl_Widget* widget, void* data) {
                static_cast<Edit*>(data)->typed(static_cast<Fl_Input*>(widget)->value());
            }, edit);
            edit->on_set = [input, edit] { input->value(edit->Text().c_str()); };
            input->value(edit->Text().c_str());
            break;
        }
        case Kind::speed_button: {
            auto* button = new SpeedButton(x, y, w, h);
            button->image(folder_picture());
            button->callback(fire, bind(component, c.handler));
            break;
        }
        case Kind::button: {
            auto* button = new Fl_Button(x, y, w, h, c.caption);
            button->labelsize(FONT_SIZE);
            button->callback(fire, bind(component, c.handler));
            break;
        }
        case Kind::memo:
            memo_view_ = std::make_unique<MemoView>(*static_cast<Memo*>(component), x, y, w, h);
            break;
        case Kind::picture:
            new Picture(x, y, w, h);
            break;
    }
}

void MainWindow::add_menu() {
    auto* bar = new Fl_Menu_Bar(0, 0, WINDOW.width, MENU_HEIGHT);
    bar->textsize(FONT_SIZE);
    for (const MenuEntry& entry : MENU) {
        if (*entry.parent == '\0') continue;
        std::string path = std::string(menu_entry(entry.parent).caption) + "/" + entry.caption;
        bar->add(path.c_str(), 0, fire, bind(form_.component(entry.name), entry.handler));
    }
}

}  // namespace quorix::workbench
