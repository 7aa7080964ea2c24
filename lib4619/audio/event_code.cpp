// Request names to codes, by exact name.
#include <cstring>

#include "lib4619/calls/aud_event_table.h"
#include "lib4619/audio/audio_internal.h"

namespace l4619::audio {

int event_code(const char *name) {
    if (!name) return 0;
    for (const AudEventRow *row = audEventTable; row->code != 0; ++row)
        if (strcmp(row->name, name) == 0) return row->code;
    return 0;
}

}  // namespace l4619::audio
