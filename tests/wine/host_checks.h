/* The Wine check's hosts print one line per check, "ok   WHAT" or "FAIL WHAT: DETAIL", and close with
 * "N passed, M failed", which the scripts read. */
#ifndef VOD_WINE_HOST_CHECKS_H
#define VOD_WINE_HOST_CHECKS_H

#include <stdarg.h>
#include <stdio.h>

static int passed_count, failed_count;

static void Check(int ok, const char *what, const char *detail, ...) {
  if (ok) {
    ++passed_count;
    printf("ok   %s\n", what);
  } else {
    va_list args;
    ++failed_count;
    printf("FAIL %s: ", what);
    va_start(args, detail);
    vprintf(detail, args);
    va_end(args);
    printf("\n");
  }
  fflush(stdout);
}

static int PrintSummary(void) {
  printf("%d passed, %d failed\n", passed_count, failed_count);
  fflush(stdout);
  return failed_count ? 1 : 0;
}

#endif
