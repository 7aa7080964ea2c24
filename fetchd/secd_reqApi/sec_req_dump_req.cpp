// The payload printers of the requests.
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_dump_local.h"
#include "fetchd/secd_reqApi/sec_req_msg.h"

namespace secreq::dump {

namespace {

// The mode is printed as number and name; the number is the word as it was sent.
void set_mode(const Datagram &d) {
    int32_t mode = d.word(AT(SecSetModeReq, mode));
    traceOut("  SEC MODE REQ:\n");
    traceOut("   requested mode : %d (%s)\n", mode, mode_name(mode));
}

// The reply printers have functions of the same name in the same secreq::dump namespace. The
// unnamed namespace gives each file its own copy; without it the two definitions would clash at
// link time.
void lookup(const Datagram &d) {
    int32_t type = d.word(AT(SecLookupSrvrReq, srvrType));
    traceOut("  LOOKUP REQ:\n");
    traceOut("   srvr name     : %s\n",
             d.text(AT(SecLookupSrvrReq, srvrName), WIDTH(SecLookupSrvrReq, srvrName)).c_str());
    traceOut("   srvr type     : %d (%s)\n", type, server_type_name(type));
}

// Both texts are 128-byte fields that may come without a NUL, so they go through text() and are
// not passed to %s directly.
void verify(const Datagram &d) {
    traceOut("  VERIFY REQ:\n");
    traceOut("   file path     : %s\n",
             d.text(AT(SecVerifyFileReq, filePath), WIDTH(SecVerifyFileReq, filePath)).c_str());
    traceOut(
        "   expected name : %s\n",
        d.text(AT(SecVerifyFileReq, expectedName), WIDTH(SecVerifyFileReq, expectedName)).c_str());
    // Only 1 states an expectation. Any other value means that the sender does not know, not that
    // the file must be plain.
    traceOut("   expect encr   : %s\n",
             d.word(AT(SecVerifyFileReq, expectEncr)) == 1 ? "yes" : "don't know");
}

void cert_info(const Datagram &d) {
    int32_t type = d.word(AT(SecCertInfoReq, certType));
    traceOut("  CERT INFO REQ:\n");
    traceOut("   cert type : %d (%s)\n", type, cert_type_name(type));
}

// The three texts are optional and show "n/a" when empty. The record is 256 bytes and is printed
// only when all of it is there.
void add_entity(const Datagram &d) {
    int32_t type = d.word(AT(SecAddEntityReq, entityType));
    int32_t hash = d.word(AT(SecAddEntityReq, hashPresent));
    traceOut("  ADD ENTITY REQ:\n");
    traceOut("   type       : %d (%s)\n", type, entity_type_name(type));
    traceOut("   ipAddr     : %s\n",
             or_text(d.text(AT(SecAddEntityReq, ipAddr), WIDTH(SecAddEntityReq, ipAddr)), "n/a")
                 .c_str());
    traceOut("   dnsName    : %s\n",
             or_text(d.text(AT(SecAddEntityReq, dnsName), WIDTH(SecAddEntityReq, dnsName)), "n/a")
                 .c_str());
    traceOut("   certFile   : %s\n",
             or_text(d.text(AT(SecAddEntityReq, certFile), WIDTH(SecAddEntityReq, certFile)), "n/a")
                 .c_str());
    traceOut("   certHash   : %s\n", hash != 0 ? "" : "n/a");
    // hexDump reads through the raw pointer, past Datagram's bounds checks. The 16 bytes at 236 to
    // 251 are inside the datagram because the dispatcher asked for the full record first; lowering
    // that minimum would need a check here.
    if (hash == 1)
        hexDump(d.bytes + AT(SecAddEntityReq, certHash), WIDTH(SecAddEntityReq, certHash));
    traceOut("   persist    : %s\n", d.word(AT(SecAddEntityReq, persist)) == 1 ? "yes" : "no");
}

// An empty address widens the request to every entity of the type, so it is printed as "(delete
// all)" and not as a missing value.
void del_entity(const Datagram &d) {
    int32_t type = d.word(AT(SecDelEntityReq, entityType));
    traceOut("  DEL ENITYT REQ:\n");
    traceOut("   type       : %d (%s)\n", type, entity_type_name(type));
    traceOut(
        "   ipAddr     : %s\n",
        or_text(d.text(AT(SecDelEntityReq, ipAddr), WIDTH(SecDelEntityReq, ipAddr)), "(delete all)")
            .c_str());
}

// SecIndexReq is shared by three request types; here its one word is the index of a trust list
// item.
void ctl_item(const Datagram &d) {
    traceOut("  CTL ITEM REQ:\n");
    traceOut("   item index : %d\n", d.word(AT(SecIndexReq, index)));
}

// The record's size includes its four reserved bytes, so a request of 108 bytes, though it holds
// every field printed here, is too short to be printed.
void enrl_set(const Datagram &d) {
    traceOut("  ENRL SET REQ:\n");
    traceOut(
        "   ip       : %s\n",
        or_text(d.text(AT(SecEnrlSetReq, ipAddr), WIDTH(SecEnrlSetReq, ipAddr)), "n/a").c_str());
    traceOut(
        "   dns      : %s\n",
        or_text(d.text(AT(SecEnrlSetReq, dnsName), WIDTH(SecEnrlSetReq, dnsName)), "n/a").c_str());
    traceOut("   port     : %d\n", d.word(AT(SecEnrlSetReq, port)));
    traceOut("   priority : %d\n", d.word(AT(SecEnrlSetReq, priority)));
}

// The word of SecIndexReq is an enrolment index here.
void enrl_get(const Datagram &d) {
    traceOut("  ENRL GET REQ:\n");
    traceOut("   index   : %d\n", d.word(AT(SecIndexReq, index)));
}

// Prints the two words before authStr and stops there; the line about the auth string stands in
// for its value. A field added to this printout must keep the string out of it.
void enrl_start(const Datagram &d) {
    int32_t mode = d.word(AT(SecEnrlStartReq, authMode));
    int32_t reason = d.word(AT(SecEnrlStartReq, initReason));
    traceOut("  ENRL START REQ:\n");
    traceOut("   auth mode   : %d (%s)\n", mode, auth_mode_name(mode));
    traceOut("   init reason : %d (%s)\n", reason, init_reason_name(reason));
    traceOut("   (to avoid exposure, auth string is not printed)\n");
}

// The index word of SecIndexReq carries the number of bytes asked for.
void rand_bytes(const Datagram &d) {
    traceOut("  GET RAND BYTES REQ:\n");
    traceOut("   num bytes : %d\n", d.word(AT(SecIndexReq, index)));
}

// Unlike the other printers, this one may run on a partial record and depends on text() to stop at
// the datagram's end. With a request of 100 bytes, the path shows at most the 84 bytes from 16 on,
// and the signature, which starts at 144, comes out empty.
void midlet_verify(const Datagram &d) {
    traceOut("  Midlet Verify REQ:\n");
    traceOut("   filename : %s\n",
             d.text(AT(SecMidletVerifyReq, filePath), WIDTH(SecMidletVerifyReq, filePath)).c_str());
    // The signature is printed as text up to its first NUL; sigLen is not consulted.
    traceOut(
        "   signature : %s\n",
        d.text(AT(SecMidletVerifyReq, signature), WIDTH(SecMidletVerifyReq, signature)).c_str());
}

}  // namespace

// Chooses the printer and the datagram length it needs from the low byte of the type. The minimum
// is what allows the printers to read their fields without checks of their own, so a new type must
// be given the size of its whole record unless its printer copes with less.
bool print_request_payload(const Datagram &d, int type) {
    Printer p{0, nullptr};
    switch (type) {
        case SEC_REQ_SET_MODE:
            p = {sizeof(SecSetModeReq), set_mode};
            break;
        case SEC_REQ_LOOKUP_SRVR:
            p = {sizeof(SecLookupSrvrReq), lookup};
            break;
        case SEC_REQ_VERIFY_FILE:
            p = {sizeof(SecVerifyFileReq), verify};
            break;
        case SEC_REQ_CERT_INFO:
            p = {sizeof(SecCertInfoReq), cert_info};
            break;
        case SEC_REQ_ADD_ENTITY:
            p = {sizeof(SecAddEntityReq), add_entity};
            break;
        case SEC_REQ_DEL_ENTITY:
            p = {sizeof(SecDelEntityReq), del_entity};
            break;
        case SEC_REQ_CTL_ITEM:
            p = {sizeof(SecIndexReq), ctl_item};
            break;
        case SEC_REQ_ENRL_SET:
            p = {sizeof(SecEnrlSetReq), enrl_set};
            break;
        case SEC_REQ_ENRL_GET:
            p = {sizeof(SecIndexReq), enrl_get};
            break;
        case SEC_REQ_ENRL_START:
            p = {sizeof(SecEnrlStartReq), enrl_start};
            break;
        case SEC_REQ_RAND_BYTES:
            p = {sizeof(SecIndexReq), rand_bytes};
            break;
        // Printed from 20 bytes on: as much of the name and signature as came.
        case SEC_REQ_MIDLET_VERIFY:
            p = {SEC_REQ_HEADER_SIZE + 4, midlet_verify};
            break;
        // These requests are the header alone, which the caller has already printed. True without
        // a printer means known, with nothing to add.
        case SEC_REQ_CTL_UPDATE:
        case SEC_REQ_CTL_DELETE:
        case SEC_REQ_CTL_INFO:
        case SEC_REQ_ENRL_CLEAR:
        case SEC_REQ_ENRL_CANCEL:
        case SEC_REQ_ENRL_STATUS:
            return true;
        // Ends here for 0, 18, 19, 20 and everything above 21; dumpSecReq then prints its "unknown
        // req type" line.
        default:
            return false;
    }
    // A payload that is too short is passed over in silence: an ADD_ENTITY request of 255 bytes
    // gets its header lines and no payload, and the result is still true because the type is
    // known.
    if (d.reaches(p.min)) p.print(d);
    return true;
}

}  // namespace secreq::dump
