/* Reading configuration files: a buffered byte reader, a line reader that
 * skips short and comment lines, and a tokenizer. The reader keeps one
 * process-wide buffer, so one thread at a time reads. Each file starts with
 * an empty buffer: bytes buffered from one open file are never handed out
 * for another, even when the other got the same descriptor number, so a
 * caller may stop reading a file anywhere, close it and read the next. */
#ifndef LINKD_UTIL_CONFIG_READER_H
#define LINKD_UTIL_CONFIG_READER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Longest line text readConfigLine returns; longer lines come in pieces. */
#define CONFIG_LINE_MAX 120
/* The most fields a line of readConfigLine can have (one character and a
 * separator each), and the vector size that holds them and the closing null. */
#define CONFIG_LINE_FIELDS (CONFIG_LINE_MAX / 2)
#define CONFIG_FIELD_VECTOR (CONFIG_LINE_FIELDS + 1)

/* The next byte of fd: 0 to 254 as read, 255 for a byte 0xFF and also at the
 * end of the file or after a read error. */
int readConfigByte(int fd);

/* The next line of fd that counts (longer than one character, not starting
 * with '#'), without its newline, in the reader's own buffer; NULL at the end
 * of the file or at a byte 0xFF, which ends the file as well. */
char *readConfigLine(int fd);

/* Forgets whatever the reader holds: reading the same file on skips what was
 * buffered. Never needed between files. */
void resetConfigReader(void);

/* Cuts line at its first '#' and stores pointers to its fields (split at
 * blanks, tabs, carriage returns and newlines) in vec, followed by a null
 * pointer, never more than size entries in all: at most size - 1 fields are
 * kept. Returns the number of fields stored. line is changed in place and
 * must outlive vec's use. */
int tokenizeLine(char **vec, char *line, int size);

#ifdef __cplusplus
}
#endif

#endif
