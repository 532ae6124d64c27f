// The small form layer the workbench is written against: components that
// hold what the window shows, and the desktop services a form calls.  A
// toolkit binds them to real widgets; the tests bind them to nothing.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "workbench/description.h"

namespace quorix::workbench {

// What the form asks of the desktop.  Tests replace it.
class Desktop {
public:
    virtual ~Desktop() = default;
    // A modal box with one OK button, titled with the application's title;
    // returns when it is closed.
    virtual void show_message(const std::string& text) = 0;
    // Runs DIALOG with NAME as its file name; true when a file was chosen,
    // then NAME holds it.
    virtual bool choose_file(const Dialog& dialog, std::string& name) = 0;
    // Hands a document to the desktop's browser; its answer is not looked
    // at.  False when the browser's opener could not be started at all.
    virtual bool open_document(const std::string& name) = 0;
    virtual void end_program(int exitcode) = 0;
};

// Anything an event can come from.
struct Component {
    explicit Component(const char* name) : Name(name) {}
    virtual ~Component() = default;
    const char* Name;
};

// A control with nothing to hold: label, button, speed button, picture.
struct Widget : Component {
    explicit Widget(const Control& control) : Component(control.name), desc(control) {}
    const Control& desc;
};

// A one-line edit.  The program sets its text without raising an event;
// the toolkit reports what the user types through typed().
class Edit : public Widget {
public:
    explicit Edit(const Control& control) : Widget(control) {}
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    void typed(const std::string& text) { text_ = text; }
    std::function<void()> on_set;  // the toolkit shows the new text

private:
    std::string text_;
};

// The read-only message area: lines appended at its end.  The toolkit
// follows each change as it comes, an append with the one line it adds, so
// that a report costs its own lines whatever the area holds already.
class Memo : public Widget {
public:
    explicit Memo(const Control& control) : Widget(control) {}
    const std::vector<std::string>& Lines() const { return lines_; }
    std::string Text() const;  // the lines, each but the last ended by LF
    // A line as the area shows it: every control character but tab as a
    // caret mark ("^@" for NUL, "^?" for DEL), so that no byte of a file
    // can cut the display short.  The lines stay as given.
    static std::string Shown(const std::string& line);
    std::string ShownText() const;  // Text() with every line Shown
    void Clear();
    void Append(const std::string& line);
    std::function<void()> on_clear;
    std::function<void(const std::string& line)> on_append;

private:
    std::vector<std::string> lines_;
};

struct MenuItem : Component {
    explicit MenuItem(const MenuEntry& entry) : Component(entry.name), desc(entry) {}
    const MenuEntry& desc;
};

// An open-file or save-file dialog.
class FileDialog : public Component {
public:
    FileDialog(const Dialog& dialog, Desktop& desktop)
        : Component(dialog.name), desc(dialog), desktop_(desktop) {}
    const Dialog& desc;
    std::string FileName;
    bool Execute() { return desktop_.choose_file(desc, FileName); }

private:
    Desktop& desktop_;
};

}  // namespace quorix::workbench
