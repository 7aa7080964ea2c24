// secd-client: makes one request of the security daemon through the
// handset's client, as fetchd does (named "tftpcl"), and tells the result
// and the last error.
//
//   secd-client [-d|-v] [-n NAME] lookup NAME [SERVER-TYPE]   (type 1, TFTP)
//   secd-client [-d|-v] [-n NAME] verify PATH EXPECTED-NAME [ENCRYPTED]
//   secd-client [-d|-v] [-n NAME] item INDEX
//   secd-client [-d|-v] [-n NAME] delete
//   secd-client [-d|-v] [-n NAME] ctl-update
//
// -d prints each request and reply field by field, -v adds a hex dump. -n
// names the client (its socket is "/tmp/secClnt_NAME"); while fetchd runs,
// give another name than its "tftpcl", as ctl-update must: the update asks
// fetchd for the trust list first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_api.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "fetchd/secd_reqApi/sec_req_dump.h"

namespace {

int usage() {
    fprintf(stderr,
            "usage: secd-client [-d|-v] [-n CLIENT] lookup NAME [TYPE] | verify PATH NAME "
            "[ENCR] | item INDEX | delete | ctl-update\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int at = 1;
    if (at < argc && strcmp(argv[at], "-d") == 0) setTraceDebug(1), ++at;
    if (at < argc && strcmp(argv[at], "-v") == 0) setTraceVerbose(1), ++at;
    const char *name = "tftpcl";
    if (at + 1 < argc && strcmp(argv[at], "-n") == 0) name = argv[at + 1], at += 2;
    if (at >= argc) return usage();
    setProgName(name);
    std::string verb = argv[at];
    int n = argc - at - 1;
    char **args = argv + at + 1;
    int result;
    if (verb == "lookup" && (n == 1 || n == 2)) {
        result = secReq_LookupSrvr(args[0], n == 2 ? atoi(args[1]) : SEC_SRVR_TFTP);
    } else if (verb == "verify" && (n == 2 || n == 3)) {
        result = secReq_Auth_N_Decr(args[0], args[1], n == 3 ? atoi(args[2]) : 0);
    } else if (verb == "item" && n == 1) {
        SecCtlItem item;
        result = secReq_getCTLItem(atoi(args[0]), &item);
        if (result == 0)
            printf("entry %d: has item %d, type %d, ip \"%s\", dns \"%s\", certificate %d\n",
                   item.itemIndex, item.hasItem, item.itemType, item.ipAddr, item.dnsName,
                   item.hasCert);
    } else if (verb == "delete" && n == 0) {
        result = secReq_CTLdelete();
    } else if (verb == "ctl-update" && n == 0) {
        int fetch = 0;
        result = secReq_CTLupdate(&fetch);
        printf("ctl-update: fetch status reported %d\n", fetch);
    } else {
        return usage();
    }
    const SecErr *e = secErr_getLast();
    printf("%s: %d (%s); last error %d (%s), sub-code %d (%s), \"%s\"\n", verb.c_str(), result,
           secResultName(result), e->code, secErrCodeName(e->code), e->subCode,
           secErrSubcodeName(e->code, e->subCode), e->desc);
    closeSecClient();
    return 0;
}
