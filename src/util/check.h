#pragma once

#include <cstdio>
#include <cstdlib>

// Like assert(), but enabled in every build: a broken invariant stops the program with a
// message on stderr instead of corrupting state.
#define KEYRONA_CHECK(condition)                                                             \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
