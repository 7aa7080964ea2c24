// XML object files the GUI shows: "/var/tmp/xmlfile" and a number, announced
// by their path on the GUI's FIFO; and the XML entity helpers.
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "lib4619/gui/messaging.h"

namespace {

constexpr const char *kGuiFifo = "/var/tmp/XMLMSG";
constexpr const char *kXmlFile = "/var/tmp/xmlfile";

// The text object: the escaped title and text go into it.
constexpr char cardTemp[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VeltoIPPhoneText><Title>%s</Title><Prompt>"
    "</Prompt><Icon>Info</Icon><Text> \n\n%s</Text><SoftKeyItem><Name></Name></SoftKeyItem>"
    "<SoftKeyItem><Name>__Exit;</Name><URL>Softkey:Back</URL></SoftKeyItem></VeltoIPPhoneText>";

// The number of the next XML object file, shared by both writers; each wraps
// it at its own limit. Two threads may still pick the same number, as two
// processes may: the GUI reads a file as soon as it is announced.
std::atomic<int> nFileNo{0};

int advance(int number, int last) {
    return number >= last ? 0 : number + 1;
}

// Copies src to dst (dst_size bytes) with "&", "<" and ">" escaped; an
// escape that would not fit whole ends the copy, so dst is never cut inside
// one. dst is always terminated.
void GUI_EscapeSpecialChar(const char *src, char *dst, size_t dst_size) {
    size_t used = 0;
    for (const char *p = src ? src : ""; *p; ++p) {
        const char *piece = *p == '&' ? "&amp;" : *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : nullptr;
        size_t length = piece ? strlen(piece) : 1;
        if (used + length >= dst_size) break;
        memcpy(dst + used, piece ? piece : p, length);
        used += length;
    }
    dst[used] = '\0';
}

int announce(const char *path) {
    return SendMsgToGuiNamedQ(kGuiFifo, GUI_MSG_XML_OBJECT, path);
}

// Closes a written object file. A file that could not be written whole (the
// file system full) goes again, unannounced: the GUI would show a cut card.
bool finish(FILE *file, const char *path, bool written) {
    written = !ferror(file) && written;
    written = fclose(file) == 0 && written;
    if (!written) {
        syslog(LOG_ERR, "XML object file %s not written: %m", path);
        unlink(path);
    }
    return written;
}

}  // namespace

extern "C" {

L4619_API int GUI_doExtPostCard(const char *xmlText) noexcept {
    int number = nFileNo.load();
    char path[64];
    snprintf(path, sizeof path, "%s.%02d", kXmlFile, number);
    FILE *file = fopen(path, "wb");
    if (!file) return 0;
    size_t length = xmlText ? strlen(xmlText) : 0;
    if (!finish(file, path, length == 0 || fwrite(xmlText, 1, length, file) == length)) return 0;
    nFileNo.store(advance(number, 99));
    return announce(path);
}

L4619_API int GUI_DisplayMessage(const char *title, const char *text) noexcept {
    int number = nFileNo.load();
    char path[64];
    snprintf(path, sizeof path, "%s.%04d", kXmlFile, number);
    char escaped_title[256];
    char escaped_text[1024];
    GUI_EscapeSpecialChar(title, escaped_title, sizeof escaped_title);
    GUI_EscapeSpecialChar(text, escaped_text, sizeof escaped_text);
    FILE *file = fopen(path, "w");
    if (!file) return 0;
    if (!finish(file, path, fprintf(file, cardTemp, escaped_title, escaped_text) >= 0)) return 0;
    nFileNo.store(advance(number, 9999));
    return announce(path);
}

L4619_API int IsInvalidEscapeSeq(const char *p) noexcept {
    if (!p) return 1;
    if (strncmp(p, "&#", 2) == 0) {
        const char *semicolon = strchr(p + 2, ';');
        const char *ampersand = strchr(p + 2, '&');
        return semicolon && (!ampersand || ampersand > semicolon) ? 0 : 1;
    }
    static const char *const entities[] = {"&amp;", "&quot;", "&gt;", "&lt;", "&nbsp;", "&apos;"};
    for (const char *entity : entities)
        if (strncmp(p, entity, strlen(entity)) == 0) return 0;
    return 1;
}

}  // extern "C"
