// csr-job: a handset process that asks libcertstore for the handset's key
// pair and certificate request, for the simulated handset and for a person
// at a shell.
//
//   csr-job request BITS [FIELD=TEXT]...   runs the job; FIELD is CN, O, OU,
//                                          L, ST, C or emailAddress, and a
//                                          field not given is " " (left out
//                                          of the subject)
//   csr-job exit-during BITS [FIELD=TEXT]...
//                                          starts the job on a thread of its
//                                          own and, once it runs, ends the
//                                          process (exit 0): a process that
//                                          ends during its job
//   csr-job show                           the pending request (getUserCSRData)
//   csr-job complete                       IsCertificateInstallationComplete
// The exit status is 0 when the library's call returned 0 (for complete:
// when it returned 1).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "libcertstore/csr.h"

namespace {

int usage() {
    fprintf(stderr,
            "usage: csr-job request BITS [FIELD=TEXT]... | exit-during BITS [FIELD=TEXT]... |\n"
            "               show | complete\n");
    return 2;
}

struct Field {
    const char *name;
    char (CsrRequestData::*text)[32];
};
const Field kFields[] = {
    {"CN", &CsrRequestData::CN},
    {"O", &CsrRequestData::O},
    {"OU", &CsrRequestData::OU},
    {"L", &CsrRequestData::L},
    {"ST", &CsrRequestData::ST},
    {"C", &CsrRequestData::C},
    {"emailAddress", &CsrRequestData::emailAddress},
};

bool set_field(CsrRequestData &req, const char *arg) {
    const char *eq = strchr(arg, '=');
    if (!eq) return false;
    for (const Field &f : kFields) {
        if (strlen(f.name) != static_cast<size_t>(eq - arg) || strncmp(arg, f.name, eq - arg) != 0)
            continue;
        char(&text)[32] = req.*f.text;
        if (strlen(eq + 1) >= sizeof text) {
            fprintf(stderr, "csr-job: %s holds at most 31 characters\n", f.name);
            return false;
        }
        snprintf(text, sizeof text, "%s", eq + 1);
        return true;
    }
    return false;
}

// BITS and the fields of the command line.
bool request_data(int argc, char **argv, CsrRequestData &req) {
    req = {};
    for (const Field &f : kFields) snprintf(req.*f.text, sizeof(req.*f.text), " ");
    req.keyBits = atoi(argv[0]);
    for (int i = 1; i < argc; ++i)
        if (!set_field(req, argv[i])) return false;
    return true;
}

int request(int argc, char **argv) {
    CsrRequestData req;
    if (!request_data(argc, argv, req)) return usage();
    int before = getCSRGenStatus();
    int r = generateCSR(req);
    printf("generateCSR returned %d (0x%x); getCSRGenStatus %d before, %d after\n", r,
           static_cast<unsigned>(r), before, getCSRGenStatus());
    return r == 0 ? 0 : 1;
}

int exit_during(int argc, char **argv) {
    CsrRequestData req;
    if (!request_data(argc, argv, req)) return usage();
    std::thread([req] { generateCSR(req); }).detach();
    while (getCSRGenStatus() != CSR_GEN_RUNNING) usleep(1000);
    printf("exit while the job runs\n");
    fflush(stdout);
    exit(0);
}

int show() {
    char *text = nullptr;
    int r = getUserCSRData(&text);
    if (r != 0) {
        printf("getUserCSRData returned 0x%x\n", static_cast<unsigned>(r));
        return 1;
    }
    fputs(text, stdout);
    free(text);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "request") == 0) return request(argc - 2, argv + 2);
    if (argc >= 3 && strcmp(argv[1], "exit-during") == 0) return exit_during(argc - 2, argv + 2);
    if (argc == 2 && strcmp(argv[1], "show") == 0) return show();
    if (argc == 2 && strcmp(argv[1], "complete") == 0) {
        int r = IsCertificateInstallationComplete();
        printf("IsCertificateInstallationComplete returned %d\n", r);
        return r == 1 ? 0 : 1;
    }
    return usage();
}
