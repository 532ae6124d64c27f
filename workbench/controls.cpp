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

std::string Memo::ShownText() const {
    constexpr uint8_t DEL = 127;
    std::string shown;
    for (char c : Text()) {
        uint8_t code = static_cast<uint8_t>(c);
        if (code == DEL) {
            shown += "^?";
        } else if (code < 32 && c != '\t' && c != '\n') {
            shown += '^';
            shown += static_cast<char>('@' + code);
        } else {
            shown += c;
        }
    }
    return shown;
}

void Memo::Clear() {
    lines_.clear();
    changed();
}

void Memo::Append(const std::string& line) {
    lines_.push_back(line);
    changed();
}

void Memo::changed() const {
    if (on_change) on_change();
}

}  // namespace quorix::workbench
