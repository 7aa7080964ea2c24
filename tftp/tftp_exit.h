/* The exit status of "/sbin/tftp", which its starters (fetchd, linkd) read
 * as the transfer's result. */
#ifndef TFTP_TFTP_EXIT_H
#define TFTP_TFTP_EXIT_H

enum TftpExitCode {
    TFTP_EXIT_OK = 0,           /* the whole file was received */
    TFTP_EXIT_SERVER_ERROR = 1, /* + the server's ERROR code (0 to 7 give 1 to 8) */
    TFTP_EXIT_USAGE = 9,        /* wrong command line */
    TFTP_EXIT_SYSTEM = 10,      /* the local file could not be opened or owned; a receive failed */
    TFTP_EXIT_TIMEOUT = 11,     /* no answer after the last retransmission */
    TFTP_EXIT_SHORT_DATA = 14,  /* a DATA packet shorter than 4 bytes */
    TFTP_EXIT_WRITE = 15,       /* the local file could not be written (or passed 8 MiB) */
    TFTP_EXIT_LONG_DATA = 16,   /* a DATA packet longer than 516 bytes */
    TFTP_EXIT_RESOLVE = 17      /* the server address could not be resolved */
    /* A socket that cannot be created exits with its errno value. */
};

/* The highest ERROR code with a status of its own; a server's code above it
 * counts as code 0 ("not defined"). */
enum { TFTP_LAST_ERROR_CODE = 7 };

#endif
