/* A few checks for the C programs of this folder: each failed check prints where it failed, what
   was expected and the library's last error, and counts; the program's exit status is the count
   (0: all passed). */
#ifndef TP7XX_TESTS_CAPI_CHECK_H
#define TP7XX_TESTS_CAPI_CHECK_H

#include "native/export/tp7xx.h"

#include <stdio.h>
#include <string.h>

static int capi_failures = 0;

/* Not every program uses every check. */
#define CAPI_UNUSED __attribute__((unused))

CAPI_UNUSED static void capi_check(int passed, const char* what, const char* file, int line)
{
    if (!passed) {
        fprintf(stderr, "%s:%d: check failed: %s\n  last error: \"%s\"\n", file, line, what,
                tp7xx_last_error());
        ++capi_failures;
    }
}

CAPI_UNUSED static void capi_check_result(int expected, int actual, const char* call,
                                          const char* file, int line)
{
    if (expected != actual) {
        fprintf(stderr, "%s:%d: %s gave %d (%s), expected %d (%s)\n  last error: \"%s\"\n", file,
                line, call, actual, tp7xx_result_text(actual), expected,
                tp7xx_result_text(expected), tp7xx_last_error());
        ++capi_failures;
    }
}

CAPI_UNUSED static void capi_check_text(const char* expected, const char* actual, const char* what,
                                        const char* file, int line)
{
    if (strcmp(expected, actual) != 0) {
        fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", file, line, what, actual,
                expected);
        ++capi_failures;
    }
}

#define CHECK(condition) capi_check((condition) ? 1 : 0, #condition, __FILE__, __LINE__)
#define CHECK_RESULT(expected, call)                                                               \
    capi_check_result((expected), (call), #call, __FILE__, __LINE__)
#define CHECK_TEXT(expected, actual)                                                               \
    capi_check_text((expected), (actual), #actual, __FILE__, __LINE__)
/* The last error names the function that failed, and says something after it. */
#define CHECK_ERROR_OF(function)                                                                   \
    CHECK(strncmp(tp7xx_last_error(), function ": ", strlen(function ": ")) == 0 &&                \
          strlen(tp7xx_last_error()) > strlen(function ": "))
#define CHECK_ERROR_MENTIONS(text) CHECK(strstr(tp7xx_last_error(), (text)) != NULL)

CAPI_UNUSED static int capi_report(const char* program)
{
    if (capi_failures == 0) {
        printf("%s: all checks passed\n", program);
    } else {
        printf("%s: %d checks failed\n", program, capi_failures);
    }
    return capi_failures;
}

#endif
