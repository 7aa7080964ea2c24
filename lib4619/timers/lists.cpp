// The two lists: created timers (a plain circular list) and active timers
// (circular, delta-ordered: each node's remaining time counts from the
// expiry of the node before it, the head's from now).
#include "lib4619/timers/app_timers.h"

namespace {

void link_before(TM_ActiveNode *node, TM_ActiveNode *at) {
    node->next = at;
    node->prev = at->prev;
    at->prev->next = node;
    at->prev = node;
}

// Brings the head's remaining time up to now: the part of the running
// interval that has passed is taken off it.
void age_head() {
    uint32_t left = TM_Read_Timer();
    uint32_t elapsed = TM_Timer_Start - left;
    TM_ActiveNode *head = TM_Active_Timers_List;
    head->remaining = head->remaining > elapsed ? head->remaining - elapsed : 0;
    TM_Timer_Start = left;
}

}  // namespace

extern "C" {

void TM_Start_Timer(TM_ActiveNode *node, uint32_t ms) noexcept {
    if (!node) return;
    if (!TM_Active_Timers_List) {
        node->next = node->prev = node;
        node->remaining = ms;
        TM_Active_Timers_List = node;
        TM_Timer_Start = ms;
        if (ms != 0) TM_Enable_Timer(ms);
        return;
    }
    if (!TM_Active_List_Busy) age_head();

    // A timer due at the same moment as others goes after them.
    TM_ActiveNode *head = TM_Active_Timers_List, *at = head;
    bool before = false;
    do {
        if (ms < at->remaining) {
            before = true;
            break;
        }
        ms -= at->remaining;
        at = at->next;
    } while (at != head);
    if (before) {
        at->remaining -= ms;
        link_before(node, at);
        if (at == head) TM_Active_Timers_List = node;
    } else {
        link_before(node, head);
    }
    node->remaining = ms;

    // During expiries the handler arms the interval itself when it is done.
    if (TM_Active_List_Busy) return;
    uint32_t first = TM_Active_Timers_List->remaining;
    if (first <= TM_Timer_Start) {
        TM_Timer_Start = first;
        if (first != 0) TM_Adjust_Timer(first);
    }
}

TM_ActiveNode *TM_Stop_Timer(TM_ActiveNode *node) noexcept {
    if (!node || !node->next) return node;
    TM_ActiveNode *next = node->next;
    // Its time now belongs to the node after it, unless it was the last.
    if (next != TM_Active_Timers_List) next->remaining += node->remaining;
    if (next == node) {
        TM_Active_Timers_List = nullptr;
    } else {
        node->prev->next = next;
        next->prev = node->prev;
        if (TM_Active_Timers_List == node) TM_Active_Timers_List = next;
    }
    node->next = node->prev = nullptr;
    return node;
}

void CSC_Place_On_List(TimerControlBlock **list, TimerControlBlock *block) noexcept {
    if (!list || !block) return;
    TimerControlBlock *at = *list;
    if (!at) {
        block->createdNext = block->createdPrev = block;
        *list = block;
        return;
    }
    block->createdPrev = at;
    block->createdNext = at->createdNext;
    at->createdNext->createdPrev = block;
    at->createdNext = block;
}

void CSC_Remove_From_List(TimerControlBlock **list, TimerControlBlock *block) noexcept {
    if (!list || !block || !block->createdNext) return;
    if (block->createdNext == block) {
        if (*list == block) *list = nullptr;
    } else {
        block->createdPrev->createdNext = block->createdNext;
        block->createdNext->createdPrev = block->createdPrev;
        if (*list == block) *list = block->createdPrev;
    }
    block->createdNext = block->createdPrev = nullptr;
}

}  // extern "C"
