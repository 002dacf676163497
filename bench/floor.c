/* The floor of any converter that keeps an earlier output whole: for each FILE, reads it and
   writes the same bytes, unconverted, to a new 0600 temporary file beside FILE.rtf, which it then
   renames over FILE.rtf. A conversion can be no faster than this. */
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char buffer[1 << 20];

/* Copies the file at input to a temporary file beside output and renames it to output; returns 0,
   or -1 after telling why on standard error. */
static int Replace(const char *input, const char *output) {
    char folder[4096], temporary[4096];
    snprintf(folder, sizeof folder, "%s", output);
    snprintf(temporary, sizeof temporary, "%s/.floor-XXXXXX", dirname(folder));
    const int in = open(input, O_RDONLY);
    if (in < 0) return perror(input), -1;
    const int out = mkstemp(temporary); /* made 0600 */
    if (out < 0) return perror(temporary), close(in), -1;
    ssize_t got;
    while ((got = read(in, buffer, sizeof buffer)) > 0) {
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = write(out, buffer + written, (size_t)(got - written));
            if (put < 0) return perror(temporary), close(in), close(out), unlink(temporary), -1;
            written += put;
        }
    }
    if (got < 0) return perror(input), close(in), close(out), unlink(temporary), -1;
    close(in);
    if (close(out) != 0 || rename(temporary, output) != 0) return perror(output), unlink(temporary), -1;
    return 0;
}

int main(int argc, char **argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        char output[4096];
        snprintf(output, sizeof output, "%s.rtf", argv[i]);
        if (Replace(argv[i], output) != 0) status = 1;
    }
    return status;
}
