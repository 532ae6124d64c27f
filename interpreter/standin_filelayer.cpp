// Stand-in until the file layer lands.
#include "interpreter/machine.h"

namespace quorix::interpreter {
void INITFILES() {}
}  // namespace quorix::interpreter
