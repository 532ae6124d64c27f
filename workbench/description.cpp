#include "workbench/description.h"

#include <stdexcept>

namespace quorix::workbench {

namespace {

template <typename Table>
const typename Table::value_type& find(const Table& table, std::string_view name) {
    for (const auto& entry : table)
        if (name == entry.name) return entry;
    throw std::logic_error("no such part of the window: " + std::string(name));
}

std::string_view filter_of(const Dialog& dialog) { return dialog.filter; }

}  // namespace

const Control& control(std::string_view name) { return find(CONTROLS, name); }
const Dialog& dialog(std::string_view name) { return find(DIALOGS, name); }
const MenuEntry& menu_entry(std::string_view name) { return find(MENU, name); }

std::string filter_description(const Dialog& dialog) {
    std::string_view filter = filter_of(dialog);
    return std::string(filter.substr(0, filter.find('|')));
}

std::string filter_pattern(const Dialog& dialog) {
    std::string_view filter = filter_of(dialog);
    size_t bar = filter.find('|');
    return bar == std::string_view::npos ? std::string() : std::string(filter.substr(bar + 1));
}

}  // namespace quorix::workbench
