// What the status setters are built on.
#pragma once

// Writes one status field chosen by its code (cfgmgr.h): the plain fields
// (20 to 24, 28, 30, 31, 33, 36), the selected profile (15; extra, when
// given, holds the 4 detail words) or a flag (16, 17, 18, 35, 38, announced
// as 19 with the whole flags word). Announces a real change after the
// section is released. 1, or 0 when the store failed us.
int setStatus(int value, int code, const int *extra, int n) noexcept;

// Sets (on non-zero) or clears bit of the DPM-disable mask; a change
// announces code 26 with the new mask.
int setDpmDisable(unsigned bit, int on) noexcept;

// Publishes the class-64 event {code, value, extra[0..n-1]} with flag 0, or
// only {code} when full is 0. More than 20 words are not sent (-1).
// sendEventToEvMgr's result otherwise.
int send_config_changed_event_plus(int code, int value, int full, const int *extra, int n) noexcept;
