// The payload printers of the replies.
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_dump_local.h"
#include "fetchd/secd_reqApi/sec_req_msg.h"

namespace secreq::dump {

namespace {

// Runs only for a reply of at least 88 bytes, so a result of 0 printed here was received and is
// not the 0 that word() gives for a missing field.
void ctl_update(const Datagram &d) {
    int32_t r = d.word(AT(SecCtlUpdateRep, updateResult));
    traceOut("  CTL UPDATE REP:\n");
    traceOut("   update result  : %d (%s)\n", r, update_result_name(r));
}

// srvrName may fill its 64 bytes without a NUL. text() stops at the width and returns a terminated
// copy, which %s needs; the copy is a temporary that lives until traceOut has returned.
void lookup(const Datagram &d) {
    int32_t type = d.word(AT(SecLookupSrvrRep, srvrType));
    int32_t r = d.word(AT(SecLookupSrvrRep, lookupResult));
    traceOut("  LOOKUP REP:\n");
    traceOut("   srvr name     : %s\n",
             d.text(AT(SecLookupSrvrRep, srvrName), WIDTH(SecLookupSrvrRep, srvrName)).c_str());
    traceOut("   srvr type     : %d (%s)\n", type, server_type_name(type));
    traceOut("   lookup result : %d (%s)\n", r, lookup_result_name(r));
}

// filePath (at 84) and expectedName (at 212) lie back to back. The width given to text() keeps a
// path of exactly 128 bytes from running on into the name.
void verify(const Datagram &d) {
    int32_t r = d.word(AT(SecVerifyFileRep, vfyResult));
    traceOut("  VERIFY REP:\n");
    traceOut("   file path     : %s\n",
             d.text(AT(SecVerifyFileRep, filePath), WIDTH(SecVerifyFileRep, filePath)).c_str());
    traceOut(
        "   expected name : %s\n",
        d.text(AT(SecVerifyFileRep, expectedName), WIDTH(SecVerifyFileRep, expectedName)).c_str());
    traceOut("   vfy result    : %d (%s)\n", r, verify_result_name(r));
}

// The fields are printed whatever hasCtl and isValid say. yes_no answers YES for 1 alone, so a
// flag of 2 would show as "2 (NO)"; the number beside the word tells the two cases apart.
void ctl_info(const Datagram &d) {
    int32_t has = d.word(AT(SecCtlInfoRep, hasCtl));
    int32_t valid = d.word(AT(SecCtlInfoRep, isValid));
    traceOut("  CTL INFO REP:\n");
    traceOut("   has CTL    : %d (%s)\n", has, yes_no(has));
    traceOut("   is valid   : %d (%s)\n", valid, yes_no(valid));
    traceOut("   entries    : %d\n", d.word(AT(SecCtlInfoRep, entries)));
    // Each length word follows its bytes in the record: hash at 96, hashLen at 116. The widths
    // differ from field to field (20, 80, 64 and 32), so every call must take the width of its own
    // field as the limit.
    byte_field(d, AT(SecCtlInfoRep, hashLen), AT(SecCtlInfoRep, hash), WIDTH(SecCtlInfoRep, hash),
               "   hash len   : %d\n", "   hash val   : \n", "   hash val   : n/a\n");
    byte_field(d, AT(SecCtlInfoRep, signerLen), AT(SecCtlInfoRep, signer),
               WIDTH(SecCtlInfoRep, signer), "   signer len : %d\n", "   signer val : \n",
               "   signer val : n/a\n");
    byte_field(d, AT(SecCtlInfoRep, issuerLen), AT(SecCtlInfoRep, issuer),
               WIDTH(SecCtlInfoRep, issuer), "   issuer len : %d\n", "   issuer val : \n",
               "   issuer val : n/a\n");
    byte_field(d, AT(SecCtlInfoRep, serialLen), AT(SecCtlInfoRep, serial),
               WIDTH(SecCtlInfoRep, serial), "   serial len : %d\n", "   serail val : \n",
               "   serial val : n/a\n");
    // word() returns a signed value but the field is unsigned; without the cast and %u, 2147483648
    // and above would print as negative.
    traceOut("   timestamp  : %u\n", static_cast<unsigned>(d.word(AT(SecCtlInfoRep, timestamp))));
}

// Laid out much like the CTL info reply, but the issuer field has 80 bytes here and 64 there: an
// issuer of 70 bytes is dumped by this printer and would be n/a in the other.
void cert_info(const Datagram &d) {
    int32_t type = d.word(AT(SecCertInfoRep, certType));
    int32_t has = d.word(AT(SecCertInfoRep, hasCert));
    int32_t valid = d.word(AT(SecCertInfoRep, isValid));
    traceOut("  CERT INFO REP:\n");
    traceOut("   cert type  : %d (%s)\n", type, cert_type_name(type));
    traceOut("   has cert   : %d (%s)\n", has, yes_no(has));
    traceOut("   is valid   : %d (%s)\n", valid, yes_no(valid));
    byte_field(d, AT(SecCertInfoRep, hashLen), AT(SecCertInfoRep, hash),
               WIDTH(SecCertInfoRep, hash), "   hash len   : %d\n", "   hash val   : \n",
               "   hash val   : n/a\n");
    byte_field(d, AT(SecCertInfoRep, subjectLen), AT(SecCertInfoRep, subject),
               WIDTH(SecCertInfoRep, subject), "   subject len: %d\n", "   subject val: \n",
               "   subject val: n/a\n");
    byte_field(d, AT(SecCertInfoRep, issuerLen), AT(SecCertInfoRep, issuer),
               WIDTH(SecCertInfoRep, issuer), "   issuer len : %d\n", "   issuer val : \n",
               "   issuer val : n/a\n");
    byte_field(d, AT(SecCertInfoRep, serialLen), AT(SecCertInfoRep, serial),
               WIDTH(SecCertInfoRep, serial), "   serial len : %d\n", "   serail val : \n",
               "   serial val : n/a\n");
    // Both validity times are unsigned seconds, printed as plain numbers and not turned into a
    // calendar date.
    traceOut("   not before : %u (seconds, gmtime)\n",
             static_cast<unsigned>(d.word(AT(SecCertInfoRep, notBefore))));
    traceOut("   not after  : %u (seconds, gmtime)\n",
             static_cast<unsigned>(d.word(AT(SecCertInfoRep, notAfter))));
}

// The offsets of SecCtlItem count from the start of the item, which sits behind the reply header.
// This base (84) must be added to each of them: hasCert is read at 84 + 108 = 192.
constexpr size_t kItemAt = offsetof(SecCtlItemRep, item);

// Tells whether a certificate came with the item, but leaves certData out of the printout.
void ctl_item(const Datagram &d) {
    int32_t has = d.word(kItemAt + AT(SecCtlItem, hasItem));
    int32_t type = d.word(kItemAt + AT(SecCtlItem, itemType));
    int32_t cert = d.word(kItemAt + AT(SecCtlItem, hasCert));
    traceOut("  CTL ITEM REP:\n");
    traceOut("   item index  : %d\n", d.word(kItemAt + AT(SecCtlItem, itemIndex)));
    traceOut("   has item    : %d (%s)\n", has, yes_no(has));
    traceOut("   item type   : %d (%s)\n", type, item_type_name(type));
    // An empty address or name is a normal value and is shown as "(n/a)" so that the line does not
    // end in a blank. The string from or_text lives until the end of the whole traceOut call, so
    // its c_str() stays valid there.
    traceOut("   ip address  : %s\n",
             or_text(d.text(kItemAt + AT(SecCtlItem, ipAddr), WIDTH(SecCtlItem, ipAddr)), "(n/a)")
                 .c_str());
    traceOut("   dns name    : %s\n",
             or_text(d.text(kItemAt + AT(SecCtlItem, dnsName), WIDTH(SecCtlItem, dnsName)), "(n/a)")
                 .c_str());
    traceOut("   has cert    : %d (%s)\n", cert, yes_no(cert));
}

// The index is the one in the reply, not the one asked for, and valid is printed as a bare number
// without a YES or NO.
void enrl_get(const Datagram &d) {
    traceOut("  ENRL GET REP:\n");
    traceOut("   index    : %d\n", d.word(AT(SecEnrlGetRep, index)));
    traceOut("   valid    : %d\n", d.word(AT(SecEnrlGetRep, valid)));
    traceOut(
        "   ip       : %s\n",
        or_text(d.text(AT(SecEnrlGetRep, ipAddr), WIDTH(SecEnrlGetRep, ipAddr)), "n/a").c_str());
    traceOut(
        "   dns      : %s\n",
        or_text(d.text(AT(SecEnrlGetRep, dnsName), WIDTH(SecEnrlGetRep, dnsName)), "n/a").c_str());
    traceOut("   port     : %d\n", d.word(AT(SecEnrlGetRep, port)));
    traceOut("   priority : %d\n", d.word(AT(SecEnrlGetRep, priority)));
}

void enrl_status(const Datagram &d) {
    int32_t status = d.word(AT(SecEnrlStatusRep, status));
    // endReason can be -1, so it has to stay signed, unlike the time fields of the other replies.
    int32_t reason = d.word(AT(SecEnrlStatusRep, endReason));
    traceOut("  ENRL STATUS REP:\n");
    traceOut("   ip      : %s\n",
             or_text(d.text(AT(SecEnrlStatusRep, ipAddr), WIDTH(SecEnrlStatusRep, ipAddr)), "n/a")
                 .c_str());
    traceOut("   status  : %d (%s)\n", status, enrl_status_text(status));
    traceOut("   reason  : %d (%s)\n", reason, end_reason_name(reason));
}

// numBytes is shown as received, with no check against the 256-byte field; it does not bound a
// read here, since the bytes themselves are left out.
void rand_bytes(const Datagram &d) {
    traceOut("  GET RAND BYTES REP:\n");
    traceOut("   num bytes : %d\n", d.word(AT(SecRandBytesRep, numBytes)));
    traceOut("   (to avoid exposure, rand data is not printed)\n");
}

}  // namespace

// Picks the printer and the size it needs, then runs it only if the whole record has arrived. The
// printers rely on this check, above all where byte_field passes raw pointers to hexDump. False
// makes dumpSecRep print its "unknown rep type" line.
bool print_reply_payload(const Datagram &d, int type) {
    // Types from 18 up are answered with false, SEC_REQ_MIDLET_VERIFY (21) among them.
    if (type < 1 || type > SEC_REQ_RAND_BYTES) return false;
    Printer p{0, nullptr};
    switch (type) {
        case SEC_REQ_CTL_UPDATE:
            p = {sizeof(SecCtlUpdateRep), ctl_update};
            break;
        case SEC_REQ_LOOKUP_SRVR:
            p = {sizeof(SecLookupSrvrRep), lookup};
            break;
        case SEC_REQ_VERIFY_FILE:
            p = {sizeof(SecVerifyFileRep), verify};
            break;
        case SEC_REQ_CTL_INFO:
            p = {sizeof(SecCtlInfoRep), ctl_info};
            break;
        case SEC_REQ_CERT_INFO:
            p = {sizeof(SecCertInfoRep), cert_info};
            break;
        case SEC_REQ_CTL_ITEM:
            p = {sizeof(SecCtlItemRep), ctl_item};
            break;
        case SEC_REQ_ENRL_GET:
            p = {sizeof(SecEnrlGetRep), enrl_get};
            break;
        case SEC_REQ_ENRL_STATUS:
            p = {sizeof(SecEnrlStatusRep), enrl_status};
            break;
        case SEC_REQ_RAND_BYTES:
            p = {sizeof(SecRandBytesRep), rand_bytes};
            break;
        default:
            // Reached for 1, 3, 8, 9, 11, 12, 14 and 15. True keeps the caller from calling them
            // unknown.
            return true;  // a reply of the header alone
    }
    // A known type with a short payload prints nothing and still counts as known. This is the
    // usual case after a local failure, where the reply is the 84-byte header alone: a CTL update
    // reply needs 88, so only the header lines appear.
    if (d.reaches(p.min)) p.print(d);
    return true;
}

}  // namespace secreq::dump
