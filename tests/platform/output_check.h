// The output check the kit asks of the program that links it, as the
// layer's tests supply it: it records every generation and answers with
// what a test chose.
#pragma once

#include <string>
#include <vector>

namespace outputcheck {

struct Seen {
    std::string bytes;  // the output as the check saw it
    int status;         // the generation's own status
};

// Every generation since the last clear().
const std::vector<Seen> &seen();
void clear();
// From now on the check ends every generation with status (0: with the
// generation's own).
void answer_with(int status);

}  // namespace outputcheck
