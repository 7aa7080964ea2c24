// The kit's platform routines: a zero-size allocation still gives a pointer,
// a failed reallocation gives the old block back to the system (the leak
// checker of the sanitizer build sees it otherwise), nothing is touched for
// zero lengths, the time is the time, and no provider is loaded
// dynamically.
#include "libcertstore/platform_routines.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <cstring>
#include <ctime>

extern "C" int certstore_headers_compile_as_c(void);

namespace {

TEST(PlatformRoutines, AllocationsOfNothingAndTooMuch) {
    void *p = T_malloc(0);
    ASSERT_NE(p, nullptr);
    p = T_realloc(p, 0);
    ASSERT_NE(p, nullptr);
    p = T_realloc(p, 64);
    ASSERT_NE(p, nullptr);
    memset(p, 0x5a, 64);
    // An allocation this process may not have (the sanitizer build caps
    // allocations, see CMakeLists.txt; otherwise the address space is
    // capped for the call); the old block must be released.
#if !defined(__SANITIZE_ADDRESS__)
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    rlimit capped = saved;
    capped.rlim_cur = 1ul << 31;
    setrlimit(RLIMIT_AS, &capped);
#endif
    POINTER grown = T_realloc(p, UINT_MAX);
#if !defined(__SANITIZE_ADDRESS__)
    setrlimit(RLIMIT_AS, &saved);
#endif
    EXPECT_EQ(grown, nullptr);
    void *fresh = T_realloc(nullptr, 16);
    ASSERT_NE(fresh, nullptr);
    T_free(fresh);
    T_free(nullptr);
}

TEST(PlatformRoutines, ZeroLengthsTouchNothing) {
    // NULL pointers with a zero length: the C routines would be undefined.
    T_memset(nullptr, 0, 0);
    T_memcpy(nullptr, nullptr, 0);
    T_memmove(nullptr, nullptr, 0);
    EXPECT_EQ(T_memcmp(nullptr, nullptr, 0), 0);

    char buf[8] = "abcdefg";
    T_memmove(buf + 1, buf, 3);
    EXPECT_STREQ(buf, "aabcefg");
    EXPECT_LT(T_memcmp("abc", "abd", 3), 0);
    char copy[8];
    EXPECT_EQ(T_strcpy(copy, "handset"), copy);
    EXPECT_EQ(T_strlen(copy), 7u);
    EXPECT_EQ(T_strcmp(copy, "handset"), 0);
}

TEST(PlatformRoutines, TimeAndTheDynamicList) {
    uint32_t now = 0;
    uint32_t before = static_cast<uint32_t>(time(nullptr));
    T_time(&now);
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 2);

    POINTER list = reinterpret_cast<POINTER>(0x1);
    EXPECT_EQ(T_GetDynamicList(&list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(PlatformRoutines, TheHeadersAreCHeaders) {
    EXPECT_GT(certstore_headers_compile_as_c(), 0);
}

}  // namespace
