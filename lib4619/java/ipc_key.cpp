/*
 * Derives System V IPC keys from one fixed directory and a caller's letter.
 */
#include "lib4619/java/ipc_key.h"

#include <sys/ipc.h>

#include <cstdio>

namespace l4619::java {

int get_key(int letter) noexcept {
    key_t key = ftok("/var/log", letter);
    if (key == -1) perror("J2ME_GUI_get_key():ftok(): failed");
    return key;
}

}  // namespace l4619::java
