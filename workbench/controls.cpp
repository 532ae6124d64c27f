#include "workbench/controls.h"

#include <cstdint>

namespace quorix::workbench {

void Edit::SetText(const std::string& text) {
    text_ = text;
    if (on_set) on_set();
}

std::string Memo::Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines_[i];
    }
    return text;
}

std::string Memo::Shown(const std::string& line) {
    constexpr uint8_t DEL = 127;
    std::string shown;
    for (char c : line) {
        uint8_t code = static_cast<uint8_t>(c);
        if (code == DEL) {
            shown += "^?";
        } else if (code < 32 && c != '\t') {
            shown += '^';
            shown += static_cast<char>('@' + code);
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string Memo::ShownText() const {
    std::string shown;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) shown += '\n';
        shown += Shown(lines_[i]);
    }
    return shown;
}

void Memo::Clear() {
    lines_.clear();
    if (on_clear) on_clear();
}

void Memo::Append(const std::string& line) {
    lines_.push_back(line);
    if (on_append) on_append(lines_.back());
}

}  // namespace quorix::workbench
