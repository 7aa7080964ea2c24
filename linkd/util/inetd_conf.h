/* The daemon's configuration file "/etc/inetd/inetd.conf" and the initial
 * "/etc/inetd/tos.conf". */
#ifndef LINKD_UTIL_INETD_CONF_H
#define LINKD_UTIL_INETD_CONF_H

#include "linkd/util/config_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What inetd.conf has set. A later reading replaces a path or the MAC text
 * whose line it finds again and never clears a flag or value whose line has
 * gone. Only the DHCP nowait flag changes what the daemon does. */
typedef struct InetdConfValues {
    int sshEnabled;
    char sshServer[256];
    int telnetEnabled;
    char telnetServer[256];
    int dhcpNowait;    /* the Ethernet DHCP client gets "nowait" */
    char phoneMac[13]; /* at most 12 characters */
    int vqnDisable;    /* neighbour discovery disabled */
} InetdConfValues;

/* The values read so far (one set per process). */
const InetdConfValues *inetdConfValues(void);

/* The field vector that readInetdConf tokenizes each line into and
 * inetdConfKeyword applies. */
extern char *inetdConfFields[CONFIG_FIELD_VECTOR];

/* Reads "/etc/inetd/inetd.conf" and applies each of its lines; a missing file
 * is logged and changes nothing. Returns 0. */
int readInetdConf(void);

/* Applies the count fields in inetdConfFields as one line; returns count. */
int inetdConfKeyword(int count);

/* Writes the initial "tos 0\n" at fd's position; returns 0. */
int initTosFile(int fd);

#ifdef __cplusplus
}
#endif

#endif
