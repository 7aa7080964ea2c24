// The request and reply printouts: whole dumps of a request and a reply,
// each type's title and field lines, the length below which a payload is
// not printed, the byte fields, the hex dump, and what is never printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_dump.h"
#include "fetchd/secd_reqApi/sec_req_msg.h"

namespace {

// Builds request and reply records in memory, turns them into raw bytes and compares what the dump
// functions print with literal text. A record goes through bytes_of into req_dump or rep_dump,
// which hand the bytes to the printer while stdout is captured; payload_of then cuts away the
// header lines, so that the table of cases spells out just the payload. Since the bytes travel as
// a string, a test can shorten them with substr to imitate a datagram that came in short. The
// expected texts are exact, down to spacing and spelling, so a change in the printer's wording has
// to be made here too.
template <typename Record>
std::string bytes_of(const Record &r) {
    return std::string(reinterpret_cast<const char *>(&r), sizeof r);
}

// The length passed on is the string's own, so a shortened string reaches the printer as a short
// datagram. Googletest allows one stdout capture at a time: don't call this while another capture
// is open.
std::string req_dump(const std::string &b, bool hex = false) {
    testing::internal::CaptureStdout();
    dumpSecReq(b.data(), static_cast<int>(b.size()), hex);
    return testing::internal::GetCapturedStdout();
}

std::string rep_dump(const std::string &b, bool hex = false) {
    testing::internal::CaptureStdout();
    dumpSecRep(b.data(), static_cast<int>(b.size()), hex);
    return testing::internal::GetCapturedStdout();
}

// The id holds the pid above bit 14 and the sequence number below it: 812 << 14 is 13303808, and
// with 5 it becomes 13303813, the number the expected texts show.
SecReqHeader req_header(int type) {
    return {type, (812 << 14) | 5, 812, 120};
}

// Everything but the type and the id stays zero, so the status is 0 and the err-desc line ends
// right after its colon. payload_of relies on that line being there.
SecRepHeader rep_header(int type) {
    SecRepHeader h{};
    h.type = type;
    h.reqId = (812 << 14) | 5;
    return h;
}

// These lines follow from the values in req_header; change the two together.
const std::string kReqHead =
    "   req-id       : 13303813 (pid:812/seq:5) \n"
    "   clnt-pid     : 812 \n"
    "   max-sec      : 120 (timeout)\n";

TEST(DumpTest, WholeLookupRequestAndVerifyReply) {
    SecLookupSrvrReq q{};
    q.hdr = req_header(SEC_REQ_LOOKUP_SRVR);
    q.srvrType = SEC_SRVR_TFTP;
    strcpy(q.srvrName, "tftp1.example");
    EXPECT_EQ(req_dump(bytes_of(q)),
              "BEGIN SEC REQ:\n"
              "   req-type     : 4 (LOOKUP_SRVR)\n" +
                  kReqHead +
                  "  LOOKUP REQ:\n"
                  "   srvr name     : tftp1.example\n"
                  "   srvr type     : 1 (TFTP)\n"
                  "END SEC REQ\n");

    SecVerifyFileRep r{};
    // The extra 0x100 must not show: 0x105 is printed as 5, its low byte. The status below works
    // the same way, 0x201 coming out as 1 (FAILED).
    r.hdr = rep_header(SEC_REQ_VERIFY_FILE | 0x100);
    r.hdr.status = 0x201;
    r.hdr.errCode = 8;
    r.hdr.subErrCode = 15;
    // All 64 characters have to appear between the angle brackets and nothing after them, so the
    // printer must stop at the end of the field and not look for a terminator.
    memset(r.hdr.errDesc, 'e', sizeof r.hdr.errDesc);  // no NUL in its field
    strcpy(r.filePath, "/usr/tmp/a.sgn");
    strcpy(r.expectedName, "a.sgn");
    r.vfyResult = 13;
    EXPECT_EQ(rep_dump(bytes_of(r)),
              "BEGIN SEC REP:\n"
              "   req-type     : 5 (VERIFY_FILE)\n"
              "   req-id       : 13303813 (pid:812/seq:5) \n"
              "   status       : 1 (FAILED) \n"
              "   errcode      : 8 (VERIFY)\n"
              "   sub-errcode  : 15 (SIGNATURE_FAILED)\n"
              "   err-desc     : <" +
                  std::string(64, 'e') +
                  ">\n"
                  "  VERIFY REP:\n"
                  "   file path     : /usr/tmp/a.sgn\n"
                  "   expected name : a.sgn\n"
                  "   vfy result    : 13 (VFY_FAILED)\n"
                  "END SEC REP\n");
}

// One row of the table: the datagram, which printer it goes to, and the text expected. The name
// serves just to tell which row failed.
struct PayloadCase {
    std::string name;
    std::string bytes;
    bool reply;
    std::string payload;  // what follows the header lines
};

// Finds the last header line, skips to the character after its newline, and returns what stands
// before the closing END line. If the header line is missing, npos + 1 wraps to 0 and the text is
// returned from its start, BEGIN line included, so the comparison fails visibly instead of
// throwing.
std::string payload_of(const PayloadCase &c) {
    std::string out = c.reply ? rep_dump(c.bytes) : req_dump(c.bytes);
    size_t from = out.find(c.reply ? "   err-desc     : " : "   max-sec      : ");
    from = out.find('\n', from) + 1;
    // Searching from the back picks the closing line itself, whatever the payload lines contain.
    size_t to = out.rfind(c.reply ? "END SEC REP\n" : "END SEC REQ\n");
    return out.substr(from, to - from);
}

// Each row keeps its own copy of the bytes, so a block can alter its record and add it again as
// another case without touching the rows already stored.
TEST(DumpTest, EachTypesLines) {
    std::vector<PayloadCase> cases;
    {
        SecSetModeReq q{req_header(1), 2};
        cases.push_back(
            {"SET_MODE", bytes_of(q), false, "  SEC MODE REQ:\n   requested mode : 2 (ENCR)\n"});
    }
    {
        SecVerifyFileReq q{};
        q.hdr = req_header(5);
        strcpy(q.filePath, "/usr/tmp/f");
        strcpy(q.expectedName, "f.enc.sgn");
        // This flag has a third state besides yes and no: 2 is printed as "don't know".
        q.expectEncr = 2;
        cases.push_back({"VERIFY_FILE", bytes_of(q), false,
                         "  VERIFY REQ:\n   file path     : /usr/tmp/f\n"
                         "   expected name : f.enc.sgn\n   expect encr   : don't know\n"});
    }
    {
        SecCertInfoReq q{req_header(7), 1};
        cases.push_back(
            {"CERT_INFO", bytes_of(q), false, "  CERT INFO REQ:\n   cert type : 1 (LSC)\n"});
    }
    {
        SecAddEntityReq q{};
        q.hdr = req_header(8);
        q.entityType = 3;
        strcpy(q.dnsName, "srv");
        q.hashPresent = 1;
        // The fill makes one full hex row of sixteen 41s, and it stays in place for the second
        // case below.
        memset(q.certHash, 0x41, sizeof q.certHash);
        q.persist = 1;
        cases.push_back({"ADD_ENTITY", bytes_of(q), false,
                         "  ADD ENTITY REQ:\n   type       : 3 (HTTPS_SRVR)\n"
                         "   ipAddr     : n/a\n   dnsName    : srv\n   certFile   : n/a\n"
                         "   certHash   : \n"
                         " * 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  [AAAAAAAAAAAAAAAA]\n"
                         "   persist    : yes\n"});
        // A flag has to be exactly 1 to count. With 2 the hash bytes are still there but are not
        // dumped, leaving the bare certHash label, and persist reads "no".
        q.hashPresent = 2;
        q.persist = 2;
        cases.push_back({"ADD_ENTITY without hash dump", bytes_of(q), false,
                         "  ADD ENTITY REQ:\n   type       : 3 (HTTPS_SRVR)\n"
                         "   ipAddr     : n/a\n   dnsName    : srv\n   certFile   : n/a\n"
                         "   certHash   : \n   persist    : no\n"});
    }
    {
        // Two fallbacks at once: an entity type without a name is printed as its number with
        // "unknown", and an empty address means that all entities are to be deleted, not that the
        // address is absent as in ADD_ENTITY.
        SecDelEntityReq q{req_header(9), 9, ""};
        cases.push_back({"DEL_ENTITY", bytes_of(q), false,
                         "  DEL ENITYT REQ:\n   type       : 9 (unknown)\n"
                         "   ipAddr     : (delete all)\n"});
    }
    {
        // Three request types share this layout of a header and one number. Just the type in the
        // header changes between the cases, so it alone selects the title and the label of the
        // number.
        SecIndexReq q{req_header(10), 4};
        cases.push_back({"CTL_ITEM", bytes_of(q), false, "  CTL ITEM REQ:\n   item index : 4\n"});
        q.hdr.type = 13;
        cases.push_back({"ENRL_GET", bytes_of(q), false, "  ENRL GET REQ:\n   index   : 4\n"});
        q.hdr.type = 17;
        cases.push_back(
            {"RAND_BYTES", bytes_of(q), false, "  GET RAND BYTES REQ:\n   num bytes : 4\n"});
    }
    {
        SecEnrlSetReq q{};
        q.hdr = req_header(12);
        strcpy(q.ipAddr, "192.0.2.9");
        q.port = 443;
        q.priority = 2;
        cases.push_back({"ENRL_SET", bytes_of(q), false,
                         "  ENRL SET REQ:\n   ip       : 192.0.2.9\n   dns      : n/a\n"
                         "   port     : 443\n   priority : 2\n"});
    }
    {
        SecEnrlStartReq q{};
        q.hdr = req_header(14);
        q.authMode = 3;
        q.initReason = 4;
        // The text is put in so that a printer that did show the field would break the exact
        // comparison; the expected output has a notice in its place.
        memcpy(q.authStr, "SECRET-AUTH", 11);
        cases.push_back({"ENRL_START", bytes_of(q), false,
                         "  ENRL START REQ:\n   auth mode   : 3 (AUTH_MIC_PRECED)\n"
                         "   init reason : 4 (DECR_FAILURE)\n"
                         "   (to avoid exposure, auth string is not printed)\n"});
    }
    {
        SecMidletVerifyReq q{};
        q.hdr = req_header(21);
        strcpy(q.filePath, "/midlet.jar");
        // The record was zeroed, so these three bytes are followed by a NUL. In the 24-byte case
        // below, the 16 header bytes leave room for 8 characters of the path, "/midlet.", and the
        // signature, which lies beyond the end, is printed empty.
        memcpy(q.signature, "sig", 3);
        q.sigLen = 3;
        cases.push_back({"MIDLET_VERIFY", bytes_of(q), false,
                         "  Midlet Verify REQ:\n   filename : /midlet.jar\n   signature : sig\n"});
        // From 20 bytes on, with as much of the name as came.
        cases.push_back({"MIDLET_VERIFY of 24 bytes", bytes_of(q).substr(0, 24), false,
                         "  Midlet Verify REQ:\n   filename : /midlet.\n   signature : \n"});
    }
    {
        SecCtlUpdateRep r{rep_header(2), 8};
        cases.push_back({"CTL_UPDATE", bytes_of(r), true,
                         "  CTL UPDATE REP:\n   update result  : 8 (UPDATED)\n"});
        // A result without a name keeps its number in the output, so the reader still learns what
        // the daemon sent.
        r.updateResult = 3;
        cases.push_back({"CTL_UPDATE unknown", bytes_of(r), true,
                         "  CTL UPDATE REP:\n   update result  : 3 (unknown)\n"});
    }
    {
        SecLookupSrvrRep r{};
        r.hdr = rep_header(4);
        r.srvrType = 2;
        strcpy(r.srvrName, "cm1");
        r.lookupResult = 10;
        cases.push_back({"LOOKUP_SRVR", bytes_of(r), true,
                         "  LOOKUP REP:\n   srvr name     : cm1\n   srvr type     : 2 (TVN)\n"
                         "   lookup result : 10 (NONSECURE)\n"});
    }
    {
        SecCertInfoRep r{};
        r.hdr = rep_header(7);
        r.hasCert = 1;
        r.subjectLen = 2;
        memcpy(r.subject, "CN", 2);
        // One more than the 80 bytes dumped in full for a signer elsewhere in these tests. The
        // length is printed as it came, but the value becomes n/a and no bytes are read by it.
        r.issuerLen = 81;
        // The length decides, not the content: the one serial byte is zero and is still dumped, as
        // 00 in hex and a dot in the text column.
        r.serialLen = 1;
        // Above 2147483647, so the time must be printed as unsigned; as a signed 32-bit number it
        // would come out as -294967296.
        r.notBefore = 4000000000u;
        r.notAfter = 1;
        cases.push_back({"CERT_INFO", bytes_of(r), true,
                         "  CERT INFO REP:\n   cert type  : 0 (MIC)\n   has cert   : 1 (YES)\n"
                         "   is valid   : 0 (NO)\n   hash len   : 0\n   hash val   : n/a\n"
                         "   subject len: 2\n   subject val: \n"
                         " * 43 4E                                            [CN]\n"
                         "   issuer len : 81\n   issuer val : n/a\n"
                         "   serial len : 1\n   serail val : \n"
                         " * 00                                               [.]\n"
                         "   not before : 4000000000 (seconds, gmtime)\n"
                         "   not after  : 1 (seconds, gmtime)\n"});
    }
    {
        SecCtlItemRep r{};
        r.hdr = rep_header(10);
        r.item = {5, 1, 2, "", "tvn.example", 0, {}};
        cases.push_back({"CTL_ITEM", bytes_of(r), true,
                         "  CTL ITEM REP:\n   item index  : 5\n   has item    : 1 (YES)\n"
                         "   item type   : 2 (TVN-TFTP)\n   ip address  : (n/a)\n"
                         "   dns name    : tvn.example\n   has cert    : 0 (NO)\n"});
        r.item.itemType = 5;
        // Cut to 452 bytes, the minimum that PayloadMinimumLengths lists for this reply: all the
        // item's lines up to "has cert" must be printable from that much.
        cases.push_back({"CTL_ITEM of another type", bytes_of(r).substr(0, 452), true,
                         "  CTL ITEM REP:\n   item index  : 5\n   has item    : 1 (YES)\n"
                         "   item type   : 5 (unknown/invalid)\n   ip address  : (n/a)\n"
                         "   dns name    : tvn.example\n   has cert    : 0 (NO)\n"});
    }
    {
        SecEnrlGetRep r{};
        r.hdr = rep_header(13);
        r.index = 1;
        strcpy(r.dnsName, "enrl");
        r.port = 80;
        r.priority = 3;
        r.valid = 1;
        cases.push_back({"ENRL_GET", bytes_of(r), true,
                         "  ENRL GET REP:\n   index    : 1\n   valid    : 1\n   ip       : n/a\n"
                         "   dns      : enrl\n   port     : 80\n   priority : 3\n"});
    }
    {
        // -1 is a regular reason with a name of its own, so a negative value here must not be
        // taken for an invalid one. The double space in the status text belongs to the expected
        // output.
        SecEnrlStatusRep r{rep_header(16), "", 6, -1};
        cases.push_back({"ENRL_STATUS", bytes_of(r), true,
                         "  ENRL STATUS REP:\n   ip      : n/a\n"
                         "   status  : 6 (LSC  authentication error)\n   reason  : -1 (END_NA)\n"});
        r.status = 19;
        r.endReason = 2;
        cases.push_back({"ENRL_STATUS unknown", bytes_of(r), true,
                         "  ENRL STATUS REP:\n   ip      : n/a\n   status  : 19 (UNKNOWN)\n"
                         "   reason  : 2 (END_UNEXPECTED)\n"});
        // The table starts at -1: the daemon's largest value must not wrap.
        r.endReason = INT32_MAX;
        cases.push_back({"ENRL_STATUS largest reason", bytes_of(r), true,
                         "  ENRL STATUS REP:\n   ip      : n/a\n   status  : 19 (UNKNOWN)\n"
                         "   reason  : 2147483647 (END_UNEXPECTED)\n"});
    }
    {
        SecRandBytesRep r{};
        r.hdr = rep_header(17);
        // The count may be shown, the random bytes may not; the 'R' fill would betray them in the
        // comparison.
        r.numBytes = 256;
        memset(r.bytes, 'R', sizeof r.bytes);
        cases.push_back({"RAND_BYTES", bytes_of(r), true,
                         "  GET RAND BYTES REP:\n   num bytes : 256\n"
                         "   (to avoid exposure, rand data is not printed)\n"});
    }
    {
        // A known type without a payload prints nothing after its header lines, while a type that
        // the payload printing doesn't know gets a notice. The two must stay distinct.
        SecReqHeader q = req_header(2);
        cases.push_back({"no payload: CTL_UPDATE", bytes_of(q), false, ""});
        // Type 19 has a name in secReqTypeName, as the Names test shows, and still counts as
        // unknown here: having a name and having a payload printout are separate matters.
        q.type = 19;
        cases.push_back({"type 19", bytes_of(q), false, "   *** unknown req type *** \n"});
        q.type = 0;
        cases.push_back({"type 0", bytes_of(q), false, "   *** unknown req type *** \n"});
        SecRepHeader r = rep_header(3);
        cases.push_back({"no payload: CTL_DELETE", bytes_of(r), true, ""});
        // Type 21 is known as a request, with the Midlet Verify lines, but not as a reply. The two
        // directions recognise different sets of types.
        r.type = 21;
        cases.push_back({"reply type 21", bytes_of(r), true, "   *** unknown rep type *** \n"});
    }
    for (const auto &c : cases) EXPECT_EQ(payload_of(c), c.payload) << c.name;
}

// Covers the fields made of a length and bytes: a length of zero, one filling the field, ones too
// large and a negative one.
TEST(DumpTest, CtlInfoByteFields) {
    SecCtlInfoRep r{};
    r.hdr = rep_header(6);
    r.hasCtl = 1;
    r.isValid = 1;
    r.entries = 12;
    // Rising values from 0x30 to 0x43 make a swapped, missing or repeated byte visible in both the
    // hex and the text column.
    for (int i = 0; i < 20; ++i) r.hash[i] = static_cast<uint8_t>(0x30 + i);
    // A length equal to the field's size is still valid: 80 bytes give five full rows of 16.
    r.signerLen = 80;
    memset(r.signer, 'S', sizeof r.signer);
    r.issuerLen = 0;
    // Too long by the printer's rule, so the value becomes n/a although the number 33 is still
    // shown.
    r.serialLen = 33;
    r.timestamp = 3000000000u;
    // The lines after the hash are the same whatever the hash length is, so they are written once
    // and joined to each expected text below.
    const std::string tail =
        "   signer len : 80\n   signer val : \n" +
        std::string(" * 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53  [SSSSSSSSSSSSSSSS]\n") +
        " * 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53  [SSSSSSSSSSSSSSSS]\n"
        " * 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53  [SSSSSSSSSSSSSSSS]\n"
        " * 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53  [SSSSSSSSSSSSSSSS]\n"
        " * 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53  [SSSSSSSSSSSSSSSS]\n"
        "   issuer len : 0\n   issuer val : n/a\n"
        "   serial len : 33\n   serial val : n/a\n"
        "   timestamp  : 3000000000\n";
    const std::string head =
        "  CTL INFO REP:\n   has CTL    : 1 (YES)\n   is valid   : 1 (YES)\n"
        "   entries    : 12\n";
    // None, one more than the 20 bytes of the hash, and a negative length. The last must be
    // refused while it is still signed; turned into a size it would be huge.
    for (int len : {0, 21, -1}) {
        r.hashLen = len;
        EXPECT_EQ(
            payload_of({"", bytes_of(r), true, ""}),
            head + "   hash len   : " + std::to_string(len) + "\n   hash val   : n/a\n" + tail);
    }
    // The largest length allowed: a row of 16 and a row of 4, the short one padded so that its
    // text column lines up with the one above.
    r.hashLen = 20;
    EXPECT_EQ(payload_of({"", bytes_of(r), true, ""}),
              head +
                  "   hash len   : 20\n   hash val   : \n"
                  " * 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  [0123456789:;<=>?]\n"
                  " * 40 41 42 43                                      [@ABC]\n" +
                  tail);
}

TEST(DumpTest, PayloadMinimumLengths) {
    // Below its minimum a payload prints nothing; at it, its title.
    struct Min {
        // The minimum counts the whole datagram, header included. SET_MODE needs 16 + 4 = 20 bytes
        // as a request, and CTL_UPDATE 84 + 4 = 88 as a reply.
        int type, min;
        bool reply;
        std::string title;
    };
    // A new payload printout needs a row here. The minimum can be less than the full record: for
    // type 21 it is 20, which covers just the first 4 bytes of the file name.
    const std::vector<Min> mins = {
        {1, 20, false, "  SEC MODE REQ:\n"},        {4, 84, false, "  LOOKUP REQ:\n"},
        {5, 276, false, "  VERIFY REQ:\n"},         {7, 20, false, "  CERT INFO REQ:\n"},
        {8, 256, false, "  ADD ENTITY REQ:\n"},     {9, 40, false, "  DEL ENITYT REQ:\n"},
        {10, 20, false, "  CTL ITEM REQ:\n"},       {12, 112, false, "  ENRL SET REQ:\n"},
        {13, 20, false, "  ENRL GET REQ:\n"},       {14, 88, false, "  ENRL START REQ:\n"},
        {17, 20, false, "  GET RAND BYTES REQ:\n"}, {21, 20, false, "  Midlet Verify REQ:\n"},
        {2, 88, true, "  CTL UPDATE REP:\n"},       {4, 156, true, "  LOOKUP REP:\n"},
        {5, 344, true, "  VERIFY REP:\n"},          {6, 312, true, "  CTL INFO REP:\n"},
        {7, 332, true, "  CERT INFO REP:\n"},       {10, 452, true, "  CTL ITEM REP:\n"},
        {13, 184, true, "  ENRL GET REP:\n"},       {16, 112, true, "  ENRL STATUS REP:\n"},
        {17, 344, true, "  GET RAND BYTES REP:\n"},
    };
    for (const auto &m : mins) {
        // Zeroes everywhere but in the type, so a title can appear for no other reason than the
        // type and the length.
        std::string b(static_cast<size_t>(m.min), '\0');
        memcpy(&b[0], &m.type, 4);
        // One byte less than the minimum is still at least a full header, 19 against 16 for the
        // shortest request and 87 against 84 for the shortest reply.
        auto below =
            m.reply ? rep_dump(b.substr(0, b.size() - 1)) : req_dump(b.substr(0, b.size() - 1));
        auto at = m.reply ? rep_dump(b) : req_dump(b);
        EXPECT_EQ(below.find(m.title), std::string::npos) << m.type << " " << m.min;
        // Shows that the header was accepted and printed, so the missing title comes from the
        // payload's own limit and not from the datagram being refused as a whole.
        EXPECT_NE(below.find("   req-type     : "), std::string::npos) << m.type;
        EXPECT_NE(at.find(m.title), std::string::npos) << m.type << " " << m.min;
    }
}

TEST(DumpTest, ShortDatagramsAndTheHexDump) {
    // Shorter than the 84-byte reply header, so not one field is printed, not even the type that
    // these bytes would hold.
    std::string rep(60, '\x01');
    EXPECT_EQ(rep_dump(rep), "BEGIN SEC REP:\n   *** null/bad rep ***\nEND SEC REP\n");
    // A reply too short to interpret is still dumped in hex when asked for. 17 bytes give one full
    // row and a row of one, and 01, which has no printable form, shows as a dot.
    std::string hex = rep_dump(rep.substr(0, 17), true);
    EXPECT_EQ(hex,
              "BEGIN SEC REP:\n   *** null/bad rep ***\n  REP DUMP (17 b):\n"
              " * 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01  [................]\n"
              " * 01                                               [.]\n"
              "END SEC REP\n");
    // One byte short of the 16-byte request header.
    EXPECT_EQ(req_dump(std::string(15, '\0')),
              "BEGIN SEC REQ:\n   *** null/bad req ***\nEND SEC REQ\n");
    // The capture is done by hand because req_dump and rep_dump take a string and can't pass a
    // null pointer. The lengths claim 40 and 100 bytes and the hex dump is on, yet nothing may be
    // read: the null check has to come before both the fields and the dump.
    testing::internal::CaptureStdout();
    dumpSecReq(nullptr, 40, 1);
    dumpSecRep(nullptr, 100, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BEGIN SEC REQ:\n   *** null/bad req ***\nEND SEC REQ\n"
              "BEGIN SEC REP:\n   *** null/bad rep ***\nEND SEC REP\n");

    // A LOOKUP_SRVR reply of 100 bytes: the header lines and no payload.
    SecLookupSrvrRep r{};
    // 100 bytes lie between the 84 of the header and the 156 this payload needs, so the header
    // lines and the hex dump appear without the lookup lines.
    r.hdr = rep_header(4);
    std::string out = rep_dump(bytes_of(r).substr(0, 100), true);
    EXPECT_EQ(out.find("LOOKUP REP"), std::string::npos);
    EXPECT_NE(out.find("  REP DUMP (100 b):\n * 04 00 00 00"), std::string::npos) << out;
    // The END line is 12 characters with its newline; it must come after the hex dump too.
    EXPECT_EQ(out.substr(out.size() - 12), "END SEC REP\n");

    SecReqHeader q = req_header(3);
    // A limit of 0 stands for waiting without end and is printed as "no timeout", not as
    // "timeout".
    q.maxSec = 0;
    // The hex row shows the header as it lies in memory on a little-endian machine: the id
    // 13303813 is 0x00CB0005, hence 05 00 CB 00, and pid 812 is 0x32C, hence 2C 03 00 00. The
    // comma in the text column is that 2C.
    EXPECT_EQ(req_dump(bytes_of(q), true),
              "BEGIN SEC REQ:\n   req-type     : 3 (CTL_DELETE)\n"
              "   req-id       : 13303813 (pid:812/seq:5) \n   clnt-pid     : 812 \n"
              "   max-sec      : 0 (no timeout)\n  REQ DUMP (16 b):\n"
              " * 03 00 00 00 05 00 CB 00 2C 03 00 00 00 00 00 00  [........,.......]\n"
              "END SEC REQ\n");
}

// Looks for the secret text itself and not for whole lines, so the check keeps its force when the
// wording of the printouts changes.
TEST(DumpTest, SecretsAreNeverPrinted) {
    SecEnrlStartReq q{};
    q.hdr = req_header(14);
    memcpy(q.authStr, "SECRET-AUTH", 11);
    EXPECT_EQ(req_dump(bytes_of(q)).find("SECRET"), std::string::npos);
    SecRandBytesRep r{};
    r.hdr = rep_header(17);
    memcpy(r.bytes, "RANDOM-DATA", 11);
    EXPECT_EQ(rep_dump(bytes_of(r)).find("RANDOM"), std::string::npos);
}

TEST(DumpTest, Names) {
    EXPECT_STREQ(secReqTypeName(1), "SET_MODE");
    EXPECT_STREQ(secReqTypeName(19), "SEC_REQ_SERVER_SOCKET_CLOSE");
    EXPECT_STREQ(secReqTypeName(20), "UNKNOWN");
    EXPECT_STREQ(secReqTypeName(21), "MIDLET_VERIFY");
    EXPECT_STREQ(secReqTypeName(22), "UNKNOWN");
    EXPECT_STREQ(secReqTypeName(-1), "UNKNOWN");
    EXPECT_STREQ(secResultName(5), "FAILED");
    EXPECT_STREQ(secResultName(17), "DECR_FAILED");
    EXPECT_STREQ(secResultName(18), "???");
    EXPECT_STREQ(secResultName(-1), "???");
}

}  // namespace
